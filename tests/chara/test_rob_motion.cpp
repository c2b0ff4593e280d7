/*
 * Drives a character's motion through handles taken from a small pool and checks the resulting
 * poses. Most tests request a motion, set options on the handle and then call step(), which runs
 * one control pass; results are read back as part matrices, hip travel, turn angles or frame
 * numbers. State carries over inside the handle between passes, so the number of step() calls
 * decides which values are expected. The reflection test works on a bare matrix and needs no
 * handle.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "camera/motion_env.h"
#include "chara/rob_motion.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "core/prjutil.h"

namespace {

constexpr int kIdle = 0, kWalk = 1, kWave = 2;

class RobMotionTest : public MotionEnv {
 protected:
  // The pool must exist before a handle can be opened from it. Its size of four is also what
  // HandlesChecked fills to the limit.
  void SetUp() override {
    MotionEnv::SetUp();
    start_playback();
    rob_init_motion(4);
    h_ = rob_mot_open();
    ASSERT_GE(h_, 0);
  }
  void TearDown() override {
    rob_dest_motion();
    MotionEnv::TearDown();
  }
  // The control pass runs under a pushed unit matrix, so whatever matrix is current does not enter
  // the pose. Push and pop must stay paired.
  void step() {
    prj_push_unit_matrix();
    rob_ctrl_motion(h_);
    prj_pop_matrix();
  }
  // The matrix pointer is dereferenced unchecked, so h_ must be open: for a bad handle the lookup
  // returns null.
  Vector3f part(int pid) const {
    Vector3f v;
    rob_mot_get_g_mot_mat(h_, pid)->get(&v);
    return v;
  }
  int h_ = -1;
};

TEST_F(RobMotionTest, TransCancelKeepsPartsInPlaceAndReportsTravel) {
  rob_mot_req_mot_change(h_, get_motion(0, kWalk));
  rob_mot_set_loop(h_, 1);
  step();
  // The walk moves about 0.02 per frame toward -z. The first step shows frame 0, so ten more give
  // about -0.2, beyond the -0.15 bound.
  for (int i = 0; i < 10; ++i) step();
  EXPECT_NEAR(part(14).z, 0.0f, 1e-4f);  // the hip travel is handed out
  EXPECT_LT(rob_mot_get(h_)->m_hara_pos.z, -0.15f);
  Vector3f spd;
  rob_mot_get_l_hara_spd(h_, &spd);
  EXPECT_NEAR(spd.z, -0.02f, 1e-3f);
  EXPECT_NEAR(spd.x, 0.0f, 1e-5f);

  rob_mot_set_trans_cancel(h_, false);
  // Ten further frames bring the hip to about -0.4, hence the -0.35 bound.
  for (int i = 0; i < 10; ++i) step();
  EXPECT_NEAR(part(14).z, rob_mot_get(h_)->m_hara_pos.z, 1e-4f);  // the parts travel with the hip
  EXPECT_LT(part(14).z, -0.35f);
}

TEST_F(RobMotionTest, UpperHangsAtLowerHipAndChangesAlone) {
  rob_mot_req_mot_change_w(h_, get_motion(0, kWalk), get_motion(0, kWave));
  rob_mot_set_loop(h_, 1);
  step();
  for (int i = 0; i < 5; ++i) step();
  // Kept so that the later check can show the lower motion advancing by exactly one frame while
  // the new upper motion starts at 0.
  float lower_frame = rob_mot_get_frame_l(h_);
  EXPECT_NEAR(part(PID_KAO).y, 0.95f + 0.3f + 0.28f, 1e-3f);  // at the hip's height
  rob_mot_req_mot_change_u(h_, get_motion(0, kIdle));
  step();
  EXPECT_EQ(rob_mot_get_mot_no_u(h_), get_motion(0, kIdle));
  EXPECT_EQ(rob_mot_get_mot_no_l(h_), get_motion(0, kWalk));
  EXPECT_FLOAT_EQ(rob_mot_get_frame_l(h_), lower_frame + 1.0f);
  EXPECT_FLOAT_EQ(rob_mot_get_frame_u(h_), 0.0f);
}

TEST_F(RobMotionTest, UpperTurnEasesInAndBack) {
  rob_mot_req_mot_change(h_, get_motion(0, kIdle));
  const Vector3f right(1, 0, 0);  // a heading of -90 degrees
  float yaw[31];
  for (int i = 1; i <= 30; ++i) {
    // The turn request lasts for one step only and has to be repeated on each frame to keep the
    // turn going.
    rob_mot_set_upper_vect(h_, right, 30);
    step();
    yaw[i] = rob_mot_get(h_)->turn_upper_rot.y;
  }
  const float full = yaw[30];
  EXPECT_NEAR(std::fabs(full), 1.5707964f, 1e-3f);
  EXPECT_NEAR(yaw[15], full * 0.5f, 2e-3f);  // the cosine profile's middle
  // On a cosine ease, 3 of 30 frames give (1 - cos 18°) / 2, about 0.024 of the full angle, where
  // a linear turn would give 0.1.
  EXPECT_LT(std::fabs(yaw[3]), std::fabs(full) * 0.03f);
  step();  // no request: easing back from the last angles
  EXPECT_NEAR(rob_mot_get(h_)->turn_upper_rot.y, calc_non_linear_cosine(full, 0, 1.0f / 30), 1e-4f);
  for (int i = 0; i < 29; ++i) step();
  EXPECT_NEAR(rob_mot_get(h_)->turn_upper_rot.y, 0.0f, 1e-5f);
  // The flag is still allowed at the step that reaches zero; it has to be clear one step later.
  step();
  EXPECT_FALSE(rob_mot_get(h_)->flag.turn_upper);
}

TEST_F(RobMotionTest, ShortTurnTimeJumps) {
  rob_mot_req_mot_change(h_, get_motion(0, kIdle));
  // Neither time leaves a whole frame for easing, so one step must reach the full quarter turn.
  for (float t : {0.0f, 0.5f}) {
    rob_mot_set_upper_vect(h_, Vector3f(1, 0, 0), t);
    step();
    EXPECT_NEAR(std::fabs(rob_mot_get(h_)->turn_upper_rot.y), 1.5707964f, 1e-3f) << t;
    rob_mot_set_upper_vect(h_, Vector3f(1, 0, 0), t);
    step();
  }
}

TEST_F(RobMotionTest, MirrorReflectsAndSwaps) {
  rob_mot_req_mot_change_w(h_, get_motion(0, kIdle), get_motion(0, kWave));
  step();
  Vector3f hand_l = part(PID_TE_L), hand_r = part(PID_TE_R);
  rob_mot_set_mirror(h_, true);
  rob_mot_set_frame(h_, 0);
  step();
  EXPECT_NEAR(part(PID_TE_L).x, -hand_r.x, 1e-4f);  // the raised right hand, reflected
  EXPECT_NEAR(part(PID_TE_L).y, hand_r.y, 1e-4f);
  EXPECT_NEAR(part(PID_TE_R).y, hand_l.y, 1e-4f);

  // While mirrored, later settings are converted on entry: the yaw changes sign, and the left
  // hand's target lands in the right hand's slot of the upper motion.
  rob_mot_set_smth_yrot(h_, 0.5f);
  EXPECT_FLOAT_EQ(mot_get_motion(rob_mot_get(h_)->hMot[0])->smth.yrot, -0.5f);
  rob_mot_set_leaf_pos(h_, PID_TE_L, Vector3f(1, 2, 3));
  const Motion* up = mot_get_motion(rob_mot_get(h_)->hMot[1]);
  EXPECT_EQ(up->leaf.ctrl[LEAF_TE_R].flag, M_LEAF_TRANS_DIRECT);
  EXPECT_EQ(up->leaf.ctrl[LEAF_TE_R].nid, 31);
  EXPECT_EQ(up->leaf.ctrl[LEAF_TE_L].flag, 0);
}

TEST_F(RobMotionTest, WorldTravelThroughBaseMatrix) {
  rob_mot_set_trans_cancel(h_, false);
  Matrix4f turn;
  turn.setIdentity();
  turn.mul_rotate_y(1.5707964f);  // the walk along -z then travels along -x
  rob_mot_set_base_mat(h_, &turn);
  rob_mot_req_mot_change(h_, get_motion(0, kWalk));
  step();
  step();
  Vector3f g;
  rob_mot_get_g_hara_spd(h_, &g);
  EXPECT_NEAR(g.x, -0.02f, 1e-3f);
}

TEST(ReflectMatrix, Elements) {
  struct Case {
    int type;
    int negated[5];  // element indices m<row><col> as row * 4 + col
  } cases[] = {{MIR_XY, {0, 1, 3, 6, 10}}, {MIR_YZ, {1, 2, 3, 4, 8}}, {MIR_ZX, {0, 2, 3, 5, 9}}};
  for (const Case& c : cases) {
    // Distinct values 1 to 12 reveal a swapped element as well as a wrong sign: m12 holds 7 and
    // must become -7 for MIR_XY.
    Matrix4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1);
    reflect_matrix(&m, c.type);
    float* e[12] = {&m.m00, &m.m01, &m.m02, &m.m03, &m.m10, &m.m11,
                    &m.m12, &m.m13, &m.m20, &m.m21, &m.m22, &m.m23};
    for (int i = 0; i < 12; ++i) {
      bool neg = false;
      for (int n : c.negated) neg |= n == i;
      EXPECT_FLOAT_EQ(*e[i], neg ? -float(i + 1) : float(i + 1)) << c.type << " element " << i;
    }
  }
}

TEST_F(RobMotionTest, HandlesChecked) {
  // Below the range, just past the pool of four, and a value sharing its low byte with the open
  // handle, which a check of the low bits alone would accept.
  for (int bad : {-1, 4, h_ + 256}) {
    EXPECT_EQ(rob_mot_get(bad), nullptr);
    rob_ctrl_motion(bad);
    EXPECT_EQ(rob_mot_get_g_mot_mat(bad, 0), nullptr);
    EXPECT_EQ(rob_mot_get_mot_no_l(bad), -1);
  }
  rob_mot_close(h_);
  EXPECT_EQ(rob_mot_get(h_), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_GE(rob_mot_open(), 0);
  EXPECT_EQ(rob_mot_open(), MOT_HANDLE_NONE);  // pool full
  h_ = -1;
}

TEST_F(RobMotionTest, TransCancelDefaultOn) { EXPECT_TRUE(rob_mot_chk_trans_cancel(h_)); }

}  // namespace
