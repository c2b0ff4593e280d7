// The enemy task's control pass with 40 active enemies: looping paths in the
// base frame, model matrices with the distance scale, engine sounds, the
// avoidance test (bombers with their own field) and scripts that switch guns
// and fire missiles into the pool. Prints the median frame's CPU
// microseconds of the enemy task's control pass. Target: under 0.4 ms.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_enemy_scene.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy_move.h"
#include "mode/game.h"
#include "player/player.h"

namespace {

constexpr double kTargetUs = 400;
constexpr int kEnemies = bench::kSceneEnemies;

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  const std::string root = bench::enter_busy_enemy_root("bench_enemy");
  if (root.empty()) return 2;
  init_system_work();
  init_game_mode_work();
  init_player(0);
  init_heap_manager();
  init_file_manager();
  init_task(nullptr, nullptr);
  init_global_time();  // time passes at the normal rate: the paths and scripts advance by it
  entry_task_bullet(0);
  entry_task_enemy(0);
  for (int i = 0; i < 3; ++i) ctrl_task();
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return 2;

  // The enemy task sleeps and its control pass runs here, timed, in the
  // task's own order; the scheduler runs the rest (the pool) untimed.
  sleep_task(find_task_tid(TID_ENEMY), 0);  // until woken
  std::vector<double> cpu;
  int active = 0, live = 0;
  for (int f = 0; f < frames; ++f) {
    const double t0 = thread_us();
    treat_enemy_first(ecw);
    ctrl_enecut(ecw);
    ctrl_eneset(ecw);
    for (Enemy& e : *ecw->list) ctrl_enemy(ecw, &e);
    check_enemy(ecw);
    cpu.push_back(thread_us() - t0);
    ctrl_task();
    active = std::max(active, int(ecw->nb_active));
    BLTH h = 0;
    live = std::max(live, get_bullet_list(&h, ~0u));
  }
  dest_task();
  (void)std::system(("rm -rf '" + root + "'").c_str());

  const double med = median(cpu);
  std::printf(
      "bench_enemy: %d frames, %d active enemies, median %.1f us CPU per control pass (target under %.0f "
      "us), "
      "at most %d live shots\n",
      frames, active, med, kTargetUs, live);
  return med < kTargetUs && active >= kEnemies ? 0 : 1;
}
