// What the mission play tests share: their flights start on the placeholder
// enemies in this run's own rom/ (the shared data set stays as the build
// wrote it) with nine lives, as the route runs' cabinet gives, so a pilot who
// is shot down flies on; a flight ends by closing the in-game tasks it
// opened.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/config.h"
#include "core/task.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/play_harness.h"
#include "player/camera_chase.h"

class PlaceholderFlight : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::PlayHarness::start_on_data_set(KZR_BUILD_DIR))
      GTEST_SKIP() << "needs a display (xvfb-run)";
    ASSERT_TRUE(fixtures::PlayHarness::put_rom_file("enedat.bin",
                                                    fixtures::build_enedat(fixtures::enedat_placeholder())));
    GameConfig g;
    get_game_config(&g);
    g.life = 9;
    set_game_config(&g);
  }
};

// Ends a flight: the tasks (by id) that it opened, the chase camera, then
// the game.
inline void end_mission_flight(std::initializer_list<int> tids) {
  for (int tid : tids)
    if (THD k = find_task_tid(tid)) close_task(k);
  close_task(find_task_uid(GAME_CAMERA_UID));
  fixtures::PlayHarness::end_game();
}
