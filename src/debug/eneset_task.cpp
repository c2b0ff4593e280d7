// Task "ENST": opening the editor when the game pauses with the editor
// enabled, closing it (conversion and cut scheduler restart) when the pause
// ends, the per-frame control of the current screen, the id count, and the
// display: menu windows, status lines, the message and the error lines.
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "player/camera_chase.h"
#include "camera/pathmot.h"
#include "core/debug.h"
#include "core/pause.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/eneset_editor.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "io/io.h"
#include "mode/game.h"
#include "player/player_state.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

// The task's own work is just this flag; the editor's state lives in the static objects reached
// through ed().
struct EneSetWork {
  u32 flag;
};

constexpr u32 kBoxDark = 0xFF007F00u, kBoxBright = 0xFF0FFF00u;
constexpr u32 kSetupColor = 0xFFFFFF00u, kChangeColor = 0xFFFF00FFu;

EnesetEditor& ed() { return eneset_editor(); }

// The screen (the 2D frame the editor's text, boxes and lines are placed in)
// and font cells, measured at opening and when the task starts: the status
// lines show before the first opening too.
void measure() {
  Eneset& es = ed().es;
  // These are half sizes, so they also give the centre of the frame, and the full height is twice
  // scrn_h.
  es.scrn_w = int(get_2d_frame_width() * 0.5f);
  es.scrn_h = int(get_2d_frame_height() * 0.5f);
  float fw = 0, fh = 0;
  db_get_font_size(&fw, &fh);
  // Cell sizes are divisors throughout the layout code, so a size that truncates to 0 or less is
  // raised to 1.
  es.fnt_w = int(fw) > 0 ? int(fw) : 1;
  es.fnt_h = int(fh) > 0 ? int(fh) : 1;
}

void init_eneset(void* work) {
  static_cast<EneSetWork*>(work)->flag = 0;
  measure();
}
// The open editor has the keyboard: its digit keys are no board keys then.
void ctrl_eneset_task(void*) {
  // Runs before the key ownership is set, so an opening or closing in this frame takes effect on
  // the keys at once.
  eneset_Ctrl();
  set_io_keys_owner(IO_KEYS_ENESET, ed().es.open);
}
// Gives the keys back even if the task ends while the editor is open.
void dest_eneset(void*) { set_io_keys_owner(IO_KEYS_ENESET, false); }
void disp_eneset(void*) { eneset_Disp(); }

int count_pmd() {
  int n = 0;
  for (;; ++n) {
    const char* name = get_pmd_name(n);
    // A null name or one starting with a space ends the count, so the result is the first index
    // without a usable name. It becomes pmd_max, the upper bound in exec_intpmd().
    if (!name || name[0] == ' ') return n;
  }
}

void clear_laser_ids() {
  EnesetCutList& l = ed().list;
  for (int c = 0; c < l.num; ++c)
    for (int i = 0; i < l.cut[c].enemy_num; ++i) {
      EnesetWk& w = l.cut[c].enemy[i];
      // Runs over the cuts in use when the editor opens; laser kinds lose both ids, other kinds
      // keep theirs.
      if (eneset_is_laser_kind(w.ene_id)) w.idno = w.watch = 0;
    }
}

void open_editor() {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  // Must come first: it zeroes the whole cut list and rebuilds the menus, which would wipe out the
  // setup that follows.
  eneset_Init();
  es.mode = ENESET_MODE_SCN;
  es.scn_00 = es.scn_00_00 = 0;
  es.count_cf = 0;
  es.count_cnst = 1.0f;
  // The stage id becomes the last number of the scene name, so stage 4 is saved as scn_0_0_4
  // unless the numbers change.
  es.scn_00_00_00 = get_stage_id();
  EnesetCutGlobals& g = eneset_cut_globals();
  g.move = Vector3f(0, 0, 0);
  g.mirror = 0;
  for (i32& l : g.level) l = 0;
  eneset_CutSetUp(&e.list);
  e.cut_root.cursor = e.list.cursor;
  // With no cuts, the first entry still gets a title. The relink comes after it, so that it works
  // with the final list.
  if (e.list.num == 0) std::snprintf(e.list.title[0], sizeof e.list.title[0], "CUT #%d", e.list.title_counter++);
  eneset_relink_cuts();
  eneset_close_selector(&e.cut_root);
  clear_laser_ids();
  es.open = true;
}

void close_editor() {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  close_debug_camera();
  set_camera(0);
  // Conversion precedes set_enecut_for_eneset(), so the scheduler is restarted on the edited data.
  eneset_convert_eneset_to_enemy(&e.list);
  int n = -1;
  // The test order matters: 3D mode, or a first cut counted by "DISTANCE", gives -10 whichever
  // screen was open. Only otherwise does the selected cut count, and leaving from the scene screen
  // keeps -1.
  if (es.edt_mode == ENESET_EDT_MODE_3D || e.list.cut[0].attr_count == 2)
    n = -10;
  else if (es.mode != ENESET_MODE_SCN)
    n = eneset_pack_cut_index(&e.list, eneset_current_cut_index());
  set_enecut_for_eneset(n);
  es.open = false;
}

void ctrl_scene(const SwData* swd) {
  EnesetEditor& e = ed();
  // The three texts are left alone while the user is inside "Scene".
  if (!e.scene_root.open_selector || e.scene_root.cursor != 0) {
    std::snprintf(e.scene_numbers[0].val, sizeof e.scene_numbers[0].val, "%d", e.es.scn_00);
    std::snprintf(e.scene_numbers[1].val, sizeof e.scene_numbers[1].val, "%d", e.es.scn_00_00);
    std::snprintf(e.scene_numbers[2].val, sizeof e.scene_numbers[2].val, "%d", e.es.scn_00_00_00);
    for (SelectorWin& s : e.scene_numbers) s.has_val = true;
  }
  SelectorWin& scene = e.scene_items[0];
  std::snprintf(scene.val, sizeof scene.val, "scn_%d_%d_%d", e.es.scn_00, e.es.scn_00_00, e.es.scn_00_00_00);
  scene.has_val = true;
  eneset_ctrl_selector(&e.scene_root, swd);
}

// ---- Display.

int text_cells(const SelectorWin& s) {
  int n = s.title ? int(std::strlen(s.title)) : 0;
  // The gap between title and value takes one cell, but only if there is a title: "LV0:" with
  // "TRUE" gives 4 + 1 + 4 = 9.
  if (s.has_val && s.val[0]) n += (n ? 1 : 0) + int(std::strlen(s.val));
  return n;
}

void put_box(int cx, int cy, int cells, u32 color) {
  const Eneset& es = ed().es;
  SprArgs a;
  a.id = SPRID_FILL;
  a.attr |= i32(M_SPR_ATTR_SCALESIZE);
  // Positions and sizes arrive in character cells and are turned into pixels here, so a box
  // matches the text put at the same cell.
  a.trans = Vector3f(float(cx * es.fnt_w), float(cy * es.fnt_h), 0);
  a.scale = Vector3f(float(cells * es.fnt_w), float(es.fnt_h), 0);
  a.color = color;
  put_sprite(&a, 12.0f);
}

void put_line(int cx, int cy, const char* text, int cells, u32 color) {
  db_locate(float(cx), float(cy));
  db_printf("%s", text);
  put_box(cx, cy, cells, color);
}

// A number entry shows its value entry on its own row.
const SelectorWin* value_entry(const SelectorWin& s) {
  const SelectorWin* v = s.selector;
  // Recognises the shape that number() builds: a single child without title, sibling or sub-list,
  // below an entry with no text of its own.
  return !s.has_val && v && !v->title && !v->next && !v->selector ? v : nullptr;
}

// A list, one entry a row from (cx, cy): the highlighted entry's sub-list to
// its right while that entry is entered.
void draw_list(const SelectorWin* first, int cursor, int cx, int cy, bool show_sub) {
  // A first pass finds the widest row, so the boxes of a list are equally wide and the sub-list
  // starts clear of the longest text.
  int width = 0;
  for (const SelectorWin* s = first; s; s = s->next) {
    const SelectorWin* v = value_entry(*s);
    const int n = text_cells(*s) + (v ? 1 + text_cells(*v) : 0);
    width = n > width ? n : width;
  }
  int row = 0;
  for (const SelectorWin* s = first; s; s = s->next, ++row) {
    const SelectorWin* v = value_entry(*s);
    const char* val = v ? v->val : s->has_val ? s->val : "";
    char text[128];
    if (s->title && val[0])
      std::snprintf(text, sizeof text, "%s %s", s->title, val);
    else
      std::snprintf(text, sizeof text, "%s", s->title ? s->title : val);
    put_line(cx, cy + row, text, width, row == cursor ? kBoxBright : kBoxDark);
    // Recursion follows the highlighted row only. A list at column 5 with width 20 puts its
    // sub-list at column 26, level with the highlighted row. Value entries are skipped, as they
    // are already on that row.
    if (row == cursor && s->selector && !v && show_sub)
      draw_list(s->selector, s->cursor, cx + width + 1, cy + row, s->open_selector);
  }
}

// The window's top-left cell keeps away from the point it belongs to.
void window_cell(const Vector3f& p, int* cx, int* cy) {
  const Eneset& es = ed().es;
  // A point right of the centre puts the window 50 pixels from the left edge; one further left
  // puts it 150 pixels left of the centre. The row works likewise, with positive y upwards. The
  // margin of 8 sends a point at the origin to 50, 50, where the scene and cut menus appear.
  const int px = int(float(es.scrn_w) + p.x + 8.0f) > es.scrn_w ? 50 : es.scrn_w - 150;
  const int py = int(float(es.scrn_h) - p.y + 8.0f) > es.scrn_h ? 50 : es.scrn_h;
  *cx = px / es.fnt_w + es.win_disp_ofst_x;
  *cy = py / es.fnt_h + es.win_disp_ofst_y;
}

void draw_menu(MenuWin* m, const SelectorWin& root, int scroll) {
  int cx, cy;
  window_cell(m->cppos, &cx, &cy);
  m->win_fsx = cx;
  m->win_fsy = cy;
  draw_list(root.selector, root.cursor, cx, cy - scroll, root.open_selector);
}

const char* const kCounterNames[3] = {"ABSOLUTE", "OFFSET", "DISTANCE"};
const char* const kPositionNames[4] = {"ABSOLUTE", "SCREEN", "LOCAL", "GLOBAL"};

void disp_edit_screen(u32 color) {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  EnesetWk& w = e.wk;
  const bool change = es.mode == ENESET_MODE_CHANGE;
  const bool shown = e.prop_menu.open_selector;
  eneset_disp_target_point(&w, color);
  char text[96];
  if (es.edt_mode == ENESET_EDT_MODE_3D)
    std::snprintf(text, sizeof text, "(%.3f,%.3f,%.3f)", double(w.cp_pos.x), double(w.cp_pos.y), double(w.cp_pos.z));
  else
    std::snprintf(text, sizeof text, "(%.3f,%.3f)", double(w.cp_pos.x), double(w.cp_pos.y));
  eneset_put_text_centered(eneset_row_from_bottom(1), text);
  if (shown) {
    // The window is placed from the enemy's current position, so it changes sides when the enemy
    // is moved across the screen.
    e.prop_menu.cppos = w.cp_pos;
    int cx, cy;
    window_cell(w.cp_pos, &cx, &cy);
    const EnesetCutWk* cut = eneset_current_cut();
    const int ac = cut->attr_count;
    const int ap = w.attr_position;
    std::snprintf(text, sizeof text, "#%d[%s|%s]", change ? e.prop_menu.sub_cursor : cut->enemy_num,
                  ac >= 0 && ac < 3 ? kCounterNames[ac] : "", ap >= 0 && ap < 4 ? kPositionNames[ap] : "");
    eneset_put_text(cx, cy - 1, text);
    draw_menu(&e.prop_menu, e.prop_root, 0);
  }
  eneset_disp_enemies(eneset_current_cut(), !shown);
  if (!shown || w.ene_id == ENE_ID_EVENT) return;
  if (w.pmh_id >= 0) {
    eneset_disp_imaginary_line(&w);
    eneset_generate_pmh_course(&w);
    disp_pmh_course();
  }
  if (!change) return;
  // The same division as in eneset_exec_intplyfrm(): without a path the play count itself is the
  // frame, with one the path playback takes over.
  if (is_eneinfo_attr(w.ene_id, ENE_INFO_SURFACE) || w.pmh_id < 0) {
    eneset_no_pmh_play(&w);
    es.pmh_cnt = float(es.pmh_ply_cnt);
  } else {
    eneset_pmh_play(&w);
  }
}

void disp_status() {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  char text[96];
  int no = 0;
  if (get_enecut(&no))
    std::snprintf(text, sizeof text, "CUT #%d (#%d)", no, e.prop_menu.sub_cursor);
  else
    std::snprintf(text, sizeof text, "CUT #- (#%d)", e.prop_menu.sub_cursor);
  eneset_put_text(0, eneset_row_from_bottom(3), text);
  int count = 0, counter = 0;
  if (get_next_enecut(&count, &counter))
    std::snprintf(text, sizeof text, "Next CUT %d/%d", counter, count);
  else
    std::snprintf(text, sizeof text, "Next CUT %d/-", counter);
  eneset_put_text(0, eneset_row_from_bottom(2), text);
  if (e.pmd_name[0]) eneset_put_text(0, eneset_row_from_bottom(5), e.pmd_name);
  if (e.act_sub[0]) eneset_put_text(0, eneset_row_from_bottom(6), e.act_sub);
  eneset_disp_indicator();
  if (e.mem_cut_set || e.mem_enemy_set) {
    std::snprintf(text, sizeof text, "MEMORY %s%s", e.mem_cut_set ? "<CUT>" : "", e.mem_enemy_set ? "<ENEMY>" : "");
    eneset_put_text(0, eneset_row_from_bottom(5), text);
  }
  // Ten rows above the centre of the frame.
  const int row = (es.scrn_h - 10 * es.fnt_h) / es.fnt_h;
  const bool steady = (eneset_get_error() & ENESET_ERROR_LASER_ID_FLOW) != 0;
  if (steady) eneset_put_text_centered(row, "LASER ID FLOW");
  // Independent of the steady warning: this one follows blink_error and ends when its timer,
  // counted down here once a display, reaches 0. If both are on, it takes the row below.
  if (e.blink_timer > 0) {
    // Eight frames on, eight off.
    if ((e.blink_error & ENESET_ERROR_LASER_ID_FLOW) && (e.blink_timer & 0x8))
      eneset_put_text_centered(steady ? row + 1 : row, "LASER ID FLOW");
    if (--e.blink_timer == 0) e.blink_error = 0;
  }
}

}  // namespace

void entry_task_eneset() {
  THD t = open_user_task(fourcc("ENST"), int(sizeof(EneSetWork)), TASK_PRIO_06);
  set_task_func(t, init_eneset, ctrl_eneset_task, dest_eneset, disp_eneset);
  // The editor works only while the game is paused, so its task has to keep running through the
  // pause.
  ignore_task_pause(t, true);
}

void eneset_Init() {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  es.msg_cnt = 0;
  // The cell sizes must be known before the indicator positions at the end are worked out from
  // them.
  measure();
  e.course_valid = false;
  es.win_disp_ofst_x = es.win_disp_ofst_y = 0;
  std::memset(static_cast<void*>(&e.list), 0, sizeof e.list);  // 3.5 MB: never a temporary
  es.pmd_max = count_pmd();
  e.pmd_name[0] = 0;
  es.pmh_ply_cnt = -1;
  es.edt_mode = ENESET_EDT_MODE_2D;
  eneset_build_menus();
  // The scene and cut windows keep away from the screen centre.
  e.scene_menu.cppos = e.cut_menu.cppos = Vector3f(0, 0, 0);
  for (int i = 0; i < 9; ++i) e.indicator[i] = 0;
  // Column and row in a 3 by 3 grid: the entries go round the rim from the middle of row 0, and
  // the last is the centre. With a 10 by 16 font, entry 3 lies at 522, 472.
  static const int kCell[9][2] = {{1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 1}};
  for (int i = 0; i < 9; ++i)
    e.indicator_cell[i] = Vector2f(522.0f + float(kCell[i][0] * es.fnt_w), 440.0f + float(kCell[i][1] * es.fnt_h));
}

void eneset_Ctrl() {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  // A message on display suspends control altogether, including opening and closing, until
  // eneset_Disp() has counted it down.
  if (es.msg_cnt != 0) return;
  if (is_pause() && eneset_get_enable()) {
    if (!es.open) open_editor();
  } else {
    if (es.open) close_editor();
    return;
  }
  e.pmd_name[0] = 0;
  neutralized_player();
  call_ctrl_game_camera();
  const SwData* swd = get_switch(0);
  switch (es.mode) {
    case ENESET_MODE_SCN: ctrl_scene(swd); break;
    case ENESET_MODE_MAIN: eneset_ctrl_main(swd); break;
    case ENESET_MODE_SETUP: eneset_ctrl_setup(swd); break;
    case ENESET_MODE_CHANGE: eneset_ctrl_change(swd); break;
    default: es.open = false; break;
  }
  // Counted after the screen has run, so the warning reflects this frame's edits; it sets in at
  // 256 ids.
  es.nb_laser_id = eneset_count_ids();
  eneset_set_error(ENESET_ERROR_LASER_ID_FLOW, es.nb_laser_id >= 256);
}

void eneset_Disp() {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  if (es.open) {
    switch (es.mode) {
      case ENESET_MODE_SCN: draw_menu(&e.scene_menu, e.scene_root, 0); break;
      case ENESET_MODE_MAIN: {
        const int index = eneset_current_cut_index();
        // From the eleventh cut on the list scrolls: index 14 moves it up by 4 rows, which keeps
        // the highlighted cut 10 rows below the window's top.
        draw_menu(&e.cut_menu, e.cut_root, index > 10 ? index - 10 : 0);
        eneset_disp_enemies(eneset_current_cut(), !e.cut_root.open_selector);
        break;
      }
      case ENESET_MODE_SETUP: disp_edit_screen(kSetupColor); break;
      case ENESET_MODE_CHANGE: disp_edit_screen(kChangeColor); break;
      default: break;
    }
  }
  if (es.msg_cnt > 0) {
    eneset_put_text_centered(es.scrn_h / es.fnt_h, es.msg);
    --es.msg_cnt;
  }
  // Outside the open test, so the status lines also show during play while the editor is enabled.
  if (eneset_get_enable()) disp_status();
}

void eneset_put_text(int cx, int cy, const char* text) {
  put_line(cx, cy, text, int(std::strlen(text)), kBoxDark);
}

void eneset_put_text_centered(int cy, const char* text) {
  const Eneset& es = ed().es;
  const int width = int(std::strlen(text)) * es.fnt_w;
  // Half the text width is taken off the centre and the result rounded down to a cell: 13
  // characters of 8 pixels with the centre at 320 start in column 33.
  eneset_put_text((es.scrn_w - width / 2) / es.fnt_w, cy, text);
}

int eneset_row_from_bottom(int n) {
  const Eneset& es = ed().es;
  // With scrn_h 240 and a font 16 high, n = 3 gives (480 - 48) / 16 = row 27.
  return (2 * es.scrn_h - n * es.fnt_h) / es.fnt_h;
}
