// A player missile in the running application: fired at an enemy crossing
// ahead, it curves out to its way-point, turns onto the enemy and hits it,
// whichever way-point the random numbers give it.
// Pictures of the flight are kept under build/ (missile_00.bmp ...).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_data.h"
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

// One aircraft on every stage's first cut, standing where it is put (no
// path, no script): the missile's target, ours rather than the placeholder
// stage's, so what it flies against stays the same when that data changes.
fixtures::EneFileDesc one_standing_aircraft() {
  fixtures::EneDatDesc r;
  r.ene_id = ENE_ID_F15E;
  r.flag = ENE_ATTR_LOC;
  r.z = -600;
  r.idno = 1;
  fixtures::EneFileDesc f;
  f.dats.push_back({r});
  f.cuts.push_back({{ENE_CUT_ABS, 0, 0}});
  f.scenes.assign(38, 0);
  return f;
}

// The way-point a locked missile curves out to is drawn from the random
// numbers (up or down, how far), which a game never seeds: whatever ran
// before decides the draw. Each seed is one of those states.
TEST(BulletPlay, MissileCurvesOutTurnsOntoACrossingEnemyAndReachesIt) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  init_game_mode_work();
  PlayHarness::use_stand_in_game_sequence();
  PlayHarness::set_freeplay(true);

  ASSERT_TRUE(PlayHarness::put_rom_file("enedat.bin", fixtures::build_enedat(one_standing_aircraft())));
  PlayHarness::begin_game(0, 0);
  PlayHarness::run(2);
  ASSERT_TRUE(get_enemy_ctrl() && get_enescene());
  Enemy* e = nullptr;
  for (int i = 0; i < 5 && !e; ++i) {
    PlayHarness::run(1);
    for (Enemy& x : *get_enemy_ctrl()->list)
      if (x.flag.open && x.flag.action) e = &x;
  }
  ASSERT_NE(e, nullptr);
  const i32 id = e->id;
  int pictures = 0;
  for (unsigned seed : {1u, 2u, 3u, 6u, 8u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    e->vital = 1000;  // it takes each hit and stays for the next missile
    const i32 damage_before = e->damage_total;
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
    std::srand(seed);
    const BLTH h = shot_bullet(&a);
    ASSERT_NE(h, 0u);

    const bool keep = seed == 1;
    float widest = 0, nearest = 1e9f;
    bool hit = false;
    for (int frame = 0; frame < 240 && get_bullet_record(h) && !hit; ++frame) {
      e->pos.x += 1.5f;                   // crossing from left to right
      get_player(-1)->muteki_timer = 60;  // no hit reaction moves the frame
      PlayHarness::run(1, {}, keep && frame % 10 == 0);
      if (keep && frame % 10 == 0) keep_picture(pictures++);
      // The enemy's hit step names the missile that hit it this frame.
      hit = e->flag.hit_bullet && e->hit_blth == h;
      const Bullet* b = get_bullet_record(h);
      if (!b) break;
      if (frame < 30) widest = std::max(widest, b->gpos.x - a.pos.x);
      Vector3f t;
      get_enemy_lockon_position(id, &t);
      nearest = std::min(nearest, Point3f(b->gpos).distance(Point3f(t)));
    }
    EXPECT_GT(widest, 5.0f);  // first out to the right
    // Then onto the enemy: a sure hit lands on it, with the missile's power.
    EXPECT_TRUE(hit) << "nearest " << nearest;
    EXPECT_EQ(e->damage_total - damage_before, get_bullet_default_power(BLT_KIND_MISSILE));
    PlayHarness::run(2);  // the spent missile leaves the pool
  }
  EXPECT_GT(pictures, 2);
  PlayHarness::end_game();
  set_main_mode_env(nullptr);
}

}  // namespace
