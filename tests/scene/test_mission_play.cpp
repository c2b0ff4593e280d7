// The mission events of the placeholder chain in the running application:
// each kind's stage opens it, its targets are released and fought, and it
// finishes with a result on the trail. The stage director's clear and
// connection are played by the test the way the director does them: when
// the enemy scene is clear the stage connects (the scene's clouds close),
// and a two-leg event that holds the change is carried to its next stage.
// Stage 5's covering event is won and lost, and its stage clears either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/observer.h"
#include "player/camera_chase.h"
#include "player/player.h"
#include "scene/event.h"
#include "stage/scene.h"

namespace {

using fixtures::PlayHarness;
using fixtures::ReplayBuilder;

int enedat_type(int stage) { return fixtures::enedat_placeholder_event(stage) >> 16; }

constexpr u32 kRawGun = 0x200, kRawMissile = 0x400;  // the raw bits of SW_GUN and SW_MISSILE

// Bursts of the gun and a missile every ten frames.
ReplayBuilder firing(int frames) {
  ReplayBuilder b;
  for (int f = 0; f < frames; ++f)
    b.frame((f % 60 < 50 ? kRawGun : 0) | (f % 10 < 2 ? kRawMissile : 0), 0, 0, -0.3f);
  return b;
}

// What the pilot aims at: a main target that is not a friend, or for the
// covering event a chaser of a friend.
bool covering_pilot = false;
bool target_of_the_mission(const Enemy& e) {
  if (covering_pilot) return check_enemy_cond(e.id) == 3;
  return (u32(e.data_flag) & ENE_ATTR_MAINTARGET) && !(u32(e.data_flag) & ENE_ATTR_FRIEND);
}
void pilot(void*) { PlayHarness::aim_at_nearest_enemy(target_of_the_mission); }

struct Mission {
  bool opened = false, started = false, finished = false;
  int result = EVT_RESULT_SUSPEND, estimate = EVT_RE_NONE;
  int max_step = 0, frames = 0;
  bool stage_clear = false;  // the enemy scene of the (last) stage cleared
  u8 trail = 0;              // the mission's trail entry after the flight
  int kill = 0, kia = 0;     // covering: stalkers downed by the seat, friends lost
  std::set<i32> released;    // main targets activated
};

void put_placeholder(const std::string& rom) {
  const std::vector<uint8_t> b = fixtures::build_enedat(fixtures::enedat_placeholder());
  bool written = false;
  ASSERT_TRUE(fixtures::write_file_if_changed(rom + "/enedat.bin", b.data(), b.size(), &written));
}

// Flies the mission of `stage` (continued on `next` when its event holds
// the stage change into a second leg) until the event has finished.
Mission fly(int stage, int next, bool fire, int limit) {
  Mission m;
  init_game_mode_work();
  GameModeWork* gmw = get_game_mode_work();
  if (stage == 10 || stage == 13 || stage == 14) {
    // Nine stages passed, four missions won: the XB70 kinds run.
    gmw->obs.trail.past = 9;
    for (int i = 0; i < 4; ++i) gmw->obs.trail.stage[i].stat |= 0x20;
  }
  PlayHarness::begin_game(stage, 2);
  entry_task_event(0);
  entry_task_game_camera(0);
  entry_task_particle(0);
  entry_task_effect(0);
  entry_task_scene(0);
  if (fire) EXPECT_TRUE(PlayHarness::replay(firing(limit + 10)));
  THD t = open_user_task(fourcc("PILT"), 0, TASK_PRIO_07);
  set_task_func(t, nullptr, fire ? pilot : nullptr, nullptr, nullptr);
  const int type = enedat_type(stage);
  bool connecting = false;
  int changed_at = -1;
  for (int f = 0; f < limit && !m.finished; ++f) {
    ObsState& obs = gmw->obs;
    obs.game_stop = false;
    obs.playable = true;
    obs.stage_changed = false;
    get_player(-1)->muteki_timer = 60;
    PlayHarness::run(1);
    m.frames = f + 1;
    if (EnemyCtrl* ecw = get_enemy_ctrl()) {
      for (const Enemy& e : *ecw->list)
        if ((u32(e.data_flag) & ENE_ATTR_MAINTARGET) && e.flag.action) m.released.insert(e.id);
      m.kill = std::max(m.kill, int(ecw->nb_stalker_downed));
      m.kia = std::max(m.kia, int(ecw->nb_friend_downed));
    }
    const EvtHd h = find_EvtHd(type);
    if (const Evt* e = h >= 0 ? get_evt(h) : nullptr) {
      m.opened = true;
      m.max_step = std::max(m.max_step, e->step);
      m.started |= e->step >= EVT_STEP_START;
      if (e->result != EVT_RESULT_SUSPEND) m.result = e->result, m.estimate = e->result_estim;
    } else if (m.opened) {
      m.finished = true;
    }
    // The director: a clear scene connects to the next stage; an event that
    // waits between its legs gets the next stage once the clouds have closed.
    if (!connecting && is_enemy_scn_clear()) {
      m.stage_clear = true;
      connecting = true;
      obs.stage_connect = obs.stage_changing = true;
      request_scene_connect(true, false);
    }
    const Evt* e = h >= 0 ? get_evt(h) : nullptr;
    const bool between_legs = e && ((type == EVT_TYPE_PURSUIT_AND_KILL && e->step == 22) ||
                                    (type == EVT_TYPE_MISSILE_KILL && e->step == 23));
    if (connecting && between_legs && next >= 0 && changed_at < 0) {
      changed_at = f;
      gmw->stage_id = next;
      obs.stage_changed = true;
      obs.stage_connect = obs.stage_changing = false;
      connecting = false;
      request_scene_connect(false, true);
    }
  }
  const int entry = std::max(get_stage(), 0);
  m.trail = get_observer()->trail.stage[entry].stat;
  close_task(t);
  for (int tid : {TID_SCENE, TID_EFFECT, TID_PARTICLE, TID_EVENT})
    if (THD k = find_task_tid(tid)) close_task(k);
  close_task(find_task_uid(GAME_CAMERA_UID));
  PlayHarness::end_game();
  return m;
}

class MissionPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string rom = PlayHarness::dir() + "/rom";
    ::mkdir(rom.c_str(), 0755);
    put_placeholder(rom);
    covering_pilot = false;
  }
};

struct Case {
  int stage, next;
  bool fire, win;
};

// Each kind on a stage of the chain; a pilot who fires at the mission's
// targets wins the kinds that are won by downing them.
TEST_F(MissionPlay, EachMissionEventOfTheChainStartsAndFinishes) {
  const Case cases[] = {
      {0, -1, true, false},   // land emy kill: the ships, the quota needs more than this pilot's aim
      {1, -1, true, true},    // pursuit emy
      {2, -1, false, false},  // search light, rated at the stage change
      {7, 8, true, true},     // pursuit and kill: the bomber
      {10, -1, true, true},   // land XB70 kill
      {13, -1, true, true},   // fly XB70 kill
      {16, -1, true, true},   // pursuit emy on row 12: it opens rows 13 and 14
      {19, -1, true, true},  {21, 22, true, false},  // missile kill over two stages
  };
  for (const Case& c : cases) {
    const Mission m = fly(c.stage, c.next, c.fire, 7200);
    const std::string what =
        "stage " + std::to_string(c.stage) + " event " + std::to_string(enedat_type(c.stage));
    EXPECT_TRUE(m.started) << what << " starts (step " << m.max_step << ")";
    EXPECT_TRUE(m.finished) << what << " finishes (step " << m.max_step << ", " << m.frames << " frames)";
    EXPECT_NE(m.result, EVT_RESULT_SUSPEND) << what << " has a result";
    EXPECT_TRUE(m.trail & 0x10) << what << " opened on the trail";
    EXPECT_TRUE(m.trail & 0x80) << what << " finished on the trail";
    if (enedat_type(c.stage) != EVT_TYPE_SEARCH_LIGHT)
      EXPECT_FALSE(m.released.empty()) << what << " releases its targets";
    if (c.win) EXPECT_EQ(m.result, EVT_RESULT_SUCCESS) << what;
    std::printf("%s: result %d rating %d after %d frames, %zu targets met\n", what.c_str(), m.result,
                m.estimate, m.frames, m.released.size());
  }
}

// The covering event on stage 5: three friends cross the player's way, each
// with four fighters on its tail that turn on it after 8 s. A pilot who
// downs the chasers wins it (eight for the quota); one who does not loses
// every friend and the event. Either way the stage's enemies go and the
// stage clears, and the event is rated at the connection that follows.
TEST_F(MissionPlay, StageFivesCoveringIsWonAndLostAndTheStageClearsEitherWay) {
  for (const bool fights : {true, false}) {
    covering_pilot = true;
    const Mission m = fly(5, -1, fights, 7200);
    const std::string what = fights ? "a pilot who downs the chasers" : "a pilot who does not fire";
    EXPECT_TRUE(m.started) << what;
    // Three friends and twelve chasers, every one released by the event.
    EXPECT_EQ(m.released.size(), 15u) << what;
    EXPECT_TRUE(m.stage_clear) << what << ": the stage clears";
    EXPECT_TRUE(m.finished) << what;
    EXPECT_TRUE(m.trail & 0x80) << what;
    if (fights) {
      EXPECT_GE(m.kill, 8) << "the chasers count as stalkers";
      EXPECT_EQ(m.result, EVT_RESULT_SUCCESS);
      EXPECT_NE(m.estimate, EVT_RE_FAILED);
    } else {
      EXPECT_EQ(m.kill, 0);
      EXPECT_EQ(m.kia, 3) << "the chasers down every friend";
      EXPECT_EQ(m.result, EVT_RESULT_FAILED);
      EXPECT_EQ(m.estimate, EVT_RE_FAILED);
    }
    std::printf("covering, %s: %d chasers downed, %d friends lost, rating %d, %d frames\n", what.c_str(),
                m.kill, m.kia, m.estimate, m.frames);
  }
}

}  // namespace
