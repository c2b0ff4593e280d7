// The mission event manager over a scripted world: slots, time, results,
// the window, the message player and the mission status word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/screen.h"
#include "event_world.h"
#include "player/score.h"
#include "render/sprite.h"

using evtw::Cabinet;
using evtw::world;

namespace {

using EventManager = evtw::WorldTest;

// A kind of the test's own on a kind-0 slot: its ctrl sets the step to
// `script_step` each pass and counts the passes.
int script_step = 0, ctrl_passes = 0;
void script_ctrl(Evt* e) {
  ++ctrl_passes;
  e->step = script_step;
}
void exit_init(Evt* e) { e->stat = EVT_STAT_EXIT; }

EvtHd scripted(int id) {
  const EvtHd h = set_evt(id);
  entry_evt_func(h, nullptr, script_ctrl, nullptr, nullptr);
  return h;
}

TEST_F(EventManager, TheSameIdTwiceGivesTheSameHandleWithoutResettingItsTime) {
  script_step = EVT_STEP_CTRL;
  const EvtHd h = scripted(0x5);
  cab.frame(10);
  const float t = get_evt(h)->time;
  EXPECT_EQ(t, 10.0f);
  EXPECT_EQ(set_evt(0x5, 123.0f), h);
  EXPECT_EQ(get_evt(h)->time, t);
  EXPECT_EQ(get_evt(h)->start_count, -1.0f);
  EXPECT_EQ(cab.w->evt_num, 1);
}

TEST_F(EventManager, ANinthEventIsRefusedAndKindsPastTheTableToo) {
  for (int i = 0; i < 8; ++i) EXPECT_EQ(set_evt(i), i);
  EXPECT_EQ(set_evt(8), -1);
  EXPECT_EQ(cab.w->evt_num, 8);
  // Kind 0 has no entry: its slots stay open, with no functions.
  cab.frame(3);
  EXPECT_EQ(cab.w->evt_num, 8);
  EXPECT_EQ(find_EvtHd(0), 0);
}

TEST_F(EventManager, KindNineAndAboveAreRefused) {
  EXPECT_EQ(set_evt(0x90000), -1);
  EXPECT_EQ(set_evt(int(0xFFFF0000u)), -1);
  EXPECT_EQ(cab.w->evt_num, 0);
  EXPECT_EQ(set_evt(EVT_ID_COVERING), 0);
}

TEST_F(EventManager, WithoutTheTaskNothingOpens) {
  evtw::uninstall();
  EXPECT_EQ(set_evt(EVT_ID_PURSUIT_EMY), -1);
  EXPECT_FALSE(is_evt_start());
  EXPECT_TRUE(is_evt_finished(0));
  EXPECT_EQ(get_evt(0), nullptr);
  EvtMissionInfo m;
  EXPECT_FALSE(get_evt_mission_info(&m));
  evtw::install();
}

TEST_F(EventManager, AnInitThatWritesExitClosesTheSlotThatFrameAndItsCtrlNeverRuns) {
  ctrl_passes = 0;
  const EvtHd h = set_evt(0x3);
  entry_evt_func(h, exit_init, script_ctrl, nullptr, nullptr);
  cab.frame();
  EXPECT_EQ(get_evt(h), nullptr);
  EXPECT_EQ(ctrl_passes, 0);
  EXPECT_EQ(cab.w->evt_num, 0);
}

TEST_F(EventManager, TimeCountsOnlyBeyondStartAndFollowsTheTimeRatio) {
  const EvtHd h = scripted(0x1);
  const Evt* e = get_evt(h);
  for (int step : {0, 1, 10}) {
    script_step = step;
    cab.frame(5);
    EXPECT_EQ(e->time, 0.0f) << step;
  }
  script_step = 20;
  world().passage = 0.5f;
  cab.frame(4);
  EXPECT_FLOAT_EQ(e->time, 2.0f);
  EXPECT_EQ(e->frame, 2);
  script_step = EVT_STEP_EXIT;
  cab.frame(3);
  EXPECT_FLOAT_EQ(e->time, 2.0f);
  EXPECT_EQ(e->runtime, 22);
}

TEST_F(EventManager, SuccessPaysTheBonusAndMarksTheTrail) {
  struct Case {
    EVT_RESULT r;
    EVT_RESULT_ESTIMATE es, stored;
    u64 points;
    int level;
  };
  const Case cases[] = {
      {EVT_RESULT_SUCCESS, EVT_RE_OK, EVT_RE_OK, 30000, 0},
      {EVT_RESULT_SUCCESS, EVT_RE_EXCELENT, EVT_RE_EXCELENT, 50000, 1},
      {EVT_RESULT_FAILED, EVT_RE_FAILED, EVT_RE_FAILED, 0, -1},
      {EVT_RESULT_SUSPEND, EVT_RE_EXCELENT, EVT_RE_NONE, 0, -1},
  };
  for (const Case& c : cases) {
    evtw::install();
    const EvtHd h = set_evt(0x2);
    set_evt_result(h, c.r, c.es);
    EXPECT_EQ(get_evt_result(h), c.r);
    EXPECT_EQ(get_evt_estimate(h), c.stored);
    EXPECT_EQ(world().score, c.points);
    EXPECT_EQ(world().success_level, c.level);
    dest_event(cab.w);
    init_event(cab.w);
  }
}

TEST_F(EventManager, TheWindowStartsAtStartAndPlaysTheRating) {
  script_step = 10;
  const EvtHd h = scripted(0x1);
  Evt* e = get_evt(h);
  cab.frame();
  EXPECT_EQ(e->win_aetblk.step, 1);
  EXPECT_EQ(world().count(0x1007C), 1);
  set_evt_result(h, EVT_RESULT_SUCCESS, EVT_RE_OK);
  cab.frame();  // 1 -> 2
  cab.frame();  // 2 -> 3 with the sound
  EXPECT_EQ(world().count(0x10110), 1);
  cab.frame();  // no layout loaded: it counts as finished
  EXPECT_EQ(e->win_aetblk.step, 4);
  EXPECT_TRUE(is_evt_window_finished(e));
}

TEST_F(EventManager, NoRatingSoundWhileTheContinueScreenIsUp) {
  script_step = 10;
  const EvtHd h = scripted(0x1);
  cab.frame();
  world().disable_mask = GAME_DISABLE_CONTINUE;
  set_evt_result(h, EVT_RESULT_FAILED, EVT_RE_FAILED);
  cab.frame(3);
  EXPECT_EQ(world().count(0x10111), 0);
}

TEST_F(EventManager, NwinShowsNoWindow) {
  script_step = 20;
  const EvtHd h = scripted(0x1);
  get_evt(h)->flags.nwin = 1;
  set_evt_result(h, EVT_RESULT_SUCCESS, EVT_RE_EXCELENT);
  cab.frame(5);
  EXPECT_EQ(get_evt(h)->win_aetblk.step, 0);
  EXPECT_TRUE(world().sounds.empty());
}

TEST_F(EventManager, TheWindowTakesTheNewIconLayerTheNextPass) {
  script_step = 10;
  const EvtHd h = scripted(0x1);
  Evt* e = get_evt(h);
  e->flags.icon = 1;
  cab.frame();
  EXPECT_EQ(e->flags.icon_last, 1u);
  e->flags.icon = 0;
  cab.frame();
  EXPECT_EQ(e->flags.icon_last, 0u);
}

TEST_F(EventManager, TheHigherSlotsWordIsSentAndKeptAfterItCloses) {
  script_step = 20;
  scripted(0x1);
  const EvtHd h1 = set_evt(EVT_ID_COVERING);
  EXPECT_EQ(h1, 1);
  cab.frame();
  EvtMissionInfo m;
  ASSERT_TRUE(get_evt_mission_info(&m));
  EXPECT_EQ(m.status & 0xFF00, 0x8000);
  // The closing pass still builds slot 1's word; then slot 0 (kind 0, no
  // kind bit) sends alone, and its word stays once it has closed too.
  set_evt_stat(h1, EVT_STAT_EXIT);
  cab.frame();
  ASSERT_TRUE(get_evt_mission_info(&m));
  EXPECT_EQ(m.status & 0xFF00, 0x8000);
  cab.frame();
  ASSERT_TRUE(get_evt_mission_info(&m));
  EXPECT_EQ(m.status, EVT_MS_OPEN | EVT_MS_STARTED);
  set_evt_stat(0, EVT_STAT_EXIT);
  cab.frame(2);
  ASSERT_TRUE(get_evt_mission_info(&m));
  EXPECT_EQ(m.status, EVT_MS_OPEN | EVT_MS_STARTED);
  set_evt(0x2);
  ASSERT_TRUE(get_evt_mission_info(&m));
  EXPECT_EQ(m.status, 0);
}

TEST_F(EventManager, TheRatingsBuildWholeValues) {
  script_step = 50;
  const EvtHd h = scripted(0x1);
  get_evt(h)->achive = 5;
  const std::pair<EVT_RESULT_ESTIMATE, i32> cases[] = {
      {EVT_RE_NONE, 0x3}, {EVT_RE_FAILED, 0xB}, {EVT_RE_OK, 0x7}, {EVT_RE_EXCELENT, 0x13}};
  for (const auto& c : cases) {
    get_evt(h)->result_estim = c.first;
    cab.frame();
    EvtMissionInfo m;
    get_evt_mission_info(&m);
    EXPECT_EQ(m.status, c.second | (5 << 24));
  }
}

TEST_F(EventManager, TheMessagePlayerRetriesARefusedEntry) {
  static const EvtMsgList list[] = {{0, 11}, {0, 22}, {-1, 0}};
  const EvtHd h = set_evt(0x1);
  Evt* e = get_evt(h);
  world().caption_refuse = 1;
  EXPECT_FALSE(set_msgput(e, list));
  EXPECT_FALSE(is_msg_active(e));
  EXPECT_TRUE(set_msgput(e, list));
  EXPECT_EQ(e->msg.active_msg, 11);
  world().caption_refuse = 2;
  cab.frame();  // 11 ended, 22 refused
  EXPECT_EQ(e->msg.active_msg, -1);
  cab.frame();  // refused again
  cab.frame();  // accepted
  EXPECT_EQ(e->msg.active_msg, 22);
  cab.frame();  // ended: the list is dropped
  EXPECT_EQ(e->msg.msg, nullptr);
  EXPECT_EQ(world().captions, (std::vector<int>{11, 22}));
  static const EvtMsgList empty[] = {{-1, 0}};
  EXPECT_FALSE(set_msgput(e, empty));
  EXPECT_FALSE(set_msgput(e, nullptr));
}

TEST_F(EventManager, QueriesOnClosedOrOutOfRangeHandles) {
  EXPECT_TRUE(is_evt_finished(-1));
  EXPECT_TRUE(is_evt_finished(8));
  EXPECT_TRUE(is_evt_finished(3));
  EXPECT_EQ(get_evt(8), nullptr);
  set_evt_stat(9, 3);
  endup_evt(-5);
  EXPECT_EQ(get_evt_estimate(2), EVT_RE_NONE);
  EXPECT_FALSE(is_evt_necess());
  bool b = false;
  EXPECT_TRUE(evt_necess_param(&b));
  EXPECT_TRUE(is_evt_necess());
}

TEST_F(EventManager, StartEvtTakesTheCurrentProgressAndIsEvtStartSeesStepTen) {
  script_step = 1;
  const EvtHd h = scripted(0x1);
  world().proceed = 42;
  start_evt(h);
  EXPECT_EQ(get_evt(h)->start_count, 42.0f);
  cab.frame();
  EXPECT_FALSE(is_evt_start());
  script_step = 10;
  cab.frame();
  EXPECT_TRUE(is_evt_start());
}

// The screen as the other tests find it, however a test ends.
struct ScreenKept {
  ~ScreenKept() {
    clr_debug_flag(DBGF_SCREENCORRECTION);
    reset_sprite();
    init_screen(SCREEN_MODE_VGA);
  }
};

// The kill counter keeps its place on the 640 x 480 raster as a share of the
// frame at every mode, with and without 2D scaled to the layout base, in the
// in-flight score's outlined digits (which read over any sky) at their size:
// the count ends at the point, the slash stands in the next cell and the
// quota follows it; the quota and the slash yellow, the count white until it
// reaches the quota.
TEST(EventCounter, SitsAtItsShareOfTheFrameAtEveryModeInTheScoresDigits) {
  const ScreenKept kept;
  struct Case {
    float w, h;
    bool scaled;
    int count;
  } cases[] = {{640, 480, false, 3}, {1280, 720, false, 3}, {1920, 1080, false, 3}, {1280, 720, true, 3},
               {1280, 720, true, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.w)) + (c.scaled ? " scaled" : "") + ", count " + std::to_string(c.count));
    init_screen(SCREEN_MODE_VGA);
    set_screen_size(c.w, c.h);
    c.scaled ? set_debug_flag(DBGF_SCREENCORRECTION) : clr_debug_flag(DBGF_SCREENCORRECTION);
    reset_sprite();
    float alpha = 1;
    evt_disp_counter(&alpha, 10, c.count);
    std::vector<SprArgs> sprites;
    for (int p = 0; p < SPR_PRIO_MAX; ++p)
      for (int i = 0; i < get_sprite_queue_size(p); ++i) sprites.push_back(get_sprite_queue_entry(p, i)->args);
    const float x = 374 * c.w / 640, y = 446 * c.h / 480, k = c.scaled ? c.w / 1920 : 1;
    const bool two = c.count >= 10;
    ASSERT_EQ(sprites.size(), two ? 5u : 4u) << "the count's digits, the slash and the quota's two digits";
    std::vector<float> quota, count;
    int slashes = 0;
    const u32 count_colour = c.count < 10 ? 0xFFFFFF : 0xFFFF00;
    for (const SprArgs& g : sprites) {
      EXPECT_EQ(g.color >> 24, 0xFFu) << "shown whole";
      if (g.id == 0x201FE) {
        ++slashes;
        EXPECT_EQ(g.color & 0xFFFFFF, 0xFFFF00u) << "the slash yellow";
        EXPECT_NEAR(g.trans.x, x + 8 * k, 1) << "the slash in the cell after the point";
        EXPECT_NEAR(g.trans.y, y + 14 * k, 1) << "centred on the digits' row";
        continue;
      }
      ASSERT_NE(std::find(score_digit_sprites, score_digit_sprites + 10, g.id), score_digit_sprites + 10)
          << "a digit of the score's: " << g.id;
      EXPECT_NEAR(g.trans.y, y, 1) << "the digits' row";
      EXPECT_NEAR(g.scale.x, k, 0.01f) << "the score's digits at the score's size";
      if (g.trans.x >= x) {
        EXPECT_EQ(g.color & 0xFFFFFF, 0xFFFF00u) << "the quota yellow";
        quota.push_back(g.trans.x);
      } else {
        EXPECT_EQ(g.color & 0xFFFFFF, count_colour) << "the count's colour";
        count.push_back(g.trans.x);
      }
    }
    EXPECT_EQ(slashes, 1);
    ASSERT_EQ(quota.size(), 2u);
    std::sort(quota.begin(), quota.end());
    EXPECT_NEAR(quota[0], x + 16 * k, 1) << "the quota after the slash";
    EXPECT_NEAR(quota[1], x + 32 * k, 1);
    ASSERT_EQ(count.size(), two ? 2u : 1u);
    EXPECT_NEAR(*std::max_element(count.begin(), count.end()), x - 16 * k, 1) << "the count ends at the point";
  }
}

// The count reads white below its quota and in the quota's yellow once it
// reaches it, for the single game's quota and the linked one's; the slash
// and the quota stay yellow. The colours only, as queued at the layout base:
// the count is the number before the slash, the quota the number after it.
TEST(EventCounter, TheCountTakesTheQuotasYellowWhenItReachesTheQuota) {
  const struct {
    int quota, count;
  } cases[] = {{10, 0}, {10, 9}, {10, 10}, {10, 11}, {12, 10}, {12, 11}, {12, 12}, {12, 13}};
  constexpr u32 kWhite = 0xFFFFFF, kYellow = 0xFFFF00;
  const ScreenKept kept;
  init_screen(SCREEN_MODE_VGA);
  set_screen_size(1280, 720);
  set_debug_flag(DBGF_SCREENCORRECTION);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.quota));
    reset_sprite();
    float alpha = 1;
    evt_disp_counter(&alpha, c.quota, c.count);
    std::vector<SprArgs> digits;
    const SprArgs* slash = nullptr;
    for (int p = 0; p < SPR_PRIO_MAX; ++p)
      for (int i = 0; i < get_sprite_queue_size(p); ++i) {
        const SprArgs& g = get_sprite_queue_entry(p, i)->args;
        if (g.id == 0x201FE)
          slash = &g;
        else
          digits.push_back(g);
      }
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(slash->color, 0xFF000000u | kYellow) << "the slash";
    std::sort(digits.begin(), digits.end(),
              [](const SprArgs& a, const SprArgs& b) { return a.trans.x < b.trans.x; });
    int count = 0, quota = 0;
    size_t count_digits = 0;
    for (const SprArgs& g : digits) {
      const u32* d = std::find(score_digit_sprites, score_digit_sprites + 10, g.id);
      ASSERT_NE(d, score_digit_sprites + 10) << "a digit of the score's: " << g.id;
      const bool of_count = g.trans.x < slash->trans.x;
      int& n = of_count ? count : quota;
      count_digits += of_count;
      n = n * 10 + int(d - score_digit_sprites);
      const u32 want = of_count && c.count < c.quota ? kWhite : kYellow;
      EXPECT_EQ(g.color, 0xFF000000u | want) << (of_count ? "the count's digit" : "the quota's digit");
    }
    EXPECT_EQ(count_digits, std::to_string(c.count).size());
    EXPECT_EQ(count, c.count) << "the number before the slash";
    EXPECT_EQ(digits.size() - count_digits, std::to_string(c.quota).size());
    EXPECT_EQ(quota, c.quota) << "the number after it";
  }
}

}  // namespace
