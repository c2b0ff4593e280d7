// The player's flight model: per-stage parameters, stick and throttle,
// the flying step, progress and the aim point.
#pragma once
#include "player/player.h"

typedef struct tag_ParamForStage {
  float speed_min, speed_nrm, speed_max;
  float alt_min, alt_max, alt_margin;
  float yaw_cf, pitch_cf, climb_cf, climb_spd_max, pullup_rt;
  float rot_x_cf, rot_y_cf, rot_z_cf;
  float sight_offset_y, kldr_mv_rt, kldr_spd_rt, gtr_cf;
  i32 mnv_input_cnt, mnv_reverse_cnt, mnv_input_cnt_kdx, mnv_reverse_cnt_kdx;
  float mnv_rolling_time, mnv_rolling_r, mnv_rolling_hcf, mnv_rolling_vcf;
  bool mnv_enable;
  i32 cam_kind;  // 0 sea/default, 1 valley
} ParamForStage;

enum { PLY_STAGE_PARAM_MAX = 38 };
extern const ParamForStage ply_param_for_stage[PLY_STAGE_PARAM_MAX];
extern const float ply_muteki_timer_ratio[5];

// The row of a stage id (clamped to the table).
const ParamForStage* get_player_stage_param(int stage_id);

// The flying part of init_player_param (fixed values, the stage row, invincibility).
void init_player_flight_param(Player* p);
void change_player_param(PlayerPrm* prm, const ParamForStage* last, const ParamForStage* next, float ratio);
void ctrl_player_param(Player* p);
void check_player_condition(Player* p);
void ctrl_player_input(Player* p);
// The throttle target from power and the latch (updates the latch).
float calc_player_throttle_target(Player* p);
// Throttle target, boost flag and speed ratio from the lever in power.
void step_player_throttle(Player* p);
void calc_player_speed(Player* p);
void ctrl_player_machine_input(Player* p);
void ctrl_player_proceed(Player* p);
void ctrl_player_aim_point(Player* p);
// The cursor layout's steps 0..6 through a KALDER lock-on.
void step_player_cursor(Player* p);
// The cursor, and the lock counter in steps 2 to 4 (while playable).
void disp_player_aim_point(Player* p);
// Hands the frame's pose and flags to the seat's aircraft object.
void ctrl_player_aircraft(Player* p);
