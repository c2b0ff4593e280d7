// The lens flares with the effect set loaded: requests, strengths from the
// view angles, and the 19 elements read back from the object queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/file.h"
#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/effect_view_env.h"
#include "effect/lensflare.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/objset_builder.h"
#include "fixtures/shader_builder.h"
#include "fixtures/view_setup.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "core/screen.h"
#include "render/shader.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Loads the effect set from its own directory and starts the tasks, the object queue and a camera
// at the origin. The cases place a light with request, which also runs the pass, and count the
// queued elements with drawn.
class Flares : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    const std::string root = efctest::effect_set_dir("lensflare", true);
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(chdir(root.c_str()), 0);
    init_file_manager();
    init_objset();
    load_all_shaders();
    ASSERT_TRUE(load_objset(OBJSET_EF));
    init_pause();
    init_global_time();
    init_task(nullptr, nullptr);
    ASSERT_NE(entry_task_effect(0), nullptr);
    init_object();
    fixtures::setup_camera_at_origin(0.1f, 100000.0f);
  }
  void TearDown() override {
    // A skipped SetUp started nothing and saved no directory, so there is nothing to undo.
    if (IsSkipped()) return;
    dest_task();
    // The queue is emptied before the object set is freed, so that no queued element outlives the
    // set it draws from.
    refresh_object();
    while (is_objset_available(OBJSET_EF)) free_objset(OBJSET_EF);
    init_file_manager();
    dest_objset();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // Requests flare 0 for a light at pos, then runs the control pass.
  static const Lensflare* request(const Vector3f& pos, const Vector3f* rot = nullptr, float alpha = 0.8f) {
    LfReq r;
    efc_lensflare_init_request(&r);
    efc_lensflare_calc_request(&r, &pos, rot, 0, 0, alpha, 2.0f);
    // The request has to be set before ctrl_task, because the pass consumes it and computes the
    // strength. The pointer returned is to the live flare, so its values change with later passes.
    EXPECT_EQ(efc_lensflare_set(0, &r), 1);
    refresh_object();
    ctrl_task();
    return efc_lensflare_get(0);
  }
  static int drawn() {
    // Empties the queue first, so the sum over the priority lists counts this one display call.
    refresh_object();
    efc_lensflare_disp();
    int n = 0;
    for (const ObjectList& l : object.obj_list[OBJPUT_FOREGROUND]) n += int(l.size());
    return n;
  }
  // A light far along the direction at angle a off the view axis (in the x-z plane).
  static Vector3f off_axis(float a, float dist = 1e6f) {
    // An angle of 0 gives (0, 0, -dist), straight ahead of the camera; a positive one moves the
    // light to the right.
    return Vector3f(dist * std::sin(a), 0, -dist * std::cos(a));
  }
  char cwd_[4096] = {};
};

TEST_F(Flares, ARequestShowsForOneFrameOnly) {
  const Lensflare* f = request(Vector3f(0, 0, -1e8f));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->flag & LF_FLAG_OPEN);
  // The pass turns the request flag into the open flag; with no fresh request the next pass clears
  // the open flag as well.
  EXPECT_FALSE(f->flag & LF_FLAG_REQ);
  EXPECT_EQ(drawn(), EFC_LENSFLARE_ELEMENTS);
  EXPECT_EQ(f->draw_cnt, EFC_LENSFLARE_ELEMENTS);
  ctrl_task();  // no new request
  EXPECT_FALSE(f->flag & LF_FLAG_OPEN);
  EXPECT_EQ(drawn(), 0);
  // The elements are queued for the foreground, so the display call has to put the state back or
  // later objects would land there too.
  EXPECT_EQ(get_obj_state(), 1u << OBJPUT_NORMAL);  // the normal pass again
}

TEST_F(Flares, StrengthFallsWithTheViewAngleAndHalvesWhenEmittingAway) {
  const float quarter = kPi / 4;
  // The light sits at negative z and shines along positive z, towards the viewer. Half a turn
  // about y points it the other way, which halves the strength.
  const Vector3f toward(0, 0, 0), away(0, kPi, 0);  // (0, 0, 1) as it is points at the camera
  // The strength falls linearly to nothing at 45 degrees: at 0.4 of that angle it is 0.6, and an
  // alpha of 0.8 gives 0.48.
  const struct {
    float angle;
    const Vector3f* rot;
    float strength;  // times req.alpha
  } rows[] = {
      {0, nullptr, 1.0f},
      {quarter * 0.4f, nullptr, 0.6f},
      {quarter, nullptr, 0.0f},
      {quarter * 1.5f, nullptr, 0.0f},
      {0, &toward, 1.0f},
      {0, &away, 0.5f},
  };
  for (const auto& r : rows) {
    const Lensflare* f = request(off_axis(r.angle), r.rot, 0.8f);
    // Off screen beyond 200 pixels also gives nothing; the rows stay inside it where they flare.
    EXPECT_NEAR(f->alpha, 0.8f * r.strength, 1e-3f) << r.angle << " " << (r.rot ? r.rot->y : -1);
    EXPECT_EQ(f->visi_ratio, 1.0f);
  }
}

TEST_F(Flares, NothingBehindTheCameraOrTwoHundredPixelsOffScreen) {
  EXPECT_EQ(request(Vector3f(0, 0, 1e8f))->alpha, 0.0f);
  EXPECT_EQ(drawn(), 0);
  // A light 201 pixels beyond the right edge; 199 pixels beyond still flares when inside the angle.
  const float focus = get_camera_focus(), hw = get_screen_width() / 2;
  ASSERT_GT(focus, 0.0f);
  for (const float px : {201.0f, 199.0f}) {
    // At depth 1000 an offset of (hw + px) / focus * 1000 projects to hw + px pixels from the
    // centre, so px counts from the right edge.
    const Vector3f pos((hw + px) / focus * 1000.0f, 0, -1000.0f);
    const Lensflare* f = request(pos);
    EXPECT_NEAR(f->screen.x, hw + px, 0.05f);
    // Depending on the focus, this point may already be past 45 degrees, where the angle alone
    // gives 0; so the nearer light is checked only inside that angle.
    const float a1 = std::atan((hw + px) / focus);
    if (px > 200) {
      EXPECT_EQ(f->alpha, 0.0f);
    } else if (a1 < kPi / 4) {
      EXPECT_GT(f->alpha, 0.0f);
    }
  }
}

TEST_F(Flares, NineteenElementsAlongTheLineThroughTheCentre) {
  const Lensflare* f = request(off_axis(0.1f, 1e8f));
  ASSERT_GT(f->alpha, 0.0f);
  ASSERT_EQ(drawn(), EFC_LENSFLARE_ELEMENTS);
  // The line runs from the light through the screen centre, which is the origin, so the vector is
  // the negated light position.
  EXPECT_FLOAT_EQ(f->vec.x, -f->screen.x);
  EXPECT_FLOAT_EQ(f->vec.y, -f->screen.y);
  // Entries in queue order, all at the default priority of the foreground.
  const ObjectList& l = object.obj_list[OBJPUT_FOREGROUND][OBJ_PRIO_DEFAULT];
  ASSERT_EQ(l.size(), size_t(EFC_LENSFLARE_ELEMENTS));
  const float k = 2.0f * 0.3f * 554.25f / get_camera_focus();
  for (int i = 0; i < EFC_LENSFLARE_ELEMENTS; ++i) {
    const ObjectData* e = l[size_t(i)];
    Vector3f want;
    const float o = lensflare_offset[i];
    // An offset o lands at (1 - o) times the light's position: 0 is the light itself, 1 the screen
    // centre and 2 the mirrored point.
    calc_coord_screen2world(Vector3f(f->screen.x + o * f->vec.x, f->screen.y + o * f->vec.y, -1.5f), &want);
    EXPECT_NEAR(e->disp_matrix[0].m03, want.x, 1e-4f) << i;
    EXPECT_NEAR(e->disp_matrix[0].m13, want.y, 1e-4f) << i;
    EXPECT_NEAR(e->disp_matrix[0].m23, want.z, 1e-4f) << i;
    EXPECT_NEAR(e->disp_matrix[0].m00, k, 1e-4f) << i;  // the camera is unturned
    EXPECT_NEAR(e->disp_matrix[0].m22, 1.0f, 1e-5f) << i;
    ASSERT_NE(e->pre_proc.func, nullptr);
    ASSERT_NE(e->post_proc.func, nullptr);
  }
  // The hooks multiply the colour operation by the element's alpha and restore it.
  const ColorV base{0.5f, 1, 1, 0.5f};
  set_color_operation(&base);
  l[3]->pre_proc.func(l[3]->pre_proc.arg1);
  ColorV now;
  get_color_operation(&now);
  // The request's alpha comes in twice, as f->alpha already contains it. At 0.1 radians f->alpha
  // is about 0.8 * 0.873 = 0.698, and 0.5 * 0.698 * 0.8 is about 0.279.
  EXPECT_NEAR(now.a, 0.5f * f->alpha * f->req.alpha, 1e-5f);
  EXPECT_EQ(now.r, 0.5f);
  l[3]->post_proc.func(l[3]->post_proc.arg1);
  get_color_operation(&now);
  EXPECT_EQ(now.a, 0.5f);
  // The colour operation is global, so it goes back to white for whatever draws next.
  const ColorV white{1, 1, 1, 1};
  set_color_operation(&white);
}

TEST_F(Flares, SetRefusesIdsOutsideTheFourAndAStoppedSystem) {
  LfReq r;
  efc_lensflare_init_request(&r);
  EXPECT_EQ(r.filter_scl2d, 16.0f);
  EXPECT_EQ(r.visi_obj, -1);
  // Ids run from 0 to 3, so 4 and -1 are the nearest values on either side that must be refused.
  EXPECT_EQ(efc_lensflare_set(4, &r), 0);
  EXPECT_EQ(efc_lensflare_set(-1, &r), 0);
  EXPECT_EQ(efc_lensflare_set(3, &r), 1);
  // A filter scale below 1 is raised to 1 in the stored request.
  r.filter_scl2d = 0.5f;
  EXPECT_EQ(efc_lensflare_set(2, &r), 1);
  EXPECT_EQ(efc_lensflare_get(2)->req.filter_scl2d, 1.0f);
  EXPECT_EQ(efc_lensflare_get(2)->id, 2);
  // After this the system is stopped: set returns 0 and get gives null even for a valid id.
  efc_lensflare_dest();
  EXPECT_EQ(efc_lensflare_set(0, &r), 0);
  EXPECT_EQ(efc_lensflare_get(0), nullptr);
  // Started again so that the teardown finds the system as SetUp left it.
  efc_lensflare_init();
}

TEST_F(Flares, TheDirectionIsTheZAxisTurnedByTheRotation) {
  LfReq r;
  efc_lensflare_init_request(&r);
  // A quarter turn about y takes the axis (0, 0, 1) to (1, 0, 0).
  const Vector3f pos(1, 2, 3), rot(0, kPi / 2, 0);
  efc_lensflare_calc_request(&r, &pos, &rot, 5, 6, 0.3f, 1.5f);
  EXPECT_NEAR(r.dir.x, 1.0f, 1e-5f);
  EXPECT_NEAR(r.dir.z, 0.0f, 1e-5f);
  EXPECT_EQ(r.alpha, 0.3f);
  EXPECT_EQ(r.scale, 1.5f);
  // The request still holds the turned direction, so a null rotation has to overwrite it with
  // zero. A light without a direction is not dimmed for emitting away.
  efc_lensflare_calc_request(&r, &pos, nullptr, 5, 6, 0.3f, 1.5f);
  EXPECT_EQ(r.dir.length(), 0.0f);
}

}  // namespace
