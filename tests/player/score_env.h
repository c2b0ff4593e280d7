// The score task over the seats, the game record and the link stand-in.
#pragma once
#include <gtest/gtest.h>

#include "cabinet/network.h"
#include "fixtures/link_peer.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/score.h"
#include "player/score_task.h"

class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_global_time(nullptr);
    init_game_mode_work();
    init_task(nullptr, nullptr);
    init_player(0);
    init_score(0);
    // rec() may be asked for either seat, so both records are initialised.
    init_score(1);
    entry_task_score(0);
    // One pass of the scheduler, so the score task has been run once before the test body starts.
    ctrl_task();
  }
  void TearDown() override { dest_task(); }
  // A reference into the player record itself, not a copy: what a test writes here changes the
  // seat.
  static Score& rec(int pid) { return get_player(pid)->score_work; }
  static ScoreCtrlWork* work() { return get_score_ctrl_work(); }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) ctrl_task();
  }
};
