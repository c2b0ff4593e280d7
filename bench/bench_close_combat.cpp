// The kill road's busy stage with close combat added: a chasing fighter and
// a B-52 with its 36 flares join the 40 enemies. The bomber sits under the
// aim, so the sight locks its first flare at once and the rest follow in
// threes, each falling for a second. Prints the median frame's CPU
// microseconds of the scheduler's control pass, over the whole run and over
// the frames with flares falling while the fighter chases. Target: both
// under 2 ms, with the chaser chasing throughout and all 36 flares released.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_kill_road.h"
#include "enemy/enemy.h"
#include "enemy/enemy_pursuit.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  constexpr double kTargetUs = 2000;
  fixtures::EneFileDesc scene = bench::busy_enemy_scene();
  fixtures::EneDatDesc chaser;
  chaser.ene_id = ENE_ID_F15E;
  chaser.flag = ENE_ATTR_LOC | ENE_ATTR_PURSUIT | ENE_ATTR_INDEPEND;
  chaser.z = 60;
  chaser.pmd_id = -1;
  chaser.acts = 0;
  fixtures::EneDatDesc bomber;
  bomber.ene_id = ENE_ID_B52G;
  bomber.flag = ENE_ATTR_LOC | ENE_ATTR_INDEPEND | ENE_ATTR_FLARE;
  // Seat 0 holds at x -10, its aim at the screen's centre: straight ahead.
  bomber.x = 10;
  bomber.z = -200;
  bomber.pmd_id = -1;
  bomber.acts = 0;
  scene.dats[0].push_back(chaser);
  scene.dats[0].push_back(bomber);

  std::vector<double> with_flares;
  int chasing = 0, released = 0, falling_max = 0, decoys_max = 0;
  const auto each = [&](EnemyCtrl* ecw, double us) {
    // The chaser and the bomber stay through the run (the rest die as the seats hit them).
    for (Enemy& e : *ecw->list)
      if (!e.flag.close && (&e == ecw->pursuit || (e.ene_id == ENE_ID_B52G && (e.data_flag & ENE_ATTR_FLARE))))
        e.vital = 10000;
    int decoys = 0, falling = 0;
    for (const Enemy& e : *ecw->list) {
      if (!e.flag.open || e.flag.close || e.ene_id != ENE_ID_DECOY) continue;
      ++decoys;
      falling += e.stat == 3;
    }
    const Enemy* c = ecw->pursuit;
    const bool chase = c && (c->pursuit.flag & PUR_OPEN) && !(c->pursuit.flag & PUR_BYE);
    chasing += chase;
    decoys_max = std::max(decoys_max, decoys);
    falling_max = std::max(falling_max, falling);
    if (falling > 0 && chase) with_flares.push_back(us);
    const Enemy* b = nullptr;
    for (const Enemy& e : *ecw->list)
      if (e.ene_id == ENE_ID_B52G && (e.data_flag & ENE_ATTR_FLARE) && !e.flag.close) b = &e;
    if (b) released = b->decoy_used;
  };
  // At least the 40, the chaser, the bomber and its flares active.
  const int rc = bench::run_kill_road("bench_close_combat", frames, scene, bench::kSceneEnemies + 2 + 36,
                                      kTargetUs, each, false);
  const double med = median(with_flares);
  std::printf(
      "bench_close_combat: chaser chasing %d of %d frames; %d flares, %d released, at most %d falling\n",
      chasing, frames, decoys_max, released, falling_max);
  std::printf(
      "bench_close_combat: median %.1f us CPU per control pass over the %zu frames with flares falling "
      "(target under %.0f us)\n",
      med, with_flares.size(), kTargetUs);
  // The fighter breaks off by itself after ten seconds of chase.
  const bool held =
      chasing >= std::min(frames, 600) && decoys_max == 36 && released == 36 && !with_flares.empty();
  if (!held) std::printf("bench_close_combat: the scene did not hold the chaser and its 36 flares\n");
  return rc != 0 ? rc : held && med < kTargetUs ? 0 : 1;
}
