// Runs the render passes, singly or as a whole frame, and checks what they leave behind: the order
// of pass ids, the CPU and GPU times, pixels of the screen and water targets, and GL state. The
// fixture brings switches, GPU sync, scene parameters and the observer to a known state, since
// these live in the renderer and outlast a test. While a pass runs, the observer appends its id to
// the shared list `seen`, which the tests compare afterwards. The last test needs just the GL
// context, for the platform fence functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/game_window.h"
#include "platform/glext.h"
#include "render/graphics.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "stage/scnenv.h"

namespace {

std::vector<int> seen;
void observe(int id) { seen.push_back(id); }

void fill(RenderTextureP t, float r, float g, float b, float a) { ogl_clear_render_texture(t, r, g, b, a); }

// The read sits between begin_render and end_render so that the pixel comes from this target. The
// bytes are red, green, blue, alpha.
std::vector<unsigned char> centre_of(RenderTextureP t) {
  t->accume.begin_render();
  auto px = fixtures::read_pixels(t->accume.width / 2, t->accume.height / 2, 1, 1);
  t->accume.end_render();
  return px;
}

class RenderPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    for (int id = 0; id < RP_PASSID_NUM; ++id) rndpass_set_pass_sw(id, true);
    rndpass_set_sync_gpu(false);
    set_scnenv_param(nullptr);
    seen.clear();
    rndpass_set_pass_observer(observe);
  }
  void TearDown() override {
    // googletest calls TearDown after a skipped SetUp too, so these resets must not rely on
    // anything SetUp did.
    rndpass_set_pass_observer(nullptr);
    for (int id = 0; id < RP_PASSID_NUM; ++id) rndpass_set_pass_sw(id, true);
    rndpass_set_sync_gpu(false);
    set_scnenv_param(nullptr);
    set_background_color(Color(0x007F7F7F));
  }
};

TEST_F(RenderPasses, AnInstrumentedFrameRunsThePassesInOrderWithTimes) {
  rndpass_set_sync_gpu(true);
  rndpass_render_all_pass();
  std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(seen, order);
  u32 total = 0;
  for (int id = 0; id < RP_PASSID_NUM; ++id) {
    // Both start at the largest u32, so an output the call left unwritten would fail the bounds
    // below. A negative time difference stored as u32 would fail them as well.
    u32 cpu = 0xFFFFFFFF, gpu = 0xFFFFFFFF;
    u32 sum = rndpass_get_pass_time(id, &cpu, &gpu);
    EXPECT_EQ(sum, cpu + gpu);
    EXPECT_LT(cpu, 5000000u);
    EXPECT_LT(gpu, 5000000u);
    total += sum;
  }
  // Clearing a 1920 x 1080 target in software takes measurable time.
  EXPECT_GT(total, 0u);
  // Both output pointers may be null; the sum is still returned.
  EXPECT_EQ(rndpass_get_pass_time(RP_PASSID_BGN_SCREEN, nullptr, nullptr) > 0, true);
}

TEST_F(RenderPasses, WithoutGpuSyncEveryGpuTimeIsZero) {
  rndpass_render_all_pass();
  for (int id = 0; id < RP_PASSID_NUM; ++id) {
    u32 cpu = 0, gpu = 1;
    EXPECT_EQ(rndpass_get_pass_time(id, &cpu, &gpu), cpu);
    EXPECT_EQ(gpu, 0u);
  }
}

TEST_F(RenderPasses, ASwitchedOffPassReportsZeroAndDrawsNothing) {
  RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  fill(scr, 1, 0, 0, 1);
  rndpass_set_sync_gpu(true);
  // This frame gives the begin pass non-zero times. The zeros expected later therefore prove that
  // a switched-off pass resets its times, not that it was never measured.
  rndpass_render_all_pass();  // times of a frame with every pass on
  rndpass_set_pass_sw(RP_PASSID_BGN_SCREEN, false);
  EXPECT_FALSE(rndpass_get_pass_sw(RP_PASSID_BGN_SCREEN));
  // The full frame has overwritten the target, so the red marker is filled in again.
  fill(scr, 1, 0, 0, 1);
  seen.clear();
  // If the pass still cleared, the centre would turn green: red 0 and green 255 instead of the
  // reverse.
  set_background_color(Color(0xFF00FF00));
  rndpass_render_all_pass();
  u32 cpu = 1, gpu = 1;
  EXPECT_EQ(rndpass_get_pass_time(RP_PASSID_BGN_SCREEN, &cpu, &gpu), 0u);
  EXPECT_EQ(cpu, 0u);
  EXPECT_EQ(gpu, 0u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), int(RP_PASSID_BGN_SCREEN)), 0);
  EXPECT_EQ(seen.size(), 9u);
  auto px = centre_of(scr);
  EXPECT_EQ(px[0], 255);  // still the red it had, not cleared
  EXPECT_EQ(px[1], 0);
}

TEST_F(RenderPasses, PassIdsOutsideTheRangeAreRefused) {
  for (int id : {-1, 10, 11, 1000}) {
    SCOPED_TRACE(id);
    rndpass_set_pass_sw(id, false);
    EXPECT_FALSE(rndpass_get_pass_sw(id));
    u32 cpu = 7, gpu = 7;
    EXPECT_EQ(rndpass_get_pass_time(id, &cpu, &gpu), 0u);
    EXPECT_EQ(cpu, 0u);
    EXPECT_EQ(gpu, 0u);
    rndpass_render_single_pass(id);
  }
  // Refused ids must not have reached a neighbouring switch: setting -1 or 10 to false leaves 0 to
  // 9 on.
  for (int id = 0; id < RP_PASSID_NUM; ++id) EXPECT_TRUE(rndpass_get_pass_sw(id));
  EXPECT_TRUE(seen.empty());
}

TEST_F(RenderPasses, AfterTheBeginPassTheScreenAlphaHoldsTheBackgroundAlpha) {
  set_background_color(Color(0x40102030));
  rndpass_render_single_pass(RP_PASSID_BGN_SCREEN);
  rndpass_render_single_pass(RP_PASSID_SPRITE_BG);
  rndpass_render_single_pass(RP_PASSID_ALL_3D);
  // The 3D passes leave alpha alone: a clear with alpha masked keeps it.
  glClearColor(0, 0, 0, 1);
  // Were alpha writes on here, this clear would store 255 in place of the background's 0x40 = 64.
  glClear(GL_COLOR_BUFFER_BIT);
  rndpass_render_single_pass(RP_PASSID_PARTICLE);
  ogl_set_render_target(nullptr);
  auto px = centre_of(ogl_get_static_render_texture(STREND_TEXTURE_SCREEN));
  EXPECT_EQ(px[3], 0x40);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[3]);  // the particle pass turns alpha writes back on
}

TEST_F(RenderPasses, WaterPassOnlyWhenTheSceneAsksForIt) {
  RenderTextureP water = ogl_get_static_render_texture(STREND_TEXTURE_WATER_SURFACE);
  set_background_color(Color(0xFF804020));
  fill(water, 0, 0, 1, 1);
  rndpass_render_single_pass(RP_PASSID_WATERSURFACE);
  auto px = centre_of(water);
  EXPECT_EQ(px[2], 255);  // keeps its last picture
  EXPECT_EQ(std::vector<int>({RP_PASSID_WATERSURFACE}), seen);

  ScnEnv e = get_scnenv_default();
  e.etc.water_rendering_flag = 1;
  set_scnenv_param(&e);
  rndpass_render_single_pass(RP_PASSID_WATERSURFACE);
  EXPECT_EQ(ogl_get_render_target(), nullptr);
  px = centre_of(water);
  EXPECT_EQ(px[0], 0x80);
  EXPECT_EQ(px[1], 0x40);
  EXPECT_EQ(px[2], 0x20);
  // 0.125 x 255 = 31.9, which rounds to 32; the tolerance allows for the other rounding.
  EXPECT_NEAR(px[3], 32, 1);  // alpha 0.125
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  // Counter-clockwise winding must be back after the pass, or later draws with culling would lose
  // the wrong faces.
  EXPECT_EQ(front, GL_CCW);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

TEST_F(RenderPasses, FsaaAndSyncFlagsAreStored) {
  rndpass_set_fsaa(true);
  EXPECT_TRUE(rndpass_get_fsaa());
  rndpass_set_fsaa(false);
  EXPECT_FALSE(rndpass_get_fsaa());
  rndpass_set_sync_gpu(true);
  EXPECT_TRUE(rndpass_get_sync_gpu());
}

TEST_F(RenderPasses, FenceStandInBehavesAsNamedFences) {
  GLuint f[3] = {0, 0, 0};
  platform::gl_gen_fences(3, f);
  EXPECT_NE(f[0], 0u);
  EXPECT_NE(f[0], f[1]);
  EXPECT_NE(f[1], f[2]);
  EXPECT_FALSE(platform::gl_is_fence(f[0]));  // not a fence until set
  glClear(GL_COLOR_BUFFER_BIT);
  platform::gl_set_fence(f[0]);
  EXPECT_TRUE(platform::gl_is_fence(f[0]));
  platform::gl_finish_fence(f[0]);
  platform::gl_finish_fence(f[1]);  // never set: returns at once
  platform::gl_set_fence(f[0]);     // set again
  platform::gl_finish_fence(f[0]);
  platform::gl_delete_fences(3, f);
  EXPECT_FALSE(platform::gl_is_fence(f[0]));
}

}  // namespace
