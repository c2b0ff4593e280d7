// A busy stage's whole control pass: 40 enemies, the bullet pool kept full
// (512 shots of both sides), both seats with their weapons firing (the
// cannon held, missiles pressed, a volley now and then), the lock-on test
// and the sight markers of every caught enemy, damage, kills and the score.
// Prints the median frame's CPU microseconds of the scheduler's control
// pass. Target: under 2 ms.
#include <algorithm>
#include <cstdlib>

#include "bench/bench_kill_road.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  return bench::run_kill_road("bench_kill_road", frames, bench::busy_enemy_scene(), bench::kSceneEnemies, 2000);
}
