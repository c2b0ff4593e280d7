// The chasing enemy (a record with PURSUIT): it flies a formation point
// behind the player instead of a path, weaves, fires gun bursts, talks on
// the radio, breaks off by overshooting or pulling away and may re-enter,
// with an on-screen marker while it is behind. And the decoys: a FLARE
// record's flare children, released one or a few at a time.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "effect/effect.h"

struct Enemy;
struct EnemyCtrl;

// Bits of EnemyPursuit::flag.
enum : u32 {
  PUR_OPEN = 1u << 0,
  PUR_OVERSHOOT = 1u << 1,
  PUR_CLOSE_TO = 1u << 2,
  PUR_PULL_AWAY = 1u << 3,
  PUR_AWAY = 1u << 4,
  PUR_BREAK_OFF = 1u << 5,
  PUR_REENT = 1u << 6,
  PUR_BYE = 1u << 7,
  PUR_MISSILE = 1u << 8,
  PUR_GREETING = 1u << 9,
  PUR_INFO_DISABLE = 1u << 10,
  PUR_REENT_NODMG = 1u << 11,
};

struct EnemyPursuit {
  u32 flag;
  Vector3f ofst, ofstp, rot;
  float yura, yura_px, yura_rz, yura_width, yura_inc;
  float cnt, local_cnt, reent_cnt, z_dist, acc_z;
  float break_z, break_rz, break_px, break_py;
  float mnv_cf;
  Vector3f gp;
  float gun_cnt, avoid_r, dist_away, plyspd_cf, greeting_tmr;
  i32 caption;
};

// One flare billboard's growth.
struct EnemyFlareProp {
  float ini_scale, add_scale, rot;
};
extern const EnemyFlareProp flare_prop[2];

// A released decoy's look and its smoke trail.
struct EnemyFlare {
  u32 color;  // ARGB
  float alpha;
  float size[2], rot[2];
  Matrix4f mat, invmat;
  EfHd smoke;  // the trail
};

enum : i32 { SE_PURSUIT_GUN = 0x10117, SE_DECOY_RELEASE = 0x10096 };
// State codes of check_pursuit_enemy.
enum : int { PUR_CODE_NONE = 0, PUR_CODE_MISSILE = 10, PUR_CODE_FIGHTER = 20 };

// The chase step, in place of the path, position and matrix steps; false
// closes the enemy.
bool ctrl_enemy_pursuit(Enemy* e);
void init_enemy_pursuit(Enemy* e);
void check_enemy_pursuit_state(Enemy* e);
bool mnv_enemy_pursuit(Enemy* e, float time_ratio);
bool check_gun_enable_purshut(Enemy* e);
void ctrl_enemy_pursuit_caption(Enemy* e);
void init_enemy_pursuit_2d(Enemy* e);
void ctrl_enemy_pursuit_2d(Enemy* e);

// For the player and events; each acts only on a running chaser.
void set_pullaway_pursuit_enemy();
void set_overshoot_pursuit_enemy();
void set_overshoot_pursuit_missile();
// 0 none, 10 missile or 20 fighter, plus 1 while closing in or breaking off;
// pos (may be null) receives the chaser's position.
int check_pursuit_enemy(Vector3f* pos);

// Decoys.
void ctrl_enemy_flare(EnemyCtrl* ecw, Enemy* e);
// The child's frame; false closes it.
bool ctrl_enemy_decoy(EnemyCtrl* ecw, Enemy* e);
void ctrl_effect_flare(Enemy* e);
void disp_effect_flare(Enemy* e);
void calc_enemy_decoy_release_ang(Enemy* parent, Enemy* emy, Vector3f* dir, Vector3f* acc);
