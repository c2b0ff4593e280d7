// The enemy side of linked play: this frame's kills and hits for the other
// cabinet, the ones it reports, and the damage asked of it for enemies that
// loaded during a skip (request 11 of the link's request channel).
#pragma once
#include "core/types.h"
#include "enemy/enemy.h"

enum : i32 { ENE_SYNC_REQ_CODE = 11, ENE_SYNC_WAIT = 10, ENE_SYNC_RESEND = 3 };

int get_down_enemies(int* enemies, int size);
void set_down_enemies(const int* enemies, int num);
int get_hit_enemies(int* enemies, i8* factor, i8* damage, int size);
void set_hit_enemies(const int* enemies, const i8* factor, const i8* damage, int num);
// The damage an enemy has taken here: a live one's total, -1 once destroyed,
// else what was dealt while it was not loaded; 0 unknown.
int get_enemy_damage(int id);

// True for an id of the current stage whose cut and record lie in its scene.
bool is_enemy_id_in_scene(const EnemyCtrl* ecw, i32 id);
// The request machine, once a frame before the enemies move.
void sync_comm_enemy(EnemyCtrl* ecw);
// After the frame's own kills: once the partner is in the linked game again
// (the cabinets played apart meanwhile), this seat's kills of the stage fill
// the rest of the kill lists until all have gone, so the partner never meets
// alive, and scores, what was downed here.
void resend_enemy_downs(EnemyCtrl* ecw);
