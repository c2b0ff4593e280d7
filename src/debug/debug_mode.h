// The debug menu main mode.
#pragma once
#include "core/types.h"

void entry_task_debug_mode();
bool is_debug_mode_active();
