// The operator test menu as the README has it worked on a PC, in the game's
// own process started with "-t": 9 is SERVICE and 0 TEST (the stand-in JVS
// board's), every screen is opened from the menu, photographed under the
// build directory (its text checked in the picture) and left; the stick and
// throttle are calibrated with the stick keys and the ranges stored in the
// backup; EXIT ends the test process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cabinet/test.h"
#include "cabinet/test_int.h"
#include "core/config.h"
#include "core/main.h"
#include "core/prjutil.h"
#include "core/screen.h"
#include "core/task.h"
#include "fixtures/backup_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "io/switch.h"
#include "mode/mode.h"
#include "platform/marker.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

constexpr unsigned char kService = '9', kTest = '0';

void run(PlayScript& s) {
  std::string failure;
  ASSERT_TRUE(s.run(&failure)) << failure;
}
// A key pressed and let go.
void press(unsigned char k, int hold = 3) {
  PlayScript s;
  s.key(k, true).frames(hold).key(k, false).frames(3);
  run(s);
}
void frames(int n) {
  PlayScript s;
  s.frames(n);
  run(s);
}

u32 tag_of(const char* t) { return fourcc(t[0], t[1], t[2], t[3]); }
template <class Work>
const Work* work(const char* tag) {
  THD t = find_task_uid(tag_of(tag));
  return t ? static_cast<const Work*>(get_task_work(t)) : nullptr;
}
const TestMenu* menu() { return work<TestMenu>("TMNU"); }
bool on_menu() {
  THD t = find_task_uid(fourcc("TMNU"));
  const task_t* e = t ? get_task_entry(t) : nullptr;
  return e && !(e->flag & TASK_FLAG_SLEEP);
}

// Pixels of the test font's colour (0xE0E0E0) on the grey of the screens,
// in the rows from y0 to y1 (fractions of the height, from the top).
struct Shot {
  std::vector<unsigned char> rgba;
  int w = 0, h = 0;
  int text(float y0, float y1) const {
    int n = 0;
    for (int y = int(y0 * h); y < int(y1 * h); ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &rgba[size_t(((h - 1 - y) * w + x) * 4)];
        if (std::abs(p[0] - 0xE0) + std::abs(p[1] - 0xE0) + std::abs(p[2] - 0xE0) < 48) ++n;
      }
    return n;
  }
};

// The screen drawn, kept as build/test/shots/tools/testmenu_<name>.bmp, and
// its text there: the title at the top and lines below it.
void shot(const std::string& name) {
  Shot s;
  PlayHarness::run(1, {}, true);
  s.w = int(get_screen_width()), s.h = int(get_screen_height());
  s.rgba = fixtures::read_pixels(0, 0, s.w, s.h);
  const std::string dir = std::string(KZR_BUILD_DIR) + "/shots/tools";
  ASSERT_TRUE(platform::make_dirs(dir));
  EXPECT_TRUE(fixtures::write_bmp(dir + "/testmenu_" + name + ".bmp", s.rgba, s.w, s.h));
  EXPECT_GT(s.text(0.0f, 0.2f), 100) << name << ": the title is drawn";
  EXPECT_GT(s.text(0.2f, 1.0f), 400) << name << ": its lines are drawn";
}

// SERVICE until the menu's cursor is on the item, then TEST.
void open_item(int item, const char* tag) {
  for (int i = 0; i < 12 && menu()->menu_id != item; ++i) press(kService);
  ASSERT_EQ(menu()->menu_id, item);
  press(kTest);
  frames(2);
  ASSERT_NE(find_task_uid(tag_of(tag)), nullptr) << tag << " opens";
  EXPECT_FALSE(on_menu()) << "the menu sleeps under its screen";
}
void back_on_menu(const char* tag) {
  frames(3);
  EXPECT_EQ(find_task_uid(tag_of(tag)), nullptr) << tag << " is left";
  EXPECT_TRUE(on_menu());
}

// A stick key held long enough for the calibration to see it.
void hold_stick_key(unsigned char k) {
  PlayScript s;
  s.key(k, true).frames(4).key(k, false).frames(3);
  run(s);
}

// CALIBRATION's SETTING, CONTROL STICK and THROTTLE LEVER from the keys.
void calibrate() {
  const TestCalibration* w = work<TestCalibration>("TCAA");
  ASSERT_NE(w, nullptr);
  auto to = [&](int item) {
    for (int i = 0; i < 6 && w->menu_id != item; ++i) press(kService);
    ASSERT_EQ(w->menu_id, item);
  };
  to(1);  // SETTING
  press(kTest);
  to(0);  // CONTROL STICK
  press(kTest);
  ASSERT_EQ(w->step, 0);
  shot("calibration_stick");
  press(kTest);  // the stick at rest: its centre
  ASSERT_EQ(w->step, 1);
  for (unsigned char k : {'J', 'L', 'I', 'K'}) hold_stick_key(k);
  EXPECT_EQ(w->step, 2) << "the stick has moved to its ends";
  press(kTest);
  to(1);  // THROTTLE LEVER
  press(kTest);
  press(kTest);
  ASSERT_EQ(w->step, 1);
  for (unsigned char k : {'W', 'S'}) hold_stick_key(k);
  EXPECT_EQ(w->step, 2) << "the lever has moved to its ends";
  press(kTest);
  to(3);  // EXIT
  press(kTest);
  to(0);  // CHECK
  press(kTest);
  shot("calibration_check");
  press(kTest);
  to(2);  // EXIT: the ranges are stored
  press(kTest);
}

TEST(TestMenuKeysRun, EveryScreenFromTheKeysTheCalibrationStoredAndOut) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  // The screens are laid out for 720 x 480 or more.
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR, {"-t", "-s11"})) {
    ASSERT_TRUE(IsSkipped()) << "the application did not start";
    return;
  }
  // No test marker is left by this process.
  struct NoMarker {
    ~NoMarker() { set_test_flag(0); }
  } no_marker;
  PlayScript start;
  start.until_main_mode(MM_TESTMODE, 600).frames(5);
  run(start);
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->menu_id, 8) << "the menu opens on EXIT";
  shot("menu");

  // INPUT TEST, left by holding TEST and pressing SERVICE; TEST stays held
  // while SERVICE is pressed six times more: GAME INFORMATION shows.
  open_item(0, "TINP");
  shot("input_test");
  // The stick keys move what it shows: Shift+J holds stick X at 00H.
  {
    PlayScript s;
    s.key('J', true).frames(3).call([] {
      EXPECT_EQ(get_switch(0)->volume[0] & 0xFF, 0x00) << "CONTROL STICK X 00H";
      shot("input_test_stick_left");
    });
    s.key('J', false).frames(3).call([] { EXPECT_EQ(get_switch(0)->volume[0] & 0xFF, 0x80); });
    run(s);
  }
  {
    PlayScript s;
    s.key(kTest, true).frames(3).key(kService, true).frames(3).key(kService, false).frames(3);
    for (int i = 0; i <= TEST_MENU_GAME_INFO_PRESSES; ++i)
      s.key(kService, true).frames(3).key(kService, false).frames(3);
    s.key(kTest, false).frames(3);
    run(s);
  }
  back_on_menu("TINP");
  EXPECT_EQ(menu()->menu_info[5].off, 0) << "GAME INFORMATION is on the menu";
  shot("menu_with_game_information");
  open_item(5, "TGAI");
  shot("game_information");
  press(kTest);
  back_on_menu("TGAI");

  // OUTPUT TEST starts the seat first ("INITIALIZING CABINET ..."), then
  // shows its result for two seconds and its items.
  open_item(1, "TOUT");
  const TestOutputWork* out = work<TestOutputWork>("TOUT");
  for (int i = 0; i < 40 && out->cabinet_status < 3; ++i) frames(60);
  EXPECT_GE(out->cabinet_status, 3) << "the seat's start-up ends";
  frames(150);
  shot("output_test");
  press(kTest);
  back_on_menu("TOUT");

  // The settings screens open on their EXIT.
  open_item(2, "TGAS");
  shot("game_assignments");
  press(kTest);
  back_on_menu("TGAS");

  open_item(3, "TNET");
  shot("network_setting");
  press(kTest);
  back_on_menu("TNET");

  open_item(4, "TCAA");
  shot("calibration");
  calibrate();
  back_on_menu("TCAA");

  open_item(6, "TBKP");
  for (int page = 1; page <= 4; ++page) {
    shot("bookkeeping_" + std::to_string(page));
    press(kTest);
  }
  back_on_menu("TBKP");

  // BACKUP DATA CLEAR: ALL DATA asks, NO keeps everything; then EXIT.
  open_item(7, "TBUC");
  shot("backup_clear");
  const TestBackupClearWork* b = work<TestBackupClearWork>("TBUC");
  const int exit_item = b->menu_id;
  press(kService);
  press(kTest);
  shot("backup_clear_confirm");
  press(kTest);
  for (int i = 0; i < 6 && b->menu_id != exit_item; ++i) press(kService);
  press(kTest);
  back_on_menu("TBUC");

  // The ranges taken from the keys, live and in the backup.
  CalibrateConfig c;
  get_calibrate_config(&c);
  const BackupDataSram sram = fixtures::read_sram_file(PlayHarness::dir() + "/debug/lbb_sram.bin");
  for (const CalibrateConfig* k : {static_cast<const CalibrateConfig*>(&c), &sram.config.calibrate}) {
    EXPECT_EQ(k->stick_x_min, 0x00);
    EXPECT_EQ(k->stick_x_ctr, 0x80);
    EXPECT_EQ(k->stick_x_max, 0xFF);
    EXPECT_EQ(k->stick_y_min, 0x00);
    EXPECT_EQ(k->stick_y_ctr, 0x80);
    EXPECT_EQ(k->stick_y_max, 0xFF);
    EXPECT_EQ(k->throttle_min, 0x00);
    EXPECT_EQ(k->throttle_ctr, 0x80);
    EXPECT_EQ(k->throttle_max, 0xFF);
  }

  // EXIT ends the test process.
  for (int i = 0; i < 12 && menu()->menu_id != 8; ++i) press(kService);
  press(kTest);
  frames(2);
  EXPECT_FALSE(is_test_mode_active());
  EXPECT_EQ(get_test_flag(), -1) << "the test process ends";
  EXPECT_TRUE(get_exit_flag());
  app->exit_flag = false;
}

}  // namespace
