// The stage director frame by frame: the stage order and its routes, the
// trail and the endings, the connection hold, the route choice and the
// radio script, with fakes for the enemy scene, the scene and the captions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/main.h"
#include "core/pause.h"
#include "core/task.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/game_env.h"
#include "mode/obs_script.h"
#include "mode/observer.h"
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
  // A started cut-scene plays for this many frames when scenes_play is set.
  bool scenes_play = false;
  int playing = 0, frames_left = 0;
  struct Placement {
    int scene;
    Matrix4f mat;
  };
  std::vector<Placement> placements;
};
Fakes fk;

GameSeqEnv make_env() {
  GameSeqEnv e = game_seq_default_env();
  e.is_enemy_scn_clear = [] { return fk.enemy_clear; };
  e.is_scene_connect_stable = [] { return true; };
  e.is_scene_prepared = [] { return true; };
  e.start_autoscene = [](int id) {
    fk.scenes.push_back(id);
    if (!fk.scenes_play) return;
    fk.playing = id;
    fk.frames_left = 4;
  };
  e.check_autoscene = [] { return fk.frames_left > 0 ? fk.frames_left--, fk.playing : 0; };
  e.set_autoscene_base_matrix = [](const Matrix4f* m) {
    fk.placements.push_back({fk.frames_left > 0 ? fk.playing : 0, *m});
    return 1;
  };
  e.set_voice_caption = [](int code) {
    fk.captions.push_back(code);
    return fk.accept_caption;
  };
  e.is_caption_active = [](int) { return false; };
  e.is_comm_game = [] { return fk.comm; };
  e.is_comm_stat_others = [](u32 bits) { return fk.comm && fk.partner_route_decided && (bits & 0x40000); };
  e.get_comm_route = [] { return fk.partner_route; };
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

// The launch and fuel-supply scenes play where the player's aircraft is,
// turned to its heading, every frame they play.
TEST_F(Director, LaunchAndFuelSupplyScenesFollowThePlayer) {
  fk.scenes_play = true;
  start(3);
  Player* p = get_player(-1);
  p->pos.set(1000, 50, -2000);
  p->rot.set(0.1f, 1.25f, 0.2f);
  ASSERT_TRUE(run_to_landing());
  const int launch = ASID_S010A010, fuel = ASID_A010A010;
  int counts[2] = {0, 0};
  for (const auto& pl : fk.placements) {
    if (pl.scene != launch && pl.scene != fuel) continue;
    ++counts[pl.scene == fuel];
    EXPECT_FLOAT_EQ(pl.mat.m03, 1000);
    EXPECT_FLOAT_EQ(pl.mat.m13, 50);
    EXPECT_FLOAT_EQ(pl.mat.m23, -2000);
    EXPECT_NEAR(pl.mat.m02, std::sin(1.25f), 1e-6);  // turned about the vertical axis only
    EXPECT_NEAR(pl.mat.m00, std::cos(1.25f), 1e-6);
    EXPECT_NEAR(pl.mat.m11, 1, 1e-6);
  }
  EXPECT_GE(counts[0], 3);
  EXPECT_GE(counts[1], 3);
}
