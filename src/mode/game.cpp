#include "mode/game.h"

void init_game_mode_work() {}
