#include "player/kalder.h"

bool is_player_kalder_mode() { return false; }
