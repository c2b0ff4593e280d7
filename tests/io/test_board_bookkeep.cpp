/*
 * Checks the play statistics held in the SRAM backup image: counters, averages, the play time
 * histogram and the figures per stage. During a game the count-up calls add to the image or to
 * running totals in bookkeep_work; update_player_bookkeep() books one player's game and
 * record_bookkeep() folds the totals into the averages at game end. init_bookkeep_work() begins a
 * game and has to follow init_backup(), because it rebuilds the totals from the loaded averages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/config.h"
#include "core/main.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "io/bookkeep.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/lbb.h"
#include "platform/smbus.h"

namespace {

class Bookkeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    env.reset();
    platform::smbus_standin().busy_us = 0;
    set_test_flag(0);
    init_config();
    ASSERT_EQ(kxLibInit(nullptr), 0);
    ASSERT_EQ(kxEepromInit(), 0);
    kxBackupInit();
    init_backup();
    init_bookkeep_work();
  }
  void TearDown() override {
    set_test_flag(0);
    kxBackupExit();
    kxEepromExit();
    kxLibExit();
  }
  // A reference into the live image, so tests can preset a counter and see later changes without a
  // reload.
  Bookkeep& book() { return get_backup_work()->data_sram.bookkeep; }
  fixtures::BoardEnv env;
};

// A bucket spans 1800 frames: 3599 / 1800 gives 1 and 54000 / 1800 gives 30. Anything longer stays
// in bucket 30, the last.
TEST(BookkeepHistogram, Buckets) {
  struct Case {
    u32 frames;
    int bucket;
  } cases[] = {{0, 0},    {1740, 0},   {1799, 0},   {1800, 1},
               {3599, 1}, {53999, 29}, {54000, 30}, {0xFFFFFFFFu, 30}};
  for (const Case& c : cases) EXPECT_EQ(bookkeep_histogram_bucket(c.frames), c.bucket) << c.frames;
}

// The play times add up to 1800 + 600 = 2400 frames, and over two games that averages 1200. The
// 600 frames land in bucket 0 and the 1800 in bucket 1.
TEST_F(Bookkeeping, PlayerGamesAreCountedAndStored) {
  update_player_bookkeep(0, 1800, false);
  update_player_bookkeep(1, 600, true);
  EXPECT_EQ(book().NumberOfGames, 2u);
  EXPECT_EQ(book().NumberOfStart, 1u);  // one game with two players
  EXPECT_EQ(book().NumberOfContinue, 1u);
  EXPECT_EQ(book().TotalPlayTime, 2400u);
  EXPECT_FLOAT_EQ(book().AveragePlayTime, 1200.0f);
  EXPECT_EQ(book().ShortestPlayTime, 600u);
  EXPECT_EQ(book().LongestPlayTime, 1800u);
  EXPECT_EQ(book().PlayTimeHistogram[1], 1u);
  EXPECT_EQ(book().PlayTimeHistogram[0], 1u);
  EXPECT_FALSE(get_backup_work()->sram_modified);  // written at once
  Bookkeep stored;
  get_backup_bookkeep(&stored);
  EXPECT_EQ(stored.NumberOfGames, 2u);
}

TEST_F(Bookkeeping, CountersSaturate) {
  book().NumberOfGames = 0xFFFFFFFFu;
  book().EmergencyCount = 0xFFFFFFFFu;
  book().PlayTimeHistogram[30] = 0xFFFFFFFFu;
  countup_bookkeep_emergency();
  // 60000 / 1800 is 33, which is held to the full bucket 30.
  update_player_bookkeep(0, 60000, false);
  EXPECT_EQ(book().NumberOfGames, 0xFFFFFFFFu);
  EXPECT_EQ(book().EmergencyCount, 0xFFFFFFFFu);
  EXPECT_EQ(book().PlayTimeHistogram[30], 0xFFFFFFFFu);
}

TEST_F(Bookkeeping, SaturatedTotalUsesTheRunningAverage) {
  // Just 15 frames below the limit, so adding 2000 pins the total at its maximum. Total divided by
  // games would then be wrong, and the new average is worked out from the old one.
  book().TotalPlayTime = 0xFFFFFFF0u;
  book().NumberOfGames = 3;
  book().AveragePlayTime = 1000.0f;
  update_player_bookkeep(0, 2000, false);
  EXPECT_EQ(book().TotalPlayTime, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(book().AveragePlayTime, 1250.0f);  // (3 x 1000 + 2000) / 4
}

TEST_F(Bookkeeping, TestModeAndAbortedGamesCountNothing) {
  set_test_flag(1);
  update_player_bookkeep(0, 1800, false);
  EXPECT_EQ(book().NumberOfGames, 0u);
  countup_bookkeep_clear();
  const u32 writes = u32(platform::lbb_standin().sram_bytes_written);
  record_bookkeep();
  EXPECT_EQ(book().NumberOfClear, 0u);
  EXPECT_GT(u32(platform::lbb_standin().sram_bytes_written), writes);  // still written
}

// With no games booked, a division by their number would give NaN or infinity, so the averages
// must be left alone.
TEST_F(Bookkeeping, AveragesWithoutGamesStayAsTheyAre) {
  book().RollingCountAverage = 2.5f;
  countup_bookkeep_rolling();
  record_bookkeep();
  EXPECT_FLOAT_EQ(book().RollingCountAverage, 2.5f);
  EXPECT_FALSE(std::isnan(book().NumberOfContinueAveragge));
  EXPECT_FALSE(std::isnan(book().NumberOfClearContinueAve));
}

// With one game booked, two rolls average 2.0. A combo of 5 falls in slot 0 and one of 75 in slot
// 4. The second record_bookkeep() must not count the clear or the team game again.
TEST_F(Bookkeeping, GameEndFoldsTheAverages) {
  update_player_bookkeep(0, 1800, false);
  countup_bookkeep_rolling();
  countup_bookkeep_rolling();
  countup_bookkeep_combo(5);
  countup_bookkeep_combo(75);
  countup_bookkeep_clear();
  set_bookkeep_team_play();
  record_bookkeep();
  record_bookkeep();  // once per game
  EXPECT_FLOAT_EQ(book().RollingCountAverage, 2.0f);
  EXPECT_FLOAT_EQ(book().ComboCountAverage[0], 1.0f);
  EXPECT_FLOAT_EQ(book().ComboCountAverage[4], 1.0f);
  EXPECT_EQ(book().NumberOfTeamGames, 1u);
  EXPECT_EQ(book().NumberOfClear, 1u);
  EXPECT_EQ(book().NumberOfClearContinueMin, 0u);
  // An average of 2.0 times one game gives back the total of 2.
  init_bookkeep_work();  // the next game rebuilds its totals from the averages
  EXPECT_EQ(get_backup_work()->bookkeep_work.rolling_count_total, 2u);
}

TEST_F(Bookkeeping, StageFiguresIgnoreOutOfRangeIndexes) {
  countup_bookkeep_kalder();
  // The index is star times 3 plus aircraft: 2 x 3 + 1 = 7, within 15 slots.
  countup_bookkeep_stage_score(5000, 30, 2, 3, 1);  // star 2, aircraft 1 -> index 7
  const BkStageScore& s = book().StageScore[2];
  EXPECT_EQ(s.ScoreCountByPlaneStar[7], 1u);
  EXPECT_FLOAT_EQ(s.PointsAverageByPlaneStar[7], 5000.0f);
  EXPECT_EQ(s.StageClearCount, 1u);
  EXPECT_FLOAT_EQ(s.KalderCountAveStage, 1.0f);
  const Bookkeep before = book();
  for (int stage : {-1, 21, 1000}) {
    countup_bookkeep_stage_score(1, 1, stage, 0, 0);
    countup_bookkeep_giveup(stage);
    countup_bookkeep_vital33percent(stage);
    countup_bookkeep_continue(stage);
  }
  countup_bookkeep_stage_score(1, 1, 3, 8, 0);  // level out of range
  countup_bookkeep_stage_score(1, 1, 3, 7, 3);  // aircraft out of range
  countup_bookkeep_stage_score(1, 1, 3, -1, 0);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(book().StageScore[3].ScoreCountByPlaneStar[i], 0u);
  // The three calls named a valid stage, so the clears count even though level or aircraft was
  // refused.
  EXPECT_EQ(book().StageScore[3].StageClearCount, 3u);
  EXPECT_EQ(0, std::memcmp(&before.StageScore[0], &book().StageScore[0], sizeof(BkStageScore) * 3));
}

TEST_F(Bookkeeping, FirstContinueStyle) {
  countup_bookkeep_stage_score(100, 45, 0, 0, 0);
  countup_bookkeep_stage_score(100, 5, 1, 0, 0);  // 50 defeated in 2 stages: 25 -> style 2
  // The first continue on the stage also records the play style; the second raises just
  // ContinueCount.
  countup_bookkeep_continue(2);
  countup_bookkeep_continue(2);
  const BkStageScore& s = book().StageScore[2];
  EXPECT_EQ(s.FirstContinueCount, 1u);
  EXPECT_EQ(s.ContinueCount, 2u);
  EXPECT_EQ(s.FirstContinueCountForStyle[2], 1u);
  init_bookkeep_work();
  set_bookkeep_continue_stage(4);
  set_bookkeep_continue_stage(25);  // kept
  // The stage set beforehand wins over the argument, so the continue is booked on stage 4 and not
  // 6.
  countup_bookkeep_continue(6);
  EXPECT_EQ(book().StageScore[4].ContinueCount, 1u);
}

TEST_F(Bookkeeping, PowerOnTimeAccumulates) {
  get_backup_work()->power_on_timer_last = 0;
  // 1,000,100 microseconds at 60 frames a second make 60.006, which is cut to 60.
  app->power_on_us = 1000100;  // just over 60 frames
  update_backup_power_on_timer();
  EXPECT_EQ(book().TotalPowerOnTime, 60u);
  app->power_on_us = 0;  // the timer went back: nothing added
  update_backup_power_on_timer();
  EXPECT_EQ(book().TotalPowerOnTime, 60u);
}

}  // namespace
