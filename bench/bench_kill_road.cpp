// A busy stage's whole control pass: 40 enemies firing, dying and a wave
// of six arriving every second, the bullet pool kept full (512 shots of
// both sides, each tested against the trough's terrain), both seats flying
// and firing (the cannon held, missiles pressed, a volley now and then),
// enemy shells hitting them, the lock-on test and the sight markers of
// every caught enemy, damage, kills, the score and the effects. Prints what
// it ran (kills, score, hits, shots) and the median frame's CPU
// microseconds of the scheduler's control pass. Target: under 2 ms.
// Needs a display (xvfb-run).
#include <algorithm>
#include <cstdlib>

#include "bench/bench_kill_road.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  return bench::run_kill_road("bench_kill_road", frames, bench::busy_enemy_scene(), bench::kSceneEnemies, 2000);
}
