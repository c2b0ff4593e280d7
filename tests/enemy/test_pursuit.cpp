// The chasing enemy and the decoys: the state test, the overshoot and its
// leaving or re-entry, the gun bursts, the radio steps, the calls of the
// player's throttle rule, and the release order of a FLARE bomber's flares.
#include <gtest/gtest.h>

#include <cmath>

#include "enemy/enemy_move.h"
#include "enemy/enemy_pursuit.h"
#include "player/arms_env.h"
#include "player/flight.h"
#include "player/player_damage.h"
#include "player/player_state.h"

namespace {

// Puts one current player with an identity matrix beside enemies the tests build and step by hand.
// Tests set flags, counters or positions directly, call a single step of the chase, and read the
// pursuit flags back; the pursuer registered in the enemy task is the one the public calls act on.
class Pursuit : public ArmsEnv {
 protected:
  void SetUp() override {
    ArmsEnv::SetUp();
    set_current_player(0);
    p = get_player(0);
    p->flag.current = 1;
    init_player_flight_param(p);
    p->stat = p->stat_last = PLY_STAT_INPUT;
    p->mat.setIdentity();
  }
  // An enemy in the task's list that the task itself does not run (not
  // activated), driven by hand.
  Enemy* add_enemy(int kind, u32 attr, const Vector3f& pos) {
    // Tests keep the returned pointer while adding more enemies, so the list must not move its
    // elements when it grows.
    EnemyCtrl* ecw = get_enemy_ctrl();
    ecw->list->emplace_back();
    Enemy& e = ecw->list->back();
    // The size is taken after the insertion, so the first enemy gets 0x301. Ids stay distinct as
    // long as nothing is removed in between.
    e.id = 0x300 + int(ecw->list->size());
    e.ene_id = kind;
    e.info = get_ene_info(kind);
    e.vital = e.info->vital;
    e.data_flag = i32(attr);
    e.pos = pos;
    e.passage = 1.0f;
    e.flag.open = 1;
    e.coli_size = (kind == ENE_ID_AIM9 || kind == ENE_ID_AIMX) ? 2.0f : 4.0f;
    e.mat.setIdentity();
    return &e;
  }
  // Places the chaser z behind the player's position and registers it as the task's pursuer before
  // its chase state is set up. A later chaser takes over that place, so the public calls then act
  // on the new one.
  Enemy* add_chaser(int kind, float z) {
    Enemy* e = add_enemy(kind, ENE_ATTR_PURSUIT, Vector3f(p->pos.x, p->pos.y, p->pos.z + z));
    get_enemy_ctrl()->pursuit = e;
    init_enemy_pursuit(e);
    return e;
  }
  // Looks through the queued sound requests and passes over cancelled ones. Requests pile up, so
  // clear_sounds has to come before the step under test.
  static bool requested(int code) {
    const SoundWork* w = get_sound_work();
    for (int i = 0; i < w->se_req_count; ++i)
      if (w->se_req_buf[i].code == code && !w->se_req_buf[i].cancel) return true;
    return false;
  }
  Player* p = nullptr;
};

// One row of the state test: the chaser's kind, its time count and depth, the flags that must all
// be up afterwards and those that must all be down.
struct StateCase {
  int kind;
  float cnt, z;
  u32 set, clear;
};
class PursuitState : public Pursuit, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PursuitState, TheStateTestBreaksOffByTimeAndDistance) {
  const StateCase& c = GetParam();
  Enemy* e = add_chaser(c.kind, 0.0f);
  e->pursuit.cnt = c.cnt;
  // The depth is written after add_chaser because the chase set-up may place the enemy itself; the
  // row's value has to be the one the state test sees.
  e->pos.z = c.z;
  check_enemy_pursuit_state(e);
  EXPECT_EQ(e->pursuit.flag & c.set, c.set);
  EXPECT_EQ(e->pursuit.flag & c.clear, 0u);
}

// A fighter at count 11 pulls away from depth 12 but overshoots from depth 5, and at count 9 it
// does neither, so time opens the break-off and depth picks its kind. A missile overshoots at
// depth 2 after a count of only 1, and at count 11 from depth 30 it pulls away.
INSTANTIATE_TEST_SUITE_P(
    Table, PursuitState,
    ::testing::Values(StateCase{ENE_ID_F15E, 11.0f, 12.0f, PUR_PULL_AWAY | PUR_AWAY, PUR_OVERSHOOT},
                      StateCase{ENE_ID_F15E, 11.0f, 5.0f, PUR_OVERSHOOT | PUR_AWAY, PUR_PULL_AWAY},
                      StateCase{ENE_ID_F15E, 9.0f, 5.0f, 0, PUR_OVERSHOOT | PUR_PULL_AWAY | PUR_AWAY},
                      StateCase{ENE_ID_AIM9, 1.0f, 2.0f, PUR_OVERSHOOT | PUR_AWAY, PUR_PULL_AWAY},
                      StateCase{ENE_ID_AIM9, 11.0f, 30.0f, PUR_PULL_AWAY | PUR_AWAY, PUR_OVERSHOOT}));

TEST_F(Pursuit, AMissileChaserThatOvershootsLeavesForGoodOffScreen) {
  Enemy* e = add_chaser(ENE_ID_AIM9, 1.0f);
  e->pos.z = 2.0f;
  check_enemy_pursuit_state(e);
  ASSERT_TRUE(e->pursuit.flag & PUR_OVERSHOOT);
  // Position and screen position are both written by hand, since no drawing step projects the
  // enemy here. With PUR_AWAY up from the state test, going off to the side ends the chase for
  // good: PUR_BYE and not PUR_REENT.
  e->pos = Vector3f(p->pos.x + 300.0f, p->pos.y, -20.0f);
  e->pos2d = Vector3f(600.0f, 0.0f, -30.0f);
  EXPECT_TRUE(mnv_enemy_pursuit(e, 1.0f));
  EXPECT_TRUE(e->pursuit.flag & PUR_BYE);
  EXPECT_FALSE(e->pursuit.flag & PUR_REENT);
  EXPECT_FALSE(ctrl_enemy_pursuit(e)) << "the enemy is closed";
}

TEST_F(Pursuit, AFighterOvershootingWithoutAwayReEntersAfterTwoSeconds) {
  Enemy* e = add_chaser(ENE_ID_F15E, 15.0f);
  // This call raises PUR_OVERSHOOT without PUR_AWAY, and that missing flag is what makes the
  // fighter come back instead of leaving.
  set_overshoot_pursuit_enemy();
  ASSERT_TRUE(e->pursuit.flag & PUR_OVERSHOOT);
  EXPECT_FALSE(e->pursuit.flag & PUR_AWAY);
  e->pursuit.z_dist = -25.0f;
  e->pos = Vector3f(p->pos.x + 300.0f, p->pos.y, -20.0f);
  e->pos2d = Vector3f(600.0f, 0.0f, -30.0f);
  EXPECT_FALSE(mnv_enemy_pursuit(e, 1.0f)) << "waiting to re-enter";
  EXPECT_TRUE(e->pursuit.flag & PUR_REENT);
  EXPECT_FLOAT_EQ(e->pursuit.reent_cnt, 2.0f);
  EXPECT_FALSE(e->flag.disp);
  int frames = 0;
  // The wait of 2.0 s runs down by 1/60 s a call, which gives the 120 frames below. The limit of
  // 200 ends the loop if the count never falls.
  while (e->pursuit.reent_cnt > 0.0f && frames < 200) {
    EXPECT_TRUE(ctrl_enemy_pursuit(e));
    ++frames;
  }
  EXPECT_EQ(frames, 120);
  // The start beside the player, then the same step's motion.
  const float br = e->pursuit.break_rz;
  // The sign of break_rz, read before this call, picks the side of the new start: negative gives
  // 50 to the left in x, anything else 50 to the right, in both cases 15 behind the player.
  init_enemy_pursuit(e);
  EXPECT_NEAR(std::fabs(e->pos.x - p->pos.x), 50.0f, 1e-4f);
  EXPECT_NEAR(e->pos.x - p->pos.x, br < 0.0f ? -50.0f : 50.0f, 1e-4f);
  EXPECT_NEAR(e->pos.z - p->pos.z, 15.0f, 1e-4f);
  // The start was checked by calling the set-up directly; with PUR_REENT raised again the chase
  // step makes the re-entry on its own. It shows the enemy, drops the waiting and overshoot flags
  // and marks it as not to be damaged.
  e->pursuit.flag |= PUR_REENT;
  EXPECT_TRUE(ctrl_enemy_pursuit(e));
  EXPECT_TRUE(e->pursuit.flag & PUR_REENT_NODMG);
  EXPECT_TRUE(e->pursuit.flag & PUR_OPEN);
  EXPECT_FALSE(e->pursuit.flag & (PUR_REENT | PUR_OVERSHOOT));
  EXPECT_TRUE(e->flag.disp);
}

// The chase step replaces the path steps but keeps the engine hum and the
// fly-by of the internal step.
TEST_F(Pursuit, AChaserHumsByItsKindAndSoundsItsFlyBy) {
  // Each row names the hum that kind must request and the other kind's hum, which must stay
  // silent.
  const struct {
    int kind, hum, other;
  } cases[] = {{ENE_ID_F15E, 0x10103, 0x10104}, {ENE_ID_AIM9, 0x10104, 0x10103}};
  for (auto c : cases) {
    SCOPED_TRACE(c.kind);
    Enemy* e = add_chaser(c.kind, 15.0f);
    // add_enemy leaves the enemy unactivated, so the flags the task would set are raised here
    // before the full enemy step is called.
    e->flag.action = e->flag.disp = 1;
    clear_sounds();
    ctrl_enemy(get_enemy_ctrl(), e);
    ASSERT_TRUE(e->flag.open && !e->flag.close);
    EXPECT_TRUE(requested(c.hum));
    EXPECT_FALSE(requested(c.other));
    EXPECT_TRUE(e->sehd_engine);
    EXPECT_FALSE(requested(0x10066));
    // Last frame on the far side of a fly-by depth.
    e->pos2d.z = e->pos2d.z < 0.0f ? 1.0f : -20.0f;
    // Emptied again so that the fly-by found below can only come from the second step.
    clear_sounds();
    ctrl_enemy(get_enemy_ctrl(), e);
    EXPECT_TRUE(requested(0x10066));
    // Removes this chaser so that the next row starts with an empty list; e must not be used after
    // this.
    get_enemy_ctrl()->list->clear();
  }
}

TEST_F(Pursuit, AFighterFiresHalfASecondEveryTwoSeconds) {
  // The player ahead of the camera, the chaser between: the gun may fire.
  p->pos = Vector3f(0.0f, 0.0f, -200.0f);
  Enemy* e = add_chaser(ENE_ID_F15E, 15.0f);
  e->pursuit.flag &= ~PUR_GREETING;
  std::string pattern;
  // 330 frames take in two whole rounds of fire and rest and the start of a third. The greeting
  // flag and the break-off count are reset after each frame so that neither ends the pattern.
  for (int f = 0; f < 330; ++f) {
    ASSERT_TRUE(ctrl_enemy_pursuit(e));
    e->pursuit.flag &= ~PUR_GREETING;
    e->pursuit.cnt = 0.0f;  // no break-off in this test
    pattern += e->flag.shot_vulcan ? '#' : '.';
  }
  // The first burst starts a frame late (the count starts at 0); then 30
  // frames of fire and 120 of rest.
  EXPECT_EQ(pattern.substr(0, 29), std::string(29, '#'));
  // The offsets add up from the short first burst: 29 + 120 = 149, then 149 + 30 = 179 and 179 +
  // 120 = 299, where the third burst begins.
  EXPECT_EQ(pattern.substr(29, 120), std::string(120, '.'));
  EXPECT_EQ(pattern.substr(149, 30), std::string(30, '#'));
  EXPECT_EQ(pattern.substr(179, 120), std::string(120, '.'));
  EXPECT_EQ(pattern[299], '#');
}

TEST_F(Pursuit, TheRadioStepsByTime) {
  p->flag.playable = 1;
  Enemy* e = add_chaser(ENE_ID_F15E, 15.0f);
  const struct {
    float t;
    int step;
  } cases[] = {{0.0f, 1}, {2.9f, 1}, {3.0f, 2}, {9.9f, 2}, {10.0f, 3}, {19.0f, 3}, {20.0f, 4}, {99.0f, 4}};
  for (const auto& c : cases) {
    // One enemy goes through the rows in rising time. The pairs 2.9 and 3.0, 9.9 and 10.0 show
    // that a step changes exactly when its time is reached.
    e->pursuit.local_cnt = c.t;
    ctrl_enemy_pursuit_caption(e);
    EXPECT_EQ(e->pursuit.caption, c.step) << c.t;
  }
  // A new chaser, because the first already stands at caption 4; this one starts at 0 and has to
  // stay there.
  Enemy* q = add_chaser(ENE_ID_F15E, 15.0f);
  q->pursuit.flag |= PUR_PULL_AWAY;
  ctrl_enemy_pursuit_caption(q);
  EXPECT_EQ(q->pursuit.caption, 0) << "silent while breaking off";
}

TEST_F(Pursuit, TheStateCodeAndThePublicCalls) {
  EXPECT_EQ(check_pursuit_enemy(nullptr), PUR_CODE_NONE);
  Enemy* e = add_chaser(ENE_ID_F15E, 15.0f);
  Vector3f at;
  EXPECT_EQ(check_pursuit_enemy(&at), PUR_CODE_FIGHTER);
  EXPECT_FLOAT_EQ(at.z, e->pos.z);
  set_overshoot_pursuit_missile();
  EXPECT_FALSE(e->pursuit.flag & PUR_CLOSE_TO) << "a fighter is no missile";
  // Once the fighter pulls away it no longer counts as a pursuer, though it is still registered.
  set_pullaway_pursuit_enemy();
  EXPECT_TRUE(e->pursuit.flag & PUR_PULL_AWAY);
  EXPECT_EQ(check_pursuit_enemy(nullptr), PUR_CODE_NONE);
  Enemy* m = add_chaser(ENE_ID_AIM9, 15.0f);
  EXPECT_EQ(check_pursuit_enemy(nullptr), PUR_CODE_MISSILE);
  // The missile call works only on a missile and raises the code by one; the fighter's call
  // further down leaves the missile alone.
  set_overshoot_pursuit_missile();
  EXPECT_EQ(check_pursuit_enemy(nullptr), PUR_CODE_MISSILE + 1);
  set_overshoot_pursuit_enemy();
  EXPECT_FALSE(m->pursuit.flag & PUR_OVERSHOOT);
}

// One row of the throttle rule. The three break-off flags are compared as a whole, so a flag the
// row does not name must be down.
struct ThrottleCase {
  int kind;
  bool top_speed, brake, rolling;
  int frames;
  u32 expect;
};
class PursuitThrottle : public Pursuit, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(PursuitThrottle, TheThrottleRuleMakesTheChaserBreakOff) {
  const ThrottleCase& c = GetParam();
  Enemy* e = add_chaser(c.kind, 15.0f);
  p->flag.top_speed = c.top_speed;
  p->power = c.brake ? -1.0f : 0.0f;
  p->mnv = c.rolling ? PLY_MNV_ROLLING : PLY_MNV_NON;
  p->sw_time = float(sec2frm(1.0f));  // no shock wave lately
  // The rule counts frames at top speed, so it is called once for each frame the row asks for.
  for (int f = 0; f < c.frames; ++f) ply_check_throttole_for_enemy(p);
  EXPECT_EQ(e->pursuit.flag & (PUR_PULL_AWAY | PUR_OVERSHOOT | PUR_CLOSE_TO), c.expect);
}

// A fighter needs more than 5 s at top speed: 300 frames do nothing and the 301st makes it pull
// away. A missile has given up by frame 121, just past 2 s. Braking alone changes nothing; braking
// in a roll makes a fighter overshoot, while a missile only gets PUR_CLOSE_TO.
INSTANTIATE_TEST_SUITE_P(Table, PursuitThrottle,
                         ::testing::Values(ThrottleCase{ENE_ID_F15E, true, false, false, 300, 0},
                                           ThrottleCase{ENE_ID_F15E, true, false, false, 301, PUR_PULL_AWAY},
                                           ThrottleCase{ENE_ID_AIM9, true, false, false, 121, PUR_PULL_AWAY},
                                           ThrottleCase{ENE_ID_F15E, false, true, true, 1,
                                                        PUR_OVERSHOOT | PUR_CLOSE_TO},
                                           ThrottleCase{ENE_ID_F15E, false, true, false, 1, 0},
                                           ThrottleCase{ENE_ID_AIM9, false, true, true, 1, PUR_CLOSE_TO}));

// The boost latch lets go after 3 s at full speed, so a fighter's 5 s are
// summed over boosts: a gap below top speed counts up to 4 s.
TEST_F(Pursuit, TopSpeedSpellsLessThanFourSecondsApartAddUp) {
  // The two spells make 150 + 151 = 301 frames, one over the fighter's limit. A gap of 240 frames
  // (4 s) keeps the first spell; at 241 it is dropped and the 151 left are too few.
  const struct {
    int gap;
    u32 expect;
  } cases[] = {{240, PUR_PULL_AWAY}, {241, 0}};
  for (const auto& c : cases) {
    Enemy* e = add_chaser(ENE_ID_F15E, 15.0f);
    // Both rows share one player, so the counts left by the first would otherwise carry into the
    // second.
    p->on_boost_cnt = p->inter_boost_cnt = 0;
    p->power = 1.0f;
    const auto hold = [&](bool top, int frames) {
      p->flag.top_speed = top;
      for (int f = 0; f < frames; ++f) ply_check_throttole_for_enemy(p);
    };
    hold(true, 150);
    hold(false, c.gap);
    hold(true, 151);
    EXPECT_EQ(e->pursuit.flag & PUR_PULL_AWAY, c.expect) << c.gap;
  }
}

// ---- Decoys.

class Decoys : public Pursuit {
 protected:
  // A B-52 with its 36 flares, as the cut loader makes them.
  void SetUp() override {
    // The base set-up comes first, since add_enemy needs the enemy task's list.
    Pursuit::SetUp();
    parent = add_enemy(ENE_ID_B52G, ENE_ATTR_FLARE, Vector3f(0.0f, 100.0f, -300.0f));
    parent->flare_num = parent->info->decoy->total;
    for (int k = 0; k < parent->flare_num; ++k) {
      Enemy* c = add_enemy(ENE_ID_DECOY, 0, parent->pos);
      // A child finds its parent by id. Its decoy_used holds its own place in the release order,
      // while the parent's counts the flares already released.
      c->watch = parent->id;
      c->decoy_used = k;
      c->flag.lockon_disable = 1;
      c->flag.disp = 0;
      kids.push_back(c);
    }
  }
  // One frame in list order: the parent's release step, then each child.
  void step() {
    // Counted up before the steps run, so the first frame is 1. A child is recorded once, in the
    // frame its stat turns to 3.
    ++now;
    EnemyCtrl* ecw = get_enemy_ctrl();
    ctrl_enemy_flare(ecw, parent);
    for (size_t k = 0; k < kids.size(); ++k) {
      const int before = kids[k]->stat;
      ctrl_enemy_decoy(ecw, kids[k]);
      if (before != 3 && kids[k]->stat == 3) released.push_back({int(k), now});
    }
  }
  Enemy* parent = nullptr;
  std::vector<Enemy*> kids;
  std::vector<std::pair<int, int>> released;  // child, frame
  int now = 0;
};

TEST_F(Decoys, TheFirstFlareIsTheOnlyLockablePartThenTheRestGoInThrees) {
  ASSERT_EQ(parent->info->decoy->shoot, 3);
  step();
  // The lock moves from the bomber to its first flare: the parent stops being lockable in the same
  // frame as child 0 becomes so.
  EXPECT_TRUE(parent->flag.lockon_disable);
  EXPECT_FALSE(kids[0]->flag.lockon_disable);
  for (size_t k = 1; k < kids.size(); ++k) EXPECT_TRUE(kids[k]->flag.lockon_disable);
  for (int f = 0; f < 30; ++f) step();
  EXPECT_TRUE(released.empty()) << "the first waits for the sight";
  kids[0]->flag.lockon = kids[0]->flag.locked = 1;
  // step() raises now before it works, so the lock takes effect in the next frame. With 31 steps
  // done, lock is 32.
  const int lock = now + 1;
  for (int f = 0; f < 80; ++f) step();
  ASSERT_GE(released.size(), 9u);
  EXPECT_EQ(released[0], std::make_pair(0, lock)) << "fully locked: released at once";
  EXPECT_EQ(released[1], std::make_pair(1, lock + 1));
  EXPECT_EQ(released[2], std::make_pair(2, lock + 1));
  // Then groups of three, each 18 frames after it was prepared.
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < 3; ++i) {
      // Each group waits 18 frames and the next is prepared one frame later, hence 19. With lock
      // at 32 the first group is prepared at 34 and goes at 52, the second at 53 and 71.
      const int prepared = lock + 2 + g * 19;
      EXPECT_EQ(released[size_t(3 + 3 * g + i)], std::make_pair(3 + 3 * g + i, prepared + 18)) << g << i;
    }
  // The parent's two numbers always add up to the 36 it started with.
  EXPECT_EQ(parent->decoy_used, int(released.size()));
  EXPECT_EQ(parent->flare_num, 36 - int(released.size()));
}

TEST_F(Decoys, AReleasedFlareBurnsOutAfterOneSecondWithoutScore) {
  step();
  kids[0]->flag.lockon = kids[0]->flag.locked = 1;
  step();
  ASSERT_EQ(kids[0]->stat, 3);
  EXPECT_TRUE(kids[0]->flag.disp);
  EXPECT_FALSE(kids[0]->flag.lockon_disable);
  const float y0 = kids[0]->pos.y;
  int frames = 0;
  while (kids[0]->vital > 0 && frames < 200) {
    // Only the flare is stepped, so the frames counted are its own burning time: 60 for the second
    // and one more in which its vital reaches 0.
    ctrl_enemy_decoy(get_enemy_ctrl(), kids[0]);
    ++frames;
  }
  EXPECT_EQ(frames, 61);
  EXPECT_FALSE(kids[0]->flag.hit_bullet) << "no bullet: no score at its end";
  EXPECT_NE(kids[0]->pos.y, y0);
}

TEST_F(Decoys, AChildWhoseParentIsGoneIsClosedUnlessReleased) {
  step();
  // Nothing was locked, so child 1 is still unreleased when its parent closes, and its step
  // answers false.
  parent->flag.close = 1;
  EXPECT_FALSE(ctrl_enemy_decoy(get_enemy_ctrl(), kids[1]));
}

}  // namespace
