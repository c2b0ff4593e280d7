// Every stage of the placeholder chain (each stage id the route table
// reaches) flown through the play harness with the chase camera, by a pilot
// who neither steers nor fires and cannot be downed: each ground, ship and
// air record activates ahead of the player within its band and stays in
// view long enough to be met, and every stage's enemy scene ends by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "core/screen.h"
#include "core/task.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/camera_chase.h"
#include "player/player.h"
#include "scene/event.h"

namespace {

using fixtures::PlayHarness;

struct Met {
  int kind = 0;
  u32 flag = 0;
  float depth = 0, dy = 0;  // view depth and height above the player at activation
  int in_view = 0;          // frames ahead of the camera and on the screen
};

struct StageRun {
  std::map<i32, Met> met;
  std::map<i32, int> loaded;  // every drawn record that loaded, by id: its kind
  int frames = 0;
  bool clear = false;
};

// The stages whose mission needs more than three missions won before it:
// the trail says nine stages passed, four of them won.
bool needs_won_missions(int stage) { return stage == 10 || stage == 13 || stage == 14; }

StageRun fly(int stage, int limit) {
  StageRun out;
  init_game_mode_work();
  if (needs_won_missions(stage)) {
    TrailInfo& t = get_game_mode_work()->obs.trail;  // as the stage director publishes it
    t.past = 9;
    for (int i = 0; i < 4; ++i) t.stage[i].stat |= 0x20;
  }
  PlayHarness::begin_game(stage, 2);
  entry_task_event(0);
  entry_task_game_camera(0);
  const float w = 0.5f * get_screen_width(), h = 0.5f * get_screen_height();
  for (int f = 0; f < limit && !out.clear; ++f) {
    PlayHarness::run(1);
    Player* p = get_player(-1);
    p->muteki_timer = 60;
    EnemyCtrl* ecw = get_enemy_ctrl();
    if (!ecw) break;
    for (const Enemy& e : *ecw->list) {
      if (!e.flag.disp || e.ene_id == ENE_ID_DECOY) continue;
      out.loaded.emplace(e.id, e.ene_id);
      if (!e.flag.action || e.flag.close) continue;
      auto [it, fresh] = out.met.try_emplace(e.id);
      Met& m = it->second;
      if (fresh) m = Met{e.ene_id, u32(e.data_flag), e.pos2d.z, e.pos.y - p->pos.y, 0};
      if (e.pos2d.z < 0 && std::fabs(e.pos2d.x) < w && std::fabs(e.pos2d.y) < h) ++m.in_view;
    }
    out.frames = f + 1;
    out.clear = is_enemy_scn_clear();
  }
  close_task(find_task_uid(GAME_CAMERA_UID));
  close_task(find_task_tid(TID_EVENT));
  PlayHarness::end_game();
  return out;
}

TEST(StageChain, EveryRecordOfEveryStageActivatesAheadWithinItsBandAndEveryStageClears) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string rom = PlayHarness::dir() + "/rom";
  ::mkdir(rom.c_str(), 0755);
  const std::vector<uint8_t> b = fixtures::build_enedat(fixtures::enedat_placeholder());
  bool written = false;
  ASSERT_TRUE(fixtures::write_file_if_changed(rom + "/enedat.bin", b.data(), b.size(), &written));
  for (int stage : {0, 1, 2, 3, 4, 5, 7, 6, 8, 10, 12, 9, 11, 13, 14, 17, 15, 19, 16, 21, 22}) {
    const StageRun r = fly(stage, 9000);
    int air = 0, surface = 0;
    EXPECT_TRUE(r.clear) << "stage " << stage << " ends its enemy scene by itself";
    for (const auto& [id, kind] : r.loaded)
      EXPECT_TRUE(r.met.count(id)) << "stage " << stage << ": record " << std::hex << id << std::dec
                                   << " of kind " << kind << " never activated";
    for (const auto& [id, m] : r.met) {
      const std::string what = "stage " + std::to_string(stage) + " record " + std::to_string(id & 0xFFFF) +
                               " kind " + std::to_string(m.kind);
      // The chasers start behind the player by design; their fight is tested on its own.
      if (m.flag & ENE_ATTR_PURSUIT) continue;
      EXPECT_LT(m.depth, 0.0f) << what << " activates ahead of the player";
      if (is_eneinfo_attr(m.kind, ENE_INFO_AIR)) {
        ++air;
        EXPECT_GT(m.depth, -1500.0f) << what;
        EXPECT_LT(std::fabs(m.dy), 150.0f) << what << " in the player's height band";
        EXPECT_GE(m.in_view, 60) << what << " stays in view a second";
      } else if (is_eneinfo_attr(m.kind, ENE_INFO_PAIRED)) {
        // Laser posts stand in the band: their beam crosses the player's way.
        ++surface;
        EXPECT_GT(m.depth, -2600.0f) << what;
        EXPECT_LT(std::fabs(m.dy), 20.0f) << what << " beam in the player's height band";
        EXPECT_GE(m.in_view, 45) << what << " stays in view";
      } else {
        ++surface;
        EXPECT_GT(m.depth, -2600.0f) << what;
        EXPECT_LT(m.dy, 0.0f) << what << " below the player";
        EXPECT_GE(m.in_view, 45) << what << " stays in view";
      }
    }
    EXPECT_GT(air, 0) << "stage " << stage;
    std::printf("stage %2d: %4d frames, %2d aircraft and %2d surface records met\n", stage, r.frames, air,
                surface);
  }
}

}  // namespace
