// A placeholder character on screen under Xvfb: the deck crew member walks
// across in front of the camera, waving; pictures under the build directory.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/motion_env.h"
#include "chara/rob.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/game_window.h"
#include "fixtures/rob_models.h"
#include "fixtures/view_setup.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "stage/scnenv.h"

namespace {

constexpr int kWalk = 1, kWave = 2;

class RobScreen : public MotionEnv {
 protected:
  // A skip or a failed assertion returns before loaded_ is set, and TearDown then does nothing.
  // That is why the flag is raised only after the tasks are running.
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    MotionEnv::SetUp();
    start_playback();
    const fixtures::PlaceholderObjset s = fixtures::cha_objset();
    ASSERT_TRUE(fixtures::write_objset(dir_, s.name, s.set, s.model, s.textures));
    init_objset();
    ASSERT_TRUE(load_objset(OBJSET_INDEX(ROB_OBJSET)));
    fixtures::setup_camera_at_origin(0.1f, 100.0f);
    ScnEnv e = get_scnenv_default();
    // With no fog and a black background, the pixels that shoot() counts as lit come from the
    // drawn figure.
    e.fog.enable = 0;
    set_scnenv_param(&e);
    set_background_color(Color(0xFF000000));
    init_system_work();
    init_task(nullptr, nullptr);
    entry_task_rob();
    loaded_ = true;
    // Drains errors left over from the setup, so that the check at the end of the test covers only
    // what came after.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    if (!loaded_) return;
    dest_task();
    set_scnenv_param(nullptr);
    set_background_color(Color(0x007F7F7F));
    while (is_objset_available(OBJSET_INDEX(ROB_OBJSET))) free_objset(OBJSET_INDEX(ROB_OBJSET));
    refresh_object();
    dest_objset();
    MotionEnv::TearDown();
  }
  // The columns holding lit pixels: their count and mean.
  void shoot(const std::string& name, int* lit, float* mean_x) {
    refresh_object();
    disp_rob_task(get_task_work(find_task_tid(TID_ROB)));
    int w = 0, h = 0;
    const std::vector<unsigned char> px = fixtures::render_screen_pixels(&w, &h);
    ASSERT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + name, px, w, h));
    // The sum takes x once per lit pixel, so tall columns weigh more. Dividing by the width makes
    // the mean independent of the window: column 320 of 640 gives 0.5. A picture without lit
    // pixels yields -1.
    double sx = 0;
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        // One colour channel above 8 is enough; the fourth byte of the pixel is not looked at.
        if (p[0] > 8 || p[1] > 8 || p[2] > 8) ++n, sx += x;
      }
    *lit = n;
    *mean_x = n ? float(sx / n) / float(w) : -1;
  }
  bool loaded_ = false;
};

TEST_F(RobScreen, CharacterWalksAcrossInFrontOfTheCamera) {
  ROB* r = rob_open();
  ASSERT_NE(r, nullptr);
  rob_set_chara(r, RD_DECKCREW01);
  rob_set_pos(r, Vector3f(1.2f, -0.9f, -4));
  rob_set_rot(r, Vector3f(0, 1.5707964f, 0));  // facing -x
  rob_set_motion_lower(r, get_motion(0, kWalk));
  rob_set_motion_upper(r, get_motion(0, kWave));
  rob_set_motion_loop(r, 1);
  ASSERT_TRUE(rob_set_props(r, PROPS_FLAG));
  int lit[3];
  float x[3];
  for (int shot = 0; shot < 3; ++shot) {
    // At the walk's roughly 0.02 per frame, forty frames cover about 0.8, so from x = 1.2 the
    // pictures catch the character near 0.4, -0.4 and -1.2.
    for (int f = 0; f < 40; ++f) ctrl_task();
    EXPECT_TRUE(is_rob_in_screen(r));
    shoot("rob_walk_" + std::to_string(shot) + ".bmp", &lit[shot], &x[shot]);
    EXPECT_GT(lit[shot], 500) << shot;
  }
  // Walking toward -x: the figure moves left across the picture.
  EXPECT_LT(x[1], x[0] - 0.02f);
  // The margin is two percent of the picture's width, so a figure that only waves on the spot
  // should not pass.
  EXPECT_LT(x[2], x[1] - 0.02f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
