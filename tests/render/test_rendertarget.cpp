// Drives the render targets, compositing, buffer objects, shader creation and pixel buffers on a
// live GL context, and checks results by asking GL or reading pixels back. The tests of sizes and
// attribute lists are plain arithmetic; the others use a fixture that skips them when there is no
// display. Static targets, the current and pushed target and the GL state outlive a test, so a
// test that rebuilds or rebinds them has to put them back. Pixel tests paint a known pattern into
// one target, composite it into another and probe points whose colour can be worked out by hand.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
// After the test framework: X11 defines None.
#include <GL/glx.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/game_window.h"
#include "render/fbuffer.h"
#include "render/graphics.h"
#include "render/ogl_buffer_object.h"
#include "render/ogl_util.h"
#include "render/pbuffer.h"
#include "core/screen.h"

namespace {

struct Size {
  int id, w, h;
};

TEST(RenderTargetSizes, FollowTheScreen) {
  // Targets that follow the screen divide it by a power of two and drop the fraction: 1080 / 16 =
  // 67.5 gives 67. The blur, water and table targets keep a fixed size at either resolution.
  const Size at1080[] = {
      {STREND_TEXTURE_SCREEN, 1920, 1080},       {STREND_TEXTURE_ACCUM_640X480, 1920, 1080},
      {STREND_TEXTURE_ACCUM_320X240, 960, 540},  {STREND_TEXTURE_ACCUM_160X120, 480, 270},
      {STREND_TEXTURE_ACCUM_80X60, 240, 135},    {STREND_TEXTURE_ACCUM_80X60_1, 240, 135},
      {STREND_TEXTURE_ACCUM_40X30, 120, 67},     {STREND_TEXTURE_SCREEN_320X240, 960, 540},
      {STREND_TEXTURE_SCREEN_160X120, 480, 270}, {STREND_TEXTURE_BLUR0, 256, 256},
      {STREND_TEXTURE_BLUR_SMALL3, 128, 128},    {STREND_TEXTURE_WATER_SURFACE, 256, 256},
      {STREND_TEXTURE_COMP_SPRITE1, 1920, 1080}, {STREND_TEXTURE_GAIN_BASE, 16, 16},
      {STREND_TEXTURE_GLOW_EXTRACT, 480, 270},   {STREND_TEXTURE_DOF_TBL_256X1, 256, 1}};
  // 1366 does not divide evenly, so the rounding shows in the widths: 1366 / 4 = 341.5 gives 341,
  // 1366 / 8 = 170.75 gives 170 and 1366 / 16 = 85.375 gives 85.
  const Size at768[] = {{STREND_TEXTURE_SCREEN, 1366, 768},
                        {STREND_TEXTURE_ACCUM_320X240, 683, 384},
                        {STREND_TEXTURE_ACCUM_160X120_1, 341, 192},
                        {STREND_TEXTURE_ACCUM_80X60, 170, 96},
                        {STREND_TEXTURE_ACCUM_40X30, 85, 48},
                        {STREND_TEXTURE_GLOW_EXTRACT, 341, 192},
                        {STREND_TEXTURE_BLUR2, 256, 256}};
  for (const Size& s : at1080) {
    int w = 0, h = 0;
    ogl_get_static_render_texture_size(s.id, 1920, 1080, &w, &h);
    EXPECT_EQ(w, s.w) << s.id;
    EXPECT_EQ(h, s.h) << s.id;
  }
  for (const Size& s : at768) {
    int w = 0, h = 0;
    ogl_get_static_render_texture_size(s.id, 1366, 768, &w, &h);
    EXPECT_EQ(w, s.w) << s.id;
    EXPECT_EQ(h, s.h) << s.id;
  }
}

// Uses the library's own size function, so comparing with it checks the memory total and not the
// sizes. The loop includes the depth-stencil target, although that one borrows its texture.
int expected_memsize(int sw, int sh) {
  int total = 0;
  for (int id = 0; id < STREND_TEXTURE_MAX; ++id) {
    int w = 0, h = 0;
    ogl_get_static_render_texture_size(id, sw, sh, &w, &h);
    total += w * h * (ogl_get_static_render_texture_param(id)->format == GL_ALPHA8 ? 1 : 4);
  }
  return total;
}

class RenderTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ogl_set_render_target(nullptr);
  }
  void TearDown() override {
    // A test that stopped between push and pop leaves a target pushed, and the next push would be
    // refused. The pop goes first because it rebinds the current target; setting nullptr then
    // selects the window.
    if (ogl_get_pushed_render_target()) ogl_pop_render_target();
    ogl_set_render_target(nullptr);
  }
  // Asks GL and not the library's record, so a test can tell whether a bind really happened. The
  // starting -1 matches no frame buffer.
  static GLint bound_fb() {
    GLint fb = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
    return fb;
  }
};

// Returns void because a failed ASSERT returns without a value. Such a failure ends this helper
// but not the test that called it.
void check_created(int sw, int sh) {
  for (int id = 0; id < STREND_TEXTURE_MAX; ++id) {
    SCOPED_TRACE(id);
    RenderTextureP t = ogl_get_static_render_texture(id);
    ASSERT_NE(t, nullptr);
    int w = 0, h = 0;
    ogl_get_static_render_texture_size(id, sw, sh, &w, &h);
    // The depth-stencil target shares the depth texture of the screen target and has no frame
    // buffer of its own, so the checks after this block do not apply to it.
    if (id == STREND_TEXTURE_DEPTHSTENCIL) {
      RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
      EXPECT_EQ(t->tex.glid, scr->accume.depth_tex);
      EXPECT_EQ(t->tex.width, scr->tex.width);
      EXPECT_EQ(t->accume.fb, 0u);
      continue;
    }
    EXPECT_EQ(t->tex.width, w);
    EXPECT_EQ(t->tex.height, h);
    EXPECT_EQ(t->accume.width, w);
    EXPECT_NE(t->tex.glid, 0u);
    EXPECT_EQ(t->target, ogl_get_static_render_texture_param(id)->target);
    // The size GL reports for level 0, since tex.width and tex.height are merely the library's own
    // record of it.
    GLint gw = 0, gh = 0;
    glBindTexture(GLenum(t->target), t->tex.glid);
    glGetTexLevelParameteriv(GLenum(t->target), 0, GL_TEXTURE_WIDTH, &gw);
    glGetTexLevelParameteriv(GLenum(t->target), 0, GL_TEXTURE_HEIGHT, &gh);
    glBindTexture(GLenum(t->target), 0);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
    // Every target is a complete frame buffer.
    t->accume.begin_render();
    // The status is that of the bound frame buffer, so it has to be read between begin_render and
    // end_render.
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    t->accume.end_render();
  }
  i32 mem = 0;
  ogl_get_frame_buffer_memory_info(&mem);
  EXPECT_EQ(mem, expected_memsize(sw, sh));
}

TEST_F(RenderTargets, CreatedAt1920x1080And1366x768) {
  float w0 = get_screen_width(), h0 = get_screen_height();
  ScreenMode m0 = get_screen_mode();
  init_screen(1);
  // Targets get their size when they are created, so a mode change takes effect by destroying them
  // and creating them again, in that order.
  ogl_dest_static_render_texture();
  testing::internal::CaptureStderr();
  ogl_init_static_render_texture();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
  check_created(1920, 1080);
  // Memory counts target 1 at 4 bytes a pixel and the two tables at 1.
  int four_bytes_each = [] {
    int t = 0;
    for (int id = 0; id < STREND_TEXTURE_MAX; ++id) {
      int w = 0, h = 0;
      ogl_get_static_render_texture_size(id, 1920, 1080, &w, &h);
      if (id != STREND_TEXTURE_DOF_TBL_256X1 && id != STREND_TEXTURE_DOF_TBL_256X1_1) t += w * h * 4;
    }
    return t;
  }();
  // The two 256 by 1 tables are left out of the 4-byte sum; at one byte a pixel they account for
  // the whole difference, 2 x 256 = 512.
  EXPECT_EQ(expected_memsize(1920, 1080) - 2 * 256, four_bytes_each);

  init_screen(10);
  ogl_dest_static_render_texture();
  ogl_init_static_render_texture();
  check_created(1366, 768);

  init_screen(m0);
  // Comes after init_screen, which would overwrite the saved size with that of the mode. The
  // targets are then rebuilt so that later tests find them at the size they had before.
  set_screen_size(w0, h0);
  ogl_dest_static_render_texture();
  ogl_init_static_render_texture();
  EXPECT_EQ(ogl_get_static_render_texture(STREND_TEXTURE_MAX), nullptr);
  EXPECT_EQ(ogl_get_static_render_texture(-1), nullptr);
}

TEST_F(RenderTargets, CurrentTargetPushAndPop) {
  RenderTextureP a = ogl_get_static_render_texture(STREND_TEXTURE_BLUR0);
  RenderTextureP b = ogl_get_static_render_texture(STREND_TEXTURE_BLUR1);
  EXPECT_TRUE(ogl_set_render_target(a));
  EXPECT_EQ(ogl_get_render_target(), a);
  EXPECT_EQ(bound_fb(), GLint(a->accume.fb));
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  // Setting a target also sets the viewport to its size, 256 for this one.
  EXPECT_EQ(vp[2], 256);
  // Already current: nothing is rebound.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  EXPECT_TRUE(ogl_set_render_target(a));
  // The frame buffer was unbound with a direct GL call, and setting the same target succeeded from
  // the library's record without touching GL, so 0 is still bound.
  EXPECT_EQ(bound_fb(), 0);
  // Brings GL back in line with that record before the push.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, a->accume.fb);

  // A push binds b for drawing but leaves a recorded as current, which is how the pop knows what
  // to bind again.
  EXPECT_TRUE(ogl_push_render_target(b));
  EXPECT_EQ(ogl_get_render_target(), a);  // the current target is unchanged
  EXPECT_EQ(bound_fb(), GLint(b->accume.fb));
  testing::internal::CaptureStderr();
  // There is a single level: a second push is refused, even for a different target.
  EXPECT_FALSE(ogl_push_render_target(a));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Render Target is already pushed.\n");
  EXPECT_EQ(bound_fb(), GLint(b->accume.fb));  // the first pushed target stays bound
  EXPECT_TRUE(ogl_pop_render_target());
  EXPECT_EQ(bound_fb(), GLint(a->accume.fb));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ogl_pop_render_target());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Render Target is not pushed.\n");
  EXPECT_TRUE(ogl_set_render_target(nullptr));
  EXPECT_EQ(bound_fb(), 0);
  EXPECT_FALSE(ogl_clear_render_texture(nullptr, 0, 0, 0, 0));
}

// A 128 x 128 source: an outer ring of colour A (32 texels wide) round an
// inner square B, all of the given alpha.
void paint_ring(RenderTextureP src, unsigned char alpha = 255) {
  std::vector<unsigned char> px(128 * 128 * 4);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The inner square covers texels 32 to 95, a quarter in from each side. The pattern is
      // symmetric, so a probe reads the same whichever way up the rows run.
      bool inner = x >= 32 && x < 96 && y >= 32 && y < 96;
      unsigned char* p = &px[size_t(y * 128 + x) * 4];
      p[0] = inner ? 0 : 255;
      p[1] = inner ? 255 : 0;
      p[2] = 0;
      p[3] = alpha;
    }
  glBindTexture(GLenum(src->target), src->tex.glid);
  glTexSubImage2D(GLenum(src->target), 0, 0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GLenum(src->target), 0);
}

// Reads one pixel as bytes, red first, with the target bound just for the read.
std::vector<unsigned char> pixel_of(RenderTextureP t, int x, int y) {
  t->accume.begin_render();
  auto px = fixtures::read_pixels(x, y, 1, 1);
  t->accume.end_render();
  return px;
}

TEST_F(RenderTargets, CompositionReadsBackAsExpected) {
  RenderTextureP src = ogl_get_static_render_texture(STREND_TEXTURE_BLUR_SMALL0);
  RenderTextureP dst = ogl_get_static_render_texture(STREND_TEXTURE_BLUR0);  // 256 x 256
  paint_ring(src);
  ogl_util_copy_texture(dst, src);
  EXPECT_EQ(bound_fb(), 0);  // the window's frame buffer afterwards
  // Stretched from 128 to 256, the inner square covers pixels 64 to 191: 60 is still in the ring,
  // 70 is inside, and 196 is past the far edge.
  struct Probe {
    int x, y;
    bool inner;
  } whole[] = {{2, 2, false},    {253, 253, false}, {128, 128, true},
               {60, 128, false}, {70, 128, true},   {128, 196, false}};
  for (const Probe& p : whole) {
    auto px = pixel_of(dst, p.x, p.y);
    EXPECT_EQ(px[1], p.inner ? 255 : 0) << p.x << "," << p.y;
    EXPECT_EQ(px[0], p.inner ? 0 : 255) << p.x << "," << p.y;
  }
  // Scale 2 about the centre: the middle half of the source fills the target.
  CmpArgs args;
  ogl_init_cmpargs(&args);
  // The same args are reused below, so ogl_init_cmpargs runs before each new setup; otherwise the
  // scale and filter set here would carry over into the blend cases.
  args.n = 1;
  args.param[0].texture = src;
  args.param[0].scale = Vector2f(2, 2);
  args.param[0].filter = GL_NEAREST;
  args.flags = CMP_FLAG_NO_BLEND;
  ogl_composite_texture(dst, &args);
  // A target pixel now spans a quarter of a texel, starting at texel 32. Pixel 2 reads 32 + 2.5 /
  // 4 = 32.6 and pixel 253 reads 32 + 253.5 / 4 = 95.4, the first and last columns of the inner
  // square, so even the corners are green.
  for (const Probe& p :
       {Probe{2, 2, true}, Probe{253, 253, true}, Probe{2, 253, true}, Probe{128, 128, true}}) {
    auto px = pixel_of(dst, p.x, p.y);
    EXPECT_EQ(px[1], 255) << p.x << "," << p.y;
  }
  // Additive onto a kept destination.
  ogl_clear_render_texture(dst, 0, 0, 0.5f, 1);
  ogl_init_cmpargs(&args);
  args.n = 1;
  args.param[0].texture = src;
  args.flags = CMP_FLAG_KEEP_DST | CMP_FLAG_ADD_BLEND;
  ogl_composite_texture(dst, &args);
  auto px = pixel_of(dst, 128, 128);
  EXPECT_EQ(px[1], 255);
  // The cleared blue of 0.5 is 127.5 in bytes and may be stored as 127 or 128, hence the tolerance
  // of 1.
  EXPECT_NEAR(px[2], 128, 1);
  // A half-transparent source: additive blending adds it whole, the
  // default blend weighs it by its alpha; both keep the destination under it.
  paint_ring(src, 128);
  // With alpha 128 the default blend gives green 255 x 128 / 255 = 128, while the additive one
  // keeps 255. Blue stays at 128 in both; a blend that also weighed the destination by one minus
  // alpha would cut it to about 64.
  struct Blend {
    u32 flags;
    int green;
  } blends[] = {{CMP_FLAG_KEEP_DST | CMP_FLAG_ADD_BLEND, 255}, {CMP_FLAG_KEEP_DST, 128}};
  for (const Blend& b : blends) {
    ogl_clear_render_texture(dst, 0, 0, 0.5f, 1);
    ogl_init_cmpargs(&args);
    args.n = 1;
    args.param[0].texture = src;
    args.flags = b.flags;
    ogl_composite_texture(dst, &args);
    px = pixel_of(dst, 128, 128);
    EXPECT_NEAR(px[1], b.green, 1) << b.flags;
    EXPECT_NEAR(px[2], 128, 1) << b.flags;
  }
  paint_ring(src);
  // The quad colour modulates the layer (operation 0).
  ogl_init_cmpargs(&args);
  args.n = 1;
  args.param[0].texture = src;
  // Half grey halves the ring's red: 255 x 128 / 255 = 128.
  args.color = 0xFF808080;
  args.flags = CMP_FLAG_NO_BLEND;
  ogl_composite_texture(dst, &args);
  px = pixel_of(dst, 2, 2);
  EXPECT_NEAR(px[0], 128, 1);
  // Leaves depth testing and culling on for whatever draws next in this context.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

TEST_F(RenderTargets, CompositionIntoTheWindowUsesTheWindowSize) {
  RenderTextureP src = ogl_get_static_render_texture(STREND_TEXTURE_BLUR_SMALL0);
  paint_ring(src);
  ASSERT_EQ(ogl_get_render_target(), nullptr);
  int W = glutGet(GLUT_WINDOW_WIDTH), H = glutGet(GLUT_WINDOW_HEIGHT);
  glViewport(0, 0, W, H);
  ogl_util_copy_texture(nullptr, src);
  // The ring takes a quarter of the window on each side, so a point 40 pixels in from the far
  // corner is red once the window is over 160 pixels each way. It also shows that the copy reaches
  // the far corner.
  auto corner = fixtures::read_pixels(W - 40, H - 40, 1, 1);
  auto centre = fixtures::read_pixels(W / 2, H / 2, 1, 1);
  EXPECT_EQ(corner[0], 255);
  EXPECT_EQ(centre[1], 255);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

TEST_F(RenderTargets, FrameBufferCopyOncePerClear) {
  RenderTextureP blur = ogl_get_static_render_texture(STREND_TEXTURE_BLUR2);
  RenderTextureP fbt = ogl_get_framebuffer_texture();
  // The copy lives in the ACCUM_640X480 target, so drawing into that target overwrites it.
  ASSERT_EQ(fbt, ogl_get_static_render_texture(STREND_TEXTURE_ACCUM_640X480));
  // Fills the screen target with one colour, asks for the copy and returns the centre of what the
  // copy then holds. The colour tells whether this call or an earlier one filled it.
  auto copy_with = [&](float r, float g) {
    ogl_set_render_target(ogl_get_static_render_texture(STREND_TEXTURE_SCREEN));
    // glClear obeys the colour mask, so a mask left behind would keep some of the old channels.
    glColorMask(1, 1, 1, 1);
    glClearColor(r, g, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ogl_make_framebuffer_texture();
    ogl_set_render_target(nullptr);
    // Shrink the copy into a small target to read it.
    ogl_util_copy_texture(blur, fbt);
    return pixel_of(blur, 128, 128);
  };
  ogl_clear_framebuffer_texture();
  auto px = copy_with(1, 0);
  EXPECT_EQ(px[0], 255);
  EXPECT_TRUE(ogl_is_framebuffer_texture_made());
  px = copy_with(0, 1);  // second copy in the same frame: none
  // Green was on the screen, but the copy still holds the earlier red. Further copies are refused
  // until ogl_clear_framebuffer_texture drops the mark.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  ogl_clear_framebuffer_texture();
  px = copy_with(0, 1);
  EXPECT_EQ(px[1], 255);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

TEST_F(RenderTargets, BufferObjectsAreCounted) {
  // Resets the byte counts, so buffers made by earlier tests do not enter the totals.
  init_buffer_object_manager();
  std::vector<unsigned char> data(100, 7);
  GLuint a = create_vertex_buffer(100, data.data());
  GLuint b = create_vertex_buffer(50, data.data());
  i32 now = -1, peak = -1;
  get_vertex_buffer_memory_info(&now, &peak);
  EXPECT_EQ(now, 150);
  EXPECT_EQ(peak, 150);
  free_vertex_buffer(a);
  get_vertex_buffer_memory_info(&now, &peak);
  // 150 - 100 = 50 in use, while the peak stays at its highest value.
  EXPECT_EQ(now, 50);
  EXPECT_EQ(peak, 150);
  free_vertex_buffer(0);  // not a buffer object
  free_vertex_buffer(a);  // already freed
  get_vertex_buffer_memory_info(&now, nullptr);
  // Subtracting the freed buffer a second time would give 50 - 100 = -50.
  EXPECT_EQ(now, 50);
  free_vertex_buffer(b);
  GLuint i = create_index_buffer(64, data.data());
  // Index buffers have counters of their own: the peak is 64, although vertex buffers had reached
  // 150.
  get_index_buffer_memory_info(&now, &peak);
  EXPECT_EQ(now, 64);
  EXPECT_EQ(peak, 64);
  free_index_buffer(i);
  get_index_buffer_memory_info(&now, &peak);
  EXPECT_EQ(now, 0);
  EXPECT_EQ(peak, 64);
  get_vertex_buffer_memory_info(nullptr, nullptr);
}

TEST_F(RenderTargets, ProgramsFromTextInMemory) {
  u32 id = 0;
  EXPECT_TRUE(ogl_create_shader("!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n", &id,
                                GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_NE(id, 0u);
  ogl_delete_shader(id);
  // A refused program is said once and leaves no id: nothing can draw with it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      ogl_create_shader("!!ARBfp1.0\nMOV result.color, nonsense;\nEND\n", &id, GL_FRAGMENT_PROGRAM_ARB));
  std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 matches at the very start or not at all, so this means "begins with".
  // The next search starts at 1 and would find a repeat of the message.
  EXPECT_EQ(err.rfind("shader compile error.\n", 0), 0u) << err;
  EXPECT_EQ(err.find("shader compile error", 1), std::string::npos) << err;
  // Until the failed call id still held the name of the deleted program, so the zero has to be
  // written by that call.
  EXPECT_EQ(id, 0u);
  GLint bound = -1;
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
  EXPECT_EQ(bound, 0);
  // GL raises an error for a rejected program text. If ogl_create_shader left it pending, an
  // unrelated glGetError later would report it.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargets, IncompleteFrameBufferIsReported) {
  FBuffer fb;
  testing::internal::CaptureStderr();
  // A frame buffer with no width or height cannot be complete, which forces the error path.
  fb.create(0, 0, GL_RGBA8, 0, 0, 1, GL_TEXTURE_2D);
  std::string err = testing::internal::GetCapturedStderr();
  // The place named in the message is matched as text, so changing its wording or its number fails
  // this test.
  EXPECT_NE(err.find("** OpenGL ERROR:src/fbuffer:228: "), std::string::npos) << err;
  fb.destroy();
  FBuffer ok;
  testing::internal::CaptureStderr();
  ok.create(64, 32, GL_RGBA8, 24, 8, 1, GL_TEXTURE_2D);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ok.get_width(), 64);
  EXPECT_EQ(ok.get_height(), 32);
  EXPECT_NE(ok.get_depth_tex(), 0u);
  ok.destroy();
  EXPECT_EQ(ok.get_fb(), 0u);
}

// Works on a plain array, so it needs neither a display nor the fixture. The returned count
// includes the closing None, which is why back() can be compared with it.
TEST(PBufferConfig, MultisamplingOnlyFromTwoSamples) {
  int a[32];
  int n1 = pbuffer_config_attributes(a, 32, 8, 8, 8, 8, 16, 0, 1);
  std::vector<int> one(a, a + n1);
  EXPECT_EQ(std::count(one.begin(), one.end(), GLX_SAMPLE_BUFFERS), 0);
  EXPECT_EQ(one.back(), int(None));
  int n4 = pbuffer_config_attributes(a, 32, 8, 8, 8, 8, 16, 0, 4);
  std::vector<int> four(a, a + n4);
  // The four extra integers are two name and value pairs, one for GLX_SAMPLE_BUFFERS and one for
  // GLX_SAMPLES. With one sample both pairs are left out.
  EXPECT_EQ(n4, n1 + 4);
  auto it = std::find(four.begin(), four.end(), GLX_SAMPLES);
  ASSERT_NE(it, four.end());
  EXPECT_EQ(*(it + 1), 4);
  EXPECT_EQ(four[0], GLX_DRAWABLE_TYPE);
  EXPECT_EQ(four[1], GLX_PBUFFER_BIT);
}

TEST_F(RenderTargets, ShadowPixelBufferBeginsAndEnds) {
  GLXContext ctx = glXGetCurrentContext();
  // Never created, so begin_render refuses with -1 and end_render must not switch contexts.
  PBuffer failed;
  EXPECT_EQ(failed.begin_render(), -1);
  failed.end_render();  // after a failed create: nothing changes
  EXPECT_EQ(glXGetCurrentContext(), ctx);

  PBuffer::init();
  PBuffer pb;
  ASSERT_EQ(pb.create(1024, 1024, 8, 8, 8, 8, 16, 0, 1), 0);
  EXPECT_EQ(pb.get_width(), 1024);
  GLint vp0[4];
  glGetIntegerv(GL_VIEWPORT, vp0);
  GLint fb0 = bound_fb();
  ASSERT_EQ(pb.begin_render(), 0);
  // The viewport belongs to the context made current by begin_render, so it is set after that
  // call. The comparison with vp0 further down shows that the window's own viewport was not
  // changed.
  glViewport(0, 0, 1024, 1024);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  auto px = fixtures::read_pixels(512, 512, 1, 1);
  EXPECT_EQ(px[1], 255);
  pb.end_render();
  EXPECT_EQ(glXGetCurrentContext(), ctx);
  EXPECT_EQ(bound_fb(), fb0);
  GLint vp1[4];
  glGetIntegerv(GL_VIEWPORT, vp1);
  EXPECT_EQ(vp1[2], vp0[2]);
  EXPECT_EQ(vp1[3], vp0[3]);
  pb.destroy();
  // A destroyed buffer behaves like one that was never created.
  EXPECT_EQ(pb.begin_render(), -1);
}

}  // namespace
