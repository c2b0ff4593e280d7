// The screen filter task: requests, merging, ordering and durations, the fade,
// and the post-process step that brings the screen target into the window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/task.h"
#include "fixtures/game_window.h"
#include "render/filter.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "render/screen.h"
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
  }
  void step() { ctrl_task(); }
  int queue(int type, int duration = 1) {
    FltReq r = request(type, duration);
    return set_effect_filter(&r);
  }
  bool running_ = false;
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

TEST_F(FilterTask, TheFilterTextureSetIsLoadedWithItsMask) {
  // The test binary runs in the build directory, where no rom/ is: no set.
  if (get_filter_texture_num() == 0) {
    EXPECT_EQ(get_filter_texture(13), nullptr);
    return;
  }
  EXPECT_EQ(get_filter_mask_index(), 13);
  ASSERT_NE(get_filter_texture(13), nullptr);
}

// The post-process step: the screen target reaches the window's back buffer.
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
