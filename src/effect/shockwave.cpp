#include "effect/shockwave.h"

void entry_task_shockwave(u32) {}
