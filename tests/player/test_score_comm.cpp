// Collecting the partner's statistics against the link stand-in's peer.
#include "score_env.h"

namespace {

class ScoreComm : public ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    linkpeer::link(0x8, 0x8);
    get_game_mode_work()->flag |= GMW_FLAG_CLEAR_ALL;
  }
  // The peer answers the asked code with 100 + code, or stays silent.
  void run(int n, bool answer) {
    for (int i = 0; i < n; ++i) {
      if (answer) linkpeer::answer([](i32 code) { return UD32(100 + code); });
      ctrl_task();
    }
  }
};

TEST_F(ScoreComm, AllNineAnswersAreStoredInThePartnersRecord) {
  run(200, true);
  EXPECT_EQ(work()->comm_param_phase, 6);
  EXPECT_EQ(work()->comm_param_stat, 0x1FF);
  EXPECT_FALSE(is_comm_request_busy());
  const Score& p = rec(1);
  const u32 got[9] = {p.kdx_use,  p.useless_blt, p.vulcan_hits,  p.kdx_hits,    p.roll_hits,
                      p.fld_hits, p.lost_pln,    p.stgclear_win, p.continue_num};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], u32(101 + i)) << i;
  EXPECT_EQ(rec(0).kdx_use, 0u);
}

TEST_F(ScoreComm, ASilentPeerIsPolled14TimesPerCodeAndReleasedAfter31Passes) {
  rec(1).kdx_use = 5;
  run(1, false);  // phase 0 claims the channel
  EXPECT_TRUE(is_comm_request_busy());
  run(2, false);  // phase 1, then phase 2 asks and polls once
  EXPECT_EQ(work()->comm_param_index, 0);
  int frames = 0;
  while (work()->comm_param_index == 0 && frames < 100) {
    run(1, false);
    ++frames;
  }
  EXPECT_EQ(frames, 13);  // 14 polls with the one of the request frame
  EXPECT_EQ(rec(1).kdx_use, 0u);
  run(31 * 9 * 20, false);
  EXPECT_EQ(work()->comm_param_phase, 6);
  EXPECT_EQ(work()->comm_param_retry2, 31);
  EXPECT_EQ(work()->comm_param_stat, 0);
  EXPECT_FALSE(is_comm_request_busy());
}

TEST_F(ScoreComm, NothingIsAskedOutsideAClearedLinkedGame) {
  get_game_mode_work()->flag &= ~GMW_FLAG_CLEAR_ALL;
  run(5, true);
  EXPECT_EQ(work()->comm_param_phase, 0);
  EXPECT_FALSE(is_comm_request_busy());
}

}  // namespace
