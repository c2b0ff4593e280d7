// Automatic exposure: gain steps, the sun factor, flash sequences and the
// luminance measured from the screen target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/task.h"
#include "fixtures/game_window.h"
#include "render/gainctrl.h"
#include "render/graphics.h"
#include "render/ogl_util.h"
#include "stage/oso.h"
#include "stage/scnenv.h"

namespace {

// The expected steps fit e * |e| with e = target / lum - 1, held to 0.025 either way. For lum
// 0.52, e = 0.5 / 0.52 - 1 = -0.0385 and the step is -0.00148; for lum 0.25, e = 1 is cut down to
// 0.025.
TEST(GainStep, StepsTowardTheTargetWithinTheLimit) {
  struct Case {
    float gain, target, lum, step;
  };
  const Case cases[] = {
      {1.0f, 0.5f, 1.0f, -0.025f},       // e = -0.5
      {1.0f, 0.5f, 0.52f, -0.0014793f},  // e = -0.0385
      {1.0f, 0.5f, 0.5f, 0.0f},
      {1.0f, 0.5f, 0.25f, 0.025f},  // e = 1
      {1.0f, 0.5f, 0.0f, 0.025f},   // black: the largest brightening step
      {2.0f, 0.5f, 0.9f, -0.025f},
  };
  for (const Case& c : cases) EXPECT_NEAR(calc_gain_step(c.gain, c.target, c.lum), c.step, 1e-5) << c.lum;
}

TEST(GainLuminance, MeanAndMidRangeOfTheReducedScreen) {
  std::vector<u8> px(256 * 4);
  for (int i = 0; i < 256; ++i) {
    px[size_t(i) * 4 + 0] = 128;  // B
    px[size_t(i) * 4 + 1] = 128;  // G
    px[size_t(i) * 4 + 2] = 128;  // R
    px[size_t(i) * 4 + 3] = 255;
  }
  // With all pixels equal, the mean and the middle of the range coincide, so weights 1 and 0 must
  // both give 128 / 255 * 8 = 4.016.
  const float grey = 128 / 255.0f * 8;
  EXPECT_NEAR(calc_luminance(px.data(), 1.0f), grey, 1e-4);
  EXPECT_NEAR(calc_luminance(px.data(), 0.0f), grey, 1e-4);
  // Values that only fall still give the range its top.
  for (int i = 0; i < 256; ++i) px[size_t(i) * 4 + 1] = u8(255 - i);
  px[0] = px[2] = 0;
  for (int i = 0; i < 256; ++i) px[size_t(i) * 4 + 0] = px[size_t(i) * 4 + 2] = 0;
  // Green alone is left, and it counts 0.587: the 255 in the first pixel gives 0.587 * 8 = 4.696,
  // the 0 in the last gives 0. Weight 0 takes the middle of the two, 2.348.
  const float top = 0.587f * 8, bottom = 0.0f;
  EXPECT_NEAR(calc_luminance(px.data(), 0.0f), (top + bottom) / 2, 1e-4);
}

// Starts the gain task afresh for each test. A test edits its own copy of the environment, hands
// it in with set_scnenv_param and then calls the gain functions by hand.
class GainTask : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here, yet TearDown still runs, so running_ must stay false until
    // init_task has been called.
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    // TearDown leaves the heap manager up, so a later test in the same process finds it active and
    // must not set it up again.
    if (!mh_is_active()) init_heap_manager();
    init_camera();
    // The display camera at the origin looking along -z, whatever the frame
    // drawn last left there.
    get_disp_camera_matrix(nullptr)->setIdentity();
    get_disp_camera_inverse_matrix(nullptr)->setIdentity();
    prj_init_matrix();
    init_scnenv();
    init_task(nullptr, nullptr);
    running_ = true;
    entry_task_gainctrl();
    ctrl_task();
    // Taken by value after one pass of the tasks, so changes a test makes to its copy do not reach
    // back into it.
    env_ = *get_scnenv_param();
  }
  void TearDown() override {
    if (running_) dest_task();
    set_scnenv_param(nullptr);
    running_ = false;
  }
  static GainCtrlExp flash(float scale_max, float scale_min) {
    GainCtrlExp p;
    // Fields that are not set below stay 0 instead of holding stack garbage.
    std::memset(&p, 0, sizeof p);
    p.ctrl_sw = 1;
    p.pixel_min = 0;
    p.pixel_max = 307200;
    p.scale_max = scale_max;
    p.scale_min = scale_min;
    p.time_fade = 0.1f;
    p.time_total = 0.2f;
    p.time_adapt = 0.1f;
    p.time_const = 0.05f;
    return p;
  }
  ScnEnv env_;
  bool running_ = false;
};

// The factor depends on state kept in the work block: the same arguments give 2.0 on the first
// call and settle near 0.5 over the next 600, so the order of the calls matters.
TEST_F(GainTask, SunGlareBrightensFirstThenAdapts) {
  GainCtrlWork* w = get_gainctrl_work();
  GainCtrlSun p{1, 10, 20, 2.0f, 0.5f, 0.5f};
  const Vector3f dir(0, 0, -1);
  EXPECT_FLOAT_EQ(purposive_gainctrl_sun(w, p, dir, dir), 2.0f);
  float f = 0;
  for (int i = 0; i < 600; ++i) f = purposive_gainctrl_sun(w, p, dir, dir);
  EXPECT_NEAR(f, 0.5f, 0.01f);
  // Looking away: no glare.
  EXPECT_FLOAT_EQ(purposive_gainctrl_sun(w, p, Vector3f(1, 0, 0), dir), 1.0f);
  // Switched off, the factor is the neutral 1 even with the view straight at the sun, and the
  // stored glare reads 0.
  p.ctrl_sw = 0;
  EXPECT_FLOAT_EQ(purposive_gainctrl_sun(w, p, dir, dir), 1.0f);
  EXPECT_EQ(w->sun.glare, 0.0f);
}

TEST_F(GainTask, AnExplosionFlashRisesFadesAndAdapts) {
  // SetUp put the display camera at the origin looking along -z, so this point lies 30 straight
  // ahead and the flash covers some of the view.
  Vector3f pos(0, 0, -30);
  entry_gainctrl_efc_exp(60, &pos, 10);
  GainCtrlWork* w = get_gainctrl_work();
  ASSERT_EQ(w->efc.entry[0].life, 1.0f);
  const GainCtrlExp p = flash(3.0f, 0.5f);
  std::vector<float> f{purposive_gainctrl_efc_exp(w, p)};
  // The first factor is (scale_max - 1) * area + 1. With area 0 it would be 1 whatever scale_max
  // is, and the checks below would say nothing, so the test stops here.
  ASSERT_GT(w->efc.area, 0.0f);
  EXPECT_NEAR(f[0], (3.0f - 1) * w->efc.area + 1, 1e-5);
  for (int i = 1; i < 40; ++i) f.push_back(purposive_gainctrl_efc_exp(w, p));
  EXPECT_GT(f[0], 1.0f);  // the flash
  EXPECT_FLOAT_EQ(f[0], f[3]);
  EXPECT_LT(f[9], f[3]);  // the fade
  EXPECT_FLOAT_EQ(f.back(), 1.0f);  // over
  EXPECT_EQ(w->efc.lit_seq, SEQ_LIT_WAIT);
  EXPECT_TRUE(w->efc.entry[0].used);
}

TEST_F(GainTask, AFlashWithoutBrighteningAdaptsTowardItsAdaptedScale) {
  Vector3f pos(0, 0, -30);
  entry_gainctrl_efc_exp(60, &pos, 10);
  GainCtrlWork* w = get_gainctrl_work();
  // With scale_max 1 the brightening term is (1 - 1) * area + 1 = 1, so whatever moves the factor
  // to 0.5 is the adaptation alone.
  GainCtrlExp p = flash(1.0f, 0.5f);
  p.time_adapt = 0;
  // Long enough that the 60 calls below end while the sequence is still adapting.
  p.time_fade = p.time_total = 10;
  float f = 0;
  for (int i = 0; i < 60; ++i) f = purposive_gainctrl_efc_exp(w, p);
  EXPECT_NEAR(f, 0.5f, 0.01f);
  EXPECT_EQ(w->efc.drk_seq, SEQ_DRK_ADAPT);
}

TEST_F(GainTask, RegistrationsAreRefusedWhenFull) {
  GainCtrlWork* w = get_gainctrl_work();
  // Four ids are kept in the order they came; neither the fifth nor id 0 may push one of them out.
  for (OSOID id = 1; id <= 5; ++id) entry_gainctrl_oso_exp(id);
  entry_gainctrl_oso_exp(0);
  EXPECT_EQ(w->oso.id[0], 1u);
  EXPECT_EQ(w->oso.id[3], 4u);
  Vector3f pos(0, 0, -30);
  for (int i = 0; i < 17; ++i) entry_gainctrl_efc_exp(90, &pos, 10);
  int used = 0;
  // A nonzero life marks a taken slot. Seventeen entries are offered and sixteen fit.
  for (const GCEfcEntry& e : w->efc.entry) used += e.life != 0;
  EXPECT_EQ(used, 16);
  entry_gainctrl_efc_exp(0, &pos, 10);  // ignored
}

TEST_F(GainTask, ManualGainIsTheColourScale) {
  ScnEnv e = env_;
  e.gain.auto_ctrl_flag = 0;
  e.gain.manual_ctrl = 0.8f;
  // With the three other sources off, the manual gain alone must reach the colour; alpha stays 1.
  e.gain.sun.ctrl_sw = e.gain.oso.ctrl_sw = e.gain.efc.ctrl_sw = 0;
  set_scnenv_param(&e);
  exec_gainctrl();
  ColorV c;
  get_color_operation(&c);
  EXPECT_FLOAT_EQ(c.r, 0.8f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST_F(GainTask, AutomaticGainStepsFromTheMeasuredLuminance) {
  ScnEnv e = env_;
  e.gain.auto_ctrl_flag = 1;
  e.gain.target = 0.5f;
  e.gain.gain_min = 0.1f;
  e.gain.gain_max = 4.0f;
  e.gain.sun.ctrl_sw = e.gain.oso.ctrl_sw = e.gain.efc.ctrl_sw = 0;
  set_scnenv_param(&e);
  GainCtrlWork* w = get_gainctrl_work();
  w->gain_ctrl = 1.0f;
  // Written by hand in place of a measurement: e = 0.5 / 1.0 - 1 = -0.5 runs into the step limit,
  // so the gain goes from 1 to 1 - 0.025 = 0.975.
  w->luminance = 1.0f;
  exec_gainctrl();
  EXPECT_NEAR(w->gain_ctrl, 0.975f, 1e-5);
  ColorV c;
  get_color_operation(&c);
  EXPECT_NEAR(c.g, 0.975f, 1e-5);
}

TEST_F(GainTask, AUniformGreyScreenMeasuresAfterTheTwoFrameLag) {
  RenderTextureP screen = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  if (screen->tex.glid == 0) ogl_init_static_render_texture();
  ogl_set_render_target(screen);
  // glClear obeys the colour mask, so a mask left closed by earlier drawing would keep the old
  // picture.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.25f, 0.25f, 0.25f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ogl_set_render_target(nullptr);
  GainCtrlWork* w = get_gainctrl_work();
  float lum = 0;
  // The third call returns the picture present at the first. 0.25 is stored as the byte 64, which
  // gives 64 / 255 * 8 = 2.008.
  for (int i = 0; i < 3; ++i) lum = get_screen_luminance(w, 0.5f);
  EXPECT_NEAR(lum, 64 / 255.0f * 8, 0.05f);
}

void fill_screen_grey(float v) {
  RenderTextureP screen = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  if (screen->tex.glid == 0) ogl_init_static_render_texture();
  ogl_set_render_target(screen);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(v, v, v, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ogl_set_render_target(nullptr);
}

// What the measurement gives for a uniform grey: 8-bit, times 8.
float grey_luminance(float v) { return std::round(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f) / 255.0f * 8.0f; }

TEST_F(GainTask, EachMeasurementIsThePictureOfTwoCallsBefore) {
  GainCtrlWork* w = get_gainctrl_work();
  // Levels a byte holds exactly.
  const float grey[] = {26 / 255.0f, 77 / 255.0f, 13 / 255.0f, 153 / 255.0f, 51 / 255.0f, 115 / 255.0f, 0.0f, 230 / 255.0f};
  for (int k = 0; k < 8; ++k) {
    fill_screen_grey(grey[k]);
    // The tolerance of 0.005 is well below one byte level, 8 / 255 = 0.031, so a lag of one or
    // three calls would show. The first two results come from before this test and are not
    // checked.
    const float lum = get_screen_luminance(w, 0.5f);
    if (k >= 2) {
      EXPECT_NEAR(lum, grey_luminance(grey[k - 2]), 0.005f) << "call " << k;
    }
  }
}

// The closed loop: a screen that is the gain times a grey scene. The gain
// follows a model of the same steps on measurements two frames old, and
// settles where the measurement meets the target.
TEST_F(GainTask, AutomaticGainSettlesOnTheTargetWithTheTwoFrameLag) {
  ScnEnv e = env_;
  e.gain.auto_ctrl_flag = 1;
  e.gain.target = 0.5f;
  e.gain.gain_min = 0.1f;
  e.gain.gain_max = 4.0f;
  e.gain.average = 0.5f;
  e.gain.sun.ctrl_sw = e.gain.oso.ctrl_sw = e.gain.efc.ctrl_sw = 0;
  set_scnenv_param(&e);
  GainCtrlWork* w = get_gainctrl_work();
  w->gain_ctrl = 1.0f;
  float model_gain = 1.0f, model_lum = grey_luminance(0.1f);
  // Two pictures at the starting gain fill the lag.
  std::vector<float> seen;  // the measurable picture of each frame, from two before the first
  for (int k = 0; k < 2; ++k) {
    fill_screen_grey(0.1f);
    seen.push_back(grey_luminance(0.1f));
    ctrl_gain();
  }
  w->luminance = model_lum;  // what the two calls mapped was never measured
  for (int f = 0; f < 240; ++f) {
    // The order is that of a frame: step the gain from the last luminance, draw with the new gain,
    // then measure.
    exec_gainctrl();
    model_gain = std::fmin(std::fmax(model_gain + calc_gain_step(model_gain, 0.5f, model_lum), 0.1f), 4.0f);
    ASSERT_NEAR(w->gain_ctrl, model_gain, 0.005f) << "frame " << f;
    fill_screen_grey(0.1f * w->gain_ctrl);
    seen.push_back(grey_luminance(0.1f * w->gain_ctrl));
    ctrl_gain();
    // Index f + 2 was pushed just now, so index f is two pictures back; at frame 0 that is the
    // first of the two fill pictures.
    model_lum = seen[size_t(f)];
    // Just over one byte level (0.031), since the target may round a grey to the neighbouring
    // byte.
    ASSERT_NEAR(w->luminance, model_lum, 0.035f) << "frame " << f;
  }
  // A grey of 0.1 measures 0.8 at gain 1, so the target of 0.5 is met at 0.625. Steps shrink with
  // the square of the error, which is why it takes many frames to get close.
  EXPECT_NEAR(w->gain_ctrl, 0.5f / 0.8f, 0.02f);
}

}  // namespace
