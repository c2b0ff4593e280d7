// The KALDER mode: start, drain, release, loss of control, the volley at
// its end, the gauge's sounds and regrowth, the global time ratio and the
// top-speed moment.
#include <gtest/gtest.h>

#include "core/pause.h"
#include "player/arms_env.h"
#include "player/flight.h"
#include "player/kalder.h"
#include "player/player_state.h"

namespace {

class Kalder : public ArmsEnv {
 protected:
  void SetUp() override {
    ArmsEnv::SetUp();
    set_current_player(0);
    p = get_player(0);
    p->flag.current = 1;
    init_player_flight_param(p);
    p->stat = p->stat_last = PLY_STAT_INPUT;
    p->flag.playable = 1;
    p->power = 0.0f;
    p->speed_ratio = 0.0f;
  }
  // One frame with the KALDER switch held (pressed on its first frame).
  void kframe(bool held, bool pressed = false) {
    const u32 now = held ? u32(SW_KALDER) : 0u, trg = pressed ? u32(SW_KALDER) : 0u;
    buttons(trg, now);
    ctrl_player_action_current(p);
    frame(trg, now);
    ctrl_global_time(nullptr);  // the ratio asked for applies from here
  }
  // Starts the mode with a full gauge and two locked targets; returns the
  // frames until it ended (the end frame counted), or -1.
  int run_until_end(int release_at, int limit = 400) {
    p->kalder_power = 1.0f;
    add_target(0x100, 1);
    add_target(0x101, 1);
    for (int f = 1; f <= limit; ++f) {
      kframe(f < release_at, f == 1);
      if (f == 1) {
        EXPECT_TRUE(played(SE_KDX_START) && played(SE_KDX_LOOP));
      }
      if (!p->flag.kalder) return f;
    }
    return -1;
  }
  Player* p = nullptr;
};

struct EndCase {
  int release_at;  // frame the switch is let go (a large value: never)
  int frames;      // frames the mode lasts, its end frame included
  int sound;
};
class KalderEnd : public Kalder, public ::testing::WithParamInterface<EndCase> {};

TEST_P(KalderEnd, EndsWithItsSoundAndOneVolley) {
  const EndCase& c = GetParam();
  EXPECT_EQ(run_until_end(c.release_at), c.frames);
  EXPECT_TRUE(played(c.sound));
  EXPECT_EQ(live_player_shots(), 2) << "every locked target gets its missile";
  EXPECT_FLOAT_EQ(get_global_time_ratio(), p->prm.gtr_cf) << "the end frame still runs slowed";
  kframe(false);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), 1.0f) << "full pace from the next frame";
}

INSTANTIATE_TEST_SUITE_P(Table, KalderEnd,
                         ::testing::Values(EndCase{100000, 200, SE_KDX_END},  // held: the gauge runs out
                                           EndCase{10, 62, SE_KDX_END_RELEASE},  // released early: to the 1 s mark
                                           EndCase{120, 120, SE_KDX_END_RELEASE}));

TEST_F(Kalder, TimeRunsAtAQuarterDuringTheModeThenAtFullPace) {
  p->kalder_power = 1.0f;
  kframe(true, true);
  EXPECT_TRUE(p->flag.kalder);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), p->prm.gtr_cf);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), 0.25f);
  EXPECT_TRUE(is_player_kalder_mode_edge());
  EXPECT_FLOAT_EQ(get_player_kalder_move_ratio(), p->prm.kldr_mv_rt);
  kframe(true);
  EXPECT_FALSE(is_player_kalder_mode_edge());
  p->flag.playable = 0;
  kframe(true);
  EXPECT_FALSE(p->flag.kalder);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), p->prm.gtr_cf) << "the end frame runs slowed";
  EXPECT_FLOAT_EQ(get_player_kalder_move_ratio(), 1.0f);
  kframe(true);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), 1.0f);
}

// The volley is asked for in the crash frame; the weapons launch nothing
// for a seat that cannot play (their own rule).
TEST_F(Kalder, ACrashInTheModeEndsItInTheSameFrameAndAsksForTheVolley) {
  p->kalder_power = 1.0f;
  kframe(true, true);
  kframe(true);
  ASSERT_TRUE(p->flag.kalder);
  p->stat = PLY_STAT_CRASH;
  p->flag.playable = 0;  // the crash takes control away
  buttons(0, SW_KALDER);
  ctrl_player_action_current(p);
  EXPECT_FALSE(p->flag.kalder);
  EXPECT_TRUE(get_arms_work(0)->work[ARMS_TYPE_MISSILE].shot_all);
  frame(0, SW_KALDER);
  EXPECT_TRUE(played(SE_KDX_END));
}

TEST_F(Kalder, APartFilledGaugeOnlyPlaysTheRefusalOnAFreshPress) {
  p->kalder_power = 0.7f;
  kframe(true, true);
  EXPECT_FALSE(p->flag.kalder);
  EXPECT_TRUE(played(SE_KDX_REFUSED));
  kframe(true);
  EXPECT_FALSE(played(SE_KDX_REFUSED)) << "holding does not repeat it";
  p->kalder_power = 1.0f;
  p->stat = PLY_STAT_HIT;
  kframe(true, true);
  EXPECT_FALSE(p->flag.kalder) << "only while flying";
}

TEST_F(Kalder, TheGainBankedDuringTheModeArrivesOnlyAtItsEnd) {
  p->kalder_power = 1.0f;
  kframe(true, true);
  add_player_kalder_power_bfu(0.3f);
  kframe(true);
  EXPECT_NEAR(p->kalder_power, 1.0f - 2 * 0.005f, 1e-5f);
  EXPECT_FLOAT_EQ(p->kalder_power_bfu, 0.3f);
  p->flag.playable = 0;
  kframe(false);
  EXPECT_NEAR(p->kalder_power, 1.0f - 3 * 0.005f + 0.015f, 1e-5f) << "only what fits: the gauge is full";
  EXPECT_FLOAT_EQ(p->kalder_power_bfu, 0.0f);
}

struct GainCase {
  float gauge, add;
  int sound;  // 0: none
};
class KalderGain : public Kalder, public ::testing::WithParamInterface<GainCase> {};

TEST_P(KalderGain, TheSoundIsOfWhatFits) {
  const GainCase& c = GetParam();
  p->kalder_power = c.gauge;
  clear_sounds();
  add_player_kalder_power(c.add);
  frame();
  EXPECT_FLOAT_EQ(p->kalder_power, std::min(c.gauge + c.add, 1.0f));
  for (int s : {SE_KDX_GAIN_BIG, SE_KDX_GAIN_MID, SE_KDX_GAIN_SMALL}) EXPECT_EQ(played(s), s == c.sound) << s;
}

INSTANTIATE_TEST_SUITE_P(Table, KalderGain,
                         ::testing::Values(GainCase{0.8f, 0.5f, SE_KDX_GAIN_SMALL}, GainCase{0.0f, 0.9f, SE_KDX_GAIN_BIG},
                                           GainCase{0.0f, 0.5f, SE_KDX_GAIN_MID}, GainCase{0.95f, 0.5f, 0},
                                           GainCase{0.2f, 0.05f, 0}));

TEST_F(Kalder, TheGaugeRegrowsWithThrottleOnlyWhilePlayable) {
  struct Case {
    float power;
    bool playable;
    float per_frame;
  } cases[] = {{0.0f, true, 0.03f / 60.0f}, {1.0f, true, 0.04f / 60.0f}, {-0.5f, true, 0.0f}, {1.0f, false, 0.0f}};
  for (const Case& c : cases) {
    p->kalder_power = 0.5f;
    p->power = c.power;
    p->flag.playable = c.playable;
    ctrl_player_action_current(p);
    EXPECT_NEAR(p->kalder_power - 0.5f, c.per_frame, 1e-7f) << c.power;
  }
  p->kalder_power = 0.9999f;
  p->flag.playable = 1;
  p->power = 1.0f;
  ctrl_player_action_current(p);
  EXPECT_FLOAT_EQ(p->kalder_power, 1.0f) << "capped";
  set_player_kalder_power(3.0f);
  EXPECT_FLOAT_EQ(p->kalder_power, 1.0f);
  set_player_kalder_power(-1.0f);
  EXPECT_FLOAT_EQ(p->kalder_power, 0.0f);
}

TEST_F(Kalder, TopSpeedAfterHalfASecondStartsTheShockWaveOnce) {
  ctrl_player_action_current(p);  // below top speed: the wait is set
  p->speed_ratio = 1.0f;
  int requests = 0, at = -1;
  for (int f = 1; f <= 60; ++f) {
    ctrl_player_action_current(p);
    if (p->flag.boost_sw_req) {
      ++requests;
      at = f;
      EXPECT_FLOAT_EQ(p->shake, 1.0f);
    }
  }
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(at, 30);
  EXPECT_TRUE(p->flag.top_speed);
  p->speed_ratio = 0.5f;
  for (int f = 0; f < 60; ++f) ctrl_player_action_current(p);
  EXPECT_FALSE(p->flag.top_speed);
  EXPECT_FLOAT_EQ(p->shake, 0.0f) << "decayed below 0.003";
}

TEST_F(Kalder, TheRivalMirrorsTheLinkAndNeverRequestsAPulse) {
  Player* r = get_player(1);
  r->flag.current = 0;
  r->speed_ratio = 1.0f;
  for (int f = 0; f < 40; ++f) ctrl_player_action_rival(r);
  EXPECT_TRUE(r->flag.top_speed);
  EXPECT_FALSE(r->flag.kalder) << "no linked game: the flag stays as it was";
}

}  // namespace
