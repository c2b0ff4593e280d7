// Checks the renderer against real GL state: values go in through the environment, light and
// colour calls, set_scene_env uploads them, and the program parameters or pixels are read back and
// compared. Tests on the Graphics fixture need a window, while the attenuation, letterbox and
// screen mode tests do without one. Screen size, background colour, default light and GL matrices
// belong to the whole process, so tests that change them put back a known value.
// GL_GLEXT_PROTOTYPES has to come before the GL headers, or glext.h leaves out the declarations of
// the ARB functions called here.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "core/debug.h"
#include "fixtures/game_window.h"
#include "fixtures/shader_builder.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "core/screen.h"
#include "render/shader.h"
#include "stage/scnenv.h"

namespace {

// Reads the parameter back from GL, so a test sees what was really uploaded. GL leaves v alone
// when the query fails, and the zeros then stand in for the result.
Vector4f frag_env(int i) {
  GLfloat v[4] = {0, 0, 0, 0};
  glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(i), v);
  return Vector4f(v[0], v[1], v[2], v[3]);
}
// Vertex and fragment programs number their parameters separately: 17 here and 17 in frag_env are
// two different registers.
Vector4f vert_env(int i) {
  GLfloat v[4] = {0, 0, 0, 0};
  glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, GLuint(i), v);
  return Vector4f(v[0], v[1], v[2], v[3]);
}

// A failure is reported at the lines below and not at the caller, so loops that call this need a
// trace to tell which round failed.
void expect_vec(const Vector4f& v, float x, float y, float z, float w, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
  EXPECT_NEAR(v.w, w, tol);
}

class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    set_scnenv_param(nullptr);
    // The colour operation outlives a test and weighs the base intensity that set_scene_env
    // uploads, so each test starts from plain white.
    ColorV one{1, 1, 1, 1};
    set_color_operation(&one);
  }
  void TearDown() override { set_scnenv_param(nullptr); }
};

TEST_F(Graphics, WindowOpensAtTheChosenScreenMode) {
  // A window opened by another test may have a different size, and then the numbers below do not
  // apply.
  if (!fixtures::game_window_is_ours()) GTEST_SKIP() << "window made by another test";
  EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 1920);
  EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 1080);
  EXPECT_TRUE(is_window_open());
}

TEST_F(Graphics, FrameClearsTheScreenTargetToTheBackgroundColour) {
  // The colour is packed as alpha, red, green, blue, while the pixel comes back as red, green,
  // blue, alpha: 0x80 leads here and is px[3] below.
  set_background_color(Color(0x80336699));
  rndpass_render_all_pass();
  RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  // Makes the target's buffer current, so that read_pixels reads it and not the window.
  scr->accume.begin_render();
  auto px = fixtures::read_pixels(scr->accume.width / 2, scr->accume.height / 2, 1, 1);
  scr->accume.end_render();
  EXPECT_EQ(px[0], 0x33);
  EXPECT_EQ(px[1], 0x66);
  EXPECT_EQ(px[2], 0x99);
  EXPECT_EQ(px[3], 0x80);
  set_background_color(Color(0x007F7F7F));
  EXPECT_EQ(get_background_color(), 0x007F7F7Fu);
}

TEST_F(Graphics, AWholeFrameDrawsWithTheDisplayCamera) {
  set_background_color(Color(0x00102040));
  draw_frame();
  RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  scr->accume.begin_render();
  auto px = fixtures::read_pixels(10, 10, 1, 1);
  scr->accume.end_render();
  EXPECT_EQ(px[0], 0x10);
  EXPECT_EQ(px[1], 0x20);
  EXPECT_EQ(px[2], 0x40);
  EXPECT_EQ(ogl_get_render_target(), nullptr);  // the frame ends on the window
  // The display camera is the switching camera's, kept for the frame.
  Matrix4f m, inv;
  Vector3f pos;
  // Camera 8 is made current just for the three reads; the pop must follow, or later tests would
  // run with it.
  push_camera(8);
  get_camera_matrix(&m);
  get_camera_inverse_matrix(&inv);
  get_camera_position(&pos);
  pop_camera();
  Matrix4f dm, dinv;
  Vector3f dpos;
  EXPECT_EQ(get_disp_camera_matrix(&dm), get_disp_camera_matrix(nullptr));
  get_disp_camera_inverse_matrix(&dinv);
  get_disp_camera_position(&dpos);
  // Compared bit by bit: the display camera has to be a copy, not a matrix worked out again with
  // its own rounding.
  EXPECT_EQ(std::memcmp(&dm, &m, sizeof m), 0);
  EXPECT_EQ(std::memcmp(&dinv, &inv, sizeof inv), 0);
  EXPECT_FLOAT_EQ(dpos.x, pos.x);
  EXPECT_FLOAT_EQ(dpos.z, pos.z);
  set_background_color(Color(0x007F7F7F));
}

// The intensities are uploaded as differences from the base L, with L itself in w. In the first
// case 2.0 is clamped to L = 1, so parameter 4 becomes 0.9 - 1, 0.3 - 1, 0.7 - 1, 1 = (-0.1, -0.7,
// -0.3, 1).
TEST_F(Graphics, BaseIntensityIsClampedAndLightingParametersFollow) {
  struct Case {
    float i_base;
    ColorV op;
    float L;
  } cases[] = {
      {2.0f, {1, 1, 1, 1}, 1.0f},           // clamped to 1
      {-1.0f, {1, 1, 1, 1}, 0.0f},          // at or below 0 gives 0
      {0.5f, {1, 1, 1, 1}, 0.5f},           // in range
      {1.0f, {0.5f, 0.5f, 0.5f, 1}, 0.5f},  // weighted by the colour operation
  };
  for (const Case& c : cases) {
    ScnEnv e = get_scnenv_default();
    e.gain.i_base = c.i_base;
    e.gain.i_lambert = 0.9f;
    e.gain.i_scattering = 0.3f;
    e.gain.i_specular = 0.7f;
    e.gain.i_sky = 1.2f;
    e.gain.i_sea = 0.8f;
    set_scnenv_param(&e);
    // Has to come before set_scene_env, which reads it to weigh L: a base of 1.0 under an
    // operation of 0.5 gives 0.5.
    set_color_operation(&c.op);
    set_scene_env();
    float L = c.L;
    expect_vec(frag_env(4), 0.9f - L, 0.3f - L, 0.7f - L, L);
    expect_vec(frag_env(5), 1.2f - L, 0.3f - L, 0, L);
    expect_vec(frag_env(6), 0.8f - L, 0.3f - L, 0.7f - L, L);
    expect_vec(frag_env(0), c.op.r, c.op.g, c.op.b, c.op.a);
  }
}

TEST_F(Graphics, FogParametersFollowTheEnvironment) {
  ScnEnv e = get_scnenv_default();
  set_scnenv_param(&e);
  set_scene_env();
  // Without fog the parameter is still uploaded, as white with w = 0.
  expect_vec(frag_env(11), 1, 1, 1, 0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));

  e.fog.enable = 1;
  e.fog.mode = GL_EXP2;
  e.fog.color[0] = 0.25f, e.fog.color[1] = 0.5f, e.fog.color[2] = 0.75f, e.fog.color[3] = 1.0f;
  e.fog.start = 10;
  e.fog.end = 500;
  e.fog.density = 0.02f;
  set_scnenv_param(&e);
  set_scene_env();
  expect_vec(frag_env(11), 0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLfloat f = 0;
  glGetFloatv(GL_FOG_START, &f);
  EXPECT_FLOAT_EQ(f, 10);
  glGetFloatv(GL_FOG_END, &f);
  EXPECT_FLOAT_EQ(f, 500);
  glGetFloatv(GL_FOG_DENSITY, &f);
  EXPECT_FLOAT_EQ(f, 0.02f);
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_EXP2);
  // TearDown does not touch GL switches, so fog left on would reach the tests that follow.
  glDisable(GL_FOG);
}

TEST_F(Graphics, ShadowAndFresnelRowsReachTheirParameters) {
  struct Case {
    u32 dataset;
    int expect_rows_of;
  } cases[] = {{0, 0}, {3, 3}, {4, 4}, {7, 0}, {15, 0}, {99, 0}};
  // Sets 0, 3 and 4 are used as asked; 7, 15 and 99 fall back to set 0, so a number outside the
  // table still uploads usable rows.
  for (const Case& c : cases) {
    ScnEnv e = get_scnenv_default();
    e.etc.fresnel_dataset = c.dataset;
    e.shadow.darkness = 0.4f;
    e.shadow.limit = 0.25f;
    e.shadow.darkness2 = 0.6f;
    set_scnenv_param(&e);
    set_scene_env();
    // The limit goes up as its complement: 1 - 0.25 = 0.75.
    expect_vec(frag_env(9), 0.4f, 0.75f, 0.6f, 1);
    const Vector4f* rows = get_fresnel_factor(c.expect_rows_of);
    ASSERT_NE(rows, nullptr);
    for (int i = 1; i < 16; ++i) {
      SCOPED_TRACE(i);
      const Vector4f& r = rows[i];
      // Rows 1 to 15 land in vertex parameters 38 to 52; row 0 is not compared.
      expect_vec(vert_env(37 + i), r.x, r.y, r.z, r.w);
    }
  }
  // Spot values of the table.
  expect_vec(get_fresnel_factor(0)[1], 2.25f, 1.5f, 0.25f, 0);
  expect_vec(get_fresnel_factor(3)[3], 2, 10, 0.2f, 0);
  expect_vec(get_fresnel_factor(1)[6], 1.29f, 2.81f, 2.46f, 0);
  expect_vec(get_fresnel_factor(2)[9], 1, 1, 0, 0);
  expect_vec(get_fresnel_factor(9)[5], 1.4f, 0.6f, 0.2f, 0);
  // One past the last set gives null, so a caller with an unchecked number must test the result.
  EXPECT_EQ(get_fresnel_factor(16), nullptr);
}

TEST_F(Graphics, ScatteringConstants) {
  ScnEnv e = get_scnenv_default();
  e.scat.enable = 1;
  e.scat.ray_scat = 0;
  e.scat.mie_scat = 0;
  e.scat.mie_dir = 0.5f;
  e.scat.inscat = 2.0f;
  set_scnenv_param(&e);
  set_scene_env();
  expect_vec(vert_env(19), 0, 0, 0, 0);
  // Parameter 22 holds the reciprocals of parameter 19. With no scattering at all the sum is 0,
  // and the reciprocal has to be 0 too, not infinity.
  expect_vec(vert_env(22), 0, 0, 0, 0);
  expect_vec(vert_env(14), 0.75f, 1.5f, 1.0f, 0);
  expect_vec(vert_env(15), 0.0138f, 0.0113f, 0.008f, 0);
  expect_vec(vert_env(16), 1, 2, 0, 0);
  // 1 / ln 2 = 1.4427 turns a natural exponent into one of base 2, since e^x = 2^(1.4427 x).
  expect_vec(vert_env(18), 1, float(1.0 / std::log(2.0)), 0.5f, 0);

  e.scat.ray_scat = 1;
  e.scat.mie_scat = 1;
  // Turning the switch off clears the in-scattering in parameter 16, while the coefficients are
  // still worked out and uploaded.
  e.scat.enable = 0;
  set_scnenv_param(&e);
  set_scene_env();
  Vector4f s = vert_env(19), inv = vert_env(22);
  const float k = 1538461.5f;
  float br = 1.2444366e-28f * k * k * k * k;
  float bm = 3.5407333e-15f * 0.685f * k * k;
  // br is about 0.0007 and bm about 0.0057, together 0.0064. An absolute tolerance of 1e-4 would
  // let through an error of 1.6 percent, so the ratio is compared with 1 instead.
  EXPECT_NEAR(s.x / (br + bm), 1.0f, 1e-4f);
  EXPECT_NEAR(inv.x * s.x, 1.0f, 1e-4f);
  EXPECT_NEAR(inv.z * s.z, 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(vert_env(16).y, 0.0f);  // in-scattering off with the switch
  EXPECT_NEAR(vert_env(20).x / (1.4854368e-29f * 0.5f * k * k * k * k * 20.0f), 1.0f, 1e-4f);
}

TEST_F(Graphics, SunColourFollowsTheDefaultLight) {
  set_scene_env();
  LightParam p;
  get_light_param(LIGHT_ID_DEFAULT, &p);
  float theta = float(M_PI / 2);
  const Vector3f& d = p.direction;
  // Theta is measured from the zenith: direction (0, 1, 0) has an elevation of pi/2 and gives
  // theta 0. A direction with all parts below 1e-5 has no elevation, and theta stays at pi/2, the
  // horizon.
  if (std::fabs(d.x) >= 1e-5f || std::fabs(d.y) >= 1e-5f || std::fabs(d.z) >= 1e-5f)
    theta = float(M_PI / 2) - std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  Vector4f sun = sun_calc_attenuation(theta);
  expect_vec(vert_env(17), sun.x, sun.y, sun.z, 1);
  expect_vec(frag_env(17), sun.x, sun.y, sun.z, 1);
}

TEST(SunAttenuation, ZenithAndHorizon) {
  Vector4f z = sun_calc_attenuation(0);
  EXPECT_NEAR(z.x, 0.877f, 0.002f);
  EXPECT_NEAR(z.y, 0.833f, 0.002f);
  EXPECT_NEAR(z.z, 0.738f, 0.002f);
  EXPECT_FLOAT_EQ(z.w, 1);
  // Near the horizon blue fades far more than red, down to 0.000015, so each tolerance shrinks
  // with its value; 0.002 would accept zero for blue.
  Vector4f h = sun_calc_attenuation(float(M_PI / 2));
  EXPECT_NEAR(h.x, 0.0082f, 0.0003f);
  EXPECT_NEAR(h.y, 0.0013f, 0.0001f);
  EXPECT_NEAR(h.z, 0.000015f, 0.000005f);
}

TEST(SunAttenuation, BelowTheHorizonIsTheHorizonsLight) {
  const Vector4f h = sun_calc_attenuation(float(M_PI / 2));
  // 1.64 lies just past pi/2 = 1.571 and pi is straight down; every angle beyond the horizon must
  // give the same light, with no further fading.
  for (float theta : {1.64f, 2.0f, float(M_PI)}) {
    Vector4f b = sun_calc_attenuation(theta);
    EXPECT_FLOAT_EQ(b.x, h.x) << theta;
    EXPECT_FLOAT_EQ(b.y, h.y) << theta;
    EXPECT_FLOAT_EQ(b.z, h.z) << theta;
    EXPECT_FLOAT_EQ(b.w, 1) << theta;
  }
}

TEST_F(Graphics, ASunBelowTheHorizonSendsTheHorizonsColour) {
  LightParam saved;
  get_light_param(LIGHT_ID_DEFAULT, &saved);
  LightParam down = saved;
  down.type = LIGHTTYPE_DIRECTIONAL;
  // Straight down, so theta comes out as pi and has to be treated as pi/2.
  down.direction = Vector3f(0, -1, 0);
  set_light_param(LIGHT_ID_DEFAULT, &down, 0);
  set_scene_env();
  Vector4f h = sun_calc_attenuation(float(M_PI / 2));
  expect_vec(vert_env(17), h.x, h.y, h.z, 1);
  expect_vec(frag_env(17), h.x, h.y, h.z, 1);
  // The fixture does not reset the default light. The checks above do not abort the test, so this
  // line is reached even when they fail.
  set_light_param(LIGHT_ID_DEFAULT, &saved, 0);
}

TEST_F(Graphics, ColourOperationStoreAndRestore) {
  ColorV s{0.5f, 0.25f, 1.0f, 0.8f};
  set_color_operation(&s);
  expect_vec(frag_env(0), 0.5f, 0.25f, 1.0f, 0.8f);
  ColorV m{2, 2, 0.5f, 0.5f};
  // Multiplies channel by channel into the stored colour: 0.5 * 2 = 1, 0.25 * 2 = 0.5, 1 * 0.5 =
  // 0.5, 0.8 * 0.5 = 0.4.
  mul_color_operation(&m);
  expect_vec(frag_env(0), 1.0f, 0.5f, 0.5f, 0.4f);
  ColorV got{};
  get_color_operation(&got);
  EXPECT_FLOAT_EQ(got.a, 0.4f);
  float tr = 0.3f;
  u32 arg;
  // The alpha travels as the bits of a float inside a u32, so it is copied byte by byte; a cast
  // would turn 0.3 into 0.
  std::memcpy(&arg, &tr, 4);
  // Changes the uploaded alpha and leaves the stored 0.4 alone, which is what lets the restore
  // bring it back without being told the old value.
  store_alpha_operation(arg);
  expect_vec(frag_env(0), 1.0f, 0.5f, 0.5f, 0.3f);
  EXPECT_FLOAT_EQ(get_color_operation(nullptr)->a, 0.4f);
  restore_alpha_operation(arg);
  expect_vec(frag_env(0), 1.0f, 0.5f, 0.5f, 0.4f);
  set_color_operation(nullptr);  // uploads the stored scale again
  expect_vec(frag_env(0), 1.0f, 0.5f, 0.5f, 0.4f);
}

TEST_F(Graphics, BackgroundColourForms) {
  // By bytes: 0x40 = 64 is alpha, 0xFF red, 0x80 = 128 green and 0x00 blue, each divided by 255.
  set_background_color(Color(0x40FF8000));
  ColorV c{};
  ColorV* stored = get_background_color(&c);
  EXPECT_NEAR(c.r, 1.0f, 1e-6f);
  EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6f);
  EXPECT_NEAR(c.b, 0.0f, 1e-6f);
  EXPECT_NEAR(c.a, 64 / 255.0f, 1e-6f);
  EXPECT_EQ(stored, get_background_color(nullptr));
  // The cast picks the ColorV overload, as the function also takes a packed Color.
  set_background_color(static_cast<const ColorV*>(nullptr));  // changes nothing
  EXPECT_EQ(get_background_color(), 0x40FF8000u);
  set_background_color(Color(0x007F7F7F));
}

TEST_F(Graphics, ReshapeUpdatesSizeAndScaleAndIgnoresZero) {
  ScreenMode mode = get_screen_mode();
  float w0 = get_screen_width(), h0 = get_screen_height();
  // A resize changes the size and the scale but not the mode number. The scale is relative to 1920
  // x 1080, so 960 / 1920 and 540 / 1080 both give 0.5.
  reshape_callback(960, 540);
  EXPECT_FLOAT_EQ(get_screen_width(), 960);
  EXPECT_FLOAT_EQ(get_screen_height(), 540);
  EXPECT_NEAR(get_screen_aspect(), 1.7778f, 1e-4f);
  Vector2f s;
  get_screen_scale(&s);
  EXPECT_FLOAT_EQ(s.x, 0.5f);
  EXPECT_FLOAT_EQ(s.y, 0.5f);
  EXPECT_EQ(get_screen_mode(), mode);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 960);
  EXPECT_EQ(vp[3], 540);
  // A minimised window: nothing changes, nothing divides by zero.
  for (auto wh : {std::pair<int, int>{0, 0}, {800, 0}, {0, 600}, {-5, 300}}) {
    reshape_callback(wh.first, wh.second);
    EXPECT_FLOAT_EQ(get_screen_width(), 960);
    EXPECT_FLOAT_EQ(get_screen_height(), 540);
    EXPECT_TRUE(std::isfinite(get_screen_aspect()));
  }
  // The size and viewport are shared by the process, so the saved size goes back for the tests
  // that follow.
  reshape_callback(int(w0), int(h0));
}

TEST(Letterbox, BarsOfA185Frame) {
  init_screen(1);
  set_vistaframe(1.0f);
  float w = 0, h = 0;
  get_vistaframe_window(&w, &h);
  EXPECT_FLOAT_EQ(w, 1920);
  // A 1.85 picture 1920 wide is 1920 / 1.85 = 1037.84 high, which leaves 1080 - 1037.84 = 42.16.
  EXPECT_NEAR(h, 42.16f, 0.01f);
  // Either output may be null, here both and further down just the width.
  get_vistaframe_window(nullptr, nullptr);
  set_vistaframe(0.0f);
  get_vistaframe_window(nullptr, &h);
  EXPECT_FLOAT_EQ(h, 0);
}

TEST(ScreenModes, TableClampingAndScale) {
  struct Case {
    int mode;
    int expect_mode;
    float w, h, sx, sy, aspect;
  } cases[] = {
      {1, 1, 1920, 1080, 1, 1, 1.7778f},
      {20, 12, 1280, 720, 0.6667f, 0.6667f, 1.7778f},
      {-3, 0, 320, 240, 0.1667f, 0.2222f, 1.3333f},
      {4, 4, 1280, 1024, 0.6667f, 0.9481f, 1.25f},
      {10, 10, 1366, 768, 0.7115f, 0.7111f, 1.7786f},
      {12, 12, 1280, 720, 0.6667f, 0.6667f, 1.7778f},
  };
  // Modes outside the table are clamped to its ends: 20 becomes 12 and -3 becomes 0. Mode 4 shows
  // that the two scales are independent: 1280 / 1920 = 0.6667 but 1024 / 1080 = 0.9481.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    init_screen(c.mode);
    EXPECT_EQ(get_screen_mode(), c.expect_mode);
    EXPECT_FLOAT_EQ(get_screen_width(), c.w);
    EXPECT_FLOAT_EQ(get_screen_height(), c.h);
    EXPECT_NEAR(get_screen_aspect(), c.aspect, 1e-4f);
    Vector2f s;
    get_screen_scale(&s);
    EXPECT_NEAR(s.x, c.sx, 1e-4f);
    EXPECT_NEAR(s.y, c.sy, 1e-4f);
    Vector2f p;
    // The middle of the 1920 x 1080 layout must land in the middle of the real screen: in mode 10,
    // 960 * 0.7115 = 683, half of 1366.
    calc_screen_position(Vector2f(960, 540), &p);
    EXPECT_NEAR(p.x, 960 * c.sx, 0.1f);
    EXPECT_NEAR(p.y, 540 * c.sy, 0.1f);
  }
  get_screen_scale(nullptr);
  calc_screen_position(Vector2f(1, 1), nullptr);
  set_screen_mode(SCREEN_MODE_XGA);  // mode only
  EXPECT_EQ(get_screen_mode(), SCREEN_MODE_XGA);
  // Still the width of mode 12 from the last case, because set_screen_mode does not load the table
  // entry as init_screen does.
  EXPECT_FLOAT_EQ(get_screen_width(), 1280);
  init_screen(1);
}

TEST(ScreenModes, CorrectionNeedsTheFlagAndAScale) {
  // Kept because the test ends with the flag cleared; it is set again at the end if it was set
  // before.
  u32 had = get_debug_flag(DBGF_SCREENCORRECTION);
  set_debug_flag(DBGF_SCREENCORRECTION);
  // Mode 1 has a scale of 1 both ways, so there is nothing to correct even with the flag set.
  init_screen(1);
  EXPECT_FALSE(is_screen_mode_correction());
  init_screen(3);
  EXPECT_TRUE(is_screen_mode_correction());
  clr_debug_flag(DBGF_SCREENCORRECTION);
  EXPECT_FALSE(is_screen_mode_correction());
  if (had) set_debug_flag(DBGF_SCREENCORRECTION);
  init_screen(1);
}

// Draws a lit sphere with a generated BLINN program into the screen target,
// brings the target to the window and keeps a screenshot for a person to look at.
TEST_F(Graphics, ScreenshotOfAFrame) {
  std::string dir = std::string(KZR_BUILD_DIR) + "/render_shot";
  std::string asm_dir = dir + "/shader/asm";
  ASSERT_EQ(std::system(("mkdir -p " + asm_dir).c_str()), 0);
  for (const char* name : {"blinn_vert_default.0100000000010.vp", "blinn_vert_default.0000000000000.fp"}) {
    std::string text = fixtures::build_shader_program(name);
    FILE* fp = std::fopen((asm_dir + "/" + name).c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fclose(fp);
  }
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The programs were written under shader/asm in this directory, and a relative path finds them
  // from here. The old directory is kept in cwd for the way back.
  ASSERT_EQ(chdir(dir.c_str()), 0);

  int W = glutGet(GLUT_WINDOW_WIDTH), H = glutGet(GLUT_WINDOW_HEIGHT);
  // What the sphere's set-up below changes goes back at the end: the tests
  // after this one draw with the renderer's own matrices and parameters.
  const GLuint vp_params[] = {0, 1, 4, 5, 24, 25, 26};
  GLfloat saved_vp[7][4], saved_fp3[4], saved_diffuse[4], saved_attr7[4];
  glGetVertexAttribfvARB(7, GL_CURRENT_VERTEX_ATTRIB_ARB, saved_attr7);
  for (int i = 0; i < 7; ++i) glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, vp_params[i], saved_vp[i]);
  glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 3, saved_fp3);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, saved_diffuse);
  // GL_MODELVIEW comes last so that it is the current matrix mode after the loop; restore uses the
  // same order.
  for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_MATRIX0_ARB), GLenum(GL_MODELVIEW)}) {
    glMatrixMode(mode);
    glPushMatrix();
  }
  auto restore = [&] {
    for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_MATRIX0_ARB), GLenum(GL_MODELVIEW)}) {
      glMatrixMode(mode);
      glPopMatrix();
    }
    for (int i = 0; i < 7; ++i) glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, vp_params[i], saved_vp[i]);
    glProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 3, saved_fp3);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, saved_diffuse);
    glVertexAttrib4fvARB(7, saved_attr7);
  };
  set_background_color(Color(0xFF203050));
  rndpass_render_single_pass(RP_PASSID_BGN_SCREEN);
  RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  ASSERT_EQ(ogl_get_render_target(), scr);
  // Camera and lighting for the sphere.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Half the height over the near distance is 0.09 / 0.1 = 0.9, so at distance 5 the view reaches
  // 4.5 up and down, and the sphere of radius 1 fills a little over a fifth of that.
  glFrustum(-0.16, 0.16, -0.09, 0.09, 0.1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -5);
  // The programs take world positions to clip space by the camera's
  // view-projection, as set_camera_transform loads it.
  glMatrixMode(GL_MATRIX0_ARB);
  glLoadIdentity();
  glFrustum(-0.16, 0.16, -0.09, 0.09, 0.1, 100);
  glTranslatef(0, 0, -5);
  glMatrixMode(GL_MODELVIEW);
  // Writes the first three rows of an identity matrix; the comparisons turn into 1 or 0.
  for (int r = 0; r < 3; ++r)
    glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, GLuint(24 + r), r == 0, r == 1, r == 2, 0);
  glVertexAttrib4fARB(7, 0, 0, 0, 0);
  // The translation by -5 puts the eye at z = 5, and this parameter has to agree with it.
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, 0, 0, 5, 0);
  // The length is sqrt(1.5) = 1.2247, which makes the direction a unit vector of about (-0.41,
  // 0.41, 0.82).
  float len = std::sqrt(0.5f * 0.5f + 0.5f * 0.5f + 1.0f);
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, -0.5f / len, 0.5f / len, 1.0f / len, 0);
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 4, 0.1f, 0.1f, 0.2f, 0);
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 5, 0.15f, 0.15f, 0.2f, 0);
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 3, 0, 1, 0, 0);
  GLfloat diffuse[4] = {0.9f, 0.5f, 0.2f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  reset_uniform();
  bind_shader("BLINN");
  EXPECT_NE(get_current_vp(), 0u);
  glutSolidSphere(1.0, 48, 24);
  unbind_shader();
  glFinish();
  // Read before the target is unbound. On a target 1080 high the sphere's radius is about 120
  // pixels, so a point 40 right and 40 up, 57 from the centre, lies well on it.
  auto centre = fixtures::read_pixels(scr->accume.width / 2 + 40, scr->accume.height / 2 + 40, 1, 1);
  auto corner = fixtures::read_pixels(2, 2, 1, 1);
  ogl_set_render_target(nullptr);
  // The screen target to the window, as the screen filters do.
  ogl_util_copy_texture(nullptr, scr);
  glFinish();
  auto shot = fixtures::read_pixels(0, 0, W, H);
  // Done before the remaining checks, since a failing ASSERT leaves the test at once and would
  // skip it.
  restore();
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/render_frame.bmp", shot, W, H));
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(corner[0], 0x20);
  EXPECT_EQ(corner[1], 0x30);
  EXPECT_EQ(corner[2], 0x50);
  // The lit sphere is orange-ish, far from the background.
  EXPECT_GT(int(centre[0]), int(centre[2]) + 40);
  EXPECT_GT(int(centre[0]), 0x60);
  // The window shows the same picture.
  const unsigned char* wc = &shot[(size_t(H / 2 + 40) * size_t(W) + size_t(W / 2 + 40)) * 4];
  EXPECT_NEAR(int(wc[0]), int(centre[0]), 2);
  EXPECT_NEAR(int(wc[2]), int(centre[2]), 2);
  set_background_color(Color(0x007F7F7F));
}

}  // namespace

// A process that already set GLUT up (a tool's or a test's own window) opens
// the game window too: freeglut ends the process on a second glutInit.
void open_game_window_after_a_tool() {
  int argc = 1;
  // glutInit takes a changeable argument list, hence an array and not a string literal.
  char name[] = "kzr_tool";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  const int tool = glutCreateWindow("tool");
  init_screen(SCREEN_MODE_QVGA);
  init_glut(argc, argv);
  // The tool's window is current before init_glut, so a nonzero window is not enough: it has to be
  // a different one.
  const bool opened = is_window_open() && glutGetWindow() != 0 && glutGetWindow() != tool;
  std::fprintf(stderr, opened ? "game window open\n" : "no game window\n");
  // Ends the process without exit handlers or static destructors, so that nothing at shutdown can
  // change the code the test looks at.
  _exit(opened ? 0 : 1);
}

// Run in a fresh process of its own, so that GLUT's state is this case's alone.
TEST(GlutStart, TheGameWindowOpensWhereGlutIsAlreadySetUp) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  // This style starts the test program again for the child. A plain fork would inherit whatever
  // earlier tests had done to GLUT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The text is matched against the child's stderr, which is why the function prints its result
  // there.
  EXPECT_EXIT(open_game_window_after_a_tool(), ::testing::ExitedWithCode(0), "game window open");
}
