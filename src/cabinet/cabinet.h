// The motion-seat cabinet task.
#pragma once
#include "core/types.h"

void entry_task_cabinet();

// The moving seat, as the start-up uses it. now: the sensors' present state,
// else the latched reaction.
bool is_cabinet_sensor_respond(bool now);
void start_cabinet();
void abort_cabinet();
bool is_cabinet_error();
bool is_cabinet_initialized();
