// Screen filter task and requests.
#pragma once
#include "core/types.h"

void entry_task_effect_filter(u32 attr);
