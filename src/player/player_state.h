// The seat's machine states: wait, entry, flying, hit reaction, crash, after
// crash, automatic and rival; the barrel roll, the terrain contact, the
// steering assist and the model matrix.
#pragma once
#include "player/player.h"

enum : i32 {
  PLY_STAT_WAIT = 0,
  PLY_STAT_ENTRY = 1,
  PLY_STAT_INPUT = 2,
  PLY_STAT_HIT = 3,
  PLY_STAT_CRASH = 4,
  PLY_STAT_AFTER_CRASH = 5,
  PLY_STAT_AUTO = 6,
  PLY_STAT_RIVAL = 7,
};

enum : PMNV { PLY_MNV_NON = 0, PLY_MNV_ENDMNV = 1, PLY_MNV_ROLLING = 2 };

enum : i32 {
  PMNV_PHASE_INP_RESET = 0,
  PMNV_PHASE_INP_START = 1,
  PMNV_PHASE_INP_HOLD = 2,
  PMNV_PHASE_INP_REVERSE = 10,
  PMNV_PHASE_ACTION = 11,
  PMNV_PHASE_WAIT = 12,
  PMNV_PHASE_FALT = 13,
};

enum : i32 { SE_PLY_ENTRY = 65691, SE_PLY_FALL = 65744 };

void ctrl_player_machine(Player* p);
void ctrl_player_machine_entry(Player* p);
void ctrl_player_machine_crash(Player* p);
void ctrl_player_machine_auto(Player* p);
void ctrl_player_machine_after_crash(Player* p);
void ctrl_player_machine_autopilot(Player* p, float& x, float& y, float& pw);
void ctrl_player_special_mnv_input(Player* p);
void crrl_player_special_mnv_action(Player* p);
bool check_player_field_drive(Player* p, Vector3f& pos, Vector3f* move, Vector3f* guide, float ratio);
void calc_player_model_matrix(Player* p);
// The hit motion: the sector of the hit direction seen from the aircraft's
// bank (0..7) and the path motion id it plays.
int player_hit_sector(float hit_rxy, float rot_z);
int player_hit_motion_id(const Player* p);
void calc_player_machine_motion(Player* p);
void neutralized_player();
