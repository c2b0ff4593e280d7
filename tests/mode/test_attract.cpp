// The attract cycle, the title and maker logo, the demo play, the ending and
// the screensaver query, run in the real game on the placeholder data with
// the main mode machine held in its start-up and the link replaced by a
// scripted partner.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/play_harness.h"
#include "fixtures/process.h"
#include "mode/adv.h"
#include "mode/demo.h"
#include "mode/ending.h"
#include "mode/information.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "mode/ranking.h"
#include "mode/startup.h"
#include "mode/title.h"
#include "player/player.h"
#include "player/player_query.h"
#include "render/objset.h"
#include "render/sprite.h"
#include "sound/movie.h"
#include "sound/sound.h"

namespace {

using fixtures::PlayHarness;

// The partner cabinet as the link shows it: its main mode, status and sync
// words, and the shared countdown (a frame target that the first asker sets).
struct Partner {
  bool up = false;
  int main_mode = MM_ADVERTISE;
  u32 stat = 0, sync = 0, own_sync = 0;
  bool acceptable = false;
  int frame = 0;
  int target = -1;
} partner;

ScreenEnv link_env() {
  ScreenEnv e = screen_default_env();
  e.is_link_available = [] { return partner.up; };
  e.get_comm_main_mode = [] { return partner.main_mode; };
  e.set_comm_sync_stat = [](u32 b) { partner.own_sync |= b; };
  e.clr_comm_sync_stat = [](u32 b) { partner.own_sync &= ~b; };
  e.is_comm_sync_stat_others = [](u32 b) { return partner.up && (partner.sync & b) == b; };
  e.set_comm_timing2 = [](int frames) {
    if (partner.target < 0 || partner.target <= partner.frame) partner.target = partner.frame + frames;
    return true;
  };
  e.get_comm_timing2 = [] { return i32(partner.target < 0 ? 0 : partner.target - partner.frame); };
  e.is_comm_stat_others = [](u32 b) { return partner.up && (partner.stat & b) != 0; };
  e.is_comm_game_acceptable = [] { return partner.acceptable; };
  return e;
}

// The machine stays in its start-up behind a task that never ends, so the
// tests open the screens themselves.
void hold_startup() { open_user_task(fourcc("HOLD"), 0, TASK_PRIO_06); }

class Attract : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string dir = fixtures::make_temp_dir("attract");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    static MainModeEnv hold = [] {
      MainModeEnv e = main_mode_default_env();
      e.entry_task_startup = hold_startup;
      e.is_config_comm_enable = [] { return false; };
      return e;
    }();
    set_main_mode_env(&hold);
    if (!PlayHarness::start(dir)) {
      // Skipped (and said why) where this process's application cannot serve.
      ASSERT_TRUE(IsSkipped()) << "the application did not start";
      return;
    }
    partner = Partner{};
    env_ = link_env();
    set_screen_env(&env_);
    frames(2);
  }
  void TearDown() override {
    // Closed screens go at the next pass; their movie must go before the process ends.
    for (int tid : {TID_ADVERTISE, TID_TITLE, TID_DEMO})
      if (THD t = find_task_tid(tid)) close_task(t);
    frames(2);
    set_advertise_cue_hook(nullptr);
    set_screen_env(nullptr);
  }
  static void frames(int n, const std::function<void(int)>& each = {}) {
    PlayHarness::run(n, [&](int i) {
      ++partner.frame;
      if (each) each(i);
    });
  }
  // Control passes until the attract closes, at most limit frames; -1 when
  // it stays. The steps count control passes, and a frame the clock found slow runs
  // its missed passes too: passes, not frames, are counted.
  static int frames_until_closed(int limit, const std::function<void(int)>& each = {}) {
    int passes = 0;
    for (int i = 1; i <= limit; ++i) {
      frames(1, each);
      passes += get_task_loop_count();
      if (!is_advertise_active()) return passes;
    }
    return -1;
  }
  static void close_attract() {
    if (THD t = find_task_tid(TID_ADVERTISE)) close_task(t);
    frames(1);
  }
  ScreenEnv env_;
};

TEST_F(Attract, TheCounterPicksTheStepAndEveryFourthCycleTheNextDemoRow) {
  struct Case {
    int counter, mode, row;
  } cases[] = {{0, ADV_MODE_MOVIE, 0},   {1, ADV_MODE_RANKING, 0}, {2, ADV_MODE_HOWTO, 0},
               {3, ADV_MODE_DEMO, 0},    {4, ADV_MODE_MOVIE, 1},   {7, ADV_MODE_DEMO, 1},
               {11, ADV_MODE_DEMO, 2},   {23, ADV_MODE_DEMO, 5},   {27, ADV_MODE_DEMO, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    ASSERT_NE(start_advertise(c.counter), nullptr);
    frames(1);
    const AdvWork* w = get_advertise_work();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode, c.mode);
    EXPECT_EQ(w->demo_index, c.row);
    close_attract();
  }
  EXPECT_EQ(get_adv_demo_data(1).replay, 107);
  EXPECT_EQ(get_adv_demo_data(3).stage_id, 15);
  EXPECT_EQ(get_advertise_loop_count(), 4);
}

// The demo flight is watched, so its cockpit is off; how to play explains the
// cockpit and keeps it. Either way the seat has it back once the step ends.
TEST_F(Attract, TheDemoFlightHidesTheCockpitAndHowToPlayKeepsIt) {
  struct Case {
    int counter;
    bool hidden;
  } cases[] = {{2, false}, {3, true}};  // counter 2 how to play, 3 the demo flight
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    ASSERT_NE(start_advertise(c.counter), nullptr);
    frames(3);
    EXPECT_EQ(get_player_information_disable() > 0, c.hidden);
    close_attract();
    EXPECT_EQ(get_player_information_disable(), 0);
  }
}

TEST_F(Attract, AFinishRequestFadesAndClosesAfterTheRequestedFrames) {
  start_advertise(0);
  frames(5);
  ASSERT_TRUE(is_advertise_active());
  finish_advertise(15);
  EXPECT_EQ(frames_until_closed(40), 15);
}

TEST_F(Attract, AFinishDuringTheRankingsLinkedStartStillClosesOnTime) {
  partner.up = true;
  partner.main_mode = MM_TITLE;  // never shows sync bit 2
  start_advertise(1);
  frames(10);
  ASSERT_EQ(get_advertise_work()->process, 1) << "waiting for the partner";
  EXPECT_EQ(partner.own_sync & 0x2, 0x2u);
  finish_advertise(15);
  EXPECT_EQ(frames_until_closed(40), 15);
  frames(1);  // its destroy runs in the next pass
  EXPECT_FALSE(is_ranking_active());
  EXPECT_EQ(partner.own_sync & 0x2, 0u) << "the sync bit is cleared on the way out";
}

TEST_F(Attract, ASilentPartnerLetsTheRankingStartAfterTwoSeconds) {
  partner.up = true;
  partner.main_mode = MM_ADVERTISE;
  start_advertise(1);
  int started = -1;
  frames(200, [&](int i) {
    if (started < 0 && is_ranking_active()) started = i;
  });
  // 120 frames of waiting, then the 15-frame countdown.
  EXPECT_GE(started, 130);
  EXPECT_LE(started, 140);
  EXPECT_EQ(get_advertise_work()->limit, 5600) << "the linked board's length";
  close_attract();
}

TEST_F(Attract, UnlinkedTheRankingRunsItsShortBoardAndFadesBeforeItsLimit) {
  start_advertise(1);
  int started = -1;
  frames(30, [&](int i) {
    if (started < 0 && is_ranking_active()) started = i;
  });
  EXPECT_GE(started, 0);
  EXPECT_LE(started, 20);
  EXPECT_EQ(get_advertise_work()->limit, 2800);
  close_attract();
}

// Both cabinets ask for the same countdown; the first asker sets the moment.
// The second cabinet enters its attract 10 frames later on the same wire.
TEST_F(Attract, LinkedBothCabinetsStartTheMovieAtTheAgreedMoment) {
  partner.up = true;
  set_mode_synchronized(true);
  const int entry[2] = {partner.frame, partner.frame + 10};
  int start[2] = {-1, -1};
  for (int cab = 0; cab < 2; ++cab) {
    partner.frame = entry[cab];
    start_advertise(0);
    for (int i = 0; i < 80 && start[cab] < 0; ++i) {
      frames(1);
      const AdvWork* w = get_advertise_work();
      if (w && w->process == ADV_PROC_RUN) start[cab] = partner.frame - 1;  // the frame of that control
    }
    close_attract();
  }
  EXPECT_EQ(start[0] - entry[0], 45) << "the countdown the first cabinet asked for";
  EXPECT_EQ(start[0], start[1]);
  set_mode_synchronized(false);
}

// Movies run on the sound output's clock, which follows the wall clock here.
template <class P>
bool run_until_wall(P done, double seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    PlayHarness::run(1);
    ++partner.frame;
    if (done()) return true;
  }
  return false;
}

TEST_F(Attract, UnlinkedTheMovieStartsAtOnceAndTheStepEndsWithIt) {
  start_advertise(0);
  frames(1);
  EXPECT_EQ(get_advertise_work()->process, ADV_PROC_RUN);
  EXPECT_TRUE(is_movie_playing());
  EXPECT_TRUE(run_until_wall([] { return !is_advertise_active(); }, 20.0)) << "the step ends with its movie";
  frames(1);
  EXPECT_FALSE(is_task_active_tid(TID_MOVIE));
}

std::vector<AdvCue> cues;
int timer_at_cue_mismatch = 0;

TEST_F(Attract, TheHowToPlayTimelineRunsItsCallsAtTheirFramesAndFillsTheKalderGauge) {
  cues.clear();
  timer_at_cue_mismatch = 0;
  set_advertise_cue_hook([](const AdvCue& c) {
    cues.push_back(c);
    if (get_advertise_work()->timer != c.frame) ++timer_at_cue_mismatch;
  });
  start_advertise(2);
  // Read at the first frame from pass 1280 on and from the fade's first
  // frame on (a slow frame runs several passes).
  float power_half = -1;
  int power_timer = -1, fade_timer = -1;
  const int closed = frames_until_closed(3400, [&](int) {
    const AdvWork* w = get_advertise_work();
    if (!w) return;
    if (power_timer < 0 && w->timer >= 1280) {
      power_timer = w->timer;
      power_half = get_player(-1)->kalder_power;
    }
    if (fade_timer < 0 && w->process == ADV_PROC_FADE) fade_timer = w->timer - w->frame + 1;
  });
  EXPECT_EQ(timer_at_cue_mismatch, 0);
  ASSERT_EQ(cues.size(), 56u);
  EXPECT_EQ(cues.front().frame, 30);
  EXPECT_STREQ(cues.front().op, "in");
  EXPECT_STREQ(cues.front().layer, "title");
  EXPECT_EQ(cues.front().sound, 0x10118);
  EXPECT_EQ(cues.back().frame, 3250);
  EXPECT_STREQ(cues.back().op, "out");
  EXPECT_EQ(cues.back().sound, 0x10119);
  int per_player[4] = {};
  for (const AdvCue& c : cues) ++per_player[c.player];
  EXPECT_EQ(per_player[0], 2);
  EXPECT_EQ(per_player[1], 16);
  EXPECT_EQ(per_player[2], 31);
  EXPECT_EQ(per_player[3], 7);
  EXPECT_NEAR(power_half, float(power_timer) / 2560.0f, 1e-3f);
  EXPECT_LT(power_timer, 1285);
  EXPECT_EQ(fade_timer, 55 * 60 - 15) << "the 16-frame fade before the limit";
  EXPECT_GT(closed, 55 * 60 - 5);
  EXPECT_LE(closed, 55 * 60 + 2);
}

TEST_F(Attract, WithAttractSoundOffNoSoundIsRequestedWhileTheStepRuns) {
  GameConfig g;
  get_game_config(&g);
  const GameConfig saved = g;
  g.advertise_sound = 0;
  set_game_config(&g);
  start_advertise(0);
  frames(2);
  EXPECT_TRUE(get_advertise_work()->sound_disable);
  EXPECT_FALSE(request_sound(0x10001)) << "sound requests are prohibited";
  close_attract();
  EXPECT_TRUE(request_sound(0x10001)) << "lifted on the way out";
  set_game_config(&saved);
}

TEST_F(Attract, TheJoinBannerFollowsThePartnersState) {
  start_advertise(3);
  frames(1);
  EXPECT_EQ(get_advertise_work()->comm_info_mode, 0);
  partner.up = true;
  frames(1);
  EXPECT_EQ(get_advertise_work()->comm_info_mode, 3) << "douji: both free";
  partner.stat = 0x1;
  partner.acceptable = true;
  frames(1);
  EXPECT_EQ(get_advertise_work()->comm_info_mode, 2) << "tochu: a game runs that takes a second player";
  partner.stat = 0x1 | 0x2;
  frames(1);
  EXPECT_EQ(get_advertise_work()->comm_info_mode, 1) << "sanka: it waits for entries";
  partner.stat |= 0x1000;
  frames(1);
  EXPECT_EQ(get_advertise_work()->comm_info_mode, 2) << "past its game start";
  close_attract();
}

// ---- title and maker logo

TEST_F(Attract, UnlinkedTheLogoStartsItsMovieAtOnceAndShowsTheBoardIdsOnlyInTheirWindow) {
  start_title_task(MM_ORVALOGO, 0);
  frames(1);
  EXPECT_TRUE(is_movie_playing()) << "the movie in the first frame";
  float first = -1, last = -1;
  int rows_seen = 0, last_row = -1;
  const auto t0 = std::chrono::steady_clock::now();
  while (!is_title_finished() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(40)) {
    frames(1);
    const TitleWork* w = get_title_work();
    if (w->serial_flag) {
      const float t = get_movie_play_time();
      if (first < 0) first = t;
      last = t;
    }
    if (w->step >= 11 && w->submode <= 3 && w->submode != last_row) {
      last_row = w->submode;
      ++rows_seen;
    }
  }
  EXPECT_TRUE(is_title_finished());
  EXPECT_GE(first, 7.75f);
  EXPECT_LT(first, 7.9f);
  EXPECT_LE(last, 10.75f);
  EXPECT_GT(last, 10.5f);
  EXPECT_EQ(rows_seen, 2) << "notice rows 2 and 3";
}

TEST_F(Attract, TheTitleLightsByItsFrameSaysTheVoiceAt316AndFadesWhenItsAnimationEnds) {
  start_title_task(MM_TITLE, 0);
  int voice_frame = -1, ended_at = -1, finished_at = -1;
  bool action_before_180 = true, steady_at_190 = false;
  for (int i = 0; i < 800 && finished_at < 0; ++i) {
    frames(1);
    const TitleWork* w = get_title_work();
    const int f = int(w->aeth.get_frame());
    const InformationWork* info = get_information_work();
    if (w->step == 0 && f < 180 && info->illumination[0].action != 4 && info->illumination[1].action != 4 &&
        info->illumination[2].action != 4 && info->illumination[3].action != 4 && info->illumination[4].action != 4)
      action_before_180 = false;
    if (w->step == 0 && f >= 185 && f < 199 && info->illumination[2].duration > 0) steady_at_190 = true;
    if (voice_frame < 0 && w->voice_said) voice_frame = f;
    if (ended_at < 0 && w->step >= 20) ended_at = i;
    if (is_title_finished()) finished_at = i;
  }
  EXPECT_TRUE(action_before_180);
  EXPECT_TRUE(steady_at_190);
  EXPECT_EQ(voice_frame, 316);
  ASSERT_GE(ended_at, 0);
  EXPECT_EQ(finished_at - ended_at, 31) << "the half-second white fade";
  EXPECT_FALSE(get_title_work()->step >= 10 && get_title_work()->step < 20);
}

TEST_F(Attract, LinkedTheTitleWaitsAtMostSixtySecondsForItsPartner) {
  partner.up = true;
  partner.main_mode = MM_TITLE;  // never sets sync bit 4
  set_mode_synchronized(true);
  start_title_task(MM_TITLE, 0);
  int waiting_from = -1, finished = -1;
  for (int i = 0; i < 4400 && finished < 0; ++i) {
    frames(1);
    const TitleWork* w = get_title_work();
    if (waiting_from < 0 && w->step == 11) waiting_from = i;
    if (is_title_finished()) finished = i;
  }
  ASSERT_GE(waiting_from, 0);
  ASSERT_GE(finished, 0);
  // 60 s, the two 30-frame countdowns and the half-second fade.
  EXPECT_NEAR(finished - waiting_from, 3600 + 30 + 30 + 31, 4);
  EXPECT_EQ(partner.own_sync & 0x4, 0u);
  set_mode_synchronized(false);
}

// ---- demo play, ending, screensaver

TEST_F(Attract, TheDemoPlayLeavesItsObjectSetsWithTheirReferenceCounts) {
  const OBJSET_INDEX sets[] = {OBJSET_AC, OBJSET_WP, OBJSET_EF, OBJSET_OSO};
  int before[4];
  for (int i = 0; i < 4; ++i) before[i] = get_objset_info(sets[i]) ? get_objset_info(sets[i])->reference : 0;
  entry_task_demo();
  frames(30);
  EXPECT_TRUE(is_task_active_tid(TID_DEMO)) << "it never ends by itself";
  EXPECT_TRUE(is_task_active_tid(TID_ENEMY));
  close_task(find_task_tid(TID_DEMO));
  frames(2);
  EXPECT_FALSE(is_task_active_tid(TID_ENEMY)) << "its children go with it";
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(get_objset_info(sets[i]) ? get_objset_info(sets[i])->reference : 0, before[i]);
  }
}

// Each layout set comes with its own sprite set: layout set 7 with the
// attract's sprites (9), the ranking step's layout set 6 with the ranking's
// (8). Sprite set 7 is the effects' set, its own business.
TEST_F(Attract, EachStepLoadsItsLayoutSetsWithTheirPairedSpriteSets) {
  const int before7 = get_sprset_reference(7), before8 = get_sprset_reference(SPR_RANKING),
            before9 = get_sprset_reference(SPR_ADVERTISE);
  const struct {
    int counter;
    bool ranking;
  } cases[] = {{3, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    ASSERT_NE(start_advertise(c.counter), nullptr);
    frames(2);
    EXPECT_GT(get_sprset_reference(SPR_ADVERTISE), before9);
    if (c.ranking) {
      EXPECT_GT(get_sprset_reference(SPR_RANKING), before8);
    }
    close_attract();
    frames(2);
    EXPECT_EQ(get_sprset_reference(SPR_ADVERTISE), before9);
    EXPECT_EQ(get_sprset_reference(SPR_RANKING), before8);
    EXPECT_EQ(get_sprset_reference(7), before7);
  }
}

TEST_F(Attract, NoScreensaverForTheWholeRun) {
  start_advertise(3);
  for (int i = 0; i < 60; ++i) {
    frames(1);
    ASSERT_FALSE(is_screensaver_active());
  }
  close_attract();
}

}  // namespace

// Pure steps: no display needed.
TEST(Ending, FollowsTwoScenesThroughItsFiveSteps) {
  EndingWork w{};
  const struct {
    bool playing;
    int step;
  } frames[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {false, 2}, {true, 3}, {false, 4}, {true, 4},
                {false, 4}};
  for (const auto& f : frames) {
    ctrl_ending_work(&w, f.playing);
    EXPECT_EQ(w.step, f.step);
  }
}
