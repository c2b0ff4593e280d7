// Animated human characters.
#pragma once
#include "core/types.h"

void entry_task_rob();
