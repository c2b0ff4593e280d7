// The result task against a fake game: slots, grades, the level change by
// hit rate, the rank-in class, banners, number positions and the route map.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "mode/result.h"
#include "render/aetctrl.h"
#include "render/sprite.h"

namespace {

// The lambdas of fake_env read this one global and capture nothing, so a test may change a field
// at any point, even between two frames of a running result. SetUp assigns a fresh Fake, so the
// defaults here are what a test gets when it sets nothing: one player, level 5, a scene still
// running.
struct Fake {
  int pid = 0;
  bool link = false, single = true, acceptable = false, clear_all = false, absolute = false;
  int level = 5;
  int clear_level = 0;
  RtScore seat[2] = {};
  u32 playtime = 0;
  bool have_trail = true, have_comm_trail = true;
  TrailInfo trail{}, comm_trail{};
  Ranking ranking{};
  int autoscene = 1;
  std::vector<int> star;  // change_score_star_state requests
  std::vector<int> sounds;
  // Starts at -1, which is no grade: the grades in these tests run from 0 to 5.
  int playtime_rank = -1;
  int machine = 0, color = 0;
} fake;

// Begins with the default table and replaces the entries the tests steer or watch; an entry not
// set here keeps its default.
ResultEnv fake_env() {
  ResultEnv e = result_default_env();
  e.get_current_player = [] { return fake.pid; };
  e.get_score = [](int s) { return int(fake.seat[s].pts); };
  e.get_score_split_points = [](int s) { return int(fake.seat[s].split_pts); };
  e.get_score_hits = [](int s) { return int(fake.seat[s].hits); };
  e.get_score_total_hits = [](int s) { return int(fake.seat[s].total_hits); };
  e.get_score_combo_max = [](int s) { return int(fake.seat[s].combo_max); };
  e.get_score_enemies = [](int s) { return int(fake.seat[s].ene); };
  e.get_obs_playtime_total = [] { return fake.playtime; };
  e.get_obs_clear_level = [] { return fake.clear_level; };
  // Answers the trail's `past`, or -1 with *t left untouched when there is no trail.
  e.get_obs_trail_info = [](TrailInfo* t) {
    if (!fake.have_trail) return -1;
    *t = fake.trail;
    return int(fake.trail.past);
  };
  e.get_comm_trail_info = [](TrailInfo* t) {
    if (fake.have_comm_trail) *t = fake.comm_trail;
    return fake.have_comm_trail;
  };
  e.is_game_link_mode = [] { return fake.link; };
  e.is_game_single = [] { return fake.single; };
  e.is_comm_game_acceptable = [] { return fake.acceptable; };
  e.is_game_clear_all = [] { return fake.clear_all; };
  e.is_game_disable_mask = [](int) { return false; };
  e.is_stage_absolute_now = [] { return fake.absolute; };
  e.get_game_level = [] { return fake.level; };
  // Records the requested change alone; the second argument is dropped. Here 1 raises the level
  // and 2 lowers it.
  e.change_score_star_state = [](int stat, u32) {
    fake.star.push_back(stat);
    return true;
  };
  e.set_score_playtime_rank = [](int, int r) { fake.playtime_rank = r; };
  e.get_backup_ranking = [](Ranking* r) {
    *r = fake.ranking;
    return 0;
  };
  e.check_autoscene = [] { return fake.autoscene; };
  e.get_player_machine = [] { return fake.machine; };
  e.get_player_machine_color = [] { return fake.color; };
  e.request_sound = [](int code) {
    fake.sounds.push_back(code);
    return true;
  };
  return e;
}

// Runs the real task system with only the result's surroundings faked. The order in SetUp matters:
// the fake is reset and installed before the task is entered, and one ctrl_task pass then opens
// the task, because start_result answers 0 until that pass has run.
class Result : public ::testing::Test {
 protected:
  void SetUp() override {
    init_application(0, nullptr);
    init_system_work();
    fake = Fake{};
    env_ = fake_env();
    set_result_env(&env_);
    init_task(nullptr, nullptr);
    entry_task_result(0);
    ctrl_task();
  }
  // The tasks are destroyed while the fake is still installed, and only then is the pointer to
  // env_ withdrawn, before the member itself goes away.
  void TearDown() override {
    dest_task();
    set_result_env(nullptr);
    reset_sprite();
  }
  // Runs n passes of the tasks. The sprites are reset before each pass and not after it, so what
  // the last pass leaves is still there when a test calls display_task or reads the queue.
  static void frames(int n) {
    for (int i = 0; i < n; ++i) {
      reset_sprite();
      ctrl_task();
    }
  }
  // Each pair is a stage id and its status byte. `past` is passed apart from the entries because
  // the two can differ: five entries with past 4 mean the fifth is still being flown, with past 5
  // that it is finished.
  static void set_trail(TrailInfo* t, std::vector<std::pair<int, int>> entries, int past) {
    *t = TrailInfo{};
    for (size_t k = 0; k < entries.size(); ++k)
      t->stage[k] = TrailStage{i8(entries[k].first), u8(entries[k].second)};
    t->past = i8(past);
  }
  ResultEnv env_;
};

// Fills seat 0 only and leaves the rest zero. The grade functions take such a work directly, so
// these tests need no started slot.
ResultWork work_of(int kind, int nw_stat, u32 total_hits, u32 combo, u32 time) {
  ResultWork w{};
  w.type = kind;
  w.nw_stat = nw_stat;
  w.score[0].total_hits = total_hits;
  w.score[0].combo_max = combo;
  w.score[0].time = time;
  return w;
}

// A shorter time earns a lower grade number, and a time equal to a limit already belongs to the
// next grade: 190 s is 190 * 60 = 11400 frames and gives 1, while 11399 gives 0. For kind 5 a
// non-zero clear level allows more time: 600 s is grade 1 there but grade 2 at clear level 0.
TEST_F(Result, TimeGradesByKindLinkAndClearLevel) {
  struct Case {
    int kind, nw_stat, clear_level;
    u32 frames;
    int grade;
  } cases[] = {
      {1, 0, 0, 11400, 1},     // exactly 190 s
      {1, 0, 0, 11399, 0},     // one frame less
      {1, 0, 0, 340 * 60, 5},  // 340 s
      {1, 0, 0, 400 * 60, 5},
      {1, 0, 0, 339 * 60, 4},
      {1, 2, 0, 11399, 0},  // the linked row has the same times
      {2, 0, 0, 370 * 60 - 1, 0},
      {2, 0, 0, 370 * 60, 1},
      {5, 0, 0, 550 * 60 - 1, 0},
      {5, 0, 1, 550 * 60, 0},  // a non-zero clear level uses the fourth column
      {5, 0, 1, 600 * 60, 1},
      {5, 0, 0, 600 * 60, 2},
      {3, 0, 0, 0, 5},  // kinds without grades
      {1, 3, 0, 0, 5},  // an out-of-range link status
  };
  for (const Case& c : cases) {
    // The clear level is not part of the work; the grade function asks the environment for it, so
    // it has to be set before the call.
    fake.clear_level = c.clear_level;
    ResultWork w = work_of(c.kind, c.nw_stat, 0, 0, c.frames);
    EXPECT_EQ(check_result_time_rank(&w, 0), c.grade) << c.kind << " " << c.frames;
    EXPECT_EQ(fake.playtime_rank, c.grade) << "the time grade is stored";
  }
}

// Here more is better and reaching a limit earns the better grade: for kind 1 alone, 300 downs
// give 0 and 299 give 1. With a link status of 1 or 2 the best down grade needs half as many: 150
// for 300 in kind 1, 300 for 600 in kind 2, 400 for 800 in kind 5.
TEST_F(Result, DownAndComboGradesPerRow) {
  struct Case {
    int kind, nw_stat;
    u32 value;
    int down, combo;
  } cases[] = {
      {1, 0, 300, 0, 0}, {1, 0, 299, 1, 0}, {1, 0, 80, 4, 0},  {1, 0, 79, 4, 1},  {1, 0, 0, 5, 5},
      {1, 1, 150, 0, 0}, {1, 1, 149, 1, 0}, {1, 1, 29, 5, 1},  {2, 0, 600, 0, 0}, {2, 0, 599, 1, 0},
      {2, 2, 300, 0, 0}, {5, 0, 800, 0, 0}, {5, 0, 799, 1, 0}, {5, 0, 99, 5, 1},  {5, 1, 40, 5, 0},
      {5, 1, 39, 5, 1},  {5, 1, 400, 0, 0},
  };
  for (const Case& c : cases) {
    // One value serves as both the total hits and the longest combo, so each row checks two
    // separate limit tables.
    ResultWork w = work_of(c.kind, c.nw_stat, c.value, c.value, 0);
    EXPECT_EQ(check_result_down_rank(&w, 0), c.down) << c.kind << "/" << c.nw_stat << " " << c.value;
    EXPECT_EQ(check_result_combo_rank(&w, 0), c.combo) << c.kind << "/" << c.nw_stat << " " << c.value;
  }
}

// The answer is 0 for no change, 1 for up and 2 for down. The rate that raises the level is 0.5,
// or 0.8 when linked, or 0.3 on an absolute stage; the last row shows that an absolute stage keeps
// its low limit when linked, since 0.5 still raises. Falling short lowers level 6 but leaves level
// 5 alone.
TEST_F(Result, HitRateLevelChange) {
  struct Case {
    float rate;
    bool absolute, linked;
    int level, change;
  } cases[] = {
      {0.49f, false, false, 6, 2}, {0.49f, false, false, 5, 0}, {0.5f, false, false, 5, 1},
      {0.5f, false, false, 9, 1},  {0.29f, true, false, 6, 2},  {0.3f, true, false, 1, 1},
      {0.79f, false, true, 3, 0},  {0.8f, false, true, 3, 1},   {0.5f, true, true, 3, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(result_level_change(c.rate, c.absolute, c.linked, c.level), c.change)
        << c.rate << " " << c.level;
}

// 49 hits of 100 enemies is a rate of 0.49, kept in the work as the whole percentage 49. The list
// of requests is compared as a whole, so asking twice in one result would fail as surely as asking
// for the wrong change.
TEST_F(Result, StageClearAsksTheLevelChangeOnceWithItsHitRate) {
  fake.seat[0].hits = 49;
  fake.seat[0].ene = 100;
  fake.level = 6;
  ASSERT_EQ(start_result(0), 1);
  frames(1);
  EXPECT_EQ(fake.star, std::vector<int>{2}) << "0.49 at level 6 lowers the level";
  ResultWork* w = get_result_work(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->score[0].rate, 49u);
  // Ending a result only marks it; the next pass frees its slot. Without that frame the second
  // start_result(0) would be refused as a duplicate kind.
  endup_result(0);
  frames(1);
  fake.star.clear();
  fake.seat[0].hits = 50;
  ASSERT_EQ(start_result(0), 1);
  frames(1);
  EXPECT_EQ(fake.star, std::vector<int>{1}) << "0.5 raises it";
}

// With no enemies there is nothing to divide by, so both the stored percentage and the fraction
// must come out as zero even though hits were scored.
TEST_F(Result, ZeroEnemiesGiveRateZero) {
  fake.seat[0].hits = 7;
  ResultWork w{};
  w.pid = 0;
  init_result_score_param(&w);
  EXPECT_EQ(w.score[0].rate, 0u);
  EXPECT_EQ(result_hit_rate(&w), 0.0f);
}

// In each initializer the third value is the hits and the seventh the enemies. Both seats are
// measured against the larger count, 90: seat 0 gets 30 * 100 / 90 = 33 and seat 1 gets 45 * 100 /
// 90 = 50. The play time is shared, so seat 1 carries it too.
TEST_F(Result, TeamCaptureTakesTheLargerEnemyCount) {
  fake.seat[0] = RtScore{100, 10, 30, 40, 5, 0, 60, 0};
  fake.seat[1] = RtScore{200, 20, 45, 50, 6, 0, 90, 0};
  fake.playtime = 1234;
  ResultWork w{};
  w.nw_stat = 2;
  init_result_score_param(&w);
  EXPECT_EQ(w.score[0].ene, 90u);
  EXPECT_EQ(w.score[1].ene, 90u);
  EXPECT_EQ(w.score[0].rate, 33u);
  EXPECT_EQ(w.score[1].rate, 50u);
  EXPECT_EQ(w.score[1].time, 1234u);
  EXPECT_FLOAT_EQ(result_hit_rate(&w), 75.0f / 90.0f) << "a team stage clear adds both seats' hits";
}

// The list falls from 200000 to 181000 in steps of 1000. Points equal to an entry take its place:
// classes 0, 1 and 2 are the first three places, 3 is the fourth to the twentieth, and -1 is off
// the list. So 198999, just under the second, is class 2, and 180999 is -1.
TEST_F(Result, RankInClasses) {
  RankingScore list[20] = {};
  for (int i = 0; i < 20; ++i) list[i].points = u32(200000 - i * 1000);
  EXPECT_EQ(result_rankin_class(list, list[19].points), 3) << "exactly the twentieth";
  EXPECT_EQ(result_rankin_class(list, list[19].points - 1), -1);
  EXPECT_EQ(result_rankin_class(list, list[0].points), 0);
  EXPECT_EQ(result_rankin_class(list, list[1].points), 1);
  EXPECT_EQ(result_rankin_class(list, list[1].points - 1), 2);
  EXPECT_EQ(result_rankin_class(list, list[2].points), 2);
  EXPECT_EQ(result_rankin_class(list, list[3].points), 3);
}

// The two lists are set far apart so that the wrong one would show: 81000 only just enters the
// single list (100000 - 19000), and 281000 only just enters the team list (300000 - 19000) but
// would be first in the single one.
TEST_F(Result, TotalRanksAgainstTheListOfItsLink) {
  for (int i = 0; i < 20; ++i) {
    fake.ranking.score[i].points = u32(100000 - i * 1000);
    fake.ranking.score_team[i].points = u32(300000 - i * 1000);
  }
  fake.seat[0].pts = 81000;  // the single list's twentieth
  ASSERT_EQ(start_result(5), 1);
  frames(1);
  EXPECT_EQ(get_result_work(5)->rankin, 3);
  EXPECT_EQ(get_result_work(5)->team_pts, 81000u);
  endup_result(5);
  frames(1);
  fake.link = true;
  fake.single = false;
  fake.seat[1].pts = 200000;  // both seats: 281000, the team list's twentieth
  ASSERT_EQ(start_result(5), 1);
  frames(1);
  EXPECT_EQ(get_result_work(5)->team_pts, 281000u);
  EXPECT_EQ(get_result_work(5)->rankin, 3);
}

// A winner of -1 means a draw. Seat 0 then has no layer and seat 1 has the one "draw" layer, so
// the banner is not shown twice. Otherwise the layer's number is the seat plus one, and the last
// argument adds the "_stg" ending.
TEST_F(Result, EqualPointsShowDrawOnSeatOneOnly) {
  EXPECT_EQ(result_winner(500, 500), -1);
  EXPECT_EQ(result_winner(501, 500), 0);
  EXPECT_EQ(result_winner(500, 501), 1);
  EXPECT_EQ(result_contest_layer(-1, 0, true), nullptr);
  EXPECT_STREQ(result_contest_layer(-1, 1, true), "draw");
  EXPECT_STREQ(result_contest_layer(-1, 1, false), "draw");
  EXPECT_STREQ(result_contest_layer(0, 0, true), "win_01_stg");
  EXPECT_STREQ(result_contest_layer(0, 1, true), "lose_02_stg");
  EXPECT_STREQ(result_contest_layer(1, 0, false), "lose_01");
  EXPECT_STREQ(result_contest_layer(1, 1, false), "win_02");
  EXPECT_EQ(result_contest_sound(-1, 0), 0x1010A);
  EXPECT_EQ(result_contest_sound(0, 0), 0x1010D);
  EXPECT_EQ(result_contest_sound(1, 0), 0x1010C);
}

// 1.5 s is 90 frames, so 95 frames are enough for the windows to have come in. The draw sound must
// be heard once although there are two seats, and the winner comes from the split points, the only
// points set here.
TEST_F(Result, TeamStageClearWithEqualSplitsHearsTheDrawSound) {
  fake.link = true;
  fake.single = false;
  fake.seat[0].split_pts = fake.seat[1].split_pts = 3000;
  ASSERT_EQ(start_result(0), 1);
  frames(95);  // the windows come in after 1.5 s
  EXPECT_EQ(get_result_work(0)->win, -1);
  EXPECT_EQ(std::count(fake.sounds.begin(), fake.sounds.end(), 0x1010A), 1);
  EXPECT_EQ(get_result_work(0)->contest_aet[0].step, 0) << "seat 0 shows no banner";
  EXPECT_EQ(get_result_work(0)->contest_aet[1].step, 1) << "seat 1 shows the draw";
}

// Kinds 0 to 5 exist, at most three slots run together, and a kind may run only once at a time. An
// ended result counts as finished at once but holds its slot until the next pass, which is why
// rst_num is read again after a frame.
TEST_F(Result, SlotRefusals) {
  EXPECT_EQ(start_result(-1), 0);
  EXPECT_EQ(start_result(6), 0);
  EXPECT_EQ(start_result(3), 1);
  EXPECT_EQ(start_result(3), 0) << "a second slot of a kind";
  EXPECT_EQ(start_result(4), 1);
  EXPECT_EQ(start_result(0), 1);
  EXPECT_EQ(start_result(1), 0) << "a fourth slot";
  EXPECT_EQ(get_result_ctrl()->rst_num, 3);
  EXPECT_FALSE(is_result_finished(3));
  endup_result(3);
  EXPECT_TRUE(is_result_finished(3));
  frames(1);
  EXPECT_EQ(get_result_ctrl()->rst_num, 2);
  EXPECT_EQ(start_result(1), 1);
  // Starting the task system afresh separates the last two refusals: first no result task exists,
  // then one has been entered but no ctrl_task pass has opened it.
  dest_task();
  init_task(nullptr, nullptr);
  EXPECT_EQ(start_result(0), 0) << "no task";
  entry_task_result(0);
  EXPECT_EQ(start_result(0), 0) << "a task not open yet";
}

// 4.5 s at 60 frames a second is 270 passes, counting the one in which the result finishes. The
// bound of 1000 keeps a result that never ends from hanging the test.
TEST_F(Result, StageClearLastsFourAndAHalfSeconds) {
  ASSERT_EQ(start_result(0), 1);
  int n = 0;
  while (!is_result_finished(0) && n < 1000) {
    frames(1);
    ++n;
  }
  EXPECT_EQ(n, 270);
}

// An autoscene answer of 0 means the scene is already over. The slot is freed within that same
// pass, with no further frame needed.
TEST_F(Result, MiddleResultWhoseSceneEndedClosesInItsFirstPass) {
  fake.autoscene = 0;
  ASSERT_EQ(start_result(1), 1);
  frames(1);
  EXPECT_TRUE(is_result_finished(1));
  EXPECT_EQ(get_result_ctrl()->rst_num, 0);
}

// The puts come in drawing order: 0 to 6 the split points, 7 to 9 the hits, 10 to 12 the enemies,
// 13 and 14 the rate, 45 * 100 / 90 = 50. The x given for a number is that of its last digit, and
// earlier digits step left by 30 in the large set and 18 in the small one. Hits of 45 still take
// three puts.
TEST_F(Result, StageClearNumberPositions) {
  fake.seat[0] = RtScore{0, 1234567, 45, 0, 0, 0, 90, 0};
  ASSERT_EQ(start_result(0), 1);
  frames(95);
  ASSERT_EQ(get_result_work(0)->window_aet[0].step, 3) << "the window loops";
  display_task();
  const ResultNumPut* p = nullptr;
  const int n = get_result_num_puts(&p);
  ASSERT_EQ(n, 7 + 3 + 3 + 2);
  EXPECT_EQ(p[0].id, 0x20322u);  // '1' in the large digits
  EXPECT_FLOAT_EQ(p[0].x, 241 - 6 * 30);
  EXPECT_FLOAT_EQ(p[6].x, 241);
  EXPECT_FLOAT_EQ(p[6].y, 172);
  EXPECT_FLOAT_EQ(p[9].x, 81) << "hits right-aligned at 81";
  EXPECT_FLOAT_EQ(p[9].y, 247);
  EXPECT_EQ(p[9].id, 0x201FDu);  // '5' in the small digits
  EXPECT_FLOAT_EQ(p[12].x, 150);
  EXPECT_EQ(p[13].id, 0x201FDu);  // rate 50: '5', '0'
  EXPECT_FLOAT_EQ(p[13].x, 222 - 18);
  EXPECT_FLOAT_EQ(p[14].x, 222);
}

// The play time is 10800 + 1500 + 30 = 12330 frames: 3 minutes, 25 seconds and 30 frames, which is
// 30 / 60 s or 500 thousandths. The puts are 0 to 6 points, 7 to 9 downs, 10 and 11 combo, 12 and
// 13 minutes, 14 and 15 seconds, 16 to 18 thousandths. Each part of the time is placed by its
// first digit, unlike the right-aligned numbers above it.
TEST_F(Result, MiddleAndTotalNumberPositionsInSinglePlay) {
  fake.seat[0] = RtScore{765, 0, 0, 321, 12, 0, 0, 0};
  fake.playtime = 3 * 3600 + 25 * 60 + 30;  // 3 min 25 s and 500 thousandths
  fake.autoscene = 1;
  ASSERT_EQ(start_result(1), 1);
  frames(40);
  ASSERT_EQ(get_result_work(1)->window_aet[0].step, 3);
  display_task();
  const ResultNumPut* p = nullptr;
  const int n = get_result_num_puts(&p);
  ASSERT_EQ(n, 7 + 3 + 2 + 2 + 2 + 3);
  EXPECT_FLOAT_EQ(p[6].x, 530);
  EXPECT_FLOAT_EQ(p[6].y, 141);
  EXPECT_FLOAT_EQ(p[9].x, 475);
  EXPECT_FLOAT_EQ(p[9].y, 188);
  EXPECT_FLOAT_EQ(p[11].x, 475);
  EXPECT_FLOAT_EQ(p[11].y, 226);
  EXPECT_FLOAT_EQ(p[12].x, 339);
  EXPECT_FLOAT_EQ(p[12].y, 264);
  EXPECT_EQ(p[13].id, 0x20176u) << "minutes 03";
  EXPECT_FLOAT_EQ(p[14].x, 389);
  EXPECT_EQ(p[16].id, 0x201FDu) << "thousandths 500";
  EXPECT_FLOAT_EQ(p[16].x, 439);
}

// The middle result's numbers, its play time among them, draw at priority 7.
TEST_F(Result, TheMiddleResultsTimeDrawsWithItsOtherNumbers) {
  fake.seat[0] = RtScore{765, 0, 0, 321, 12, 0, 0, 0};
  fake.playtime = 3 * 3600 + 25 * 60 + 30;
  fake.autoscene = 1;
  ASSERT_EQ(start_result(1), 1);
  frames(40);
  ASSERT_EQ(get_result_work(1)->window_aet[0].step, 3);
  display_task();
  // Searches one priority's queue for a sprite id. Each id is looked for in both queues, so a
  // number drawn at 6 as well as at 7 would fail too.
  const auto in_list = [](int prio, u32 id) {
    for (int i = 0; i < get_sprite_queue_size(prio); ++i)
      if (get_sprite_queue_entry(prio, i)->args.id == id) return true;
    return false;
  };
  for (u32 id : {0x2017Cu, 0x2017Du}) {
    EXPECT_TRUE(in_list(7, id)) << std::hex << id;
    EXPECT_FALSE(in_list(6, id)) << std::hex << id;
  }
}

// ---- The route map.

TEST_F(Result, SupplyPseudoEntryOnlyAfterAClearedStageFive) {
  // The same route work is passed to both calls, so the second also shows that a rebuild replaces
  // the earlier route. Status 1 on stage 5 adds nothing and leaves past + 1 = 5 entries; status 3
  // puts id -2 at index 5 and makes it six.
  RtWork rt{};
  TrailInfo t;
  set_trail(&t, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 1}}, 4);
  result_change_tail(&rt, &t, 1, 0);
  EXPECT_EQ(rt.stg_past_num, 5);
  for (const RsTrailStage& e : rt.trail.stage) EXPECT_NE(e.id, -2);
  set_trail(&t, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}, 5);
  result_change_tail(&rt, &t, 1, 0);
  EXPECT_EQ(rt.trail.stage[5].id, -2);
  EXPECT_EQ(rt.trail.stage[5].stat, 1);
  EXPECT_EQ(rt.stg_past_num, 6);
}

// Stages 13 and 14 both lead to the second supply, id -3. The last stage picks the end entry: 16
// gives -5, 19 gives -4 and 22 gives -6. Stage 19 gets its end only at clear level 0; at level 1
// the slot after it stays 0. Stage 22 keeps its end at level 2.
TEST_F(Result, SecondSupplyAndTotalEnds) {
  RtWork rt{};
  TrailInfo t;
  set_trail(&t, {{13, 3}}, 1);
  result_change_tail(&rt, &t, 2, 0);
  EXPECT_EQ(rt.trail.stage[1].id, -3);
  set_trail(&t, {{14, 3}}, 1);
  result_change_tail(&rt, &t, 2, 0);
  EXPECT_EQ(rt.trail.stage[1].id, -3);
  struct Case {
    int stage, clear_level, end;
  } ends[] = {{16, 0, -5}, {19, 0, -4}, {22, 0, -6}, {22, 2, -6}, {19, 1, 0}};
  for (const Case& c : ends) {
    set_trail(&t, {{15, 3}, {c.stage, 3}}, 2);
    result_change_tail(&rt, &t, 5, c.clear_level);
    EXPECT_EQ(rt.trail.stage[1].id, c.stage);
    EXPECT_EQ(rt.trail.stage[2].id, c.end) << c.stage << " level " << c.clear_level;
    if (c.end) {
      EXPECT_EQ(rt.trail.stage[2].stat, 3);
    }
  }
  set_trail(&t, {{16, 3}, {15, 3}}, 2);
  result_change_tail(&rt, &t, 5, 0);
  EXPECT_EQ(rt.trail.stage[0].stat, 0) << "an end stage not last is dropped";
}

// Stages 5 and 13 are the ones that bring in a supply entry, so a trail filled with them pushes
// the built route toward its limit. 127 is the largest value `past` can hold, and -100 tries the
// other side; neither may leave an index outside the route.
TEST_F(Result, PartnerTrailPastIsBoundedByBothTrails) {
  RtWork rt{};
  TrailInfo t{};
  for (int k = 0; k < TRAIL_STAGE_MAX; ++k) t.stage[k] = TrailStage{i8(k % 2 ? 5 : 13), 3};
  t.past = 127;  // a partner's record out of range
  result_change_tail(&rt, &t, 4, 0);
  EXPECT_LE(rt.trail.past, RS_TRAIL_MAX - 1);
  EXPECT_LE(rt.stg_past_num, RS_TRAIL_MAX);
  t.past = -100;
  result_change_tail(&rt, &t, 4, 0);
  EXPECT_GE(rt.trail.past, 0);
}

TEST_F(Result, ClearedStageFiveFliesToTheFirstSupplyPoint) {
  set_trail(&fake.trail, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}, 5);
  ASSERT_EQ(start_result(1), 1);
  int lit_seven_at = -1;
  // Steps one frame at a time and notes the first frame in which row 7 is the current one, since a
  // look after a longer run might find another row. The bound of 400 ends the search if it never
  // lights.
  for (int f = 0; f < 400 && lit_seven_at < 0; ++f) {
    frames(1);
    if (get_result_work(1)->rt_work.rt_id == 7) lit_seven_at = f;
  }
  ASSERT_GE(lit_seven_at, 0) << "row 7, 05_tp1, lights";
  const RtWork& rt = get_result_work(1)->rt_work;
  EXPECT_TRUE(rt.rt_aet[7].past);
}

// With past 3 the map covers four entries, 0 to 3. All four are at their final step after a single
// frame and the aircraft is at leg 3, so no flight is played and no sound is asked for. The
// continue map keeps running while kind 4 is started beside it; the two use separate slots.
TEST_F(Result, ContinueAndWaitingMapsLightAllAtOnceAndIdleAtTheLastLeg) {
  set_trail(&fake.trail, {{0, 3}, {1, 3}, {2, 3}, {3, 0x93}}, 3);
  ASSERT_EQ(start_result(3), 1);
  frames(1);
  const RtWork& rt = get_result_work(3)->rt_work;
  EXPECT_EQ(rt.stg_num, rt.stg_past_num);
  EXPECT_EQ(rt.stg_past_num, 4);
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(rt.rt_aet[i].step, 3) << i;
  EXPECT_EQ(rt.rt_id, 3);
  EXPECT_EQ(rt.air_step, 2) << "straight into the idle loop";
  EXPECT_TRUE(fake.sounds.empty()) << "no flashes";
  // The waiting map of a linked game that is not a team game stays dark.
  fake.link = true;
  fake.acceptable = false;
  set_trail(&fake.comm_trail, {{0, 3}, {1, 1}}, 1);
  ASSERT_EQ(start_result(4), 1);
  frames(1);
  EXPECT_EQ(get_result_work(4)->rt_work.stg_past_num, 0);
  EXPECT_EQ(get_result_work(4)->rt_work.rt_id, -1);
  EXPECT_EQ(get_result_work(4)->rt_work.air_step, 0) << "nothing lit: no idle step";
  endup_result(4);
  frames(1);
  fake.acceptable = true;
  ASSERT_EQ(start_result(4), 1);
  frames(1);
  EXPECT_EQ(get_result_work(4)->rt_work.stg_past_num, 2) << "a team game draws the partner's route";
}

// 0xB3 is 0x93 with bit 0x20 added, the mark of a mission that succeeded. A single finished
// mission without it hides the route, and so does a trail with no mission at all.
TEST_F(Result, SecretRoute) {
  struct Case {
    std::vector<std::pair<int, int>> entries;
    int past;
    bool shown;
  } cases[] = {
      {{{3, 0xB3}, {9, 0xB3}}, 1, true},   // every finished mission succeeded
      {{{3, 0xB3}, {9, 0x93}}, 1, false},  // one failed
      {{{0, 3}, {1, 3}}, 1, false},        // no mission
  };
  for (const Case& c : cases) {
    ResultWork w{};
    TrailInfo t;
    set_trail(&t, c.entries, c.past);
    result_change_tail(&w.rt_work, &t, 1, 0);
    EXPECT_EQ(is_result_secret_disp(&w), c.shown) << c.entries.size();
  }
  ResultWork w{};
  TrailInfo t{};
  // Past 16 makes 17 entries, one over the limit of 16. None has a mission bit, so only the length
  // can be what shows the route here.
  for (int k = 0; k < 17; ++k) t.stage[k] = TrailStage{0, 3};
  t.past = 16;
  result_change_tail(&w.rt_work, &t, 1, 0);
  EXPECT_EQ(w.rt_work.stg_past_num, 17);
  EXPECT_TRUE(is_result_secret_disp(&w)) << "more than 16 entries";
}

// The route map's aircraft icon over a layout whose "ac_all" holds the twelve
// aircraft, the two exhaust flames and a shadow.
class RouteMapIcon : public Result {
 protected:
  // The set is loaded from "rom/" relative to the working directory, so the test moves into a
  // temporary directory and writes its own file there. The old directory is kept for TearDown to
  // return to.
  void SetUp() override {
    Result::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    dir_ = fixtures::make_temp_dir("rtmap");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ::mkdir("rom", 0755);
    if (!mh_is_active()) init_heap_manager();
    std::vector<fixtures::AetSceneSpec> set = fixtures::placeholder_aet_set(2);
    // The low 16 bits of the id are the scene's index within its set.
    fixtures::AetSceneSpec& map = set.at(kResultAetRoute & 0xFFFF);
    fixtures::AetCompSpec icon;
    for (const char* n : {"ac_01a", "ac_01b", "ac_01c", "ac_01d", "ac_02a", "ac_02b", "ac_02c", "ac_02d", "ac_03a",
                          "ac_03b", "ac_03c", "ac_03d", "ac_fire01", "ac_fire02", "ac_shadow"}) {
      fixtures::AetLayerSpec l;
      l.name = n;
      l.end = map.end;
      l.has_video = false;
      icon.layers.push_back(l);
    }
    // This layer plays composition 0 of the scene, so the icon has to be inserted at the front of
    // the compositions, not appended.
    fixtures::AetLayerSpec all;
    all.name = "ac_all";
    all.end = map.end;
    all.item_type = 3;
    all.item = 0;
    all.has_video = false;
    all.common_markers = true;
    map.comps.insert(map.comps.begin(), icon);
    map.comps.back().layers.insert(map.comps.back().layers.begin(), all);
    ASSERT_TRUE(fixtures::write_file(std::string("rom/") + fixtures::kAetSetFiles[2], fixtures::build_aet_set(set)));
    load_aetset(2);
    ASSERT_GT(get_aetset_reference(2), 0);
  }
  // The tasks go first, while the set their animations play is still loaded. The working directory
  // is restored before the temporary one is deleted.
  void TearDown() override {
    Result::TearDown();
    while (get_aetset_reference(2) > 0) free_aetset(2);
    EXPECT_EQ(chdir(cwd_), 0);
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
  char cwd_[4096] = {};
};

// The machine number does not follow the layer numbers: 0 is "ac_01", 1 is "ac_03" and 2 is
// "ac_02". The color picks the letter, 0 for a up to 3 for d, so machine 1 with color 3 must show
// "ac_03d".
TEST_F(RouteMapIcon, OnlyTheOwnAircraftAndTheFlamesShowUnderTheIcon) {
  const struct {
    int machine, color;
    const char* own;
  } cases[] = {{0, 0, "ac_01a"}, {1, 3, "ac_03d"}, {2, 1, "ac_02c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    fake.machine = c.machine;
    fake.color = c.color;
    set_trail(&fake.trail, {{0, 3}, {1, 3}, {2, 3}, {3, 0x93}}, 3);
    ASSERT_EQ(start_result(3), 1);
    frames(1);
    const AETW* a = get_result_work(3)->rt_work.air_aet.aeth.get();
    ASSERT_TRUE(a && a->layer);
    const AetNode* all = nullptr;
    // Finds the node of the layer being played, "ac_all"; the aircraft, flames and shadow hang
    // below it as a chain of siblings.
    for (int i = 0; i < a->num_of_layer; ++i)
      if (a->aetnode[i].layer == a->layer) all = &a->aetnode[i];
    ASSERT_TRUE(all && all->child);
    int children = 0;
    for (const AetNode* n = all->child; n; n = n->sibling, ++children) {
      const std::string name = aet_getLayerName(n->layer);
      const bool shown = name == c.own || name == "ac_fire01" || name == "ac_fire02";
      EXPECT_EQ((n->flag & AETN_HIDDEN) == 0, shown) << name;
    }
    // Twelve aircraft, two flames and a shadow. The count makes sure the loop above really visited
    // every layer.
    EXPECT_EQ(children, 15);
    // The slot must be free before the next case starts kind 3 again.
    endup_result(3);
    frames(2);
  }
}

}  // namespace
