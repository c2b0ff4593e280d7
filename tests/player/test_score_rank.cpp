// The ranking position and update through the real backup module, and the
// honour titles.
#include <cstring>

#include "core/config.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/lbb.h"
#include "platform/smbus.h"
#include "player/player_query.h"
#include "score_env.h"

namespace {

// Declared ahead because the two-cabinet test calls it before its body appears.
void plain(Score& s);

class ScoreRank : public ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    board.reset();
    start_board();
  }
  void TearDown() override {
    stop_board();
    ScoreTest::TearDown();
  }
  // Kept apart from SetUp so that a test can stop the board and start it again midway. A failed
  // ASSERT here leaves only this function: gtest then skips the body after SetUp, but a test that
  // calls it directly carries on.
  static void start_board() {
    init_config();
    ASSERT_EQ(kxLibInit(nullptr), 0);
    ASSERT_EQ(kxEepromInit(), 0);
    kxBackupInit();
    init_backup();
  }
  // Shuts down in the reverse order of start_board, the backup first and the base library last.
  static void stop_board() {
    kxBackupExit();
    kxEepromExit();
    kxLibExit();
  }
  // Returns a copy, so a table taken before an update keeps its old rows for comparison.
  static Ranking ranking() {
    Ranking r{};
    get_backup_ranking(&r);
    return r;
  }
  fixtures::BoardEnv board;
};

TEST_F(ScoreRank, AnEqualScoreEntersBelowTheRowItEquals) {
  const Ranking r = ranking();
  rec(0).points = r.score[5].points + 9;  // read in tens: equal to row 5
  rec(0).total_hits = 321;
  EXPECT_EQ(check_score_ranking_position(0), 6);
  EXPECT_EQ(rec(0).ranking_mode, 0);
  EXPECT_EQ(rec(0).ranking_points, r.score[5].points);
  EXPECT_EQ(rec(0).ranking_hits, 321u);
  // An entry equal to the last row, index 19, would belong below it at 20, past the end of the
  // table, so the position is -1.
  rec(0).points = r.score[19].points;
  EXPECT_EQ(check_score_ranking_position(0), -1);
  EXPECT_FALSE(check_score_ranking());
  update_score_ranking();  // not ranked: untouched
  const Ranking after = ranking();
  EXPECT_EQ(0, std::memcmp(&r, &after, sizeof r));
}

TEST_F(ScoreRank, AnUpdateShiftsTheRowsAndSurvivesARestart) {
  const Ranking before = ranking();
  set_player_name(0, "ABCDEFGHIJ");
  set_player_machine(0, 3);
  set_player_machine_color(0, 1);
  rec(0).points = before.score[0].points + 100;
  ASSERT_TRUE(check_score_ranking());
  update_score_ranking();
  // The save has to come before the stop: after the restart init_backup runs again, and the rows
  // checked below are read only after that.
  ASSERT_EQ(save_user_backup(), 0);
  stop_board();
  platform::lbb_standin_reset();
  platform::smbus_standin_reset();
  start_board();
  const Ranking r = ranking();
  EXPECT_EQ(r.score[0].points, before.score[0].points + 100);
  // The ten letters are cut to seven, which leaves the last of the name's 8 bytes for the
  // terminator.
  EXPECT_STREQ(r.score[0].name[0], "ABCDEFG");
  // The machine sits in the low bits and its colour starts at bit 4, so machine 3 with colour 1 is
  // stored as 0x13.
  EXPECT_EQ(r.score[0].machine[0], 3 | 1 << 4);
  EXPECT_EQ(r.score[0].state, 1);
  EXPECT_EQ(r.score[0].honor_num, rec(0).honor_num);
  // Old row i - 1 is now row i, and the old row 19 has dropped out.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(r.score[i].points, before.score[i - 1].points) << i;
  EXPECT_EQ(0, std::memcmp(r.score_team, before.score_team, sizeof r.score_team));
}

TEST_F(ScoreRank, ALinkedGameWithAnUncountedPartnerWritesItAsUnknown) {
  set_game_link_enable(true);
  set_player_name(0, "ME");
  set_player_name(1, "YOU");
  rec(0).points = 3000000;
  rec(1).points = 9000000;  // not counted: the partner does not show 0x8 and 0x20
  ASSERT_TRUE(check_score_ranking());
  EXPECT_EQ(rec(0).ranking_mode, 1);
  EXPECT_EQ(rec(0).ranking_priority, 0);
  // Only the own 3000000 is ranked; adding the partner's points would have given 12000000.
  EXPECT_EQ(rec(0).ranking_points, 3000000u);
  update_score_ranking();
  const RankingScore& row = ranking().score_team[rec(0).ranking_position];
  EXPECT_STREQ(row.name[0], "ME");
  EXPECT_STREQ(row.name[1], "???");
  // The machine byte of an unknown partner is 0x20: machine 0, with 2 in the colour bits.
  EXPECT_EQ(row.machine[1], 0 | 2 << 4);
  EXPECT_EQ(row.state, 2);
}

TEST_F(ScoreRank, BothSeatsCountWhileTheGameHoldsThePartnerIn) {
  set_game_link_enable(true);
  set_current_player(1);
  // The higher seat takes priority, and a tie at 500 goes to seat 0, yet a tie at 0 gives 1.
  const struct { u32 a, b; int priority; } cases[] = {{500, 500, 0}, {400, 505, 1}, {0, 0, 1}};
  for (int team : {GAME_TEAM_IN, GAME_TEAM_CLEARED})
    for (auto c : cases) {
      get_game_mode_work()->team = team;
      rec(0).points = c.a;
      rec(1).points = c.b;
      check_score_ranking_position(1);
      EXPECT_EQ(rec(1).ranking_mode, 2);
      EXPECT_EQ(rec(1).ranking_priority, c.priority) << c.a << " " << c.b;
      // Each seat's points lose their units before the sum: 400 and 505 give 400 + 500 = 900.
      EXPECT_EQ(rec(1).ranking_points, c.a - c.a % 10 + c.b - c.b % 10);
    }
}

// Each cabinet judges the team's row again when it writes it, from what both
// hold by then: the partner, at its game over after clearing all, counts,
// with the name and points its record carried when its entry had ended, not
// those of the ending's first judgement. The two cabinets write one row.
TEST_F(ScoreRank, BothCabinetsWriteOneTeamRowWithThePartnersFinalNameAndPoints) {
  set_game_link_enable(true);
  get_game_mode_work()->team = GAME_TEAM_CLEARED;
  linkpeer::link(0x8 | 0x100000, 0x8 | 0x100000 | 0x100 | 0x200 | 0x400);
  // Both passes start from this same table. Without putting it back, the second cabinet would meet
  // the first one's row already entered, and its own equal score would go below it.
  const Ranking start = ranking();
  const char* const final_name[2] = {"ANN", "BOB"};
  const u32 final_points[2] = {3000005, 2000507};
  RankingScore row[2];
  for (int me = 0; me < 2; ++me) {
    set_backup_ranking(&start);
    set_current_player(me);
    const int partner = 1 - me;
    for (int i = 0; i < 2; ++i) {
      plain(rec(i));
      rec(i).total_hits = u32(300 + i);
      rec(i).combo_max = 25;
      rec(i).points = final_points[i];
      set_player_machine(i, i);
    }
    // The ending's judgement: the partner's entry has not begun.
    set_player_name(0, "");
    set_player_name(1, "");
    // The partner is 500 short at this point. For cabinet 0 that is 2000007, so a row written from
    // the first judgement would hold 5000000 instead of 5000500.
    rec(partner).points = final_points[partner] - 500;
    ASSERT_TRUE(check_score_ranking()) << me;
    // Both entries done: the own name, the partner's last record.
    set_player_name(me, final_name[me]);
    set_player_name(partner, final_name[partner]);
    rec(partner).points = final_points[partner];
    update_score_ranking();
    ASSERT_GE(rec(me).ranking_position, 0);
    // The position is read after the update, which judges again and may move the entry.
    row[me] = ranking().score_team[rec(me).ranking_position];
  }
  EXPECT_STREQ(row[0].name[0], "ANN");
  EXPECT_STREQ(row[0].name[1], "BOB");
  // Units go per seat before adding. Adding first would give 5000512, which read in tens is
  // 5000510 and not 5000500.
  EXPECT_EQ(row[0].points, 3000000u + 2000500u);
  EXPECT_EQ(row[0].downed, 601u);
  EXPECT_EQ(row[0].state, 2);
  EXPECT_EQ(0, std::memcmp(&row[0], &row[1], sizeof row[0])) << "one row on both";
}

// A record with no title earned in solo play.
void plain(Score& s) {
  // These values keep the solo titles away, and a test then changes the field whose title it
  // wants: kdx_use 0, for instance, earns title 12. The hits, the combo and the points are not set
  // here, so the caller has to set those it depends on.
  s.ranking_mode = 0;
  s.kdx_use = 1;
  s.fld_hits = 1;
  s.lost_pln = 1;
  s.continue_num = 2;
  s.useless_blt = 20;
  s.playtime_rank = 3;
}

TEST_F(ScoreRank, SoloSlotsKeepTheirGroupsAndStopAtFive) {
  Score& s = rec(0);
  plain(s);
  calc_score_honor(0);
  EXPECT_EQ(s.honor_num, 0);
  s.total_hits = 700;  // title 1
  s.kdx_use = 0;       // 12
  s.fld_hits = 0;      // 19
  TrailInfo& t = get_game_mode_work()->obs.trail;
  t.past = 4;
  t.stage[0].stat = 0x40;
  for (int i = 1; i < 4; ++i) t.stage[i].stat = 0x20;  // 25
  calc_score_honor(0);
  // The groups have fixed places, and an empty one still takes up its slot as -1. Titles 1, 12 and
  // 19 land in slots 0, 3 and 4, so 25 comes after the fifth slot and is dropped although only
  // three titles were given.
  const i8 want[8] = {1, -1, -1, 12, 19, -1, -1, -1};
  i8 got[8];
  EXPECT_EQ(get_score_honor(0, got), 3);
  EXPECT_EQ(0, std::memcmp(want, got, 8));
  EXPECT_EQ(get_score_honor(0, nullptr), 0);
}

TEST_F(ScoreRank, TeamTitlesInModeTwo) {
  set_game_link_enable(true);
  // Hits are judged as a sum: 430 + 420 = 850 and 700 + 100 = 800 both earn title 32, while 100 +
  // 150 = 250 does not.
  const struct {
    u32 hits_a, hits_b, combo_a, combo_b, cont_a, cont_b;
    bool joined;
    std::vector<int> titles;
  } cases[] = {
      // the sum of hits, both combos, both continues of 0 and the hit difference
      {430, 420, 45, 41, 0, 0, false, {32, 35, 46, 49}},
      {100, 150, 25, 5, 1, 1, false, {57}},
      {100, 150, 25, 12, 1, 1, true, {37}},  // a joined game: the pair rules are off
      {700, 100, 10, 10, 7, 8, false, {32, 37, 42, 50}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 2; ++i) {
      plain(rec(i));
      rec(i).ranking_mode = 2;
      rec(i).stgclear_win = u32(3 + i * 5);  // apart by 5, none at 0
    }
    rec(0).total_hits = c.hits_a;
    rec(1).total_hits = c.hits_b;
    rec(0).combo_max = c.combo_a;
    rec(1).combo_max = c.combo_b;
    rec(0).continue_num = c.cont_a;
    rec(1).continue_num = c.cont_b;
    rec(0).useless_blt = rec(1).useless_blt = 50;
    rec(0).fld_hits = rec(1).fld_hits = 1;
    u32& flag = get_game_mode_work()->flag;
    // The flag word is shared by all cases, so it must be cleared as well as set, or the joined
    // case would carry over into the one after it. The other bits are kept.
    flag = c.joined ? flag | GMF_LINK_JOINED : flag & ~u32(GMF_LINK_JOINED);
    calc_score_honor(0);
    std::vector<int> got;
    // Empty slots are skipped, so the expected lists give the titles in slot order without gaps.
    for (int k = 0; k < 5; ++k)
      if (rec(0).honor[k] >= 0) got.push_back(rec(0).honor[k]);
    EXPECT_EQ(got, c.titles) << c.hits_a << " " << c.hits_b;
    EXPECT_EQ(rec(0).honor_num, i8(c.titles.size()));
  }
}

TEST_F(ScoreRank, ARankingRowKeepsFiveTitles) {
  Score& s = rec(0);
  plain(s);
  s.total_hits = 900;
  s.combo_max = 120;
  s.playtime_rank = 0;
  s.continue_num = 12;
  s.useless_blt = 400;
  s.kdx_use = 0;
  s.fld_hits = 0;
  s.points = 5000000;
  // No call to calc_score_honor is needed here: the ranking check works out the titles itself.
  ASSERT_TRUE(check_score_ranking());
  EXPECT_EQ(s.honor_num, 5);
  // Seven fields are set to earn a title, but the first five slots are already full, so 12 from
  // kdx_use and 19 from fld_hits are left out.
  const i8 want[5] = {0, 3, 6, 9, 10};
  EXPECT_EQ(0, std::memcmp(want, s.honor, 5));
  EXPECT_EQ(s.honor[5], -1);
  update_score_ranking();
  const RankingScore& row = ranking().score[s.ranking_position];
  EXPECT_EQ(row.honor_num, 5);
  EXPECT_EQ(0, std::memcmp(want, row.honor, 5));
  EXPECT_EQ(row.honor[5], -1);
}

}  // namespace
