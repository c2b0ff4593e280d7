// The mission events of the placeholder chain in the running application,
// met by the test pilot, who flies with the cabinet's controls and whose
// aircraft can be hit: a pilot who does what a mission asks wins it, one who
// holds fire or ignores its targets loses it. The stage director's clear and
// connection are played by the test the way the director does them: when
// the enemy scene is clear the stage connects (the scene's clouds close),
// and a two-leg event that holds the change is carried to its next stage.
// Each flight's trail entry is kept as the director keeps the trail, so the
// XB70 missions see the missions the pilot won before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "core/config.h"
#include "core/task.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/pilot.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/observer.h"
#include "player/camera_chase.h"
#include "scene/event.h"
#include "scene/mission_flight.h"
#include "stage/scene.h"

namespace {

using fixtures::PlayHarness;

int event_kind(int stage) { return fixtures::enedat_placeholder_event(stage) >> 16; }

// Who flies a mission.
struct Hands {
  const char* who;
  fixtures::PilotStyle style;
  fixtures::PilotTargets targets;
};
bool searchlight(const Enemy& e) { return e.ene_id == ENE_ID_SL; }
bool not_a_mission_target(const Enemy& e) {
  return fixtures::not_a_friend(e) && !fixtures::mission_target(e);
}
const Hands kFiring{"a firing pilot", fixtures::kFiringPilot, fixtures::not_a_friend};
const Hands kCoverer{"a pilot who goes after the friends' chasers", fixtures::kFiringPilot,
                     fixtures::friends_chaser};
const Hands kLightHunter{"a pilot who goes after the searchlights", fixtures::kFiringPilot, searchlight};
const Hands kHolding{"a pilot who holds fire", fixtures::kPassivePilot, fixtures::not_a_friend};
const Hands kWeaving{"a weaving pilot", fixtures::kWeavingPilot, fixtures::not_a_friend};
const Hands kIgnoring{"a pilot who fires at all but the mission's targets", fixtures::kFiringPilot,
                      not_a_mission_target};

// The trail of one game, as the stage director keeps it: an entry per stage
// number passed, with its mission bits.
struct Trail {
  TrailInfo info{};
  int won() const {
    int n = 0;
    for (int i = 0; i < info.past; ++i) n += (info.stage[i].stat & 0x20) != 0;
    return n;
  }
  void pass(int row, int stage, u8 mission) {
    info.stage[row].id = i8(stage);
    info.stage[row].stat = u8(0x03 | mission);
    info.past = i8(std::max<int>(info.past, row + 1));
  }
};

struct Mission {
  bool started = false, finished = false;
  int result = EVT_RESULT_SUSPEND, estimate = EVT_RE_NONE;
  u8 trail = 0;  // the mission's trail entry after the flight
  int frames = 0, shots = 0;
  int stalkers = 0, friends_lost = 0;  // covering: chasers downed by the seat, friends lost
  int friend_held = -1;                // covering: frames from arrival to fall of the first friend to fall
};

// Covering: when each friend arrived, and how long the first to fall held out.
struct Friends {
  std::map<i32, int> arrived;
  std::set<i32> fallen;
  void frame(const EnemyCtrl& ecw, int f, Mission* m) {
    for (const Enemy& e : *ecw.list)
      if ((u32(e.data_flag) & ENE_ATTR_FRIEND) && e.flag.action) arrived.try_emplace(e.id, f);
    for (const auto& [id, at] : arrived) {
      const auto it = ecw.map->find(id);
      if (it == ecw.map->end() || !it->second.vanished || !fallen.insert(id).second) continue;
      m->friend_held = m->friend_held < 0 ? f - at : std::min(m->friend_held, f - at);
    }
  }
};

// What the stage director does for play to run, its clear and connection;
// `next` is the stage a two-leg event carries its mission to (-1 none).
struct Director {
  int row, next;
  bool connecting = false, changed = false;

  void frame(int type, const Evt* e) {
    ObsState& obs = get_game_mode_work()->obs;
    obs.stage_changed = false;
    if (!connecting && is_enemy_scn_clear()) {
      connecting = true;
      obs.stage_connect = obs.stage_changing = true;
      request_scene_connect(true, false);
    }
    const bool between_legs = e && ((type == EVT_TYPE_PURSUIT_AND_KILL && e->step == 22) ||
                                    (type == EVT_TYPE_MISSILE_KILL && e->step == 23));
    if (connecting && between_legs && next >= 0 && !changed) {
      changed = true;
      connecting = false;
      GameModeWork* gmw = get_game_mode_work();
      gmw->stage_id = next;
      set_stage(row + 1);
      TrailStage& t = gmw->obs.trail.stage[row + 1];
      t.id = i8(next);
      t.stat = 0x01;
      gmw->obs.trail.past = i8(row + 1);
      obs.stage_changed = true;
      obs.stage_connect = obs.stage_changing = false;
      request_scene_connect(false, true);
    }
  }
};

// Flies the mission of `stage` on stage number `row` (continued on `next`
// when its event holds the stage change into a second leg) until the event
// has finished, the trail as it stood before the row.
Mission fly(int row, int stage, int next, const Hands& hands, Trail* trail) {
  Mission m;
  init_game_mode_work();
  init_observer_for_game();
  GameModeWork* gmw = get_game_mode_work();
  PlayHarness::begin_game(stage, 2);
  set_stage(row);
  gmw->obs.trail = trail->info;
  gmw->obs.trail.stage[row].id = i8(stage);
  gmw->obs.trail.stage[row].stat = 0x01;
  // The effects and particles only draw what happens: no mission reads them.
  entry_task_event(0);
  entry_task_game_camera(0);
  entry_task_scene(0);
  fixtures::Pilot pilot(hands.style, hands.targets);
  pilot.take_controls();
  const int type = event_kind(stage);
  Director director{row, next};
  bool opened = false;
  Friends friends;
  for (int f = 0; f < 12000 && !m.finished; ++f) {
    ObsState& obs = gmw->obs;
    obs.game_stop = false;
    obs.playable = true;
    PlayHarness::run(1);
    m.frames = f + 1;
    if (EnemyCtrl* ecw = get_enemy_ctrl()) {
      m.stalkers = std::max(m.stalkers, int(ecw->nb_stalker_downed));
      m.friends_lost = std::max(m.friends_lost, int(ecw->nb_friend_downed));
      friends.frame(*ecw, f, &m);
    }
    const EvtHd h = find_EvtHd(type);
    const Evt* e = h >= 0 ? get_evt(h) : nullptr;
    if (e) {
      opened = true;
      m.started |= e->step >= EVT_STEP_START;
      if (e->result != EVT_RESULT_SUSPEND) m.result = e->result, m.estimate = e->result_estim;
    } else if (opened) {
      m.finished = true;
    }
    director.frame(type, e);
  }
  m.shots = pilot.gun_frames() + pilot.missiles_fired();
  m.trail = get_observer()->trail.stage[row].stat;
  trail->pass(row, stage, m.trail & 0xF0);
  if (next >= 0) trail->pass(row + 1, next, 0);
  pilot.let_go();
  end_mission_flight({TID_SCENE, TID_EVENT});
  return m;
}

class MissionPlay : public PlaceholderFlight {};

struct Case {
  int row, stage, next;
  const Hands* hands;
};

std::string what(const Case& c) {
  return "stage " + std::to_string(c.stage) + " (row " + std::to_string(c.row) + ", event " +
         std::to_string(event_kind(c.stage)) + ") flown by " + c.hands->who;
}

void print(const Case& c, const Mission& m) {
  std::printf(
      "%s: result %d rating %d after %d frames, trail %#x, %d shots, %d chasers downed, %d friends lost (the "
      "first %d frames after it came)\n",
      what(c).c_str(), m.result, m.estimate, m.frames, unsigned(m.trail), m.shots, m.stalkers, m.friends_lost,
      m.friend_held);
}

// Flies a case; its mission runs to its end with `result`.
Mission fly_to_result(const Case& c, Trail* trail, EVT_RESULT result) {
  const Mission m = fly(c.row, c.stage, c.next, *c.hands, trail);
  print(c, m);
  EXPECT_TRUE(m.started) << what(c);
  EXPECT_TRUE(m.finished) << what(c);
  EXPECT_EQ(m.result, result) << what(c);
  return m;
}

// Every mission of the chain, won by a pilot who does what it asks: route 0
// at every row, the other route's stages with the trail as it stood at
// their row. The XB70 missions run because the missions won before them are
// more than three.
TEST_F(MissionPlay, APilotWhoDoesWhatEachMissionAsksWinsItAndMeetsTheXb70MissionsAfterFourWon) {
  // Route 0, row by row (no hands: a stage without a mission of its own;
  // rows 6 and 14 are the second legs of rows 5 and 13).
  const Case route0[] = {
      {0, 0, -1, &kFiring},       // land emy kill: the ships
      {1, 1, -1, &kFiring},       // pursuit emy
      {2, 2, -1, &kLightHunter},  // search light: the searchlight downed before it finds the player
      {3, 3, -1, nullptr},
      {4, 5, -1, &kCoverer},  // covering: the chasers downed before they down the friends
      {5, 7, 8, &kFiring},    // pursuit and kill: the bomber
      {7, 10, -1, &kFiring},  // land XB70 kill
      {8, 9, -1, nullptr},
      {9, 13, -1, &kFiring},  // fly XB70 kill
      {10, 17, -1, nullptr},
      {11, 15, -1, nullptr},
      {12, 19, -1, &kFiring},  // pursuit emy: rows 13 and 14 follow its success
      {13, 21, 22, &kFiring},  // missile kill over two stages
  };
  // Route 1's stages with a mission, flown with the trail as it stood at their row.
  const Case route1[] = {{5, 6, 8, &kFiring}, {9, 14, -1, &kFiring}, {12, 16, -1, &kFiring}};
  Trail trail;
  Trail at[TRAIL_STAGE_MAX];
  for (const Case& c : route0) {
    at[c.row] = trail;
    if (!c.hands) {
      trail.pass(c.row, c.stage, 0);
      continue;
    }
    const int kind = event_kind(c.stage);
    if (kind == EVT_TYPE_FLY_XB70_KILL || kind == EVT_TYPE_LAND_XB70_KILL) {
      EXPECT_GT(trail.won(), 3) << what(c) << ": the missions won before it";
    }
    const Mission m = fly_to_result(c, &trail, EVT_RESULT_SUCCESS);
    EXPECT_EQ(m.trail & 0xB0, 0xB0) << what(c) << ": opened, won and finished on the trail";
    EXPECT_GT(m.shots, 0) << what(c);
    if (kind == EVT_TYPE_COVERING) {
      EXPECT_GE(m.stalkers, 8) << "the chasers downed while their friends flew";
      EXPECT_LT(m.friends_lost, 3);
    }
  }
  for (const Case& c : route1) {
    Trail t = at[c.row];
    fly_to_result(c, &t, EVT_RESULT_SUCCESS);
  }
}

// A trail of route 0 up to row 8 as the firing pilot leaves it: the
// missions of rows 0, 1, 2, 4 and 5 won.
Trail trail_of_a_firing_pilot() {
  Trail t;
  const int stages[] = {0, 1, 2, 3, 5, 7, 8, 10, 9};
  for (int row = 0; row < 9; ++row) {
    const bool mission = row <= 5 && row != 3;
    t.pass(row, stages[row], mission ? 0xB0 : 0);
  }
  return t;
}

// Every mission of the chain lost by a pilot who holds fire, weaves without
// firing, or fires at everything but the mission's targets; the covering
// event's friends fall to their chasers.
TEST_F(MissionPlay, APilotWhoHoldsFireOrIgnoresTheTargetsLosesEachMission) {
  const Case cases[] = {
      {0, 0, -1, &kIgnoring},    // land emy kill: the ships pass
      {1, 1, -1, &kHolding},     // pursuit emy: the target reaches the end of its way
      {2, 2, -1, &kWeaving},     // search light: found
      {4, 5, -1, &kHolding},     // covering: the friends fall
      {5, 7, 8, &kWeaving},      // pursuit and kill: the bomber gets away
      {7, 10, -1, &kHolding},    // land XB70 kill: the bomber gets away
      {9, 13, -1, &kHolding},    // fly XB70 kill
      {9, 14, -1, &kIgnoring},   // fly XB70 kill
      {12, 16, -1, &kHolding},   // pursuit emy
      {12, 19, -1, &kWeaving},   // pursuit emy
      {13, 21, 22, &kIgnoring},  // missile kill: none downed in either leg
  };
  const Trail before = trail_of_a_firing_pilot();
  for (const Case& c : cases) {
    Trail t = before;
    for (int i = c.row; i < TRAIL_STAGE_MAX; ++i) t.info.stage[i] = TrailStage{};
    t.info.past = i8(std::min<int>(t.info.past, c.row));
    const Mission m = fly_to_result(c, &t, EVT_RESULT_FAILED);
    EXPECT_EQ(m.trail & 0xF0, 0x90) << what(c) << ": opened and finished, not won";
    if (c.hands->style.fires) {
      EXPECT_GT(m.shots, 0) << what(c);
    } else {
      EXPECT_EQ(m.shots, 0) << what(c);
    }
    if (event_kind(c.stage) == EVT_TYPE_COVERING) {
      EXPECT_EQ(m.friends_lost, 3) << "the chasers down every friend";
      EXPECT_EQ(m.stalkers, 0);
      // Each of the first two chasers' attacks takes four of a friend's ten
      // points: it falls at the third, more than 9.5 s after it arrived.
      EXPECT_GE(m.friend_held, 570) << "a friend holds out through two of its chasers' attacks";
    }
  }
}

}  // namespace
