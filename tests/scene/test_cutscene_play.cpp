// The take-off cut-scene in the running application on the placeholder
// data, with the in-game tasks it needs: the deck steams, the text overlay runs, the scene's voice plays with
// its subtitle above the lower bar, and the scene's end restores the stage
// its hook pushed.
#include <gtest/gtest.h>

#include <string>

#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "core/screen.h"
#include "scene/as_func.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "stage/oso.h"
#include "stage/scene.h"

namespace {

using fixtures::PlayHarness;

bool take_off(int id) { return id == ASID_H010A010 || id == ASID_H010A020 || id == ASID_H010A030; }

TEST(CutscenePlay, TakeOffShowsSteamOverlayAndSubtitle) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  init_game_mode_work();
  PlayHarness::begin_game(0, 0);
  // The game sequence's in-game tasks that the take-off needs; the director
  // would start the scene of the seat's aircraft.
  entry_task_oso(0);
  entry_task_particle(0);
  entry_task_effect(0);
  entry_task_autoscene(0);
  entry_task_caption(0);
  ASSERT_TRUE(start_autoscene(ASID_H010A010));
  int frames = 0;
  while (frames < 60 && get_autoscene_work()->stat != AS_STAT_PLAY) {
    PlayHarness::run(1);
    ++frames;
  }
  ASSERT_TRUE(take_off(check_autoscene()))
      << "the director starts the take-off scene; playing " << check_autoscene() << " finished "
      << check_autoscene_finished(0) << " main mode " << get_main_mode();
  const int id = check_autoscene();
  ASSERT_NE(find_as_func(id, AS_FUNC_INIT), nullptr);
  EXPECT_EQ(as_hook_pushed_scenes(), 1);
  EXPECT_NE(get_autoscene_work()->work, nullptr) << "the overlay's work";
  while (frames < 1200 && !is_caption_active(-1) && check_autoscene() == id) {
    PlayHarness::run(1);
    ++frames;
  }
  ASSERT_TRUE(is_caption_active(-1)) << "the scene's voice command";
  PlayHarness::run(3, {}, true);
  const CaptionWork* w = get_caption_work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->stat, CAPTION_STAT_SHOW);
  EXPECT_TRUE(w->flag.offset);
  EXPECT_FLOAT_EQ(w->offset.y, 188);
  EXPECT_FALSE(w->flag.background);
  const int sw = int(get_screen_width()), sh = int(get_screen_height());
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/cutscene_takeoff.bmp",
                                  fixtures::read_pixels(0, 0, sw, sh), sw, sh));
  while (frames < 2400 && check_autoscene() == id) {
    PlayHarness::run(1);
    ++frames;
  }
  EXPECT_NE(check_autoscene(), id) << "the scene ends";
  PlayHarness::run(2);
  EXPECT_EQ(as_hook_pushed_scenes(), 0) << "its exit popped what its init pushed";
  for (int tid : {TID_CAPTION, TID_AUTOSCENE, TID_EFFECT, TID_PARTICLE, TID_OSO})
    if (THD t = find_task_tid(tid)) close_task(t);
  PlayHarness::end_game();
}

}  // namespace
