// The result screen task.
#pragma once
#include "core/types.h"

void entry_task_result(u32 attr);
