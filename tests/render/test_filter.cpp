// The screen filter task: requests, merging, ordering and durations, the fade,
// and the post-process step that brings the screen target into the window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/txp_builder.h"
#include "render/filter.h"
#include "render/filter_effect.h"
#include "platform/glext.h"
#include "core/random.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "render/shadow.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

FltReq request(int type, int duration = 1) {
  FltReq r;
  std::memset(&r, 0, sizeof r);
  init_effect_filter_request(type, &r);
  r.duration = duration;
  return r;
}

std::vector<int> active_types() {
  int t[FILTER_ACTIVE_MAX] = {};
  int n = get_debug_filter_type(t);
  return std::vector<int>(t, t + n);
}

class FilterTask : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    // The filters' passes leave capabilities on (a sprite's texture unit):
    // put back for the tests that read the context after this one.
    glPushAttrib(GL_ENABLE_BIT);
    pushed_ = true;
    if (!mh_is_active()) init_heap_manager();
    init_camera();
    prj_init_matrix();
    init_task(nullptr, nullptr);
    running_ = true;
    entry_task_effect_filter(0);
    ctrl_task();  // the task initialises
    ASSERT_NE(get_filter_work(), nullptr);
  }
  void TearDown() override {
    if (running_) dest_task();
    running_ = false;
    // The filter task's end releases the fixed targets: the tests after
    // this one draw into them, as after the renderer's start-up.
    RenderTextureP screen = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    if (screen && screen->tex.glid == 0) ogl_init_static_render_texture();
    if (pushed_) glPopAttrib();
    pushed_ = false;
  }
  void step() { ctrl_task(); }
  int queue(int type, int duration = 1) {
    FltReq r = request(type, duration);
    return set_effect_filter(&r);
  }
  bool running_ = false;
  bool pushed_ = false;
};

TEST_F(FilterTask, RefusesTypesOutsideOneToThirtySeven) {
  for (int t : {0, -1, 38, 1000}) EXPECT_EQ(queue(t), 0) << t;
  EXPECT_EQ(queue(FILTER_TYPE_MONOCHROME), 1);
  EXPECT_EQ(queue(FILTER_TYPE_TEST), 1);
}

TEST_F(FilterTask, ARepeatedRequestMergesWithTheLaterParameters) {
  FltReq a = request(FILTER_TYPE_MONOCHROME);
  a.param.monochrome.contrast.r = 1.0f;
  FltReq b = request(FILTER_TYPE_MONOCHROME, 3);
  b.param.monochrome.contrast.r = 7.0f;
  EXPECT_EQ(set_effect_filter(&a), 1);
  EXPECT_EQ(set_effect_filter(&b), 1);
  Filter* f = get_filter_work();
  ASSERT_EQ(f->request_count, 1);
  EXPECT_EQ(f->request[0].param.monochrome.contrast.r, 7.0f);
  EXPECT_EQ(f->request[0].duration, 3);
}

TEST_F(FilterTask, PendingFlareOrTvnoiseForcesDurationOneAndIsNeverMatched) {
  EXPECT_EQ(queue(FILTER_TYPE_FLARE), 1);
  FltReq g = request(FILTER_TYPE_GLOW, 20);
  EXPECT_EQ(set_effect_filter(&g), 1);
  EXPECT_EQ(g.duration, 1);
  EXPECT_EQ(queue(FILTER_TYPE_FLARE), 1);
  EXPECT_EQ(get_filter_work()->request_count, 3);
  EXPECT_EQ(get_filter_work()->request[1].duration, 1);
}

TEST_F(FilterTask, TheNinthRequestIsRefused) {
  const int types[] = {1, 5, 9, 10, 13, 28, 36, 2};
  for (int t : types) EXPECT_EQ(queue(t), 1);
  EXPECT_EQ(queue(FILTER_TYPE_SEPIA), -1);
  EXPECT_EQ(queue(FILTER_TYPE_MONOCHROME), 1);  // a merge still works
}

TEST_F(FilterTask, ActiveFiltersRunInStageOrderAndNoneStandsInWhenEmpty) {
  step();
  EXPECT_EQ(active_types(), std::vector<int>{FILTER_TYPE_NONE});
  queue(FILTER_TYPE_FADE);           // stage 5
  queue(FILTER_TYPE_MONOCHROME);     // stage 3
  queue(FILTER_TYPE_GLOW);           // stage 0
  queue(FILTER_TYPE_CONCENTRATION);  // stage 2
  queue(FILTER_TYPE_ADJUST);         // stage 3, after MONOCHROME
  step();
  EXPECT_EQ(active_types(), (std::vector<int>{FILTER_TYPE_GLOW, FILTER_TYPE_CONCENTRATION, FILTER_TYPE_MONOCHROME,
                                              FILTER_TYPE_ADJUST, FILTER_TYPE_FADE}));
}

TEST_F(FilterTask, ARequestOfDurationNIsActiveForNSteps) {
  struct Case {
    int duration, steps;
  };
  for (Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{4, 4}}) {
    clear_effect_filter();
    queue(FILTER_TYPE_MONOCHROME, c.duration);
    int shown = 0;
    for (int i = 0; i < 8; ++i) {
      step();
      if (active_types() == std::vector<int>{FILTER_TYPE_MONOCHROME}) ++shown;
    }
    EXPECT_EQ(shown, c.steps) << c.duration;
  }
}

TEST_F(FilterTask, AFadeRunsFromItsStartColourTowardsItsEnd) {
  set_filter_simple_fade(0x00000000u, 0xFF0000FFu, 4, 3);
  std::vector<Color> seen;
  for (int i = 0; i < 5; ++i) {
    step();
    Filter* f = get_filter_work();
    if (f->filter[0].type == FILTER_TYPE_FADE) seen.push_back(f->ctrl[FILTER_TYPE_FADE].fade.color);
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], 0x00000000u);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i] >> 24, seen[i - 1] >> 24) << i;
    EXPECT_GT(seen[i] & 0xFF, seen[i - 1] & 0xFF) << i;
  }
  // One step short of the end colour.
  EXPECT_LT(seen[3] >> 24, 0xFFu);
  EXPECT_NEAR(double(seen[3] >> 24), 0.75 * 255, 2.0);
}

TEST_F(FilterTask, AFadeIsDrawnAsASpriteAtItsPriority) {
  struct Case {
    int prio, list;
  };
  // No priority (-1) and out-of-range priorities go to the last list.
  for (Case c : {Case{3, 3}, Case{-1, 15}, Case{40, 15}, Case{0, 0}}) {
    reset_sprite();
    clear_effect_filter();
    set_filter_simple_fade(0xFF00FF00u, 0xFF00FF00u, 1, c.prio);
    step();
    int before = get_sprite_queue_size(c.list);
    disp_task();
    EXPECT_EQ(get_sprite_queue_size(c.list), before + 1) << c.prio;
  }
  reset_sprite();
}

TEST_F(FilterTask, DisablingByTypeSkipsThoseFiltersForOneStep) {
  queue(FILTER_TYPE_MONOCHROME, 3);
  queue(FILTER_TYPE_GLOW, 3);
  set_effect_filter_disable(FILTER_TYPE_GLOW);
  set_effect_filter_disable(-3);   // ignored
  set_effect_filter_disable(38);   // ignored
  set_effect_filter_disable(500);  // ignored
  step();
  Filter* f = get_filter_work();
  ASSERT_EQ(f->filter_count, 2);
  EXPECT_EQ(f->filter[0].type, FILTER_TYPE_GLOW);
  EXPECT_EQ(f->filter[0].flag, 1);
  EXPECT_EQ(f->filter[1].flag, 0);
  step();
  EXPECT_EQ(f->filter[0].flag, 0);
  set_effect_filter_disable(0);
  EXPECT_TRUE(f->flag & FILTER_FLAG_DISABLE);
  step();
  EXPECT_EQ(f->filter[0].flag, 1);
  EXPECT_EQ(f->filter[1].flag, 1);
  EXPECT_FALSE(f->flag & FILTER_FLAG_DISABLE);
}

TEST_F(FilterTask, NightVisionAsksForNoiseThenMonochrome) {
  set_filter_simple_nightvision(nullptr);
  Filter* f = get_filter_work();
  ASSERT_EQ(f->request_count, 2);
  EXPECT_EQ(f->request[0].type, FILTER_TYPE_TVNOISE);
  EXPECT_EQ(f->request[0].param.tvnoise.color, 0x11FFFFFFu);
  EXPECT_EQ(f->request[1].type, FILTER_TYPE_MONOCHROME);
  EXPECT_EQ(f->request[1].param.monochrome.contrast.g, 1.6f);
  EXPECT_EQ(f->request[1].param.monochrome.brightness.g, 0.2f);
}

TEST_F(FilterTask, TheFilterTextureSetIsLoadedWithItsMaskAndABadSetIsRefused) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = fixtures::make_temp_dir("filtertex");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(mkdir("rom", 0755), 0);
  std::vector<uint8_t> set = fixtures::build_placeholder_filter_set();
  auto restart = [&](const std::vector<uint8_t>& bytes) {
    dest_task();
    ASSERT_TRUE(fixtures::write_file("rom/filter_tex.bin", bytes));
    init_task(nullptr, nullptr);
    entry_task_effect_filter(0);
    ctrl_task();
  };
  restart(set);
  EXPECT_EQ(get_filter_texture_num(), 14);
  EXPECT_EQ(get_filter_mask_index(), 13);
  ASSERT_NE(get_filter_texture(13), nullptr);
  EXPECT_EQ(get_filter_texture(13)->width, 256);
  EXPECT_EQ(get_filter_texture(14), nullptr);
  EXPECT_EQ(get_filter_texture(-1), nullptr);
  // A set cut short, and one whose count runs past the file, load nothing.
  std::vector<uint8_t> cut(set.begin(), set.begin() + long(set.size() / 2));
  restart(cut);
  EXPECT_EQ(get_filter_texture_num(), 0);
  EXPECT_EQ(get_filter_texture(13), nullptr);
  std::vector<uint8_t> big = set;
  big[4] = 0xFF, big[5] = 0xFF, big[6] = 0xFF, big[7] = 0x7F;
  restart(big);
  EXPECT_EQ(get_filter_texture_num(), 0);
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The post-process step: the screen target reaches the window's back buffer.
// Red, green, blue and white.
constexpr float kBand[4][3] = {{0.9f, 0.2f, 0.1f}, {0.1f, 0.8f, 0.2f}, {0.2f, 0.3f, 0.9f}, {1, 1, 1}};

class PostProcess : public FilterTask {
 protected:
  void SetUp() override {
    FilterTask::SetUp();
    if (IsSkipped()) return;
    screen_ = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    ASSERT_NE(screen_, nullptr);
    // The filter task's end releases the fixed targets; make them again.
    if (screen_->tex.glid == 0) ogl_init_static_render_texture();
    ASSERT_NE(screen_->tex.glid, 0u);
    w_ = screen_->tex.width;
    h_ = screen_->tex.height;
  }
  void fill_screen(float r, float g, float b) {
    ogl_set_render_target(screen_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ogl_set_render_target(nullptr);
  }
  // Four upright bands across the screen target (kBand); band b starts at
  // column b * w / 4.
  void fill_bands() {
    ogl_set_render_target(screen_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (int b = 0; b < 4; ++b) {
      glScissor(b * w_ / 4, 0, w_ / 4 + 1, h_);
      glClearColor(kBand[b][0], kBand[b][1], kBand[b][2], 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    ogl_set_render_target(nullptr);
  }
  const unsigned char* at(const std::vector<unsigned char>& px, int x, int y) const {
    return &px[(size_t(y) * size_t(w_) + size_t(x)) * 4];
  }
  void clear_window() {
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  std::vector<unsigned char> window() {
    glFinish();
    glReadBuffer(GL_BACK);
    return fixtures::read_pixels(0, 0, w_, h_);
  }
  RenderTextureP screen_ = nullptr;
  int w_ = 0, h_ = 0;
};

TEST_F(PostProcess, WithNoFilterTheScreenReachesTheWindow) {
  step();
  fill_screen(0.0f, 0.5f, 1.0f);
  clear_window();
  rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
  auto px = window();
  int match = 0;
  for (size_t i = 0; i < px.size(); i += 4)
    if (px[i] < 4 && px[i + 1] > 120 && px[i + 1] < 136 && px[i + 2] > 250) ++match;
  EXPECT_EQ(match, w_ * h_);
}

// Quadrants of four colours with a one-pixel column and row of two more:
// any flip, shift or filtering on the way to the window shows.
TEST_F(PostProcess, TheWindowGetsTheScreenPixelForPixelAndTheSameWayUp) {
  step();
  ogl_set_render_target(screen_);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_SCISSOR_TEST);
  const struct {
    int x, y, w, h;
    float r, g, b, a;
  } rects[] = {{0, 0, w_ / 2, h_ / 2, 1, 0, 0, 1},        {w_ / 2, 0, w_ - w_ / 2, h_ / 2, 0, 1, 0, 0.5f},
               {0, h_ / 2, w_ / 2, h_ - h_ / 2, 0, 0, 1, 1}, {w_ / 2, h_ / 2, w_ - w_ / 2, h_ - h_ / 2, 1, 1, 1, 0},
               {1, 0, 1, h_, 0.25f, 0.5f, 0.75f, 1},        {0, 2, w_, 1, 0.75f, 0.25f, 0.5f, 1}};
  for (const auto& r : rects) {
    glScissor(r.x, r.y, r.w, r.h);
    glClearColor(r.r, r.g, r.b, r.a);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glFinish();
  const std::vector<unsigned char> want = fixtures::read_pixels(0, 0, w_, h_);
  ogl_set_render_target(nullptr);
  clear_window();
  rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
  const std::vector<unsigned char> got = window();
  ASSERT_EQ(got.size(), want.size());
  size_t differ = 0;
  for (size_t i = 0; i < got.size(); i += 4)
    differ += got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2];
  EXPECT_EQ(differ, 0u);
}

TEST_F(PostProcess, AFadeAloneStillBringsTheScreenToTheWindow) {
  set_filter_simple_fade(0, 0, 2, 3);
  step();
  fill_screen(1.0f, 0.0f, 0.0f);
  clear_window();
  rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
  auto px = window();
  EXPECT_GT(px[0], 250);
  EXPECT_GT(px[(size_t(h_ / 2) * w_ + w_ / 2) * 4], 250);
}

TEST_F(PostProcess, DisableAllStillDrawsButALateDisableSuppressesTheFrame) {
  set_effect_filter_disable(0);
  step();  // all skipped, flag cleared: the screen is still drawn
  fill_screen(1.0f, 1.0f, 1.0f);
  clear_window();
  rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
  EXPECT_GT(window()[0], 250);
  set_effect_filter_disable(0);  // after the control step: this frame is not drawn
  clear_window();
  rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
  EXPECT_EQ(window()[0], 0);
}

TEST(FilterNoTask, RequestsAndPostProcessDoNothing) {
  init_task(nullptr, nullptr);
  FltReq r = request(FILTER_TYPE_MONOCHROME);
  EXPECT_EQ(set_effect_filter(&r), 0);
  EXPECT_EQ(clear_effect_filter(), -1);
  EXPECT_EQ(get_debug_filter_type(nullptr), 0);
  exec_filter();
  EXPECT_EQ(is_debug_filter_reserve(FILTER_TYPE_FOCUS), 0);
  EXPECT_EQ(is_debug_filter_reserve(FILTER_TYPE_KALDER), 1);
  EXPECT_EQ(is_debug_filter_reserve(99), 0);
}

}  // namespace

namespace effects {

using ::testing::Test;

class FilterEffect : public PostProcess {
 protected:
  // Runs the post-process step with one filter active over a screen of one colour.
  std::vector<unsigned char> run(const FltReq& req, float r, float g, float b) {
    FltReq q = req;
    EXPECT_EQ(set_effect_filter(&q), 1);
    step();
    fill_screen(r, g, b);
    clear_window();
    rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
    return window();
  }
  // The same over the four bands; a null request: no filter.
  std::vector<unsigned char> run_bands(const FltReq* req) {
    if (req) {
      FltReq q = *req;
      EXPECT_EQ(set_effect_filter(&q), 1);
    }
    step();
    fill_bands();
    clear_window();
    rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
    return window();
  }
  // The largest channel difference between two pictures along the middle row.
  int row_diff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) const {
    int d = 0;
    for (int x = 0; x < w_; ++x)
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(at(a, x, h_ / 2)[c]) - int(at(b, x, h_ / 2)[c])));
    return d;
  }
  // Columns of the middle row whose colour lies clearly between the two
  // bands meeting at column edge (neither band's colour).
  int mixed_columns(const std::vector<unsigned char>& px, int edge, int b0) const {
    int n = 0;
    for (int x = edge - 4; x <= edge + 4; ++x) {
      const unsigned char* p = at(px, x, h_ / 2);
      bool near0 = true, near1 = true;
      for (int c = 0; c < 3; ++c) {
        near0 = near0 && std::abs(p[c] - int(kBand[b0][c] * 255)) <= 6;
        near1 = near1 && std::abs(p[c] - int(kBand[b0 + 1][c] * 255)) <= 6;
      }
      n += !near0 && !near1;
    }
    return n;
  }
  static int centre(const std::vector<unsigned char>& px, int w, int h, int c) {
    return px[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4 + size_t(c)];
  }
};

TEST_F(FilterEffect, EveryProgramCompilesAsPlainArb) {
  const std::string head = platform::program_header(platform::PROGRAM_FRAGMENT);
  for (const char* body : {kMonochromeFp, kDofFp, kRadialFp, kGlowExtractFp, kGlowBlurFp, kGlowAddFp, kFsaaFp,
                           kAdjustFp, kKalderFp}) {
    u32 id = 0;
    EXPECT_TRUE(ogl_create_shader((head + body).c_str(), &id, GL_FRAGMENT_PROGRAM_ARB)) << body;
    ogl_delete_shader(id);
  }
  EXPECT_EQ(std::string(kMonochromeFp).find("OPTION"), std::string::npos);
}

// Every program the renderer builds from text, made afresh as the game makes
// them (the fixed targets' built-ins, the shadow maps', the filter task's):
// the driver refuses none.
TEST_F(FilterEffect, EveryProgramTheRendererLoadsCompiles) {
  dest_task();
  running_ = false;
  init_task(nullptr, nullptr);
  running_ = true;
  const bool had_shadow = get_shadow_instance() != nullptr;
  testing::internal::CaptureStderr();
  ogl_init_static_render_texture();
  init_shadow();
  entry_task_effect_filter(0);
  ctrl_task();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("shader compile error"), std::string::npos) << err;
  const Filter* f = get_filter_work();
  ASSERT_NE(f, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_NE(f->ps[FILTER_TYPE_GLOW][k], 0u) << k;
  if (!had_shadow) finish_shadow();
}

TEST_F(FilterEffect, MonochromeOverRedGivesTheExpectedGrey) {
  // Defaults: (luma - 0.1) * 2 + (-0.059 + 0.1).
  const double expect = ((0.299 - 0.1) * 2 + 0.041) * 255;
  auto px = run(request(FILTER_TYPE_MONOCHROME), 1, 0, 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre(px, w_, h_, c), expect, 2.0) << c;
  // Contrast above 2 behaves as 2.
  FltReq hi = request(FILTER_TYPE_MONOCHROME);
  hi.param.monochrome.contrast = {3, 3, 3, 3};
  auto px2 = run(hi, 1, 0, 0);
  EXPECT_NEAR(centre(px2, w_, h_, 1), expect, 2.0);
}

TEST_F(FilterEffect, ColourAdjustConstants) {
  FltColorV v[8];
  const FltColorV col{0.5f, 0.25f, 1.0f, 1.0f};
  calc_coloradjust_constant(128, 64, 0.5f, &col, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  EXPECT_FLOAT_EQ(v[0].r, 1.0f);  // g = 256 / 128 = 2, halved
  EXPECT_FLOAT_EQ(v[0].a, 0.0f);
  EXPECT_FLOAT_EQ(v[1].g, 128.0f / 255 * 0.25f + 0.5f);
  EXPECT_FLOAT_EQ(v[2].r, 0.5f);
  EXPECT_FLOAT_EQ(v[2].g, 0.25f);
  EXPECT_FLOAT_EQ(v[3].g, 0.5f);
  EXPECT_FLOAT_EQ(v[4].r, 0.25f);
  EXPECT_FLOAT_EQ(v[5].r, 0.5f);
  EXPECT_FLOAT_EQ(v[6].g, 0.25f);
  EXPECT_FLOAT_EQ(v[7].b, 1.0f);
  EXPECT_FLOAT_EQ(v[5].g + v[5].b + v[5].a, 0.0f);
  // The offset is clamped at -255.
  calc_coloradjust_constant(-1000, 0, 1, &col, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  EXPECT_FLOAT_EQ(v[1].r, -255.0f / 255 * 0.25f + 0.5f);
}

TEST_F(FilterEffect, ColourAdjustWithNeutralSettingsKeepsTheImage) {
  FltReq r = request(FILTER_TYPE_ADJUST);
  r.param.adjust.chroma = 1;
  auto px = run(r, 0.2f, 0.4f, 0.8f);
  EXPECT_NEAR(centre(px, w_, h_, 0), 0.2 * 255, 3.0);
  // Brightness 128 lifts every channel by half.
  r.param.adjust.brightness = 128;
  auto lifted = run(r, 0.2f, 0.4f, 0.8f);
  EXPECT_NEAR(centre(lifted, w_, h_, 0), 0.7 * 255, 3.0);
  EXPECT_NEAR(centre(px, w_, h_, 1), 0.4 * 255, 3.0);
  EXPECT_NEAR(centre(px, w_, h_, 2), 0.8 * 255, 3.0);
}

// Two filters that draw into the window in one frame: the second works on
// the first one's result, not on the unfiltered frame.
TEST_F(FilterEffect, ASecondWindowFilterTakesTheFirstOnesResult) {
  FltReq mono = request(FILTER_TYPE_MONOCHROME);
  ASSERT_EQ(set_effect_filter(&mono), 1);
  FltReq lift = request(FILTER_TYPE_ADJUST);
  lift.param.adjust.chroma = 1;
  lift.param.adjust.brightness = 128;  // every channel up by half
  auto px = run(lift, 1, 0, 0);
  ASSERT_EQ(active_types(), (std::vector<int>{FILTER_TYPE_MONOCHROME, FILTER_TYPE_ADJUST}));
  const double grey = ((0.299 - 0.1) * 2 + 0.041) * 255;  // the monochrome of red
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre(px, w_, h_, c), grey + 0.5 * 255, 3.0) << c;
}

TEST_F(FilterEffect, GlowOfZeroPassesAddsNothing) {
  FltReq r = request(FILTER_TYPE_GLOW);
  r.param.glow.times = 0;
  auto px = run(r, 0.9f, 0.9f, 0.9f);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre(px, w_, h_, c), 0.9 * 255, 1.5) << c;
}

TEST_F(FilterEffect, GlowAddsLightToABrightImage) {
  FltReq r = request(FILTER_TYPE_GLOW);
  auto px = run(r, 0.5f, 0.5f, 0.5f);
  EXPECT_GT(centre(px, w_, h_, 0), 0.5 * 255 + 10);
}

// The glow reaches the window with the screen in one pass when it is the
// last filter; a filter after it still works on the glowing screen.
TEST_F(FilterEffect, AFilterAfterTheGlowWorksOnTheGlowingScreen) {
  FltReq glow = request(FILTER_TYPE_GLOW);
  const auto alone = run_bands(&glow);
  ASSERT_EQ(set_effect_filter(&glow), 1);
  FltReq keep = request(FILTER_TYPE_ADJUST);
  keep.param.adjust.chroma = 1;  // neutral: the picture it is given
  const auto chained = run_bands(&keep);
  ASSERT_EQ(active_types(), (std::vector<int>{FILTER_TYPE_GLOW, FILTER_TYPE_ADJUST}));
  const auto plain = run_bands(nullptr);
  EXPECT_GT(row_diff(alone, plain), 30) << "the glow shows";
  EXPECT_LE(row_diff(chained, alone), 4) << "the adjustment got the glow's result";
}

// A driver that refuses the glow's one-pass program: its slot stays empty
// and the glow's separate passes bring the same picture to the window.
TEST_F(FilterEffect, ARefusedOnePassGlowProgramLeavesTheGlowToItsSeparatePasses) {
  FltReq glow = request(FILTER_TYPE_GLOW);
  const auto one_pass = run_bands(&glow);
  u32& slot = get_filter_work()->ps[FILTER_TYPE_GLOW][2];
  ogl_delete_shader(slot);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ogl_create_shader("!!ARBfp1.0\nMOV result.color, refused;\nEND\n", &slot, GL_FRAGMENT_PROGRAM_ARB));
  testing::internal::GetCapturedStderr();
  const auto separate = run_bands(&glow);
  const auto plain = run_bands(nullptr);
  EXPECT_GT(row_diff(separate, plain), 30) << "the glow shows";
  EXPECT_LE(row_diff(separate, one_pass), 4) << "the same glow";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FilterEffect, DepthOfFieldBeyondItsRangeLeavesTheImageUnchanged) {
  init_camera();
  Vector3f intr(0, 0, -600), rot(0, 0, 0);
  ASSERT_TRUE(set_camera_interest(&intr, &rot, 600));
  u32 table[256];
  FltReq r = request(FILTER_TYPE_DEPTHOFFIELD);
  ASSERT_TRUE(make_dof_table(r.param, table));
  for (u32 v : table) EXPECT_EQ(v, 0u);
  const auto plain = run_bands(nullptr);
  const auto px = run_bands(&r);
  EXPECT_TRUE(get_filter_work()->flag & FILTER_FLAG_DRAWN);
  EXPECT_LE(row_diff(px, plain), 2) << "the band edges stay sharp";
  EXPECT_EQ(mixed_columns(px, w_ / 4, 0), 0);
}

// Near the camera the focus range is narrow and the far plane lies beyond
// it: the far blur softens the band edges.
TEST_F(FilterEffect, DepthOfFieldBlursWhatLiesBeyondTheFocus) {
  init_camera();
  Vector3f intr(0, 0, -100), rot(0, 0, 0);
  ASSERT_TRUE(set_camera_interest(&intr, &rot, 100));
  u32 table[256];
  FltReq r = request(FILTER_TYPE_DEPTHOFFIELD);
  ASSERT_TRUE(make_dof_table(r.param, table));
  ASSERT_GT(table[255], 0u) << "the far plane is out of focus";
  const auto plain = run_bands(nullptr);
  const auto px = run_bands(&r);
  EXPECT_GT(row_diff(px, plain), 20);
  for (int b = 0; b < 3; ++b) EXPECT_GE(mixed_columns(px, (b + 1) * w_ / 4, b), 2) << "edge " << b;
  // Well inside a band the blur of one colour is that colour.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(px, w_ / 8, h_ / 2)[c], at(plain, w_ / 8, h_ / 2)[c], 3) << c;
}

// The four shifted copies average across an edge and leave flat parts alone.
TEST_F(FilterEffect, AntialiasingSoftensTheEdgesAndKeepsTheFlatParts) {
  const auto plain = run_bands(nullptr);
  const FltReq aa = request(FILTER_TYPE_FSAA);
  const auto px = run_bands(&aa);
  EXPECT_TRUE(get_filter_work()->flag & FILTER_FLAG_DRAWN);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(mixed_columns(plain, (b + 1) * w_ / 4, b), 0) << "edge " << b;
    EXPECT_GE(mixed_columns(px, (b + 1) * w_ / 4, b), 1) << "edge " << b;
  }
  for (int b = 0; b < 4; ++b)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(at(px, b * w_ / 4 + w_ / 8, h_ / 2)[c], kBand[b][c] * 255, 2.0) << b << " " << c;
}

TEST_F(FilterEffect, SpeedLinesForFixedRandomNumbers) {
  Filter* f = get_filter_work();
  srand(77);
  const FltVec2 interest{10, 20};
  make_speed_lines(f, 160, 120, interest, 1.0f, 5.0f);
  EXPECT_EQ(f->line_num, 512);
  srand(77);
  const float r1 = prj_randf(), r2 = prj_randf(), r3 = prj_randf();
  const float D = std::sqrt(160.0f * 160 + 120.0f * 120);
  const TexLine2DVtx& in = f->points[0];
  const TexLine2DVtx& out = f->points[1];
  EXPECT_FLOAT_EQ(in.x, 160 + 10 + 5 + (r2 + 1) * 100);
  EXPECT_FLOAT_EQ(in.y, 120 - 20);
  EXPECT_EQ(in.color, 0x00FFFFFFu);
  EXPECT_FLOAT_EQ(in.tu, in.x);
  EXPECT_FLOAT_EQ(out.x, 160 + D);
  EXPECT_FLOAT_EQ(out.y, 120);
  EXPECT_EQ(out.color >> 24, u32(int((r3 * 0.25f + 0.5f) * 255)));
  EXPECT_FLOAT_EQ(out.tu, 160 + D * (1 - r1 * 0.25f));
  // A quarter turn later the line points along y.
  EXPECT_NEAR(f->points[256].x, 160 + 10, 1e-3);
  EXPECT_NEAR(f->points[257].x, 160, 1e-3);
  EXPECT_NEAR(f->points[257].y, 120 + D, 1e-3);
}

// The mask is centred on the aircraft at every screen size and grows as the
// cockpit's raster scales: 640 x 480 keeps the raster's own numbers.
TEST(KalderMask, CentredAndScaledInTheCurrentScreen) {
  const float w0 = get_screen_width(), h0 = get_screen_height();
  const struct {
    float w, h, frame;
    Vector3f trans, size;
  } cases[] = {
      {640, 480, 10, {320, 240, 0}, {160, 120, 0}},
      {640, 480, 200, {320, 240, 0}, {1280, 960, 0}},
      {1280, 720, 10, {640, 360, 0}, {320, 180, 0}},
      {1280, 720, 200, {640, 360, 0}, {2560, 1440, 0}},
      {1920, 1080, 30, {960, 540, 0}, {1440, 810, 0}},
  };
  for (const auto& c : cases) {
    set_screen_size(c.w, c.h);
    Vector3f t, s;
    calc_kalder_mask(c.frame, &t, &s);
    EXPECT_FLOAT_EQ(t.x, c.trans.x) << c.w;
    EXPECT_FLOAT_EQ(t.y, c.trans.y) << c.w;
    EXPECT_FLOAT_EQ(s.x, c.size.x) << c.w << " " << c.frame;
    EXPECT_FLOAT_EQ(s.y, c.size.y) << c.w << " " << c.frame;
  }
  set_screen_size(w0, h0);
}

TEST_F(FilterEffect, KalderLinesUseTheScreensOwnSize) {
  run(request(FILTER_TYPE_NONE + 12), 0, 0, 0);  // a post-process step has run
  FltReq k = request(FILTER_TYPE_KALDER);
  k.param.kalder.frame = 100;
  set_effect_filter(&k);
  step();
  Filter* f = get_filter_work();
  const float hx = float(screen_->tex.width) / 2, hy = float(screen_->tex.height) / 2;
  EXPECT_NEAR(f->points[1].x, hx + std::sqrt(hx * hx + hy * hy), 1e-2);
  EXPECT_NEAR(f->points[1].y, hy, 1e-3);
  // Over a black screen the lines run from round the centre out past the
  // window's own edges: lit pixels in the outer strip along each edge.
  fill_screen(0, 0, 0);
  clear_window();
  rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
  EXPECT_TRUE(f->flag & FILTER_FLAG_DRAWN);
  const auto px = window();
  const int sx = w_ / 10, sy = h_ / 10;
  int strip[4] = {};  // left, right, bottom, top
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const unsigned char* p = at(px, x, y);
      if (p[0] + p[1] + p[2] < 3 * 40) continue;
      strip[0] += x < sx;
      strip[1] += x >= w_ - sx;
      strip[2] += y < sy;
      strip[3] += y >= h_ - sy;
    }
  for (int e = 0; e < 4; ++e) EXPECT_GT(strip[e], 20) << "strip " << e;
  // The centre, inside the lines' inner radius, stays dark.
  for (int c = 0; c < 3; ++c) EXPECT_LT(at(px, w_ / 2, h_ / 2)[c], 40) << c;
}

// With the placeholder filter set's mask (white in the middle, black at its
// rim) the KALDER view opens on the sharp picture at the frame's centre and
// the blurred, darkened view closes in round it alike on every side; at
// frame 40 the mask spans the frame, so its corners keep the sharp picture.
TEST_F(FilterEffect, KalderMaskOpensOnTheFramesCentre) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = fixtures::make_temp_dir("kaldermask");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(mkdir("rom", 0755), 0);
  ASSERT_TRUE(fixtures::write_file("rom/filter_tex.bin", fixtures::build_placeholder_filter_set()));
  dest_task();
  // The task's end released the fixed targets: made again, as at start-up.
  if (screen_->tex.glid == 0) ogl_init_static_render_texture();
  init_task(nullptr, nullptr);
  entry_task_effect_filter(0);
  ctrl_task();
  ASSERT_NE(get_filter_texture(get_filter_mask_index()), nullptr);
  FltReq k = request(FILTER_TYPE_KALDER);
  k.param.kalder.frame = 40;  // the mask spans the frame: (640, 480) on the raster
  const auto px = run(k, 1, 1, 1);
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/filter_kalder_mask.bmp", px, w_, h_));
  const auto grey = [&](int x, int y) { return int(at(px, x, y)[0]); };
  const int cx = w_ / 2, cy = h_ / 2;
  EXPECT_GE(grey(cx, cy), 245) << "the sharp picture in the middle";
  EXPECT_GE(grey(3, 3), 245) << "the corners lie outside the mask";
  EXPECT_GE(grey(w_ - 4, h_ - 4), 245);
  for (int k = 1; k <= 3; ++k) {
    const int dx = k * w_ / 8, dy = k * h_ / 8;
    EXPECT_NEAR(grey(cx - dx, cy), grey(cx + dx, cy), 6) << "the same share of the frame either side, " << k;
    EXPECT_NEAR(grey(cx, cy - dy), grey(cx, cy + dy), 6) << k;
  }
  EXPECT_LT(grey(cx - w_ / 4, cy), grey(cx, cy) - 20) << "the view closes in round the middle";
  EXPECT_LT(grey(cx, cy + h_ / 4), grey(cx, cy) - 20);
  EXPECT_EQ(chdir(cwd), 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(FilterEffect, ConcentrationOfAStillImageSettlesOnTheImage) {
  // The first frame blends in a history of one frame in four; once the four
  // history copies hold the image, the blur of a still image is the image.
  std::vector<unsigned char> px;
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    px = run(request(FILTER_TYPE_CONCENTRATION), 0.5f, 0.5f, 0.5f);
    seen.push_back(centre(px, w_, h_, 0));
  }
  EXPECT_TRUE(get_filter_work()->flag & FILTER_FLAG_DRAWN);
  EXPECT_LT(seen[0], seen[3]);
  EXPECT_NEAR(seen[3], 128, 3);
}

// The colours in the middle of the four bands.
struct Centres {
  int v[4][3];
};

// What each filter makes of the middle of the bands (red, green, blue, white).
void check_centres(int type, const Centres& q) {
  const auto band = [](int b, int c) { return int(kBand[b][c] * 255); };
  const auto own_channel_kept = [&](int b) { return q.v[b][b] > q.v[b][(b + 1) % 3] && q.v[b][b] > q.v[b][(b + 2) % 3]; };
  for (int b = 0; b < 4; ++b)
    for (int c = 0; c < 3; ++c) {
      const int v = q.v[b][c], in = band(b, c);
      switch (type) {
        case FILTER_TYPE_NONE:  // nothing drawn over the bands
        case FILTER_TYPE_DEPTHOFFIELD:  // a band's middle is flat: blurred or not, its colour
        case FILTER_TYPE_FSAA:
          EXPECT_NEAR(v, in, 3) << type << " band " << b << " channel " << c;
          break;
        case FILTER_TYPE_MONOCHROME:
          EXPECT_NEAR(v, q.v[b][0], 3) << "grey, band " << b;
          break;
        case FILTER_TYPE_CONCENTRATION:  // the first frame: one part of the image in four
          EXPECT_NEAR(v, in / 4, 4) << "band " << b << " channel " << c;
          break;
        case FILTER_TYPE_GLOW:
          EXPECT_GE(v, in - 2) << "band " << b << " channel " << c;
          break;
        case FILTER_TYPE_ADJUST: {  // chroma 0.2: each channel 0.2 of its own and 0.4 of each other
          const int expect = int(0.2 * in + 0.4 * (band(b, (c + 1) % 3) + band(b, (c + 2) % 3)));
          EXPECT_NEAR(v, expect, 4) << "band " << b << " channel " << c;
          break;
        }
        default:
          break;
      }
    }
  switch (type) {
    case FILTER_TYPE_MONOCHROME:  // the greys in the order of the bands' luminance
      EXPECT_GT(q.v[3][0], q.v[1][0]);
      EXPECT_GT(q.v[1][0], q.v[0][0]);
      EXPECT_GT(q.v[0][0], q.v[2][0]);
      break;
    case FILTER_TYPE_GLOW:
      for (int b = 0; b < 3; ++b)
        EXPECT_GT(q.v[b][0] + q.v[b][1] + q.v[b][2], band(b, 0) + band(b, 1) + band(b, 2) + 30) << "band " << b;
      break;
    case FILTER_TYPE_CONCENTRATION:
    case FILTER_TYPE_FSAA:
      for (int b = 0; b < 3; ++b) EXPECT_TRUE(own_channel_kept(b)) << type << " band " << b;
      break;
    case FILTER_TYPE_KALDER:  // chroma 0 over the blurred view: each band's own channel is its weakest
      for (int b = 0; b < 3; ++b) {
        EXPECT_LT(q.v[b][b], q.v[b][(b + 1) % 3]) << "band " << b;
        EXPECT_LT(q.v[b][b], q.v[b][(b + 2) % 3]) << "band " << b;
      }
      EXPECT_NEAR(q.v[3][0], q.v[3][2], 3) << "the white band grey";
      EXPECT_LT(q.v[3][0], 200) << "the white band dimmed";
      EXPECT_GT(q.v[3][0], 60);
      break;
    default:
      break;
  }
}

// Each drawing filter over a picture of coloured bands, kept under build/.
TEST_F(FilterEffect, ScreenshotsOfEachFilter) {
  struct Named {
    int type;
    const char* name;
  };
  const Named filters[] = {{FILTER_TYPE_NONE, "none"},           {FILTER_TYPE_MONOCHROME, "monochrome"},
                           {FILTER_TYPE_DEPTHOFFIELD, "dof"},     {FILTER_TYPE_CONCENTRATION, "concentration"},
                           {FILTER_TYPE_GLOW, "glow"},           {FILTER_TYPE_FSAA, "fsaa"},
                           {FILTER_TYPE_ADJUST, "adjust"},       {FILTER_TYPE_KALDER, "kalder"}};
  for (const Named& n : filters) {
    FltReq r = request(n.type == FILTER_TYPE_NONE ? FILTER_TYPE_SEPIA : n.type);
    if (n.type == FILTER_TYPE_KALDER) r.param.kalder.frame = 12;
    if (n.type == FILTER_TYPE_ADJUST) r.param.adjust.chroma = 0.2f;
    const auto px = run_bands(&r);
    Centres q;
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 3; ++c) q.v[b][c] = at(px, b * w_ / 4 + w_ / 8, h_ / 2)[c];
    check_centres(n.type, q);
    EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/filter_" + n.name + ".bmp", px, w_, h_));
  }
}

}  // namespace effects
