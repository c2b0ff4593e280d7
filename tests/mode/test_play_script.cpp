// Scripted runs of the whole cabinet flow in one process: the script's
// waits, JVS inputs and screenshots against the real main mode machine.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "core/main.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "io/credit.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "player/player.h"
#include "core/screen.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

std::string shot(const char* name) { return std::string(KZR_BUILD_DIR) + "/screenshots/script_" + name + ".bmp"; }

// A picture of one colour is a screen that drew nothing.
size_t colours_of_screen() {
  const int w = int(get_screen_width()), h = int(get_screen_height());
  const std::vector<unsigned char> px = fixtures::read_pixels(0, 0, w, h);
  std::set<uint32_t> seen;
  // Looks at every 97th pixel, 4 bytes each, and stops at 16 different colours, so the result is a
  // cheap lower bound and not a full count. In a picture 640 wide the sample after column 582
  // falls on column 39 of the next row, so the samples wander across the columns instead of
  // forming stripes.
  for (size_t i = 0; i + 3 < px.size() && seen.size() < 16; i += 4 * 97)
    seen.insert(uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2]);
  return seen.size();
}

class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string dir = fixtures::make_temp_dir("script");
    // An empty string means the data was put in place; otherwise the text says what failed.
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    // A false return covers both a skip and a real failure, and IsSkipped tells them apart. In
    // either case the lines below must not run without a started application.
    if (!PlayHarness::start(dir)) {
      // Skipped (and said why) where this process's application cannot serve.
      ASSERT_TRUE(IsSkipped()) << "the application did not start";
      return;
    }
    set_main_mode_env(nullptr);
    ::mkdir((std::string(KZR_BUILD_DIR) + "/screenshots").c_str(), 0755);
  }
};

TEST_F(ScriptedRun, ACoinBecomesTheCreditThatStartsAGameInCoinPlay) {
  // In free play START needs no credit, and the coin would prove nothing.
  PlayHarness::set_freeplay(false);
  PlayScript s;
  // These calls queue steps; nothing happens until run. The second number of each until_ step is
  // its limit in frames, so a flow that stalls fails there instead of hanging.
  s.frames(2)
      .screenshot(shot("startup"))
      .until_main_mode(MM_WARNING, 1200)
      .frames(30)
      .screenshot(shot("warning"))
      .until_main_mode(MM_ORVALOGO, 700)
      .frames(2)
      .while_movie_plays()
      .until_main_mode(MM_TITLE, 400)
      .press(GLUT_KEY_F1, 3)  // no credit yet: nothing starts
      .frames(10)
      .jvs_coin(0, 1)
      .frames(40)
      .jvs_switch(0, 0x80, 0)  // START of player 1 on the JVS board
      .frames(3)
      .jvs_switch(0, 0, 0)
      .until_main_mode(MM_GAME, 60)
      .until_game_step(GAME_MODE_SELECT, 400)
      .frames(90)
      .jvs_switch(0, 0x80, 0)  // START decides the aircraft
      .frames(3)
      .jvs_switch(0, 0, 0)
      .until_game_step(GAME_MODE_LOOP, 1500)
      .screenshot(shot("game"))
      .quit();
  std::string failure;
  ASSERT_TRUE(s.run(&failure)) << failure;
  // The checks from here on read the state the script left behind in this same process.
  EXPECT_GT(colours_of_screen(), 1u);
  EXPECT_TRUE(get_player(-1)->game != 0);
  // One coin went in and one start was paid, which leaves 0.
  EXPECT_EQ(get_credit_num(0), 0) << "the coin's credit paid the start";
}

TEST_F(ScriptedRun, AMissedWaitFailsTheRunNamingIt) {
  PlayScript s;
  // The limit of 5 frames is far too short to get there from startup, so the wait is certain to be
  // missed.
  s.frames(3).until_main_mode(MM_TESTMODE, 5).screenshot(shot("never"));
  std::string failure;
  EXPECT_FALSE(s.run(&failure));
  EXPECT_NE(failure.find("main mode 9 not reached within 5 frames"), std::string::npos) << failure;
  int asked = 0;
  // The condition would need 101 asks to hold, and a limit of 4 frames grants 5.
  EXPECT_FALSE(PlayScript().until([&] { return ++asked > 100; }, 4, "the hundredth frame").run(&failure));
  EXPECT_NE(failure.find("the hundredth frame not reached within 4 frames"), std::string::npos) << failure;
  EXPECT_EQ(asked, 5) << "asked before each of the 4 frames and once after";
  // The counter is shared with the wait above and has to start again from 0 for the next count.
  asked = 0;
  // The third ask makes 3 > 2 true, after two frames of the four allowed.
  EXPECT_TRUE(PlayScript().until([&] { return ++asked > 2; }, 4, "the third ask").run(&failure));
  EXPECT_EQ(asked, 3) << "the wait ends as soon as the condition holds";
  // A bad argument does not stop the building of the script; it comes out as a failed run with its
  // own message.
  EXPECT_FALSE(PlayScript().jvs_coin(4, 1).run(&failure));
  EXPECT_NE(failure.find("out of range"), std::string::npos) << failure;
}

TEST_F(ScriptedRun, TheRatingScreenThenASilentBoardGivesTheErrorScreen) {
  // Must be set before the script runs, since the title's next screen depends on it.
  set_country(1);  // the title leads to the rating screen
  PlayScript s;
  s.until_main_mode(MM_ORVALOGO, 2000)
      .frames(2)
      .while_movie_plays()
      .until_main_mode(MM_TITLE, 400)
      .until_main_mode(MM_RATING, 1000)
      .frames(30)
      .screenshot(shot("rating"))
      .jvs_stop_answering()
      .until_main_mode(MM_ERROR, 3000)
      .frames(30)
      .screenshot(shot("error"));
  std::string failure;
  ASSERT_TRUE(s.run(&failure)) << failure;
  // The last picture is the error screen, so this shows that it drew something.
  EXPECT_GT(colours_of_screen(), 1u);
}

}  // namespace
