// The kill road's busy stage with close combat added: a chasing fighter and
// a B-52 with its 36 flares join the 40 enemies. Prints the median frame's
// CPU microseconds of the scheduler's control pass. Target: under 2 ms.
#include <algorithm>
#include <cstdlib>

#include "bench/bench_kill_road.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  fixtures::EneFileDesc scene = bench::busy_enemy_scene();
  fixtures::EneDatDesc chaser;
  chaser.ene_id = ENE_ID_F15E;
  chaser.flag = ENE_ATTR_LOC | ENE_ATTR_PURSUIT | ENE_ATTR_INDEPEND;
  chaser.z = 60;
  chaser.pmd_id = -1;
  chaser.acts = 0;
  fixtures::EneDatDesc bomber;
  bomber.ene_id = ENE_ID_B52G;
  bomber.flag = ENE_ATTR_LOC | ENE_ATTR_LOOP | ENE_ATTR_INDEPEND | ENE_ATTR_FLARE;
  bomber.y = 20;
  bomber.z = -200;
  bomber.pmd_id = 0;
  bomber.acts = 0;
  scene.dats[0].push_back(chaser);
  scene.dats[0].push_back(bomber);
  // At least the 40, the chaser and the bomber active (its flares besides).
  return bench::run_kill_road("bench_close_combat", frames, scene, bench::kSceneEnemies + 2, 2000);
}
