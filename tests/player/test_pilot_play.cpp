// The test pilot of the play harness in the running application: with its
// own stick, throttle and buttons through the stand-in JVS board, and an
// aircraft that can be hit, a pilot who fires turns its nose onto an enemy
// that comes in off to one side and downs it; one who holds fire does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/task.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/pilot.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/camera_chase.h"
#include "player/player.h"
#include "player/player_query.h"

namespace {

using fixtures::PlayHarness;

// Stage 1 with one unarmed F-4E that comes in from ahead, well off to the
// right and above the line of the player's nose.
std::vector<uint8_t> one_target() {
  fixtures::EneFileDesc f;
  fixtures::EneDatDesc t;
  t.ene_id = ENE_ID_F4E;
  t.flag = ENE_ATTR_LOC;
  t.x = 110;
  t.y = 60;
  t.z = -300;
  t.pmd_id = fixtures::kEnemyLongPath;
  t.intvl = 30;
  t.idno = 1;
  f.dats = {{t}};
  f.cuts = {{}, {{ENE_CUT_ABS, 60, 0}}};
  for (int s = 0; s < ENE_STAGE_NUM; ++s) f.scenes.push_back(s == 1 ? 1 : 0);
  return fixtures::build_enedat(f);
}

struct Flight {
  bool downed = false;
  float offset = 0;  // the target's distance from the cursor as it came in sight, in pixels
  int frames = 0, on_target = 0, gun_frames = 0, missiles = 0;
};

Flight fly(fixtures::PilotStyle style) {
  Flight out;
  init_game_mode_work();
  PlayHarness::begin_game(1, 2);
  entry_task_game_camera(0);
  fixtures::Pilot pilot(style);
  pilot.take_controls();
  i32 id = 0;
  for (int f = 0; f < 900 && !out.downed; ++f) {
    ObsState& obs = get_game_mode_work()->obs;
    obs.game_stop = false;
    obs.playable = true;
    PlayHarness::run(1);
    out.frames = f + 1;
    EnemyCtrl* ecw = get_enemy_ctrl();
    for (const Enemy& e : *ecw->list)
      if (e.ene_id == ENE_ID_F4E && e.flag.action && e.pos2d.z < 0 && !id) {
        id = e.id;
        Vector2f aim;
        get_player_aim_point(&aim);
        out.offset = std::hypot(e.pos2d.x - aim.x, e.pos2d.y - aim.y);
      }
    if (id) {
      const auto it = ecw->map->find(id);
      out.downed = it != ecw->map->end() && it->second.vanished;
    }
  }
  out.on_target = pilot.frames_on_target();
  out.gun_frames = pilot.gun_frames();
  out.missiles = pilot.missiles_fired();
  std::printf(
      "pilot %s: offset %.0f px, %d frames on target, %d gun frames, %d missiles, downed %d, %d frames\n",
      style.fires ? "firing" : "holding fire", out.offset, out.on_target, out.gun_frames, out.missiles,
      out.downed, out.frames);
  pilot.let_go();
  close_task(find_task_uid(GAME_CAMERA_UID));
  PlayHarness::end_game();
  return out;
}

TEST(PilotPlay, AFiringPilotTurnsOntoATargetOffToTheSideAndDownsItOneWhoHoldsFireDoesNot) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  ASSERT_TRUE(PlayHarness::put_rom_file("enedat.bin", one_target()));
  const Flight firing = fly(fixtures::kFiringPilot);
  EXPECT_GT(firing.offset, 40.0f) << "the target came in well off the cursor";
  EXPECT_GT(firing.on_target, 0) << "the nose turned until the cursor was on it";
  EXPECT_GT(firing.gun_frames + firing.missiles, 0);
  EXPECT_TRUE(firing.downed);
  const Flight holding = fly(fixtures::kPassivePilot);
  EXPECT_EQ(holding.gun_frames + holding.missiles, 0);
  EXPECT_FALSE(holding.downed);
}

}  // namespace
