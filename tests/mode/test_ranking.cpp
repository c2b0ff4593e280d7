// The ranking board: the window around the player's place, row contents
// and the 3D board's steps by its timer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/main.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/rank_sprites.h"
#include "mode/ranking.h"
#include "render/sprite.h"

namespace {

using namespace rank_spr;

class Ranking2 : public ::testing::Test {
 protected:
  // The board runs as a task, so the task system has to be up before a test calls start_ranking or
  // ctrl_task.
  void SetUp() override {
    init_application(0, nullptr);
    init_system_work();
    init_task(nullptr, nullptr);
  }
  // Ends any board a test left running and clears the sprites, so the next test starts from an
  // empty state.
  void TearDown() override {
    dest_task();
    reset_sprite();
  }
};

// Five rows are shown with the player's in the middle where possible, and the window is pushed
// back inside the 20 places at either end. Grade 10 asks for 8 to 12 and gets it, with the player
// on row 2. Grade 18 asks for 16 to 20, gets 15 to 19, and the player moves to row 3. Grade -1
// shows the top five with no row marked as the player's own.
TEST_F(Ranking2, WindowAroundTheRank) {
  struct Case {
    int grade, first, own_row;
  } cases[] = {{0, 0, 0},   {1, 0, 1},   {2, 0, 2},   {10, 8, 2},
               {17, 15, 2}, {18, 15, 3}, {19, 15, 4}, {-1, 0, -1}};
  for (const Case& c : cases) {
    RankingWork w{};
    // Each place has different points, so a row's points prove which place was copied into it.
    for (int i = 0; i < 20; ++i) w.ranking.score[i].points = u32(1000 - i);
    w.grade = c.grade;
    w.min_grade = c.grade - 2;
    w.max_grade = c.grade + 2;
    calc_disp_rank(&w);
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(w.base[i].flags & RANKB_OPEN) << c.grade << " row " << i;
      EXPECT_EQ(w.base[i].grade, c.first + i) << c.grade;
      EXPECT_EQ(w.base[i].score.points, u32(1000 - c.first - i));
      EXPECT_EQ((w.base[i].flags & RANKB_OWN) != 0, i == c.own_row) << c.grade << " row " << i;
    }
  }
}

TEST_F(Ranking2, RowSprites) {
  RankingScore s{};
  std::strcpy(s.name[0], "aB");
  s.machine[0] = 0x21;  // machine 1, colour 2
  // Filling with -1 marks all the emblem slots as empty.
  std::memset(s.honor, -1, sizeof s.honor);
  s.honor[0] = 0;
  s.honor[1] = 72;
  s.honor[3] = 73;  // outside the emblem table
  s.honor[4] = 5;
  RankRowPut p[32];
  int n = ranking_row_sprites(s, 0, p, 32);
  // Two letters, one machine and three emblems: slots 0, 1 and 4 draw, slot 2 is empty and slot 3
  // is out of range.
  ASSERT_EQ(n, 2 + 1 + 3);
  EXPECT_EQ(p[0].id, spr_name1p(54)) << "a lower-case letter shows as space";
  EXPECT_EQ(p[1].id, spr_name1p(1));
  EXPECT_FLOAT_EQ(p[1].x, 129);
  EXPECT_FLOAT_EQ(p[1].y, 123);
  EXPECT_EQ(p[2].id, 0x80169u);
  EXPECT_EQ(p[3].id, 0x800A5u);
  EXPECT_FLOAT_EQ(p[3].x, 407);
  EXPECT_EQ(p[4].id, spr_kun(72));
  // The x follows the slot number and not the count drawn so far: slot 4 stays at 515 though slots
  // 2 and 3 drew nothing.
  EXPECT_FLOAT_EQ(p[5].x, 407 + 26 * 4 + 4);
  // Stored machine and colour nibbles outside the table draw nothing.
  for (u8 m : {u8(0x03), u8(0x40), u8(0xFF)}) {
    s.machine[0] = m;
    // The letters and emblems remain; the machine's sprite alone drops out.
    EXPECT_EQ(ranking_row_sprites(s, 0, p, 32), 2 + 3) << int(m);
  }
  // The team list: both names, both emblems and the team mark.
  RankingScore t{};
  std::strcpy(t.name[0], "AB");
  std::strcpy(t.name[1], "CDE");
  t.machine[0] = 0x00;
  t.machine[1] = 0x32;
  std::memset(t.honor, -1, sizeof t.honor);
  n = ranking_row_sprites(t, 1, p, 32);
  // Five letters from the two names, two machines and the team mark make 8; the emptied honor
  // slots add nothing.
  ASSERT_EQ(n, 2 + 1 + 3 + 1 + 1);
  EXPECT_EQ(p[0].id, spr_name2p(0));
  EXPECT_FLOAT_EQ(p[1].x, 67 + 26);
  EXPECT_FLOAT_EQ(p[3].x, 165);
  EXPECT_FLOAT_EQ(p[3].y, 144);
  EXPECT_EQ(p[6].id, 0x80167u);
  EXPECT_FLOAT_EQ(p[6].x, 589);
  EXPECT_EQ(p[7].id, 0x80178u);
}

TEST_F(Ranking2, ShownPointsEndInZero) {
  for (u32 v : {0u, 9u, 10u, 1234567u, 9999999u}) {
    EXPECT_EQ(ranking_shown_points(v) % 10, 0u);
    // The last digit is cut off, not rounded: 9999999 shows as 9999990.
    EXPECT_EQ(ranking_shown_points(v), v - v % 10);
  }
  EXPECT_FLOAT_EQ(ranking_fade_in(74), 0);
  EXPECT_FLOAT_EQ(ranking_fade_in(80), 0.5f);
  EXPECT_FLOAT_EQ(ranking_fade_in(90), 1);
}

TEST_F(Ranking2, StartModes) {
  // An unknown mode starts no board.
  start_ranking(7);
  EXPECT_FALSE(is_ranking_active());
  start_ranking(1);
  ASSERT_NE(get_ranking_work(), nullptr) << "the init runs at once";
  EXPECT_EQ(get_ranking_work()->mode, 0);
  EXPECT_EQ(get_ranking_work()->st_mode, 1);
  endup_ranking();
  // The request to end is followed by one pass of the tasks before the board is checked to be
  // gone.
  ctrl_task();
  EXPECT_FALSE(is_ranking_active());
  start_ranking(0);
  int frames = 0;
  // The cap of 1000 turns a board that fails to end into a failed count instead of an endless
  // loop.
  while (is_ranking_active() && frames < 1000) {
    ctrl_task();
    ++frames;
  }
  EXPECT_EQ(frames, 300) << "the 2D board lasts 300 frames";
}

TEST_F(Ranking2, ThreeDStepsAtTheirTimers) {
  start_ranking(2);
  std::map<int, int> step_at;  // step -> timer when first seen
  RankingWork* w = get_ranking_work();
  ASSERT_NE(w, nullptr);
  int min_at_fade = -1;
  std::map<int, int> alone;  // timer -> the one rank shown
  while (is_ranking_active()) {
    ctrl_task();
    // Fetched again after each pass, because the board may have ended in it and the old pointer
    // must not be used then.
    w = get_ranking_work();
    if (!w) break;
    // The timer counts down, so the first sighting of a step has its highest value; later frames
    // of the same step must not overwrite it.
    if (!step_at.count(w->step)) step_at[w->step] = w->timer;
    if (w->step == 2 && min_at_fade < 0) min_at_fade = w->min_grade;
    if ((w->step == 5 || w->step == 8 || w->step == 11) && !alone.count(w->step)) {
      // The key is the step. In these three steps a single place is on show, in row 0, with row 1
      // closed.
      alone[w->step] = w->base[0].grade;
      EXPECT_FALSE(w->base[1].flags & RANKB_OPEN);
    }
  }
  EXPECT_EQ(step_at[1], 2680);
  EXPECT_EQ(step_at[2], 1900);
  EXPECT_EQ(step_at[5], 1800);
  // The 56-frame fade-outs from 1600 and 1240 run past 1560 and 1200: the
  // next place comes in as soon as the fade has ended.
  EXPECT_EQ(step_at[8], 1600 - 57);
  EXPECT_EQ(step_at[11], 1240 - 57);
  EXPECT_EQ(step_at[14], 400);
  EXPECT_EQ(min_at_fade, 3) << "the scroll stops at the fourth place";
  // Grades count from 0, so the places come in as third, second and first.
  EXPECT_EQ(alone[5], 2);
  EXPECT_EQ(alone[8], 1);
  EXPECT_EQ(alone[11], 0);
}

TEST_F(Ranking2, LinkedAttractShowsBothLists) {
  start_ranking(3);
  int frames = 0;
  bool team_seen = false;
  while (is_ranking_active() && frames < 6000) {
    ctrl_task();
    ++frames;
    // Collected over the whole run, since the team list is up for part of it; the work is null
    // once the board has ended.
    if (RankingWork* w = get_ranking_work()) team_seen |= w->st_mode == 1;
  }
  EXPECT_TRUE(team_seen);
  // The two lists run one after the other, 2800 frames each; 5600 stays below the loop's cap of
  // 6000.
  EXPECT_EQ(frames, 2 * 2800);
}

}  // namespace
