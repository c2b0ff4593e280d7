// The camera service.
#pragma once
#include "core/types.h"

void entry_task_camera(u32 attr);
