// The scene environment task and record.
#pragma once
#include "core/types.h"

void init_scnenv();
void entry_task_scnenv();
void ctrl_scnenv(void* work = nullptr);
