#include "player/kalder.h"

bool is_player_kalder_mode() { return false; }
float get_player_kalder_move_ratio() { return 1.0f; }
void add_player_kalder_power(float) {}
