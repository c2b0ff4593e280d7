#include <gtest/gtest.h>

#include "camera/motion_env.h"
#include "camera/motion_handle.h"
#include "core/matrix.h"
#include "core/pause.h"

namespace {

class MotionHandles : public MotionEnv {
 protected:
  void SetUp() override {
    MotionEnv::SetUp();
    start_playback();
    mot_init_motion(4);
    h_ = mot_open();
    ASSERT_GE(h_, 0);
  }
  void TearDown() override {
    mot_dest_motion();
    MotionEnv::TearDown();
  }
  // Starts motion idx and runs until its frame is at f.
  void start(int idx) {
    mot_req_mot_change(h_, get_motion(0, idx));
    ctrl_motion(h_);
  }
  int h_ = -1;
};

TEST_F(MotionHandles, OpenedHandleWithoutMotionDoesNothing) {
  ctrl_motion(h_);
  EXPECT_FALSE(mot_chk_mot_calced(h_));
  EXPECT_EQ(mot_get_mot_no(h_), -1);
  EXPECT_EQ(mot_get_nb_models(h_), 53);
}

TEST_F(MotionHandles, LoopWrapsAndNonLoopStops) {
  start(1);
  EXPECT_TRUE(mot_chk_mot_start(h_));
  EXPECT_FLOAT_EQ(mot_get_leng(h_), 60.0f);
  mot_set_loop(h_, 1);  // the change request cleared the loop
  mot_set_frame(h_, 59.5f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 59.5f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 0.5f);
  EXPECT_TRUE(mot_chk_mot_end(h_));
  EXPECT_TRUE(mot_chk_mot_start(h_));
  EXPECT_TRUE(mot_get_motion(h_)->flag.mot_loop_trg);

  mot_set_loop(h_, 0);
  mot_set_frame(h_, 59.5f);
  ctrl_motion(h_);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 60.0f);
  EXPECT_TRUE(mot_chk_mot_end(h_));
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 60.0f);  // stays
}

TEST_F(MotionHandles, FrameRequestsClamped) {
  start(1);
  mot_set_frame(h_, 200.0f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 60.0f);
  mot_set_frame(h_, 50.0f);
  ctrl_motion(h_);
  mot_set_frame_limit(h_, 30.0f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 30.0f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 30.0f);  // a non-looping motion stops at the limit
}

TEST_F(MotionHandles, ChangeAndForce) {
  start(0);
  mot_set_frame(h_, 10.0f);
  ctrl_motion(h_);
  mot_req_mot_change(h_, get_motion(0, 0));
  EXPECT_FALSE(mot_chk_mot_req(h_));  // the same motion: nothing
  mot_set_loop(h_, 1);
  mot_req_mot_force(h_, get_motion(0, 0));
  EXPECT_TRUE(mot_chk_mot_req(h_));
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 0.0f);
  EXPECT_FALSE(mot_get_motion(h_)->flag.loop);
  mot_req_mot_change(h_, get_motion(0, 77));  // clamped to the last motion
  ctrl_motion(h_);
  EXPECT_EQ(mot_get_mot_no(h_), get_motion(0, 2));
}

TEST_F(MotionHandles, SmoothingOverTenFrames) {
  start(0);
  ctrl_motion(h_);
  mot_req_mot_change(h_, get_motion(0, 1));
  mot_set_smth(h_, 10.0f);
  EXPECT_FLOAT_EQ(mot_get_motion(h_)->smth.rate, 0.1f);
  ctrl_motion(h_);
  for (int i = 2; i <= 9; ++i) {
    ctrl_motion(h_);
    EXPECT_NEAR(mot_get_motion(h_)->smth.rate, 0.1f * i, 1e-5f) << i;
  }
  ctrl_motion(h_), ctrl_motion(h_);  // past 1
  EXPECT_FALSE(mot_get_motion(h_)->smth.flag & M_SMTH_ON);
  mot_req_mot_change(h_, get_motion(0, 2));
  mot_set_smth(h_, 0.5f);  // shorter than a frame: no blending
  EXPECT_EQ(mot_get_motion(h_)->smth.flag, 0);
}

TEST_F(MotionHandles, FirstSmoothingRequestOnlyResets) {
  mot_req_mot_change(h_, get_motion(0, 1));
  mot_set_smth(h_, 10.0f);  // nothing evaluated yet
  EXPECT_EQ(mot_get_motion(h_)->smth.flag, 0);
}

TEST_F(MotionHandles, HandlesChecked) {
  const int bad[] = {-1, 4, 255, h_ + 256, 1 << 20};
  for (int b : bad) {
    EXPECT_EQ(mot_get_motion(b), nullptr) << b;
    mot_req_mot_change(b, 0);
    ctrl_motion(b);
    EXPECT_EQ(mot_get_mot_no(b), -1);
    EXPECT_EQ(mot_get_matrix(b, 0), nullptr);
  }
  mot_close(h_);
  EXPECT_EQ(mot_get_motion(h_), nullptr);  // stale
  int again = mot_open();
  EXPECT_NE(again, h_);  // same slot, new generation
  EXPECT_EQ(again & 0xFF, h_ & 0xFF);
  h_ = again;
}

TEST_F(MotionHandles, PoolFull) {
  for (int i = 1; i < 4; ++i) EXPECT_GE(mot_open(), 0);
  EXPECT_EQ(mot_open(), MOT_HANDLE_NONE);
}

TEST_F(MotionHandles, NoMotionHeads) {
  start(1);
  EXPECT_EQ(get_mothead(get_motion(0, 1)), nullptr);
  EXPECT_EQ(mot_chk_motd_flag(h_), 0u);
  EXPECT_EQ(mot_get_motd_kamae(h_), -1);
  EXPECT_EQ(mot_chk_motd_se(h_), -1);
}

TEST_F(MotionHandles, WalkMovesTheHip) {
  start(1);
  mot_set_frame(h_, 30.0f);
  ctrl_motion(h_);
  const Matrix4f* hip = mot_get_matrix(h_, hara_node_table[0]);
  ASSERT_NE(hip, nullptr);
  Vector3f p;
  hip->get(&p);
  EXPECT_NEAR(p.z, -0.6f, 2e-3f);
  EXPECT_NEAR(p.y, 0.95f, 1e-3f);
}

}  // namespace
