// One game in the running application on the placeholder data: START in the
// attract leads through the game sequence into the first stage with the
// in-game tasks running, and losing every life leads back out through
// CONTINUE and GAMEOVER to the maker logo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <GL/freeglut.h>

#include "core/task.h"
#include "io/io.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/process.h"
#include "fixtures/sprite_builder.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/game_screen.h"
#include "mode/mode_env.h"
#include "mode/observer.h"
#include "mode/select.h"
#include "player/player_query.h"
#include "player/kalder.h"
#include "player/player.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "scene/autoscene.h"

namespace {

using fixtures::PlayHarness;

void keep_screenshot(const std::string& name) {
  EXPECT_TRUE(PlayHarness::screenshot(std::string(KZR_BUILD_DIR) + "/" + name));
}

// Shares of a frame's pixels: near white and the dark blue of the layouts'
// placeholder panel over the whole frame, and the yellow of their
// placeholder arrow in the two bands where rows of them lay over the view
// (along the bottom and in the top right corner).
struct FrameShares {
  double white = 0, panel = 0, arrow = 0;
};
FrameShares frame_shares(const std::vector<unsigned char>& px) {
  const int W = int(get_screen_width()), H = int(get_screen_height());
  FrameShares f;
  size_t band = 0;
  for (int row = 0; row < H; ++row)
    for (int x = 0; x < W; ++x) {
      const unsigned char* p = &px[(size_t(row) * size_t(W) + size_t(x)) * 4];
      const int r = p[0], g = p[1], b = p[2], y = H - 1 - row;  // y from the top
      if (b > r + 35 && b > g + 25 && r < 90 && b < 150) f.panel += 1;
      const bool bottom = y >= H * 80 / 100 && y < H * 90 / 100 && x >= W / 10 && x < W * 85 / 100;
      const bool corner = y >= H * 5 / 100 && y < H * 18 / 100 && x >= W * 60 / 100 && x < W * 97 / 100;
      if (!bottom && !corner) continue;
      ++band;
      if (std::abs(r - 240) < 24 && std::abs(g - 208) < 24 && b < 96) f.arrow += 1;
    }
  f.white = fixtures::near_white_share(px);
  f.panel /= double(size_t(W) * size_t(H));
  f.arrow /= double(band ? band : 1);
  return f;
}

// A picture of what a player sees under build/shots/vis.
void keep_shot(const std::string& name) {
  const std::string dir = std::string(KZR_BUILD_DIR) + "/shots";
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/vis").c_str(), 0755);
  EXPECT_TRUE(PlayHarness::screenshot(dir + "/vis/" + name));
}

// The sprites of the frame just drawn that read INSERT COIN: the press-start
// sign's two without a credit (0x20138, 0x20139) and any layout word of it.
int insert_coin_sprites() {
  std::set<u32> ids = {0x20138, 0x20139};
  const std::vector<std::string>& texts = fixtures::placeholder_layout_texts();
  for (const fixtures::DbEntry& e :
       fixtures::sprite_set_names(fixtures::placeholder_sprite_set(SPR_COMMON), SPR_COMMON))
    for (size_t t = 0; t < texts.size(); ++t)
      if (texts[t] == "INSERT COIN" && e.name == "common_text_" + std::to_string(t)) ids.insert(u32(e.value));
  int n = 0;
  for (int prio = 0; prio < SPR_PRIO_MAX; ++prio)
    for (int i = 0; i < get_sprite_queue_size(prio); ++i)
      n += int(ids.count(get_sprite_queue_entry(prio, i)->args.id));
  return n;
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
    if (!PlayHarness::start(dir)) {
      // Skipped (and said why) where this process's application cannot serve.
      ASSERT_TRUE(IsSkipped()) << "the application did not start";
      return;
    }
    set_main_mode_env(nullptr);  // the real game sequence
    PlayHarness::set_freeplay(true);
    steps.clear();
    THD t = open_user_task(fourcc("GWCH"), 0, TASK_PRIO_02);
    set_task_func(t, nullptr, watch, nullptr, nullptr);
    ignore_task_pause(t, true);
  }
  // In the aircraft select each machine in turn (index 1, 0, then 2: the
  // strike machine), then START; the hangar with the KALDER preview held.
  void pick_machine_and_colour() {
    ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_SELECT; }, 600));
    auto input = [] { return get_machine_select_work() && (get_machine_select_work()->flag & SEL_FLAG_INPUT); };
    ASSERT_TRUE(run_until(input, 300));
    PlayHarness::run(90);  // the first machine flies in
    keep_screenshot("select_machine_f14.bmp");
    struct Step {
      int key, index;
      const char* shot;
    } steps[] = {{GLUT_KEY_LEFT, 0, "select_machine_f18.bmp"},
                 {GLUT_KEY_RIGHT, 1, nullptr},
                 {GLUT_KEY_RIGHT, 2, "select_machine_f15.bmp"}};
    for (const Step& st : steps) {
      tap(st.key);
      ASSERT_TRUE(run_until(input, 120));
      EXPECT_EQ(get_machine_select_work()->index, st.index);
      PlayHarness::run(30);
      if (st.shot) keep_screenshot(st.shot);
    }
    PlayHarness::hold_start(true);
    PlayHarness::run(3);
    PlayHarness::hold_start(false);
    ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_LOADING; }, 200));
    ASSERT_TRUE(run_until([] { return get_game_waiting_work() && get_game_waiting_work()->timer > 60; }, 200));
    glut_keyboard_callback('c', 0, 0);
    ASSERT_TRUE(run_until([] { return (get_game_waiting_work()->aw[0].flag & ACW_FLAG_KALDER) != 0; }, 10));
    PlayHarness::run(30);
    keep_screenshot("game_hangar_kalder.bmp");
    glut_keyboard_up_callback('c', 0, 0);
  }
  // Two seconds of flight drawn frame by frame (the exposure measures each
  // drawn frame), then the KALDER mode's first frames and a second of it.
  // Before the placeholder data was mended a quarter of this picture was
  // white, a fifth of the two bands rows of arrows, and three quarters of
  // the KALDER picture the panel's blue.
  void look_at_stage_play() {
    PlayHarness::run(120, {}, true);
    keep_shot("stage0_flight.bmp");
    FrameShares f = frame_shares(fixtures::frame_pixels());
    EXPECT_LT(f.white, 0.1) << "the sea and the land keep their colours";
    EXPECT_LT(f.arrow, 0.02) << "no rows of placeholder arrows over the view";
    Player* p = get_player(-1);
    p->kalder_power = 1.0f;
    PlayHarness::run(8, [&](int) { p->flag.kalder = 1; }, true);
    ASSERT_TRUE(is_player_kalder_mode());
    keep_shot("stage0_kalder.bmp");
    f = frame_shares(fixtures::frame_pixels());
    EXPECT_LT(f.panel, 0.2) << "the mode's veil leaves the view visible";
    PlayHarness::run(60, [&](int) { p->flag.kalder = 1; }, true);
    keep_shot("stage0_kalder_late.bmp");
    EXPECT_LT(frame_shares(fixtures::frame_pixels()).panel, 0.2);
    PlayHarness::run(30, [&](int) { p->flag.kalder = 0; }, true);
  }
  void tap(int key) {
    glut_special_callback(key, 0, 0);
    PlayHarness::run(2);
    glut_special_up_callback(key, 0, 0);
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
  pick_machine_and_colour();
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_LOOP; }, 1200));
  EXPECT_EQ(get_player_machine(-1), 2) << "the strike machine, picked by script";
  EXPECT_EQ(get_player_machine_color(-1), 0) << "the standard colour";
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
  look_at_stage_play();

  // On the last life the stage's enemies shoot the pilot, who neither steers
  // nor fires, down: the continue screen runs out, the game is over, the
  // logo follows.
  Player* p = get_player(-1);
  p->remains = 1;
  // A hit taken while the looks above flew counts for this life too.
  const int earlier = p->vital < p->vital_max ? 1 : 0;
  int hits = 0, vital = p->vital;
  ASSERT_TRUE(run_until(
      [&] {
        hits += p->vital < vital;
        vital = p->vital;
        return get_game_mode() == GAME_MODE_CONTINUE;
      },
      3000))
      << "vital " << p->vital << " after " << hits << " hits";
  EXPECT_GE(earlier + hits, 2) << "hit, then shot down";
  EXPECT_EQ(get_stage_id(), 0) << "in the first stage";
  ASSERT_TRUE(run_until([] { return get_show_continue_work() && get_show_continue_work()->stat == 1; }, 120));
  PlayHarness::run(20);
  keep_screenshot("game_continue_credit.bmp");
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_OVER; }, 1400));
  PlayHarness::run(60);
  keep_screenshot("game_over.bmp");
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

TEST_F(GamePlay, ACoinDuringTheContinueCountdownContinuesTheGame) {
  PlayHarness::set_freeplay(false);
  PlayHarness::insert_coins(1);
  ASSERT_TRUE(run_until([] { return is_game_startable(); }, 3000)) << "the attract takes a start";
  PlayHarness::hold_start(true);
  ASSERT_TRUE(run_until([] { return get_main_mode() == MAIN_MODE_GAME; }, 30));
  PlayHarness::hold_start(false);
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_LOOP; }, 2400)) << "the select times out";
  ASSERT_TRUE(run_until([] { return is_obs_game_playable(); }, 1500));
  get_player(-1)->remains = 0;
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_CONTINUE; }, 10));
  ASSERT_TRUE(run_until([] { return get_show_continue_work() && get_show_continue_work()->stat == 1; }, 120));
  PlayHarness::run(20);
  EXPECT_FALSE(get_show_continue_work()->index) << "no credit: the grey prompt";
  keep_screenshot("game_continue_no_credit.bmp");
  EXPECT_EQ(insert_coin_sprites(), 1) << "INSERT COIN once, over the credit line";
  PlayHarness::insert_coins(1);
  ASSERT_TRUE(run_until([] { return get_show_continue_work()->index; }, 60));
  PlayHarness::run(2);
  EXPECT_TRUE(get_show_continue_work()->aetblk[2].flag) << "the active cursor";
  PlayHarness::run(20);
  keep_screenshot("game_continue_after_coin.bmp");
  PlayHarness::hold_start(true);
  PlayHarness::run(3);
  PlayHarness::hold_start(false);
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_LOOP; }, 600)) << "continued";
  EXPECT_TRUE(get_player(-1)->game != 0);
  EXPECT_FALSE(get_show_continue_work()) << "the prompt closed with its step";
  EXPECT_EQ(steps, (std::vector<int>{GAME_MODE_INIT, GAME_MODE_WARNING, GAME_MODE_SELECT, GAME_MODE_LOADING,
                                     GAME_MODE_START, GAME_MODE_LOOP, GAME_MODE_CONTINUE, GAME_MODE_LOOP}));
}

// The play-mode select opened on its own over the attract: both choices.
TEST_F(GamePlay, PlayModeSelectShowsBothChoices) {
  ASSERT_TRUE(run_until([] { return is_game_startable(); }, 3000));
  entry_task_playmode_select();
  auto input = [] { return get_playmode_select_work() && (get_playmode_select_work()->flag & SEL_FLAG_INPUT); };
  ASSERT_TRUE(run_until(input, 300));
  PlayHarness::run(20);
  keep_screenshot("select_mode_single.bmp");
  tap(GLUT_KEY_RIGHT);
  ASSERT_TRUE(run_until(input, 120));
  EXPECT_EQ(get_playmode_select_work()->index, 1);
  PlayHarness::run(20);
  keep_screenshot("select_mode_team.bmp");
  EXPECT_TRUE(get_playmode_select_work()->aetblk[8].flag) << "no partner: info03";
  if (THD t = find_task_uid(fourcc("PSEL"))) close_task(t);
  PlayHarness::run(1);
}

}  // namespace
