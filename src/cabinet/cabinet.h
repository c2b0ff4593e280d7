// The motion-seat cabinet task.
#pragma once
#include "core/types.h"

void entry_task_cabinet();
