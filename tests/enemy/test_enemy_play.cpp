// The enemies in the running application on stage 0, through the play
// harness: the first cut loads at its count, its enemies appear after their
// interval, and once they are closed the next cut loads at its count.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/task.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/player.h"
#include "render/screen.h"

namespace {

using fixtures::PlayHarness;

// Holds the player's progress at v for n frames the way the game moves it:
// the flight step adds this frame's counter speed to the counter and reports
// that as the progress, so the counter is set one frame's speed behind.
void hold_progress(Player* p, float v, int n) {
  for (int i = 0; i < n; ++i) {
    float speed = 0.0f;
    if (is_enemy_cut_clear() && !is_enemy_scn_clear()) {
      const float s = p->speed_ratio < 0.0f ? 0.5f * p->speed_ratio : p->speed_ratio;
      speed = p->flag.kalder ? p->prm.kldr_counter : 1.0f + s;
    }
    p->counter = v - speed;
    PlayHarness::run(1);
  }
}

int cut_no() {
  int no = 0;
  get_enecut(&no);
  return no;
}

TEST(EnemyPlay, TheFirstCutsArriveOnStage0) {
  if (!PlayHarness::start(std::string(KZR_BUILD_DIR) + "/game")) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string rom = PlayHarness::dir() + "/rom";
  ::mkdir(rom.c_str(), 0755);
  ASSERT_TRUE(
      fixtures::write_file(rom + "/enedat.bin", fixtures::build_enedat(fixtures::enedat_placeholder())));
  init_game_mode_work();
  Player* p = get_player(-1);
  PlayHarness::begin_game(0, 0);
  hold_progress(p, 0.0f, 2);
  ASSERT_TRUE(is_task_active_tid(TID_ENEMY));
  const EneScnView scn = get_enescene();
  ASSERT_TRUE(scn);
  const int c0 = scn.cut(0)->count, c1 = c0 + scn.cut(1)->count;
  ASSERT_EQ(scn.cut(1)->flag, ENE_CUT_OFS);

  hold_progress(p, float(c0 - 1), 3);
  EXPECT_EQ(cut_no(), 0);
  hold_progress(p, float(c0), 1);
  ASSERT_EQ(cut_no(), 1);
  // Record 1 (after the event marker) waits its interval from the frame it loaded in.
  const EneDat* d = scn.dat(scn.cut(0), 1);
  const i32 id = make_enemy_id(0, 0, 1, 1);
  Enemy* e = find_enemy(get_enemy_ctrl(), id);
  ASSERT_NE(e, nullptr);
  PlayHarness::run(d->intvl - 1);
  EXPECT_FALSE(e->flag.action);
  PlayHarness::run(1, {}, true);
  EXPECT_TRUE(e->flag.action);
  EXPECT_NE(get_enemy_achd(id), ACHD_NULL);
  PlayHarness::run(60, {}, true);
  const int w = int(get_screen_width()), h = int(get_screen_height());
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/enemy_stage0.bmp",
                                  fixtures::read_pixels(0, 0, w, h), w, h));

  EXPECT_FALSE(is_enemy_cut_clear());
  close_all_enemies();
  PlayHarness::run(2);
  EXPECT_TRUE(is_enemy_cut_clear());
  hold_progress(p, float(c1 - 1), 2);
  EXPECT_EQ(cut_no(), 1);
  hold_progress(p, float(c1), 1);
  EXPECT_EQ(cut_no(), 2);
  PlayHarness::end_game();
  EXPECT_FALSE(is_task_active_tid(TID_ENEMY));
}

}  // namespace
