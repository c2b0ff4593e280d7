/*
 * Drives the player's state machine one frame at a time and checks how entry, flight, crash,
 * after-crash and automatic flight lead into each other. The fixture prepares one seat, and its
 * frame step sets the stick and runs the machine; a test picks a state by writing the current and
 * the last state, and a difference between the two restarts the state's steps. The roll tests call
 * the input and action functions directly instead. Automatic flight along a base line needs more
 * around it, so a derived fixture adds a path file, the scene and the chase camera. The remaining
 * tests check the model matrix, the levelling of the seat and the choice of hit motion.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "cabinet/network.h"
#include "camera/camera.h"
#include "player/camera_chase.h"
#include "camera/pathmot.h"
#include "core/file.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/explosion.h"
#include "effect/smoke.h"
#include "fixtures/bytes.h"
#include "fixtures/pmd_builder.h"
#include "mode/game.h"
#include "player/flight.h"
#include "player/player.h"
#include "player/player_state.h"
#include "core/screen.h"
#include "stage/scene.h"

namespace {

class States : public ::testing::Test {
 protected:
  void SetUp() override {
    init_system_work();
    init_game_mode_work();
    init_player(0);
    p = get_player(0);
    p->game = PLY_GAME_IN;
    init_player_param(p);
    // Starts at the normal altitude of the stage's parameters, level over the origin.
    p->pos = Vector3f(0.0f, p->prm.alt_nrm, 0.0f);
    p->passage = 1.0f;
    // The request counts are global, so they are cleared here to let a test count only its own
    // explosions and smoke.
    efc_clear_request_count_explosion();
    efc_clear_request_count_smoke();
  }
  // One state frame with the stick held at x.
  void frame(float x = 0.0f) {
    p->axisx = x;
    ctrl_player_machine(p);
  }
  Player* p = nullptr;
};

TEST_F(States, TheEntryLastsOneAndAHalfSecondsThenFliesInvincible) {
  p->stat = PLY_STAT_ENTRY;
  // A last state different from the entry makes the first frame begin the entry from its first
  // step.
  p->stat_last = PLY_STAT_WAIT;
  p->muteki_timer = 0;
  int frames = 0;
  while (p->stat == PLY_STAT_ENTRY && frames < 1000) {
    frame();
    ++frames;
    if (frames == 1) {
      // The model starts 30 above the seat's position and comes down evenly over the 90 frames of
      // the entry, so one frame leaves 30 - 30 / 90, about 29.67.
      EXPECT_NEAR(p->airplane_pos.y - p->pos.y, 30.0f - 30.0f / 90.0f, 1e-3f);
    }
  }
  EXPECT_EQ(frames, sec2frm(1.5f));
  EXPECT_EQ(p->stat, PLY_STAT_INPUT);
  // The invincibility after the entry is 5 seconds scaled by the difficulty's ratio; the assist
  // time below is 5 seconds without that scaling.
  EXPECT_EQ(p->muteki_timer, sec2frm(5.0f * p->muteki_timer_ratio));
  EXPECT_EQ(p->assist_timer, sec2frm(5.0f));
  EXPECT_FLOAT_EQ(p->entry_ratio, 1.0f);
}

// A seat that joined a running linked game flies in from the partner's
// trip and progress at the partner's level; otherwise it flies at once.
TEST_F(States, AJoiningSeatTakesThePartnersTripAndLevelAndFliesItsEntry) {
  init_task(nullptr, nullptr);
  entry_task_network();
  // One pass of the task system, so the network task exists and its communication data can be
  // filled in.
  ctrl_task();
  ASSERT_NE(get_network_task(), nullptr);
  CommData& rival = get_network_task()->comm_data[1];
  rival.trip[2] = -5400.0f;
  rival.counter = 5400.0f;
  rival.proceed = 4800.0f;
  rival.game_level = 5;
  // The partner's data is in place in both passes. The first, without the join flag, shows that it
  // is ignored and the seat flies at once; the second takes over the trip, counters and level.
  for (bool join : {false, true}) {
    // Starts each pass from a fresh game mode, so only the join flag set below differs between
    // them.
    init_game_mode_work();
    set_game_level(1);
    if (join) get_game_mode_work()->flag |= GMF_LINK_JOIN;
    get_game_mode_work()->obs.game_stop = false;
    p->trip = Vector3f(0.0f, 0.0f, 0.0f);
    p->counter = p->proceed = 0.0f;
    p->stat = p->stat_last = PLY_STAT_WAIT;
    frame();
    EXPECT_EQ(p->stat, join ? PLY_STAT_ENTRY : PLY_STAT_INPUT) << join;
    EXPECT_FLOAT_EQ(p->trip.z, join ? -5400.0f : 0.0f) << join;
    EXPECT_FLOAT_EQ(p->counter, join ? 5400.0f : 0.0f) << join;
    EXPECT_FLOAT_EQ(p->proceed, join ? 4800.0f : 0.0f) << join;
    EXPECT_EQ(get_game_level(), join ? 5 : 1) << join;
  }
  dest_task();
}

TEST_F(States, AStateChangeRestartsTheStep) {
  p->stat = PLY_STAT_ENTRY;
  p->stat_last = PLY_STAT_ENTRY;
  p->step = 7;  // unknown step: nothing restarts it while the state holds
  // This difference marks a state change: the step goes back to 0, and the same frame runs that
  // step and leaves 1.
  p->stat_last = PLY_STAT_INPUT;
  frame();
  EXPECT_EQ(p->step, 1);
}

// Holds the stick at `first` for `hold` frames, then pushes to the other side.
int roll_after(Player* p, float first, int hold, int gap) {
  p->stat = p->stat_last = PLY_STAT_INPUT;
  p->axisx = 0.0f;
  p->mnv = PLY_MNV_NON;
  p->mnv_input_phase = PMNV_PHASE_INP_RESET;
  // Two frames with the stick centred let the input phase leave its reset before the first push.
  for (int i = 0; i < 2; ++i) ctrl_player_special_mnv_input(p);
  p->axisx = first;
  for (int i = 0; i < hold; ++i) ctrl_player_special_mnv_input(p);
  p->axisx = 0.0f;
  for (int i = 0; i < gap; ++i) ctrl_player_special_mnv_input(p);
  // The opposite push is what asks for the roll; the caller reads from the returned maneuver
  // whether the hold and the gap allowed it.
  p->axisx = -first;
  for (int i = 0; i < 3; ++i) ctrl_player_special_mnv_input(p);
  return p->mnv;
}

// The window is the number of frames the first push must be held: one frame less starts nothing,
// the exact number does. It is 10 or 7 depending on the stage and 90 in the KALDER mode, while
// stage 6 allows no roll even after a full hold.
TEST_F(States, RollWindowsPerStageAndMode) {
  struct Case {
    int stage;
    bool kalder;
    int window;
    bool enabled;
  };
  const Case cases[] = {
      {0, false, 10, true}, {19, false, 7, true}, {0, true, 90, true}, {6, false, 7, false}};
  for (const Case& c : cases) {
    const ParamForStage* row = get_player_stage_param(c.stage);
    // The same row is passed in both places, so the parameters are those of this stage alone.
    change_player_param(&p->prm, row, row, 1.0f);
    p->flag.kalder = c.kalder;
    EXPECT_EQ(roll_after(p, 1.0f, c.window - 1, 1), PLY_MNV_NON) << c.stage << " short hold";
    EXPECT_EQ(roll_after(p, 1.0f, c.window, 1), c.enabled ? PLY_MNV_ROLLING : PLY_MNV_NON) << c.stage;
  }
}

// The hold of 12 frames is long enough, as the next test shows; the 12 centred frames before the
// opposite push are what spoil the roll.
TEST_F(States, ALateReversalStartsNoRoll) { EXPECT_EQ(roll_after(p, 1.0f, 12, 12), PLY_MNV_NON); }

TEST_F(States, TheRollGoesTowardTheSidePushedFirstAndEnds) {
  for (float side : {1.0f, -1.0f}) {
    ASSERT_EQ(roll_after(p, side, 12, 1), PLY_MNV_ROLLING);
    // The sign of the counter holds the side of the first push, and the finished rotation has the
    // same sign.
    EXPECT_EQ(p->mnv_cnt > 0.0f, side > 0.0f);
    int frames = 0;
    float last = 0.0f;
    while (p->mnv == PLY_MNV_ROLLING && frames < 1000) {
      crrl_player_special_mnv_action(p);
      // The progress may pause but must not run back, otherwise the aircraft would visibly turn
      // the other way in mid-roll.
      EXPECT_GE(p->mnv_rate, last);
      last = p->mnv_rate;
      ++frames;
    }
    EXPECT_EQ(p->mnv, PLY_MNV_ENDMNV);
    // A finished roll is one whole turn, 2 pi, so the aircraft ends level again.
    EXPECT_FLOAT_EQ(std::fabs(p->mnv_rot.z), 6.2831853f);
    EXPECT_EQ(p->mnv_rot.z > 0.0f, side > 0.0f);
    EXPECT_GT(frames, 60);
    // The end state lasts for one more action call, which returns the maneuver to none.
    crrl_player_special_mnv_action(p);
    EXPECT_EQ(p->mnv, PLY_MNV_NON);
  }
}

TEST_F(States, ACrashWithNoTerrainFallsTwoSecondsWithExplosions) {
  p->stat = PLY_STAT_CRASH;
  p->stat_last = PLY_STAT_INPUT;
  p->spd = Vector3f(0.0f, 0.0f, -5.0f);
  int frames = 0, impact = -1, last_exp = 0;
  int prev_count = 0;
  while (p->stat == PLY_STAT_CRASH && frames < 1000) {
    frame();
    ++frames;
    const int n = efc_request_count_explosion(EFC_EXPLOSION_TYPE_EXP_AC3);
    if (n != prev_count) {
      // The first explosion has no earlier one to measure from, so gaps are checked from the
      // second on; each must be 2, 4 or 6 frames.
      if (prev_count > 0) {
        const int gap = frames - last_exp;
        EXPECT_TRUE(gap == 2 || gap == 4 || gap == 6) << gap;
      }
      last_exp = frames;
      prev_count = n;
    }
    // Keeps only the first frame in which the impact explosion shows, so the later frames of the
    // crash do not move it.
    if (impact < 0 && efc_request_count_explosion(EFC_EXPLOSION_TYPE_EXP_GLITZ01) > 0) impact = frames;
  }
  EXPECT_GT(prev_count, 10);
  // 2 s of falling: the fall's last frame is frame 121 (timer spent), the impact follows.
  EXPECT_EQ(impact, sec2frm(2.0f) + 2);
  EXPECT_EQ(efc_request_count_explosion(EFC_EXPLOSION_TYPE_EXP_GLITZ01), 1);
  EXPECT_EQ(efc_request_count_smoke(EFC_SMOKE_TYPE_DMGFIRE), 1);
  EXPECT_EQ(p->stat, PLY_STAT_AFTER_CRASH);
  // The crash state goes on for 120 frames after the impact: the impact comes at frame 122, so the
  // whole crash takes 242.
  EXPECT_EQ(frames, impact + 120);
}

// A life is taken after the crash and the seat enters again only while one is left: 3 becomes 2
// and re-enters, 1 becomes 0 and goes to automatic flight. Attract play re-enters without spending
// a life, and a count of 0 stays at 0 instead of going negative.
TEST_F(States, AfterCrashLivesAndAttractPlay) {
  struct Case {
    int remains;
    bool advplay;
    int stat_after;
    int remains_after;
  };
  const Case cases[] = {{3, false, PLY_STAT_ENTRY, 2},
                        {1, false, PLY_STAT_AUTO, 0},
                        {1, true, PLY_STAT_ENTRY, 1},
                        {0, false, PLY_STAT_AUTO, 0}};
  for (const Case& c : cases) {
    p->remains = c.remains;
    p->flag.advplay = c.advplay;
    p->vital = 0;
    p->stat = PLY_STAT_AFTER_CRASH;
    p->stat_last = PLY_STAT_CRASH;
    frame();
    EXPECT_EQ(p->stat, c.stat_after) << c.remains << c.advplay;
    EXPECT_EQ(p->remains, c.remains_after);
    EXPECT_FALSE(p->flag.display);
  }
}

TEST_F(States, AutomaticFlightReturnsToEntryWhenTheVitalIsBack) {
  p->stat = PLY_STAT_AUTO;
  p->stat_last = PLY_STAT_AFTER_CRASH;
  p->vital = 0;
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(p->stat, PLY_STAT_AUTO);
  EXPECT_TRUE(p->flag.hide);
  // A refilled vital is the signal to come back; until then the seat stays hidden in automatic
  // flight however many frames pass.
  p->vital = p->vital_max;
  frame();
  EXPECT_EQ(p->stat, PLY_STAT_ENTRY);
}

// Automatic flight over a stage with base lines (the valley, stage 6), the
// chase camera running.
class AutoOnBaseLine : public States {
 protected:
  // The path file is read by a relative name, so the test moves into a temporary directory with
  // its own rom folder before loading. The stage number is set before the scene task is entered,
  // and one task pass then brings the scene and the camera up.
  void SetUp() override {
    States::SetUp();
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    dir_ = fixtures::make_temp_dir("auto_bl");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ::mkdir("rom", 0755);
    ASSERT_TRUE(fixtures::write_file("rom/pmd.bin", fixtures::build_pmd(fixtures::placeholder_paths())));
    init_file_manager();
    ASSERT_TRUE(load_path_motion());
    screen_w_ = get_screen_width();
    screen_h_ = get_screen_height();
    set_screen_size(1280, 720);
    init_camera();
    init_pause();
    init_task(nullptr, nullptr);
    get_game_mode_work()->stage_id = 6;
    entry_task_scene(0);
    entry_task_game_camera(0);
    ctrl_task();
    set_current_player(0);
    p->flag.current = 1;
  }
  // Tasks end before the path data they may use is freed, and the old directory is entered again
  // before the temporary one is deleted.
  void TearDown() override {
    dest_task();
    free_path_motion();
    // The saved size is still 0 when the setup stopped before reading it, and then there is
    // nothing to restore.
    if (screen_w_ > 0) set_screen_size(screen_w_, screen_h_);
    ASSERT_EQ(chdir(old_), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
  float screen_w_ = 0, screen_h_ = 0;
  static GameCamera* camera() {
    // Gives null when no game camera task is running, which the test checks before using the
    // camera.
    THD t = get_task_uid(GAME_CAMERA_UID);
    return t ? static_cast<GameCamera*>(get_task_work(t)) : nullptr;
  }
  char old_[4096];
};

TEST_F(AutoOnBaseLine, TheAutomaticFlightFollowsTheBaseLineAndPlacesTheCameraBehind) {
  p->trip = Vector3f(0.0f, 0.0f, -10000.0f);
  Vector3f line;
  // The height of the line at this trip is read first, so the seat can be placed exactly 40 above
  // it and its descent measured.
  ASSERT_GE(get_scene_baseline_position(p->trip, -1, &line), 0);
  p->pos = Vector3f(0.0f, line.y + 40.0f, 0.0f);  // off the line
  p->vital = 0;
  p->stat = PLY_STAT_AUTO;
  p->stat_last = PLY_STAT_AFTER_CRASH;
  ASSERT_NE(camera(), nullptr);
  // Raised by hand, so that the flag found at 0 further down proves the camera was placed again.
  camera()->flag.init = 1;
  frame();  // step 0
  EXPECT_EQ(p->line_index, -1);
  frame();
  EXPECT_GE(p->line_index, 0) << "the base line is taken";
  EXPECT_EQ(camera()->flag.init, 0u) << "the chase camera is placed behind again";
  EXPECT_LT(p->pos.y, line.y + 40.0f) << "down toward the line";
  // Raised once more: the seat now holds a line index, so 30 further frames must leave the flag as
  // it is.
  camera()->flag.init = 1;
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(camera()->flag.init, 1u) << "only the first line taken resets it";
  EXPECT_EQ(p->stat, PLY_STAT_AUTO);
}

TEST_F(States, TheModelMatrixCarriesPositionShakeAndScale) {
  p->airplane_pos = Vector3f(1.0f, 2.0f, 3.0f);
  p->airplane_rot = Vector3f(0.0f, 0.0f, 0.0f);
  p->scale = 2.0f;
  p->shake = 10.0f;
  p->shack_frame = 0;
  p->mnv = PLY_MNV_NON;
  calc_player_model_matrix(p);
  // The shake moves the model by 0.8 on both x and y, from 1 to 1.8 and from 2 to 2.8, and the
  // scale appears on the matrix diagonal.
  EXPECT_FLOAT_EQ(p->mat.m03, 1.8f);
  EXPECT_FLOAT_EQ(p->mat.m13, 2.8f);
  EXPECT_FLOAT_EQ(p->mat.m00, 2.0f);
  calc_player_model_matrix(p);
  // After two calls the shake has changed sign and kept its size, so the model swings to the other
  // side.
  EXPECT_FLOAT_EQ(p->shake, -10.0f);
}

// Pitch and roll go to zero while the heading stays, so the aircraft levels out without turning.
TEST_F(States, NeutralizedPlayerLevelsTheCurrentSeat) {
  p->rot = Vector3f(0.3f, 0.5f, 0.7f);
  neutralized_player();
  EXPECT_EQ(p->rot.x, 0.0f);
  EXPECT_EQ(p->rot.z, 0.0f);
  EXPECT_EQ(p->rot.y, 0.5f);
}

TEST_F(States, HitMotionsAreChosenBySector) {
  // One sector is 45 degrees. The sector counts up with the roll and down with the hit angle, so a
  // hit angle of -q gives 1, +q wraps to 7, and a roll of +q gives 1 again.
  const float q = 3.14159265f / 4.0f;
  const struct {
    float rxy, rotz;
    int sector, motion;
  } cases[] = {
      {0.0f, 0.0f, 0, 139},
      {-q, 0.0f, 1, 138},
      {-2 * q, 0.0f, 2, 137},
      {q, 0.0f, 7, 140},
      {4 * q, 0.0f, 4, 135},
      {0.0f, q, 1, 138},
      // Right at the wrap the sector stays inside the table.
      {-7.5f * q + 1e-7f, 0.0f, 0, 139},
  };
  for (auto c : cases) {
    const int s = player_hit_sector(c.rxy, c.rotz);
    EXPECT_GE(s, 0);
    EXPECT_LT(s, 8);
    EXPECT_EQ(s, c.sector) << c.rxy << "," << c.rotz;
    p->hit_rxy = c.rxy;
    p->rot.z = c.rotz;
    p->damage_stat = 0;
    // The motion number falls as the sector rises, from 139 at sector 0 to 135 at sector 4, while
    // sector 7 is the neighbour on the other side with 140.
    EXPECT_EQ(player_hit_motion_id(p), c.motion);
  }
  p->damage_stat = 4;  // enemy contact
  // The hit angle is still that of the last case, which gave 139, so the contact with an enemy
  // overrides the choice by direction.
  EXPECT_EQ(player_hit_motion_id(p), 228);
  // Sweeps from -8 to 8 radians, more than a full turn each way, with a roll added, so that every
  // wrap on the way is shown to stay within the eight sectors.
  for (int i = 0; i < 4096; ++i) {
    const int s = player_hit_sector(-8.0f + 16.0f * float(i) / 4096.0f, 0.3f);
    ASSERT_TRUE(s >= 0 && s < 8) << i;
  }
}

}  // namespace
