// Pursuit and kill over its two stages in a row, led by the stage director
// itself (its clear, its connection, its hold and its trail) on the
// placeholder data, flown by the test pilot: a burst at the bomber in the
// first leg damages it without downing it, the pilot holds fire and the
// bomber, still in sight, is carried into the next stage with its damage,
// re-placed from where it was last seen; the second leg decides the
// mission: won by a pilot who downs it there, lost by one who lets it go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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
#include "scene/event_sub.h"
#include "stage/scene.h"

namespace {

using fixtures::PlayHarness;

// Row 5 of the stage order at game level 2 plays stage 7, row 6 stage 8.
constexpr int kRow = 5, kFirstLeg = 7, kSecondLeg = 8;
// The first leg's burst: gun frames on the bomber (a shot every 4 frames,
// 2 of its 60 of vital a hit), then the pilot holds fire.
constexpr int kBurstFrames = 90;

const Enemy* live_bomber() {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw || !ecw->list) return nullptr;
  for (const Enemy& e : *ecw->list)
    if (e.ene_id == ENE_ID_B2A && e.flag.open && !e.flag.close && e.vital > 0) return &e;
  return nullptr;
}

const Evt* pursuit_event() {
  const EvtHd h = find_EvtHd(EVT_TYPE_PURSUIT_AND_KILL);
  return h >= 0 ? get_evt(h) : nullptr;
}

const EvtWk0* work(const Evt* e) { return static_cast<const EvtWk0*>(e->work); }

struct Flight {
  int held = 0;  // frames the director held in its connection, stable, while the bomber escaped
  bool closed_between = false;  // the event's slot closed before the second stage
  bool second_leg = false;      // the second stage became current with the event still open
  int first_step_there = -99;   // the event's step in the second stage's first frame
  int gun_first = 0;            // gun frames in the first leg
  int vital_left = -1;          // the bomber's vital when the first leg let it go
  float dist_left = 0;          // its last distance ahead in the first leg
  float ofst_left = 0;          // its path offset there
  bool found_there = false;
  int vital_carried = -1;  // the second stage's bomber once its damage was given back
  float ofst_there = 0;    // its path offset in the first chase frame of the second leg
  int result = EVT_RESULT_SUSPEND, estimate = EVT_RE_NONE;
  bool finished = false;
  u8 trail_first = 0, trail_second = 0;
};

// Flies rows 5 and 6 with the stage director leading; `down_there`: the
// pilot goes after the bomber again in the second stage.
Flight fly(bool down_there) {
  Flight out;
  init_game_mode_work();
  init_observer_for_game();
  PlayHarness::begin_game(kFirstLeg, 2);
  set_stage(kRow);
  entry_task_observer(0);
  // The trail of a game that began at row 0: rows 0 to 4 passed.
  TrailInfo& trail = const_cast<Observer*>(get_observer())->trail;
  trail = TrailInfo{};
  const int before[] = {0, 1, 2, 3, 5};
  for (int row = 0; row < kRow; ++row) trail.stage[row] = TrailStage{i8(before[row]), 0x03};
  trail.stage[kRow] = TrailStage{i8(kFirstLeg), 0x01};
  trail.past = kRow;
  entry_task_event(0);
  entry_task_game_camera(0);
  entry_task_scene(0);

  bool aim = true;
  fixtures::Pilot pilot(fixtures::kFiringPilot,
                        [&](const Enemy& e) { return aim && e.ene_id == ENE_ID_B2A; });
  pilot.take_controls();
  int gun_base = -1;
  bool there = false;
  bool opened = false;
  for (int f = 0; f < 20000 && !out.finished; ++f) {
    PlayHarness::run(1);
    const Evt* e = pursuit_event();
    const int stage = get_stage_id();
    if (stage == kFirstLeg) {
      // The burst counts from the moment the pilot may act.
      if (gun_base < 0 && get_observer()->stat == OBS_PLAYING) gun_base = pilot.gun_frames();
      out.gun_first = gun_base >= 0 ? pilot.gun_frames() - gun_base : 0;
      if (out.gun_first >= kBurstFrames) aim = false;
      if (e && e->step == EVT_STEP_CTRL) {
        if (const Enemy* b = live_bomber()) out.vital_left = b->vital;
        out.dist_left = work(e)->tgt[0].dist;
        out.ofst_left = work(e)->tgt[0].ofst.z;
      }
      // The connection is stable, and the director still waits: the event holds it.
      out.held += e && e->step == 21 && is_scene_connect_stable() && get_observer()->stg_stat == 3;
    } else if (stage == kSecondLeg) {
      if (!there) {
        there = true;
        out.second_leg = e != nullptr;
        out.first_step_there = e ? e->step : -99;
        aim = down_there;
      }
      if (e && e->step == EVT_STEP_CTRL && !out.found_there) {
        out.found_there = true;
        out.ofst_there = work(e)->tgt[0].ofst.z;
      }
      // Its damage is given back once its marks are restored (a few chase passes).
      const Enemy* b = live_bomber();
      if (b && e && out.found_there && out.vital_carried < 0 && !(work(e)->flag & EVT_WK0_SET_VITAL))
        out.vital_carried = b->vital;
    }
    if (e) {
      opened = true;
      if (e->result != EVT_RESULT_SUSPEND) out.result = e->result, out.estimate = e->result_estim;
    } else if (opened) {
      if (stage == kSecondLeg)
        out.finished = true;
      else
        out.closed_between = true;
    }
  }
  out.trail_first = get_observer()->trail.stage[kRow].stat;
  out.trail_second = get_observer()->trail.stage[kRow + 1].stat;
  pilot.let_go();
  end_mission_flight({TID_SCENE, TID_EVENT, TID_OBSERVER});
  return out;
}

class PursuitLegs : public PlaceholderFlight {};

struct Case {
  const char* who;
  bool down_there;
  EVT_RESULT result;
};

TEST_F(PursuitLegs, ABomberDamagedInTheFirstLegIsCarriedIntoTheNextStageWhereTheSecondLegDecides) {
  const Case cases[] = {{"a pilot who downs it in the second leg", true, EVT_RESULT_SUCCESS},
                        {"a pilot who lets it go in the second leg", false, EVT_RESULT_FAILED}};
  for (const Case& c : cases) {
    const Flight m = fly(c.down_there);
    const float replaced = evt_a_prm.z_cf * m.dist_left + evt_a_prm.z_ofst_sea;
    std::printf(
        "%s: result %d rating %d; first leg: %d gun frames, vital %d left %.0f ahead; second leg: vital %d, "
        "offset %.1f (re-placed at %.1f), first step %d; held %d; trail %#x %#x\n",
        c.who, m.result, m.estimate, m.gun_first, m.vital_left, -m.dist_left, m.vital_carried, m.ofst_there,
        replaced, m.first_step_there, m.held, unsigned(m.trail_first), unsigned(m.trail_second));
    // The first leg: damaged, not downed, kept in sight; no result there.
    EXPECT_GE(m.gun_first, kBurstFrames) << c.who;
    EXPECT_GT(m.vital_left, 0) << c.who << ": the burst leaves the bomber flying";
    EXPECT_LT(m.vital_left, 60) << c.who << ": the burst damages the bomber";
    // The bomber fades for a second once the connection is stable, the director waiting.
    EXPECT_GE(m.held, 50) << c.who << ": the director waits while the bomber escapes";
    EXPECT_FALSE(m.closed_between) << c.who << ": the event holds on into the next stage";
    EXPECT_TRUE(m.second_leg) << c.who;
    EXPECT_EQ(m.first_step_there, EVT_STEP_START)
        << c.who << ": the event waits between the stages, not afresh";
    // The second leg: the same mission's bomber with its damage, re-placed
    // from its last distance (the first chase pass has moved it one step of
    // the pursuit motion since).
    EXPECT_TRUE(m.found_there) << c.who;
    EXPECT_LT(std::fabs(m.ofst_there - replaced), std::fabs(m.ofst_there - m.ofst_left))
        << c.who << ": re-placed from where it was last seen";
    EXPECT_EQ(m.vital_carried, m.vital_left) << c.who << ": the damage of the first leg carried over";
    // The second leg's decision, on the first leg's trail entry.
    EXPECT_TRUE(m.finished) << c.who;
    EXPECT_EQ(m.result, c.result) << c.who;
    if (c.result == EVT_RESULT_SUCCESS) {
      EXPECT_NE(m.estimate, EVT_RE_FAILED) << c.who;
      EXPECT_EQ(m.trail_first & 0xB0, 0xB0) << c.who << ": opened, won and finished on the first leg's row";
    } else {
      EXPECT_EQ(m.estimate, EVT_RE_FAILED) << c.who;
      EXPECT_EQ(m.trail_first & 0xF0, 0x90) << c.who << ": opened and finished, not won";
    }
    EXPECT_EQ(m.trail_second & 0xF0, 0) << c.who << ": the mission belongs to the row that opened it";
  }
}

}  // namespace
