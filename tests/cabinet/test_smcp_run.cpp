// The motion simulator in the running application on the placeholder data:
// started with "-smcp" and the cabinet task's sequencing on, pointed at the
// controller model on loopback, one scripted game takes the simulator
// through enter, start, driving, a motion stop and home again. Pictures of
// the seat messages go to the build dir.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cabinet/network.h"
#include "cabinet/seat.h"
#include "cabinet/smcp.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/process.h"
#include "fixtures/smcp_model.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "player/player.h"
#include "core/screen.h"

namespace {

using fixtures::PlayHarness;
using fixtures::SmcpModel;

class SmcpRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    ASSERT_TRUE(model.start());
    const std::string port = std::to_string(model.port());
    setenv("KZR_SMCP_HOST", "127.0.0.1", 1);
    setenv("KZR_SMCP_PORT", port.c_str(), 1);
    setenv("KZR_SMCP_SEQUENCE", "1", 1);
    const std::string dir = fixtures::make_temp_dir("smcprun");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    if (!PlayHarness::start(dir, {"-smcp"})) {
      // Skipped (and said why) where this process's application cannot serve.
      ASSERT_TRUE(IsSkipped()) << "the application did not start";
      return;
    }
    set_main_mode_env(nullptr);
    PlayHarness::set_freeplay(true);
  }
  void frames(int n, bool draw = false) {
    for (int i = 0; i < n; ++i) {
      PlayHarness::run(1, {}, draw);
      model.step();
    }
  }
  template <class P>
  bool run_until(P pred, int limit) {
    for (int i = 0; i < limit; ++i) {
      frames(1);
      if (pred()) return true;
    }
    return false;
  }
  void keep_screenshot(const std::string& name) {
    frames(1, true);
    const int w = int(get_screen_width()), h = int(get_screen_height());
    const std::vector<unsigned char> px = fixtures::read_pixels(0, 0, w, h);
    EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + name, px, w, h));
  }
  SmcpModel model;
};

TEST_F(SmcpRun, GameDrivesTheSimulatorAndAMotionStopShowsItsMessages) {
  auto cab = [] { return get_cabinet_work(); };
  ASSERT_TRUE(run_until([] { return get_smcp() && get_smcp()->is_connected(); }, 600));
  ASSERT_TRUE(run_until([] { return is_game_startable(); }, 4000)) << "the attract takes a start";
  EXPECT_EQ(cab()->smcp_stat, 1);
  PlayHarness::hold_start(true);
  ASSERT_TRUE(run_until([] { return get_main_mode() == MAIN_MODE_GAME; }, 30));
  PlayHarness::hold_start(false);
  ASSERT_TRUE(PlayHarness::take_selected_machine());
  ASSERT_TRUE(run_until([&] { return cab()->message == 11; }, 2500)) << "play starts the simulator";
  ASSERT_TRUE(run_until([&] { return cab()->smcp_stat == 5; }, 600)) << "driving";
  EXPECT_TRUE(get_smcp()->is_driving());
  frames(30);

  model.set_report_bits(SMCP_ST_MOTION_STOP);
  ASSERT_TRUE(run_until([&] { return cab()->message == 8; }, 60));
  keep_screenshot("smcp_motion_stop.bmp");
  model.set_report_bits(0);

  // Out of lives: the game over brings the simulator home and waits for it.
  get_player(-1)->remains = 0;
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_OVER; }, 1500));
  ASSERT_TRUE(run_until([&] { return cab()->smcp_stat == 8; }, 60));
  ASSERT_TRUE(run_until([] { return get_main_mode() != MAIN_MODE_GAME; }, 900));
  EXPECT_EQ(cab()->smcp_stat, 1);

  std::vector<u8> order;
  for (u8 b : model.commands())
    if (b != 0x86 && (order.empty() || order.back() != b)) order.push_back(b);
  EXPECT_EQ(order, (std::vector<u8>{0x73, 0x83, 0x84, 0x72}));
  EXPECT_LE(model.max_status_per_60_frames(), 10);
  EXPECT_GE(model.max_status_per_60_frames(), 8);
}

}  // namespace
