// One game in the running application on the placeholder data: START in the
// attract leads through the game sequence into the first stage with the
// in-game tasks running, and losing every life leads back out through
// CONTINUE and GAMEOVER to the maker logo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/process.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "mode/observer.h"
#include "player/player.h"
#include "render/screen.h"
#include "scene/autoscene.h"

namespace {

using fixtures::PlayHarness;

void keep_screenshot(const std::string& name) {
  EXPECT_TRUE(PlayHarness::screenshot(std::string(KZR_BUILD_DIR) + "/" + name));
}

// Steps as the sequence runs them, seen from a task after it in the same frame.
std::vector<int> steps;
void watch(void*) {
  const int m = get_game_mode_work()->mode;
  if (m >= 0 && (steps.empty() || steps.back() != m)) steps.push_back(m);
}

class GamePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string dir = fixtures::make_temp_dir("gameplay");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    ASSERT_TRUE(PlayHarness::start(dir));
    set_main_mode_env(nullptr);  // the real game sequence
    PlayHarness::set_freeplay(true);
    THD t = open_user_task(fourcc("GWCH"), 0, TASK_PRIO_02);
    set_task_func(t, nullptr, watch, nullptr, nullptr);
    ignore_task_pause(t, true);
  }
  // Frames until pred holds; false at the limit.
  template <class P>
  bool run_until(P pred, int limit, bool draw = false) {
    for (int i = 0; i < limit; ++i) {
      PlayHarness::run(1, {}, draw);
      if (pred()) return true;
    }
    return false;
  }
};

TEST_F(GamePlay, StartLeadsIntoTheFirstStageAndLosingEveryLifeBackOut) {
  ASSERT_TRUE(run_until([] { return is_game_startable(); }, 3000)) << "the attract takes a start";
  PlayHarness::hold_start(true);
  ASSERT_TRUE(run_until([] { return get_main_mode() == MAIN_MODE_GAME; }, 30));
  PlayHarness::hold_start(false);
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_LOOP; }, 1200));
  // The in-game tasks run on the first stage of the order.
  for (int tid : {TID_OBSERVER, TID_SCENE, TID_ENEMY, TID_EFFECT, TID_PARTICLE, TID_BULLET, TID_CAMERA})
    EXPECT_TRUE(is_task_active_tid(tid)) << tid;
  EXPECT_EQ(get_stage(), 0);
  EXPECT_EQ(get_stage_id(), 0);
  // The take-off and launch cut-scenes play, then the start banner; play begins when it ends.
  bool scene_played = false;
  ASSERT_TRUE(run_until(
      [&] {
        scene_played |= is_autoscene_active();
        return is_obs_game_playable();
      },
      1500));
  EXPECT_TRUE(scene_played);
  keep_screenshot("game_stage0.bmp");
  EXPECT_TRUE(get_player(-1)->game != 0);

  // Out of lives: the continue screen runs out, the game is over, the logo follows.
  get_player(-1)->remains = 0;
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_CONTINUE; }, 10));
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_OVER; }, 1400));
  ASSERT_TRUE(run_until([] { return get_main_mode() != MAIN_MODE_GAME; }, 600));
  EXPECT_FALSE(is_game_mode_active());
  EXPECT_EQ(get_main_mode(), int(MM_ORVALOGO));
  EXPECT_FALSE(is_task_active_tid(TID_OBSERVER)) << "the in-game tasks closed with the game";
  EXPECT_FALSE(is_task_active_tid(TID_ENEMY));
  // The default cabinet has the moving seat: its WARNING step comes first.
  EXPECT_EQ(steps, (std::vector<int>{GAME_MODE_INIT, GAME_MODE_WARNING, GAME_MODE_SELECT, GAME_MODE_LOADING,
                                     GAME_MODE_START, GAME_MODE_LOOP, GAME_MODE_CONTINUE, GAME_MODE_OVER,
                                     GAME_MODE_EXIT}));
}

}  // namespace
