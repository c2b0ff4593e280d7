// The game sequence record.
#pragma once
#include "core/types.h"

void init_game_mode_work();
