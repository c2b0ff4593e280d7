// The bullet part of a busy stage's control pass: 512 live bullets of mixed
// kinds (shells of both sides, missiles, bombs; the terrain tested every
// frame or once at the shot) over a valley window of entered trough fields,
// plus 40 enemy ball tests against the whole list. Fired bullets that ended
// are fired again so the pool stays full. Prints the median frame's CPU
// microseconds of the bullet task's control pass and the ball tests.
// Target: under 0.5 ms of CPU per frame (the whole control pass of 40
// enemies, 512 bullets and the effects has 2 ms).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_valley.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "mode/game.h"
#include "player/player.h"
#include "stage/field.h"

namespace {

constexpr double kTargetUs = 500;

// One shot of a kind chosen by the counter, somewhere in the valley.
void fire(unsigned k) {
  static const BltKind kinds[] = {BLT_KIND_VULCAN_KEI,      BLT_KIND_VULCAN_EMY,
                                  BLT_KIND_MISSILE,         BLT_KIND_MISSILE_EMY_KEI,
                                  BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_CARPET_BOMB_EMY};
  const BltKind kind = kinds[k % 6];
  BltArgs a;
  init_bullet_args(&a);
  a.kind = kind;
  const bool enemy = kind != BLT_KIND_VULCAN_KEI && kind != BLT_KIND_MISSILE;
  const bool missile =
      kind == BLT_KIND_MISSILE || kind == BLT_KIND_MISSILE_EMY_KEI || kind == BLT_KIND_CARPET_BOMB_EMY;
  a.mask = (enemy ? BLT_MASK_ENEMY : BLT_MASK_PLY0) | (missile ? BLT_MASK_MISSILE : BLT_MASK_GUN);
  a.attr.b.obj_hit = 1;
  a.attr.b.fld_hit = 1;
  a.attr.b.nchk_fld = kind == BLT_KIND_VULCAN_LAND_EMY;
  a.base_coord = (k % 3 == 0) ? 5 : 0;
  a.pos.set(-140 + 280 * hash01(k), 1 + 300 * hash01(k + 1), 500 + 9000 * hash01(k + 2));
  a.dir.set(hash01(k + 3) - 0.5f, -0.3f * hash01(k + 4), enemy ? -1.0f : 1.0f);
  a.dir.normalize();
  a.frame = 300;
  shot_bullet(&a);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  const std::string root = bench::open_valley("bench_bullet");
  if (root.empty()) return 2;
  init_game_mode_work();
  init_player(0);
  init_task(nullptr, nullptr);
  entry_task_bullet(0);
  ctrl_task();
  BltCtrl* w = get_bullet_work();
  if (!w) return 2;

  unsigned counter = 0;
  std::vector<double> cpu, pass;
  long hits = 0;
  for (int f = 0; f < frames; ++f) {
    while (w->list[BLT_GROUP_ALL].count < BLT_POOL_MAX) fire(counter++ * 7u);
    const double t0 = thread_us();
    ctrl_bullet_task(w);
    pass.push_back(thread_us() - t0);
    for (int e = 0; e < 40; ++e) {
      const unsigned k = unsigned(f) * 77u + unsigned(e);
      const ColiBall ball{Vector3f(-150 + 300 * hash01(k), 300 * hash01(k + 5), 9000 * hash01(k + 6)), 20};
      BLTH h = 0;
      for (get_bullet_list(&h, BLT_MASK_PLAYER); h; h = get_bullet_next(h, BLT_MASK_PLAYER))
        hits += check_bullet_coliball(h, &ball);
    }
    cpu.push_back(thread_us() - t0);
  }
  dest_task();
  bench::close_valley(root);

  const double med = median(cpu);
  std::printf(
      "bench_bullet: %d frames, median %.1f us CPU per frame (target under %.0f us; the update alone %.1f "
      "us), %u "
      "shots, %ld hits\n",
      frames, med, kTargetUs, median(pass), counter, hits);
  return med < kTargetUs ? 0 : 1;
}
