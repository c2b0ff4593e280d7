// 2D layout animation control.
#pragma once
#include "core/types.h"

void entry_task_aetctrl();
