// Points, caps, the combo, the stage winner, the star rating and the adders'
// refusals.
#include "player/kalder.h"
#include "score_env.h"

namespace {

TEST_F(ScoreTest, PointsAreCappedAndReadInTens) {
  rec(0).points = 9999995;
  rec(0).split_points = 9999995;
  rec(0).combo = 9;
  rec(0).combo_timer = 50;
  add_score_combo(0, false);  // the tenth step: 5,000
  // 9,999,995 + 5,000 is held at 9,999,999. The getters drop the last digit, which gives
  // 9,999,990.
  EXPECT_EQ(rec(0).points, 9999999u);
  EXPECT_EQ(rec(0).split_points, 9999999u);
  EXPECT_EQ(get_score(0), 9999990);
  EXPECT_EQ(get_score_split_points(-1), 9999990);
}

TEST_F(ScoreTest, ComboBonusByCount) {
  // The bonus goes with certain counts and not with every tenth one: 70, 220 and 960 earn nothing
  // between counts that do. 999 has its own bonus although it is no multiple of ten.
  const struct { u32 count, bonus; } cases[] = {
      {2, 0},       {10, 5000},   {20, 5000},   {60, 5000},   {70, 0},      {80, 15000},
      {100, 15000}, {200, 15000}, {220, 0},     {250, 50000}, {300, 50000}, {950, 50000},
      {960, 0},     {999, 100000}};
  for (auto c : cases) {
    // Clearing the points leaves the bonus of this one step as the whole total.
    rec(0).points = 0;
    rec(0).combo = c.count - 1;
    add_score_combo(0, true);
    EXPECT_EQ(rec(0).combo, c.count);
    EXPECT_EQ(rec(0).points, c.bonus) << c.count;
  }
}

TEST_F(ScoreTest, TheWindowRestartsAfter120IdleFramesAndEndsAtTheCap) {
  // The nine gaps add up to 900 frames but none reaches 120, so the combo lives only if each hit
  // restarts the window.
  for (int i = 0; i < 9; ++i) {
    add_score_combo(0, true);
    frames(100);
  }
  add_score_combo(0, true);
  EXPECT_EQ(rec(0).combo, 10u);
  EXPECT_EQ(rec(0).points, 5000u);
  frames(120);
  EXPECT_EQ(rec(0).combo, 0u);
  EXPECT_EQ(rec(0).combo_max, 10u);
  add_score_combo(0, true);
  EXPECT_EQ(rec(0).combo, 1u);
  // The new combo starts from 1 and takes nothing from the 5,000 already earned.
  EXPECT_EQ(rec(0).points, 5000u);

  rec(0).combo = 998;
  add_score_combo(0, true);
  // Step 999 adds 100,000 to the 5,000 from before.
  EXPECT_EQ(rec(0).points, 105000u);
  add_score_combo(0, true);  // past the cap: the combo ends on the next pass
  EXPECT_EQ(rec(0).combo, 999u);
  frames(1);
  EXPECT_EQ(rec(0).combo, 0u);
  EXPECT_EQ(rec(0).combo_max, 999u);
}

TEST_F(ScoreTest, TheWindowHoldsInKalderModeAndASingleHitIsNoCombo) {
  add_score_combo(0, true);
  get_player(0)->flag.kalder = 1;
  // 300 frames is far more than the window of 120, so nothing but the flag can be keeping the
  // combo.
  frames(300);
  EXPECT_EQ(rec(0).combo, 1u);
  get_player(0)->flag.kalder = 0;
  frames(121);
  EXPECT_EQ(rec(0).combo, 0u);
  // A count of 1 that runs out is not entered as a best combo.
  EXPECT_EQ(rec(0).combo_max, 0u);
}

TEST_F(ScoreTest, TripBonus) {
  get_player(0)->speed_ratio = 1.0f;
  calc_score_for_trip(0);
  EXPECT_EQ(rec(0).points, 7u);
  get_player(0)->speed_ratio = 0.0f;
  calc_score_for_trip(0);
  // The points add up over the calls: 7 at ratio 1, then 2 more at ratio 0.
  EXPECT_EQ(rec(0).points, 9u);
  get_player(0)->speed_ratio = -0.2f;  // v = 40 earns nothing
  calc_score_for_trip(0);
  EXPECT_EQ(rec(0).points, 9u);
}

TEST_F(ScoreTest, AddersChangeOnlyThisSeatWhileTheTaskRuns) {
  // The partner's record is not changed by this seat's adders, even with the task running.
  add_score_points(1, 100);
  add_score_hits(1);
  // Clamping comes before the seat check, so 5 is refused as the partner and not credited to seat
  // 0.
  add_score_kdx_use(5);  // clamped to seat 1, the partner
  EXPECT_EQ(rec(1).points, 0u);
  EXPECT_EQ(rec(1).hits, 0u);
  EXPECT_EQ(rec(1).kdx_use, 0u);
  add_score_hits(-1);
  add_score_vulcan_hits(0);
  add_score_lost_pln(-7);  // clamped to seat 0, this seat
  EXPECT_EQ(rec(0).total_hits, 1u);
  EXPECT_EQ(rec(0).vulcan_hits, 1u);
  EXPECT_EQ(rec(0).lost_pln, 1u);
  // The hit count has its own cap of 9999 and stays there.
  rec(0).hits = 9999;
  add_score_hits(0);
  EXPECT_EQ(rec(0).hits, 9999u);

  // Closing takes effect on the next pass, so ctrl_task() must run before the task counts as gone.
  close_task(find_task_tid(TID_SCORE));
  ctrl_task();
  EXPECT_FALSE(is_score_task_active());
  add_score_points(0, 100);
  countup_score_enemies(0);
  EXPECT_EQ(rec(0).points, 0u);
  EXPECT_EQ(rec(0).enemies, 0u);
  // The record itself still holds 500; the getters answer 0 because no task is running.
  rec(0).points = 500;
  EXPECT_EQ(get_score(0), 0);
  EXPECT_EQ(get_score_total_hits(0), 0);
}

TEST_F(ScoreTest, SplitAndReset) {
  add_score_points(0, 30);
  split_score(0);
  add_score_points(0, 40);
  EXPECT_EQ(rec(0).points, 70u);
  // The split keeps the 30 it was taken at, while the 40 added afterwards goes to the total alone.
  EXPECT_EQ(rec(0).split_points, 30u);
  set_game_level(4);
  reset_score_split(0);
  EXPECT_EQ(rec(0).split_points, 0u);
  EXPECT_FALSE(rec(0).split_flag);
  // Starting a new split notes the current level in the record.
  EXPECT_EQ(rec(0).game_level, 4);
}

TEST_F(ScoreTest, StageWinner) {
  EXPECT_EQ(judge_score_split_winner(), 0);  // not linked: this seat
  set_game_link_enable(true);
  linkpeer::link(0x8 | 0x20, 0x8 | 0x20);  // both in the game loop
  ASSERT_TRUE(is_game_link_ingame());
  set_current_player(1);
  // A draw is decided by the amount: with seat 1 set as the current player, 0 to 0 gives 1, but 50
  // to 50 gives seat 0.
  const struct { u32 a, b; int winner; } cases[] = {{0, 0, 1}, {50, 50, 0}, {50, 60, 1}, {70, 60, 0}};
  for (auto c : cases) {
    rec(0).split_points = c.a;
    rec(1).split_points = c.b;
    EXPECT_EQ(judge_score_split_winner(), c.winner) << c.a << " " << c.b;
  }
}

TEST_F(ScoreTest, CommScoreCarriesTheSevenLinkedWords) {
  rec(0).points = 1;
  rec(0).kdx_use = 9;
  rec(0).playtime_rank = 4;
  CommScore cs{};
  ASSERT_TRUE(get_comm_score(0, &cs));
  EXPECT_EQ(cs.points, 1u);
  EXPECT_EQ(cs.kdx_use, 9u);
  EXPECT_EQ(cs.playtime_rank, 4);
  EXPECT_FALSE(get_comm_score(0, nullptr));
  // The partner's record takes values only in a linked game, so the same call is refused here and
  // accepted once the game is no longer single.
  EXPECT_FALSE(set_comm_score(1, &cs));  // no partner: a single game
  get_game_mode_work()->flag |= GMF_OPEN;
  get_game_mode_work()->entry_count = 2;
  set_game_link_enable(true);
  linkpeer::link(0x8, 0x1 | 0x8);
  ASSERT_FALSE(is_game_single());
  ASSERT_TRUE(set_comm_score(1, &cs));
  EXPECT_EQ(rec(1).points, 1u);
  // The struct carried 9, but this word is not stored from it; the partner's count arrives through
  // the separate request sequence.
  EXPECT_EQ(rec(1).kdx_use, 0u);  // by request only
}

TEST_F(ScoreTest, StarRaiseLowerResetAndThePartnersLevel) {
  EXPECT_FALSE(change_score_star_state(4, 1));
  // State 1 raises the level, 2 lowers it and 3 resets it to 0, with 6 and 0 as the limits.
  const struct { int level, stat, num, after; } cases[] = {
      {2, 1, 1, 3}, {5, 1, 1, 6}, {6, 1, 1, 6}, {4, 2, 1, 3}, {0, 2, 1, 0}, {3, 3, 0, 0}};
  for (auto c : cases) {
    set_game_level(c.level);
    ASSERT_TRUE(change_score_star_state(c.stat, u32(c.num)));
    frames(1);
    EXPECT_EQ(get_game_level(), c.after) << c.level << " " << c.stat;
    // A raise at 6 or a lowering at 0 cannot be carried out and stays waiting, which is why the
    // loop clears the state before the next row.
    const bool pending = c.after == c.level && c.stat != 3;
    EXPECT_EQ(work()->current->star_stat, pending ? c.stat : 0);
    change_score_star_state(0, 0);
  }
  // The level has ended at 0, yet the record holds 6, the highest one reached.
  EXPECT_EQ(rec(0).game_level, 6);

  linkpeer::link(0x8, 0x8 | 0x1000000);
  // The partner's level replaces the own one on the next pass: 5 becomes 2.
  linkpeer::peer().game_level = 2;
  set_game_level(5);
  frames(1);
  EXPECT_EQ(get_game_level(), 2);
}

}  // namespace
