#include "cabinet/test.h"

#include <cstring>

#include "cabinet/test_int.h"
#include "core/main.h"
#include "core/task.h"
#include "io/backup.h"
#include "io/bookkeep.h"
#include "io/switch.h"
#include "render/graphics.h"

// --- hand-over -----------------------------------------------------------------------

// The cabinet's TEST switch: the JVS board's (port 0) or the board's switch 1.
// The keyboard's TEST never counts here.
bool is_test_button_pressed() { return (get_switch_jvs(0)->trg & SW_TEST) || get_board_switch()->trg(0x1); }

// The process ends and the boot system restarts it in test mode: keep the
// run time and the user backup first.
void enter_test_mode(int) {
  update_backup_power_on_timer();
  save_user_backup();
  set_exit_flag();
}

// --- input functions -----------------------------------------------------------------

namespace {

constexpr u32 kMotionStop = SW_PUSH5;

// Later rules override earlier ones: SERVICE wins over the stick.
int select_from(const tag_SwData& sw, const tag_SwData& jvs, const tag_SwFlt& flt, int mask) {
  int r = 0;
  if (mask > 0) {
    if ((mask & 0x040) && (sw.repeat & SW_UP)) r = -1;
    else if ((mask & 0x080) && (sw.repeat & SW_DOWN)) r = 1;
    if ((mask & 0x100) && (jvs.repeat & kMotionStop)) r = -1;
  }
  if (sw.trg & SW_SERVICE) r = 1;
  if (flt.trg(0x2)) r = 1;
  return r;
}

// Decide reads pressed bits, hold held bits; the same rule for both.
int decide_from(u32 bits, bool board_test, int mask) {
  int r = 0;
  if (mask > 0) {
    if ((mask & 0x010) && (bits & SW_LEFT)) r = -1;
    else if ((mask & 0x020) && (bits & SW_RIGHT)) r = 1;
    if ((mask & 0x002) && (bits & SW_GUN)) r = 1;
  }
  if (bits & SW_TEST) r = 1;
  if (board_test) r = 1;
  return r;
}

}  // namespace

int test_chkbtn_select(int mask) {
  return select_from(*get_switch(0), *get_switch_jvs(0), *get_board_switch(), mask);
}

int test_chkbtn_decide(int mask) { return decide_from(get_switch(0)->trg, get_board_switch()->trg(0x1), mask); }

int test_chkbtn_pushsw(int mask) { return decide_from(get_switch(0)->now, get_board_switch()->now(0x1), mask); }

bool test_chkbtn_service_and_test() {
  const tag_SwData& sw = *get_switch(0);
  const tag_SwFlt& flt = *get_board_switch();
  bool test_trg = (sw.trg & SW_TEST) || flt.trg(0x1), test_now = (sw.now & SW_TEST) || flt.now(0x1);
  bool serv_trg = (sw.trg & SW_SERVICE) || flt.trg(0x2), serv_now = (sw.now & SW_SERVICE) || flt.now(0x2);
  return (test_trg && serv_now) || (serv_trg && test_now);
}

// Hidden items are passed over without counting; the list wraps at both ends.
int select_test_menu(int index, int select, int max, const TMInfo* info) {
  if (select == 0) return index;
  const int last = max < 1 ? max : max - 1;
  const int step = select > 0 ? 1 : -1;
  int n = select > 0 ? select : -select;
  // Every table has an item that is never hidden; the bound only keeps a
  // table that breaks that rule from hanging the frame.
  for (int guard = 0; n > 0 && guard < (max + 1) * (n + 1); ++guard) {
    index += step;
    if (index > last) index = 0;
    if (index < 0) index = last;
    if (!info || info[index].off == 0) --n;
  }
  return index;
}

// --- opening a screen ------------------------------------------------------------------

THD open_test_screen(const char (&tag)[5], int work_size, const TestScreenFuncs& f) {
  THD parent = get_task_current();
  THD t = open_user_task(fourcc(tag), work_size, TASK_PRIO_06);
  if (!t) return nullptr;
  std::memset(get_task_work(t), 0, size_t(work_size));
  set_task_func(t, f.init, f.ctrl, f.dest, f.disp);
  sleep_task(t, 1);
  sleep_task(parent, 0);
  return t;
}

void wake_test_menu() { awake_task(get_task_parent(get_task_current())); }

// --- the menu task ------------------------------------------------------------------------

namespace {

enum { kMenuItems = 9, kMenuExit = 8, kMenuGameInfo = 5 };

const TMMenu test_menu[] = {
    {0, 2, "INPUT TEST"},  {0, 2, "OUTPUT TEST"},      {0, 2, "GAME ASSIGNMENTS"},
    {0, 2, "NETWORK SETTING"}, {0, 2, "CALIBRATION"},  {0, 2, "GAME INFORMATION"},
    {0, 2, "BOOKKEEPING"}, {0, 2, "BACKUP DATA CLEAR"}, {0, 2, "EXIT"},
    {0, 0, nullptr},
};

void (*const test_menu_entry[kMenuExit])() = {
    entry_task_test_input,       entry_task_test_output,           entry_task_test_game_assignment,
    entry_task_test_network,     entry_task_test_calibration,      entry_task_test_game_information,
    entry_task_test_bookkeep,    entry_task_test_backup_clear,
};

void init_test_menu(void* p) {
  auto* w = static_cast<TestMenu*>(p);
  std::memset(w, 0, sizeof *w);
  w->menu_id = kMenuExit;
  w->menu_info[kMenuGameInfo].off = 1;
}

void ctrl_test_menu(void* p) {
  auto* w = static_cast<TestMenu*>(p);
  const int select = test_chkbtn_select(), decide = test_chkbtn_decide(), hold = test_chkbtn_pushsw();
  if (w->menu_info[kMenuGameInfo].off) {
    if (hold == 0) w->select_button_count = 0;
    else if (select != 0) ++w->select_button_count;
    if (w->select_button_count > TEST_MENU_GAME_INFO_PRESSES) w->menu_info[kMenuGameInfo].off = 0;
  }
  w->menu_id = select_test_menu(w->menu_id, select, kMenuItems, w->menu_info);
  if (decide <= 0) return;
  if (w->menu_id == kMenuExit) close_task_myself();
  else if (w->menu_id >= 0 && w->menu_id < kMenuExit) test_menu_entry[w->menu_id]();
}

void disp_test_menu(void* p) {
  auto* w = static_cast<TestMenu*>(p);
  TMParam prm;
  init_test_menu_param(&prm);
  prm.menu = test_menu;
  prm.base = {20, 10};
  prm.info = w->menu_info;
  disp_test_mode_title("GAME TEST MENU");
  disp_test_menu_param(&prm);
  disp_test_menu_cursor(&prm, w->menu_id);
  disp_select_button_message();
}

void dest_test_menu(void*) {}

// --- the test-mode task ---------------------------------------------------------------------

void init_test_mode(void*) {
  THD t = open_user_task(fourcc("TMNU"), int(sizeof(TestMenu)), TASK_PRIO_06);
  if (t) set_task_func(t, init_test_menu, ctrl_test_menu, dest_test_menu, disp_test_menu);
  set_background_color(Color(0x7F7F7F));
}

void ctrl_test_mode(void*) {
  if (!is_child_task_active(get_task_current())) close_task_myself();
}

// The root task turns -1 into the exit request: leaving the menu ends the process.
void dest_test_mode(void*) {
  if (get_test_flag() != 0) set_test_flag(-1);
}

void disp_test_mode(void*) {}

}  // namespace

void start_test_mode(int) {
  THD t = open_task(TID_TESTMODE, int(sizeof(TestModeWork)), TASK_PRIO_06);
  if (t) set_task_func(t, init_test_mode, ctrl_test_mode, dest_test_mode, disp_test_mode);
}

bool is_test_mode_active() { return is_task_active_tid(TID_TESTMODE); }
