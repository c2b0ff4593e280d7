#include "player/kalder.h"

#include "player/player.h"

// Until the mode is built: on while this seat's record says so.
bool is_player_kalder_mode() { return get_player(-1)->flag.kalder != 0; }
float get_player_kalder_move_ratio() { return 1.0f; }
void add_player_kalder_power(float) {}
void add_player_kalder_power_bfu(float) {}
void set_player_kalder_power(float power) { get_player(-1)->kalder_power = power < 0 ? 0 : power > 1 ? 1 : power; }
float get_player_kalder_lockon_ratio() { return get_player(-1)->kalder_lockon_ratio; }
