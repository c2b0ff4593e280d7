// The play harness for the player's whole-game tests: the placeholder data
// set, free play, and a main mode machine whose game mode lasts while the
// harness's game is open (the stand-in game mode would end the seat's game
// in the frame it starts).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/mode_env.h"

class PlayEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::PlayHarness::start(std::string(KZR_BUILD_DIR) + "/game"))
      GTEST_SKIP() << "needs a display (xvfb-run)";
    init_game_mode_work();
    static MainModeEnv env = [] {
      MainModeEnv e = main_mode_default_env();
      e.entry_task_game_mode = [] {};
      e.is_game_mode_active = [] { return fixtures::PlayHarness::game_tasks_open(); };
      return e;
    }();
    set_main_mode_env(&env);
    fixtures::PlayHarness::set_freeplay(true);
  }
  void TearDown() override { set_main_mode_env(nullptr); }
};

// The next frame drawn, kept under build/ for a look.
inline void keep_screenshot(const std::string& name) {
  EXPECT_TRUE(fixtures::PlayHarness::screenshot(std::string(KZR_BUILD_DIR) + "/" + name));
}
