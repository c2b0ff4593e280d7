// The debug camera under the scheduler with the camera service, port 0's
// view written by the test.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "dbg_screen_fixture.h"
#include "io/switch.h"
#include "core/screen.h"

namespace {

// Drives the debug camera as a scheduled task and checks where it ends up. Each test starts from a
// game camera at (10, 20, 30) with no rotation. Input goes into port 0's switch data, ctrl_task()
// and then ctrl_camera() run, and the outcome is read from the camera's own work or from the debug
// camera slot. The input lasts for one frame only, because it is cleared after each pass.
class DbgCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    init_dbg_scheduler();
    set_camera(CAMERA_ID_GAME);
    const Vector3f eye(10, 20, 30), rot(0, 0, 0);
    set_camera_normal(&eye, &rot);
    ctrl_camera();
    clear();
  }
  void TearDown() override {
    close_debug_camera();
    dest_task();
  }
  void clear() {
    tag_SwData* s = get_switch(0);
    s->now = s->trg = s->repeat = s->dclick = 0;
    for (float& a : s->analog) a = 0;
  }
  // One frame with the stick channels and held, pressed, double-click bits.
  void frame(const float (&a)[4] = {0, 0, 0, 0}, u32 now = 0, u32 trg = 0, u32 dclick = 0) {
    tag_SwData* s = get_switch(0);
    for (int i = 0; i < 4; ++i) s->analog[i] = a[i];
    // Pressed bits are also set as held, so a case that passes only trg still looks like a real
    // key press.
    s->now = now | trg, s->trg = trg, s->dclick = dclick;
    // The task pass comes before the camera service, the order in which each frame of these tests
    // runs.
    ctrl_task();
    ctrl_camera();
    clear();
  }
  DebugCamera* w() { return get_debug_camera(); }
  // Reads the position through the camera service instead of the task's work. The debug slot has
  // to be selected for the read, so the previous selection is put back afterwards and the tests of
  // the current camera are not disturbed.
  Vector3f slot_pos() {
    const int prev = set_camera(CAMERA_ID_DEBUG);
    Vector3f p;
    get_camera_position(&p);
    set_camera(prev);
    return p;
  }
};

TEST_F(DbgCamera, OpeningTakesTheGameCamerasPoseAndTheViewClosingGivesItBack) {
  ASSERT_TRUE(switch_debug_camera(1));
  frame();
  EXPECT_EQ(get_switching_camera(), CAMERA_ID_DEBUG);
  EXPECT_FLOAT_EQ(slot_pos().x, 10.0f);
  EXPECT_FLOAT_EQ(w()->pos.z, 30.0f);
  EXPECT_EQ(w()->dist, 20.0f) << "the game camera has no interest point";
  EXPECT_FLOAT_EQ(w()->intr.z, 10.0f) << "20 in front along -z";
  close_debug_camera();
  // The switch back to the game camera is checked after one more task pass and camera pass, not
  // straight after the close.
  ctrl_task();
  ctrl_camera();
  EXPECT_FALSE(is_debug_camera_active());
  EXPECT_EQ(get_switching_camera(), CAMERA_ID_GAME);
  EXPECT_FALSE(check_debug_camera(false));
  EXPECT_FALSE(is_debug_camera_active());
}

TEST_F(DbgCamera, FreeFlightMovesAndTurnsByTheSticks) {
  // Speed 1 and a full stick move one unit in a frame. SW_PUSH6 and SW_PUSH5 each double that, so
  // both together give 1 * 2 * 2 = 4.
  const struct {
    float a[4];
    u32 held;
    Vector3f move;  // from (10, 20, 30) with no rotation, speed 1
  } cases[] = {
      {{1, 0, 0, 0}, 0, {1, 0, 0}},
      {{0, 1, 0, 0}, 0, {0, 0, 1}},
      {{1, 0, 0, 0}, SW_PUSH6, {2, 0, 0}},             // s doubles
      {{1, 0, 0, 0}, SW_PUSH6 | SW_PUSH5, {4, 0, 0}},  // and again
      {{0, 1, 0, 0}, SW_PUSH8, {0, -1, 0}},            // up and down
      {{0.05f, 0, 0, 0}, 0, {0, 0, 0}},                // inside the dead zone
  };
  // The camera is closed and reopened for each case, so each move is measured from the game
  // camera's pose and not from the end of the case before.
  for (const auto& k : cases) {
    switch_debug_camera(1);
    frame();
    frame(k.a, k.held);
    frame();  // the slot's pose is read back
    const Vector3f p = slot_pos();
    EXPECT_NEAR(p.x - 10, k.move.x, 1e-4f) << k.held;
    EXPECT_NEAR(p.y - 20, k.move.y, 1e-4f) << k.held;
    EXPECT_NEAR(p.z - 30, k.move.z, 1e-4f) << k.held;
    close_debug_camera();
    ctrl_task();
  }
  // A level move with 0x4000 held whatever the pitch; a plain move follows it.
  const Vector3f eye(0, 0, 0), down(-0.5f, 0, 0);
  // The pitch of -0.5 makes level and pitched moves differ. With SW_PUSH7 a step back leaves y at
  // 0; without it the same step follows the view and raises y by sin(0.5), about 0.479.
  start_debug_camera(&eye, &down, 0, 0);
  frame();
  frame({0, 1, 0, 0}, SW_PUSH7);
  frame();
  EXPECT_NEAR(slot_pos().y, 0.0f, 1e-4f);
  frame({0, 1, 0, 0});
  frame();
  EXPECT_NEAR(slot_pos().y, std::sin(0.5f), 1e-4f) << "along the pitched view";
  // The right stick turns by 2 degrees a frame.
  frame({0, 0, 1, 0});
  frame();
  // 2 degrees are 0.0349066 radians, and pushing the channel to +1 turns the yaw in the negative
  // direction.
  EXPECT_NEAR(w()->rot.y, -0.0349066f, 1e-5f);
}

TEST_F(DbgCamera, OrbitKeepsTheDistanceAndFieldOfViewInRange) {
  const Vector3f at(0, 0, 0), rot(0, 0, 0);
  start_debug_camera(&at, &rot, 1.0f, DBGCAM_ATTR_INTEREST);
  frame();
  EXPECT_EQ(w()->mode, 1);
  // Moving in from distance 1 for ten frames must stop at 0.01, so the eye never reaches the
  // interest point.
  for (int i = 0; i < 10; ++i) frame({0, -1, 0, 0}, SW_PUSH7);
  EXPECT_EQ(w()->dist, 0.01f);
  // 400 frames in each direction are enough to run into both limits: 0.000174533 radians is 0.01
  // degrees and 3.1241393 radians is 179 degrees.
  for (int i = 0; i < 400; ++i) frame({0, 0, 0, 1}, SW_PUSH5 | SW_PUSH7);
  EXPECT_NEAR(w()->fovy, 0.000174533f, 1e-9f);
  for (int i = 0; i < 400; ++i) frame({0, 0, 0, -1}, SW_PUSH5 | SW_PUSH7);
  EXPECT_NEAR(w()->fovy, 3.1241393f, 1e-6f);
  // Recentring walks the preset distances.
  const float want[5] = {1000, 100, 20, 5000, 1000};
  // Each double click takes the next of four presets, whatever the distance was before. The fifth
  // one shows the wrap from 5000 back to 1000.
  for (float d : want) {
    frame({0, 0, 0, 0}, 0, 0, 0x20000);
    EXPECT_EQ(w()->dist, d);
  }
  EXPECT_EQ(w()->intr.x, 0.0f);
}

TEST_F(DbgCamera, SpeedTableAndAStartPoseSurvivingOnePass) {
  switch_debug_camera(1);
  const struct {
    int index;
    float speed;
  } cases[] = {{9, 2}, {3, 10}, {-1, 0.5f}, {-9, 0.5f}, {7, 0.5f}, {8, 1}};
  // The table has eight speeds and the index wraps in both directions: 9 becomes 1, 8 becomes 0,
  // and -1 and -9 both become 7, the entry with speed 0.5.
  for (auto k : cases) {
    set_debug_camera_speed(k.index);
    EXPECT_EQ(w()->speed, k.speed) << k.index;
  }
  set_debug_camera_speed(4);
  for (int i = 0; i < 8; ++i) frame({0, 0, 0, 0}, SW_PUSH6, 0, SW_PUSH5);
  EXPECT_EQ(w()->speed_index, 4) << "eight steps return";
  const Vector3f p(-100, 5, 7);
  // The camera is already open here and its slot still holds the old pose with x at 10. Reading
  // the slot back in the next pass would overwrite the new start position, so that pass has to
  // skip it.
  start_debug_camera(&p, nullptr, 0, DBGCAM_ATTR_SHORT);
  EXPECT_EQ(w()->disp_level, 1);
  frame();
  EXPECT_EQ(w()->pos.x, -100.0f) << "not read back in the pass after the start";
  EXPECT_EQ(slot_pos().x, -100.0f);
}

TEST_F(DbgCamera, WithActiveClearedNothingMovesAndTheGameCameraIsSeen) {
  switch_debug_camera(1);
  frame();
  frame({0, 0, 0, 0}, 0x10000, 0x20000);  // the chord toggles active
  EXPECT_FALSE(w()->flags & DBGCAM_ACTIVE);
  EXPECT_FALSE(w()->flags & DBGCAM_FRUSTUM);
  // All four channels are pushed fully, so any movement or turn still accepted would show up. The
  // position must stay at the x of 10 taken over from the game camera.
  frame({1, 1, 1, 1});
  frame();
  EXPECT_FLOAT_EQ(slot_pos().x, 10.0f);
  EXPECT_EQ(get_switching_camera(), CAMERA_ID_GAME);
  EXPECT_TRUE(check_debug_camera(true) == false);
}

}  // namespace
