// The editor's operations: the cut list (select, write back, insert,
// delete, move, mirror and level all), the placing, changing, deleting and
// remembering of enemies, and each enemy's action list at the preview frame.
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "core/screen.h"
#include "core/system.h"
#include "debug/dbg_camera.h"
#include "debug/eneset_editor.h"
#include "enemy/enemy_data.h"
#include "io/io.h"
#include "player/player_query.h"

namespace {

EnesetEditor& ed() { return eneset_editor(); }
bool fast() { return is_keyboard_pressed('f'); }
bool key_m() { return is_keyboard_clicked('m') || is_keyboard_clicked('M'); }

// Moves the contents of slot from into slot to (titles and works belong to
// the slots; their contents move).
void move_slot(int from, int to) {
  // Only the navigation state of the menu entry travels with the cut. Its next link, sub-list and
  // callbacks stay with the slot, so the menu chain keeps slot order however often cuts are moved.
  EnesetEditor& e = ed();
  std::memcpy(e.list.title[to], e.list.title[from], sizeof e.list.title[to]);
  e.list.cut[to] = e.list.cut[from];
  SelectorWin& d = e.cut_entries[to];
  const SelectorWin& s = e.cut_entries[from];
  d.cursor = s.cursor;
  d.rpt = s.rpt;
  d.open_selector = s.open_selector;
}

void set_title(int slot) {
  EnesetCutList& l = ed().list;
  // The number comes from a running counter and not from the slot, and deleting a cut does not
  // lower it, so a new cut does not reuse the number of a deleted one.
  std::snprintf(l.title[slot], sizeof l.title[slot], "CUT #%d", l.title_counter++);
}

void remove_enemy(EnesetCutWk* cut, int index) {
  // An index outside the placed enemies is ignored. Later enemies shift down one place to keep
  // their order: removing 1 of 4 copies 2 to 1 and 3 to 2, then the count becomes 3.
  if (index < 0 || index >= cut->enemy_num) return;
  for (int i = index; i + 1 < cut->enemy_num; ++i) cut->enemy[i] = cut->enemy[i + 1];
  --cut->enemy_num;
}

// The action at the preview frame: at most the frame and less than 0.0001 below it.
EnesetActWk* act_at(EnesetWk* w, float frame) {
  // The scan stops at the first action later than the frame, so it relies on the list being sorted
  // by frame, as eneset_insert_act_frame keeps it. At frame 12 an action at 11.5 is passed over
  // and one at 12 is returned; of several at the same frame the first wins.
  for (int i = 0; i < w->use_act_num && i < ENESET_ACT_MAX && w->act[i].frame <= frame; ++i)
    if (w->act[i].frame > frame - 0.0001f) return &w->act[i];
  return nullptr;
}

void go_setup() {
  Eneset& es = ed().es;
  es.mode = ENESET_MODE_SETUP;
  eneset_default_new_enemy(&ed().wk);
  es.win_disp_ofst_x = es.win_disp_ofst_y = 0;
  // eneset_ctrl_main has already set the edit mode from the cut's counter kind, so a DISTANCE cut
  // comes in here with the debug camera.
  if (es.edt_mode == ENESET_EDT_MODE_3D) eneset_start_3d();
}

void leave_for_cut_list() {
  Eneset& es = ed().es;
  es.mode = ENESET_MODE_MAIN;
  // Pairs with the start in go_setup or the '/' key: the debug camera is closed only if the 3D
  // mode had opened it.
  if (es.edt_mode == ENESET_EDT_MODE_3D) eneset_end_3d();
}

// Leaving "Move All", "Mirror All" or "Level All" applies them to the cut.
void apply_all_items(EnesetCutWk* cut, int item) {
  EnesetCutGlobals& g = eneset_cut_globals();
  // Leaving either of the two entries applies both the offset and the mirror. Both are then
  // zeroed, so that leaving the other entry afterwards does not apply them a second time.
  if (item == 2 || item == 3) {
    eneset_cut_adjust_all(cut, &g.move, g.mirror != 0);
    g.move = Vector3f(0, 0, 0);
    g.mirror = 0;
    eneset_update_cut_texts();
  } else if (item == 4) {
    for (int e = 0; e < cut->enemy_num; ++e)
      for (int n = 0; n < 7; ++n) cut->enemy[e].attr_level[n] = g.level[n];
  }
}

// SETUP shows the first nine items, CHANGE all of them.
void property_menu_items(int n) {
  // The chain is cut after the last SETUP item or joined again to the rest, so this must run
  // before the menu is navigated in either mode.
  eneset_prop_item(ENESET_SETUP_ITEMS - 1)->next = n > ENESET_SETUP_ITEMS ? eneset_prop_item(ENESET_SETUP_ITEMS) : nullptr;
  SelectorWin& root = ed().prop_root;
  // A cursor left at item 12 by CHANGE would point past the nine SETUP items; it is pulled back to
  // 8.
  if (root.cursor >= n) root.cursor = n - 1;
}

// Navigation of the property menu with its value texts and the automatic depth.
void ctrl_property_menu(const SwData* swd, int pre_sub_cursor) {
  EnesetWk& w = ed().wk;
  eneset_update_element(pre_sub_cursor);
  eneset_ctrl_selector(&ed().prop_root, swd);
  // Runs after the navigation so that it sees whether this call's input opened or closed the
  // position list.
  eneset_change_attr_pos_exec(&w);
  // A GLOBAL position keeps attr_original set: switching it off in the menu is undone in the same
  // call.
  if (w.attr_position == 3) w.attr_original = 1;
}

void move_cursor_2d(EnesetWk* w, const SwData* swd) {
  w->cp_pos.x += swd->analog[2] * 10.0f;
  w->cp_pos.y -= swd->analog[3] * 10.0f;
  // Only SCREEN positions are limited; the other kinds may lie anywhere.
  if (w->attr_position != 1) return;
  // A screen position stays on the screen.
  const float mx = get_screen_width() * 0.5f - 8, my = get_screen_height() * 0.5f - 8;
  // The limits are symmetric about the screen centre with an 8 pixel margin: a width of 640 allows
  // x from -312 to 312.
  w->cp_pos.x = w->cp_pos.x < -mx ? -mx : w->cp_pos.x > mx ? mx : w->cp_pos.x;
  w->cp_pos.y = w->cp_pos.y < -my ? -my : w->cp_pos.y > my ? my : w->cp_pos.y;
}

// Tells whether the selection may move to another enemy. It is held while item 0 or 1 is entered,
// or while the list of item 3 or 5 is open.
bool enable_cursor_move() {
  const SelectorWin& root = ed().prop_root;
  if (!root.open_selector) return true;
  if (root.cursor == 0 || root.cursor == 1) return false;
  if ((root.cursor == 3 || root.cursor == 5) && eneset_prop_item(root.cursor)->open_selector) return false;
  return true;
}

void move_cursor(const SwData* swd) {
  EnesetEditor& e = ed();
  MenuWin& m = e.prop_menu;
  const EnesetCutWk* cut = eneset_current_cut();
  if (swd->trg & SW_MISSILE)
    ++m.sub_cursor;
  else
    m.rpt = 0;
  // The selection wraps at both ends. The upper test also brings back a cursor left past the end
  // after the last enemy in the list was removed.
  if (m.sub_cursor < 0) m.sub_cursor = cut->enemy_num - 1;
  if (m.sub_cursor >= cut->enemy_num) m.sub_cursor = 0;
  // With no enemies there is nothing to index; eneset_ctrl_change then goes back to SETUP.
  if (cut->enemy_num == 0) return;
  const EnesetWk& sel = cut->enemy[m.sub_cursor];
  // The edit record follows the selected enemy's position even while the menu is closed; the full
  // record is copied when the menu opens.
  e.wk.attr_position = sel.attr_position;
  e.wk.cp_pos = sel.cp_pos;
}

void move_window(const SwData* swd) {
  Eneset& es = ed().es;
  // Moves one unit per call once the stick passes 0.7 either way, and keeps the offset within one
  // screen size of zero.
  const auto step = [](float a, i32* v, i32 lim) {
    if (a > 0.7f) ++*v;
    if (a < -0.7f) --*v;
    *v = *v < -lim ? -lim : *v > lim ? lim : *v;
  };
  step(swd->analog[3], &es.win_disp_ofst_y, es.scrn_h);
  step(swd->analog[2], &es.win_disp_ofst_x, es.scrn_w);
}

void edit_actions(EnesetWk* w, const SwData* swd) {
  const float pf = ed().es.pmh_cnt;
  if (swd->trg & SW_KALDER) {
    // One button does both jobs: an action already at the preview frame steps to its next weapon,
    // otherwise a missile action is inserted there if the list has room.
    if (!eneset_inc_act(w, pf) && w->use_act_num < ENESET_ACT_MAX) eneset_insert_act_frame(w, pf, ENESET_CMD_MISSILE);
  }
  // Removes the last action in the list, which is the latest in time, wherever the preview frame
  // stands.
  if ((swd->trg & SW_GUN) && w->use_act_num > 0) {
    EnesetActWk& a = w->act[w->use_act_num - 1];
    a.command = -1;
    a.frame = 0;
    --w->use_act_num;
  }
  const float bstep = fast() ? 1.0f : 0.1f;
  if (is_keyboard_pressed(IO_KEY_LEFT))
    w->barrel_ang_y -= bstep;
  else if (is_keyboard_pressed(IO_KEY_RIGHT))
    w->barrel_ang_y += bstep;
  if (is_keyboard_pressed(IO_KEY_UP))
    w->barrel_ang_x += bstep;
  else if (is_keyboard_pressed(IO_KEY_DOWN))
    w->barrel_ang_x -= bstep;
  // Keys 5 and 6 set the beam distance for laser kinds and the missile values for others, so only
  // one of the two branches may read them.
  if (eneset_is_laser_kind(w->ene_id)) {
    const float step = fast() ? 10.0f : 1.0f;
    if (is_keyboard_repeated('5')) w->laser_dist -= step;
    if (is_keyboard_repeated('6')) w->laser_dist += step;
    char* sub = ed().act_sub;
    // The label is written only while the text is empty, so a text already there is kept.
    if (!sub[0]) std::snprintf(sub, sizeof ed().act_sub, "DIST:%.1f", double(w->laser_dist));
  } else {
    eneset_chg_act_param_sub(w, pf);
  }
}

}  // namespace

EnesetCutWk* eneset_current_cut() { return &ed().list.cut[eneset_current_cut_index()]; }
int eneset_current_cut_index() {
  const int c = ed().cut_root.cursor;
  const int n = ed().list.num;
  // Clamps the menu cursor to the list: cursor 7 with 5 cuts gives 4, and an empty list gives 0,
  // so the result can index the cut array.
  return c < 0 ? 0 : c >= n ? (n > 0 ? n - 1 : 0) : c;
}

void eneset_relink_cuts() {
  EnesetEditor& e = ed();
  // The list keeps at least one cut, which eneset_current_cut relies on. Call this after every
  // change of the count, since the menu reaches the cuts through these links.
  if (e.list.num < 1) e.list.num = 1;
  for (int i = 0; i < ENESET_CUT_MAX; ++i)
    e.cut_entries[i].next = i + 1 < e.list.num ? &e.cut_entries[i + 1] : nullptr;
}

void eneset_default_new_enemy(EnesetWk* w) {
  // Only the fields named here are reset. The x and y of the position, the attribute flags other
  // than the position kind, and the action list keep their values, so the next enemy starts where
  // the last one was placed.
  w->ene_id = 1;
  w->attr_position = 1;
  w->cp_pos.z = -300.0f;
  w->pmh_id = -1;
  w->pmh_ply_spd = 1.0f;
  w->pmh_ply_scl = 1.0f;
  w->idno = w->watch = 0;
  w->pldist = 0;
  w->sw_scale = 0;
  w->barrel_ang_x = w->barrel_ang_y = 0;
  w->pmh_st_frm = w->pmh_ed_frm = -1;
  w->event_id = w->event_cnt = 0;
}

void eneset_start_3d() {
  Vector3f pos, rot(0, 0, 0);
  get_player_position(&pos);
  start_debug_camera(&pos, &rot, 10.0f, DBGCAM_ATTR_SHORT);
  set_camera(CAMERA_ID_DEBUG);
  set_debug_camera_speed(3);
}

void eneset_end_3d() {
  close_debug_camera();
  set_camera(0);
}

void eneset_blink_error(u32 bits) {
  // Bits add up, so a second error does not hide the first, and each call restarts the two
  // seconds.
  ed().blink_error |= bits;
  ed().blink_timer = sec2frm(2);
}

int eneset_count_ids() {
  const EnesetCutList& l = ed().list;
  int top = 0, lasers = 0;
  for (int c = 0; c < l.num; ++c)
    for (int i = 0; i < l.cut[c].enemy_num; ++i) {
      const EnesetWk& w = l.cut[c].enemy[i];
      if (eneset_is_laser_kind(w.ene_id))
        ++lasers;
      else if (w.idno > top)
        top = w.idno;
    }
  // Laser kinds are counted on top of the highest idno of the other enemies in all cuts: idno 3
  // and 7 with two lasers give 9.
  return top + lasers;
}

bool eneset_place_enemy(const EnesetWk& wk, bool check_ids) {
  EnesetCutWk* cut = eneset_current_cut();
  // A full cut refuses the enemy without blinking an error; only the id limit below reports one.
  if (cut->enemy_num >= ENESET_ENEMY_MAX) return false;
  if (check_ids && eneset_is_laser_kind(wk.ene_id) && eneset_count_ids() >= 256) {
    eneset_blink_error(ENESET_ERROR_LASER_ID_FLOW);
    return false;
  }
  cut->enemy[cut->enemy_num++] = wk;
  return true;
}

void eneset_cpy_cutwk(EnesetCutWk* dst, const EnesetCutWk* src, bool chk_laser) {
  *dst = *src;
  // The count is a local copy, so nb_laser_id itself is not advanced by the copying.
  int count = ed().es.nb_laser_id;
  bool dropped = false;
  int kept = 0;
  for (int i = 0; i < dst->enemy_num; ++i) {
    EnesetWk& w = dst->enemy[i];
    if (eneset_is_laser_kind(w.ene_id)) {
      // A copied laser must not share the ids of its source, so they are cleared whether or not
      // the limit is checked.
      w.idno = w.watch = 0;
      if (chk_laser) {
        // Starting from 253, two lasers are kept and bring the count to 255; the third and later
        // ones are dropped.
        if (count >= 255) {
          dropped = true;
          continue;
        }
        ++count;
      }
    }
    // Compacts in place and keeps the order. The write index never passes the read index, so no
    // unread enemy is overwritten.
    dst->enemy[kept++] = w;
  }
  dst->enemy_num = kept;
  if (dropped) eneset_blink_error(ENESET_ERROR_LASER_ID_FLOW);
}

void eneset_cut_adjust_all(EnesetCutWk* cut, const Vector3f* ofst, bool mirror) {
  for (int i = 0; i < cut->enemy_num; ++i) {
    EnesetWk& w = cut->enemy[i];
    // The offset goes in before the mirror, so it is mirrored too: x 100 moved by 20 ends at -120.
    // A null offset only mirrors.
    if (ofst) w.cp_pos += *ofst;
    if (mirror) {
      w.attr_mirror = !w.attr_mirror;
      w.cp_pos.x = -w.cp_pos.x;
      w.ry = -w.ry;
    }
  }
}

void eneset_insert_cut(int tp) {
  EnesetEditor& e = ed();
  EnesetCutList& l = e.list;
  if (l.num >= ENESET_CUT_MAX) return;
  const int cur = eneset_current_cut_index();
  // 0 inserts before the current cut, other values after it. The menu cursor is not moved, so it
  // then stands on the new cut in the first case and on the old one in the second.
  const int first_moved = tp == 0 ? cur : cur + 1;
  // Goes from the end down, so each slot is copied away before it is overwritten.
  for (int s = l.num - 1; s >= first_moved; --s) move_slot(s, s + 1);
  ++l.num;
  eneset_relink_cuts();
  const int slot = first_moved;
  // Inserting before has pushed the current cut one slot up. With cut 2 current, the new slot is 2
  // and the source is 3; inserting after gives slot 3 and source 2.
  const int source = tp == 0 ? cur + 1 : cur;
  // A remembered cut takes precedence over the current one as the content of the new cut.
  EnesetCutWk src = e.mem_cut_set ? e.mem_cut : l.cut[source];
  eneset_cpy_cutwk(&l.cut[slot], &src, true);
  // The moved entries brought their menu state along; it is reset so that neither the new cut nor
  // a later one appears entered.
  for (int s = slot; s < l.num; ++s) {
    e.cut_entries[s].open_selector = false;
    e.cut_entries[s].cursor = 0;
    e.cut_entries[s].rpt = 0;
  }
  eneset_close_selector(eneset_cut_item(0));
  eneset_reset_cursor(eneset_cut_item(0));
  set_title(slot);
}

void eneset_delete_cut() {
  EnesetEditor& e = ed();
  EnesetCutList& l = e.list;
  const int cur = eneset_current_cut_index();
  // The cuts behind move down and the cursor keeps its index, so the following cut becomes
  // current. Deleting the last cut steps the cursor back instead, and a sole cut is left as it is.
  if (cur + 1 < l.num) {
    for (int s = cur; s + 1 < l.num; ++s) move_slot(s + 1, s);
    --l.num;
  } else if (cur > 0) {
    --l.num;
    e.cut_root.cursor = cur - 1;
  }
  eneset_relink_cuts();
}

bool eneset_inc_act(EnesetWk* w, float frame) {
  EnesetActWk* a = act_at(w, frame);
  // False tells edit_actions that no action lies at this frame, so it inserts one.
  if (!a) return false;
  ++a->param;
  // The weapon type runs 1 to 10 and round again, and the command follows it: 1 to 5 missile, 6
  // and 7 command 4, 8 command 5, 9 command 6, 10 command 12. A new action starts at 4, so seven
  // steps bring it to 1.
  switch (a->command) {
    case ENESET_CMD_MISSILE:
      if (a->param > 5) a->command = 4, a->param = 6;
      break;
    case 4:
      if (a->param > 7) a->command = 5, a->param = 8;
      break;
    case 5:
      if (a->param > 8) a->command = 6, a->param = 9;
      break;
    case 6: a->command = 12, a->param = 10; break;
    case 12: a->command = ENESET_CMD_MISSILE, a->param = 1; break;
    default: break;
  }
  return true;
}

void eneset_insert_act_frame(EnesetWk* w, float frame, int command) {
  if (w->use_act_num >= ENESET_ACT_MAX) return;
  int at = 0;
  while (at < w->use_act_num && w->act[at].frame < frame) ++at;
  // Shifts from the end to open a gap at the first action not earlier than the frame, which keeps
  // the order act_at needs. Inserting 20 into 10, 30 takes index 1.
  for (int i = w->use_act_num; i > at; --i) w->act[i] = w->act[i - 1];
  EnesetActWk& a = w->act[at];
  a.command = command;
  a.param = 4;
  a.frame = frame;
  ++w->use_act_num;
}

void eneset_chg_act_param_sub(EnesetWk* w, float frame) {
  EnesetActWk* a = act_at(w, frame);
  if (!a || a->command == 6) return;
  const bool levels = a->command == 4 || a->command == 5 || a->command == 12 || a->command == ENESET_CMD_MISSILE;
  if (!levels) return;
  if (is_keyboard_clicked('0')) a->lv_cursor = (a->lv_cursor + 1) % 5;
  if (is_keyboard_clicked('-')) {
    const int lv = a->lv_cursor < 0 ? 0 : a->lv_cursor > 4 ? 4 : a->lv_cursor;
    // Toggles the bit of the level under the cursor: cursor 2 flips bit 18.
    a->isub[1] ^= 1 << (16 + lv);
  }
  if (a->command != ENESET_CMD_MISSILE) return;
  // The key steps through kinds 0, 1 and 2.
  if (is_keyboard_clicked('9')) a->isub[0] = (a->isub[0] + 1) % 3;
  const float d = fast() ? 10.0f : 1.0f, s = fast() ? 1.0f : 0.1f;
  if (is_keyboard_repeated('5')) a->sub[0] -= d;
  if (is_keyboard_repeated('6')) a->sub[0] += d;
  if (is_keyboard_repeated('7')) a->sub[1] -= s;
  if (is_keyboard_repeated('8')) a->sub[1] += s;
  if (a->sub[0] < 0) a->sub[0] = 0;
  if (a->sub[1] < 0) a->sub[1] = 0;
}

void eneset_change_attr_pos_exec(EnesetWk* w) {
  EnesetEditor& e = ed();
  const SelectorWin& root = e.prop_root;
  const SelectorWin* attr = eneset_prop_item(3);
  // attr_sel_pos_open is 0 when idle, 1 once the old position kind is noted, and 2 while the list
  // is open. Leaving the entry resets it.
  if (!root.open_selector || root.cursor != 3) {
    e.attr_sel_pos_open = 0;
    return;
  }
  if (attr->open_selector) {
    e.attr_sel_pos_open = 2;
    return;
  }
  if (e.attr_sel_pos_open == 0) {
    e.attr_pos = w->attr_position;
    e.attr_sel_pos_open = 1;
  } else if (e.attr_sel_pos_open == 2) {
    // The depth is replaced only when the list closes on a different kind than the noted one, so
    // picking the same kind again keeps a depth set by hand.
    if (w->attr_position == 1 && e.attr_pos != 1) w->cp_pos.z = -300.0f;
    if (w->attr_position == 2 && e.attr_pos != 2) w->cp_pos.z = 10.0f;
    e.attr_sel_pos_open = 0;
  }
}

void eneset_ctrl_main(const SwData* swd) {
  EnesetEditor& e = ed();
  // A DISTANCE cut is always immediate, so the flag is forced in all cuts on each call, whatever
  // the menu set.
  for (int c = 0; c < e.list.num; ++c)
    if (e.list.cut[c].attr_count == 2) e.list.cut[c].attr_imm = 1;
  const int index = eneset_current_cut_index();
  EnesetCutWk* cut = &e.list.cut[index];
  e.es.edt_mode = cut->attr_count == 2 ? ENESET_EDT_MODE_3D : ENESET_EDT_MODE_2D;
  SelectorWin& entry = e.cut_entries[index];
  // These buttons count only while no cut is entered. The mode changes return before the
  // navigation, so the same press does not act in the menu as well.
  if (!e.cut_root.open_selector) {
    if (swd->trg & SW_GUN) {
      e.es.mode = ENESET_MODE_SCN;
      eneset_close_selector(&e.cut_root);
      return;
    }
    if (swd->trg & SW_KALDER) {
      go_setup();
      return;
    }
    if (key_m()) {
      e.mem_cut_set = !e.mem_cut_set;
      // Kept as a copy, so later edits of the cut do not alter what eneset_insert_cut inserts. A
      // second press forgets it.
      if (e.mem_cut_set) e.mem_cut = *cut;
    }
  }
  // Taken before the navigation to catch the moment an item is left: entered before, closed after.
  // The index is compared too, so a change of the current cut does not count as leaving.
  const bool item_entered = e.cut_root.open_selector && entry.open_selector;
  eneset_ctrl_selector(&e.cut_root, swd);
  const int now_index = eneset_current_cut_index();
  if (item_entered && now_index == index && !entry.open_selector && entry.cursor >= 2 && entry.cursor <= 4)
    apply_all_items(cut, entry.cursor);
}

void eneset_ctrl_setup(const SwData* swd) {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  EnesetWk& w = e.wk;
  EnesetCutWk* cut = eneset_current_cut();
  if (es.edt_mode == ENESET_EDT_MODE_3D)
    eneset_calc_point_pos_3d(&w);
  else
    move_cursor_2d(&w, swd);
  // The menu shows while the button is held, and letting go places the enemy; setup_menu_was_shown
  // carries the last call's state to detect both edges.
  const bool shown = (swd->now & SW_PUSH4) != 0;
  e.prop_menu.open_selector = shown;
  property_menu_items(ENESET_SETUP_ITEMS);
  if (shown) {
    if (!e.setup_menu_was_shown) {
      if (e.mem_enemy_set) {
        // A remembered enemy supplies all but x and y, which stay at the cursor; its depth comes
        // with it.
        const Vector3f at = w.cp_pos;
        w = e.mem_enemy;
        w.cp_pos.x = at.x;
        w.cp_pos.y = at.y;
      }
      if (es.edt_mode == ENESET_EDT_MODE_3D) {
        w.attr_position = 3;
        w.attr_original = 1;
      }
      eneset_sync_list_cursors();
    }
    ctrl_property_menu(swd, -1);
  } else if (e.setup_menu_was_shown) {
    // Placed before the reset, which would otherwise wipe the record.
    eneset_place_enemy(w, true);
    eneset_default_new_enemy(&w);
  }
  const bool was = e.setup_menu_was_shown;
  e.setup_menu_was_shown = shown;
  // This places the remembered enemy at its own stored position, not at the cursor.
  if (is_keyboard_clicked('@') && e.mem_enemy_set) eneset_place_enemy(e.mem_enemy, false);
  if (key_m()) e.mem_enemy_set = false;
  // The mode keys are ignored while the menu shows and in the call that closes it.
  if (shown || was) return;
  if (is_keyboard_clicked('/')) {
    if (es.edt_mode == ENESET_EDT_MODE_3D) {
      es.edt_mode = ENESET_EDT_MODE_2D;
      eneset_end_3d();
    } else {
      es.edt_mode = ENESET_EDT_MODE_3D;
      eneset_start_3d();
    }
  }
  if (swd->trg & SW_GUN) {
    leave_for_cut_list();
    return;
  }
  if ((swd->trg & SW_PUSH5) && cut->enemy_num > 0) {
    es.mode = ENESET_MODE_CHANGE;
    e.prop_menu.sub_cursor = 0;
    e.prop_menu.rpt = 0;
  }
}

void eneset_ctrl_change(const SwData* swd) {
  EnesetEditor& e = ed();
  Eneset& es = e.es;
  MenuWin& m = e.prop_menu;
  EnesetCutWk* cut = eneset_current_cut();
  property_menu_items(ENESET_PROP_ITEMS);
  // The selection before this call's input; comparing with it below shows whether another enemy
  // was picked.
  const int pre = m.sub_cursor;
  if (swd->now & SW_PUSH7)
    move_window(swd);
  else if (enable_cursor_move())
    move_cursor(swd);
  // Reached after the last enemy was deleted; returns before the selected enemy is indexed.
  if (cut->enemy_num == 0) {
    m.open_selector = false;
    es.mode = ENESET_MODE_SETUP;
    eneset_default_new_enemy(&e.wk);
    return;
  }
  EnesetWk* sel = &cut->enemy[m.sub_cursor];
  if (swd->trg & SW_PUSH4) {
    m.open_selector = !m.open_selector;
    if (m.open_selector) {
      // Editing works on a copy. Opening loads it from the cut, and closing writes it back.
      e.wk = *sel;
      eneset_sync_list_cursors();
    } else {
      *sel = e.wk;
      es.win_disp_ofst_x = es.win_disp_ofst_y = 0;
    }
  }
  if (key_m()) {
    e.mem_enemy_set = true;
    e.mem_enemy = *sel;
  }
  if (m.open_selector) {
    // The newly picked enemy is loaded before the menu runs, so the previous enemy's values are
    // not written over it.
    if (m.sub_cursor != pre) {
      e.wk = *sel;
      eneset_sync_list_cursors();
      es.win_disp_ofst_x = es.win_disp_ofst_y = 0;
    }
    ctrl_property_menu(swd, pre);
    edit_actions(&e.wk, swd);
    // Edits reach the cut on each call in which the selection stayed, not only on closing.
    if (m.sub_cursor == pre) *sel = e.wk;
  } else {
    // With the menu closed these two buttons leave and delete; with it open edit_actions uses them
    // for the action list.
    if (swd->trg & SW_GUN) {
      eneset_default_new_enemy(&e.wk);
      leave_for_cut_list();
      return;
    }
    if (swd->trg & SW_KALDER) {
      remove_enemy(cut, m.sub_cursor);
    }
  }
  if (swd->trg & SW_PUSH5) {
    m.open_selector = false;
    eneset_close_selector(&e.prop_root);
    es.mode = ENESET_MODE_SETUP;
    eneset_default_new_enemy(&e.wk);
  }
}
