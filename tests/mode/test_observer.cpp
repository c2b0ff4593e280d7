// The stage director frame by frame: the stage order and its routes, the
// trail and the endings, the connection hold, the route choice and the
// radio script, with fakes for the enemy scene, the scene and the captions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/task.h"
#include "fixtures/aet_builder.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/game_env.h"
#include "mode/mode.h"
#include "mode/obs_script.h"
#include "mode/observer.h"
#include "io/backup.h"
#include "player/arms.h"
#include "player/score.h"
#include "player/player.h"
#include "render/aetctrl.h"
#include "render/object.h"
#include "sound/sound_env.h"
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
  int playing = 0, frames_left = 0;  // check_autoscene
  float scene_frame = 0, scene_max = 0;
  std::vector<std::pair<int, bool>> loads;  // set, point light forced
  struct Placement {
    int scene;
    Matrix4f mat;
  };
  std::vector<Placement> placements;
  // A linked game: the own word and the partner's, who is master, the
  // winner the master judged and the partner's play time.
  u32 own_stat = 0, partner_stat = 0;
  bool master = true;
  int comm_winner = 0;
  u32 partner_playtime = 0;
  int partner_stage = 0;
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
  e.check_autoscene = [] {
    if (!fk.scenes_play) return fk.playing;
    return fk.frames_left > 0 ? fk.frames_left--, fk.playing : 0;
  };
  e.get_autoscene_frame = [] { return fk.scene_frame; };
  e.get_autoscene_max_frame = [] { return fk.scene_max; };
  e.set_autoscene_base_matrix = [](const Matrix4f* m) {
    fk.placements.push_back({fk.frames_left > 0 ? fk.playing : 0, *m});
    return 1;
  };
  e.load_objset = [](OBJSET_INDEX set) {
    fk.loads.emplace_back(int(set), get_object_pointlight_force_enable());
    return true;
  };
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
  e.get_comm_stage = [] { return fk.partner_stage; };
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
  // The games played here book their stages and scores.
  fixtures::KeptBackup kept_backup;
  // A game from stage number `stage` of the order (route 0).
  void start(int level, int machine = 0, int stage = 0) {
    init_game_mode_work();
    set_stage(stage);
    set_stage_id(get_stage_order(stage, 0));
    set_stage_index(get_stage_order_index(get_stage_id()));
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

// A mission opened on row 13 that goes on into row 14 (missile kill's
// second leg) is won by the kill that clears row 14, in the frames after
// the clear: the ending is the level 2 one all the same.
TEST_F(Director, RowThirteensMissionWonAsRowFourteenClearsGivesTheLevelTwoEnding) {
  start(0);
  bool landed = false;
  for (int i = 0; i < 60 * 60 * 10 && !landed; ++i) {
    frame();
    if (get_stage() == 12) set_obs_mission_success(0);
    if (get_stage() == 13) set_obs_mission_opened();
    landed = get_observer()->stat == OBS_LANDING;
  }
  ASSERT_TRUE(landed);
  ASSERT_EQ(get_stage(), 14);
  frame();
  set_obs_mission_success(0);
  EXPECT_TRUE(get_observer()->trail.stage[13].stat & 0x20) << "the win goes to the row that opened it";
  get_game_mode_work()->mode_req = GAME_MODE_CLEAR;
  for (int i = 0; i < 600; ++i) frame();
  EXPECT_EQ(get_obs_clear_level(), 2);
  ASSERT_GE(fk.scenes.size(), 2u);
  EXPECT_EQ(fk.scenes[fk.scenes.size() - 2], ASID_Z030A010);
  EXPECT_EQ(fk.scenes.back(), ASID_Z030A040);
}

// The carrier set of the level 1 and 2 endings is built point-lit, and the
// forcing ends with the load.
TEST_F(Director, TheEndingCarrierLoadsWithThePointLightForced) {
  start(0);
  bool landed = false;
  for (int i = 0; i < 60 * 60 * 10 && !landed; ++i) {
    frame();
    if (get_stage() == 12) set_obs_mission_success(0);
    landed = get_observer()->stat == OBS_LANDING;
  }
  ASSERT_TRUE(landed);
  ASSERT_EQ(get_obs_clear_level(), 1);
  get_game_mode_work()->mode_req = GAME_MODE_CLEAR;
  for (int i = 0; i < 600 && fk.loads.empty(); ++i) frame();
  ASSERT_EQ(fk.loads.size(), 1u);
  EXPECT_EQ(fk.loads[0].first, int(OBJSET_KUB01));
  EXPECT_TRUE(fk.loads[0].second) << "its display lists are built point-lit";
  EXPECT_FALSE(get_object_pointlight_force_enable());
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

TEST_F(Director, TheFuelSupplyRefillsTheSeatsMissiles) {
  start(0);
  const int seat = get_current_player();
  entry_task_arms(0);
  armsOpen(seat);
  frame();
  const int kind = armsGetKind(seat, ARMS_TYPE_MISSILE);
  const int full = armsGetBullet(seat, ARMS_TYPE_MISSILE, kind);
  ASSERT_GT(full, 0);
  int i = 0;
  while (get_observer()->stat != OBS_FUEL_SUPPLY && i++ < 5000) frame();
  ASSERT_EQ(get_observer()->stat, OBS_FUEL_SUPPLY);
  armsSetBullet(seat, ARMS_TYPE_MISSILE, kind, 0);
  while (get_observer()->stat == OBS_FUEL_SUPPLY && i++ < 5000) frame();
  EXPECT_EQ(armsGetBullet(seat, ARMS_TYPE_MISSILE, kind), full) << "the supply ends with full racks";
}

// The in-game tasks close at the ending; the ranking step after it judges a
// team's trail titles from the game's trail, which a new game clears.
TEST_F(Director, TheGamesTrailStaysReadableAfterTheDirectorCloses) {
  start(0);
  frame();
  TrailInfo& t = const_cast<Observer*>(get_observer())->trail;
  t.past = 4;
  for (int n = 0; n < 4; ++n) t.stage[n] = {i8(n), u8(0x01 | 0x02 | 0x10 | 0x20 | 0x80)};
  frame();
  close_task(find_task_tid(TID_OBSERVER));
  frame();
  ASSERT_EQ(find_task_tid(TID_OBSERVER), nullptr);
  TrailInfo after{};
  EXPECT_EQ(get_obs_trail_info(&after), 4);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(after.stage[n].stat, 0xB3) << n;
  init_game_mode_work();
  EXPECT_EQ(get_obs_trail_info(nullptr), 0) << "a new game's trail";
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

// The route choice and the stage name banner over the placeholder layouts.
class RouteDisplay : public RouteChoice {
 protected:
  void SetUp() override {
    RouteChoice::SetUp();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    dir_ = fixtures::make_temp_dir("obs");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ::mkdir("rom", 0755);
    if (!mh_is_active()) init_heap_manager();
    static const std::vector<uint8_t> layouts = fixtures::build_aet_set(fixtures::placeholder_aet_set(2));
    ASSERT_TRUE(fixtures::write_file(std::string("rom/") + fixtures::kAetSetFiles[2], layouts));
    ASSERT_GE(load_aetset(2), 0);
    ASSERT_GT(get_aetset_reference(2), 0);
  }
  void TearDown() override {
    RouteChoice::TearDown();
    while (get_aetset_reference(2) > 0) free_aetset(2);
    EXPECT_EQ(chdir(cwd_), 0);
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static Observer* w() { return const_cast<Observer*>(get_observer()); }
  static std::string start_marker(int block) {
    const AetHandle& h = w()->rs_aetblk[block].aeth;
    return h.s_marker() ? get_aet_marker_name(h.s_marker()) : "";
  }
  static bool looping(int block) {
    const AETW* a = w()->rs_aetblk[block].aeth.get();
    return a && (a->flag & AETW_FLAG_LOOP);
  }
  static bool alive(int block) { return w()->rs_aetblk[block].aeth.is_active(); }
  // Frames until the route counts as selected.
  int frames_to_selected() {
    int n = 0;
    while (!(w()->flag & OBSF_ROUTE_SELECTED) && n < 600) {
      frame();
      ++n;
    }
    return n;
  }
  std::string dir_;
  char cwd_[4096] = {};
};

TEST_F(RouteDisplay, TheCursorLightsItsArrowAndTheBlocksLoopWhileChoosing) {
  to_choice();
  EXPECT_EQ(start_marker(0), "act_sta_s") << "the cursor starts on the left route";
  EXPECT_EQ(start_marker(1), "neu_s");
  for (int b : {0, 1, 2, 3, 5}) EXPECT_TRUE(looping(b)) << b;
  EXPECT_TRUE(alive(4));
  EXPECT_FALSE(looping(4)) << "the countdown plays once";
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(start_marker(0), "act_sta_s") << "an unmoved cursor leaves its arrow playing";
  press(SW_RIGHT);
  EXPECT_EQ(start_marker(1), "act_sta_s");
  EXPECT_EQ(start_marker(0), "neu_s");
  press(SW_LEFT);
  EXPECT_EQ(start_marker(0), "act_sta_s");
  EXPECT_EQ(start_marker(1), "neu_s");
}

TEST_F(RouteDisplay, TheChoicePlaysOutBeforeTheBlocksGo) {
  to_choice();
  press(SW_RIGHT);
  while (w()->rs_timer >= 5 * 60) frame();
  press(SW_GUN);
  ASSERT_TRUE(w()->rs_decided);
  EXPECT_EQ(start_marker(1), "cho_s");
  EXPECT_EQ(start_marker(0), "end_s");
  EXPECT_EQ(start_marker(3), "cho_s") << "the right route's name";
  EXPECT_EQ(start_marker(2), "end_s");
  EXPECT_EQ(start_marker(5), "end_s");
  EXPECT_FALSE(alive(4)) << "the countdown goes at the decision";
  for (int b : {0, 1, 2, 3, 5}) EXPECT_FALSE(looping(b)) << b;
  EXPECT_TRUE(w()->flag & OBSF_ROUTE_SELECT) << "the blocks stay while they play out";
  EXPECT_FALSE(w()->flag & OBSF_ROUTE_SELECTED);
  // The placeholder segments are 15 frames long.
  const int n = frames_to_selected();
  EXPECT_GE(n, 10);
  EXPECT_LE(n, 20);
  EXPECT_FALSE(w()->flag & OBSF_ROUTE_SELECT);
  for (int b = 0; b < 6; ++b) EXPECT_FALSE(alive(b)) << b;
  EXPECT_EQ(get_obs_route(), 1);
}

TEST_F(RouteDisplay, ANonOwnerSeesTheLosingArrowsAndNoCountdown) {
  start(0);
  int i = 0;
  while (!(w()->stg_stat == 3 && w()->si_next && (w()->si_next->attr & SOA_CHOICE)) && i++ < 5000) frame();
  ASSERT_EQ(w()->stg_stat, 3);
  w()->flag &= ~OBSF_ROUTE_OWNER;  // the partner won the stage
  while (!(w()->flag & OBSF_ROUTE_SELECT) && i++ < 5000) frame();
  ASSERT_TRUE(w()->flag & OBSF_ROUTE_SELECT);
  EXPECT_EQ(start_marker(0), "lose_sta_s");
  EXPECT_EQ(start_marker(1), "lose_sta_s");
  EXPECT_FALSE(alive(4));
  press(SW_RIGHT);
  EXPECT_EQ(start_marker(1), "lose_sta_s") << "only the owner moves the cursor";
  fk.comm = true;  // the partner decided route 1
  fk.partner_route = 1;
  fk.partner_route_decided = true;
  frame();
  EXPECT_EQ(start_marker(1), "cho_s");
  EXPECT_EQ(start_marker(0), "lose_end_s");
  const int n = frames_to_selected();
  EXPECT_GE(n, 10);
  EXPECT_LE(n, 20);
  EXPECT_EQ(get_obs_route(), 1);
}

// Both judged themselves the route's owner: this cabinet, the slave, chose
// the right route, the master the left. The slave takes the master's route,
// and its display plays the decision again for it: the left arrow and the
// left route's name are the chosen ones.
TEST_F(RouteDisplay, AFollowerShowsTheMastersRouteAsChosen) {
  to_choice();
  fk.master = false;
  fk.comm = true;
  fk.own_stat |= 0x20;
  fk.partner_stat = 0x8 | 0x20;
  press(SW_RIGHT);
  while (w()->rs_timer >= 5 * 60) frame();
  press(SW_GUN);
  ASSERT_TRUE(w()->rs_decided);
  ASSERT_EQ(w()->rs_step, 2) << "waits for the master's decision";
  EXPECT_EQ(start_marker(1), "cho_s");
  fk.partner_route = 0;
  fk.partner_route_decided = true;
  frame();
  EXPECT_EQ(get_obs_route(), 0);
  EXPECT_EQ(start_marker(0), "cho_s") << "the master's arrow";
  EXPECT_EQ(start_marker(1), "end_s");
  EXPECT_EQ(start_marker(2), "cho_s") << "the master's route name";
  EXPECT_EQ(start_marker(3), "end_s");
  const int n = frames_to_selected();
  EXPECT_LE(n, 20);
  EXPECT_EQ(get_obs_route(), 0);
}

// The cursor's sound plays on the owner's first frame of the choice too
// (the cursor moves from none to the left route), and the start sound.
TEST_F(RouteChoice, TheCursorSoundPlaysOnTheChoicesFirstFrame) {
  init_sound();
  auto queued = [](int code) {
    const SoundWork* s = get_sound_work();
    for (int i = 0; i < s->se_req_count; ++i)
      if (s->se_req_buf[i].code == code) return true;
    return false;
  };
  to_choice();
  EXPECT_TRUE(queued(65668));
  EXPECT_TRUE(queued(65559));
  dest_sound();
}

TEST_F(RouteDisplay, TheStageNameBannerShowsOnlyItsBasesAndTheStagesName) {
  start(0);
  int i = 0;
  while (w()->stgname_aetblk.step != 2 && i++ < 600) frame();
  ASSERT_EQ(w()->stgname_aetblk.step, 2);
  const AETW* a = w()->stgname_aetblk.aeth.get();
  ASSERT_TRUE(a && a->num_of_layer > 10);
  int shown = 0;
  for (int n = 0; n < a->num_of_layer; ++n) {
    const std::string name = aet_getLayerName(a->aetnode[n].layer);
    const bool want = name == "base_01" || name == "base_02" || name == "st_01";
    EXPECT_EQ((a->aetnode[n].flag & AETN_HIDDEN) == 0, want) << name;
    shown += want;
  }
  EXPECT_EQ(shown, 3);
}

// A linked clear: who is master, the winner the master judged, the
// partner's split (this seat's is 1000), and what this cabinet then owns.
struct LinkedClear {
  bool master;
  int comm_winner;
  u32 partner_split;
  bool owner, winner;
};
const LinkedClear kLinkedClears[] = {
    {true, 1, 9000, false, true},   // master: its own clear won; the partner's split is better
    {false, 1, 100, true, false},   // slave: the master says seat 1 won
    {false, 0, 9000, false, true},  // slave: the master says this seat won
};

// Each stage's figures: the split closes at the clear, the bookkeeping takes
// the stage's points, and the next stage begins from zero, alone or linked.
class StageScore : public Director {
 protected:
  void SetUp() override {
    Director::SetUp();
    fk.enemy_clear = false;
    // The seats' records start from zero, as a game's start makes them.
    init_score(0);
    init_score(1);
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
  // A linked game's clear of stage number `stage`, this cabinet seat 0 with
  // 1000 points in the stage; the partner shows `partner_extra` as well.
  void linked_clear(const LinkedClear& c, int stage, u32 partner_extra) {
    fk = Fakes{};
    fk.enemy_clear = false;
    fk.comm = true;
    fk.master = c.master;
    fk.comm_winner = c.comm_winner;
    fk.partner_stat = 0x8 | 0x20 | 0x80000 | partner_extra;
    fk.partner_stage = stage;
    fk.partner_playtime = 100000;
    start(0, 0, stage);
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
  }
  void restart_tasks() {
    dest_task();
    init_task(nullptr, nullptr);
    entry_task_score(0);
    ctrl_task();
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
  for (const LinkedClear& c : kLinkedClears) {
    linked_clear(c, 0, 0);
    EXPECT_TRUE(get_player(0)->score_work.split_flag) << "the split is closed";
    add_score_points(-1, 50);
    EXPECT_EQ(get_player(0)->score_work.split_points, 1000u);
    restart_tasks();
  }
}

// Linked, a stage clear closes the stage's split once the partner has
// cleared the stage too: a partner that began it a frame later still shows
// its clear of the stage before, whose figures are not this stage's.
TEST_F(StageScore, AClearWaitsForThePartnersClearOfThisStageNotOfTheOneBefore) {
  fk = Fakes{};
  fk.comm = true;
  fk.partner_stat = 0x8 | 0x20 | 0x80000;
  fk.partner_stage = 0;
  start(0, 0, 1);
  set_game_link_enable(true);
  fk.own_stat = 0x8 | 0x20;
  fly_first_stage(1000, 2);
  fk.enemy_clear = true;
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_EQ(get_observer()->trail.past, 0) << "the partner has not cleared stage 1";
  EXPECT_FALSE(get_player(0)->score_work.split_flag) << "the split stays open";
  fk.partner_stage = 1;
  to_stage_clear();
  EXPECT_TRUE(get_player(0)->score_work.split_flag);
}

// The last stage's clear: each cabinet clears all there, and the one that
// judges second already sees the partner's clear of all. Both judge it as
// the linked game's, as at every other stage.
TEST_F(StageScore, TheLandingIsJudgedAsOneLinkedGameWhicheverCabinetJudgesSecond) {
  const int last = STAGE_ORDER_ROWS - 1;
  for (const u32 partner_done : {0u, 0x100000u}) {
    for (const LinkedClear& c : kLinkedClears) {
      SCOPED_TRACE(partner_done ? "the partner judged first" : "this cabinet judges first");
      linked_clear(c, last, partner_done);
      EXPECT_EQ(get_observer()->stat, OBS_LANDING);
      EXPECT_TRUE(is_game_clear_all());
      restart_tasks();
    }
  }
}

// Linked, the connection after a clear waits for a partner that cleared the
// same stage until it is ready. A partner a stage ahead (it flew on while
// the link was down and waits at its route choice for this cabinet) is not
// waited for: this cabinet flies on to meet it.
TEST_F(StageScore, TheConnectionWaitsOnlyForAPartnerThatClearedThisStage) {
  for (const int partner_stage : {0, 1}) {
    SCOPED_TRACE(partner_stage ? "the partner a stage ahead" : "the partner on this stage");
    fk = Fakes{};
    fk.comm = true;
    fk.partner_stat = 0x8 | 0x20 | 0x80000;  // cleared, not ready
    fk.partner_stage = partner_stage;
    start(0);
    set_game_link_enable(true);
    fk.own_stat = 0x8 | 0x20;
    fly_first_stage(1000, 2);
    to_stage_clear();
    int i = 0;
    while (get_stage() == 0 && i++ < 600) frame();
    if (partner_stage == 0) {
      EXPECT_EQ(get_stage(), 0) << "waits for the partner's ready";
      fk.partner_stat |= 0x8000000;
      while (get_stage() == 0 && i++ < 1200) frame();
    }
    EXPECT_EQ(get_stage(), 1);
    restart_tasks();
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

// The director's music on the sound module with a small data set (stage 0
// plays entry 1, which the set holds).
class DirectorMusic : public sndtest::SoundEnv {
 protected:
  void SetUp() override {
    sndtest::SoundEnv::SetUp();
    init_pause();
    init_task(nullptr, nullptr);
    fk = Fakes{};
    static GameSeqEnv env = make_env();
    set_game_seq_env(&env);
  }
  void TearDown() override {
    dest_task();
    set_game_seq_env(nullptr);
    get_main_mode_work()->mode = 0;
    sndtest::SoundEnv::TearDown();
    // The sound fixture ends the heaps: the tests after this one find them
    // as a process starts with them.
    init_heap_manager();
  }
  static void advertise_sound(bool on) {
    GameConfig g;
    get_game_config(&g);
    g.advertise_sound = on;
    set_game_config(&g);
  }
  void start(int main_mode) {
    get_main_mode_work()->mode = main_mode;
    init_game_mode_work();
    init_observer_for_game();
    entry_task_observer(0);
    ctrl_task();
  }
};

TEST_F(DirectorMusic, AnAttractFlightPlaysItsStageMusicOnlyWithAttractSound) {
  const struct {
    int mode;
    bool sound;
    int music;
  } cases[] = {{MAIN_MODE_ADVERTISE, false, -1}, {MAIN_MODE_ADVERTISE, true, ADX_KZR_BGM01},
               {MAIN_MODE_GAME, false, ADX_KZR_BGM01}};
  for (const auto& c : cases) {
    advertise_sound(c.sound);
    start(c.mode);
    EXPECT_EQ(get_music_stream_id(), c.music) << c.mode << " " << c.sound;
    dest_task();
    init_task(nullptr, nullptr);
    stop_music_stream(0);
  }
}

// The second ending fades the music out over its last 1.5 seconds.
TEST_F(DirectorMusic, TheSecondEndingFadesTheMusicOutOverItsLastSecondAndAHalf) {
  start(MAIN_MODE_GAME);
  int i = 0;
  while (get_observer()->stat != OBS_LANDING && i++ < 60 * 60 * 10) ctrl_task();
  ASSERT_EQ(get_observer()->stat, OBS_LANDING);
  get_game_mode_work()->mode_req = GAME_MODE_CLEAR;
  while (get_observer()->step != 4 && i++ < 60 * 60 * 11) ctrl_task();
  ASSERT_EQ(get_observer()->step, 4);
  fk.playing = 1;
  fk.scene_max = 600;
  fk.scene_frame = 0;
  quit_adx_all();  // the stage changes' fades hold the channels (no sound frames ran)
  ASSERT_EQ(play_music_stream(ADX_KZR_BGM01), 1);
  ctrl_task();
  fk.scene_frame = 600 - 91;
  ctrl_task();
  EXPECT_EQ(get_music_stream_id(), ADX_KZR_BGM01) << "the music plays on until the last 1.5 s";
  const int ch = get_sound_work()->adx_channel;
  fk.scene_frame = 600 - 90;
  ctrl_task();
  EXPECT_EQ(get_music_stream_id(), -1);
  ASSERT_GE(ch, 0);
  EXPECT_TRUE(get_adx_work(ch)->flag & ADX_FLAG_FADE) << "fading, not cut";
  EXPECT_EQ(get_adx_work(ch)->fade_duration, 90);
  fk.playing = 0;
  ctrl_task();
  EXPECT_EQ(get_observer()->step, 5);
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
