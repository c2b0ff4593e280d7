/*
 * Checks the velocities that a per-frame task derives from the base speed for a kind of object and
 * a group of stages. The tests set a base speed, run ctrl_task() for one pass and read the results
 * back, because the readers return what the last pass stored. Player 0's kalder flag picks between
 * two columns of factors, and that too takes effect on a pass. The stage, in contrast, is looked
 * up at the moment of the read.
 */
#include <gtest/gtest.h>

#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/relmove.h"

namespace {

class Relmove : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap manager outlives a test, since TearDown leaves it up, so it is started just once
    // per process.
    if (!mh_is_active()) init_heap_manager();
    init_game_mode_work();
    init_player(0);
    init_task(nullptr, nullptr);
    entry_task_base_relmove(0);
    set_base_speed(Vector3f(0, 0, -30));
  }
  void TearDown() override { dest_task(); }
  static Vector3f speed(BaseRelmoveKind k, BaseRelmoveStage s) {
    // The nines make a component that the getter leaves unwritten fail the comparison.
    Vector3f v(9, 9, 9);
    get_base_relmove_speed(k, s, &v);
    return v;
  }
};

void expect_v(const Vector3f& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

TEST_F(Relmove, VelocitiesFromAForwardBaseSpeed) {
  // Before the task's first pass the velocities are the last ones computed,
  // here by a task at another base speed that has closed since.
  set_base_speed(Vector3f(0, 0, -10));
  ctrl_task();
  dest_task();
  init_task(nullptr, nullptr);
  entry_task_base_relmove(0);
  set_base_speed(Vector3f(0, 0, -30));
  // The expected 0.1 is 10 * 0.01 from the closed task's base speed; the -30 set just above counts
  // from the next pass.
  expect_v(speed(BASE_RELMOVE_KIND_EFFECT, BASE_RELMOVE_STAGE_SEA), 0, 0, 0.1f, "before");
  ctrl_task();
  EXPECT_TRUE(is_task_active_uid(fourcc("BRMV")));
  const struct {
    BaseRelmoveKind k;
    BaseRelmoveStage s;
    float z;
  } normal[] = {
      {BASE_RELMOVE_KIND_ENEMY, BASE_RELMOVE_STAGE_SEA, 0.0f},
      {BASE_RELMOVE_KIND_MSLPLY, BASE_RELMOVE_STAGE_SEA, 0.15f},
      {BASE_RELMOVE_KIND_MSLENM, BASE_RELMOVE_STAGE_SEA, 0.09f},
      {BASE_RELMOVE_KIND_EFFECT, BASE_RELMOVE_STAGE_SEA, 0.3f},
      {BASE_RELMOVE_KIND_COMMON, BASE_RELMOVE_STAGE_SEA, 0.0f},
      {BASE_RELMOVE_KIND_ENEMY, BASE_RELMOVE_STAGE_VLY, 0.0f},
      {BASE_RELMOVE_KIND_MSLPLY, BASE_RELMOVE_STAGE_VLY, 30.0f},
      {BASE_RELMOVE_KIND_COMMON, BASE_RELMOVE_STAGE_VLY, 30.0f},
      {BASE_RELMOVE_KIND_MSLENM, BASE_RELMOVE_STAGE_LAST, 1.8f},
      {BASE_RELMOVE_KIND_BURST, BASE_RELMOVE_STAGE_LAST, 30.0f},
      {BASE_RELMOVE_KIND_EFFECT, BASE_RELMOVE_STAGE_LAST, 6.0f},
  };
  // Expected z is 30 times a factor: 0.01 gives 0.3 for sea effects, 0.06 gives 1.8 for last-stage
  // enemy missiles, 1 gives the full 30.
  for (auto c : normal) expect_v(speed(c.k, c.s), 0, 0, c.z, "normal");
}

TEST_F(Relmove, VerticalAndSidewaysTerms) {
  set_base_speed(Vector3f(10, 4, 0));
  ctrl_task();
  // (-b.x * cf.x, (1 - cf.y) * b.y, -b.z * cf.z)
  expect_v(speed(BASE_RELMOVE_KIND_BURST, BASE_RELMOVE_STAGE_SEA), -0.09f, -0.8f, 0, "sea burst");
  // With b = (10, 4, 0), x = -10 * 0.1 = -1 and y = (1 - 0.75) * 4 = 1. A y factor above 1 turns
  // the sign, as in the sea burst: (1 - 1.2) * 4 = -0.8.
  expect_v(speed(BASE_RELMOVE_KIND_ENEMY, BASE_RELMOVE_STAGE_VLY), -1.0f, 1.0f, 0, "valley enemy");
  expect_v(speed(BASE_RELMOVE_KIND_EFFECT, BASE_RELMOVE_STAGE_VLY), -10.0f, 0.0f, 0, "valley effect");
}

TEST_F(Relmove, KalderModeSwitchesToTheSecondColumnOnTheNextFrame) {
  ctrl_task();
  get_player(-1)->flag.kalder = 1;
  expect_v(speed(BASE_RELMOVE_KIND_MSLPLY, BASE_RELMOVE_STAGE_SEA), 0, 0, 0.15f, "still normal");
  ctrl_task();
  // A quarter of the normal 0.15.
  expect_v(speed(BASE_RELMOVE_KIND_MSLPLY, BASE_RELMOVE_STAGE_SEA), 0, 0, 0.0375f, "kalder");
  expect_v(speed(BASE_RELMOVE_KIND_ENEMY, BASE_RELMOVE_STAGE_LAST), 0, 0, 0, "kalder last enemy");
  expect_v(speed(BASE_RELMOVE_KIND_COMMON, BASE_RELMOVE_STAGE_LAST), 0, 0, 7.5f, "kalder last common");
}

TEST_F(Relmove, TheCurrentStageChoosesTheSet) {
  ctrl_task();
  const struct {
    int stage_id;
    float z;  // effect kind
  } cases[] = {{0, 0.3f}, {6, 30.0f}, {19, 6.0f}, {3, 0.3f}};
  // No pass runs between the cases, so one pass must have filled all three sets.
  for (auto c : cases) {
    get_game_mode_work()->stage_id = c.stage_id;
    Vector3f v;
    get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, &v);
    EXPECT_NEAR(v.z, c.z, 1e-5f) << c.stage_id;
  }
  get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, nullptr);
  Vector3f v(1, 1, 1);
  // An out-of-range kind still writes its result: the ones become zeros.
  get_base_relmove_speed(BaseRelmoveKind(9), &v);
  expect_v(v, 0, 0, 0, "bad kind");
}

}  // namespace
