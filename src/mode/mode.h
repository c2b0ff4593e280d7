// The main mode machine.
#pragma once
#include "core/types.h"

void entry_task_main_mode();
int get_main_mode();
void entry_task_screensaver();
