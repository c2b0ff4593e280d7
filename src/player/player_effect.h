// The player effect task "PLET" (each seat's aircraft object, the shock wave
// at top speed, the KALDER model effects and refraction shell) and the seat's
// sounds (jet, KALDER loop, overspeed, chaser and low-vital alarms).
#pragma once
#include "player/player.h"

// The aircraft effect attributes switched by init_effect and dest_effect.
constexpr u32 PLY_AIRCRAFT_EFFECT_ATTR = 0x1078C;

enum : i32 {
  SE_PLY_JET = 300,
  SE_PLY_JET_RIVAL = 302,
  SE_PLY_SHOCKWAVE = 65573,
  SE_PLY_OVERSPEED_UP = 65641,
  SE_PLY_OVERSPEED_DOWN = 65642,
  SE_PLY_VITAL_ALARM_1 = 65643,
  SE_PLY_VITAL_ALARM_2 = 65644,
  SE_PLY_KALDER_LOOP = 65648,
  SE_PLY_CHASER_MISSILE = 65658,
  SE_PLY_CHASER = 65694,
  SE_PLY_KALDER = 65720,
};

// Model effects of the KALDER mode (set 2 models).
constexpr OSONAME PLY_KDX_RING = 0x2140000, PLY_KDX_START = 0x2150000, PLY_KDX_BAIL = 0x2160000;
constexpr OSONAME PLY_KDX_RING_RIVAL = 0x21F0000, PLY_KDX_START_RIVAL = 0x2200000;
// The refraction shell's model: this seat's, the rival's.
constexpr u32 PLY_KDX_SHELL_OBJ = 1376276, PLY_KDX_SHELL_OBJ_RIVAL = 1376294;
constexpr u8 PLY_KDX_SHELL_PRIO = 31;

// The "PLET" task functions (work: the player array).
void init_player_effect_task(void* work);
void ctrl_player_effect_task(void* work);
void dest_player_effect_task(void* work);
void disp_player_effect_task(void* work);
void ctrl_player_effect(Player* p);
void disp_player_effect(Player* p);
void dest_player_effect_sub(Player* p);
// The KALDER effect values of a seat's start.
void init_player_effect_param(Player* p);

// The seat's sounds, each frame after the damage step.
void ctrl_player_sound(Player* p);
void dest_player_sound(Player* p);
// The jet's interactive control value for a speed ratio (0..255).
int calc_player_jet_pitch(float s);
// The sound state of a seat's start (handles kept through a continue).
void init_player_sound(Player* p);
// The chasing enemy: its state code (0 none, 10/11 missile, 20/21 fighter,
// +1 closing or breaking off) and position: the enemies' own query unless a
// test installs another (null restores it).
typedef int (*PlayerChaserQuery)(Vector3f* pos);
void set_player_chaser_query(PlayerChaserQuery q);
