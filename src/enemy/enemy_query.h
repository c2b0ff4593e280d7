// What the rest of the game asks of the enemies: each function looks up the
// enemy task and, where an enemy is named, finds it by its enemy id; without
// the task or the enemy it answers its fixed default and changes nothing.
#pragma once
#include "core/vecmath.h"
#include "enemy/enemy_data.h"
#include "player/aircraft.h"

EneScnView get_enescene();
const EneCut* get_enecut(int* no);
const EneCut* get_next_enecut(int* enecut_count, int* counter);
Vector3f* get_enemy_trip(Vector3f* trip);
bool is_enemy_cut_clear();
bool is_enemy_scn_clear();
bool wait_enemy_scn_clear(bool wait);
void endup_enemy_scene();
bool get_enemy_remains(int* normal, int* maintarget);
int get_enemy_lockon_available();
int get_enemy_lockon_count();
int get_kill_maintarget();
int get_vanished_maintarget();
int get_enemy_maintarget_loaded();
int get_enemy_num_friend_downed();
int get_enemy_num_stalker_downed();
int get_enemy_num_stalker_vanished();
int get_maintarget_enemy(int n, int* idwk);
// The enemy map records the id destroyed (here or on the linked cabinet),
// also once the enemy has left the list.
bool is_enemy_vanished(int id);
float get_enemy_relmove_adjust_x();

bool get_enemy_position(int id, Vector3f* pos);
bool get_enemy_lockon_position(int id, Vector3f* pos);
bool get_enemy_screen_position(int id, Vector3f* pos);
bool get_enemy_speed(int id, Vector3f* vec, Vector3f* mvec);
bool get_enemy_speed(int id, Vector3f* vec);
bool get_enemy_rotation(int id, Vector3f* rot);
bool get_enemy_pathmotion_offset(int id, Vector3f* ofst);
bool set_enemy_pathmotion_offset(int id, const Vector3f& ofst);
float get_enemy_passage(int id);
float get_enemy_pmh_frame(int id);
bool get_enemy_flag_world(int id);
ENE_ID get_enemy_ene_id(int id);
AcHd get_enemy_achd(int id);
bool is_enemy_friend(int id);
bool is_enemy_info_visible(int id);
int check_enemy_cond(int id);
bool get_enemy_vital(int id, int* vital);
bool set_enemy_vital(int id, int vital);
bool set_enemy_damage(int id, int damage);
bool kill_enemy(int id);
void clr_enemy_action_state(int id);
void clr_enemy_wait_event(int id, int icon);
void set_enemy_wpncoli_enable(int id, bool sw);
float set_enemy_disp_trnsl(int id, float trnsl);

void set_enemy_disable_shot(bool flag);
void set_enemy_alarm_efct(bool flag);
