// The KALDER mode of the player's aircraft. Not built yet: on while the
// seat record's flag is set.
#pragma once

bool is_player_kalder_mode();
// The pace of time for easing: 1, smaller while the mode slows time.
float get_player_kalder_move_ratio();
// Adds to the seat's KALDER gauge, or while the mode is on to its carry-over
// (nothing until the mode is built).
void add_player_kalder_power(float add);
void add_player_kalder_power_bfu(float add);
// Sets this seat's gauge (0..1), as the how-to-play presentation fills it.
void set_player_kalder_power(float power);
// The widening of the lock-on circle (0..0.12) while the mode is on.
float get_player_kalder_lockon_ratio();
