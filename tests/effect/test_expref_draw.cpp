// The refraction draw hook on the placeholder effect set: a shell over a
// striped picture bends the stripes inside its outline and nowhere else.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file.h"
#include "effect/efc_expref.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/objset_builder.h"
#include "fixtures/shader_builder.h"
#include "render/objset.h"
#include "render/ogl_util.h"
#include "render/shader.h"

namespace {

constexpr int kW = 640, kH = 480;

// Builds a temporary directory with the shader files and the OBJSET_EF set, then moves into it
// before the loaders run. TearDown releases the set and returns to the directory saved in cwd_.
class ExprefDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    root_ = fixtures::make_temp_dir("expref_draw");
    ASSERT_EQ(std::system(("mkdir -p " + root_ + "/rom " + root_ + "/shader/asm").c_str()), 0);
    ASSERT_TRUE(fixtures::write_shader_files(root_ + "/shader/asm"));
    for (const fixtures::PlaceholderObjset& s : fixtures::placeholder_objsets()) {
      if (s.set == OBJSET_EF) {
        ASSERT_TRUE(fixtures::write_objset(root_, s.name, s.set, s.model, s.textures));
      }
    }
    ASSERT_EQ(chdir(root_.c_str()), 0);
    init_file_manager();
    init_objset();
    load_all_shaders();
    ASSERT_TRUE(load_objset(OBJSET_EF));
    // Empties the queue of GL errors left by loading, so the check at the end of a case reports
    // the draw alone.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when nothing was loaded and cwd_ is still empty.
    if (IsSkipped()) return;
    while (is_objset_available(OBJSET_EF)) free_objset(OBJSET_EF);
    init_file_manager();
    dest_objset();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  std::string root_;
  char cwd_[4096] = {};
};

// Vertical stripes 8 pixels wide, red and blue.
void draw_stripes() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  glViewport(0, 0, kW, kH);
  // glClear ignores the viewport but obeys the scissor box, so the box is what confines each clear
  // to one stripe.
  glEnable(GL_SCISSOR_TEST);
  for (int x = 0; x < kW; x += 8) {
    glScissor(x, 0, 8, kH);
    // The stripe number decides the colour: x = 0 gives 0 and red, x = 8 gives 1 and blue.
    const bool red = (x / 8) % 2 == 0;
    glClearColor(red ? 1.0f : 0.0f, 0.0f, red ? 0.0f : 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

TEST_F(ExprefDraw, AShellBendsOnlyThePictureBehindIt) {
  DisplayListUnit dl{};
  ASSERT_NE(get_display_list(make_objid(OBJSET_EF, 23), &dl), nullptr);
  // Without a refraction list the hook draws nothing, and the pixel counts below would fail for
  // the wrong reason.
  ASSERT_NE(dl.refrac, 0u);
  draw_stripes();
  glFinish();
  const std::vector<unsigned char> before = fixtures::read_pixels(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The 1 to 0.75 frustum has the 4 to 3 shape of the window, so pixels are square.
  glFrustum(-1, 1, -0.75, 0.75, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -10);
  glRotatef(30, 1, 1, 0);  // faces at an angle shift the picture sideways
  // At distance 10 the view is 20 units across 640 pixels, or 32 pixels a unit; scaled by 3, a
  // model unit covers about 96.
  glScalef(3, 3, 3);
  // Forgets an earlier copy of the frame, so that the shell has to refract the stripes just drawn.
  ogl_clear_framebuffer_texture();
  EfcExprefCallbackArgs args{make_objid(OBJSET_EF, 23), 1.0f, 8.0f, 0};
  efc_expref_draw_callback(&args);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glFinish();
  const std::vector<unsigned char> after = fixtures::read_pixels(0, 0, kW, kH);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The box spans about a sixth of the width around the centre.
  int inside = 0, outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = (size_t(y) * kW + size_t(x)) * 4;
      // Both stripe colours have no green, so red and blue are enough to see a moved stripe.
      const bool changed = before[i] != after[i] || before[i + 2] != after[i + 2];
      // Accepts changes up to 109 pixels from the centre on both axes; a changed pixel beyond that
      // counts as outside and fails the case.
      const bool near_centre = std::abs(x - kW / 2) < 110 && std::abs(y - kH / 2) < 110;
      if (changed) ++(near_centre ? inside : outside);
    }
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
  fixtures::write_bmp(KZR_BUILD_DIR "/effects_refraction.bmp", after, kW, kH);
}

TEST_F(ExprefDraw, NoRefractionListDrawsNothing) {
  draw_stripes();
  glFinish();
  const std::vector<unsigned char> before = fixtures::read_pixels(0, 0, kW, kH);
  EfcExprefCallbackArgs args{make_objid(OBJSET_EF, 39), 1.0f, 8.0f, 0};  // the marker: no refraction list
  efc_expref_draw_callback(&args);
  efc_expref_draw_callback(nullptr);
  glFinish();
  // Compares the whole picture, so neither the object without the list nor the null argument may
  // touch a pixel.
  EXPECT_EQ(fixtures::read_pixels(0, 0, kW, kH), before);
}

}  // namespace
