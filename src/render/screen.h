// Screen modes and screen information.
#pragma once
#include "core/types.h"

void init_screen(int mode);
int get_screen_mode();
int get_screen_width();
int get_screen_height();
