// The seat in the running application on the placeholder data, with the
// motor-driver stand-in on its pseudo-terminal: the start-up's seat check,
// a MOTION-STOP in play and a silent driver. Pictures go to the build dir.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "cabinet/seat.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/process.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "platform/motor.h"
#include "core/screen.h"

namespace {

using fixtures::PlayHarness;

void frames(int n, bool draw = false) { PlayHarness::run(n, {}, draw); }

void keep_screenshot(const std::string& name) {
  frames(1, true);
  const int w = int(get_screen_width()), h = int(get_screen_height());
  const std::vector<unsigned char> px = fixtures::read_pixels(0, 0, w, h);
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + name, px, w, h));
}

class SeatRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string dir = fixtures::make_temp_dir("seatrun");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    if (!PlayHarness::start(dir)) {
      // Skipped (and said why) where this process's application cannot serve.
      ASSERT_TRUE(IsSkipped()) << "the application did not start";
      return;
    }
    set_main_mode_env(nullptr);
    PlayHarness::set_freeplay(true);
  }
  template <class P>
  bool run_until(P pred, int limit, bool draw = false) {
    for (int i = 0; i < limit; ++i) {
      frames(1, draw);
      if (pred()) return true;
    }
    return false;
  }
};

// The seat check runs once, in the application's start-up: these cases
// need an application of their own that has not run a frame yet, so each is
// a suite of its own (ctest runs each suite in a process of its own) and is
// skipped where another test of the process already ran the application.
class SeatRunFromPowerOn : public SeatRun {
 protected:
  void SetUp() override {
    if (PlayHarness::frames_run() > 0)
      GTEST_SKIP() << "needs an application still in its start-up: run the suite alone (ctest -L suite)";
    SeatRun::SetUp();
  }
};
class SeatRunStartup : public SeatRunFromPowerOn {};
class SeatRunSilentDriver : public SeatRunFromPowerOn {};

TEST_F(SeatRunStartup, StartupCalibratesOnTheModelAndShowsComplete) {
  ASSERT_TRUE(platform::motor_pty_running());
  ASSERT_TRUE(run_until([] { return get_cabinet_work() && get_cabinet_work()->mode == CAB_MODE_LIMIT_CHECK; }, 900));
  keep_screenshot("seat_initializing.bmp");
  EXPECT_FALSE(is_cabinet_initialized());
  ASSERT_TRUE(run_until([] { return is_cabinet_initialized(); }, 1500));
  const CabinetWork* w = get_cabinet_work();
  const double k = platform::MotorModel::kCountsPerStep;
  EXPECT_NEAR(w->volume_rlmt, 128 - platform::MotorModel::kSwitch * k, 3);
  EXPECT_NEAR(w->volume_llmt, 128 + platform::MotorModel::kSwitch * k, 3);
  EXPECT_NEAR(w->volume_rmax, 128 - platform::MotorModel::kEnd * k, 3);
  EXPECT_NEAR(w->volume_lmax, 128 + platform::MotorModel::kEnd * k, 3);
  run_until([] { return false; }, 10);
  EXPECT_EQ(get_main_mode(), MAIN_MODE_STARTUP);
  keep_screenshot("seat_complete.bmp");
  EXPECT_TRUE(is_cabinet_available());
  EXPECT_FALSE(platform::motor_model().released) << "locked at rest";
  ASSERT_TRUE(run_until([] { return get_main_mode() != MAIN_MODE_STARTUP; }, 300));
  EXPECT_NE(get_main_mode(), int(MM_ERROR));
}

TEST_F(SeatRun, MotionStopInPlayShowsTheSeatMessages) {
  ASSERT_TRUE(run_until([] { return is_game_startable(); }, 4000)) << "the attract takes a start";
  PlayHarness::hold_start(true);
  ASSERT_TRUE(run_until([] { return get_main_mode() == MAIN_MODE_GAME; }, 30));
  PlayHarness::hold_start(false);
  ASSERT_TRUE(PlayHarness::take_selected_machine());
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_LOOP; }, 1500));
  ASSERT_TRUE(run_until([] { return get_cabinet_work()->stat == 3; }, 600)) << "the seat follows";
  platform::motor_model().motion_stop = true;
  frames(2);
  platform::motor_model().motion_stop = false;
  std::vector<int> shown;
  bool pictured = false;
  ASSERT_TRUE(run_until(
      [&] {
        const int m = get_cabinet_work()->message;
        if (m >= 0 && (shown.empty() || shown.back() != m)) shown.push_back(m);
        if (m == 10 && !pictured) {
          keep_screenshot("seat_motion_stop.bmp");
          pictured = true;
        }
        return m == 10 && pictured;
      },
      1200));
  EXPECT_EQ(shown, (std::vector<int>{8, 9, 10}));
  EXPECT_FALSE(platform::motor_model().released);
  clear_cabinet_emergency();
  frames(3);
  EXPECT_NE(get_cabinet_work()->mode, CAB_MODE_EMERGENCY);
}

TEST_F(SeatRunSilentDriver, SilentDriverEndsTheStartupOnTheErrorScreen) {
  platform::motor_model().faults.silent = true;
  ASSERT_TRUE(run_until([] { return get_main_mode() == int(MM_ERROR); }, 1500));
  EXPECT_TRUE(is_cabinet_error());
  run_until([] { return false; }, 30);
  keep_screenshot("seat_error.bmp");
}

}  // namespace
