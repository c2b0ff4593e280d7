// The team ranking exchange: two sync works side by side, each over a table
// of its own, one word a frame each way; the merge with its tie rule; and
// the task over the stored ranking.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memheap.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "core/task.h"
#include "io/backup.h"
#include "player/sync_ranking.h"

namespace {

RankingScore row(const char* a, const char* b, u32 points, u8 machine = 0) {
  RankingScore r{};
  std::strncpy(r.name[0], a, 8);
  std::strncpy(r.name[1], b, 8);
  r.points = points;
  r.state = 2;
  r.honor_num = 1;
  r.honor[0] = 34;
  for (int i = 1; i < 8; ++i) r.honor[i] = -1;
  r.machine[0] = machine;
  return r;
}

// A table of 20 rows, highest first, names from a prefix.
void fill_table(RankingScore* t, char prefix, u32 top, u32 step) {
  for (int i = 0; i < SYRD_ROWS; ++i) {
    char n[8] = {prefix, char('A' + i), 0};
    t[i] = row(n, "ZZ", top - step * u32(i));
  }
}

// One cabinet: its work and its stored ranking.
struct Cabinet {
  SyncRanking work;
  Ranking ranking{};
  int writes = 0;
  int seat = 0;
  static bool read(void* c, Ranking* out) {
    *out = static_cast<Cabinet*>(c)->ranking;
    return true;
  }
  static void write(void* c, const Ranking* in) {
    auto* cab = static_cast<Cabinet*>(c);
    cab->ranking = *in;
    ++cab->writes;
  }
  SyncRankingStore store() { return SyncRankingStore{this, read, write, seat, false}; }
  Cabinet(int s) : seat(s) {
    init_system_work();  // the frame rate the waits are counted in
    init_sync_ranking(&work);
  }
};

// One frame on both: each runs, then each takes the other's word, as the
// link carries one record a frame each way.
void exchange(Cabinet& a, Cabinet& b) {
  ctrl_sync_ranking(&a.work, a.store());
  ctrl_sync_ranking(&b.work, b.store());
  apply_sync_ranking(&b.work, a.work.sync_ranking_value);
  apply_sync_ranking(&a.work, b.work.sync_ranking_value);
}

bool tables_equal(const Cabinet& a, const Cabinet& b) {
  return std::memcmp(a.ranking.score_team, b.ranking.score_team, sizeof a.ranking.score_team) == 0;
}

// Frames until both tables are equal and both fetches are over.
int frames_to_agree(Cabinet& a, Cabinet& b, int limit = 4000) {
  for (int n = 1; n <= limit; ++n) {
    exchange(a, b);
    if (a.work.recv_mode == 0 && b.work.recv_mode == 0 && a.work.sync_intvl > 1000 && b.work.sync_intvl > 1000)
      return n;
  }
  return -1;
}

TEST(SyncRanking, DifferentTablesAgreeAfterOneTransferEachWay) {
  Cabinet a(0), b(1);
  fill_table(a.ranking.score_team, 'a', 100000, 1000);
  fill_table(b.ranking.score_team, 'b', 100500, 1000);
  const int n = frames_to_agree(a, b);
  ASSERT_GT(n, 0);
  EXPECT_NEAR(n, 60 + 810, 20) << "a second's wait, then 810 frames";
  EXPECT_TRUE(tables_equal(a, b));
  EXPECT_EQ(a.writes, 1);
  EXPECT_EQ(b.writes, 1);
  // The best 20 of both: b's rows are 500 above a's, so they alternate.
  EXPECT_EQ(std::strcmp(a.ranking.score_team[0].name[0], "bA"), 0);
  EXPECT_EQ(std::strcmp(a.ranking.score_team[1].name[0], "aA"), 0);
  EXPECT_EQ(a.work.sync_intvl, 18000) << "the next fetch in 300 s";
}

TEST(SyncRanking, IdenticalTablesGiveNoNewRowsAndNoSave) {
  Cabinet a(0), b(1);
  fill_table(a.ranking.score_team, 'a', 100000, 1000);
  b.ranking = a.ranking;
  ASSERT_GT(frames_to_agree(a, b), 0);
  EXPECT_EQ(a.writes, 0);
  EXPECT_EQ(b.writes, 0);
  RankingScore home[SYRD_ROWS];
  std::memcpy(home, a.ranking.score_team, sizeof home);
  EXPECT_EQ(marge_ranking_score(home, a.ranking.score_team, 0), 0);
  EXPECT_EQ(std::memcmp(home, a.ranking.score_team, sizeof home), 0);
}

TEST(SyncRanking, EqualPointsWithDifferentNamesOrderAlikeOnBothSeats) {
  RankingScore t0[SYRD_ROWS], t1[SYRD_ROWS];
  fill_table(t0, 'a', 100000, 1000);
  fill_table(t1, 'b', 100000, 1000);  // every row ties with the other table's
  RankingScore m0[SYRD_ROWS], m1[SYRD_ROWS];
  std::memcpy(m0, t0, sizeof m0);
  std::memcpy(m1, t1, sizeof m1);
  EXPECT_EQ(marge_ranking_score(m0, t1, 0), 10);
  EXPECT_EQ(marge_ranking_score(m1, t0, 1), 10);
  EXPECT_EQ(std::memcmp(m0, m1, sizeof m0), 0);
  EXPECT_EQ(std::strcmp(m0[0].name[0], "aA"), 0) << "seat 0's row first";
  // Names compare within their 8 bytes: a row without a terminator is a name all the same.
  RankingScore x = row("", "", 5000), y = row("", "", 5000);
  std::memset(x.name[0], 'Q', 8);
  std::memset(y.name[0], 'Q', 8);
  y.name[1][0] = 0;
  RankingScore home[SYRD_ROWS], away[SYRD_ROWS];
  fill_table(home, 'h', 900, 10);
  fill_table(away, 'w', 900, 10);
  home[0] = x;
  away[0] = y;
  EXPECT_EQ(marge_ranking_score(home, away, 0), 9) << "the same entry is not taken twice";
  EXPECT_EQ(std::memcmp(home[0].name[0], x.name[0], 8), 0);
  EXPECT_NE(std::memcmp(home[1].name[0], x.name[0], 8), 0);
}

TEST(SyncRanking, TiedEntriesHeldInAnotherOrderMergeWithoutADuplicate) {
  RankingScore home[SYRD_ROWS], away[SYRD_ROWS];
  fill_table(home, 'h', 100000, 1000);
  std::memcpy(away, home, sizeof away);
  const RankingScore p = row("P1", "P2", 200000), q = row("Q1", "Q2", 200000);
  home[0] = p;
  home[1] = q;
  away[0] = q;  // the same two, ties held the other way round
  away[1] = p;
  EXPECT_EQ(marge_ranking_score(home, away, 0), 0);
  int copies = 0;
  for (const RankingScore& r : home) copies += std::strcmp(r.name[0], "Q1") == 0;
  EXPECT_EQ(copies, 1);
}

TEST(SyncRanking, ATableChangedBetweenTheCrcsIsFetchedAgain) {
  Cabinet a(0), b(1);
  fill_table(a.ranking.score_team, 'a', 100000, 1000);
  fill_table(b.ranking.score_team, 'b', 100500, 1000);
  // Run until b is halfway through sending its table, then change it.
  int n = 0;
  while (!(b.work.send_mode == 5 && b.work.offset == 400) && n < 2000) {
    exchange(a, b);
    ++n;
  }
  ASSERT_LT(n, 2000);
  b.ranking.score_team[19].points = 1;  // bytes 760..799, not sent yet
  int retries_seen = 0;
  for (int i = 0; i < 3000 && !(a.work.recv_mode == 0 && a.work.sync_intvl > 1000); ++i) {
    const i32 before = a.work.retry;
    exchange(a, b);
    if (a.work.retry < before) ++retries_seen;
  }
  EXPECT_EQ(retries_seen, 1) << "the first transfer fails its check";
  EXPECT_EQ(a.work.recv_mode, 0);
  EXPECT_EQ(a.writes, 1);
  EXPECT_TRUE(tables_equal(a, b));
}

TEST(SyncRanking, UnsoundRowsAreAMismatch) {
  const struct {
    const char* what;
    void (*spoil)(RankingScore&);
  } cases[] = {
      {"state 0", [](RankingScore& r) { r.state = 0; }},
      {"state 3", [](RankingScore& r) { r.state = 3; }},
      {"six titles", [](RankingScore& r) { r.honor_num = 6; }},
      {"title 73", [](RankingScore& r) { r.honor[2] = 73; }},
      {"title -2", [](RankingScore& r) { r.honor[7] = -2; }},
      {"first name unterminated", [](RankingScore& r) { std::memset(r.name[0], 'X', 8); }},
      {"second name unterminated", [](RankingScore& r) { std::memset(r.name[1], 'X', 8); }},
  };
  EXPECT_TRUE(is_sync_row_sound(row("A", "B", 1)));
  RankingScore def = row("A", "B", 1);
  def.state = 0x82;
  EXPECT_TRUE(is_sync_row_sound(def)) << "a default team entry";
  for (const auto& c : cases) {
    RankingScore r = row("A", "B", 1);
    c.spoil(r);
    EXPECT_FALSE(is_sync_row_sound(r)) << c.what;
  }
  // A partner sending an unterminated name: fetched again, never stored.
  Cabinet a(0), b(1);
  fill_table(a.ranking.score_team, 'a', 100000, 1000);
  fill_table(b.ranking.score_team, 'b', 100500, 1000);
  std::memset(b.ranking.score_team[0].name[0], 'X', 8);
  for (int i = 0; i < 6000 && a.work.sync_intvl < 1000; ++i) exchange(a, b);
  EXPECT_EQ(a.writes, 0);
  EXPECT_EQ(a.work.retry, 0) << "five attempts, all refused";
}

TEST(SyncRanking, AChangeWordTakesTheFrameAndStartsAFetchAtOnce) {
  Cabinet a(0), b(1);
  for (int i = 0; i < 100; ++i) exchange(a, b);  // past the first fetch's request
  b.work.notify_updated = true;
  const i32 send_mode = b.work.send_mode;
  const u32 offset = b.work.offset;
  ctrl_sync_ranking(&b.work, b.store());
  EXPECT_EQ(b.work.sync_ranking_value, sync_word(SYRD_TAG_UPDATED, 0, 0));
  EXPECT_EQ(b.work.send_mode, send_mode) << "the sender does not advance";
  EXPECT_EQ(b.work.offset, offset);
  apply_sync_ranking(&a.work, b.work.sync_ranking_value);
  ctrl_sync_ranking(&a.work, a.store());
  EXPECT_EQ(a.work.sync_ranking_value, sync_word(SYRD_TAG_REQUEST, 0, 0));
  EXPECT_EQ(a.work.recv_mode, 3);
}

TEST(SyncRanking, WordsOutOfRangeAreIgnored) {
  Cabinet a(0);
  apply_sync_ranking(&a.work, sync_word(SYRD_TAG_TABLE, 800, 0x55));
  apply_sync_ranking(&a.work, sync_word(SYRD_TAG_CRC1, 4, 0x55));
  apply_sync_ranking(&a.work, sync_word(SYRD_TAG_CRC2, 0xFFFF, 0x55));
  EXPECT_EQ(a.work.crc1, 0u);
  EXPECT_EQ(a.work.crc2, 0u);
  for (bool m : a.work.recv_score) EXPECT_FALSE(m);
  apply_sync_ranking(&a.work, sync_word(SYRD_TAG_TABLE, 799, 0x55));
  EXPECT_TRUE(a.work.recv_score[799]);
  EXPECT_EQ(reinterpret_cast<const u8*>(a.work.score_team)[799], 0x55);
}

TEST(SyncRanking, TheTaskAnswersOnlyWhileItRuns) {
  // The task's work comes from the heap, which a test before may have closed.
  if (!mh_is_active()) init_heap_manager();
  init_system_work();
  init_task(nullptr, nullptr);
  EXPECT_FALSE(get_sync_ranking_value(nullptr));
  EXPECT_FALSE(set_sync_ranking_value(0x88000000));
  entry_task_sync_ranking();
  ctrl_task();
  EXPECT_TRUE(get_sync_ranking_value(nullptr));
  EXPECT_TRUE(set_sync_ranking_value(sync_word(SYRD_TAG_REQUEST, 0, 0)));
  u32 v = 0;
  ctrl_task();  // the request: no word
  ctrl_task();  // the first CRC byte
  ASSERT_TRUE(get_sync_ranking_value(&v));
  EXPECT_EQ(v >> 24, u32(SYRD_TAG_CRC1));
  dest_task();
}

TEST(SyncRanking, NothingIsSentOrReceivedInTheTestMode) {
  Cabinet a(0);
  SyncRankingStore quiet = a.store();
  quiet.silent = true;
  apply_sync_ranking(&a.work, sync_word(SYRD_TAG_REQUEST, 0, 0));
  for (int i = 0; i < 200; ++i) {
    ctrl_sync_ranking(&a.work, quiet);
    EXPECT_EQ(a.work.sync_ranking_value, 0u) << i;
  }
  EXPECT_EQ(a.work.recv_mode, 0);
}

}  // namespace
