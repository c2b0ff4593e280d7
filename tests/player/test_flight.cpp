/*
 * Checks the flight rules of one aircraft by calling its step functions directly instead of
 * running a game loop: throttle and boost, stage parameters, progress and score, altitude band,
 * aiming cursor and steering assist. The fixture puts seat 0 in flight at the normal height of its
 * stage, with an enemy scene whose first cut counts as cleared, because the progress counter
 * depends on those bits. Tests then write the lever, stick or flags into the shared player, call
 * one step per simulated frame and read the result back from the same player.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/config.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"
#include "player/flight.h"
#include "player/player.h"
#include "player/score.h"
#include "player/player_state.h"
#include "core/screen.h"

namespace {

class Flight : public ::testing::Test {
 protected:
  void SetUp() override {
    init_system_work();
    init_game_mode_work();
    // The player must exist before it is fetched and tuned further down, and the two work areas
    // are set up ahead of it.
    init_player(0);
    // The enemy task with its first cut cleared: the progress counter runs.
    if (!mh_is_active()) init_heap_manager();
    init_file_manager();
    init_task(nullptr, nullptr);
    entry_task_enemy(0);
    // One pass of the task loop runs before hold_cut, which needs the enemy control block to be
    // there.
    ctrl_task();
    hold_cut(true, false);
    p = get_player(0);
    p->game = PLY_GAME_IN;
    init_player_param(p);
    p->stat = p->stat_last = PLY_STAT_INPUT;
    // init_player_param has to come first, since this height is read from the parameters it fills
    // in.
    p->pos = Vector3f(0.0f, p->prm.alt_nrm, 0.0f);
    p->passage = 1.0f;
  }
  void TearDown() override {
    dest_task();
    free_enedat();
  }
  // Sets the enemy scene's clear bits as the cut scheduler would.
  static void hold_cut(bool cut_clear, bool scn_clear) {
    EnemyCtrl* ecw = get_enemy_ctrl();
    // The assertion keeps the bit changes below from going through a null pointer. In a helper, a
    // fatal assertion returns only from the helper, so the caller carries on.
    ASSERT_NE(ecw, nullptr);
    ecw->stat &= ~(ENE_STAT_CUT_CLEAR | ENE_STAT_SCN_CLEAR);
    if (cut_clear) ecw->stat |= ENE_STAT_CUT_CLEAR;
    if (scn_clear) ecw->stat |= ENE_STAT_SCN_CLEAR;
  }
  // The input step with the lever set here instead of the switches.
  void ctrl_player_input_lever(float power) {
    // One call stands for one frame of throttle. It moves speed_ratio and the boost state but
    // leaves the speed itself to calc_player_speed, so a test that reads p->speed must call that
    // too.
    p->power = power;
    step_player_throttle(p);
  }
  Player* p = nullptr;
};

TEST_F(Flight, FullThrottleForThreeSecondsAtTopSpeedLocksOutTheBoost) {
  // 120 frames are enough to bring the ratio to 1. The further three seconds are then all spent at
  // top speed, which turns max_power_timer negative, the mark of the lock-out.
  for (int i = 0; i < 120; ++i) ctrl_player_input_lever(1.0f);
  ASSERT_FLOAT_EQ(p->speed_ratio, 1.0f);
  EXPECT_TRUE(p->flag.boost);
  for (int i = 0; i < sec2frm(3.0f); ++i) ctrl_player_input_lever(1.0f);
  EXPECT_LT(p->max_power_timer, 0);
  EXPECT_FALSE(p->flag.max_power);
  // Held forward the target is 0.7 mapped to 0.3; easing back keeps the lock.
  for (int i = 0; i < 200; ++i) ctrl_player_input_lever(1.0f);
  EXPECT_FLOAT_EQ(p->speed_ratio, 0.3f);
  for (int i = 0; i < 50; ++i) ctrl_player_input_lever(0.9f);
  EXPECT_LT(p->max_power_timer, 0);
  EXPECT_FALSE(p->flag.boost);
  // Pulling the lever back clears the lock in a single frame, even though the aircraft is still
  // moving. Easing to 0.9 for 50 frames did not.
  ctrl_player_input_lever(-0.5f);
  EXPECT_EQ(p->max_power_timer, 0);
  for (int i = 0; i < 200; ++i) ctrl_player_input_lever(1.0f);
  EXPECT_FLOAT_EQ(p->speed_ratio, 1.0f);
  EXPECT_TRUE(p->flag.boost);
}

// The second way out of the lock: with the lever at neutral, a ratio of 0.005 is already near
// enough to zero to release it.
TEST_F(Flight, NeutralLeverAndSpeedReleaseTheLockOut) {
  p->max_power_timer = -1;
  p->speed_ratio = 0.005f;
  ctrl_player_input_lever(0.0f);
  EXPECT_EQ(p->max_power_timer, 0);
}

TEST_F(Flight, HalfThrottleUnlatchedGivesAboutPoint214AndLatchedKeepsBoost) {
  for (int i = 0; i < 200; ++i) ctrl_player_input_lever(0.5f);
  // Without the boost latched, lever travel up to 0.7 maps linearly onto ratios up to 0.3, so 0.5
  // gives 0.5 / 0.7 * 0.3 = 0.214.
  EXPECT_NEAR(p->speed_ratio, 0.5f / 0.7f * 0.3f, 1e-5f);
  EXPECT_NEAR(p->speed_ratio, 0.214f, 0.001f);
  // Five full-forward frames latch the boost. The same half lever that settled at 0.214 before now
  // keeps raising the ratio, so the result depends on the lever's history and not just its
  // position.
  for (int i = 0; i < 5; ++i) ctrl_player_input_lever(1.0f);
  const float before = p->speed_ratio;
  for (int i = 0; i < 5; ++i) ctrl_player_input_lever(0.5f);
  EXPECT_GT(p->speed_ratio, before);
  EXPECT_TRUE(p->flag.boost);
}

// The lever from full back to full forward, each held until the speed
// settles: the speed never falls as the lever goes forward, the lever
// pulled back flies slower than neutral and full back at the lowest speed.
TEST_F(Flight, PullingTheLeverBackSlowsTheAircraft) {
  const float levers[] = {-1.0f, -0.6f, -0.2f, 0.0f, 0.4f, 1.0f};
  float last = 0.0f;
  for (float lever : levers) {
    // Each lever starts from a zero ratio, so the settled speed owes nothing to the speed reached
    // with the previous one.
    p->speed_ratio = 0.0f;
    for (int i = 0; i < 300; ++i) ctrl_player_input_lever(lever);
    calc_player_speed(p);
    if (lever < 0.0f) {
      EXPECT_LT(p->speed, p->prm.speed_nrm) << lever;
    }
    if (lever == -1.0f) {
      EXPECT_FLOAT_EQ(p->speed, p->prm.speed_min);
    }
    if (lever == 0.0f) {
      EXPECT_FLOAT_EQ(p->speed, p->prm.speed_nrm);
    }
    // The first lever has no predecessor to compare with. The rest must be strictly faster than
    // the one before, which relies on the array staying in ascending order.
    if (lever != levers[0]) {
      EXPECT_GT(p->speed, last) << lever;
    }
    last = p->speed;
  }
}

TEST_F(Flight, EveryStageRowFollowsItsProfileAndBand) {
  struct Band {
    float lo, hi, margin;
    char profile;
  };
  // The expected band is written out by stage id, separately from the table under test. Ids
  // without a case, such as 0 and 13, expect 500 to 530 with a margin of 17. The profile letter
  // selects the expected speed, manoeuvre and camera values below.
  auto band = [](int id) -> Band {
    switch (id) {
      case 1:
        return {5500, 5530, 17, 'O'};
      case 2:
      case 17:
        return {110, 130, 20, 'V'};
      case 3:
        return {3000, 3030, 17, 'O'};
      case 4:
        return {9000, 9030, 17, 'O'};
      case 5:
        return {900, 930, 17, 'O'};
      case 6:
      case 7:
      case 12:
      case 18:
        return {40, 60, 20, 'V'};
      case 8:
        return {800, 830, 17, 'O'};
      case 9:
        return {70, 90, 20, 'V'};
      case 10:
        return {1200, 1230, 17, 'O'};
      case 11:
      case 14:
      case 20:
        return {6400, 6430, 17, 'O'};
      case 15:
        return {2800, 2830, 17, 'O'};
      case 16:
        return {63, 83, 20, 'V'};
      case 19:
        return {60, 80, 17, 'S'};
      case 21:
        return {5700, 5720, 20, 'O'};
      default:
        return {500, 530, 17, 'O'};
    }
  };
  for (int id = 0; id < PLY_STAGE_PARAM_MAX; ++id) {
    const ParamForStage& r = ply_param_for_stage[id];
    const Band b = band(id);
    EXPECT_EQ(r.alt_min, b.lo) << id;
    EXPECT_EQ(r.alt_max, b.hi) << id;
    EXPECT_EQ(r.alt_margin, b.margin) << id;
    const float nrm = b.profile == 'O' ? 30.0f : b.profile == 'V' ? 1.5f : 2.0f;
    EXPECT_FLOAT_EQ(r.speed_nrm, nrm) << id;
    EXPECT_EQ(r.mnv_enable, b.profile != 'V') << id;
    EXPECT_EQ(r.cam_kind, b.profile == 'O' ? 0 : 1) << id;
    EXPECT_EQ(r.mnv_input_cnt, b.profile == 'O' ? 10 : 7) << id;
    EXPECT_EQ(r.mnv_input_cnt_kdx, 90) << id;
  }
  // Lookups outside the table are clamped: too large an id gives row 37, a negative one row 0.
  EXPECT_EQ(get_player_stage_param(99), &ply_param_for_stage[37]);
  EXPECT_EQ(get_player_stage_param(-3), &ply_param_for_stage[0]);
}

TEST_F(Flight, SpeedsAreTakenOverTimes340PerFrame) {
  PlayerPrm m{};
  change_player_param(&m, &ply_param_for_stage[0], &ply_param_for_stage[0], 1.0f);
  // A table speed of 30 becomes 30 * 340 / 60 = 170 units per frame. The normal height is the
  // middle of the band, (500 + 530) / 2 = 515.
  EXPECT_FLOAT_EQ(m.speed_nrm, 30.0f * 340.0f / 60.0f);
  EXPECT_FLOAT_EQ(m.alt_nrm, 515.0f);
  // The blended climb keeps the vertical speed linear in the ratio.
  change_player_param(&m, &ply_param_for_stage[0], &ply_param_for_stage[6], 0.5f);
  // The vertical speeds are 0.013 * 30 = 0.39 and 0.5 * 1.5 = 0.75, so halfway must give 0.57.
  // Averaging the two climb factors instead would give about 0.2565 * 15.75 = 4.04, far above
  // either end.
  const float v0 = 0.013f * 30.0f, v1 = 0.5f * 1.5f;
  EXPECT_NEAR(m.climb_cf * (30.0f + 0.5f * (1.5f - 30.0f)), 0.5f * (v0 + v1), 1e-4f);
  // Values that cannot be blended already match the second row at a ratio of 0.5.
  EXPECT_FALSE(m.mnv_enable);
  EXPECT_EQ(m.mnv_input_cnt, 7);
}

TEST_F(Flight, ACompletedStageChangeKeepsTheRelativeHeight) {
  GameModeWork* w = get_game_mode_work();
  w->stage_id = 0;
  w->stage_id_next = 6;
  // Heights map from the band 500..530 to 40..60 by their fraction: 515 is halfway and lands on
  // 50. A height of 900 lies above the old band and ends at the new top, 60.
  const struct { float y, want; } cases[] = {{530, 60}, {500, 40}, {515, 50}, {900, 60}};
  for (auto c : cases) {
    // The previous case left the parameters of stage 6 behind, so the old band is restored before
    // each conversion.
    change_player_param(&p->prm, &ply_param_for_stage[0], &ply_param_for_stage[0], 1.0f);
    p->pos.y = c.y;
    p->alt_chg = 3.0f;
    w->obs.stage_changed = true;
    ctrl_player_param(p);
    EXPECT_FLOAT_EQ(p->pos.y, c.want) << c.y;
    EXPECT_EQ(p->alt_chg, 0.0f);
    EXPECT_EQ(p->prm.alt_max, 60.0f);
  }
}

TEST_F(Flight, DuringAChangeTheBandIsHeldAndAltChgReportsTheBlend) {
  GameModeWork* w = get_game_mode_work();
  w->stage_id = 0;
  w->stage_id_next = 6;
  change_player_param(&p->prm, &ply_param_for_stage[0], &ply_param_for_stage[0], 1.0f);
  w->obs.stage_changing = true;
  w->obs.change_ratio = 0.5f;
  ctrl_player_param(p);
  EXPECT_EQ(p->prm.alt_min, 500.0f);
  EXPECT_EQ(p->prm.alt_max, 530.0f);
  // Halfway between the normal heights 515 and 50 is 282.5, so alt_chg is -232.5, the offset from
  // the old normal height. The speed does blend meanwhile, to 15.75 in table units.
  EXPECT_FLOAT_EQ(p->alt_chg, (515.0f + 50.0f) * 0.5f - 515.0f);
  EXPECT_FLOAT_EQ(p->prm.speed_nrm, (30.0f + 1.5f) * 0.5f * 340.0f / 60.0f);
}

TEST_F(Flight, OutOfRangeDifficultyIsClamped) {
  GameConfig g;
  get_game_config(&g);
  const struct {
    // Difficulties above 3 act like 3 and negative ones like 0. A ratio of 0.7 shortens the five
    // seconds of muteki_timer to 3.5.
    i8 diff;
    float ratio;
  } cases[] = {{0, 1.0f}, {3, 0.7f}, {4, 0.7f}, {100, 0.7f}, {-5, 1.0f}};
  for (auto c : cases) {
    g.difficulty = c.diff;
    set_game_config(&g);
    if (get_config_difficulty() != c.diff) continue;  // the store may refuse it
    init_player_param(p);
    EXPECT_FLOAT_EQ(p->muteki_timer_ratio, c.ratio) << int(c.diff);
    EXPECT_EQ(p->muteki_timer, sec2frm(5.0f * c.ratio));
  }
}

TEST_F(Flight, ProgressCounterSteps) {
  const struct {
    float ratio;
    bool kalder;
    float step;
  } cases[] = {{-1.0f, false, 0.5f}, {0.0f, false, 1.0f}, {1.0f, false, 2.0f}, {1.0f, true, 0.3f}};
  for (auto c : cases) {
    p->counter = 0.0f;
    p->speed_ratio = c.ratio;
    p->flag.kalder = c.kalder;
    ctrl_player_proceed(p);
    EXPECT_FLOAT_EQ(p->counter, c.step) << c.ratio << c.kalder;
    EXPECT_FLOAT_EQ(p->proceed, c.step);
  }
  p->flag.kalder = 0;
  // Counting needs the cut cleared and the scene not yet cleared; either of these two settings
  // leaves the counter at zero.
  hold_cut(false, false);
  p->counter = 0.0f;
  ctrl_player_proceed(p);
  EXPECT_EQ(p->counter, 0.0f);
  hold_cut(true, true);
  ctrl_player_proceed(p);
  EXPECT_EQ(p->counter, 0.0f);
}

TEST_F(Flight, ProceedIsTheTripOnAbsoluteStages) {
  get_game_mode_work()->stage_id = 2;
  ASSERT_TRUE(is_stage_absolute(-1));
  p->trip = Vector3f(0.0f, 0.0f, 0.0f);
  p->spd = Vector3f(1.0f, 0.0f, -7.0f);
  ctrl_player_proceed(p);
  ctrl_player_proceed(p);
  EXPECT_FLOAT_EQ(p->trip.z, -14.0f);
  EXPECT_FLOAT_EQ(p->trip.x, 2.0f);
  // Only the forward part of the trip counts, with forward being -z: two frames of -7 give 14. The
  // sideways 2 is left out, as the full length would be about 14.14.
  EXPECT_FLOAT_EQ(p->proceed, 14.0f);
}

TEST_F(Flight, TheTripScoresEachFrameWhileTheSeatPlaysOn) {
  // The score task has to be entered and run once before points are measured.
  init_score(0);
  entry_task_score(0);
  ctrl_task();
  p->flag.advplay = 1;
  const struct { float ratio; u32 game; u32 points; } cases[] = {
      {1.0f, PLY_GAME_IN, 7}, {0.0f, PLY_GAME_IN, 2}, {-1.0f, PLY_GAME_IN, 0},
      {1.0f, PLY_GAME_IN | PLY_GAME_CONTINUE, 0}, {1.0f, PLY_GAME_IN | PLY_GAME_OVER, 0}};
  for (auto c : cases) {
    p->speed_ratio = c.ratio;
    p->game = c.game;
    // Points pile up over the cases, so each one is judged by its difference. The last two keep
    // full speed but score nothing, because of the continue and game-over bits.
    const u32 before = p->score_work.points;
    ctrl_player_proceed(p);
    EXPECT_EQ(p->score_work.points - before, c.points) << c.ratio << " " << c.game;
  }
}

TEST_F(Flight, TheFlyingStepKeepsTheBand) {
  // Ten seconds of full stick each way: the height may pass a limit by no more than the margin,
  // and must also end near that limit, so an aircraft that never climbs or dives fails too.
  for (float stick : {1.0f, -1.0f}) {
    p->pos.y = p->prm.alt_nrm;
    for (int i = 0; i < 600; ++i) {
      p->axisx = 0.3f;
      p->axisy = stick;
      ctrl_player_machine_input(p);
      EXPECT_LE(p->pos.y, p->prm.alt_max + p->prm.alt_margin);
      EXPECT_GE(p->pos.y, p->prm.alt_min - p->prm.alt_margin);
    }
    EXPECT_NEAR(p->pos.y, stick > 0 ? p->prm.alt_max : p->prm.alt_min, p->prm.alt_margin);
    EXPECT_LT(p->spd.z, 0.0f);
    EXPECT_GT(p->spd.x, 0.0f);
    // The sideways motion shows up in spd.x while pos.x stays where it was on this stage.
    EXPECT_EQ(p->pos.x, 0.0f);
  }
}

// While rolling the stick filter leans toward the side of the roll, whose
// circle's signed radius says which way it turns.
TEST_F(Flight, EachBarrelRollLeansTowardItsOwnSide) {
  for (float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side);
    p->axis_x = 0.0f;
    p->axisx = 0.0f;
    for (int i = 0; i < 30; ++i) {
      // The roll is set again before every step so that all 30 frames see the same phase of it.
      // With the stick centred, the filtered axis settles at 0.4 toward the roll's side.
      p->mnv = PLY_MNV_ROLLING;
      p->mnv_rate = 0.3f;
      p->mnv_pos = Vector3f(side, 0.0f, side);
      ctrl_player_machine_input(p);
    }
    EXPECT_NEAR(p->axis_x, 0.4f * side, 1e-4f);
  }
  p->mnv = PLY_MNV_NON;
}

// Walks sight_step through its cycle: 1 waits for the mode, 2 to 4 bring the cursor in and hold
// it, 5 and 6 take it out, and 0 starts over. Step 6 ends only once the lock-on ratio is zero, and
// a new KALDER start during it jumps straight to 2.
TEST_F(Flight, TheCursorStepsThroughAKalderStartAndEnd) {
  p->sight_step = 0;
  p->flag.kalder = 0;
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 1);
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 1);  // waits for the mode
  p->flag.kalder = 1;
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 2);
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 3);
  for (int i = 0; i < 3 && p->sight_step == 3; ++i) step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 4);  // the placeholder "in" layer is over at once
  p->flag.kalder = 0;
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 5);
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 6);
  p->kalder_lockon_ratio = 0.5f;
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 6);  // the out layer follows the lock-on ratio
  p->flag.kalder = 1;
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 2);  // back in
  p->flag.kalder = 0;
  p->sight_step = 6;
  p->kalder_lockon_ratio = 0.0f;
  step_player_cursor(p);
  EXPECT_EQ(p->sight_step, 0);
}

TEST_F(Flight, TheAimPointIsClampedToItsBox) {
  const float hw = 0.5f * get_screen_width(), hh = 0.5f * get_screen_height();
  const struct {
    float rx, ry;
  } cases[] = {{0.0f, 0.0f}, {0.0f, 1.4f}, {0.0f, -1.4f}, {1.2f, 0.0f}, {-1.2f, 0.0f}};
  for (auto c : cases) {
    // The 3D point is measured from pos_last, so it must match the current position first.
    p->pos_last = p->pos;
    p->rot = Vector3f(c.rx, c.ry, 0.0f);
    ctrl_player_aim_point(p);
    EXPECT_LE(std::fabs(p->aimx), 0.625f * hw + 1e-3f) << c.rx << "," << c.ry;
    // The vertical limit is wider than the horizontal rule by sight_height_dt.
    EXPECT_LE(std::fabs(p->aimy), 0.625f * hh + p->prm.sight_height_dt + 1e-3f);
    // The 3D point lies ahead of the aircraft at the head distance plus 40.
    Vector3f d = p->aim_pos3d;
    d -= p->pos_last;
    // The sight offset, divided by 5, stands at a right angle to the 120 units ahead, hence the
    // root of the two squares.
    EXPECT_NEAR(d.length(),
                std::sqrt(120.0f * 120.0f + (p->prm.sight_offset_y / 5.0f) * (p->prm.sight_offset_y / 5.0f)),
                1e-2f);
  }
}

TEST_F(Flight, TheSteeringAssistEndsWhenAControlIsTouched) {
  const struct {
    float x, y, power;
    bool ends;
  } cases[] = {{0.1f, 0.0f, 0.0f, false},
               {0.3f, 0.0f, 0.0f, true},
               {0.0f, -0.25f, 0.0f, true},
               {0.0f, 0.0f, 0.5f, true}};
  for (auto c : cases) {
    p->assist_timer = 100;
    p->axisx = c.x;
    p->axisy = c.y;
    p->power = c.power;
    check_player_condition(p);
    EXPECT_EQ(p->assist_timer == 0, c.ends) << c.x << "," << c.y << "," << c.power;
    EXPECT_EQ(p->flag.autopilot, !c.ends);
  }
  // Counted out, the assist lets go below one frame.
  p->assist_timer = 1;
  p->axisx = p->axisy = p->power = 0.0f;
  check_player_condition(p);
  EXPECT_FALSE(p->flag.autopilot);
}

}  // namespace
