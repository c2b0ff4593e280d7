// The bullet task's control pass with guided missiles in the pool: 64
// missiles (player missiles flying to their free points and enemy missiles
// homing on the player with the evasion model and the approach shaping) and
// 448 cannon shells of both sides, in the plain and the valley frames, over
// a valley window of entered trough fields (every bullet asks the terrain).
// Missiles and shells that ended are fired again so the mix stays whole.
// Prints the median frame's CPU microseconds of the control pass.
// Target: under 0.5 ms of CPU per frame, the pool's own work included.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_valley.h"
#include "camera/camera.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "mode/game.h"
#include "player/player.h"
#include "core/screen.h"
#include "stage/field.h"

namespace {

constexpr double kTargetUs = 500;
constexpr int kMissiles = 64;

int count_missiles(BltCtrl* w) {
  int n = 0;
  for (const Bullet& b : w->bullets)
    if (b.flag.b.open && !b.flag.b.del_req && (b.args.mask & BLT_MASK_MISSILE)) ++n;
  return n;
}

void fire(unsigned k, bool missile) {
  BltArgs a;
  init_bullet_args(&a);
  const bool enemy = k % 2 == 1;
  if (missile) {
    a.kind = enemy ? BLT_KIND_MISSILE_EMY_UMI : BLT_KIND_MISSILE;
    a.mask = (enemy ? BLT_MASK_ENEMY : BLT_MASK_PLY0) | BLT_MASK_MISSILE;
  } else {
    a.kind = enemy ? BLT_KIND_VULCAN_EMY : BLT_KIND_VULCAN_KEI;
    a.mask = (enemy ? BLT_MASK_ENEMY : BLT_MASK_PLY0) | BLT_MASK_GUN;
  }
  a.attr.b.obj_hit = 1;
  a.attr.b.fld_hit = 1;
  a.base_coord = (k % 3 == 0) ? 5 : 0;
  a.lockon_rate = 1.0f;
  a.lockon_dist = 100;
  a.missile_lr = (k & 4) ? 1 : -1;
  // The camera looks along +z down the valley; enemies fire back at it.
  const float z = enemy ? 300 + 1500 * hash01(k + 2) : 10 + 50 * hash01(k + 2);
  a.pos.set(-100 + 200 * hash01(k), 50 + 100 * hash01(k + 1), z);
  a.dir.set(0.2f * (hash01(k + 3) - 0.5f), 0.1f * (hash01(k + 4) - 0.5f), enemy ? -1.0f : 1.0f);
  a.dir.normalize();
  a.frame = 240;
  shot_bullet(&a);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  const std::string root = bench::open_valley("bench_missile");
  if (root.empty()) return 2;
  init_game_mode_work();
  init_player(0);
  init_task(nullptr, nullptr);
  set_screen_size(1280, 720);
  init_camera();
  Vector3f eye(0, 100, 0), rot(0, 3.14159265f, 0);
  set_camera_normal(&eye, &rot);
  ctrl_camera();
  entry_task_bullet(0);
  ctrl_task();
  BltCtrl* w = get_bullet_work();
  if (!w) return 2;

  unsigned counter = 0;
  std::vector<double> cpu;
  int missiles = 0;
  for (int f = 0; f < frames; ++f) {
    for (int m = count_missiles(w); m < kMissiles; ++m) fire(counter++, true);
    while (w->list[BLT_GROUP_ALL].count < BLT_POOL_MAX) fire(counter++, false);
    missiles += count_missiles(w);
    const double t0 = thread_us();
    ctrl_bullet_task(w);
    cpu.push_back(thread_us() - t0);
  }
  dest_task();
  bench::close_valley(root);

  const double med = median(cpu);
  std::printf(
      "bench_missile: %d frames, %.1f guided missiles and %d bullets a frame, median %.1f us CPU per "
      "control pass (target under %.0f us), %u shots\n",
      frames, double(missiles) / frames, BLT_POOL_MAX, med, kTargetUs, counter);
  return med < kTargetUs ? 0 : 1;
}
