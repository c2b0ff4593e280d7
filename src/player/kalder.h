// The KALDER mode of the player's aircraft: the gauge, the slow-motion mode
// it buys, the volley at its end, and the top-speed moment that starts the
// shock wave and the aircraft shake.
#pragma once

struct tag_Player;

enum : int {
  SE_KDX_START = 65649,
  SE_KDX_LOOP = 65648,
  SE_KDX_REFUSED = 65563,
  SE_KDX_END_RELEASE = 65599,
  SE_KDX_END = 65650,
  SE_KDX_GAIN_BIG = 65611,
  SE_KDX_GAIN_MID = 65601,
  SE_KDX_GAIN_SMALL = 65607,
};

// The link status bits the current seat's frame sets (cleared every frame).
enum : unsigned { PLY_COMM_KALDER = 0x200000, PLY_COMM_BOOST = 0x400000 };

// The current seat's frame and the rival's mirror of it.
void ctrl_player_action_current(tag_Player* p);
void ctrl_player_action_rival(tag_Player* p);

bool is_player_kalder_mode();
// True in the frame the mode started or ended.
bool is_player_kalder_mode_edge();
// The pace of time for easing: kldr_mv_rt while the mode is on, else 1.
float get_player_kalder_move_ratio();
// Adds to the current seat's gauge (capped at 1) with the sound of what fit.
void add_player_kalder_power(float add);
// Adds to the gain banked during the mode (credited when it ends).
void add_player_kalder_power_bfu(float add);
void set_player_kalder_power(float p);
// The widening of the lock-on circle (0..0.12) while the mode is on.
float get_player_kalder_lockon_ratio();
