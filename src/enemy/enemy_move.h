// One enemy's frame: its clock scaled by the player's speed, placement by
// its positioning method, the path motion relative to a start point riding
// with the base frame, the model matrix with the distance scale, removal
// behind the camera, the push out of the player's way and the engine sounds
// (enemy_move); the action scripts, the weapons and the kind behaviours
// (enemy_action).
#pragma once
#include "enemy/bullet.h"
#include "enemy/enemy.h"

// ---- Motion (enemy_move.cpp).
void ctrl_enemy(EnemyCtrl* ecw, Enemy* e);
float get_ene_plyspd_psgrt();
// The task's first step each frame: the frame's copies of the player and the
// camera, and the adjustment of the sideways relative motion.
void treat_enemy_first(EnemyCtrl* ecw);
// The placement at loading (SCR, GLO) and at activation (ABS, LOC, none).
void place_enemy_at_load(EnemyCtrl* ecw, Enemy* e);
void place_enemy_at_activation(EnemyCtrl* ecw, Enemy* e);
void init_enemy_path_motion(EnemyCtrl* ecw, Enemy* e);
// False once a path without LOOP has ended.
bool ctrl_enemy_path_motion(EnemyCtrl* ecw, Enemy* e);
void ctrl_enemy_path_motion_tullet(Enemy* e);
// False: the enemy has passed behind the camera and goes.
bool check_enemy_position(EnemyCtrl* ecw, Enemy* e);
void make_enemy_matrix(EnemyCtrl* ecw, Enemy* e);
// True when the model has its own collision field.
bool check_enemy_avoid_player(EnemyCtrl* ecw, Enemy* e);
// Stops the sounds an enemy holds (when it closes).
void stop_enemy_sounds(Enemy* e);

bool wind_enemy_pathmotion(int id, float frame);
bool wind_enemy_pathmotion_frame(int id, float pz);
void change_enemy_positioning_method(int id, int attr);
// The SCR placement of any screen position; false without the enemy task.
bool calc_enepos_screen2world_ext(const Vector3f& screen, Vector3f* world);
float calc_delay_limit(float cv, float tv, float ratio, float min, float max);

// ---- Actions and weapons (enemy_action.cpp).
enum EneActCmd : i32 {
  ENEACT_CMD_SHOT_MISSILE_NML = 0,
  ENEACT_CMD_SHOT_MISSILE_BS,
  ENEACT_CMD_SHOT_MISSILE_HMBS,
  ENEACT_CMD_SHOT_MISSILE_BOMB,
  ENEACT_CMD_SHOT_VULCAN,
  ENEACT_CMD_BOMBING,
  ENEACT_CMD_BARREL_ANG_TGT,
  ENEACT_CMD_BARREL_ANG_X,
  ENEACT_CMD_BARREL_ANG_Y,
  ENEACT_CMD_BSTMSL_DIST,
  ENEACT_CMD_BSTMSL_SIZE,
  ENEACT_CMD_PLAYER_DIST,
  ENEACT_CMD_KILL_WATCH,
  ENEACT_CMD_SET_SW_SCL,
  ENEACT_CMD_SET_EVT_ID,
  ENEACT_CMD_SET_EVT_CNT,
};
// The weapon word: type in bits 0..15, difficulty field in bits 16..20.
enum : i32 {
  ENEWP_TP_NON = 0,
  ENEWP_TP_MSL_A = 1,
  ENEWP_TP_MSL_B = 2,
  ENEWP_TP_MSL_C = 3,
  ENEWP_TP_MSL_D = 4,
  ENEWP_TP_MSL_S = 5,
  ENEWP_TP_GUN_B = 7,
  ENEWP_TP_BOMB = 8,
};
enum : u32 {
  EA_LV_NO = 0,
  EA_LV_VE = 0x10000,
  EA_LV_ES = 0x20000,
  EA_LV_NM = 0x40000,
  EA_LV_HD = 0x80000,
  EA_LV_VH = 0x100000,
  EA_LV_MASK = 0x1F0000,
};

bool shot_enemy_bullet(BltKind kind, int type, int ene_id, const Vector3f& pos, const Vector3f& dir,
                       float dist, float sz, bool world);
void shot_missile(EnemyCtrl* ecw, Enemy* e, BltKind kind, int wtype, float dist, float sz);
void shot_vulcan(Enemy* e);
bool ctrl_gs_weapon_direction(Enemy* e, int wtype, const Vector3f* tgtpos, Vector3f* wp_pos,
                              Vector3f* wp_dir);
// The kind behaviours of the internal step.
void ctrl_enemy_kind(EnemyCtrl* ecw, Enemy* e);
void ctrl_enemy_effect(EnemyCtrl* ecw, Enemy* e);
void check_enemy_watch(EnemyCtrl* ecw, Enemy* e);
