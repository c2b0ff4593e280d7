// Arcade start-up, system data, DIP switches and LEDs.
#pragma once
#include "core/types.h"

void init_arcade();
void dest_arcade();
void ctrl_arcade();
void idle_arcade();
