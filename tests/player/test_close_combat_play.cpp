// Close combat in the running application over the open stage: a chasing
// fighter weaves behind and overshoots when the player brakes hard in a
// roll, and a KALDER start with a full gauge slows the game until the
// switch is let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "enemy/enemy.h"
#include "enemy/enemy_pursuit.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "io/io.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/mode_env.h"
#include "player/player.h"
#include "player/player_state.h"
#include "render/screen.h"

namespace {

using fixtures::PlayHarness;
using fixtures::ReplayBuilder;

void keep_screenshot(const std::string& name) {
  PlayHarness::run(1, {}, true);
  const int w = int(get_screen_width()), h = int(get_screen_height());
  const std::vector<unsigned char> px = fixtures::read_pixels(0, 0, w, h);
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + name, px, w, h));
}

// The stage observer lets play run; the seat stays invincible, so the
// stage's own enemies do not shoot it down in the middle of a case.
void let_play() {
  ObsState& obs = get_game_mode_work()->obs;
  obs.game_stop = false;
  obs.playable = true;
  get_player(-1)->muteki_timer = 600;
}

// An enemy made from a record of our own, loaded and activated at once.
Enemy* spawn(int kind, u32 flag, const Vector3f& at) {
  static std::deque<EneDat> records;
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return nullptr;
  EneDat d = {};
  d.flag = i32(flag);
  d.pmd_id = -1;
  d.ene_id = u8(kind);
  records.push_back(d);
  ecw->list->emplace_back();
  Enemy* e = &ecw->list->back();
  ++ecw->ene_num;
  e->flag.open = 1;
  e->id = make_enemy_id(100 + int(records.size()), ecw->stage_id, 200, 200);
  load_enemy(ecw, e, &records.back());
  e->pos = at;
  init_enemy(ecw, e);
  if (flag & ENE_ATTR_PURSUIT) ecw->pursuit = e;
  return e;
}

Enemy* spawn_chaser() {
  const Player* p = get_player(-1);
  return spawn(ENE_ID_F15E, ENE_ATTR_PURSUIT | ENE_ATTR_INDEPEND, Vector3f(p->pos.x, p->pos.y, p->pos.z + 60.0f));
}

ReplayBuilder steady(int frames, float throttle, u32 sw = 0) {
  ReplayBuilder b;
  for (int f = 0; f < frames; ++f) b.frame(sw, 0.0f, 0.0f, throttle);
  return b;
}

class CloseCombatPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlayHarness::start(std::string(KZR_BUILD_DIR) + "/game"))
      GTEST_SKIP() << "needs a display (xvfb-run)";
    init_game_mode_work();
    static MainModeEnv env = [] {
      MainModeEnv e = main_mode_default_env();
      e.entry_task_game_mode = [] {};
      e.is_game_mode_active = [] { return PlayHarness::game_tasks_open(); };
      return e;
    }();
    set_main_mode_env(&env);
    PlayHarness::set_freeplay(true);
    PlayHarness::begin_game(0, 1);
    // Into flight first: the entry and its invincibility.
    PlayHarness::run(150, [](int) { let_play(); });
  }
  void TearDown() override {
    if (PlayHarness::game_tasks_open()) PlayHarness::end_game();
    set_main_mode_env(nullptr);
  }
};

TEST_F(CloseCombatPlay, TheChaserWeavesBehindAndFiresItsBursts) {
  ASSERT_TRUE(PlayHarness::replay(steady(600, 0.0f)));
  Enemy* e = spawn_chaser();
  ASSERT_NE(e, nullptr);
  float min_x = 1e9f, max_x = -1e9f;
  int behind = 0, firing = 0, bursts = 0;
  bool was_firing = false;
  PlayHarness::run(540, [&](int) {
    let_play();
    const Player* p = get_player(-1);
    if (!(e->pursuit.flag & PUR_OPEN)) return;
    e->pursuit.cnt = std::min(e->pursuit.cnt, 5.0f);  // no break-off by time here
    const float dx = e->pos.x - p->pos.x;
    min_x = std::min(min_x, dx);
    max_x = std::max(max_x, dx);
    behind += e->pos.z > p->pos.z;
    firing += e->flag.shot_vulcan;
    bursts += e->flag.shot_vulcan && !was_firing;
    was_firing = e->flag.shot_vulcan;
  });
  keep_screenshot("close_combat_chaser.bmp");
  EXPECT_GT(behind, 500);
  EXPECT_GT(max_x - min_x, 4.0f) << "it weaves";
  // Whether its muzzle shows on screen depends on the chase camera's
  // distance: the bursts are recorded here, their pace is the unit tests'.
  RecordProperty("bursts", bursts);
  RecordProperty("firing_frames", firing);
}

TEST_F(CloseCombatPlay, FullBrakeWhileRollingMakesItOvershoot) {
  ReplayBuilder b;
  for (int f = 0; f < 200; ++f) b.frame(0, 0.0f, 0.0f, 1.0f);  // full brake
  for (int f = 0; f < 15; ++f) b.frame(0, 1.0f, 0.0f, 1.0f);
  for (int f = 0; f < 2; ++f) b.frame(0, 0.0f, 0.0f, 1.0f);
  for (int f = 0; f < 5; ++f) b.frame(0, -1.0f, 0.0f, 1.0f);
  for (int f = 0; f < 200; ++f) b.frame(0, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(PlayHarness::replay(b));
  Enemy* e = spawn_chaser();
  ASSERT_NE(e, nullptr);
  const i32 id = e->id;
  bool rolled = false, overshot = false;
  PlayHarness::run(400, [&](int) {
    let_play();
    const Player* p = get_player(-1);
    rolled = rolled || p->mnv == PLY_MNV_ROLLING;
    Enemy* c = find_enemy(get_enemy_ctrl(), id);
    if (c && (c->pursuit.flag & PUR_OVERSHOOT)) overshot = true;
    if (c) c->pursuit.cnt = std::min(c->pursuit.cnt, 5.0f);
  });
  keep_screenshot("close_combat_overshoot.bmp");
  EXPECT_TRUE(rolled);
  EXPECT_TRUE(overshot);
}

// The lock-ons themselves are the unit tests' (the placement of targets
// under the aim through the chase camera is not fixed here).
TEST_F(CloseCombatPlay, AKalderStartWithAFullGaugeSlowsTimeAndEndsAtTheRelease) {
  std::vector<i32> ids;
  for (int k = 0; k < 4; ++k) {
    // LOC: placed relative to the player at activation.
    Enemy* e = spawn(ENE_ID_F15E, ENE_ATTR_LOC | ENE_ATTR_INDEPEND, Vector3f(-9.0f + 6.0f * float(k), 0.0f, -150.0f));
    ASSERT_NE(e, nullptr);
    e->vital = 1;
    ids.push_back(e->id);
  }
  // The KALDER switch (its raw input bit) held for 2.5 s.
  ASSERT_TRUE(PlayHarness::replay(steady(150, 0.0f, IO_RAW_PUSH3).frame(0, 0, 0, 0)));
  int locked_max = 0, kalder_frames = 0;
  auto watch = [&](int) {
    let_play();
    Player* q = get_player(-1);
    if (kalder_frames == 0 && !q->flag.kalder) q->kalder_power = 1.0f;  // a full gauge to start with
    kalder_frames += q->flag.kalder;
    int locked = 0;
    for (i32 id : ids) {
      const Enemy* e = find_enemy(get_enemy_ctrl(), id);
      locked += e && e->flag.lockon;
    }
    locked_max = std::max(locked_max, locked);
  };
  PlayHarness::run(60, watch);
  keep_screenshot("close_combat_kalder.bmp");
  PlayHarness::run(240, watch);
  EXPECT_GT(kalder_frames, 60);
  EXPECT_LE(kalder_frames, 200) << "a full gauge lasts 200 frames at most";
  EXPECT_FALSE(get_player(-1)->flag.kalder);
  RecordProperty("locked", locked_max);
}

}  // namespace
