// Automatic exposure.
#pragma once
#include "core/types.h"

void entry_task_gainctrl();
// Measures the picture's luminance for automatic exposure (end of the 3D picture).
void ctrl_gain();
