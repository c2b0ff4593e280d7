/*
 * Checks the pause state machine and the global clock. Requests made with set_pause show in the
 * state only after the next check_pause, and a new clock ratio waits for ctrl_global_time in the
 * same way, so the tests alternate requests and control calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/pause.h"

namespace {

class GamePause : public ::testing::Test {
 protected:
  void SetUp() override {
    init_pause();
    enable_pause();
  }
  // One control call of the pause task; returns (paused, step frame).
  std::pair<bool, bool> pass() {
    check_pause();
    return {is_pause(), is_pause_coma()};
  }
};

TEST_F(GamePause, RequestsNeedTheFunctionEnabled) {
  disable_pause();
  EXPECT_EQ(set_pause(0), 0);
  pass();
  EXPECT_FALSE(is_pause());
  enable_pause();
  EXPECT_EQ(set_pause(0), 1);
  EXPECT_EQ(set_pause(7), 1);  // other modes do nothing
  EXPECT_TRUE(pass().first);
}

TEST_F(GamePause, StepRunsOneFrameThenPausesAgain) {
  set_pause(0);
  EXPECT_EQ(pass(), std::make_pair(true, false));
  set_pause(2);
  EXPECT_EQ(pass(), std::make_pair(false, true));  // the step frame runs
  EXPECT_EQ(pass(), std::make_pair(true, false));  // paused again
  EXPECT_EQ(pass(), std::make_pair(true, false));
}

TEST_F(GamePause, ReleaseDuringAStepFrameEndsThePause) {
  set_pause(0);
  pass();
  set_pause(2);
  pass();
  set_pause(1);
  EXPECT_EQ(pass(), std::make_pair(false, false));
  EXPECT_EQ(pass(), std::make_pair(false, false));
}

TEST_F(GamePause, ModeThreeToggles) {
  set_pause(3);
  EXPECT_TRUE(pass().first);
  set_pause(3);
  EXPECT_FALSE(pass().first);
  set_pause(3);
  EXPECT_TRUE(pass().first);
  // Disabling the function also ends a running pause, without a control call.
  disable_pause();
  EXPECT_FALSE(is_pause());
}

TEST(GlobalTime, RatioTakesEffectAtTheNextControlCall) {
  init_global_time();
  ctrl_global_time();
  EXPECT_FLOAT_EQ(get_global_time_ratio(), 1.0f);
  EXPECT_EQ(gtidf(), 1);
  set_global_time_ratio(0.5f);
  EXPECT_FLOAT_EQ(gtrdf(), 1.0f);
  std::vector<int> incs;
  // The clock stands at 1 and gains 0.5 per call. The increment is the number of whole frames
  // crossed: 1.5 gives 0, 2.0 gives 1, and so on up to 4.0.
  for (int i = 0; i < 6; ++i) {
    ctrl_global_time();
    incs.push_back(get_global_time_inc());
  }
  EXPECT_FLOAT_EQ(gtrdf(2.0f), 1.0f);
  EXPECT_EQ(incs, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  set_global_time_ratio(0.0f);
  ctrl_global_time();
  EXPECT_EQ(gtidf(), 0);
  EXPECT_FLOAT_EQ(get_global_time(), 4.0f);
}

}  // namespace
