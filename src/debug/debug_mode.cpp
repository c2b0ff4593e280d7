/*
 * Runs the debug menu and its built-in colour test. The menu's control moves a cursor and starts
 * the chosen item; start_debug_test then puts the menu to sleep, and the test's destroy function
 * must call end_debug_test, which wakes it. check_input_debug_mode serves both the menu and the
 * tests, so the same gesture leaves a test and, in the menu, chooses EXIT. Item names and start
 * functions sit in two tables indexed by the same cursor.
 */
#include "debug/debug_mode.h"

#include <cstring>

#include "core/debug.h"
#include "debug/dbg_asvtest.h"
#include "debug/dbg_cabtest.h"
#include "debug/dbg_captest.h"
#include "debug/dbg_efctest.h"
#include "debug/dbg_fldtest.h"
#include "debug/dbg_movtest.h"
#include "debug/dbg_mottest.h"
#include "debug/dbg_objtest.h"
#include "debug/dbg_osotest.h"
#include "debug/dbg_plntest.h"
#include "debug/dbg_pmdtest.h"
#include "debug/dbg_sndtest.h"
#include "debug/dbg_sprtest.h"
#include "io/io.h"
#include "io/switch.h"
#include "render/graphics.h"
#include "render/objset.h"

namespace {

// The order must match mode_start and the constants DEBUG_MODE_COLTEST (9) and DEBUG_MODE_EXIT
// (14), since one cursor value is used with all of them.
const char* const mode_str[DEBUG_MODE_ITEMS] = {
    "OBJ TEST", "SPR TEST", "OSO TEST", "EFC TEST", "FLD TEST", "MOT TEST", "PMD TEST", "PLN TEST",
    "ASV TEST", "COL TEST", "SND TEST", "MOV TEST", "CAP TEST", "CAB TEST", "EXIT",
};

// What each item starts; the colour test and EXIT are the menu's own.
void (*const mode_start[DEBUG_MODE_ITEMS])() = {
    start_objtest, start_sprtest, start_osotest, start_efctest, start_fldtest,
    start_mottest, start_pmdtest, start_plntest, start_asvtest, nullptr,
    start_sndtest, start_movtest, start_captest, start_cabtest, nullptr,
};

THD menu() { return get_task_tid(TID_DEBUG_MODE); }

bool pulse(u32 bit) {
  const tag_SwData* s = get_switch(0);
  return s && (s->repeat & bit);
}
bool held(u32 bit) {
  const tag_SwData* s = get_switch(0);
  return s && (s->now & bit);
}

// ---- the colour test

void init_coltest(void* p) {
  ColTest* w = static_cast<ColTest*>(p);
  *w = ColTest{};
  // color_org keeps the background as it was on entry; the destroy function puts it back.
  get_background_color(&w->color_org);
  w->color = w->color_org;
}

void ctrl_coltest(void* p) {
  ColTest* w = static_cast<ColTest*>(p);
  if (check_input_debug_mode()) {
    close_task_myself();
    return;
  }
  // One pulse moves a channel by one step of an 8-bit colour; the two buttons double it
  // independently, so holding both gives 4/255.
  float step = 1.0f / 255.0f;
  if (held(SW_PUSH8)) step *= 2;
  if (held(SW_PUSH6)) step *= 2;
  float* ch[4] = {&w->color.r, &w->color.g, &w->color.b, &w->color.a};
  const u32 bits[4] = {SW_MISSILE, SW_GUN, SW_KALDER, SW_PUSH4};
  // Holding several channel buttons moves those channels together; each is kept within 0..1.
  for (int i = 0; i < 4; ++i) {
    if (!held(bits[i])) continue;
    float v = *ch[i];
    if (pulse(SW_UP)) v += step;
    if (pulse(SW_DOWN)) v -= step;
    *ch[i] = v < 0 ? 0 : v > 1 ? 1 : v;
  }
  set_background_color(&w->color);
}

void dest_coltest(void* p) {
  set_background_color(&static_cast<ColTest*>(p)->color_org);
  end_debug_test();
}

void disp_coltest(void* p) {
  const ColTest* w = static_cast<ColTest*>(p);
  Color c = 0;
  colorv2color(&w->color, &c);
  db_locate(3, 3);
  db_printf("[ COLOR TEST ]\n");
  db_printf("\n");
  db_printf("COLOR : %08x\n", unsigned(c));
  db_printf("R: %5.3f\n", double(w->color.r));
  db_printf("G: %5.3f\n", double(w->color.g));
  db_printf("B: %5.3f\n", double(w->color.b));
  db_printf("A: %5.3f\n", double(w->color.a));
}

// ---- the menu

void init_debug_mode(void* p) {
  static_cast<DebugMode*>(p)->mode = 0;
  // The resident object sets come from the start-up without display lists;
  // the game's loading screens build them in slices, which this mode never
  // shows, so its test screens get them here.
  begin_remake_display_list();
  end_remake_display_list();
  set_background_color(Color(0x7F7F7F));
  // The menu and its tests have the keyboard: digits are no board keys here.
  set_io_keys_owner(IO_KEYS_DEBUG_MENU, true);
}

void ctrl_debug_mode(void* p) {
  DebugMode* w = static_cast<DebugMode*>(p);
  // While a test runs as a child, the cursor and the choice are left alone.
  if (is_child_task_active(menu())) return;
  if (pulse(SW_UP)) --w->mode;
  if (pulse(SW_DOWN)) ++w->mode;
  // The cursor stops at both ends instead of wrapping, which also keeps it a valid index for
  // mode_start.
  w->mode = w->mode < 0 ? 0 : w->mode > DEBUG_MODE_EXIT ? DEBUG_MODE_EXIT : w->mode;
  bool chosen = get_switch(0) && (get_switch(0)->trg & SW_GUN);
  if (check_input_debug_mode()) {
    w->mode = DEBUG_MODE_EXIT;
    chosen = true;
  }
  if (!chosen) return;
  if (w->mode == DEBUG_MODE_EXIT) {
    close_task_myself();
  } else if (w->mode == DEBUG_MODE_COLTEST) {
    THD t = open_user_task(fourcc("COLT"), int(sizeof(ColTest)), TASK_PRIO_06);
    set_task_func(t, init_coltest, ctrl_coltest, dest_coltest, disp_coltest);
    start_debug_test(t);
  } else if (mode_start[w->mode]) {
    mode_start[w->mode]();
  }
}

void dest_debug_mode(void*) { set_io_keys_owner(IO_KEYS_DEBUG_MENU, false); }

void disp_debug_mode(void* p) {
  const DebugMode* w = static_cast<DebugMode*>(p);
  db_locate(3, 3);
  db_printf("[ DEBUG MODE MENU ]\n");
  db_locate(3, 5);
  for (int i = 0; i < DEBUG_MODE_ITEMS; ++i) db_printf("%s%s\n", i == w->mode ? "> " : "  ", mode_str[i]);
}

}  // namespace

void entry_task_debug_mode() {
  THD t = open_task(TID_DEBUG_MODE, int(sizeof(DebugMode)), TASK_PRIO_06);
  set_task_func(t, init_debug_mode, ctrl_debug_mode, dest_debug_mode, disp_debug_mode);
}

bool is_debug_mode_active() { return is_task_active_tid(TID_DEBUG_MODE); }

bool check_input_debug_mode() {
  const tag_SwData* live = get_switch_org(0);
  const tag_SwData* p1 = get_switch(1);
  // START has to be the later press: its trigger is tested, while the other input only has to be
  // down. Without a port 0 view there is no gesture.
  if (!live || !(live->trg & SW_START)) return false;
  return (live->now & SW_DEV_F2) || (p1 && (p1->now & SW_START));
}

void start_debug_test(THD test, int first_sleep) {
  // A test that failed to open must not put the menu to sleep, as no destroy function would come
  // to wake it.
  if (!test) return;
  sleep_task(menu(), 0);
  if (first_sleep > 0) sleep_task(test, first_sleep);
}

void end_debug_test() { awake_task(menu()); }

// An index of -1 or 15 gives an empty string rather than a read outside the table.
const char* debug_mode_item(int n) { return n >= 0 && n < DEBUG_MODE_ITEMS ? mode_str[n] : ""; }
