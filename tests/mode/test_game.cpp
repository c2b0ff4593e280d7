/*
 * Checks the game sequence's shared work block and the moving base frame through their accessors,
 * with no window or running game. The fixture initialises that block before each test, because
 * stage, level, pending step and base frame all live in it and would otherwise carry over. Some
 * tests write its fields directly and expect the accessors to report the change at once. The
 * base-frame tests follow a value from its setter to the matrix and its inverse, where a position
 * shows immediately but a rotation waits for update_base_information().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mode/game.h"
#include "mode/information.h"
#include "mode/mode.h"

namespace {

class GameSeq : public ::testing::Test {
 protected:
  void SetUp() override { init_game_mode_work(); }
  GameModeWork* w() { return get_game_mode_work(); }
};

TEST_F(GameSeq, DefaultsHoldPlayWithoutAStageChange) {
  EXPECT_TRUE(is_game_single());
  EXPECT_FALSE(is_obs_game_playable()) << "nothing plays before the stage director says so";
  EXPECT_FALSE(is_obs_stage_changing());
  EXPECT_FALSE(is_obs_all_clear());
  EXPECT_EQ(get_stage_id_next(), get_stage_id()) << "the next stage starts as the first of the order";
  EXPECT_FALSE(is_game_link_mode() || is_game_link_join() || is_game_link_joined() || is_game_link_ingame());
  EXPECT_FALSE(is_game_startable()) << "only a mode that takes a start sets it, frame by frame";
}

TEST_F(GameSeq, AbsoluteStagesAndTheirEdges) {
  const int absolute[] = {2, 6, 7, 9, 12, 16, 17, 18, 19};
  int n = 0;
  // Each true result adds one, so a total of nine together with the loop below proves that no
  // other id in the range counts as absolute.
  for (int id = 0; id < STAGE_ID_MAX; ++id) n += is_stage_absolute(id);
  EXPECT_EQ(n, 9);
  for (int id : absolute) EXPECT_TRUE(is_stage_absolute(id)) << id;
  EXPECT_FALSE(is_stage_absolute(38));
  EXPECT_FALSE(is_stage_absolute(-2));
  // The argument -1 means the stage now in the work block: 6 is in the list and 5 is not. Other
  // negative ids, such as -2 above, simply give false.
  w()->stage_id = 6;
  EXPECT_TRUE(is_stage_absolute(-1));
  w()->stage_id = 5;
  EXPECT_FALSE(is_stage_absolute(-1));
}

TEST_F(GameSeq, LevelIsClampedAndARequestForTheRunningStepKeepsThePendingOne) {
  const struct { int in, out; } levels[] = {{-3, 0}, {0, 0}, {4, 4}, {6, 6}, {9, 6}};
  for (auto c : levels) {
    set_game_level(c.in);
    EXPECT_EQ(get_game_level(), c.out) << c.in;
  }
  // mode holds the running step and mode_req the pending one. With 8 running, a request for 10 is
  // stored, and a later request for 8 neither cancels it nor changes the running step.
  w()->mode = 8;
  change_game_mode(10);
  EXPECT_EQ(w()->mode_req, 10);
  change_game_mode(8);
  EXPECT_EQ(w()->mode_req, 10);
  EXPECT_EQ(get_game_mode(), 8);
}

TEST_F(GameSeq, StageOrderIndexTrailAndMasks) {
  EXPECT_EQ(get_stage_order_index(0), 0);
  // The result is a position in the play order, not the id: stage 7 comes before stage 6.
  EXPECT_EQ(get_stage_order_index(7), 6);
  EXPECT_EQ(get_stage_order_index(6), 7);
  EXPECT_EQ(get_stage_order_index(22), 20);
  EXPECT_EQ(get_stage_order_index(18), 21);  // not in the order
  w()->obs.trail.past = 3;
  w()->obs.trail.stage[2].id = 5;
  TrailInfo t{};
  EXPECT_EQ(get_obs_trail_info(&t), 3);
  EXPECT_EQ(t.stage[2].id, 5);
  EXPECT_EQ(get_obs_trail_info(nullptr), 3);
  w()->disable_mask = GAME_DISABLE_GAMEOVER;
  EXPECT_TRUE(is_game_disable_mask(3));
  EXPECT_FALSE(is_game_disable_mask(GAME_DISABLE_CONTINUE));
  w()->obs.stage_connect = true;
  EXPECT_FALSE(is_obs_stage_connect_with_fuel_supply());
  w()->obs.fuel_supply = true;
  EXPECT_TRUE(is_obs_stage_connect_with_fuel_supply());
}

// The moving base frame.

void expect_near(const Vector3f& v, float x, float y, float z, float eps = 1e-4f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST_F(GameSeq, BaseFrameStartsAtIdentity) {
  Matrix4f m;
  // The call fills the caller's copy and also returns the address of the live matrix in the work
  // block.
  EXPECT_EQ(get_base_matrix(&m), &w()->base_matrix);
  EXPECT_EQ(m.m00, 1.0f);
  EXPECT_EQ(m.m33, 1.0f);
  EXPECT_EQ(m.m03, 0.0f);
  EXPECT_EQ(get_base_inv_matrix(nullptr)->m11, 1.0f);
  // Starts non-zero so that the zeros checked below must have been written by the call.
  Vector3f v(1, 2, 3);
  get_base_speed(&v);
  expect_near(v, 0, 0, 0);
}

TEST_F(GameSeq, PositionIsVisibleAtOnceAndARotationOnlyAfterTheUpdate) {
  set_base_position(Vector3f(5, 6, 7));
  const Matrix4f* m = get_base_matrix(nullptr);
  EXPECT_EQ(m->m03, 5.0f);
  EXPECT_EQ(m->m13, 6.0f);
  EXPECT_EQ(m->m23, 7.0f);
  const float a = 0.5f;
  set_base_rotation(Vector3f(0.3f, a, 0.2f));
  Vector3f r;
  get_base_rotation(&r);
  expect_near(r, 0, 0, 0);
  update_base_information();
  get_base_rotation(&r);
  expect_near(r, 0.3f, a, 0.2f);
  // Only the Y rotation enters the matrix: T(pos) * Ry.
  m = get_base_matrix(nullptr);
  EXPECT_NEAR(m->m00, std::cos(a), 1e-6f);
  EXPECT_NEAR(m->m02, std::sin(a), 1e-6f);
  EXPECT_NEAR(m->m11, 1.0f, 1e-6f);
  EXPECT_NEAR(m->m20, -std::sin(a), 1e-6f);
  // The inverse brings the origin's world point back to zero.
  Matrix4f prod;
  prod.mul(*get_base_inv_matrix(nullptr), *m);
  EXPECT_NEAR(prod.m00, 1.0f, 1e-5f);
  EXPECT_NEAR(prod.m03, 0.0f, 1e-5f);
  EXPECT_NEAR(prod.m23, 0.0f, 1e-5f);
}

// A matrix read between the rotation request and the update must not leave
// the old rotation in the matrix after the update applies the new one.
TEST_F(GameSeq, AMatrixReadBeforeTheUpdateDoesNotHideTheNewRotation) {
  // The read before the update still builds from rotation 0, giving m00 = 1. The update must force
  // another rebuild, after which m00 is cos(1), about 0.540.
  set_base_rotation(Vector3f(0, 1.0f, 0));
  get_base_matrix(nullptr);  // rebuilt with the old rotation
  update_base_information();
  EXPECT_NEAR(get_base_matrix(nullptr)->m00, std::cos(1.0f), 1e-6f);
}

TEST_F(GameSeq, AnInstalledMatrixStaysUntilTheNextRebuild) {
  Matrix4f k;
  k.setIdentity();
  k.m03 = 100.0f;
  set_base_matrix(k);
  EXPECT_EQ(get_base_matrix(nullptr)->m03, 100.0f);
  EXPECT_EQ(get_base_inv_matrix(nullptr)->m03, -100.0f);
  // Setting a position rebuilds the matrix from the stored values and drops the installed one, so
  // x becomes 1 and not 101, and the inverse follows with -1.
  set_base_position(Vector3f(1, 0, 0));
  EXPECT_EQ(get_base_matrix(nullptr)->m03, 1.0f);
  EXPECT_EQ(get_base_inv_matrix(nullptr)->m03, -1.0f);
}

TEST_F(GameSeq, OffsetDefaultSpeedAndRatioAreStored) {
  set_base_offset(Vector3f(1, 2, 3));
  Vector3f o;
  get_base_offset(&o);
  expect_near(o, 1, 2, 3);
  expect_near(w()->base_offset_req, 1, 2, 3);
  set_default_speed(4.5f);
  set_speed_ratio(0.25f);
  EXPECT_EQ(get_default_speed(), 4.5f);
  EXPECT_EQ(get_speed_ratio(), 0.25f);
  get_base_offset(nullptr);
  get_base_position(static_cast<Vector3f*>(nullptr));
  get_base_rotation(nullptr);
  get_base_speed(nullptr);
}

// The result is the base speed reversed, with y also halved, times a factor f. It is 1 up to depth
// 50, then 1 - (depth - 50) / 100, and drops to 0 from depth 140. At depth 95, f is 0.55 and the
// speed (2, 4, -6) gives (-1.1, -1.1, 3.3).
TEST_F(GameSeq, BaseRelativeSpeedByDepth) {
  set_base_speed(Vector3f(2, 4, -6));
  const struct {
    float z;  // base-relative z; depth is -z
    float f;
  } cases[] = {{-49.9f, 1.0f},  {-139.9f, 0.101f}, {-140.0f, 0.0f},
               {-500.0f, 0.0f}, {20.0f, 1.0f},     {-95.0f, 0.55f}};
  for (auto c : cases) {
    Vector3f s(9, 9, 9);
    compute_base_relative_speed(Vector3f(0, 0, c.z), &s);
    expect_near(s, -2 * c.f, -2 * c.f, 6 * c.f, 1e-3f);
  }
  compute_base_relative_speed(Vector3f(0, 0, 0), nullptr);
}

TEST_F(GameSeq, BaseRelativeSpeedIsClampedToTen) {
  Vector3f s;
  set_base_speed(Vector3f(0, 0, 30));
  calc_base_relative_speed(Vector3f(0, 0, 0), &s);
  expect_near(s, 0, 0, -10);
  set_base_speed(Vector3f(6, 4, 0));
  compute_base_relative_speed(Vector3f(0, 0, 0), &s);
  expect_near(s, -6, -2, 0);
}

}  // namespace
