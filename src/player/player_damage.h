// The current seat's damage: bullet, enemy-contact and terrain hits, the
// vital, invincibility after heavy damage, the hit reaction and the crash,
// hit voices and sounds, the overlay and the stick vibration; and the rule
// that makes the chasing enemy pull away or overshoot.
#pragma once
#include "core/prjutil.h"
#include "player/player.h"

// Sources of damage (damage_stat).
enum : i32 { PLY_DMG_NONE = 0, PLY_DMG_FIELD = 2, PLY_DMG_BULLET = 3, PLY_DMG_ENEMY = 4 };
// Overlay sides (damage_dir).
enum : i32 { PLY_DMG_DIR_NONE = -1, PLY_DMG_DIR_LEFT = 2, PLY_DMG_DIR_RIGHT = 6, PLY_DMG_DIR_FLASH = 8 };

enum : i32 {
  SE_PLY_HIT_GUN = 65541,
  SE_PLY_HIT = 65616,
  SE_PLY_FLD_8 = 65598,
  SE_PLY_FLD_10 = 65597,
  SE_PLY_FLD_80 = 65774,
  SE_PLY_FLD_100 = 65765,
  SPR_PLY_DAMAGE = 131222,
};
enum : u8 { PLY_OUT_STICK_VIBRATION = 0x40 };

void check_player_damage(Player* p);
// Adds damage from a source; 0 when there is none, else 1.
int add_player_damage(Player* p, int damage, int source);
void ctrl_player_damage(Player* p);
void disp_player_damage(Player* p);
int check_player_hit_bullet(Player* p);
int check_player_hit_enemy(Player* p);
int check_player_hit_field(Player* p);
// The stocked damage that grants invincibility and the hit reaction.
int get_player_damage_threshold();
void ply_check_throttole_for_enemy(Player* p);
void set_player_damage(int factor, int damage);
bool is_hit_player_with_coliball(ColiBall& cb);
bool is_hit_player_with_coliline(ColiLine& cl);
