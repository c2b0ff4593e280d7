// Voice captions: the tables, acceptance by priority, the state machine's
// timing with and without subtitle, plain captions and the language.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/task.h"
#include "mode/game.h"
#include "scene/caption.h"

namespace {

struct FakeCabinet {
  int mask = 0, language = 1, voice_length = 20, pick = 0;
  std::vector<int> voices, sounds;
  int stops = 0;
};
FakeCabinet fk;

// The lambdas capture nothing and reach the test's state through the global fk, so a test can
// change an answer between two passes. Entries are matched by position and must keep the order of
// CaptionEnv's members.
const CaptionEnv kFake = {
    [](int m) { return (fk.mask & m) != 0; },
    [] { return fk.language; },
    [](int code) {
      fk.voices.push_back(code);
      return 1;
    },
    [](int) { return fk.voice_length; },
    [] { return ++fk.stops; },
    [](int code) { fk.sounds.push_back(code); },
    [](int, int) { return fk.pick; },
};

constexpr int kSubtitled15 = caption_code("M02C028");  // subtitle, priority 15
constexpr int kVoice9 = caption_code("M02C002");       // no subtitle, priority 9
// Shares priority 9 with kVoice9, which the equal-priority replacement test depends on.
constexpr int kVoice9b = caption_code("M02C003");
constexpr int kVoice5 = caption_code("M043000");  // no subtitle, priority 5
constexpr int kUnknown = caption_code("Z99Z999");

class Caption : public ::testing::Test {
 protected:
  void SetUp() override {
    // fk is global and outlives each test, so leftover records or masks would otherwise leak into
    // the next one.
    fk = FakeCabinet{};
    set_caption_env(&kFake);
    init_task(nullptr, nullptr);
    entry_task_caption(0);
    w = get_caption_work();
    // A fatal failure here skips the test body, so tests can use w without checking it again.
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    // The tasks are destroyed while the fake environment is still installed, in case their ending
    // calls into it.
    dest_task();
    set_caption_env(nullptr);
  }
  // One ctrl_task() call is one frame, the unit of all the durations below.
  void pass(int n = 1) {
    for (int i = 0; i < n; ++i) ctrl_task();
  }
  CaptionWork* w = nullptr;
};

TEST(CaptionTables, CodesRowsAndTexts) {
  // Letters keep their character codes and digit groups become numbers, a byte each: M is 4D, 02
  // is 02, C is 43 and 028 is 1C.
  EXPECT_EQ(caption_code("M02C028"), 0x4D02431C);
  EXPECT_EQ(get_caption_code("M02C028"), 0x4D02431C);
  EXPECT_EQ(get_caption_code(nullptr), -1);
  // The table holds one entry past its CAPTION_ROWS rows, the end mark -1.
  EXPECT_EQ(caption_code_table[CAPTION_ROWS], -1);
  int subtitled = 0;
  for (int i = 0; i < CAPTION_ROWS; ++i) {
    subtitled += voice_caption_information_table[i];
    EXPECT_LE(caption_priority_table[i], 15);
    EXPECT_EQ(find_caption_index(caption_code_table[i]), i) << i;  // codes are unique
    for (int l = 0; l < CAPTION_LANGUAGES; ++l) ASSERT_NE(get_caption_text(i, l), nullptr);
  }
  EXPECT_EQ(subtitled, 116);
  EXPECT_STREQ(get_caption_text(4, 1), "This is only the beginning.\nStick with it.");
  EXPECT_EQ(caption_code_table[644], caption_code("M03C014"));
  EXPECT_STREQ(get_caption_text(644, 1), "Area secured! Well done!");
  EXPECT_EQ(caption_code_table[686], caption_code("M06C005"));
  EXPECT_STREQ(get_caption_text(686, 1), "You've been painted!\nThey're calling for backup!");
  EXPECT_EQ(get_caption_text(-1, 1), nullptr);
  EXPECT_EQ(get_caption_text(CAPTION_ROWS, 0), nullptr);
  EXPECT_TRUE(is_voice_with_caption(kSubtitled15));
  EXPECT_FALSE(is_voice_with_caption(kVoice9));
  EXPECT_FALSE(is_voice_with_caption(kUnknown));
  EXPECT_EQ(get_caption_priority(kVoice5), 5);
  EXPECT_EQ(get_caption_priority(kUnknown), 0);
  EXPECT_EQ(find_caption_index(caption_code("S05C231")) >= 0, true);
}

TEST(CaptionTables, CharacterClasses) {
  const struct {
    const char* name;
    int cls;
  } cases[] = {{"U00C000", 0}, {"U002000", 1}, {"U003000", 2}, {"T01A000", 3}};
  for (const auto& c : cases) EXPECT_EQ(get_caption_character(caption_code(c.name)), c.cls) << c.name;
}

// Uses no fixture, so no caption task exists. The environment is installed by hand so that the
// refusals come from the missing task.
TEST(CaptionNoTask, EverythingRefused) {
  set_caption_env(&kFake);
  EXPECT_FALSE(set_voice_caption(kVoice9));
  EXPECT_FALSE(set_caption(kVoice9, 10));
  EXPECT_FALSE(is_caption_active(-1));
  EXPECT_EQ(get_active_caption(), -1);
  clear_caption();
  set_caption_env(nullptr);
}

TEST_F(Caption, PriorityDecidesAcceptance) {
  EXPECT_TRUE(set_voice_caption(kVoice9));
  pass();
  EXPECT_FALSE(set_voice_caption(kVoice5));  // lower than the playing voice
  EXPECT_EQ(get_active_caption(), kVoice9);
  EXPECT_TRUE(set_voice_caption(kVoice9b));  // an equal priority replaces it
  // One stop in all: neither the first start nor the refused request stopped a voice.
  EXPECT_EQ(fk.stops, 1);
  EXPECT_EQ(get_active_caption(), kVoice9b);
  pass(fk.voice_length + 1);
  EXPECT_FALSE(is_caption_active(-1));
  EXPECT_TRUE(set_voice_caption(kVoice5));  // after idle any voice goes
}

TEST_F(Caption, VoiceOnlyIdlesAtTheVoicesEnd) {
  ASSERT_TRUE(set_voice_caption(kVoice9));
  pass();
  EXPECT_EQ(w->stat, CAPTION_STAT_VOICE);
  EXPECT_EQ(fk.voices, std::vector<int>{kVoice9});
  EXPECT_TRUE(fk.sounds.empty());  // no window, no noise
  // The first pass starts the voice, 19 more leave it playing and the next ends it: 21 passes for
  // a length of 20.
  pass(fk.voice_length - 1);
  EXPECT_EQ(w->stat, CAPTION_STAT_VOICE);
  pass();
  EXPECT_EQ(w->stat, CAPTION_STAT_IDLE);
}

TEST_F(Caption, SubtitleStaysHalfASecondPastTheVoice) {
  ASSERT_TRUE(set_voice_caption(kSubtitled15));
  pass();
  EXPECT_EQ(w->stat, CAPTION_STAT_SHOW);  // no window data: opens at once
  EXPECT_EQ(w->voice_frame, fk.voice_length + 30);
  EXPECT_EQ(fk.sounds, (std::vector<int>{CAPTION_SE_OPEN, CAPTION_SE_NOISE}));
  // voice_frame is 20 + 30 = 50 after the first pass, so 49 more passes still show the subtitle
  // and the 50th moves it to closing.
  pass(fk.voice_length + 29);
  EXPECT_EQ(w->stat, CAPTION_STAT_SHOW);
  pass();
  EXPECT_EQ(w->stat, CAPTION_STAT_CLOSE);
  pass();  // the window plays its closing part (none here): idle at once
  EXPECT_EQ(fk.sounds.back(), CAPTION_SE_CLOSE);
  EXPECT_EQ(w->stat, CAPTION_STAT_IDLE);
}

TEST_F(Caption, UnknownLengthCountsOneSecond) {
  fk.voice_length = 0;
  ASSERT_TRUE(set_voice_caption(kVoice9));
  pass();
  EXPECT_EQ(w->voice_frame, 60);
}

TEST_F(Caption, PlainCaptions) {
  ASSERT_TRUE(set_caption(kSubtitled15, 0));
  pass(500);
  EXPECT_EQ(w->stat, CAPTION_STAT_SHOW);  // a duration of 0 stays
  EXPECT_TRUE(fk.voices.empty());
  // The caption's code has priority 15 in the table, yet a voice of priority 5 gets in: a plain
  // caption does not hold its row's priority.
  EXPECT_TRUE(set_voice_caption(kVoice5));  // any voice replaces a plain caption
  clear_caption();
  EXPECT_FALSE(is_caption_active(-1));
  ASSERT_TRUE(set_caption(kSubtitled15, 10));
  // With a duration of 10, the caption still shows after 11 passes and leaves that state on the
  // 12th.
  pass(11);
  EXPECT_EQ(w->stat, CAPTION_STAT_SHOW);
  pass();
  EXPECT_NE(w->stat, CAPTION_STAT_SHOW);
}

TEST_F(Caption, RowsOutsideTheTableAreRefused) {
  EXPECT_FALSE(set_caption_index(-1, 10));
  EXPECT_FALSE(set_caption_index(CAPTION_ROWS, 10));
  EXPECT_FALSE(is_caption_active(-1));
  EXPECT_TRUE(set_caption_index(644, 10));
  // The active code is already set by the request, before any pass.
  EXPECT_EQ(get_active_caption(), caption_code("M03C014"));
}

TEST_F(Caption, UnknownCodeShowsNothing) {
  ASSERT_TRUE(set_caption(kUnknown, 5));
  pass();
  EXPECT_EQ(w->index, -1);
  EXPECT_EQ(w->line, 0);
  disp_caption(w);  // nothing to print, no fault
  // Seven passes in all for a duration of 5, the same duration plus two as in the plain caption
  // test.
  pass(6);
  EXPECT_NE(w->stat, CAPTION_STAT_SHOW);
  ASSERT_TRUE(set_voice_caption(kUnknown));
  pass();
  EXPECT_EQ(w->stat, CAPTION_STAT_VOICE);  // no window for it
  pass(fk.voice_length);
  EXPECT_EQ(w->stat, CAPTION_STAT_IDLE);
}

TEST_F(Caption, LanguageSwitchesNextFrame) {
  ASSERT_TRUE(set_caption_index(644, 0));
  pass();
  EXPECT_EQ(w->language, 1);
  fk.language = 0;
  // The work area keeps its own copy of the language, refreshed by the control pass.
  EXPECT_EQ(w->language, 1);
  pass();
  EXPECT_EQ(w->language, 0);
  EXPECT_STRNE(get_caption_text(w->index, w->language), get_caption_text(w->index, 1));
}

TEST_F(Caption, ContinueRefusesGameOverMutes) {
  // The continue mask refuses the request itself, whereas the game-over mask accepts it and only
  // withholds the voice.
  fk.mask = GAME_DISABLE_CONTINUE;
  EXPECT_FALSE(set_voice_caption(kVoice9));
  fk.mask = GAME_DISABLE_GAMEOVER;
  ASSERT_TRUE(set_voice_caption(kVoice9));
  pass();
  EXPECT_TRUE(fk.voices.empty());
  EXPECT_EQ(w->voice_frame, fk.voice_length);  // still waits the voice's length
}

TEST_F(Caption, RandomPicks) {
  EXPECT_FALSE(set_voice_caption_random(nullptr, 2));
  const int one[] = {kVoice5};
  // A count of 0 is refused even with a valid array, as there is nothing to pick from.
  EXPECT_FALSE(set_voice_caption_random(one, 0));
  // The pick is a zero-based index, so 2 selects the third argument.
  fk.pick = 2;
  ASSERT_TRUE(set_voice_caption_rand3(kVoice5, kVoice9, kVoice9b));
  EXPECT_EQ(get_active_caption(), kVoice9b);
}

TEST_F(Caption, OffsetAndSwitchesOfASceneVoice) {
  ASSERT_TRUE(set_voice_caption(kSubtitled15));
  // These calls follow the request because a new caption resets the offset and both switches, and
  // precede the pass because that is when the opening sounds would play.
  set_caption_offset(0, 188);
  set_caption_background(false);
  set_caption_noise(false);
  pass();
  EXPECT_TRUE(w->flag.offset);
  EXPECT_FLOAT_EQ(w->offset.y, 188);
  EXPECT_TRUE(fk.sounds.empty());
  EXPECT_FLOAT_EQ(w->offset_default.y, -216);
  ASSERT_TRUE(set_caption(kSubtitled15, 5));  // the next caption clears the offset
  EXPECT_FALSE(w->flag.offset);
  EXPECT_TRUE(w->flag.background && w->flag.noise);
}

}  // namespace
