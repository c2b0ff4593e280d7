// The resident information overlay (credits, start lamp, illumination).
#pragma once
#include "core/types.h"

void entry_task_information();
// Plays illumination pattern action (0..10) of the cabinet lamps for frames frames.
void set_illumi_action(int action, int frames);
// Plays action (0..10) with colour (0..7) of the cabinet lamps for frames frames.
void set_illumi_color(int action, int color, int frames);
// Keeps the start lamp off while asked every frame.
void disable_startlamp(int on);
