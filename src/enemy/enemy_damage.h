// One enemy's damage, kill and lock-on: the damage it collects each frame
// (shock waves, the players' bullets, attacks on friends, kills reported by
// the linked cabinet), the kill with its explosion, sound, shock wave and
// score, the lock-on test and the lock-on list the weapons read, the
// player's contact with enemies, and the information icons.
#pragma once
#include "core/prjutil.h"
#include "enemy/enemy.h"

// Hit record factors (the linked cabinet's copy of this frame's hits).
enum : i8 { ENE_HIT_MISSILE = 1, ENE_HIT_GUN = 2, ENE_HIT_SHOCKWAVE = 3, ENE_HIT_FRIEND = 4 };

// Steps of ctrl_enemy.
void check_enemy_damage(EnemyCtrl* ecw, Enemy* e);
int check_enemy_hit_bullet(EnemyCtrl* ecw, Enemy* e);
void check_hit_enemy(EnemyCtrl* ecw, Enemy* e);
void check_enemy_shockwave(EnemyCtrl* ecw, Enemy* e);
void check_attack_watch(EnemyCtrl* ecw, Enemy* e);
void check_enemy_vanish(EnemyCtrl* ecw, Enemy* e);
void check_enemy_locked_kill(EnemyCtrl* ecw, Enemy* e);
void countup_down_enemy(EnemyCtrl* ecw, Enemy* e);
int check_enemy_lockon(EnemyCtrl* ecw, Enemy* e);
void ctrl_enemy_lockon(EnemyCtrl* ecw, Enemy* e);
void ctrl_enemy_information(EnemyCtrl* ecw, Enemy* e);
// The kill part of closing an enemy (dest_enemy): the locked kill and the
// kill accounting.
void kill_enemy_accounting(EnemyCtrl* ecw, Enemy* e);
// The explosion a destroyed enemy starts, by kind (the ground probe for
// the ground kinds).
void set_enemy_explosion(Enemy* e, bool* big);
// Lock slots of a vital: ceil(vital / P), P the player missile's power.
int calc_enemy_lockon_slots(int vital);

// The player's contact damage as a fraction of its vital; pos (may be null)
// receives the position of the last enemy touched.
float check_contact_enemy(ColiBall* cb, float cr, Vector3f* dir, Vector3f* pos);
bool is_hit_ellipse_coliball(ColiBall* scb, float scb_a, Vector3f* scb_nml, ColiBall* ecb, float ecb_a,
                             Vector3f* ecb_nml);

// The lock-on list (this frame's enemies with a lock).
int get_lockon_enemy();
int cancel_lockon_enemy();
// Marks an enemy as fired at by a lock-on missile, or releases the mark.
void set_enemy_locked(int id, bool locked);
