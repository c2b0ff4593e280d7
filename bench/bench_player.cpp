// Cost of the seats' part of a frame's control phase: both seats' game
// player control ("PLCT", the rival seat in a linked game too) and the base
// relative move ("BRMV"), run by the scheduler. Their share of the 2 ms
// control-pass budget is 0.05 ms.
#include <chrono>
#include <cstdio>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/relmove.h"

int main() {
  constexpr double kTargetUs = 50.0;
  constexpr int kFrames = 20000;
  if (!mh_is_active()) init_heap_manager();
  init_system_work();
  init_game_mode_work();
  init_player(0);
  init_task(nullptr, nullptr);
  entry_task_network();
  entry_task_cabinet();
  init_player_for_game();
  get_player(1)->game = PLY_GAME_IN;  // the rival's seat runs its frame too
  set_game_link_enable(true);
  entry_task_game_player(0);
  entry_task_base_relmove(0);
  ctrl_task();
  get_player(-1)->spd = Vector3f(0.5f, 0.1f, -30.0f);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    get_player(-1)->pos.z -= 30.0f;
    ctrl_task();
    update_base_information();
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kFrames;
  dest_task();
  const bool ok = us < kTargetUs;
  std::printf("seats' control pass and base relative move: %.3f us per frame (target < %.0f us) %s\n", us,
              kTargetUs, ok ? "met" : "missed");
  return ok ? 0 : 1;
}
