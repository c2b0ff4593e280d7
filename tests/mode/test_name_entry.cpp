// Name entry against fake switches and fake link status words: the ring,
// the input rules, the decided name and the linked wait for the partner.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/system.h"
#include "mode/name_entry.h"
#include "mode/rank_sprites.h"

namespace {

// Two cabinets: the one running now and its partner.
struct Cabinet {
  u32 now = 0, trg = 0;
  u32 stat = 0x200;  // both are in the name-entry step
  std::string name = "(none)";
  std::vector<int> sounds;
  int progress = 0;
};
// Index c here pairs with work_[c] in the fixture, so one process can run both sides of a link.
Cabinet cab[2];
// Picks the cabinet the fakes answer for. The lambdas capture nothing and find their cabinet only
// through this, so it must be set before the code under test runs; frame() does that.
int cur = 0;
bool linked = false;
bool team_waiting = false;  // the game: the team's row still waits for the partner

// Starts from the default environment and replaces only the calls these tests steer or record; the
// others keep their default behaviour.
NameEntryEnv fake_env() {
  NameEntryEnv e = name_entry_default_env();
  e.switch_now = [] { return cab[cur].now; };
  e.switch_trg = [] { return cab[cur].trg; };
  e.is_comm_game = [] { return linked; };
  // Reads the other cabinet's word through 1 - cur. Without a link it answers false whatever that
  // word holds.
  e.is_comm_stat_others = [](u32 bits) { return linked && (cab[1 - cur].stat & bits) != 0; };
  // Bits accumulate: setting 0x400 leaves the initial 0x200 in place.
  e.set_comm_stat = [](u32 bits) { cab[cur].stat |= bits; };
  e.set_player_name = [](int, const char* n) { cab[cur].name = n; };
  e.request_sound = [](int code) {
    cab[cur].sounds.push_back(code);
    return true;
  };
  e.progress_game_sequence = [](int) {
    ++cab[cur].progress;
    return true;
  };
  e.is_team_waiting = [] { return team_waiting; };
  return e;
}

const char* const kFixtureWords[] = {"AB", "XYZ", "Q9"};

class NameEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    init_application(0, nullptr);
    init_system_work();
    cab[0] = cab[1] = Cabinet{};
    cur = 0;
    linked = false;
    team_waiting = false;
    env_ = fake_env();
    // The environment is installed by address, so it lives in the fixture and is in place before
    // the works are initialised. TearDown takes it out again after the works are destroyed.
    set_name_entry_env(&env_);
    set_ng_word_table(kFixtureWords, 3);
    for (NameEntryWork& w : work_) {
      w = NameEntryWork{};
      init_name_entry_work(&w);
    }
  }
  void TearDown() override {
    for (NameEntryWork& w : work_) dest_name_entry_work(&w);
    set_name_entry_env(nullptr);
    set_ng_word_table(nullptr, 0);
  }
  // Runs one frame of cabinet c. The trigger lasts for this call only, like a real press edge,
  // while a held stick in now stays until the test clears it.
  void frame(int c = 0, u32 trg = 0) {
    cur = c;
    cab[c].trg = trg;
    ctrl_name_entry_work(&work_[c]);
    cab[c].trg = 0;
  }
  void to_entry(int c = 0) {
    while (work_[c].state == NE_STATE_INTRO) frame(c);
  }
  // Gives up silently after 100 frames, so a test that depends on the ring's position checks
  // ring_index afterwards.
  void settle(int c = 0) {
    for (int i = 0; i < 100 && work_[c].ring_index != work_[c].ring_index_req; ++i) frame(c);
  }
  // Sets the position and the request alike, so the ring is at rest on the wanted entry and the
  // press needs no travel first.
  void press_at(int ring, int c = 0) {
    work_[c].ring_index = work_[c].ring_index_req = ring;
    frame(c, 0x100);
  }
  NameEntryEnv env_;
  NameEntryWork work_[2];
};

TEST_F(NameEntry, RingTableAndDirection) {
  EXPECT_EQ(ring_tbl[0], 'A');
  EXPECT_EQ(ring_tbl[54], ' ');
  EXPECT_EQ(ring_tbl[55], 8) << "delete";
  EXPECT_EQ(ring_tbl[56], 10) << "end";
  for (int i = 0; i < rank_spr::kFontNum; ++i) EXPECT_EQ(ring_tbl[i], rank_spr::font_tbl[i]);
  // The ring has 57 entries, and -1 means a rising index. Counted upwards with wrapping, a
  // distance up to 27 gives -1 and one from 28 gives 1: 55 to 0 is 2 steps up, so -1, while 30 to
  // 2 is 29 steps up, so 1. No distance at all gives -1.
  struct Case {
    int current, target, dir;
  } cases[] = {{0, 1, -1}, {0, 55, 1},  {0, 28, 1}, {0, 27, -1},  {55, 0, -1},
               {30, 2, 1}, {56, 0, -1}, {0, 56, 1}, {10, 10, -1}, {40, 13, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(get_ring_move_direction(c.current, c.target), c.dir) << c.current << " -> " << c.target;
}

TEST_F(NameEntry, ForbiddenWordsIgnoreSpacesAndUnderscores) {
  // The match is on the whole text, not on a part: ABC passes although it begins with the listed
  // AB.
  struct Case {
    const char* text;
    bool ng;
  } cases[] = {{"AB", true},  {"A B", true},   {"A_B", true}, {"_AB", true}, {"ABC", false},
               {"XYZ", true}, {"X_YZ", false}, {"Q9", true},  {"", false},   {"ZZZ", false}};
  for (const Case& c : cases) EXPECT_EQ(check_ng_word(c.text), c.ng) << c.text;
}

TEST_F(NameEntry, EmptyNameGivesQuestionMarks) {
  to_entry();
  frame(0, 0x1);  // start finishes at once
  EXPECT_GE(work_[0].state, NE_STATE_DECIDED);
  EXPECT_EQ(cab[0].name, "???");
  EXPECT_EQ(cab[0].sounds.back(), 0x1008C);
}

TEST_F(NameEntry, ForbiddenNameThroughTheRingGivesDashes) {
  to_entry();
  press_at(0);  // A
  // font_index can serve as a ring position because the ring begins with the font table's
  // characters in the same order.
  press_at(rank_spr::font_index('_'));
  press_at(1);  // B
  // The underscore takes up a place like a letter, though the word check skips it: A_B is three
  // characters and still matches AB.
  EXPECT_EQ(work_[0].index, 3);
  EXPECT_TRUE(work_[0].is_ring_move_force) << "after the third the ring turns to the end mark";
  settle();
  EXPECT_EQ(work_[0].ring_index, rank_spr::kRingEnd);
  frame(0, 0x100);
  EXPECT_EQ(cab[0].name, "---");
  EXPECT_NE(std::find(cab[0].sounds.begin(), cab[0].sounds.end(), 0x10011), cab[0].sounds.end());
}

TEST_F(NameEntry, WithThreeCharactersTheStickJumpsToDeleteOrEnd) {
  to_entry();
  // Three presses on C fill the name, and the last one sends the ring to the end mark by itself.
  for (int i = 0; i < 3; ++i) press_at(2);
  settle();
  ASSERT_EQ(work_[0].ring_index, rank_spr::kRingEnd);
  cab[0].now = 0x80;
  frame();
  EXPECT_EQ(work_[0].ring_index_req, rank_spr::kRingDelete);
  EXPECT_EQ(work_[0].ring_move_direction, 1);
  settle();
  cab[0].now = 0x40;
  frame();
  EXPECT_EQ(work_[0].ring_index_req, rank_spr::kRingEnd);
  EXPECT_EQ(work_[0].ring_move_direction, -1);
  cab[0].now = 0;
  settle();
  frame(0, 0x100);  // the end mark decides
  EXPECT_EQ(cab[0].name, "CCC");
}

TEST_F(NameEntry, StickStepsOneCharacterAndWraps) {
  to_entry();
  cab[0].now = 0x80;
  frame();
  EXPECT_EQ(work_[0].ring_index_req, 56) << "below 0 wraps to 56";
  // The stick is released first, so that no further step is requested while the ring travels to
  // 56.
  cab[0].now = 0;
  settle();
  EXPECT_EQ(work_[0].ring_index, 56);
  cab[0].now = 0x40;
  frame();
  EXPECT_EQ(work_[0].ring_index_req, 0) << "above 56 wraps to 0";
}

TEST_F(NameEntry, DeleteWithNoCharacterDoesNothing) {
  to_entry();
  press_at(rank_spr::kRingDelete);
  EXPECT_EQ(work_[0].index, 0);
  EXPECT_EQ(std::count(cab[0].sounds.begin(), cab[0].sounds.end(), 0x1008A), 0);
  press_at(0);
  press_at(rank_spr::kRingDelete);
  EXPECT_EQ(work_[0].index, 0);
  EXPECT_EQ(work_[0].name[0], 0);
  EXPECT_EQ(std::count(cab[0].sounds.begin(), cab[0].sounds.end(), 0x1008A), 1);
}

TEST_F(NameEntry, TimeOutKeepsTwoCharactersAndTicksThreeTimes) {
  to_entry();
  // Taken before any entry frame has run. The two presses below spend a frame each, and those
  // count towards the 1200.
  const int start = work_[0].counter;
  press_at(0);
  press_at(2);
  while (work_[0].state == NE_STATE_ENTRY) frame();
  EXPECT_EQ(cab[0].name, "AC");
  EXPECT_EQ(work_[0].counter - start + 1, 20 * 60) << "20 s of entry frames, the first included";
  EXPECT_EQ(std::count(cab[0].sounds.begin(), cab[0].sounds.end(), 0x1000F), 3);
}

TEST_F(NameEntry, LinkedCabinetsWaitForEachOther) {
  linked = true;
  to_entry(0);
  to_entry(1);
  frame(0, 0x1);  // cabinet 0 decides at once
  // Cabinet 1 gets frames but no input, so it stays in its entry and cabinet 0 has to go on
  // waiting.
  for (int i = 0; i < 30; ++i) {
    frame(0);
    frame(1);
  }
  EXPECT_TRUE(cab[0].stat & 0x400) << "its count block has ended";
  EXPECT_EQ(work_[0].state, NE_STATE_DECIDED) << "waits while the partner enters";
  EXPECT_TRUE(work_[0].is_waiting);
  EXPECT_TRUE(work_[0].wait_shown);
  EXPECT_EQ(cab[0].progress, 0);
  frame(1, 0x1);  // the partner decides
  for (int i = 0; i < 30; ++i) {
    frame(0);
    frame(1);
  }
  EXPECT_EQ(work_[0].state, NE_STATE_FINISHED);
  EXPECT_EQ(work_[1].state, NE_STATE_FINISHED);
  // Exactly one request each, however many of the 30 rounds are left after the finish.
  EXPECT_EQ(cab[0].progress, 1);
  EXPECT_EQ(cab[1].progress, 1);
}

// A partner of the team that has not reached its own entry (or whose link
// is down) holds a decided entry with the wait sign until the game lets it
// go, and for 30 s at most.
TEST_F(NameEntry, ADecidedEntryWaitsForTheTeamsPartnerAHalfMinuteAtMost) {
  cab[1].stat = 0;  // the partner is not in its entry
  // linked stays false in this test, so the status words play no part and only this flag can hold
  // the entry.
  team_waiting = true;
  to_entry(0);
  frame(0, 0x1);
  ASSERT_EQ(work_[0].state, NE_STATE_DECIDED);
  // 600 frames are 10 s, well inside the 30 s limit, so a finish here would be too early.
  for (int i = 0; i < 600; ++i) frame(0);
  EXPECT_EQ(work_[0].state, NE_STATE_DECIDED);
  EXPECT_TRUE(work_[0].wait_shown);
  EXPECT_EQ(cab[0].progress, 0);
  team_waiting = false;  // its entry has finished
  for (int i = 0; i < 60; ++i) frame(0);
  EXPECT_EQ(work_[0].state, NE_STATE_FINISHED);
  EXPECT_EQ(cab[0].progress, 1);

  work_[1] = NameEntryWork{};
  init_name_entry_work(&work_[1]);
  team_waiting = true;  // and it never comes
  to_entry(1);
  frame(1, 0x1);
  // The wait is measured from the frame of the decision. It must end between 1800 and 1860 frames
  // later; the loop's own bound of 2400 turns an endless wait into a failure instead of a hang.
  const int decided = work_[1].decide_count;
  while (work_[1].state != NE_STATE_FINISHED && work_[1].counter < decided + 40 * 60) frame(1);
  EXPECT_EQ(work_[1].state, NE_STATE_FINISHED);
  EXPECT_GE(work_[1].counter - decided, 30 * 60);
  EXPECT_LT(work_[1].counter - decided, 31 * 60);
}

}  // namespace
