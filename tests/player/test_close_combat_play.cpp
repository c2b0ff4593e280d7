// Close combat in the running application over the open stage, seen
// through the chase camera the game's start step opens: a chasing fighter
// weaves behind and fires its gun in bursts, pulls away when the player
// keeps the boost going for more than five seconds, overshoots when the
// player brakes hard in a roll; a KALDER start with a full gauge locks
// several enemies and its end destroys them with one volley.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>

#include "player/camera_chase.h"
#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_pursuit.h"
#include "fixtures/play_harness.h"
#include "io/io.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "play_env.h"
#include "player/player.h"
#include "player/player_state.h"
#include "render/objset.h"
#include "stage/oso.h"
#include "stage/scene.h"

namespace {

using fixtures::PlayHarness;
using fixtures::ReplayBuilder;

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

// A chasing fighter 15 behind the player: its chase distance, so its
// formation offset starts at zero and it flies between the player and the
// chase camera.
Enemy* spawn_chaser() {
  const Player* p = get_player(-1);
  return spawn(ENE_ID_F15E, ENE_ATTR_PURSUIT | ENE_ATTR_INDEPEND,
               Vector3f(p->pos.x, p->pos.y, p->pos.z + 15.0f));
}

ReplayBuilder steady(int frames, float throttle, u32 sw = 0) {
  ReplayBuilder b;
  for (int f = 0; f < frames; ++f) b.frame(sw, 0.0f, 0.0f, throttle);
  return b;
}

class CloseCombatPlay : public PlayEnv {
 protected:
  void SetUp() override {
    PlayEnv::SetUp();
    if (IsSkipped()) return;
    PlayHarness::begin_game(0, 1);
    // What the game's start step opens besides: the chase camera, the
    // stage's terrain and sky, the effects; and the machines' models.
    entry_task_game_camera(0);
    entry_task_oso(0);
    entry_task_particle(0);
    entry_task_effect(0);
    entry_task_scene(0);
    for (OBJSET_INDEX set : {OBJSET_ACF14, OBJSET_ACENM, OBJSET_ENM})
      if (!is_objset_available(set)) load_objset(set);
    // Into flight first: the entry and its invincibility. The main mode
    // goes into the game, so the start-up's screens leave the picture.
    PlayHarness::run(150, [](int) {
      let_play();
      if (get_main_mode() != MM_GAME) get_main_mode_work()->mode_req = MM_GAME;
    });
    ASSERT_EQ(get_main_mode(), MM_GAME);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    if (THD t = find_task_uid(GAME_CAMERA_UID)) close_task(t);
    if (THD t = find_task_uid(EFC_OSO_TASK_UID)) close_task(t);
    for (int tid : {TID_SCENE, TID_EFFECT, TID_PARTICLE, TID_OSO})
      if (THD t = find_task_tid(tid)) close_task(t);
    if (PlayHarness::game_tasks_open()) PlayHarness::end_game();
    PlayEnv::TearDown();
  }
};

TEST_F(CloseCombatPlay, TheChaserWeavesBehindAndFiresItsBursts) {
  ASSERT_TRUE(PlayHarness::replay(steady(600, 0.0f)));
  Enemy* e = spawn_chaser();
  ASSERT_NE(e, nullptr);
  float min_x = 1e9f, max_x = -1e9f;
  int behind = 0, run = 0, rest = 0;
  std::set<BLTH> shells;
  std::vector<int> bursts, rests;  // lengths in frames
  bool pictured = false;
  // Nine seconds: short of the ten after which it breaks off by itself.
  PlayHarness::run(540, [&](int) {
    let_play();
    const Player* p = get_player(-1);
    if (!(e->pursuit.flag & PUR_OPEN)) return;
    const float dx = e->pos.x - p->pos.x;
    min_x = std::min(min_x, dx);
    max_x = std::max(max_x, dx);
    behind += e->pos.z > p->pos.z;
    if (e->flag.shot_vulcan) {
      if (run == 0 && !bursts.empty()) rests.push_back(rest);
      ++run;
      rest = 0;
      if (!pictured && run == 15 && bursts.size() == 1) {
        keep_screenshot("close_combat_chaser.bmp");
        pictured = true;
      }
    } else {
      if (run > 0) bursts.push_back(run);
      run = 0;
      ++rest;
    }
    BLTH h = 0;
    get_bullet_list(&h, BLT_MASK_ENEMY);
    for (; h; h = get_bullet_next(h, BLT_MASK_ENEMY)) shells.insert(h);
  });
  EXPECT_GT(behind, 500);
  EXPECT_GT(max_x - min_x, 4.0f) << "it weaves";
  EXPECT_TRUE(pictured);
  // Half a second of fire, then two seconds of rest (the rest counts only
  // while the gun may fire, so it can only be longer).
  ASSERT_GE(bursts.size(), 3u);
  for (int b : bursts) {
    EXPECT_GE(b, 29);
    EXPECT_LE(b, 30);
  }
  for (int r : rests) EXPECT_GE(r, 120);
  EXPECT_FALSE(shells.empty()) << "the bursts put shells into the bullet pool";
}

// The boost latch lets go after three seconds at full speed; a player who
// pulls the throttle back a moment and pushes it again boosts on. Top speed
// summed over boosts less than four seconds apart counts for the chaser.
TEST_F(CloseCombatPlay, TopSpeedHeldBeyondFiveSecondsMakesItPullAway) {
  ReplayBuilder b;
  for (int f = 0; f < 900; ++f) {
    const int k = f % 240;
    b.frame(0, 0.0f, 0.0f, k >= 236 ? 0.6f : -1.0f);  // full forward, pulled back for 4 frames
  }
  ASSERT_TRUE(PlayHarness::replay(b));
  Enemy* e = spawn_chaser();
  ASSERT_NE(e, nullptr);
  const i32 id = e->id;
  int top = 0, spells = 0, top_at_pull = -1, gone_frame = -1;
  float cnt_at_pull = -1.0f;
  bool was_top = false, pictured = false;
  PlayHarness::run(900, [&](int f) {
    let_play();
    const Player* p = get_player(-1);
    const Enemy* c = find_enemy(get_enemy_ctrl(), id);
    if (!c || !(c->pursuit.flag & PUR_OPEN)) {
      if (gone_frame < 0 && top_at_pull >= 0) gone_frame = f;
      return;
    }
    if (top_at_pull < 0) {
      top += p->flag.top_speed;
      spells += p->flag.top_speed && !was_top;
      if (c->pursuit.flag & PUR_PULL_AWAY) {
        top_at_pull = top;
        cnt_at_pull = c->pursuit.cnt;
      }
    } else if (!pictured && c->pursuit.z_dist > 35.0f) {
      keep_screenshot("close_combat_pullaway.bmp");
      pictured = true;
    }
    was_top = p->flag.top_speed;
  });
  ASSERT_GE(top_at_pull, 0) << "it pulls away";
  EXPECT_GE(spells, 2) << "the latch let go in between";
  EXPECT_GT(top_at_pull, 300) << "not before five seconds of top speed";
  EXPECT_LE(top_at_pull, 302);
  EXPECT_LT(cnt_at_pull, 10.0f) << "the throttle, not the chase time";
  EXPECT_GE(gone_frame, 0) << "and leaves for good";
  EXPECT_TRUE(pictured);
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
  bool rolled = false, overshot = false, pictured = false;
  PlayHarness::run(400, [&](int) {
    let_play();
    const Player* p = get_player(-1);
    rolled = rolled || p->mnv == PLY_MNV_ROLLING;
    const Enemy* c = find_enemy(get_enemy_ctrl(), id);
    if (!c || !(c->pursuit.flag & PUR_OVERSHOOT)) return;
    overshot = overshot || rolled;
    if (!pictured && c->pos.z < p->pos.z) {
      keep_screenshot("close_combat_overshoot.bmp");
      pictured = true;
    }
  });
  EXPECT_TRUE(rolled);
  EXPECT_TRUE(overshot);
  EXPECT_TRUE(pictured) << "it passes the player";
}

TEST_F(CloseCombatPlay, AKalderStartWithAFullGaugeLocksSeveralAndOneVolleyDestroysThem) {
  std::vector<i32> ids;
  for (int k = 0; k < 4; ++k) {
    // LOC: placed relative to the player at activation.
    Enemy* e = spawn(ENE_ID_F15E, ENE_ATTR_LOC | ENE_ATTR_INDEPEND,
                     Vector3f(-9.0f + 6.0f * float(k), 0.0f, -150.0f));
    ASSERT_NE(e, nullptr);
    e->vital = 1;
    ids.push_back(e->id);
  }
  // The KALDER switch (its raw input bit) held for 2 s, then let go.
  ASSERT_TRUE(PlayHarness::replay(steady(120, 0.0f, IO_RAW_PUSH3).frame(0, 0, 0, 0)));
  get_player(-1)->kalder_power = 1.0f;  // a full gauge to start with
  int kalder_frames = 0, locked_at_end = -1, volley_frames = 0, end_frame = -1;
  float slowest = 1.0f;
  std::set<i32> volley_targets, downed;
  std::set<BLTH> seen;
  bool pictured = false;
  PlayHarness::run(300, [&](int f) {
    let_play();
    const Player* q = get_player(-1);
    kalder_frames += q->flag.kalder;
    slowest = std::min(slowest, get_global_time_ratio());
    EnemyCtrl* ecw = get_enemy_ctrl();
    int locked = 0;
    for (i32 id : ids) {
      const Enemy* e = find_enemy(ecw, id);
      locked += e && e->flag.lockon;
    }
    if (q->flag.kalder && locked == int(ids.size()) && !pictured) {
      keep_screenshot("close_combat_kalder.bmp");
      pictured = true;
    }
    if (q->flag.kalder_last && !q->flag.kalder) {
      end_frame = f;
      locked_at_end = locked;
    }
    // The volley's missiles, and the frames they leave in.
    int fresh = 0;
    BLTH h = 0;
    get_bullet_list(&h, BLT_MASK_PLAYER);
    for (; h; h = get_bullet_next(h, BLT_MASK_PLAYER)) {
      if (!is_bullet_in_all(h) || !seen.insert(h).second) continue;
      ++fresh;
      volley_targets.insert(get_bullet_lockid(h));
    }
    volley_frames += fresh > 0;
    if (end_frame >= 0 && f == end_frame + 20) keep_screenshot("close_combat_volley.bmp");
    for (int i = 0; ecw && i < ecw->down_count; ++i) downed.insert(ecw->down_enemy[i]);
  });
  EXPECT_GT(kalder_frames, 60);
  EXPECT_LE(kalder_frames, 200) << "a full gauge lasts 200 frames at most";
  EXPECT_FLOAT_EQ(slowest, 0.25f);
  EXPECT_FALSE(get_player(-1)->flag.kalder);
  EXPECT_TRUE(pictured) << "every target locked during the mode";
  EXPECT_EQ(locked_at_end, int(ids.size()));
  EXPECT_EQ(volley_frames, 1) << "one volley";
  // Ours among them (the stage's own enemies can be locked as well).
  for (i32 id : ids) EXPECT_TRUE(volley_targets.count(id)) << std::hex << id;
  for (i32 id : ids) EXPECT_TRUE(downed.count(id)) << std::hex << id;
}

}  // namespace
