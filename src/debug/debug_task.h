// The resident debug overlay task.
#pragma once
#include "core/types.h"

void entry_task_debug_task(u32 attr);
