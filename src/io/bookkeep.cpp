/*
 * Gathers play statistics in two places: the stored record in backup SRAM, and a work block
 * holding running totals and once-only flags. init_bookkeep_work rebuilds the totals from the
 * stored averages, so the record must be loaded before it runs. The countup functions then add to
 * one block or the other. update_player_bookkeep books a finished game and its time, and
 * update_bookkeep, usually reached through record_bookkeep, turns the totals back into averages,
 * which divide by the game count and so need the game booked first.
 */
#include "io/bookkeep.h"

#include <cstring>

#include "core/main.h"
#include "io/backup.h"

namespace {

constexpr int kStages = 21;

Bookkeep& book() { return get_backup_work()->data_sram.bookkeep; }
BookkeepWork& work() { return get_backup_work()->bookkeep_work; }

// Saturating add: the limit is tested before adding, so a counter sticks at the top instead of
// wrapping. 0xFFFFFFFE plus 3 gives 0xFFFFFFFF.
void inc(u32& v, u32 d = 1) { v = (v > 0xFFFFFFFFu - d) ? 0xFFFFFFFFu : v + d; }

u32 to_u32(double v) {
  // Written as a negation so that NaN also gives 0; casting an out-of-range double to u32 is
  // undefined.
  if (!(v > 0.0)) return 0;
  return v >= 4294967295.0 ? 0xFFFFFFFFu : u32(v);
}

bool (*game_aborted)() = nullptr;

bool skip_game() { return get_test_flag() != 0 || (game_aborted && game_aborted()); }

bool stage_ok(int stage) { return stage >= 0 && stage < kStages; }

}  // namespace

void set_bookkeep_game_aborted_query(bool (*fn)()) { game_aborted = fn; }

// Buckets are 1800 frames wide: 4000 frames fall in bucket 2, and everything from 54000 up shares
// bucket 30.
int bookkeep_histogram_bucket(u32 play_time) {
  u32 b = play_time / 1800u;
  return b > 30 ? 30 : int(b);
}

void update_backup_power_on_timer() {
  BackupWork* w = get_backup_work();
  u32 now = get_power_on_timer();
  // Adds just the time since the last call, so frequent calls count nothing twice. A timer that
  // has gone backwards adds nothing and only moves the reference point.
  if (now >= w->power_on_timer_last) inc(book().TotalPowerOnTime, now - w->power_on_timer_last);
  w->power_on_timer_last = now;
  set_backup_sram_modified();
}

void init_bookkeep_work() {
  BookkeepWork& k = work();
  std::memset(&k, 0, sizeof k);
  k.first_continue = true;
  k.continue_stage = -1;
  const Bookkeep& b = book();
  const double games = b.NumberOfGames;
  // Adding 0.5 rounds away the float error of the average: 2.3333 over 3 games gives 7.4999, which
  // truncates to the true total of 7.
  k.rolling_count_total = to_u32(double(b.RollingCountAverage) * games + 0.5);
  k.kalder_count_total = to_u32(double(b.KalderCountAverage) * games + 0.5);
  for (int i = 0; i < 5; ++i) k.combo_count_total[i] = to_u32(double(b.ComboCountAverage[i]) * games + 0.5);
}

void update_player_bookkeep(int, u32 play_time, bool continued) {
  if (skip_game()) return;
  Bookkeep& b = book();
  BookkeepWork& k = work();
  inc(b.NumberOfGames);
  // game_count is zeroed by init_bookkeep_work, so only the first game booked after it counts as a
  // start.
  if (k.game_count == 0) inc(b.NumberOfStart);
  inc(k.game_count);
  if (continued) inc(b.NumberOfContinue);
  inc(b.TotalPlayTime, play_time);
  const u32 games = b.NumberOfGames;
  // A saturated total would drag the average down with each further game, so from then on the old
  // average is weighted by the games before this one.
  if (b.TotalPlayTime == 0xFFFFFFFFu)
    b.AveragePlayTime = float((double(games - 1) * b.AveragePlayTime + play_time) / games);
  else
    b.AveragePlayTime = float(double(b.TotalPlayTime) / games);
  if (games == 1 || play_time < b.ShortestPlayTime) b.ShortestPlayTime = play_time;
  if (play_time > b.LongestPlayTime) b.LongestPlayTime = play_time;
  inc(b.PlayTimeHistogram[bookkeep_histogram_bucket(play_time)]);
  update_backup_power_on_timer();
  set_backup_sram_modified();
  save_user_backup();
}

void record_bookkeep() {
  if (!skip_game()) update_bookkeep();
  update_backup_power_on_timer();
  set_backup_sram_modified();
  save_user_backup();
}

void update_bookkeep() {
  BookkeepWork& k = work();
  // Runs once per init_bookkeep_work; a second pass would add the same clears and team or join
  // games again.
  if (k.updated) return;
  k.updated = true;
  Bookkeep& b = book();
  // Without a game the stored averages stay as they are.
  if (b.NumberOfGames > 0) {
    const double g = b.NumberOfGames;
    b.RollingCountAverage = float(k.rolling_count_total / g);
    b.KalderCountAverage = float(k.kalder_count_total / g);
    for (int i = 0; i < 5; ++i) b.ComboCountAverage[i] = float(k.combo_count_total[i] / g);
  }
  if (b.NumberOfStart > 0) b.NumberOfContinueAveragge = float(double(b.NumberOfContinue) / b.NumberOfStart);
  if (k.team_play) inc(b.NumberOfTeamGames);
  if (k.join_play) inc(b.NumberOfJoinGames);
  if (k.number_of_clear > 0) {
    inc(b.NumberOfClear, k.number_of_clear);
    inc(b.NumberOfClearContinueTotal, k.continue_count);
    if (b.NumberOfClear == 1 || k.continue_count < b.NumberOfClearContinueMin)
      b.NumberOfClearContinueMin = k.continue_count;
    b.NumberOfClearContinueAve = float(double(b.NumberOfClearContinueTotal) / b.NumberOfClear);
  }
}

void countup_bookkeep_clear() { inc(work().number_of_clear); }

void countup_bookkeep_emergency() {
  inc(book().EmergencyCount);
  set_backup_sram_modified();
}

void countup_bookkeep_sensor_stop() {
  inc(book().SensorStopCount);
  set_backup_sram_modified();
}

void countup_bookkeep_sensor_respond() {
  inc(book().SensorRespondCount);
  set_backup_sram_modified();
}

void countup_bookkeep_rolling() { inc(work().rolling_count_total); }

// Counts twice: the total feeds the per-game average, the split feeds the stage average and is
// zeroed by countup_bookkeep_stage_score.
void countup_bookkeep_kalder() {
  inc(work().kalder_count_total);
  inc(work().kalder_count_split);
}

void countup_bookkeep_combo(int combo) {
  int c = combo < 10 ? 0 : combo < 20 ? 1 : combo < 40 ? 2 : combo < 70 ? 3 : 4;
  inc(work().combo_count_total[c]);
}

void countup_bookkeep_vital33percent(int stage) {
  if (!stage_ok(stage) || work().vital33percent) return;
  work().vital33percent = true;
  inc(book().StageScore[stage].Vital13Count);
}

void countup_bookkeep_giveup(int stage) {
  if (!stage_ok(stage)) return;
  inc(book().StageScore[stage].NoContinueCount);
}

void set_bookkeep_team_play() { work().team_play = true; }
void set_bookkeep_join_play() { work().join_play = true; }

void set_bookkeep_continue_stage(int stage) {
  if (stage_ok(stage)) work().continue_stage = stage;
}

void countup_bookkeep_continue(int stage) {
  if (!stage_ok(stage)) return;
  BookkeepWork& k = work();
  // A stage set beforehand takes the continue in place of the argument, for one continue only,
  // since it is reset to -1 below.
  const int s = stage_ok(k.continue_stage) ? k.continue_stage : stage;
  BkStageScore& st = book().StageScore[s];
  if (k.first_continue) inc(st.FirstContinueCount);
  inc(st.ContinueCount);
  inc(k.continue_count);
  k.is_continued[s] = true;
  if (k.first_continue && k.stage_count >= 1) {
    u32 div = k.stage_count;
    // Booking to another stage leaves one stage out of the divisor: 60 defeated over 3 stages
    // gives 60 / 2 = 30, style 1, instead of 20, style 2. The count must exceed 1 to keep the
    // divisor above zero.
    if (k.continue_stage >= 0 && k.continue_stage != stage && k.stage_count > 1) div = k.stage_count - 1;
    const u32 d = k.defeated_total / div;
    const int style = d > 39 ? 0 : d > 29 ? 1 : d > 19 ? 2 : d < 10 ? 4 : 3;
    inc(st.FirstContinueCountForStyle[style]);
  }
  k.first_continue = false;
  k.continue_stage = -1;
}

void countup_bookkeep_stage_score(u32 points, u32 defeated, int stage, int level, int aircraft) {
  BookkeepWork& k = work();
  if (stage_ok(stage)) {
    BkStageScore& st = book().StageScore[stage];
    static const int kStar[8] = {0, 1, 1, 2, 2, 3, 3, 4};
    // Each aircraft has five slots, and kStar folds eight levels into them: aircraft 1 at level 4
    // uses slot 5 + 2 = 7. The level is checked before it indexes kStar.
    if (level >= 0 && level < 8 && aircraft >= 0 && 5 * aircraft + kStar[level] < 15) {
      const int i = 5 * aircraft + kStar[level];
      const u32 old = st.ScoreCountByPlaneStar[i];
      inc(st.ScoreCountByPlaneStar[i]);
      const u32 now = st.ScoreCountByPlaneStar[i];
      // Running mean without a stored sum: three scores averaging 100 and a new 200 give 500 / 4 =
      // 125.
      st.PointsAverageByPlaneStar[i] = float((double(old) * st.PointsAverageByPlaneStar[i] + points) / now);
    }
    const u32 old = st.StageClearCount;
    inc(st.StageClearCount);
    st.KalderCountAveStage =
        float((double(old) * st.KalderCountAveStage + k.kalder_count_split) / st.StageClearCount);
    set_backup_sram_modified();
  }
  inc(k.stage_count);
  inc(k.defeated_total, defeated);
  k.defeated_last = defeated;
  // Cleared after the stage average has read it, and for a rejected stage too, so the count does
  // not carry into the next stage.
  k.kalder_count_split = 0;
}
