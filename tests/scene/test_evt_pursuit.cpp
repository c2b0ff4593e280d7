// The two pursuit kinds over a scripted world: the pursuit motion, pursuit
// and kill across its stage change, missile kill's two legs and countdown.
// A slot closes when its event ends, and its work with it: every read of a
// slot's work is asserted open first, so a test that goes wrong fails and
// stops there, and the rest of the binary runs on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "event_world.h"

using evtw::Cabinet;
using evtw::world;

namespace {

constexpr int kClosed = -1000;  // the step of a slot that has closed

// The slot's step, kClosed once it has closed.
int step(EvtHd h) {
  const Evt* e = get_evt(h);
  return e ? e->step : kClosed;
}

int first_caption() { return world().captions.empty() ? -1 : world().captions.front(); }
int last_caption() { return world().captions.empty() ? -1 : world().captions.back(); }

class Pursuit : public evtw::WorldTest {
 protected:
  // The slot's work: only on a slot asserted open.
  EvtWk0* wk(EvtHd h) { return static_cast<EvtWk0*>(get_evt(h)->work); }
  void until_step(EvtHd h, int s, int limit = 1000) {
    for (int i = 0; i < limit && step(h) != kClosed && step(h) != s; ++i) cab.frame();
    ASSERT_EQ(step(h), s);
  }
};

TEST(PursuitFactor, ClosesAtHalfNearByFullFarBehindAndPushesAhead) {
  struct Case {
    float d, c, drive;
    bool push;
  };
  const Case cases[] = {
      {-20, 0.5f, 0, false}, {0, 0.5f, 0, false},  {29.9f, 0.5f, 0, false}, {-45, 0.75f, 0, false},
      {-70, 1.0f, 0, false}, {-300, 1.0f, 0, false}, {30, 0, 0, true},       {50, 0, -20, true},
  };
  for (const Case& k : cases) {
    float c = -1, drive = -1;
    bool push = false;
    evt_pursuit_factor(k.d, &c, &drive, &push);
    EXPECT_FLOAT_EQ(c, k.c) << k.d;
    EXPECT_FLOAT_EQ(drive, k.drive) << k.d;
    EXPECT_EQ(push, k.push) << k.d;
  }
}

TEST_F(Pursuit, TheMotionStopsClosingBeyond30AndPullsTheTargetBack) {
  world().stage_id = 6;
  evtw::FakeEnemy& t = world().add(20, ENE_ID_B2A);
  t.pos = Vector3f(0, 0, 80);  // 80 ahead of the player
  world().spd_ratio = 1.0f;
  world().base_spd = Vector3f(0, 0, 2);
  const EvtHd h = set_evt(EVT_ID_PURSUIT_AND_KILL);
  ASSERT_NO_FATAL_FAILURE(until_step(h, EVT_STEP_CTRL));
  EXPECT_TRUE(wk(h)->flag & EVT_WK0_CALC_PURSUIT);
  const float z0 = wk(h)->tgt[0].ofst.z;
  cab.frame();
  ASSERT_NE(get_evt(h), nullptr);
  // c = 0: neither the player's closing nor the base's z moves it; the drive
  // pulls it back by the excess over 30, and z_far pulls it on.
  EXPECT_FLOAT_EQ(wk(h)->tgt[0].ofst.z - z0, (30 - 80) + evt_a_prm.advance_rt);
  EXPECT_TRUE(wk(h)->flag & EVT_WK0_PUSH);
  EXPECT_EQ(world().enemy(20)->ofst.z, wk(h)->tgt[0].ofst.z);
}

// Pursuit and kill from stage 6 into stage 8, with a leg-1 clock of `secs`
// at the kill.
class PursuitAndKill : public Pursuit {
 protected:
  // Through leg 0 and the bomber's escape at the stage change; *out is the event.
  void into_leg1(bool in_sight, EvtHd* out) {
    world().stage_id = 6;
    evtw::FakeEnemy& t = world().add(20, ENE_ID_B2A);
    t.vital = 400;
    t.achd = 5;
    t.screen = Vector3f(0, 0, in_sight ? -100 : -5000);
    world().kind_vital = 1000;
    const EvtHd h = *out = set_evt(EVT_ID_PURSUIT_AND_KILL);
    ASSERT_NO_FATAL_FAILURE(until_step(h, EVT_STEP_CTRL));
    EXPECT_EQ(first_caption(), caption_code("M02C000"));
    cab.frame(10);
    ASSERT_NE(get_evt(h), nullptr);
    EXPECT_EQ(wk(h)->tgt[0].vital, 400);
    world().connect = true;
    cab.frame();
    ASSERT_EQ(step(h), 21);
    EXPECT_EQ(wk(h)->nb_dmg_pos, 2);
    EXPECT_FALSE(world().enemy(20)->wpncoli);
    const int holds = world().holds;
    cab.frame(30);
    EXPECT_EQ(world().holds, holds + 30) << "the stage change is held while it escapes";
    EXPECT_LT(world().enemy(20)->trnsl, 1.0f);
    // The escape ends in step 22, or straight in the rating when it lost the bomber.
    for (int i = 0; i < 200 && step(h) == 21; ++i) cab.frame();
    ASSERT_NE(get_evt(h), nullptr);
    EXPECT_NE(step(h), 21);
  }
};

TEST_F(PursuitAndKill, ACarriedChaseRatesByTheLegOneClock) {
  for (float secs : {14.9f, 15.0f}) {
    SCOPED_TRACE(secs);
    evtw::install();
    EvtHd h = -1;
    ASSERT_NO_FATAL_FAILURE(into_leg1(true, &h));
    ASSERT_EQ(step(h), 22);
    EXPECT_FALSE(wk(h)->flag & EVT_WK0_LOSE);
    // The next stage: the bomber is found again and re-placed.
    world().connect = false;
    world().stage_id = 8;
    world().enemy(20)->alive = false;
    evtw::FakeEnemy& t2 = world().add(21, ENE_ID_B2A);
    t2.vital = 1000;
    t2.achd = 6;
    cab.frame();
    ASSERT_EQ(step(h), EVT_STEP_START);
    EXPECT_EQ(get_evt(h)->time, 0.0f);
    cab.frame();
    ASSERT_EQ(step(h), EVT_STEP_CTRL);
    EXPECT_EQ(wk(h)->tgt[0].id, 21);
    EXPECT_EQ(wk(h)->round, 1);
    cab.frame();
    EXPECT_EQ(world().dmg_marks_set, 2) << "the damage marks go back on the model";
    cab.frame(3);
    EXPECT_EQ(world().enemy(21)->damage, 600) << "the vital lost in leg 0 is carried over";
    ASSERT_NE(get_evt(h), nullptr);
    EXPECT_GT(wk(h)->timer, 0.0f);
    world().down(21);
    cab.frame();
    ASSERT_EQ(step(h), EVT_STEP_RESULT);
    wk(h)->timer = secs;
    cab.frame(2);
    const EVT_RESULT_ESTIMATE want = secs < 15 ? EVT_RE_EXCELENT : EVT_RE_OK;
    EXPECT_EQ(get_evt_estimate(h), want);
    EXPECT_EQ(get_evt_result(h), EVT_RESULT_SUCCESS);
    EXPECT_EQ(last_caption(), caption_code("M02C028"));
    dest_event(cab.w);
    init_event(cab.w);
  }
}

TEST_F(PursuitAndKill, ABomberLostFromSightFailsWithListOneAndSendsTheLoseBit) {
  EvtHd h = -1;
  ASSERT_NO_FATAL_FAILURE(into_leg1(false, &h));
  ASSERT_EQ(step(h), EVT_STEP_RESULT) << "a single game fails at once";
  EXPECT_TRUE(wk(h)->flag & EVT_WK0_LOSE);
  EvtMissionInfo m;
  get_evt_mission_info(&m);
  EXPECT_TRUE(m.status & EVT_MS_LOSE);
  EXPECT_TRUE(m.status & 0x100);
  cab.frame(2);
  EXPECT_EQ(get_evt_result(h), EVT_RESULT_FAILED);
  EXPECT_EQ(last_caption(), caption_code("M01C024"));
  get_evt_mission_info(&m);
  EXPECT_EQ(m.status & 0x3F, EVT_MS_OPEN | EVT_MS_STARTED | EVT_MS_FAILED | EVT_MS_LOSE);
}

TEST_F(PursuitAndKill, AFinishedFirstStageEndsTheEvent) {
  world().stage_id = 8;
  world().trail = evtw::trail_with(3, 0);
  world().trail.stage[1].id = 7;
  world().trail.stage[1].stat = 0x80;
  const EvtHd h = set_evt(EVT_ID_PURSUIT_AND_KILL);
  cab.frame(3);
  EXPECT_EQ(get_evt(h), nullptr);
  EXPECT_EQ(world().opened, 0);
}

// ---- Missile kill.

class MissileKill : public Pursuit {
 protected:
  // Into leg 0 in stage 21 with three missiles; *out is the event.
  void leg0(EvtHd* out) {
    world().stage_id = 21;
    world().kind_vital = 100;
    for (int id : {30, 31, 32}) world().add(id, ENE_ID_CM);
    *out = set_evt(EVT_ID_MISSILE_KILL);
    ASSERT_NO_FATAL_FAILURE(until_step(*out, EVT_STEP_CTRL));
    EXPECT_EQ(world().scn_wait, 0);
  }
  // Through the boost and fade into stage 22 with three new missiles.
  void into_leg1(EvtHd h) {
    ASSERT_NO_FATAL_FAILURE(until_step(h, 23, 1000));
    EXPECT_FALSE(wk(h)->flag & EVT_WK0_BOOSTER);
    world().stage_id = 22;
    for (int id : {30, 31, 32}) world().enemy(id)->alive = false;
    for (int id : {40, 41, 42}) world().add(id, ENE_ID_CM);
    cab.frame(2);
    ASSERT_EQ(step(h), EVT_STEP_CTRL);
  }
};

TEST_F(MissileKill, LegZeroEndsAtThirtyPercentVital) {
  EvtHd h = -1;
  ASSERT_NO_FATAL_FAILURE(leg0(&h));
  world().enemy(30)->vital = 40;
  world().enemy(31)->vital = 30;
  world().enemy(32)->vital = 23;
  cab.frame(2);
  EXPECT_EQ(step(h), EVT_STEP_CTRL);
  world().enemy(32)->vital = 20;
  cab.frame();
  ASSERT_EQ(step(h), 21);
  EXPECT_EQ(wk(h)->round, 1);
  EXPECT_EQ(world().endup_scene, 1);
  // Every missile boosts away before the fade.
  ASSERT_NO_FATAL_FAILURE(until_step(h, 22, 1000));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wk(h)->hint[i].phase, 4);
  EXPECT_EQ(last_caption(), caption_code("M103002"));
}

// A missile still waiting to come in when its scene ends takes no time
// steps: the others boost away and the stage goes on without it.
TEST_F(MissileKill, AMissileThatNeverCameInHoldsNoStage) {
  EvtHd h = -1;
  ASSERT_NO_FATAL_FAILURE(leg0(&h));
  world().enemy(31)->passage = 0;
  for (int id : {30, 31, 32}) world().enemy(id)->vital = 20;
  cab.frame();
  ASSERT_EQ(step(h), 21);
  ASSERT_NO_FATAL_FAILURE(until_step(h, 22, 1000));
  EXPECT_EQ(wk(h)->hint[0].phase, 4);
  EXPECT_EQ(wk(h)->hint[2].phase, 4);
}

struct Leg1Case {
  float secs;
  bool all_down;
  EVT_RESULT_ESTIMATE es;
};

TEST_F(MissileKill, LegOneRatesAgainstTheClock) {
  for (const Leg1Case& c : {Leg1Case{19.9f, true, EVT_RE_EXCELENT}, Leg1Case{20.5f, true, EVT_RE_OK},
                            Leg1Case{29.99f, false, EVT_RE_FAILED}}) {
    SCOPED_TRACE(c.secs);
    evtw::install();
    EvtHd h = -1;
    ASSERT_NO_FATAL_FAILURE(leg0(&h));
    world().down(32);  // downed in leg 0
    for (int id : {30, 31}) world().enemy(id)->vital = 10;
    cab.frame(2);
    ASSERT_EQ(step(h), 21);
    ASSERT_NO_FATAL_FAILURE(into_leg1(h));
    EXPECT_EQ(world().enemy(42)->killed, 1) << "the missile downed in leg 0 goes again";
    EXPECT_EQ(world().enemy(42)->downed, 1);
    EXPECT_EQ(wk(h)->tgt[2].id, -1);
    EXPECT_EQ(world().scn_wait, 1);
    EXPECT_FALSE(get_evt(h)->flags.icon);
    if (c.all_down) {
      world().down(40);
      world().down(41);
      cab.frame();
      ASSERT_EQ(step(h), EVT_STEP_RESULT);
    } else {
      wk(h)->timer = c.secs;
      cab.frame();
      EXPECT_EQ(world().count(0x100E4), 1) << "the time-over sound";
      ASSERT_EQ(step(h), EVT_STEP_RESULT);
    }
    wk(h)->timer = c.secs;
    cab.frame(2);
    EXPECT_EQ(get_evt_estimate(h), c.es);
    int n = 0;
    for (; get_evt(h) && n < 20; ++n) cab.frame();
    EXPECT_LT(n, 20);
    for (int id : {40, 41}) EXPECT_FALSE(world().enemy(id)->alive);
    dest_event(cab.w);
    init_event(cab.w);
  }
}

// With none of the missiles left, the mission is won only where each was
// downed: missiles that flew off (gone without a kill by either seat) fail
// it, in the first leg and in the second.
TEST_F(MissileKill, NoMissileLeftIsAWinOnlyWhenEachWasDowned) {
  struct Case {
    bool leg1, downed;
    EVT_RESULT_ESTIMATE es;
  };
  for (const Case c : {Case{false, true, EVT_RE_EXCELENT}, Case{false, false, EVT_RE_FAILED},
                       Case{true, true, EVT_RE_EXCELENT}, Case{true, false, EVT_RE_FAILED}}) {
    SCOPED_TRACE(std::string("leg ") + (c.leg1 ? "1" : "0") + (c.downed ? ", downed" : ", flown off"));
    evtw::install();
    EvtHd h = -1;
    ASSERT_NO_FATAL_FAILURE(leg0(&h));
    std::vector<int> ids = {30, 31, 32};
    if (c.leg1) {
      world().down(32);  // downed in leg 0, so it goes again in leg 1
      for (int id : {30, 31}) world().enemy(id)->vital = 10;
      cab.frame(2);
      ASSERT_NO_FATAL_FAILURE(into_leg1(h));
      ids = {40, 41};
    }
    for (int id : ids) {
      if (c.downed)
        world().down(id);
      else
        world().fly_off(id);
    }
    cab.frame(3);
    EXPECT_EQ(get_evt_estimate(h), c.es);
    EXPECT_EQ(get_evt_result(h), c.downed ? EVT_RESULT_SUCCESS : EVT_RESULT_FAILED);
    dest_event(cab.w);
    init_event(cab.w);
  }
}

// Whether each missile was downed is its own kill's record, not a count of
// the pass's kills: legs of missiles downed and flown off in turns, a
// missile flown off in the pass where another main target is downed, a kill
// whose missile leaves the list only in the next pass.
TEST_F(MissileKill, EachMissileCountsAsDownedOnlyByItsOwnKill) {
  enum What { kDown, kDownStaying, kLeave, kFlyOff };
  struct Act {
    int id;
    What what;
  };
  using Pass = std::vector<Act>;
  struct Case {
    const char* name;
    int leg0_down;  // the missile downed in leg 0 before leg 1; -1: all in leg 0
    std::vector<Pass> passes;
    EVT_RESULT result;
  };
  constexpr int kOther = 50;  // a main target of the stage that is no missile
  const Case cases[] = {
      {"leg 0: downed, flown off, downed", -1, {{{30, kDown}}, {{31, kFlyOff}}, {{32, kDown}}}, EVT_RESULT_FAILED},
      {"leg 0: flown off as another main target is downed",
       -1,
       {{{kOther, kDown}, {30, kFlyOff}}, {{31, kDown}, {32, kDown}}},
       EVT_RESULT_FAILED},
      {"leg 0: downed and flown off in one pass", -1, {{{30, kDown}, {31, kFlyOff}}, {{32, kDown}}},
       EVT_RESULT_FAILED},
      {"leg 0: the last one flown off", -1, {{{30, kDown}, {31, kDown}}, {{32, kFlyOff}}}, EVT_RESULT_FAILED},
      {"leg 0: a kill that leaves the list a pass later",
       -1,
       {{{30, kDownStaying}}, {{30, kLeave}}, {{31, kDown}, {32, kDown}}},
       EVT_RESULT_SUCCESS},
      {"leg 0: all downed over two passes", -1, {{{30, kDown}, {32, kDown}}, {{31, kDown}}}, EVT_RESULT_SUCCESS},
      {"leg 1: downed and flown off in one pass", 32, {{{40, kDown}, {41, kFlyOff}}}, EVT_RESULT_FAILED},
      {"leg 1: flown off as another main target is downed",
       32,
       {{{kOther, kDown}, {41, kFlyOff}}, {{40, kDown}}},
       EVT_RESULT_FAILED},
      {"leg 1: the last one flown off", 30, {{{41, kDown}}, {{42, kFlyOff}}}, EVT_RESULT_FAILED},
      {"leg 1: a kill that leaves the list a pass later",
       30,
       {{{42, kDownStaying}}, {{42, kLeave}}, {{41, kDown}}},
       EVT_RESULT_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    evtw::install();
    world().add(kOther, ENE_ID(1));
    EvtHd h = -1;
    ASSERT_NO_FATAL_FAILURE(leg0(&h));
    if (c.leg0_down >= 0) {
      world().down(c.leg0_down);
      for (int id : {30, 31, 32})
        if (id != c.leg0_down) world().enemy(id)->vital = 10;
      cab.frame(2);
      ASSERT_NO_FATAL_FAILURE(into_leg1(h));
    }
    for (const Pass& pass : c.passes) {
      for (const Act& a : pass) {
        if (a.what == kDown || a.what == kDownStaying)
          world().down(a.id, a.what == kDownStaying);
        else
          world().fly_off(a.id);
      }
      cab.frame();
    }
    for (int i = 0; i < 5 && get_evt(h) && get_evt(h)->result == EVT_RESULT_SUSPEND; ++i) cab.frame();
    ASSERT_NE(get_evt(h), nullptr);
    EXPECT_EQ(get_evt_result(h), c.result);
    EXPECT_EQ(get_evt_estimate(h), c.result == EVT_RESULT_SUCCESS ? EVT_RE_EXCELENT : EVT_RE_FAILED);
    dest_event(cab.w);
    init_event(cab.w);
  }
}

TEST_F(MissileKill, TheCountdownTicksTheLastNineSeconds) {
  EvtHd h = -1;
  ASSERT_NO_FATAL_FAILURE(leg0(&h));
  for (int id : {30, 31, 32}) world().enemy(id)->vital = 10;
  cab.frame(2);
  ASSERT_NO_FATAL_FAILURE(into_leg1(h));
  wk(h)->timer = 20.95f;  // 9.05 left
  cab.frame();
  EXPECT_EQ(world().count(0x100E8), 1);
  cab.frame();
  EXPECT_EQ(world().count(0x100E8), 1) << "once per second";
  ASSERT_NE(get_evt(h), nullptr);
  wk(h)->timer = 22.0f;
  cab.frame();
  EXPECT_EQ(world().count(0x100E8), 2);
}

TEST(Countdown, ReadsSecondsAndMillisecondsAndTurnsRed) {
  char buf[32];
  evt_countdown_text(9.5f, buf, sizeof buf);
  EXPECT_STREQ(buf, "09\"500\n");
  evt_countdown_text(-1.0f, buf, sizeof buf);
  EXPECT_STREQ(buf, "00\"000\n");
  EXPECT_EQ(evt_countdown_color(10.5f, 1.0f), 0xFFFFFFFFu);
  EXPECT_EQ(evt_countdown_color(10.0f, 1.0f), 0xFFFFFF00u);
  EXPECT_EQ(evt_countdown_color(5.0f, 1.0f), 0xFFFF7F00u);
  EXPECT_EQ(evt_countdown_color(0.0f, 1.0f), 0xFFFF0000u);
  EXPECT_EQ(evt_countdown_color(0.0f, 0.0f), 0x00FF0000u);
}

TEST(EvtParams, TuningAccessPicksTheTableOfTheStage) {
  const EvtAParam a = evt_a_prm, cm = evt_cm_prm;  // the tables other tests read
  evtw::install();
  float v = 0;
  evtw::world().stage_id = 21;
  EXPECT_EQ(evts_param_z_ofst(nullptr, &v), 0);
  EXPECT_EQ(v, 400.0f);
  evtw::world().stage_id = 6;
  EXPECT_EQ(evts_param_trc_z(nullptr, &v), -15);
  EXPECT_EQ(v, -2.0f);
  const float k = 0.5f;
  evts_param_z_cf(&k, &v);
  EXPECT_EQ(v, 0.1f);
  EXPECT_EQ(evt_a_prm.z_cf, 0.5f);
  evt_a_prm = a;
  evt_cm_prm = cm;
  evtw::uninstall();
}

}  // namespace
