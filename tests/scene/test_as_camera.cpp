// Scene cameras, cut detection, the TIME track and the moving origin.
#include <cmath>

#include "as_harness.h"
#include "camera/camera.h"
#include "core/pause.h"
#include "core/pause.h"
#include "mode/game.h"

using namespace astest;
using fixtures::as_const;
using fixtures::as_line;

namespace {

// Plays small scenes built in memory and reads back what the player leaves in the shared record,
// the global time ratio and the base frame. A scene test builds a spec, places it in the scene
// table, calls as_start and steps with pass before it checks the camera or the position. Curve
// keys are in seconds while pass counts frames, 60 to the second. The first two tests call the
// calculations directly, without a scene.
const float kEye1[3] = {0, 10, 100}, kEye2[3] = {50, 0, 0}, kIntr[3] = {0, 0, 0};

class SceneCamera : public SceneTest {};

}  // namespace

TEST(AsCamera, FovxFromApertureAndFocalLength) {
  EXPECT_NEAR(as_calc_fovx(1.417f, 35), 2 * std::atan(0.5f * 1.417f / (35 * 0.03937f)), 1e-6);
  // The aperture is in inches and the focal length in millimetres, hence the factor 0.03937: 0.5 *
  // 0.98 / (12.44 * 0.03937) is about 1, which makes the field of view a right angle.
  EXPECT_NEAR(as_calc_fovx(0.98f, 12.44f), 2 * std::atan(1.0f), 1e-3);
}

TEST(AsCamera, RollOfExactly03IsNoCut) {
  const Vector3f d(0, 0, -1);
  EXPECT_FALSE(as_is_cut(d, d, 0.5f, 0, 0.3f));
  EXPECT_TRUE(as_is_cut(d, d, 0.5f, 0, 0.3001f));
  EXPECT_TRUE(as_is_cut(d, Vector3f(1, 0, 0), 0.5f, 0, 0));
}

TEST_F(SceneCamera, CameraFromTheCurves) {
  fixtures::AsSceneSpec s = plain_scene(100);
  s.tracks.push_back(fixtures::as_camera(1, kEye1, kIntr, 35, 0.2f));
  place(ASID_TEST, s);
  as_start(&rec, ASID_TEST);
  pass();
  ASSERT_NE(rec.camera.data, nullptr);
  EXPECT_NEAR(rec.camera.param.pos.z, 100, 1e-4);
  EXPECT_NEAR(rec.camera.param.roll, 0.2f, 1e-6);
  EXPECT_NEAR(rec.camera.param.fovx, as_calc_fovx(1.417f, 35), 1e-6);
  EXPECT_TRUE(rec.camera.flag & AS_CAM_FLAG_CUT_CHANGE);  // the first pass is a cut
  pass();
  EXPECT_FALSE(rec.camera.flag & AS_CAM_FLAG_CUT_CHANGE);
}

TEST_F(SceneCamera, RequestedIdFallsBackToCamera1) {
  fixtures::AsSceneSpec s = plain_scene(100);
  s.tracks.push_back(fixtures::as_camera(2, kEye2, kIntr, 35));
  s.tracks.push_back(fixtures::as_camera(1, kEye1, kIntr, 35));
  place(ASID_TEST, s);
  // No track has id 5, so the player falls back to id 1. That track stands second in the list,
  // which shows that the choice goes by id and not by position.
  rec.cam_req_id = 5;
  as_start(&rec, ASID_TEST);
  pass();
  ASSERT_NE(rec.camera.data, nullptr);
  EXPECT_EQ(rec.camera.data->id, 1);
  rec.cam_req_id = 2;
  pass();
  EXPECT_EQ(rec.camera.data->id, 2);
  EXPECT_TRUE(rec.camera.flag & AS_CAM_FLAG_CUT_CHANGE);
}

TEST_F(SceneCamera, Type10KeepsThePose) {
  fixtures::AsSceneSpec s = plain_scene(100);
  s.tracks.push_back(fixtures::as_camera(1, kEye1, kIntr, 35));
  fixtures::AsTrackSpec up = fixtures::as_camera(2, kEye2, kIntr, 35);
  up.cam_type = ASD_CAM_FCD_AIMUP;
  up.curves.resize(10, as_const(0));
  s.tracks.push_back(up);
  fixtures::AsTrackSpec ctrl;
  ctrl.kind = ASD_TRK_CAMCTRL;
  // The value holds 1 until 0.5 s and is 2 from 0.51 s. Forty frames are about 0.67 s, so camera 2
  // is chosen by then, and its own eye is at z 0.
  ctrl.curves = {{{0, 1, 0, 0}, {0.5f, 1, 0, 0}, {0.51f, 2, 0, 0}}};
  s.tracks.push_back(ctrl);
  place(ASID_TEST, s);
  as_start(&rec, ASID_TEST);
  pass(40);
  ASSERT_EQ(rec.camera.data->id, 2);
  EXPECT_NEAR(rec.camera.param.pos.z, 100, 1e-4);  // camera 1's eye stays
}

TEST_F(SceneCamera, CamctrlNamingNoCameraLeavesTheSlot) {
  fixtures::AsSceneSpec s = plain_scene(100);
  s.tracks.push_back(fixtures::as_camera(1, kEye1, kIntr, 35));
  fixtures::AsTrackSpec ctrl;
  ctrl.kind = ASD_TRK_CAMCTRL;
  ctrl.curves = {as_const(9)};
  s.tracks.push_back(ctrl);
  place(ASID_TEST, s);
  as_start(&rec, ASID_TEST);
  pass(3);
  EXPECT_EQ(rec.camera.data, nullptr);
  EXPECT_FALSE(get_switching_camera() == rec.cam_id && rec.cam_id > CAMERA_ID_MIRROR);
}

TEST_F(SceneCamera, TimeTrackWithoutSecondCurveSquaresThePlaySpeed) {
  fixtures::AsSceneSpec s = plain_scene(300);
  fixtures::AsTrackSpec t;
  t.kind = ASD_TRK_TIME;
  t.curves = {as_const(2), {}};
  s.tracks.push_back(t);
  place(ASID_TEST, s);
  as_start(&rec, ASID_TEST);
  pass();
  EXPECT_FLOAT_EQ(rec.frame, 1);  // the new speed applies one frame late
  rec.play_speed_ext = 0.5f;
  pass();
  ctrl_global_time(nullptr);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), 2 * 2 * 0.5f);
  // The frame step takes the curve once: 1 + 2 = 3, and with the factor 0.5 the next step gives 3
  // + 2 * 0.5 = 4. The ratio above takes the curve twice.
  EXPECT_FLOAT_EQ(rec.frame, 3);
  pass();
  EXPECT_FLOAT_EQ(rec.frame, 4);
}

TEST_F(SceneCamera, NoTimeTrackRunsAtTheExternalFactor) {
  place(ASID_TEST, plain_scene(300));
  as_start(&rec, ASID_TEST);
  pass();
  rec.play_speed_ext = 0.5f;
  pass();
  ctrl_global_time(nullptr);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), 0.5f);
}

TEST_F(SceneCamera, OriginDrivesTheBaseFrame) {
  fixtures::AsSceneSpec s = plain_scene(300);
  s.origin = {as_line(0, 0, 4, 400), as_const(30), as_line(0, 0, 4, -200), as_const(0), as_const(0.25f), as_const(0)};
  place(ASID_P010P010, s);
  as_start(&rec, ASID_P010P010);
  pass(60);
  Vector3f pos, spd;
  get_base_position(&pos);
  get_base_speed(&spd);
  // The x line rises by 400 in 4 s, so 1 s gives 100 and a speed of 100 / 60 a frame; the z line
  // gives -200 / 4 = -50.
  EXPECT_NEAR(pos.x, 100, 1e-2);
  EXPECT_NEAR(pos.y, 0, 1e-6);
  EXPECT_NEAR(pos.z, -50, 1e-2);
  EXPECT_NEAR(spd.x, 100.0f / 60, 1e-3);
  place(ASID_TEST, s);
  as_finish(&rec);
  as_start(&rec, ASID_TEST);
  pass();
  get_base_position(&pos);
  // The same spec now reports its constant 30 as -30, where ASID_P010P010 gave a height of 0, so
  // the height depends on the scene id.
  EXPECT_NEAR(pos.y, -30, 1e-4);
  EXPECT_NEAR(pos.x, 0, 1e-6);
}
