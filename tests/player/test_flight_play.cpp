// A recorded minute of flight in the running application: throttle steps,
// the stick left and right and one barrel roll, over an open stage and over
// a valley with its collision set entered.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_state.h"
#include "stage/field.h"
#include "play_env.h"

namespace {

using fixtures::PlayHarness;
using fixtures::ReplayBuilder;

constexpr int kFrames = 3600;

// Throttle steps every 10 s, the stick swings every 4 s; one roll at 30 s.
ReplayBuilder minute_of_flight() {
  ReplayBuilder b;
  for (int f = 0; f < kFrames; ++f) {
    const float throttle = -0.5f + 0.5f * float((f / 600) % 3);  // forward is negative
    float x = ((f / 240) % 2 ? -0.6f : 0.6f);
    const float y = ((f / 300) % 2 ? 0.5f : -0.5f);
    if (f >= 1800 && f < 1815) x = 1.0f;
    if (f >= 1815 && f < 1817) x = 0.0f;
    if (f >= 1817 && f < 1822) x = -1.0f;
    if (f >= 1822 && f < 1900) x = 0.0f;
    b.frame(0, x, y, throttle);
  }
  return b;
}

struct Flown {
  int rolls = 0;
  int outside_band = 0;
  int inside_mesh = 0;
  int playing = 0;
  int contacts = 0;
};

Flown fly(int stage, bool check_mesh) {
  Flown out;
  PlayHarness::begin_game(stage, 1);
  EXPECT_TRUE(PlayHarness::replay(minute_of_flight()));
  int last_mnv = PLY_MNV_NON;
  PlayHarness::run(kFrames, [&](int) {
    // The stage observer lets play run.
    ObsState& obs = get_game_mode_work()->obs;
    obs.game_stop = false;
    obs.playable = true;
    // The flight, not the damage, is under test: scraping the wall costs no vital.
    get_player(-1)->muteki_timer = 600;
    const Player* p = get_player(-1);
    if (p->stat != PLY_STAT_INPUT) return;
    ++out.playing;
    if (p->mnv == PLY_MNV_ROLLING && last_mnv != PLY_MNV_ROLLING) ++out.rolls;
    last_mnv = p->mnv;
    const PlayerPrm& m = p->prm;
    if (p->pos.y > m.alt_max + m.alt_margin || p->pos.y < m.alt_min - m.alt_margin) ++out.outside_band;
    out.contacts += p->flag.hit_field;
    if (check_mesh) {
      const Pos3 c = p->pos;
      if (fldFieldBallHitCheck(&c, 0.5f)) ++out.inside_mesh;
    }
  });
  keep_screenshot("flight_stage" + std::to_string(stage) + ".bmp");
  PlayHarness::end_game();
  return out;
}

using FlightPlay = PlayEnv;

TEST_F(FlightPlay, AMinuteOverTheOpenStageRollsOnceAndKeepsTheBand) {
  const Flown f = fly(0, false);
  EXPECT_GT(f.playing, kFrames / 2);
  EXPECT_EQ(f.rolls, 1);
  EXPECT_EQ(f.outside_band, 0);
}

TEST_F(FlightPlay, AMinuteOverTheValleyNeverEndsAFrameInsideItsMesh) {
  // The valley's collision set: a trough along the course narrow enough
  // that the seat (10 units right of the centre) scrapes its right wall.
  std::vector<fixtures::FldFieldDesc> units;
  for (int u = 0; u < 4; ++u) units.push_back(fixtures::fld_trough(1000, 18, 300, 50, 50, 1 | 0x8));
  ASSERT_TRUE(
      fixtures::write_file(PlayHarness::dir() + "/rom/fld_vly.bin", fixtures::build_field_set(units)));
  ASSERT_TRUE(fldLoadData(6));
  // The seat keeps x and z while the base frame carries the course, so the
  // mesh is entered around the seat's own position.
  for (int u = 0; u < 4; ++u) {
    const int id = fldEntry(192 + u, 6, 1);
    ASSERT_NE(id, 0);
    Matrix4f m;
    m.setIdentity();
    m.m23 = -1000.0f * float(u) - 500.0f;
    fldSetMatrix(id, &m);
  }
  const Flown f = fly(6, true);
  fld_stage_delete_all();
  fldFreeData(6);
  EXPECT_GT(f.playing, kFrames / 2);
  EXPECT_EQ(f.rolls, 0);  // no roll on a valley stage
  EXPECT_EQ(f.outside_band, 0);
  EXPECT_EQ(f.inside_mesh, 0);
  EXPECT_GT(f.contacts, 0);
}

}  // namespace
