// A player missile in the running application: fired at an enemy crossing
// ahead, it curves out to its way-point, turns onto the enemy and reaches it.
// Pictures of the flight are kept under build/ (missile_00.bmp ...).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/mode_env.h"
#include "player/player.h"
#include "player/player_query.h"
#include "core/screen.h"

namespace {

using fixtures::PlayHarness;

void keep_picture(int n) {
  const int w = int(get_screen_width()), h = int(get_screen_height());
  char name[32];
  std::snprintf(name, sizeof name, "/missile_%02d.bmp", n);
  EXPECT_TRUE(
      fixtures::write_bmp(std::string(KZR_BUILD_DIR) + name, fixtures::read_pixels(0, 0, w, h), w, h));
}

TEST(BulletPlay, MissileCurvesOutTurnsOntoACrossingEnemyAndReachesIt) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  init_game_mode_work();
  PlayHarness::use_stand_in_game_sequence();
  PlayHarness::set_freeplay(true);

  // Stage 0 of the placeholder placement (the bytes mkrom writes): an enemy
  // of its first cut stands until we move it.
  const std::string rom = PlayHarness::dir() + "/rom";
  ::mkdir(rom.c_str(), 0755);
  ASSERT_TRUE(
      fixtures::write_file(rom + "/enedat.bin", fixtures::build_enedat(fixtures::enedat_placeholder())));
  PlayHarness::begin_game(0, 0);
  entry_task_bullet(0);  // the game's start step will open it with the others
  PlayHarness::run(2);
  ASSERT_TRUE(get_enemy_ctrl() && get_enescene());
  // The progress reaches the first cut's count: its records load.
  const float count = float(get_enescene().cut(0)->count);
  Enemy* e = nullptr;
  for (int i = 0; i < 5 && !e; ++i) {
    get_player(-1)->counter = count;
    PlayHarness::run(1);
    for (Enemy& x : *get_enemy_ctrl()->list)
      if (x.flag.open && !e) e = &x;
  }
  ASSERT_NE(e, nullptr);
  const i32 id = e->id;
  Vector3f p;
  get_player_position(-1, &p);
  // 600 ahead and to the left, crossing to the right.
  e->pos.set(p.x - 150, p.y + 20, p.z - 600);

  BltArgs a;
  init_bullet_args(&a);
  a.kind = BLT_KIND_MISSILE;
  a.mask = BLT_MASK_PLY0 | BLT_MASK_MISSILE;
  a.pid = 0;
  a.pos = p;
  a.pos.y -= 5;
  a.dir.set(0, 0, -1);
  a.lockid = id;
  a.lockon_rate = 1.0f;
  a.missile_lr = 1;  // out to the right, away from the enemy
  a.attr.b.obj_hit = 1;
  const BLTH h = shot_bullet(&a);
  ASSERT_NE(h, 0u);

  float widest = 0, nearest = 1e9f;
  int pictures = 0;
  for (int frame = 0; frame < 240 && get_bullet_record(h); ++frame) {
    e->pos.x += 1.5f;  // crossing from left to right
    get_player(-1)->muteki_timer = 60;  // the cut's others shoot: no hit reaction moves the frame
    PlayHarness::run(1, {}, frame % 10 == 0);
    const Bullet* b = get_bullet_record(h);
    if (!b) break;
    if (frame % 10 == 0) keep_picture(pictures++);
    if (frame < 30) widest = std::max(widest, b->gpos.x - a.pos.x);
    Vector3f t;
    get_enemy_lockon_position(id, &t);
    nearest = std::min(nearest, Point3f(b->gpos).distance(Point3f(t)));
    if (nearest < 1.0f) break;
  }
  EXPECT_GT(widest, 5.0f);   // first out to the right
  EXPECT_LT(nearest, 1.0f);  // then onto the enemy (a sure hit lands on it)
  EXPECT_GT(pictures, 2);
  close_task(find_task_tid(TID_BULLET));
  PlayHarness::end_game();
  set_main_mode_env(nullptr);
}

}  // namespace
