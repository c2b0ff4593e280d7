// The main mode machine.
#pragma once
#include "core/types.h"

void entry_task_main_mode();
int get_main_mode();
// Stand-in until the mode machine runs its modes: tests and tools choose the mode.
void set_main_mode(int mode);
void entry_task_screensaver();
