// The editor's menu trees: the scene, cut and property menus built over the
// editor's records, the navigation shared by every screen, the value
// changers and choosers the entries run, and the value texts.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "camera/pathmot.h"
#include "debug/eneset_editor.h"
#include "enemy/enemy_data.h"
#include "io/io.h"

namespace {

// The order is the numbering. The type chooser's cursor is written straight into ene_id and
// eneset_kind_name() indexes by that value, so a name inserted in the middle would shift the
// meaning of the entries behind it.
const char* const kKindNames[ENE_ID_NUM] = {
    "EVENT", "F5",      "F4E",     "F14D",  "F15E",  "FA18E", "A10",  "AV8B",  "B2A",     "B52G",
    "XB70",  "KC10A",   "AH64D",   "CH47D", "AAA",   "AAA2",  "AAA3", "NSAM",  "ASAM",    "QSAMR",
    "QSAML", "SL",      "LASER",   "LASERSP", "LASERNC", "SHIPL", "SHIPS", "DDG", "SS",   "ALARM",
    "AIM9",  "AIMX",    "SAM",     "NUCLEAR", "DECOY", "CM",    "F4EY"};
// Indexed by event_id, which is the cursor of the EVENT chooser; eneset_event_id() turns the same
// index into its shifted form, so the order matters beyond the display.
const char* const kEventNames[ENESET_EVENTS] = {"NON",          "PST&KILL",      "PST_EMY",
                                                "FLY_XB70_KILL", "MISSILE_KILL", "LAND_XB70_KILL",
                                                "LAND_EMY_KILL", "SEARCH_LIGHT", "COVERING"};
const char* const kWeaponNames[11] = {"NON", "M_A", "M_B", "M_C", "M_D", "M_S", "G_A", "G_B", "BMB", "TGT", "KILL"};
const char* const kBool[2] = {"FALSE", "TRUE"};
const char* const kPosition[4] = {"ABSOLUTE", "SCREEN", "LOCAL", "GLOBAL"};
const char* const kLevels[7] = {"LV0:", "LV1:", "LV2:", "LV3:", "LV4:", "LV5:", "LV6:"};
const char* const kAxes[3] = {"x", "y", "z"};

EnesetEditor editor;
EnesetCutGlobals cut_globals;

// Choice lists shared by every entry that chooses from them.
SelectorWin kinds[ENE_ID_NUM], events[ENESET_EVENTS], bools[2], positions[4], counters[3];
// The property menu: 17 items, their sub-lists and value entries.
SelectorWin prop_items[ENESET_PROP_ITEMS];
// Indexed like prop_items: the value under item n is prop_values[n]. eneset_update_element()
// relies on that pairing to refresh the texts by item number.
SelectorWin prop_values[ENESET_PROP_ITEMS];
SelectorWin attr_entries[17], level_entries[7], pos_entries[3], pos_values[3], ang_entries[2], ang_values[2];
// The cut menu: 7 items shared by the cut entries.
SelectorWin cut_items[7], cut_wait_value, cut_attr_entries[2], move_entries[3], move_values[3], level_all_entries[7],
    insert_entries[2];

// Ends the chain with a null next, which list walks such as eneset_list_length() and highlighted()
// need in order to stop.
void link(SelectorWin* list, int n) {
  for (int i = 0; i < n; ++i) list[i].next = i + 1 < n ? &list[i + 1] : nullptr;
}
void make_list(SelectorWin* list, const char* const* titles, int n) {
  for (int i = 0; i < n; ++i) {
    list[i] = SelectorWin{};
    list[i].title = titles[i];
  }
  link(list, n);
}
// Resets the whole entry first, so the cursor, the open flag, the value text and also next are
// lost. That is why link() has to run after the entries of a list are filled, and not before.
// Returning e lets a caller set exec_close in the same statement.
SelectorWin* entry(SelectorWin* e, const char* title, SelExec exec, void* work, SelectorWin* sub) {
  *e = SelectorWin{};
  e->title = title;
  e->exec = exec;
  e->work = work;
  e->selector = sub;
  return e;
}
void set_val(SelectorWin* e, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Text longer than val is cut off rather than overrun. has_val is what makes the entry count as
// showing a text of its own, so writing val alone would not be enough.
void set_val(SelectorWin* e, const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  std::vsnprintf(e->val, sizeof e->val, fmt, a);
  va_end(a);
  e->has_val = true;
}
// The value entry of a number entry: the first of its sub-list.
SelectorWin* value_of(SelectorWin* e) { return e->selector ? e->selector : e; }
// Walks cursor steps down the sub-list. The result is null when there is no sub-list or when the
// cursor lies past its end, and eneset_ctrl_selector() depends on that to leave a list that has
// become too short.
SelectorWin* highlighted(SelectorWin* e) {
  SelectorWin* s = e->selector;
  for (int i = 0; s && i < e->cursor; ++i) s = s->next;
  return s;
}

bool key_held(int k) { return is_keyboard_pressed(k); }
// Holding this switch selects the larger step in numchg().
bool boost(const SwData* swd) { return (swd->now & SW_PUSH7) != 0; }

// The list rule: a press moves, a hold moves every eleventh frame.
void move_cursor(i32* cursor, i32* rpt, int last, const SwData* swd, bool arrows_excluded, bool down_only_without_up) {
  // With arrows_excluded, a direction does not count while the keyboard arrow of the same
  // direction is down, even if the switch data reports it.
  const bool up_ok = !arrows_excluded || !key_held(IO_KEY_UP);
  const bool down_ok = !arrows_excluded || !key_held(IO_KEY_DOWN);
  const bool up_held = up_ok && (swd->now & SW_UP);
  if (up_held) {
    // One counter serves both directions: up drives it below zero, down above it. The decrement
    // runs on a press too, but the press then resets it to 0, so the following held frames count
    // -1 to -10 without effect and the eleventh, at -11, moves again.
    if (--*rpt < -10 || (swd->trg & SW_UP)) {
      *rpt = 0;
      if (*cursor > 0) --*cursor;
    }
  }
  // Without this return, up and down pressed together would both be applied in one frame: a cursor
  // at 2 would go to 1 and straight back to 2.
  if (down_only_without_up && up_held) return;
  if (down_ok && (swd->now & SW_DOWN)) {
    if (++*rpt > 10 || (swd->trg & SW_DOWN)) {
      *rpt = 0;
      // For an empty list the callers pass a last of -1; neither test then lets a cursor at 0
      // move.
      if (*cursor < last) ++*cursor;
    }
  }
}

// One step of a number: a press steps, a hold steps every frame after 20.
template <typename T>
void numchg(SelectorWin* sel, const SwData* swd, T inc, T bst) {
  // work is an untyped pointer, so the entry must have been built with the address of a value of
  // exactly type T. A float entry given an integer changer would have its bits stepped as an
  // integer.
  T* v = static_cast<T*>(sel->work);
  const T step = boost(swd) ? bst : inc;
  // The tests form one chain, so at most one step is made a frame and down wins when both
  // directions are held. A fresh press steps at once and restarts the hold count.
  if (swd->trg & SW_DOWN) {
    *v -= step;
    sel->rpt = 0;
  } else if (swd->now & SW_DOWN) {
    // The count is pinned at -20 once it gets there, so the test stays true and the value steps on
    // each further held frame. Nineteen held frames after the press do nothing; the twentieth is
    // the first repeat.
    if (--sel->rpt <= -20) {
      sel->rpt = -20;
      *v -= step;
    }
  } else if (swd->trg & SW_UP) {
    *v += step;
    sel->rpt = 0;
  } else if (swd->now & SW_UP) {
    if (++sel->rpt >= 20) {
      sel->rpt = 20;
      *v += step;
    }
  }
}

// Chooser entries work through their cursor. It is copied to work on each run, whether or not a
// key was pressed, so a cursor that does not match the stored value would overwrite it as soon as
// the entry is entered. eneset_sync_list_cursors() and exec_sel_cut() set cursors from values for
// that reason.
void exec_udsel(SelectorWin* sel, const SwData* swd) {
  move_cursor(&sel->cursor, &sel->rpt, eneset_list_length(sel->selector) - 1, swd, false, true);
  if (sel->work) *static_cast<i32*>(sel->work) = sel->cursor;
}
// The integer and float changers: the step scheme, the floor at 0 where the
// value has one, and the value text.
void int_changer(SelectorWin* sel, const SwData* swd, i32 inc, i32 bst) {
  // The step is made first and the floor applied afterwards, so a boosted step of 10 down from 5
  // gives -5 and ends at 0.
  numchg<i32>(sel, swd, inc, bst);
  i32* v = static_cast<i32*>(sel->work);
  if (*v < 0) *v = 0;
  set_val(value_of(sel), "%d", *v);
}
void float_changer(SelectorWin* sel, const SwData* swd, float inc, bool floor) {
  // The boosted step is ten times the plain one, so exec_floatfrm moves by 0.01 or 0.1 and
  // exec_floatfrm1 by 1 or 10.
  numchg<float>(sel, swd, inc, 10.0f * inc);
  float* v = static_cast<float*>(sel->work);
  if (floor && *v < 0) *v = 0;
  set_val(value_of(sel), "%.3f", double(*v));
}
void exec_intfrm_zero(SelectorWin* sel, const SwData* swd) { int_changer(sel, swd, 1, 10); }
void exec_intfrm_zero_wait(SelectorWin* sel, const SwData* swd) {
  // Counter kind 2 is "DISTANCE" in the chooser. The number is then stepped by 100, or 1000
  // boosted, instead of by 1 or 10. The copy in cut_globals is read, so a counter kind changed a
  // moment ago already decides the step.
  const bool dst = cut_globals.attr_count == 2;
  int_changer(sel, swd, dst ? 100 : 1, dst ? 1000 : 10);
}
void exec_floatfrm(SelectorWin* sel, const SwData* swd) { float_changer(sel, swd, 0.01f, true); }
void exec_floatfrm1(SelectorWin* sel, const SwData* swd) { float_changer(sel, swd, 1.0f, false); }
void exec_floatfrm10_zero(SelectorWin* sel, const SwData* swd) { float_changer(sel, swd, 10.0f, true); }
void exec_angfrm(SelectorWin* sel, const SwData* swd) {
  // The value is kept in radians and only its text is in degrees. A plain step of 0.001 therefore
  // shows as about 0.057 degrees, a boosted one as about 0.573. There is no wrap and no limit.
  numchg<float>(sel, swd, 0.001f, 0.01f);
  set_val(value_of(sel), "%.3f(deg)", *static_cast<float*>(sel->work) * 57.295776);
}
void exec_intpmd(SelectorWin* sel, const SwData* swd) {
  numchg<i32>(sel, swd, 1, 100);
  i32* v = static_cast<i32*>(sel->work);
  const i32 max = editor.es.pmd_max;
  // The range runs from -1, which stands for no path motion, to pmd_max - 1. With a count of 0 the
  // second test brings 0 back to -1, so no name is looked up.
  if (*v < -1) *v = -1;
  if (*v >= max) *v = max - 1;
  set_val(value_of(sel), "%d", *v);
  // eneset_Ctrl() empties pmd_name before it runs the current screen, so the name is on display
  // only in frames where this changer ran. A missing name becomes an empty text.
  const char* name = *v >= 0 ? get_pmd_name(*v) : nullptr;
  std::snprintf(editor.pmd_name, sizeof editor.pmd_name, "%s", name ? name : "");
}
void exec_mirror_sel(SelectorWin* sel, const SwData* swd) {
  EnesetWk& wk = editor.wk;
  // exec_udsel() stores the choice again on each run, so the old value is kept to find a real
  // change. Turning mirror on takes ry from 0.5 to -0.5 and turning it off restores 0.5; without
  // the comparison the sign would flip every frame.
  const i32 before = wk.attr_mirror;
  exec_udsel(sel, swd);
  // Position 3 is "GLOBAL". In 3D mode such an enemy takes the new mirror flag but keeps its
  // angle.
  if (editor.es.edt_mode == ENESET_EDT_MODE_3D && wk.attr_position == 3) return;
  if (wk.attr_mirror != before) wk.ry = -wk.ry;
}

// The scene menu: up and down between "Scene" and "Save"; KALDER acts.
void exec_scene(SelectorWin* sel, const SwData* swd);

// Cut entries: the item cursor moves and the cut's values load into the
// globals; KALDER on "Delete cut" deletes the cut.
void exec_sel_cut(SelectorWin* sel, const SwData* swd) {
  move_cursor(&sel->cursor, &sel->rpt, 6, swd, false, false);
  const EnesetCutWk* c = static_cast<EnesetCutWk*>(sel->work);
  // This runs only while no item of the cut is entered, since eneset_ctrl_selector() passes
  // control down once one is. Reloading the globals here each frame therefore cannot undo an edit
  // in progress, and the shared items show the values of whichever cut is highlighted.
  cut_globals.attr_count = c->attr_count;
  cut_globals.attr_imm = c->attr_imm;
  cut_globals.int_frm = c->int_frm;
  // The two choosers are shared by the cuts, so their cursors must follow this cut; otherwise
  // exec_udsel() would write the previous cut's choice into the globals on entering.
  cut_attr_entries[0].cursor = c->attr_count;
  cut_attr_entries[1].cursor = c->attr_imm;
  eneset_update_cut_texts();
  if ((swd->trg & SW_KALDER) && sel->cursor == 6) eneset_delete_cut();
}
// The counterpart of the load in exec_sel_cut(): the changers edit only the globals, and these
// three values reach the cut's record when the user steps back out of an item with left. Without
// it the next reload would discard the edit.
void exec_close_cutedit(SelectorWin* sel) {
  EnesetCutWk* c = static_cast<EnesetCutWk*>(sel->work);
  c->int_frm = cut_globals.int_frm;
  c->attr_count = cut_globals.attr_count;
  c->attr_imm = cut_globals.attr_imm;
}
void exec_close_refresh(SelectorWin*) { eneset_update_cut_texts(); }
void exec_ins_cut(SelectorWin* sel, const SwData* swd) {
  move_cursor(&sel->cursor, &sel->rpt, 1, swd, false, true);
  // The cursor itself is the argument: 0 for "Forward", 1 for "Next". The order of kInsert in
  // build_cut_menu() must stay in step with it.
  if (swd->trg & SW_KALDER) eneset_insert_cut(sel->cursor);
}

void build_choices() {
  for (int i = 0; i < ENE_ID_NUM; ++i) entry(&kinds[i], kKindNames[i], nullptr, nullptr, nullptr);
  link(kinds, ENE_ID_NUM);
  make_list(events, kEventNames, ENESET_EVENTS);
  make_list(bools, kBool, 2);
  make_list(positions, kPosition, 4);
  static const char* const kCounters[3] = {"ABSOLUTE", "OFFSET", "DISTANCE"};
  make_list(counters, kCounters, 3);
}

// A number entry: its changer and one value entry below it.
SelectorWin* number(SelectorWin* e, SelectorWin* value, const char* title, SelExec exec, void* work) {
  *value = SelectorWin{};
  // The value entry has no title, sibling or sub-list. The drawing code recognises a number by
  // that shape and puts both on one row, so giving the value entry a title would turn it into a
  // separate list.
  return entry(e, title, exec, work, value);
}

void build_property_menu() {
  // The entries point into editor.wk, not into a cut's enemy record, so the changers edit that
  // working copy. The item numbers are fixed: eneset_update_element() and
  // eneset_sync_list_cursors() address items and groups by the same indices.
  EnesetWk& w = editor.wk;
  Eneset& es = editor.es;
  SelectorWin* it = prop_items;
  SelectorWin* v = prop_values;
  entry(&it[0], "Enemy type     :", exec_udsel, &w.ene_id, kinds);
  number(&it[1], &v[1], "Interval time  :", exec_intfrm_zero, &w.int_frm);
  number(&it[2], &v[2], "Wait time      :", exec_intfrm_zero, &w.wait_time);
  static const char* const kAttr[17] = {"independ:", "mirror  :", "loop    :", "original:", "position:", "flare   :",
                                        "strong  :", "pursuit :", "friend  :", "main tgt:", "OutOfCnd:", "PurKILL :",
                                        "purEne  :", "FxbKill :", "MisKill :", "LxbKill :", "Cover   :"};
  // Runs parallel to kAttr: the pointer at index i is the value behind the title at index i. Index
  // 1 needs the mirror changer and index 4 the four position choices, and later loops repeat these
  // indices, so a new attribute belongs at the end.
  i32* const kAttrWork[17] = {&w.attr_independ, &w.attr_mirror, &w.attr_loop, &w.attr_original, &w.attr_position,
                              &w.attr_flare,    &w.attr_strong, &w.attr_pursuit, &w.attr_friend, &w.attr_maintarget,
                              &w.attr_ooc,      &w.attr_pak,    &w.attr_pe,   &w.attr_fxk,      &w.attr_mk,
                              &w.attr_lxk,      &w.attr_cov};
  for (int i = 0; i < 17; ++i)
    entry(&attr_entries[i], kAttr[i], i == 1 ? exec_mirror_sel : exec_udsel, kAttrWork[i], i == 4 ? positions : bools);
  link(attr_entries, 17);
  entry(&it[3], "Attribute", nullptr, nullptr, attr_entries);
  for (int i = 0; i < 7; ++i) entry(&level_entries[i], kLevels[i], exec_udsel, &w.attr_level[i], bools);
  link(level_entries, 7);
  entry(&it[4], "level", nullptr, nullptr, level_entries);
  float* const kPos[3] = {&w.cp_pos.x, &w.cp_pos.y, &w.cp_pos.z};
  for (int i = 0; i < 3; ++i) number(&pos_entries[i], &pos_values[i], kAxes[i], exec_floatfrm1, kPos[i]);
  link(pos_entries, 3);
  entry(&it[5], "Position", nullptr, nullptr, pos_entries);
  number(&it[6], &v[6], "PathMotion ID  :", exec_intpmd, &w.pmh_id);
  number(&ang_entries[0], &ang_values[0], "x", exec_angfrm, &w.rx);
  number(&ang_entries[1], &ang_values[1], "y", exec_angfrm, &w.ry);
  link(ang_entries, 2);
  entry(&it[7], "PM:Offset Angle:", nullptr, nullptr, ang_entries);
  number(&it[8], &v[8], "PM:Play Speed  :", exec_floatfrm, &w.pmh_ply_spd);
  number(&it[9], &v[9], "PM:Play Scale  :", exec_floatfrm, &w.pmh_ply_scl);
  number(&it[10], &v[10], "PM:Play", eneset_exec_intplyfrm, &es.pmh_ply_cnt);
  entry(&it[11], "EVENT", exec_udsel, &w.event_id, events);
  number(&it[12], &v[12], "EventStartCount:", exec_intfrm_zero, &w.event_cnt);
  number(&it[13], &v[13], "selfID:", exec_intfrm_zero, &w.idno);
  number(&it[14], &v[14], "watchID:", exec_intfrm_zero, &w.watch);
  number(&it[15], &v[15], "Dist-PL:", exec_floatfrm10_zero, &w.pldist);
  number(&it[16], &v[16], "ShockWaveScale :", exec_floatfrm, &w.sw_scale);
  link(it, ENESET_PROP_ITEMS);
  entry(&editor.prop_root, nullptr, nullptr, nullptr, it);
}

void build_cut_menu() {
  // The sub-entries point at the globals instead of a cut, because one set of items serves the
  // whole cut list.
  EnesetCutGlobals& g = cut_globals;
  entry(&cut_attr_entries[0], "counter  :", exec_udsel, &g.attr_count, counters);
  entry(&cut_attr_entries[1], "immediate:", exec_udsel, &g.attr_imm, bools);
  link(cut_attr_entries, 2);
  SelectorWin* it = cut_items;
  entry(&it[0], "Attribute :", nullptr, nullptr, cut_attr_entries)->exec_close = exec_close_refresh;
  number(&it[1], &cut_wait_value, "Wait time :", exec_intfrm_zero_wait, &g.int_frm);
  float* const kMove[3] = {&g.move.x, &g.move.y, &g.move.z};
  for (int i = 0; i < 3; ++i) number(&move_entries[i], &move_values[i], kAxes[i], exec_floatfrm1, kMove[i]);
  link(move_entries, 3);
  entry(&it[2], "Move All  :", nullptr, nullptr, move_entries)->exec_close = exec_close_refresh;
  entry(&it[3], "Mirror All:", exec_udsel, &g.mirror, bools);
  for (int i = 0; i < 7; ++i) entry(&level_all_entries[i], kLevels[i], exec_udsel, &g.level[i], bools);
  link(level_all_entries, 7);
  entry(&it[4], "Level  All:", nullptr, nullptr, level_all_entries)->exec_close = exec_close_refresh;
  static const char* const kInsert[2] = {"Forward", "Next"};
  make_list(insert_entries, kInsert, 2);
  entry(&it[5], "Insert cut:", exec_ins_cut, nullptr, insert_entries);
  entry(&it[6], "Delete cut", nullptr, nullptr, nullptr);
  link(it, 7);
  // An entry is built for each possible cut, not just those in use, with the title pointing into
  // the list's own title buffer; a title rewritten later shows without rebuilding. The seven items
  // hang below each of them, so their cursors and open flags are shared.
  for (int i = 0; i < ENESET_CUT_MAX; ++i) {
    SelectorWin* c = entry(&editor.cut_entries[i], editor.list.title[i], exec_sel_cut, &editor.list.cut[i], it);
    c->exec_close = exec_close_cutedit;
  }
  entry(&editor.cut_root, nullptr, nullptr, nullptr, editor.cut_entries);
  // entry() has just cleared the next pointers and no link() call follows for the cuts; their
  // chaining is left to this call.
  eneset_relink_cuts();
}

void build_scene_menu() {
  static const char* const kNumbers[3] = {"1st", "2nd", "3rd"};
  make_list(editor.scene_numbers, kNumbers, 3);
  entry(&editor.scene_items[0], "Scene", nullptr, nullptr, editor.scene_numbers);
  entry(&editor.scene_items[1], "Save", nullptr, nullptr, nullptr);
  link(editor.scene_items, 2);
  entry(&editor.scene_root, nullptr, exec_scene, nullptr, editor.scene_items);
}

void exec_scene(SelectorWin* sel, const SwData* swd) {
  move_cursor(&sel->cursor, &sel->rpt, 1, swd, false, false);
  // Acting on the trigger and not on the held state keeps one press from saving again on each
  // frame.
  if (!(swd->trg & SW_KALDER)) return;
  Eneset& es = editor.es;
  if (sel->cursor == 0) {
    es.mode = ENESET_MODE_MAIN;
    eneset_close_selector(sel);
    return;
  }
  char name[64];
  std::snprintf(name, sizeof name, "scn_%d_%d_%d", es.scn_00, es.scn_00_00, es.scn_00_00_00);
  // The conversion has to come before the write, so that the enemy data being saved holds the
  // editor's present list.
  eneset_convert_eneset_to_enemy(&editor.list);
  enepack_set_filename(name);
  if (enepack_put_enemy_data(ENEPACK_FORM_C) == ENEPACK_ERROR_NON)
    std::snprintf(es.msg, sizeof es.msg, "-- SAVE ENEMY DATA(%s). --", name);
  else
    std::snprintf(es.msg, sizeof es.msg, "-- SAVE ERROR:[%s]. --", enepack_get_error());
  // While this is not zero eneset_Ctrl() returns at once, and eneset_Disp() counts it down. Saving
  // thus holds the editor still for the 30 displayed frames of the message.
  es.msg_cnt = 30;
}

void set_bool_text(SelectorWin* e, i32 v) { set_val(e, "%s", kBool[v ? 1 : 0]); }
// True only while the user is inside that item, not when it is merely highlighted.
bool entered(const SelectorWin* parent, int index) { return parent->open_selector && parent->cursor == index; }

}  // namespace

EnesetEditor& eneset_editor() { return editor; }
EnesetCutGlobals& eneset_cut_globals() { return cut_globals; }
SelectorWin* eneset_prop_item(int n) { return n >= 0 && n < ENESET_PROP_ITEMS ? &prop_items[n] : nullptr; }
SelectorWin* eneset_cut_item(int n) { return n >= 0 && n < 7 ? &cut_items[n] : nullptr; }

const char* eneset_kind_name(int kind) { return kind >= 0 && kind < ENE_ID_NUM ? kKindNames[kind] : ""; }
const char* eneset_event_name(int index) { return index >= 0 && index < ENESET_EVENTS ? kEventNames[index] : ""; }
// The index goes into the upper 16 bits: 2 gives 0x20000. Index 0, "NON", and indices out of range
// give 0.
u32 eneset_event_id(int index) { return index >= 1 && index < ENESET_EVENTS ? u32(index) << 16 : 0; }
const char* eneset_weapon_name(int param) { return param >= 0 && param < 11 ? kWeaponNames[param] : ""; }

int eneset_list_length(const SelectorWin* first) {
  int n = 0;
  for (const SelectorWin* s = first; s; s = s->next) ++n;
  return n;
}

void eneset_build_menus() {
  build_choices();
  build_scene_menu();
  build_cut_menu();
  build_property_menu();
}

// Control follows the chain of open entries downwards, and the deepest one takes the input. With
// "level" entered, the call goes from the root to that item and on to the highlighted level, whose
// changer runs. An entry without a changer just moves its own cursor.
void eneset_ctrl_selector(SelectorWin* win, const SwData* swd) {
  if (win->open_selector) {
    SelectorWin* cur = highlighted(win);
    if (!cur) {
      // The cursor points past the list, or the list is gone, so the level closes instead of
      // passing on a null entry.
      win->open_selector = false;
      return;
    }
    // Testing that the highlighted entry is not open itself makes left close the innermost level
    // only, one a press. Closing runs exec_close first, which is where cut edits are written back
    // or texts refreshed.
    if (!cur->open_selector && (swd->trg & SW_LEFT) && !key_held(IO_KEY_LEFT)) {
      if (win->exec_close) win->exec_close(win);
      win->open_selector = false;
      return;
    }
    eneset_ctrl_selector(cur, swd);
    return;
  }
  if ((swd->trg & SW_RIGHT) && !key_held(IO_KEY_RIGHT)) {
    const SelectorWin* cur = highlighted(win);
    // Entries without a sub-list, such as the value below a number, cannot be entered. The return
    // below holds either way, so a right press never also runs the changer in the same frame.
    if (cur && cur->selector) win->open_selector = true;
    return;
  }
  if (win->exec) {
    win->exec(win, swd);
    return;
  }
  if (win->selector) move_cursor(&win->cursor, &win->rpt, eneset_list_length(win->selector) - 1, swd, true, false);
}

// Closes the entry, its following siblings and what lies below them. Only the flags change:
// exec_close is not run, so cut values still held in the globals are not written back by this
// call. The self test stops an entry that is its own sub-list from recursing for ever.
void eneset_close_selector(SelectorWin* sel) {
  for (SelectorWin* s = sel; s; s = s->next) {
    s->open_selector = false;
    if (s->selector && s->selector != s) eneset_close_selector(s->selector);
  }
}

void eneset_reset_cursor(SelectorWin* sel) {
  for (SelectorWin* s = sel; s; s = s->next) {
    s->cursor = 0;
    if (s->selector && s->selector != s) eneset_reset_cursor(s->selector);
  }
}

void eneset_update_cut_texts() {
  const EnesetCutGlobals& g = cut_globals;
  // Takes the texts from the globals, so they show edits before these are stored in the cut.
  set_val(&cut_wait_value, "%d", g.int_frm);
  static const char* const kCounters[3] = {"ABSOLUTE", "OFFSET", "DISTANCE"};
  set_val(&cut_attr_entries[0], "%s", g.attr_count >= 0 && g.attr_count < 3 ? kCounters[g.attr_count] : "");
  set_bool_text(&cut_attr_entries[1], g.attr_imm);
  const float m[3] = {g.move.x, g.move.y, g.move.z};
  for (int i = 0; i < 3; ++i) set_val(&move_values[i], "%.3f", double(m[i]));
  set_bool_text(&cut_items[3], g.mirror);
  for (int i = 0; i < 7; ++i) set_bool_text(&level_all_entries[i], g.level[i]);
}

void eneset_update_element(int pre_sub_cursor) {
  const EnesetWk& w = editor.wk;
  const Eneset& es = editor.es;
  const SelectorWin& root = editor.prop_root;
  // While the menu is open on the same enemy, the changers write their own texts and this block
  // stays out of their way. It runs when the menu is closed or the selection differs from
  // pre_sub_cursor, when the old texts belong to another record.
  if (!root.open_selector || editor.prop_menu.sub_cursor != pre_sub_cursor) {
    set_val(&prop_items[0], "%s", eneset_kind_name(w.ene_id));
    set_val(&prop_values[1], "%d frm", w.int_frm);
    set_val(&prop_values[2], "%d frm", w.wait_time);
    set_val(&prop_values[6], "%d", w.pmh_id);
    set_val(&prop_values[13], "%d", w.idno);
    set_val(&prop_values[14], "%d", w.watch);
    set_val(&prop_values[12], "%d", w.event_cnt);
    set_val(&prop_values[8], "%.3f", double(w.pmh_ply_spd));
    set_val(&prop_values[9], "%.3f", double(w.pmh_ply_scl));
    set_val(&prop_values[15], "%.3f", double(w.pldist));
    set_val(&prop_values[16], "%.3f", double(w.sw_scale));
    set_val(&prop_items[11], "%s", eneset_event_name(w.event_id));
    // -1 is shown as it is. Other counts are shown as path frames, so count 10 at speed 0.5 reads
    // 5.000.
    if (es.pmh_ply_cnt == -1)
      set_val(&prop_values[10], "-1");
    else
      set_val(&prop_values[10], "%.3f", double(float(es.pmh_ply_cnt) * w.pmh_ply_spd));
  }
  // A group is refreshed from the record only while the user is not inside it. The same rule holds
  // for the levels, the position and the angles below.
  if (!entered(&root, 3))
    for (int i = 0; i < 17; ++i) {
      const i32 v = *static_cast<const i32*>(attr_entries[i].work);
      if (i == 4)
        set_val(&attr_entries[i], "%s", v >= 0 && v < 4 ? kPosition[v] : "");
      else
        set_bool_text(&attr_entries[i], v);
    }
  if (!entered(&root, 4))
    for (int i = 0; i < 7; ++i) set_bool_text(&level_entries[i], w.attr_level[i]);
  if (!entered(&root, 5)) {
    const float p[3] = {w.cp_pos.x, w.cp_pos.y, w.cp_pos.z};
    for (int i = 0; i < 3; ++i) set_val(&pos_values[i], "%.3f", double(p[i]));
  }
  if (!entered(&root, 7)) {
    set_val(&ang_values[0], "%.3f(deg)", w.rx * 57.295776);
    set_val(&ang_values[1], "%.3f(deg)", w.ry * 57.295776);
  }
}

void eneset_exec_intplyfrm(SelectorWin* sel, const SwData* swd) {
  numchg<i32>(sel, swd, 1, 100);
  Eneset& es = editor.es;
  const EnesetWk& w = editor.wk;
  // Cleared before the search, so the distance line and the action text vanish as soon as the play
  // count no longer sits on a matching action.
  es.wpn_line = false;
  editor.act_sub[0] = 0;
  if (!sel->selector || !sel->work) return;
  const float c = float(es.pmh_ply_cnt);
  // Surface kinds and enemies without a path motion count plain frames. For the others the play
  // speed scales the count into path frames.
  const bool still = is_eneinfo_attr(w.ene_id, ENE_INFO_SURFACE) || w.pmh_id == -1;
  const float cur = still ? c : c * w.pmh_ply_spd;
  const float prev = still ? c - 1.0f : cur - w.pmh_ply_spd;
  const EnesetActWk* found = nullptr;
  for (int i = 0; i < w.use_act_num && i < ENESET_ACT_MAX && !found; ++i) {
    const EnesetActWk& a = w.act[i];
    // The window reaches from just after the previous count's frame up to this one, so an action
    // between two counts is not missed. At speed 2.5, count 4 covers frames above 7.5 up to 10.
    // The second test finds an action at frame 0 when the speed is 0 and the window is empty.
    if ((a.frame > prev && a.frame <= cur) || (a.frame == 0 && cur == 0)) found = &a;
  }
  if (!found) {
    set_val(sel->selector, "%.3f", double(cur));
    return;
  }
  set_val(sel->selector, "%.3f*%s*", double(cur), eneset_weapon_name(found->param));
  static const char* const kLevelNames[5] = {"V-EASY", "EASY  ", "NORMAL", "HARD  ", "V-HARD"};
  static const char* const kMissiles[3] = {"NML", "BS", "HMBS"};
  const int lv = found->lv_cursor < 0 ? 0 : found->lv_cursor > 4 ? 4 : found->lv_cursor;
  // Bits 16 to 20 hold one flag for each difficulty level; level 2, "NORMAL", tests bit 18. The
  // clamp above keeps the shift and the name index within the five levels.
  const char* on = (found->isub[1] & (1 << (16 + lv))) ? "1" : "0";
  if (found->command == ENESET_CMD_MISSILE) {
    const int k = found->isub[0];
    std::snprintf(editor.act_sub, sizeof editor.act_sub, "[%s:%s] %s DIST:%.1f SZ:%.1f", kLevelNames[lv], on,
                  k >= 0 && k < 3 ? kMissiles[k] : "", double(found->sub[0]), double(found->sub[1]));
    if (k == ENESET_MSL_BS) {
      es.wpn_line = true;
      es.dist = found->sub[0];
      es.sz = found->sub[1];
    }
  } else if (found->command == 4 || found->command == 5 || found->command == 12) {
    std::snprintf(editor.act_sub, sizeof editor.act_sub, "[%s:%s]", kLevelNames[lv], on);
  }
}

void eneset_sync_list_cursors() {
  const EnesetWk& w = editor.wk;
  // Needed before a chooser is entered, because exec_udsel() writes its cursor back into the
  // record. A kind of 5 with the cursor left at 0 would otherwise become kind 0.
  prop_items[0].cursor = w.ene_id;
  prop_items[11].cursor = w.event_id;
  // Flare, strong and pursuit keep their cursors.
  for (int i = 0; i < 17; ++i)
    if (i != 5 && i != 6 && i != 7) attr_entries[i].cursor = *static_cast<const i32*>(attr_entries[i].work);
}
