// The enemy placement editor: its work records, and the conversion of the
// work into the pack (debug/enepack) and back from the enemy task's scene.
// The editor's task and screens are in eneset_editor.h; nothing in the game
// enables it, and no stage takes the pack until a conversion set it.
#pragma once
#include "core/vecmath.h"
#include "debug/enepack.h"
#include "enemy/enemy_data.h"

enum : int { ENESET_CUT_MAX = 100, ENESET_ENEMY_MAX = 50, ENESET_ACT_MAX = 20 };
// Editor action commands besides the enemy data's own (which keep theirs).
enum : i32 { ENESET_CMD_MISSILE = 16 };
// Missile kinds of an editor missile action (isub[0]).
enum : i32 { ENESET_MSL_NML = 0, ENESET_MSL_BS, ENESET_MSL_HMBS, ENESET_MSL_BOMB };
enum : u32 { ENESET_ERROR_LASER_ID_FLOW = 2 };

struct EnesetActWk {
  i32 command;
  float frame;
  i32 param;    // weapon type
  i32 isub[2];  // missile kind, difficulty-level bits (16..20)
  float sub[2];  // burst missile distance and size
  i32 lv_cursor;
};

struct EnesetWk {
  i32 ene_id;
  i32 int_frm, wait_time;
  i32 attr_position;  // 0 ABSOLUTE, 1 SCREEN, 2 LOCAL, 3 GLOBAL
  i32 attr_independ, attr_mirror, attr_loop, attr_original, attr_pursuit, attr_strong;
  i32 attr_level[7];
  i32 attr_flare, attr_friend, attr_maintarget, attr_ooc;
  i32 attr_pak, attr_pe, attr_fxk, attr_mk, attr_lxk, attr_cov;
  Vector3f cp_pos;
  i32 pmh_id;
  float rx, ry;
  float pmh_ply_spd, pmh_ply_scl;
  i32 pmh_st_frm, pmh_ed_frm;
  i32 use_act_num;
  EnesetActWk act[ENESET_ACT_MAX];
  float barrel_ang_x, barrel_ang_y;  // degrees
  float pldist;
  float laser_dist;
  i32 event_id;  // index into the editor's event list, 0 none
  i32 event_cnt;
  i32 idno, watch;
  float sw_scale;
};

struct EnesetCutWk {
  i32 attr_count;  // 0 ABSOLUTE, 1 OFFSET, 2 DISTANCE
  i32 attr_imm;
  i32 int_frm;
  i32 enemy_num;
  EnesetWk enemy[ENESET_ENEMY_MAX];
};

// The cut list the editor edits: the cut works, their titles, the list's
// cursor and the title counter.
struct EnesetCutList {
  EnesetCutWk cut[ENESET_CUT_MAX];
  char title[ENESET_CUT_MAX][32];
  i32 num;
  i32 cursor;
  i32 title_counter;
};

// A laser kind: its beam's far end is a record of its own.
bool eneset_is_laser_kind(int kind);
void eneset_set_enable(bool sw);
bool eneset_get_enable();
u32 eneset_get_error();
void eneset_set_error(u32 bits, bool on);

// Builds the pack for the current stage from the cut list.
void eneset_convert_eneset_to_enemy(EnesetCutList* list);
void eneset_output_enemy(EnesetWk* wk, EneDat* edat, bool chld, int idno);
void eneset_convert_eneset_to_enemy_action(EnesetWk* wk, bool chld);
// Loads the enemy task's current scene into the cut list.
void eneset_CutSetUp(EnesetCutList* list);
void eneset_set_enedat_to_enesetwk(EnesetWk* enemy, const EneDat* enedat, const EneScnView& scn);
void eneset_set_act_cmnd(int idx, EnesetWk* enemy, const EneAct* eneact, float* sub, int* isub);
// The pack's cut for the editor's cut index (empty cuts are not in the
// pack): the next kept cut for a dropped one, the last past the end, -1 when
// none is kept.
int eneset_pack_cut_index(const EnesetCutList* list, int index);
