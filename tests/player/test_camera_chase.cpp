#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "camera/camera.h"
#include "player/camera_chase.h"
#include "core/debug.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "mode/game.h"
#include "player/player.h"
#include "core/screen.h"

namespace {

constexpr float kDeg = 0.017453292f;

class ChaseCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    set_screen_size(640, 480);
    init_camera();
    init_game_mode_work();
    init_player(0);
    Player* p = get_player(-1);
    p->pos = Vector3f(10, 50, -100);
    p->s_rot = Vector3f(0, 0, 0);
    p->spd = Vector3f(0, 0, 0);
    p->prm.alt_min = 0;
    p->prm.alt_max = 1000;
    p->prm.speed_min = 1, p->prm.speed_nrm = 2, p->prm.speed_max = 4;
    p->speed_ratio = 0;
    init_task(nullptr, nullptr);
    entry_task_game_camera(0);
  }
  void TearDown() override { dest_task(); }
  static GameCamera* work() { return static_cast<GameCamera*>(get_task_work(get_task_uid(GAME_CAMERA_UID))); }
  static void pass() { ctrl_task(); }
  static const Camera& cam() { return *camera_work.current; }
  static Vector3f eye() {
    const float* e = cam().val.lookat.eye;
    return Vector3f(e[0], e[1], e[2]);
  }
  static Vector3f intr() {
    const float* i = cam().val.lookat.intr;
    return Vector3f(i[0], i[1], i[2]);
  }
};

TEST_F(ChaseCamera, FirstFrameBehindAndAbovePlayer) {
  pass();
  ASSERT_NE(work(), nullptr);
  EXPECT_TRUE(work()->flag.init);
  EXPECT_EQ(cam().calcmode, CAMERA_CALC_LOOKAT);
  Vector3f e = eye(), i = intr();
  EXPECT_NEAR(e.x, 10.0f, 1e-3f);
  EXPECT_NEAR(e.y, 50.0f + std::sin(0.132f) * 23.4f, 1e-3f);    // about 3.08 above
  EXPECT_NEAR(e.z, -100.0f + std::cos(0.132f) * 23.4f, 1e-3f);  // about 23.2 behind
  EXPECT_NEAR(i.x, 10.0f, 1e-3f);
  EXPECT_NEAR(i.y, 50.0f + std::sin(0.132f) * 23.4f * 0.5f, 1e-3f);  // y_slip about 1.54
  EXPECT_NEAR(i.z, -100.0f, 1e-3f);
  EXPECT_NEAR(cam().fovy, 1.2217305f, 1e-5f);
  EXPECT_NEAR(cam().fvp_ratio.y, -0.1f, 1e-6f);
}

TEST_F(ChaseCamera, TargetHeightUsesAltitudeLimits) {
  get_player(-1)->pos.y = -5;
  get_player(-1)->prm.alt_min = 10;
  pass();
  EXPECT_NEAR(eye().y, 10.0f + std::sin(0.132f) * 23.4f, 1e-3f);
}

TEST_F(ChaseCamera, LateralLagAgainstSidewaysSpeed) {
  pass();
  get_player(-1)->spd = Vector3f(1, 0, 0);
  pass();
  float lag = 0.32f / (60.0f * 2.0f / 340.0f);
  EXPECT_NEAR(work()->pos.x, 10.0f - lag * (1.0f - 0.15f), 1e-4f);
}

TEST_F(ChaseCamera, ClearedInitFlagPlacesBehindAgain) {
  pass();
  get_player(-1)->pos = Vector3f(500, 50, -900);
  pass();
  EXPECT_GT(std::fabs(eye().x - 500.0f), 1.0f);  // still lagging
  clear_game_camera_init_flag();
  pass();
  EXPECT_NEAR(eye().x, 500.0f, 1e-3f);
  EXPECT_NEAR(eye().z, -900.0f + std::cos(0.132f) * 23.4f, 1e-3f);
}

TEST_F(ChaseCamera, ManeuverSwingsToSideViewAndEnds) {
  pass();
  Player* p = get_player(-1);
  p->mnv = 2, p->mnv_rate = 0.5f, p->mnv_pos.z = -1, p->mnv_rot.z = 0;
  float x0 = work()->cmr_rel_pos.x;
  pass();
  EXPECT_TRUE(is_ctrl_game_camera_mnv());
  EXPECT_FLOAT_EQ(work()->mnv_yoin, 120.0f);
  EXPECT_NEAR(work()->cmr_rel_pos.x - x0, (8.7196f - x0) * 0.6f * 0.05f, 1e-4f);
  p->mnv_pos.z = 1;
  float x1 = work()->cmr_rel_pos.x;
  pass();
  EXPECT_LT(work()->cmr_rel_pos.x, x1);  // the other side
  p->mnv = 1, p->mnv_rate = 1.0f;
  pass();
  EXPECT_FALSE(is_ctrl_game_camera_mnv());  // roll already back at the angle
  // The catch-up countdown runs once the roll is past 0.8.
  p->mnv = 0;
  pass();
  EXPECT_NEAR(work()->mnv_yoin, 118.0f, 1e-4f);  // counting since the ending pass
}

TEST_F(ChaseCamera, CrashedPlayerStartsNoManeuver) {
  pass();
  Player* p = get_player(-1);
  p->mnv = 2, p->stat = 4;
  pass();
  EXPECT_FALSE(is_ctrl_game_camera_mnv());
}

TEST_F(ChaseCamera, BlendBetweenParameterSets) {
  pass();
  struct Case {
    int last, next;
    float ratio, rotx, intr_x_cf, pos_y_max;
  } cases[] = {
      {CMRC_KIND_SEA, CMRC_KIND_VALLEY, 0.5f, 0.137f, 1.125f, 19.5f},
      {5, -3, 1.0f, 0.132f, 0.85f, 19.0f},  // clamped: valley to sea
      {CMRC_KIND_VALLEY, CMRC_KIND_VALLEY, 1.0f, 0.142f, 1.4f, 20.0f},
  };
  for (const Case& c : cases) {
    change_camera_ctrl_param(c.last, c.next, c.ratio);
    EXPECT_NEAR(camera_ctrl_edit_param.rotx, c.rotx, 1e-5f) << c.last << "," << c.next;
    EXPECT_NEAR(camera_ctrl_edit_param.intr_x_cf, c.intr_x_cf, 1e-5f);
    EXPECT_NEAR(camera_ctrl_edit_param.pos_y_max, c.pos_y_max, 1e-5f);
    EXPECT_NEAR(work()->prm.rotx, c.rotx, 1e-5f);
  }
}

TEST_F(ChaseCamera, OperationsWithoutTaskDoNothing) {
  dest_task();
  init_task(nullptr, nullptr);
  CmrCtrlParam before = camera_ctrl_edit_param;
  change_camera_ctrl_param(CMRC_KIND_SEA, CMRC_KIND_VALLEY, 1.0f);
  EXPECT_EQ(camera_ctrl_edit_param.rotx, before.rotx);
  EXPECT_FALSE(set_shake_camera(1));
  EXPECT_FALSE(is_ctrl_game_camera_mnv());
  clear_game_camera_init_flag();
  call_ctrl_game_camera();
}

TEST_F(ChaseCamera, ShakeAlternatesAndDiesOut) {
  pass();
  ASSERT_TRUE(set_shake_camera(1));
  const float want[] = {2.0f, -1.6f, 1.28f, -1.024f};
  for (float w : want) {
    EXPECT_NEAR(work()->shake.x / kDeg, w, 1e-3f);
    float dist = std::sqrt(std::pow(eye().x - intr().x, 2) + std::pow(eye().y - intr().y, 2) +
                           std::pow(eye().z - intr().z, 2));
    pass();
    float d2 = std::sqrt(std::pow(eye().x - intr().x, 2) + std::pow(eye().y - intr().y, 2) +
                         std::pow(eye().z - intr().z, 2));
    EXPECT_NEAR(d2, dist, 1e-2f);  // swings about the interest point
  }
  int n = 0;
  while (work()->shake.x != 0.0f && n < 50) pass(), ++n;
  EXPECT_LT(n, 20);
  EXPECT_EQ(work()->shake.y, 0.0f);
}

TEST_F(ChaseCamera, ShakeKinds) {
  pass();
  struct Case {
    int kind;
    float x, y;  // degrees; 0 = random sign of 1 or 2
  } cases[] = {{1, 2, 0}, {2, -2, 0}, {3, 0, 2}, {4, 0, -2}, {0, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(set_shake_camera(c.kind));
    float x = work()->shake.x / kDeg, y = work()->shake.y / kDeg;
    if (c.x != 0)
      EXPECT_NEAR(x, c.x, 1e-4f) << c.kind;
    else
      EXPECT_NEAR(std::fabs(x), 1.0f, 1e-4f) << c.kind;
    if (c.y != 0)
      EXPECT_NEAR(y, c.y, 1e-4f) << c.kind;
    else
      EXPECT_NEAR(std::fabs(y), c.kind == 0 ? 2.0f : 1.0f, 1e-4f) << c.kind;
    EXPECT_EQ(work()->shake.z, 0.0f);
  }
}

TEST_F(ChaseCamera, BoostPulseOfFieldOfView) {
  pass();
  ASSERT_TRUE(set_shake_camera(5));
  const float want[] = {0.028f, -0.028f, -0.084f, -0.036f, 0.011f, 0.059f};
  for (float w : want) {
    pass();
    EXPECT_NEAR(cam().fovy - 1.2217305f, w, 1.5e-3f);
  }
  pass(), pass(), pass();
  EXPECT_NE(cam().fovy, 1.2217305f);
  pass();  // the tenth
  EXPECT_FLOAT_EQ(cam().fovy, 1.2217305f);
}

TEST_F(ChaseCamera, DestroyRestoresDefaults) {
  pass();
  close_task(get_task_uid(GAME_CAMERA_UID));
  pass();
  EXPECT_EQ(cam().calcmode, CAMERA_CALC_NORMAL);
}

class ChaseTuningFile : public ChaseCamera {
 protected:
  void SetUp() override {
    ChaseCamera::SetUp();
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    dir = fixtures::make_temp_dir("cmrparam");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    init_debug();
  }
  void TearDown() override {
    ASSERT_EQ(chdir(saved), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ChaseCamera::TearDown();
  }
  void write(const char* text) {
    ASSERT_EQ(std::system("mkdir -p debug"), 0);
    FILE* f = std::fopen("debug/camera_param.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
  char saved[PATH_MAX];
  std::string dir;
};

TEST_F(ChaseTuningFile, SaveAndLoadRoundTrip) {
  cmr_ctrl_init_param();
  testing::internal::CaptureStdout();
  cmr_ctrl_save_param();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Save camera parameter.\n");
  FILE* f = std::fopen("debug/camera_param.txt", "r");
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "VER.3\n");
  std::fgets(line, sizeof line, f);
  EXPECT_STREQ(line, "\t23.400000,\t//\tdist\n");
  for (int i = 0; i < 4; ++i) std::fgets(line, sizeof line, f);
  float deg = 0;
  EXPECT_EQ(std::sscanf(line, "\t%f,\t//\tfovy\n", &deg), 1) << line;
  EXPECT_NEAR(deg, 70.0f, 1e-4f);  // in degrees
  std::fclose(f);

  float v = 99, old = 0;
  cmrctrl_param_dist(&v, &old);
  EXPECT_FLOAT_EQ(old, 23.4f);
  cmrctrl_param_fovy(&v, nullptr);
  testing::internal::CaptureStdout();
  cmr_ctrl_load_param();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Load camera parameter.\n");
  EXPECT_NEAR(camera_ctrl_edit_param.dist, 23.4f, 1e-5f);
  EXPECT_NEAR(camera_ctrl_edit_param.fovy, 1.2217305f, 1e-5f);
  EXPECT_NEAR(camera_ctrl_edit_param.rotz_intr_cf, 0.5f, 1e-5f);
}

TEST_F(ChaseTuningFile, OtherVersionChangesNothing) {
  write("VER.2\n\t99.0,\t//\tdist\n");
  cmr_ctrl_init_param();
  testing::internal::CaptureStdout();
  cmr_ctrl_load_param();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Load camera parameter.\n");
  EXPECT_FLOAT_EQ(camera_ctrl_edit_param.dist, 23.4f);
}

TEST_F(ChaseTuningFile, MissingFileReportsError) {
  cmr_ctrl_init_param();
  testing::internal::CaptureStderr();
  cmr_ctrl_load_param();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error can't open file camera_param.txt\n");
  EXPECT_FLOAT_EQ(camera_ctrl_edit_param.dist, 23.4f);
}

TEST_F(ChaseTuningFile, LiveValuesReachTheCameraNextPass) {
  pass();
  float fov = 60 * kDeg;
  cmrctrl_param_fovy(&fov, nullptr);
  pass();
  EXPECT_NEAR(cam().fovy, fov, 1e-5f);
}

}  // namespace
