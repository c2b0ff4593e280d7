// The enemy placement editor itself: task "ENST" and its state, the menu
// trees and their navigation, the screens (scene, cut list, placing new
// enemies, changing placed ones), the editing operations, and the positions,
// markers, path course and previews. Its work is the cut list of eneset.h;
// it runs while the game is paused with the editor enabled.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "camera/pathmot.h"
#include "debug/eneset.h"
#include "io/switch.h"

enum ENESET_MODE : i32 {
  ENESET_MODE_SCN = 0,
  ENESET_MODE_MAIN = 1,
  ENESET_MODE_SETUP = 2,
  ENESET_MODE_CHANGE = 3,
};
enum ENESET_EDT_MODE : i32 { ENESET_EDT_MODE_2D = 0, ENESET_EDT_MODE_3D = 1 };
enum : int { ENESET_PROP_ITEMS = 17, ENESET_SETUP_ITEMS = 9, ENESET_EVENTS = 9 };

struct SelectorWin;
typedef void (*SelExec)(SelectorWin* sel, const SwData* swd);
typedef void (*SelClose)(SelectorWin* sel);

// One menu entry; `selector` is its sub-list (entries linked by next).
struct SelectorWin {
  SelectorWin* next;
  const char* title;
  char val[48];
  bool has_val;
  i32 cursor;
  i32 rpt;
  bool open_selector;  // the highlighted sub-list entry is entered
  SelectorWin* selector;
  SelExec exec;
  SelClose exec_close;
  void* work;
};

struct MenuWin {
  i32 cursor, sub_cursor, rpt;
  Vector3f cppos;
  i32 win_fsx, win_fsy;
  bool open_selector;
  SelectorWin* selector;
};

struct Eneset {
  i32 scrn_w, scrn_h;
  i32 fnt_w, fnt_h;
  bool open;
  ENESET_MODE mode;
  i32 scn_00, scn_00_00, scn_00_00_00;
  float count_cf, count_cnst;
  i32 pmd_max;
  i32 msg_cnt;
  char msg[128];
  i32 win_disp_ofst_x, win_disp_ofst_y;
  i32 nb_laser_id;
  float pmh_cnt;
  i32 pmh_ply_cnt;
  ENESET_EDT_MODE edt_mode;
  bool wpn_line;
  float dist, sz;
};

// The editor's whole state, for the screens and for tests.
struct EnesetEditor {
  Eneset es;
  EnesetCutList list;
  SelectorWin scene_root, scene_items[2], scene_numbers[3];
  SelectorWin cut_root, cut_entries[ENESET_CUT_MAX];
  SelectorWin prop_root;
  MenuWin scene_menu, cut_menu, prop_menu;
  EnesetWk wk;  // the enemy being edited
  EnesetWk mem_enemy;
  bool mem_enemy_set;
  EnesetCutWk mem_cut;
  bool mem_cut_set;
  u32 blink_error;
  i32 blink_timer;
  char pmd_name[64];
  char act_sub[128];
  bool course_valid;
  Vector3f course[100];
  i32 indicator[9];
  Vector2f indicator_cell[9];
  bool setup_menu_was_shown;
  i32 attr_sel_pos_open;
  i32 attr_pos;
};
EnesetEditor& eneset_editor();

void entry_task_eneset();
void eneset_Init();
void eneset_Ctrl();
void eneset_Disp();

// ---- Menus (eneset_menu.cpp).
void eneset_build_menus();
void eneset_ctrl_selector(SelectorWin* win, const SwData* swd);
void eneset_close_selector(SelectorWin* sel);
void eneset_reset_cursor(SelectorWin* sel);
void eneset_update_element(int pre_sub_cursor);
void eneset_update_cut_texts();
// The 37 kind names and the 9 event names with their event ids.
const char* eneset_kind_name(int kind);
const char* eneset_event_name(int index);
u32 eneset_event_id(int index);
const char* eneset_weapon_name(int param);
// Item n of the property menu, and the number of entries of a list.
SelectorWin* eneset_prop_item(int n);
SelectorWin* eneset_cut_item(int n);
int eneset_list_length(const SelectorWin* first);
// The cut menu's globals: counter kind, immediate flag, trigger count,
// move-all offset, mirror-all flag, level-all flags.
struct EnesetCutGlobals {
  i32 attr_count, attr_imm, int_frm;
  Vector3f move;
  i32 mirror;
  i32 level[7];
};
EnesetCutGlobals& eneset_cut_globals();
void eneset_exec_intplyfrm(SelectorWin* sel, const SwData* swd);
// The list cursors of the kind, the event and the attribute entries, from
// the edit record.
void eneset_sync_list_cursors();

// ---- Editing (eneset_edit.cpp).
void eneset_ctrl_main(const SwData* swd);
void eneset_ctrl_setup(const SwData* swd);
void eneset_ctrl_change(const SwData* swd);
void eneset_default_new_enemy(EnesetWk* wk);
void eneset_insert_cut(int tp);
void eneset_delete_cut();
void eneset_cpy_cutwk(EnesetCutWk* dst, const EnesetCutWk* src, bool chk_laser);
void eneset_cut_adjust_all(EnesetCutWk* cut, const Vector3f* ofst, bool mirror);
bool eneset_place_enemy(const EnesetWk& wk, bool check_ids);
int eneset_count_ids();
void eneset_blink_error(u32 bits);
bool eneset_inc_act(EnesetWk* eswk, float frame);
void eneset_insert_act_frame(EnesetWk* eswk, float frame, int command);
void eneset_chg_act_param_sub(EnesetWk* eswk, float frame);
void eneset_change_attr_pos_exec(EnesetWk* eswk);
EnesetCutWk* eneset_current_cut();
int eneset_current_cut_index();
void eneset_relink_cuts();
void eneset_start_3d();
void eneset_end_3d();

// ---- Positions and preview (eneset_view.cpp).
struct EnesetPmhWk {
  PathMotHandle pmh;
  Vector3f sp;     // the start, in the base frame (world for GLOBAL)
  Vector3f bp_2d;  // the start's screen position and depth
  i32 attr_position;
};
// Any output may be null: pixel position, screen position, world position.
void eneset_calc_position(const EnesetWk* wk, Vector3f* scrn, Vector3f* p2d, Vector3f* p3d);
void eneset_calc_point_pos_3d(EnesetWk* wk);
void eneset_disp_target_point(const EnesetWk* wk, u32 col);
void eneset_disp_enemies(const EnesetCutWk* cut, bool name_sw);
void eneset_disp_enemy_one(const EnesetWk* wk, int no, bool name_sw);
void eneset_disp_indicator();
float eneset_init_pmh_play(const EnesetWk* eswk, EnesetPmhWk* wk);
void eneset_generate_pmh_course(const EnesetWk* eswk);
void disp_pmh_course();
void calc_Sp_Ep_imaginaryLine(const EnesetWk* wk, Vector3f* sp, Vector3f* ep, Vector3f* epr);
void eneset_disp_imaginary_line(const EnesetWk* wk);
void eneset_pmh_play(EnesetWk* eswk);
void eneset_no_pmh_play(EnesetWk* eswk);
// The kind scale of the preview on the current stage.
float eneset_kind_scale(int kind);

// ---- Display helpers (eneset_task.cpp).
// One text line on its dark green box at a character cell.
void eneset_put_text(int cx, int cy, const char* text);
void eneset_put_text_centered(int cy, const char* text);
int eneset_row_from_bottom(int n);
