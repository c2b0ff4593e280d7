// Screen filter task and requests.
#pragma once
#include "core/types.h"

void entry_task_effect_filter(u32 attr);
// Runs the screen filters, which bring the screen target to the window.
void exec_filter();
