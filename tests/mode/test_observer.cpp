// The stage director frame by frame: the stage order and its routes, the
// trail and the endings, the connection hold, the route choice and the
// radio script, with fakes for the enemy scene, the scene and the captions.
#include <gtest/gtest.h>

#include <vector>

#include "core/main.h"
#include "core/pause.h"
#include "core/task.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/game_env.h"
#include "mode/obs_script.h"
#include "mode/observer.h"
#include "io/backup.h"
#include "player/score.h"
#include "player/player.h"
#include "sound/sound.h"
#include "sound/stream.h"

namespace {

struct Fakes {
  bool enemy_clear = true;
  std::vector<int> scenes;  // cut-scenes started
  std::vector<int> captions;
  bool accept_caption = true;
  bool comm = false, partner_route_decided = false;
  int partner_route = 0;
  // A linked game: the own word and the partner's, who is master, the
  // winner the master judged and the partner's play time.
  u32 own_stat = 0, partner_stat = 0;
  bool master = true;
  int comm_winner = 0;
  u32 partner_playtime = 0;
};
Fakes fk;

GameSeqEnv make_env() {
  GameSeqEnv e = game_seq_default_env();
  e.is_enemy_scn_clear = [] { return fk.enemy_clear; };
  e.is_scene_connect_stable = [] { return true; };
  e.is_scene_prepared = [] { return true; };
  e.start_autoscene = [](int id) { fk.scenes.push_back(id); };
  e.set_voice_caption = [](int code) {
    fk.captions.push_back(code);
    return fk.accept_caption;
  };
  e.is_caption_active = [](int) { return false; };
  e.is_comm_game = [] { return fk.comm; };
  e.is_comm_stat_others = [](u32 bits) {
    return fk.comm && ((fk.partner_route_decided && (bits & 0x40000)) || (fk.partner_stat & bits));
  };
  e.get_comm_route = [] { return fk.partner_route; };
  e.set_comm_stat = [](u32 bits) { fk.own_stat = bits ? fk.own_stat | bits : 0; };
  e.clr_comm_stat = [](u32 bits) { fk.own_stat &= ~bits; };
  e.is_comm_stat = [](u32 bits) { return (fk.own_stat & bits) != 0; };
  e.is_comm_master = [] { return fk.master; };
  e.get_comm_stage_winner = [] { return fk.comm_winner; };
  e.get_comm_playtime_total = [] { return fk.partner_playtime; };
  return e;
}

class Director : public ::testing::Test {
 protected:
  void SetUp() override {
    init_application(0, nullptr);
    init_pause();
    init_task(nullptr, nullptr);
    fk = Fakes{};
    static GameSeqEnv env = make_env();
    set_game_seq_env(&env);
    get_switch(0)->trg = 0;
  }
  void TearDown() override {
    dest_task();
    set_game_seq_env(nullptr);
    get_player(-1)->machine_id = 0;
  }
  void start(int level, int machine = 0) {
    init_game_mode_work();
    set_game_level(level);
    get_player(-1)->machine_id = machine;
    init_observer_for_game();
    entry_task_observer(0);
  }
  void frame() { ctrl_task(); }
  // Frames until the director lands (or the limit).
  bool run_to_landing(int limit = 60 * 60 * 10) {
    for (int i = 0; i < limit; ++i) {
      frame();
      if (get_observer()->stat == OBS_LANDING) return true;
    }
    return false;
  }
  std::vector<int> trail_ids() const {
    std::vector<int> ids;
    const TrailInfo& t = get_observer()->trail;
    for (int n = 0; n < TRAIL_STAGE_MAX && (t.stage[n].stat & 1); ++n) ids.push_back(t.stage[n].id);
    return ids;
  }
};

TEST_F(Director, TheStageOrderAndItsBounds) {
  EXPECT_EQ(get_stage_order(0, -1), 0);
  EXPECT_EQ(get_stage_order(5, 0), 7);
  EXPECT_EQ(get_stage_order(5, 1), 6);
  EXPECT_EQ(get_stage_order(4, 1), -1);
  EXPECT_EQ(get_stage_order(3, 2), -1);
  EXPECT_EQ(get_stage_order(-1, 0), -1) << "outside rows 0..14 there is no stage";
  EXPECT_EQ(get_stage_order(15, 0), -1);
  EXPECT_EQ(get_stage_order(1000, 0), -1);
  EXPECT_EQ(get_stage_order_index(18), 21);
  EXPECT_EQ(get_stage_order_index(22), 20);
  EXPECT_EQ(sizeof(TrailInfo), 66u);
  EXPECT_EQ(get_obs_stage_bgm(5, false), -1) << "a stage whose entry keeps the music";
  EXPECT_EQ(get_obs_stage_bgm(3, false), 7);
  EXPECT_EQ(get_obs_stage_bgm(3, true), 16);
  EXPECT_EQ(get_obs_stage_bgm(38, false), -1);
}

// With no input every choice times out to route 0; the level rows follow
// the game level; the mission of trail entry 12 failed, so the game ends
// after stage number 12 with clear level 0.
TEST_F(Director, LevelRoutesAndAFailedMissionEndAfterStageTwelve) {
  const struct {
    int level;
    int row5, row9;
  } cases[] = {{3, 7, 13}, {4, 6, 13}, {5, 6, 14}};
  for (const auto& c : cases) {
    fk = Fakes{};
    start(c.level);
    ASSERT_TRUE(run_to_landing()) << c.level;
    const std::vector<int> ids = trail_ids();
    ASSERT_EQ(ids.size(), 13u) << c.level;
    EXPECT_EQ(ids[3], 3);
    EXPECT_EQ(ids[5], c.row5) << c.level;
    EXPECT_EQ(ids[7], 10);
    EXPECT_EQ(ids[8], 9) << "row 8 keeps row 7's route";
    EXPECT_EQ(ids[9], c.row9) << c.level;
    EXPECT_EQ(ids[12], 19);
    EXPECT_EQ(get_obs_clear_level(), 0);
    EXPECT_TRUE(is_game_clear_all());
    dest_task();
    init_task(nullptr, nullptr);
  }
}

TEST_F(Director, TheLevelZeroEndingsByMachineAndTheMissionRoadToLevelsOneAndTwo) {
  const int endings[3][2] = {{ASID_Z010A010, ASID_Z010A040}, {ASID_Z010A020, ASID_Z010A050},
                             {ASID_Z010A030, ASID_Z010A060}};
  for (int m = 0; m < 3; ++m) {
    fk = Fakes{};
    start(0, m);
    ASSERT_TRUE(run_to_landing());
    get_game_mode_work()->mode_req = GAME_MODE_CLEAR;
    for (int i = 0; i < 600; ++i) frame();
    ASSERT_GE(fk.scenes.size(), 2u);
    EXPECT_EQ(fk.scenes[fk.scenes.size() - 2], endings[m][0]) << m;
    EXPECT_EQ(fk.scenes.back(), endings[m][1]) << m;
    EXPECT_TRUE(get_game_mode_work()->obs.all_clear);
    dest_task();
    init_task(nullptr, nullptr);
  }
  // The mission of stage 12 succeeded: row 13 (a cut-scene interlude) and
  // row 14 follow; clear level 2 when the mission of entry 13 succeeded too.
  for (int second : {0, 1}) {
    fk = Fakes{};
    start(0);
    bool landed = false;
    for (int i = 0; i < 60 * 60 * 10 && !landed; ++i) {
      frame();
      if (get_stage() == 12 || (second && get_stage() == 13)) set_obs_mission_success(0);
      landed = get_observer()->stat == OBS_LANDING;
    }
    ASSERT_TRUE(landed);
    const std::vector<int> ids = trail_ids();
    ASSERT_EQ(ids.size(), 15u);
    EXPECT_EQ(ids[13], 21);
    EXPECT_EQ(ids[14], 22);
    EXPECT_EQ(get_obs_clear_level(), second ? 2 : 1);
    dest_task();
    init_task(nullptr, nullptr);
  }
}

TEST_F(Director, HoldingTheStageChangeWorksOnlyWhileCalledEveryFrame) {
  start(0);
  int i = 0;
  while (get_observer()->stg_stat != 3 && i++ < 2000) frame();
  ASSERT_EQ(get_observer()->stg_stat, 3);
  for (int f = 0; f < 30; ++f) {
    wait_obs_stage_changing();
    frame();
    EXPECT_EQ(get_observer()->stg_stat, 3) << f;
  }
  frame();
  EXPECT_NE(get_observer()->stg_stat, 3) << "one missed frame lets the change go on";
}

// Frames from the start of the route choice after stage 2.
class RouteChoice : public Director {
 protected:
  void to_choice() {
    start(0);
    int i = 0;
    while (!(get_observer()->flag & OBSF_ROUTE_SELECT) && i++ < 5000) frame();
    ASSERT_TRUE(get_observer()->flag & OBSF_ROUTE_SELECT);
  }
  void press(u32 bits) {
    get_switch(0)->trg = bits;
    frame();
    get_switch(0)->trg = 0;
  }
};

TEST_F(RouteChoice, ATriggerInTheFirstSecondIsIgnoredAndDecidesAtOneSecond) {
  to_choice();
  press(SW_RIGHT);
  for (int f = 0; f < 30; ++f) press(SW_GUN);
  EXPECT_TRUE(get_observer()->flag & OBSF_ROUTE_SELECT) << "ignored in the first second";
  while (get_observer()->rs_timer >= 5 * 60) frame();
  press(SW_GUN);
  EXPECT_TRUE(get_observer()->flag & OBSF_ROUTE_SELECTED);
  EXPECT_EQ(get_obs_route(), 1);
  for (int f = 0; f < 200; ++f) frame();
  EXPECT_EQ(trail_ids().at(3), 4);
}

TEST_F(RouteChoice, TheTimeOutTakesTheCursorAndANonOwnerFollowsThePartner) {
  to_choice();  // the choice's first frame has run
  for (int f = 0; f < 6 * 60 - 2; ++f) frame();
  EXPECT_FALSE(get_observer()->flag & OBSF_ROUTE_SELECTED);
  frame();
  EXPECT_TRUE(get_observer()->flag & OBSF_ROUTE_SELECTED);
  EXPECT_EQ(get_obs_route(), 0);

  dest_task();
  init_task(nullptr, nullptr);
  fk = Fakes{};
  to_choice();
  fk.comm = true;  // a linked game: the partner decided route 1
  fk.partner_route = 1;
  fk.partner_route_decided = true;
  frame();
  EXPECT_EQ(get_obs_route(), 1);
}

// Each stage's figures: the split closes at the clear, the bookkeeping takes
// the stage's points, and the next stage begins from zero, alone or linked.
class StageScore : public Director {
 protected:
  void SetUp() override {
    Director::SetUp();
    fk.enemy_clear = false;
    entry_task_score(0);
    ctrl_task();
  }
  // Frames until the first stage plays, then the stage's kills.
  void fly_first_stage(u32 points, int hits) {
    int i = 0;
    while (!get_game_mode_work()->obs.dogfight && i++ < 5000) frame();
    ASSERT_TRUE(get_game_mode_work()->obs.dogfight);
    add_score_points(-1, points);
    for (int h = 0; h < hits; ++h) add_score_hits(-1);
  }
  void to_stage_clear() {
    fk.enemy_clear = true;
    int i = 0;
    while (get_observer()->trail.past == 0 && i++ < 600) frame();
    ASSERT_EQ(get_observer()->trail.past, 1);
  }
};

TEST_F(StageScore, TheSplitClosesAtTheClearAndTheNextStageStartsFromZero) {
  start(2, 1);
  fly_first_stage(5000, 7);
  const int played = get_score_playtime(-1);
  EXPECT_GT(played, 0) << "the stage's play time counts for the seat";
  EXPECT_EQ(u32(played), get_observer()->playtime);
  const BkStageScore before = get_backup_work()->data_sram.bookkeep.StageScore[0];
  to_stage_clear();
  const BkStageScore& after = get_backup_work()->data_sram.bookkeep.StageScore[0];
  const int star = 5 * 1 + 1;  // machine 1 at level 2
  EXPECT_EQ(after.ScoreCountByPlaneStar[star], before.ScoreCountByPlaneStar[star] + 1);
  EXPECT_GT(after.PointsAverageByPlaneStar[star], before.PointsAverageByPlaneStar[star])
      << "the stage's own points are booked";
  int i = 0;
  while (get_stage() == 0 && i++ < 3000) frame();
  ASSERT_EQ(get_stage(), 1);
  EXPECT_EQ(get_score_split_points(-1), 0);
  EXPECT_EQ(get_score_hits(-1), 0);
  EXPECT_LE(get_score_playtime(-1), 1);
  EXPECT_EQ(get_score(-1), 5000) << "the game's points stay";
  EXPECT_EQ(get_score_total_hits(-1), 7);
}

// Linked: the better split owns the route, the master's winner holds on the
// slave, a won stage counts, and the play time rises to the partner's.
TEST_F(StageScore, LinkedTheSplitWinnerOwnsTheRouteAndTheMastersWinnerHolds) {
  const struct {
    bool master;
    int comm_winner;
    u32 partner_split;
    bool owner, winner;
  } cases[] = {
      {true, 1, 9000, false, true},   // master: its own clear won; the partner's split is better
      {false, 1, 100, true, false},   // slave: the master says seat 1 won
      {false, 0, 9000, false, true},  // slave: the master says this seat won
  };
  for (const auto& c : cases) {
    fk = Fakes{};
    fk.enemy_clear = false;
    fk.comm = true;
    fk.master = c.master;
    fk.comm_winner = c.comm_winner;
    fk.partner_stat = 0x8 | 0x20 | 0x80000;
    fk.partner_playtime = 100000;
    start(0);
    set_game_link_enable(true);
    fk.own_stat = 0x8 | 0x20;
    get_player(0)->score_work = Score{};
    get_player(1)->score_work = Score{};
    fly_first_stage(1000, 2);
    EXPECT_EQ(get_obs_playtime_total(), 100000u) << "raised to the partner's";
    get_player(1)->score_work.split_points = c.partner_split;
    to_stage_clear();
    EXPECT_EQ(get_obs_route_owner() == 0, c.owner) << c.master << c.comm_winner;
    EXPECT_EQ(get_obs_stage_winner() == 0, c.winner) << c.master << c.comm_winner;
    EXPECT_EQ(get_player(0)->score_work.stgclear_win, c.winner ? 1u : 0u);
    EXPECT_TRUE(get_player(0)->score_work.split_flag) << "the split is closed";
    add_score_points(-1, 50);
    EXPECT_EQ(get_player(0)->score_work.split_points, 1000u);
    dest_task();
    init_task(nullptr, nullptr);
    entry_task_score(0);
    ctrl_task();
  }
}

TEST_F(Director, TheRadioScriptPlaysAtItsDistancesAndSkipsARefusedLine) {
  for (bool accept : {true, false}) {
    fk = Fakes{};
    fk.accept_caption = accept;
    init_game_mode_work();
    Observer w{};
    w.stat = OBS_PLAYING;
    w.stage_id = 3;
    w.caption_code = -1;
    get_player(-1)->proceed = 80.0f;
    ctrl_obs_caption(&w);
    EXPECT_TRUE(fk.captions.empty()) << "stage 3 begins at 90";
    get_player(-1)->proceed = 95.0f;
    ctrl_obs_caption(&w);
    // The first line and the two that follow it (their captions end at once).
    ASSERT_EQ(fk.captions.size(), 3u) << accept;
    EXPECT_EQ(fk.captions[0], get_voice_code("S033000"));
    EXPECT_EQ(fk.captions[1], get_voice_code("S03C001"));
    EXPECT_EQ(fk.captions[2], get_voice_code("S033001"));
    EXPECT_EQ(w.caption_step, 3);
    EXPECT_EQ(w.caption_code, accept ? get_voice_code("S033001") : -1);
    get_player(-1)->proceed = 800.0f;
    ctrl_obs_caption(&w);
    EXPECT_EQ(fk.captions.size(), 5u);
    ctrl_obs_caption(&w);
    EXPECT_EQ(fk.captions.size(), 5u) << "a line is never retried";
  }
  fk = Fakes{};
  Observer w{};
  w.stat = OBS_PLAYING;
  w.stage_id = 22;
  w.caption_code = -1;
  for (int f = 0; f < 10; ++f) ctrl_obs_caption(&w);
  ASSERT_EQ(fk.captions.size(), 1u) << "stage 22's line plays once";
  EXPECT_TRUE(fk.captions[0] == get_voice_code("S222000") || fk.captions[0] == get_voice_code("S223000"));
  get_player(-1)->proceed = 0.0f;
}

}  // namespace
