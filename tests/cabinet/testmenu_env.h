// The test menu run frame by frame on the scheduler, with port 0, the JVS
// view and the board switches set by hand, a fake seat and a recording text
// printer.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/test.h"
#include "cabinet/test_int.h"
#include "core/config.h"
#include "core/main.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "io/switch.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/lbb.h"
#include "platform/smbus.h"

namespace tmenu {

struct Line {
  float x, y;
  std::string text;
};

// One frame's input: pressed (trg, also held), held only, repeat pulses.
struct Input {
  u32 press = 0, hold = 0, repeat = 0;
  u32 jvs_repeat = 0;
  u8 board_press = 0, board_hold = 0;  // the board's switches (bit 0 TEST, bit 1 SERVICE)
};
inline Input press(u32 bits) {
  Input i;
  i.press = bits;
  return i;
}
inline Input held(u32 bits) {
  Input i;
  i.hold = bits;
  return i;
}
inline Input repeat(u32 bits) {
  Input i;
  i.repeat = bits;
  return i;
}

struct FakeSeat {
  bool initialized = false, error = false, available = false;
  int starts = 0;
  std::vector<std::string> calls;
};

inline std::vector<Line> lines;
inline FakeSeat seat;

inline void record(float x, float y, const char* text) { lines.push_back({x, y, text}); }

inline const TestSeatEnv fake_seat_env = {
    [] { return seat.initialized; },
    [] { return seat.error; },
    [] { return seat.available; },
    [] { ++seat.starts; },
    [](bool on) { seat.calls.push_back(on ? "testmode on" : "testmode off"); },
    [](bool on) { seat.calls.push_back(on ? "release on" : "release off"); },
    [](int n) { seat.calls.push_back("action " + std::to_string(n)); },
};

class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env.reset();
    platform::smbus_standin().busy_us = 0;
    init_application(0, nullptr);
    init_system_work();
    init_config();
    ASSERT_EQ(kxLibInit(nullptr), 0);
    ASSERT_EQ(kxEepromInit(), 0);
    kxBackupInit();
    init_backup();
    set_test_flag(1);
    seat = FakeSeat{};
    lines.clear();
    set_test_print_hook(record);
    set_test_seat_env(&fake_seat_env);
    init_task(nullptr, nullptr);
    set_input({});
  }
  void TearDown() override {
    dest_task();
    set_test_print_hook(nullptr);
    set_test_seat_env(nullptr);
    set_input({});
    set_test_flag(0);
    kxBackupExit();
    kxEepromExit();
    kxLibExit();
  }

  static void set_input(const Input& in) {
    tag_SwData* sw = get_switch(0);
    sw->trg = in.press;
    sw->now = in.press | in.hold;
    sw->repeat = in.repeat;
    get_switch_jvs(0)->repeat = in.jvs_repeat;
    auto* flt = const_cast<tag_SwFlt*>(get_board_switch());
    flt->m_trg = in.board_press;
    flt->m_now = u8(in.board_press | in.board_hold);
    flt->m_off = 0;
  }
  // One frame: the control pass with the input, then the display pass recorded.
  void frame(const Input& in = {}) {
    set_input(in);
    ctrl_task();
    lines.clear();
    disp_task();
    set_input({});
  }
  void frames(int n, const Input& in = {}) {
    for (int i = 0; i < n; ++i) frame(in);
  }
  // Opens the test mode and runs until the menu shows.
  void open_menu() {
    start_test_mode(0);
    frames(2);
  }
  TestMenu* menu() { return static_cast<TestMenu*>(get_task_work(find_task_uid(fourcc("TMNU")))); }
  template <class W>
  W* screen(const char (&tag)[5]) {
    THD t = find_task_uid(fourcc(tag));
    return t ? static_cast<W*>(get_task_work(t)) : nullptr;
  }
  bool screen_open(const char (&tag)[5]) { return is_task_active_uid(fourcc(tag)); }

  static const Line* find(const std::string& text) {
    for (const Line& l : lines)
      if (l.text.find(text) != std::string::npos) return &l;
    return nullptr;
  }
  static bool shows(const std::string& text) { return find(text) != nullptr; }
  // The item under the cursor: the line printed three cells right of "->".
  static std::string cursor_item() {
    const Line* c = find("->");
    if (!c) return "";
    for (const Line& l : lines)
      if (l.y == c->y && l.x == c->x + 3) return l.text;
    return "?";
  }
  // Moves the menu's cursor to the item with SERVICE presses.
  void select_item(const std::string& item) {
    for (int i = 0; i < 12 && cursor_item() != item; ++i) frame(press(SW_SERVICE));
    ASSERT_EQ(cursor_item(), item);
  }
  // Chooses the item and runs until the screen it opens has drawn.
  void open_screen(const std::string& item) {
    select_item(item);
    frame(press(SW_TEST));
    for (int i = 0; i < 3; ++i) {
      frame();
      THD t = find_task_uid(fourcc("TMNU"));
      const task_t* m = get_task_entry(t);
      if (m && (m->flag & TASK_FLAG_SLEEP) && !lines.empty() && !shows("GAME TEST MENU")) return;
    }
  }
  static uint64_t sram_written() { return platform::lbb_standin().sram_bytes_written; }

  fixtures::BoardEnv env;
};

}  // namespace tmenu
