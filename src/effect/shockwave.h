// Shock waves. The shock-wave task is not built yet: opening it does nothing.
#pragma once
#include "core/types.h"

void entry_task_shockwave(u32 attr);
