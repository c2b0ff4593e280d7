/*
 * Drives the camera service by setting values on the current camera, running ctrl_camera through
 * eval, and comparing the poses, matrices and planes left in the global camera_work with
 * hand-worked numbers. Setters act on the camera that set_camera or push_camera made current, so
 * the order of those calls decides which slot a test changes. The evaluation also picks the
 * switching and secondary cameras. Because camera_work is shared, the fixture calls init_camera
 * before each test. A second fixture adds an OpenGL window and compares the same matrices with
 * what OpenGL holds or builds.
 */
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>

#include "camera/camera.h"
#include "fixtures/gl_window.h"
#include "core/screen.h"

namespace {

constexpr float kPi = 3.14159265f;

class CameraService : public ::testing::Test {
 protected:
  void SetUp() override { use_screen(640, 480); }
  // The size has to be set before init_camera, which already derives the aspect ratio and focus
  // from it.
  void use_screen(float w, float h) {
    set_screen_size(w, h);
    init_camera();
  }
  static void eval() { ctrl_camera(); }
};

Vector3f apply(const Matrix4f& m, const Vector3f& p) {
  Point3f in(p.x, p.y, p.z), out;
  m.transform(in, &out);
  return Vector3f(out.x, out.y, out.z);
}

// Clip coordinates divided by w.
Vector3f project(const Matrix4f& pm, const Matrix4f& cm, const Vector3f& p) {
  Matrix4f m;
  // The camera matrix stands nearest the point, so the point goes to view space first and is
  // projected second. Callers must pick points off the eye plane, where w would be 0.
  m.mul(pm, cm);
  prj::vecmath::Tuple4<float> in(p.x, p.y, p.z, 1), out;
  m.transform(in, &out);
  return Vector3f(out.x / out.w, out.y / out.w, out.z / out.w);
}

void expect_near(const Vector3f& a, const Vector3f& b, float eps, const char* what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// The tolerance grows with the expected element: with eps 1e-5, an expected 6000 may be off by
// 0.06. An eps of 0 asks for exact equality.
void expect_matrix_near(const Matrix4f& a, const Matrix4f& b, float eps) {
  const float* x = a.ref();
  const float* y = b.ref();
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(x[i], y[i], eps * std::fmax(1.0f, std::fabs(y[i]))) << "element " << i;
}

// Slots 0 to 3 are open from the start and 4 to 7 are free, which is why later tests get slot 4
// from their first open. Camera 0 begins with its switching request set.
TEST_F(CameraService, InitialSlots) {
  EXPECT_EQ(get_camera(), 0);
  EXPECT_EQ(get_switching_camera(), 0);
  EXPECT_EQ(get_secondary_camera(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(camera_work.camera[i].open, 1) << i;
  for (int i = 4; i < 8; ++i) EXPECT_EQ(camera_work.camera[i].open, 0) << i;
  EXPECT_EQ(camera_work.camera[1].calcmode, CAMERA_CALC_SCREEN);
  EXPECT_NEAR(camera_work.camera[1].fovx, 2 * std::atan(0.35999548f), 1e-6);
  EXPECT_EQ(camera_work.camera[2].prio, 2);
  EXPECT_FALSE(camera_work.camera[2].switching);
  EXPECT_TRUE(camera_work.camera[0].switching);
  EXPECT_FLOAT_EQ(camera_work.aspect_ratio, 640.0f / 480.0f);
  EXPECT_NEAR(get_camera_fovy(), 1.2217305f, 1e-7);
}

// Each row opens some cameras with priorities, evaluates once and checks both winners. The
// secondary choice leaves out camera 2: with camera 5 at priority 1 and camera 2 at priority 2,
// the switching camera is 2 and the secondary is 5.
TEST_F(CameraService, SwitchingByPriority) {
  struct Case {
    const char* what;
    struct {
      int id, prio;
    } cams[3];
    bool cam0;  // camera 0 keeps asking to switch
    int switching, secondary;
  } cases[] = {
      {"higher priority wins", {{5, 1}, {-1, 0}, {-1, 0}}, true, 5, 5},
      {"debug camera is never secondary", {{5, 1}, {2, 2}, {-1, 0}}, true, 2, 5},
      {"tie goes to the higher id", {{4, 1}, {6, 1}, {-1, 0}}, true, 6, 6},
      {"no candidate: camera 0", {{-1, 0}, {-1, 0}, {-1, 0}}, false, 0, 0},
      {"only the debug camera", {{2, 2}, {-1, 0}, {-1, 0}}, false, 2, 0},
      {"top priority", {{7, 3}, {2, 2}, {5, 1}}, true, 7, 7},
  };
  for (const Case& c : cases) {
    init_camera();
    if (!c.cam0) disable_switching_camera(0);
    for (auto cam : c.cams) {
      if (cam.id < 0) continue;
      open_camera(cam.id);
      set_camera(cam.id);
      ASSERT_TRUE(set_camera_priority(i8(cam.prio)));
      switch_camera(true);
    }
    set_camera(0);
    eval();
    EXPECT_EQ(get_switching_camera(), c.switching) << c.what;
    EXPECT_EQ(get_secondary_camera(), c.secondary) << c.what;
  }
}

// Closing stops the evaluation of a slot but does not withdraw its switching request, so it can
// still win with its last computed pose.
TEST_F(CameraService, ClosedCameraStaysCandidateWithLastValues) {
  int id = open_camera(-1);
  ASSERT_EQ(id, 4);
  set_camera(id);
  set_camera_priority(1);
  switch_camera(true);
  Vector3f eye(10, 20, 30), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  eval();
  close_camera(id);
  Vector3f other(99, 99, 99);
  set_camera_normal(&other, &rot);
  eval();
  EXPECT_EQ(get_switching_camera(), id);
  Vector3f pos;
  get_camera_position(&pos);
  expect_near(pos, eye, 0, "position of the last evaluation");
  // Reopened, it gets the defaults again but keeps asking to switch.
  EXPECT_EQ(open_camera(id), id);
  EXPECT_EQ(camera_work.camera[id].prio, 0);
  EXPECT_TRUE(camera_work.camera[id].switching);
  // An open slot keeps everything.
  set_camera_priority(2);
  EXPECT_EQ(open_camera(id), id);
  EXPECT_EQ(camera_work.camera[id].prio, 2);
}

// An id of -1 asks for the lowest free slot. Slot 4 is handed out again once closed, ahead of the
// unused 6, and when 4 to 7 are taken the answer is -1.
TEST_F(CameraService, OpenLowestFreeSlot) {
  EXPECT_EQ(open_camera(-1), 4);
  EXPECT_EQ(open_camera(-1), 5);
  close_camera(4);
  EXPECT_EQ(open_camera(-1), 4);
  EXPECT_EQ(open_camera(-1), 6);
  EXPECT_EQ(open_camera(-1), 7);
  EXPECT_EQ(open_camera(-1), -1);
}

TEST_F(CameraService, IdsAndPrioritiesAreValidated) {
  EXPECT_EQ(open_camera(8), -1);
  EXPECT_EQ(open_camera(100), -1);
  EXPECT_EQ(close_camera(9), -1);
  EXPECT_EQ(set_camera(8), -1);
  EXPECT_EQ(set_camera(-3), -1);
  EXPECT_EQ(get_camera(), 0);
  EXPECT_FALSE(enable_switching_camera(8));
  EXPECT_FALSE(enable_switching_camera(-1));
  EXPECT_FALSE(copy_camera(8));
  for (int p : {-1, 4, 100}) {
    EXPECT_FALSE(set_camera_priority(i8(p))) << p;
    EXPECT_EQ(camera_work.camera[0].prio, 0) << p;
  }
  for (int p = 0; p <= 3; ++p) EXPECT_TRUE(set_camera_priority(i8(p))) << p;
  // Handing a bad id to OpenGL does nothing.
  set_camera_transform(9);
  set_camera_transform(-1);
}

// A push saves the current camera and selects a new one, seven levels deep. A refused push is
// still counted, so callers can pair pushes and pops without looking at the result.
TEST_F(CameraService, SevenDeepStack) {
  set_camera(0);
  const int ids[8] = {1, 2, 3, 4, 5, 6, 7, 1};
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(push_camera(ids[i])) << i;
    EXPECT_EQ(get_camera(), ids[i]);
  }
  EXPECT_FALSE(push_camera(ids[7]));
  EXPECT_EQ(get_camera(), 7);
  // The pop that matches the refused push leaves the camera alone.
  EXPECT_FALSE(pop_camera());
  EXPECT_EQ(get_camera(), 7);
  for (int i = 6; i >= 0; --i) {
    EXPECT_TRUE(pop_camera());
    EXPECT_EQ(get_camera(), i == 0 ? 0 : ids[i - 1]);
  }
  EXPECT_FALSE(pop_camera());
  EXPECT_EQ(get_camera(), 0);
}

TEST_F(CameraService, RefusedPushesNestInOrder) {
  set_camera(0);
  // A bad id is refused but its pop still pairs with it.
  EXPECT_FALSE(push_camera(42));
  EXPECT_EQ(get_camera(), 0);
  EXPECT_TRUE(push_camera(3));
  EXPECT_TRUE(pop_camera());
  EXPECT_EQ(get_camera(), 0);
  // This pop belongs to the refused push of 42 and is used up by it; the next one finds an empty
  // stack and fails.
  pop_camera();
  EXPECT_EQ(get_camera(), 0);
  EXPECT_FALSE(pop_camera());
  // Several refused pushes on a full stack.
  for (int i = 0; i < 7; ++i) push_camera(1 + i % 7);
  // Seven pushes have filled the stack with camera 7 current. Two more are refused, so two pops
  // must be swallowed before a third one restores camera 6.
  EXPECT_FALSE(push_camera(2));
  EXPECT_FALSE(push_camera(3));
  EXPECT_FALSE(pop_camera());
  EXPECT_FALSE(pop_camera());
  EXPECT_EQ(get_camera(), 7);
  EXPECT_TRUE(pop_camera());
  EXPECT_EQ(get_camera(), 6);
}

TEST_F(CameraService, PushSwitchingCamera) {
  open_camera(5);
  set_camera(5);
  set_camera_priority(2);
  switch_camera(true);
  set_camera(1);
  // The winner is chosen here, so evaluation has to come before the push of CAMERA_ID_SWITCHING,
  // which resolves to camera 5 though camera 1 is current.
  eval();
  EXPECT_TRUE(push_camera(CAMERA_ID_SWITCHING));
  EXPECT_EQ(get_camera(), 5);
  EXPECT_TRUE(pop_camera());
  EXPECT_EQ(get_camera(), 1);
}

TEST_F(CameraService, InterestKeepsPointAndRotation) {
  Vector3f intr(100, 50, -20), rot(0.3f, 1.0f, 0.1f);
  set_camera_interest(&intr, &rot, 200);
  // Null pointers keep the stored point and rotation, so this call only changes the distance from
  // 200 to 500.
  set_camera_interest(nullptr, nullptr, 500);
  Vector3f got;
  ASSERT_NE(get_camera_interest(&got), nullptr);
  expect_near(got, intr, 0, "interest point");
  const auto& v = camera_work.camera[0].val.interest;
  EXPECT_EQ(v.rot[0], rot.x);
  EXPECT_EQ(v.rot[1], rot.y);
  EXPECT_EQ(v.rot[2], rot.z);
  float dist = 0;
  EXPECT_NE(get_camera_dist(&dist), nullptr);
  EXPECT_EQ(dist, 500);
  eval();
  Vector3f pos;
  get_camera_position(&pos);
  Vector3f d(pos.x - intr.x, pos.y - intr.y, pos.z - intr.z);
  EXPECT_NEAR(d.length(), 500, 1e-2);
  // The interest point lies straight ahead.
  expect_near(apply(camera_work.camera[0].cmat, intr), Vector3f(0, 0, -500), 2e-2f, "interest in view");
  Vector3f dir;
  get_camera_vector(&dir);
  d.scale(-1.0f / 500);
  expect_near(dir, d, 1e-4f, "viewing direction");
}

TEST_F(CameraService, InterestOnlyInLookatAndInterestModes) {
  Vector3f eye(1, 2, 3), rot(0, 0, 0), intr(4, 5, 6);
  Vector3f out(7, 7, 7);
  set_camera_normal(&eye, &rot);
  EXPECT_EQ(get_camera_interest(&out), nullptr);
  expect_near(out, Vector3f(7, 7, 7), 0, "untouched");
  set_camera_lookat(&eye, &intr, 0.25f);
  EXPECT_NE(get_camera_interest(&out), nullptr);
  expect_near(out, intr, 0, "look-at interest");
  EXPECT_EQ(get_camera_interest(nullptr), nullptr);
  float roll = 0;
  get_camera_dist(&roll);
  EXPECT_EQ(roll, 0.25f);
}

TEST_F(CameraService, LookatFacesTheInterestPoint) {
  struct Case {
    Vector3f eye, intr;
  } cases[] = {
      {{0, 0, 0}, {0, 0, -10}},    {{0, 0, 0}, {10, 0, 0}},      {{5, 5, 5}, {-3, 8, 20}},
      {{0, 100, 0}, {50, 0, -50}}, {{-20, -5, 3}, {-20, 40, 2}},
  };
  for (const Case& c : cases) {
    set_camera_lookat(&c.eye, &c.intr, 0);
    eval();
    Vector3f d(c.intr.x - c.eye.x, c.intr.y - c.eye.y, c.intr.z - c.eye.z);
    // From 5, 5, 5 to -3, 8, 20 the distance is about 17.26, so the point must land at 0, 0,
    // -17.26 in view space. The tolerance scales with that distance.
    expect_near(apply(camera_work.camera[0].cmat, c.intr), Vector3f(0, 0, -d.length()), 1e-3f * d.length(),
                "interest straight ahead");
    // The inverse matrix takes the view origin back to the eye.
    expect_near(apply(camera_work.camera[0].imat, Vector3f(0, 0, 0)), c.eye, 1e-3f, "eye");
  }
  Vector3f eye(0, 0, 0), intr(10, 0, 0);
  set_camera_lookat(&eye, &intr, 0);
  eval();
  Vector3f rot;
  get_camera_rotation(&rot);
  EXPECT_NEAR(rot.y, -kPi / 2, 1e-6);
  EXPECT_NEAR(rot.x, 0, 1e-6);
}

// The ratio is clamped to -1..1 per axis, so 1.5 and -3 are stored as 1 and -1. The setter returns
// the pointer it was given, null included.
TEST_F(CameraService, ViewpointRatioAndOffset) {
  Vector2f r(1.5f, -3.0f);
  EXPECT_EQ(set_camera_vpoint_ratio(&r), &r);
  Vector2f got;
  get_camera_vpoint_ratio(&got);
  EXPECT_EQ(got.x, 1.0f);
  EXPECT_EQ(got.y, -1.0f);
  EXPECT_EQ(set_camera_vpoint_ratio(nullptr), nullptr);

  Vector2f r2(0.2f, 0.0f);
  set_camera_vpoint_ratio(&r2);
  eval();
  Vector2f ofs;
  get_camera_vpoint_offset(&ofs);
  EXPECT_FLOAT_EQ(ofs.x, 64.0f);
  EXPECT_FLOAT_EQ(ofs.y, 0.0f);
  const Camera& c = camera_work.camera[0];
  float f = c.focus;
  // x at the focal plane that the frustum maps to the left and right edges.
  float left = f * (c.pmat.m02 - 1) / c.pmat.m00;
  float right = f * (c.pmat.m02 + 1) / c.pmat.m00;
  // A ratio of 0.2 of the half width 320 is an offset of 64, which moves both edges left: -320 -
  // 64 is -384 and 320 - 64 is 256, still 640 wide.
  EXPECT_NEAR(left, -384.0f, 1e-2);
  EXPECT_NEAR(right, 256.0f, 1e-2);
  // The side planes pass through the same edges.
  EXPECT_NEAR(c.fpn_left.dot(Vector3f(-384, 0, -f)), 0, 1e-3);
  EXPECT_NEAR(c.fpn_right.dot(Vector3f(256, 0, -f)), 0, 1e-3);
  // The viewing axis lies inside the frustum, so positive results show that the plane normals
  // point inward. With unit length, the dot product is a distance.
  EXPECT_GT(c.fpn_left.dot(Vector3f(0, 0, -f)), 0);
  EXPECT_GT(c.fpn_right.dot(Vector3f(0, 0, -f)), 0);
  EXPECT_NEAR(c.fpn_left.length(), 1.0f, 1e-6);
}

// Focus is half the screen height over the tangent of half the vertical angle: 240 / 0.7002 is
// about 342.8, and 540 / 0.7002 about 771.2.
TEST_F(CameraService, FocusFromFieldOfView) {
  eval();
  EXPECT_NEAR(get_camera_focus(), 240.0f / std::tan(35.0f * kPi / 180), 1e-3);
  EXPECT_NEAR(get_camera_focus(), 342.8f, 0.05);
  use_screen(1920, 1080);
  EXPECT_NEAR(get_camera_focus(), 540.0f / std::tan(35.0f * kPi / 180), 1e-2);
}

TEST_F(CameraService, FieldOfViewConversions) {
  set_camera_fovy(1.0f);
  float a = 640.0f / 480.0f;
  // The aspect ratio scales the tangents of the half angles, not the angles: tan 0.5 is 0.5463,
  // times 4/3 is 0.7284, which gives about 1.259 radians across.
  EXPECT_NEAR(get_camera_fovx(), 2 * std::atan(std::tan(0.5f) * a), 1e-6);
  set_camera_fovx(1.5f);
  EXPECT_NEAR(get_camera_fovy(), 2 * std::atan(std::tan(0.75f) / a), 1e-6);
  EXPECT_NEAR(cvt_camera_fovx2fovy(cvt_camera_fovy2fovx(0.7f)), 0.7f, 1e-6);
  set_camera_clip_plane(2.5f, 900.0f);
  float n = 0, fr = 0;
  get_camera_clip_plane(&n, &fr);
  EXPECT_EQ(n, 2.5f);
  EXPECT_EQ(fr, 900.0f);
  get_camera_clip_plane(nullptr, nullptr);
}

TEST_F(CameraService, SphereVisibility) {
  // Focus 600 on a 480-pixel-high screen.
  set_camera_fovy(2 * std::atan(240.0f / 600.0f));
  eval();
  ASSERT_NEAR(get_camera_focus(), 600.0f, 1e-3);
  // nd is the answer without a size test, sized also asks for a minimum size on screen. A radius
  // of 0.5 at depth 1000 spans 1 * 600 / 1000 = 0.6 pixels and is dropped; radius 2 spans 2.4 and
  // is kept.
  struct Case {
    const char* what;
    Point3f c;
    float r;
    bool nd, sized;
  } cases[] = {
      {"small and far: 0.6 pixels", {0, 0, -1000}, 0.5f, true, false},
      {"large enough: 2.4 pixels", {0, 0, -1000}, 2.0f, true, true},
      {"in front", {0, 0, -100}, 1.0f, true, true},
      {"behind the camera", {0, 0, 10}, 1.0f, false, false},
      {"wholly nearer than the near plane", {0, 0, -0.5f}, 0.4f, false, false},
      {"touches the near plane", {0, 0, -0.5f}, 0.6f, true, true},
      {"wholly beyond the far plane", {0, 0, -50100}, 50.0f, false, false},
      {"reaches into the far plane", {0, 0, -50080}, 100.0f, true, true},
      {"left of the frustum", {-500, 0, -100}, 10.0f, false, false},
      {"overlaps the left side", {-59, 0, -100}, 10.0f, true, true},
      {"above the frustum", {0, 300, -100}, 10.0f, false, false},
      {"below the frustum", {0, -300, -100}, 10.0f, false, false},
      {"right of the frustum", {500, 0, -100}, 10.0f, false, false},
  };
  // At depth 100 the half width is 320 * 100 / 600 = 53.3, so a sphere at -59 with radius 10
  // reaches in to -49 and counts as visible. At depth 0.5 a radius of 0.6 reaches 1.1, just past
  // the near plane at 1, while 0.4 stops at 0.9.
  for (const Case& c : cases) {
    EXPECT_EQ(check_screen_pos_r_nd(&c.c, c.r), c.nd) << c.what;
    EXPECT_EQ(check_screen_pos_r(&c.c, c.r), c.sized) << c.what;
  }
}

TEST_F(CameraService, ScreenCamera) {
  eval();
  set_camera(CAMERA_ID_SCREEN);
  Vector3f pos;
  get_camera_position(&pos);
  float f = get_camera_focus();
  // The camera stands over the screen centre at the focal distance, which makes one unit in the
  // plane z = 0 equal one pixel, with the origin at the top left.
  expect_near(pos, Vector3f(320, 240, f), 1e-4f, "screen camera position");
  const Camera& c = camera_work.camera[1];
  Matrix4f id;
  id.setIdentity();
  expect_matrix_near(c.cmat, id, 0);
  struct Case {
    Vector3f p;
    float ndc_x, ndc_y;
  } cases[] = {
      {{0, 0, 0}, -1, 1}, {{640, 480, 0}, 1, -1}, {{320, 240, 0}, 0, 0}, {{160, 360, 0}, -0.5f, -0.5f}};
  for (const Case& k : cases) {
    Vector3f n = project(c.pmat, c.cmat, k.p);
    EXPECT_NEAR(n.x, k.ndc_x, 1e-4);
    EXPECT_NEAR(n.y, k.ndc_y, 1e-4);
  }
  // A point with positive z comes nearer and grows away from the centre.
  Vector3f near_pt = project(c.pmat, c.cmat, Vector3f(0, 0, f / 2));
  EXPECT_LT(near_pt.x, -1.5f);
}

TEST_F(CameraService, OrthoCamera) {
  open_camera(4);
  set_camera(4);
  set_camera_ortho2d(100, 100);
  EXPECT_FLOAT_EQ(camera_work.camera[4].val.ortho2d.width, 100.0f);
  eval();
  const Camera& c = camera_work.camera[4];
  Vector3f tl = project(c.pmat, c.cmat, Vector3f(0, 0, 0));
  // The projection spans the 640 by 480 screen in pixels, y down; the 100 by 100 given above is
  // stored but does not scale it.
  Vector3f br = project(c.pmat, c.cmat, Vector3f(640, 480, 0));
  EXPECT_NEAR(tl.x, -1, 1e-6);
  EXPECT_NEAR(tl.y, 1, 1e-6);
  EXPECT_NEAR(br.x, 1, 1e-6);
  EXPECT_NEAR(br.y, -1, 1e-6);
}

TEST_F(CameraService, MirrorCamera) {
  Vector3f eye(10, 30, 50), intr(-5, 2, -40);
  set_camera_lookat(&eye, &intr, 0.2f);
  eval();
  const Camera& sw = camera_work.camera[get_switching_camera()];
  const Camera& m = camera_work.camera[CAMERA_ID_MIRROR];
  EXPECT_EQ(m.id, 3);
  EXPECT_FALSE(m.switching);
  const Vector3f pts[] = {{0, 0, 0}, {1, 2, 3}, {-50, 20, 7}, {100, -30, -200}};
  for (const Vector3f& p : pts)
    expect_near(apply(m.cmat, p), apply(sw.cmat, Vector3f(p.x, -p.y, p.z)), 1e-3f, "mirrored point");
  // The view matrix carries the reflection in the plane y = 0: a point at 1, 2, 3 lands where the
  // switching camera sees 1, -2, 3. The stored position and the projection stay those of the
  // switching camera.
  expect_near(m.pos, sw.pos, 0, "pose");
  expect_matrix_near(m.pmat, sw.pmat, 0);
}

TEST_F(CameraService, CopyKeepsTargetIdentity) {
  open_camera(6);
  set_camera(6);
  set_camera_priority(3);
  Vector3f eye(1, 2, 3), rot(0.1f, 0.2f, 0.3f);
  set_camera(0);
  set_camera_normal(&eye, &rot);
  set_camera_fovy(0.9f);
  // The current camera 0 is the source and 6 the target. The pose and field of view come over,
  // while 6 keeps its id and priority 3 and does not take up camera 0's switching request.
  EXPECT_TRUE(copy_camera(6));
  const Camera& c = camera_work.camera[6];
  EXPECT_EQ(c.id, 6);
  EXPECT_EQ(c.prio, 3);
  EXPECT_FALSE(c.switching);
  EXPECT_EQ(c.fovy, 0.9f);
  EXPECT_EQ(c.val.normal.eye[1], 2.0f);
}

TEST_F(CameraService, ImmediateEvaluation) {
  Vector3f eye(0, 0, 100), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  calc_camera_immediate();
  Vector3f pos;
  get_camera_position(&pos);
  expect_near(pos, eye, 0, "immediate pose");
  EXPECT_NEAR(get_camera_matrix(nullptr)->m23, -100, 1e-4);
  // A closed camera is left alone.
  open_camera(4);
  set_camera(4);
  close_camera(4);
  set_camera_normal(&eye, &rot);
  calc_camera_immediate();
  EXPECT_EQ(camera_work.camera[4].pos.z, 0);
}

TEST_F(CameraService, DefaultsOnOpen) {
  int id = open_camera(-1);
  set_camera(id);
  const Camera& c = camera_work.camera[id];
  EXPECT_EQ(c.clip_near, 1.0f);
  EXPECT_EQ(c.clip_far, 50000.0f);
  EXPECT_NEAR(c.fovx, 2 * std::atan(std::tan(0.61086524f) * 640 / 480), 1e-6);
  expect_near(c.vector, Vector3f(0, 0, -1), 0, "vector");
  Vector3f planes[4];
  EXPECT_TRUE(get_camera_frustum_plane(planes));
}

// OpenGL side: one window for this binary.
class CameraGL : public CameraService {
 protected:
  void SetUp() override {
    // The GL calls need a current context, so a missing window fails here, and a fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_TRUE(fixtures::ensure_gl_window());
    CameraService::SetUp();
  }
  static Matrix4f gl_matrix(GLenum mode) {
    Matrix4f m;
    glMatrixMode(mode);
    // The transposed query returns rows first, the order Matrix4f stores, so no conversion is
    // needed. The matrix mode stays at the one asked for, and callers must put it back.
    glGetFloatv(GL_TRANSPOSE_CURRENT_MATRIX_ARB, m.ref());
    return m;
  }
};

TEST_F(CameraGL, TransformLeavesGLMatricesEqual) {
  Vector3f eye(12, 34, 56), intr(-7, 8, -90);
  set_camera_lookat(&eye, &intr, 0.3f);
  Vector2f r(0.1f, -0.2f);
  set_camera_vpoint_ratio(&r);
  eval();
  for (int id : {8, 3, 1}) {
    set_camera_transform(id);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    const Camera& c = camera_work.camera[id == 8 ? get_switching_camera() : id];
    Matrix4f mvp;
    mvp.mul(c.pmat, c.cmat);
    expect_matrix_near(gl_matrix(GL_PROJECTION), c.pmat, 0);
    expect_matrix_near(gl_matrix(GL_MODELVIEW), c.cmat, 0);
    expect_matrix_near(gl_matrix(GL_MATRIX1_ARB), c.cmat, 0);
    // Program matrix 0 holds projection times view and program matrix 1 the view alone, so both
    // must agree with the fixed-function pair.
    expect_matrix_near(gl_matrix(GL_MATRIX0_ARB), mvp, 0);
    glMatrixMode(GL_MODELVIEW);
    GLfloat env[4];
    glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 0, env);
    EXPECT_EQ(env[0], c.pos.x);
    EXPECT_EQ(env[1], c.pos.y);
    EXPECT_EQ(env[2], c.pos.z);
    EXPECT_EQ(env[3], 0.0f);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The projection equals what OpenGL builds from the same calls.
TEST_F(CameraGL, ProjectionMatchesOpenGL) {
  Vector2f r(0.2f, 0.1f);
  set_camera_vpoint_ratio(&r);
  set_camera_clip_plane(2.0f, 3000.0f);
  eval();
  const Camera& c = camera_work.camera[0];
  // k brings pixel sizes at the focal distance down to the near plane: with near 2 and focus
  // 342.8, the left edge -(320 + 64) becomes about -2.24 and the right edge 320 - 64 about 1.49.
  const float W = 640, H = 480, k = c.clip_near / c.focus;
  // Runs the given GL calls on an identity projection matrix and reads back the result. The read
  // must come before the pop, and gl_to_vm turns OpenGL's column order into that of Matrix4f.
  auto gl_built = [](auto&& call) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    call();
    Matrix4f m;
    glGetFloatv(GL_PROJECTION_MATRIX, m.ref());
    m.gl_to_vm();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return m;
  };
  expect_matrix_near(c.pmat, gl_built([&] {
                       glFrustum(-(W / 2 + c.fvp_ofs_h) * k, (W / 2 - c.fvp_ofs_h) * k,
                                 -(H / 2 + c.fvp_ofs_v) * k, (H / 2 - c.fvp_ofs_v) * k, c.clip_near,
                                 c.clip_far);
                     }),
                     1e-5f);
  const Camera& s = camera_work.camera[1];
  const float ks = s.clip_near / s.focus;
  expect_matrix_near(s.pmat, gl_built([&] {
                       glFrustum(-(W / 2) * ks, (W / 2) * ks, (H / 2) * ks, -(H / 2) * ks, s.clip_near,
                                 s.clip_far);
                       // The look-at is multiplied into the projection because the screen camera's
                       // own view matrix stays identity.
                       gluLookAt(W / 2, H / 2, s.focus, W / 2, H / 2, 0, 0, 1, 0);
                     }),
                     1e-5f);
  open_camera(4);
  set_camera(4);
  set_camera_ortho2d(1, 1);
  eval();
  expect_matrix_near(camera_work.camera[4].pmat, gl_built([&] { gluOrtho2D(0, W, H, 0); }), 1e-6f);
}

}  // namespace
