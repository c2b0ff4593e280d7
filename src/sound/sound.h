// Sound effects and cue sheets.
#pragma once
#include "core/types.h"

void init_sound();
void dest_sound();
void entry_task_sound();
