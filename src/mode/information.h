// The resident information overlay (credits, start lamp, illumination).
#pragma once
#include "core/types.h"

void entry_task_information();
// Illumination pattern request, asked again every frame it should stay.
void set_illumi_action(int action, int arg);
void disable_startlamp(int on);
