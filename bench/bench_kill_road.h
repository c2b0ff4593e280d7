// The kill road's busy stage run as a benchmark: the scene, both seats
// with their weapons firing, the pool kept full; the median frame's CPU
// microseconds of the scheduler's control pass. With a display the effect
// and particle tasks run too, so the kills' explosions and the missiles'
// trails are in the pass.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_enemy_scene.h"
#include "fixtures/game_window.h"
#include "camera/camera.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "enemy/bullet.h"
#include "enemy/enemy_damage.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/score.h"
#include "player/sight.h"
#include "render/object.h"
#include "core/screen.h"

namespace bench {

// Tops the pool up: player shells and enemy shells flying across the field.
inline void fill_pool(unsigned f) {
  BLTH h = 0;
  int live = get_bullet_list(&h, ~0u);
  for (unsigned k = 0; live < BLT_POOL_MAX; ++k, ++live) {
    BltArgs a;
    init_bullet_args(&a);
    const bool enemy = (k & 1) != 0;
    a.kind = enemy ? BLT_KIND_VULCAN_EMY : BLT_KIND_VULCAN_UMI;
    a.mask = enemy ? BLT_MASK_ENEMY | BLT_MASK_GUN : BLT_MASK_PLY0 | BLT_MASK_GUN;
    a.attr.b.obj_hit = 1;
    a.pos = Vector3f((hash01(f * 977 + k) - 0.5f) * 200, 100 + (hash01(k * 31 + f) - 0.5f) * 40,
                     enemy ? -400.0f : -20.0f);
    a.dir = Vector3f(0, 0, enemy ? 1.0f : -1.0f);
    if (!shot_bullet(&a)) break;
  }
}

// Runs the scene for `frames` frames; 0 when the median is under target_us
// and at least min_active enemies were active, 1 on a miss, 2 on a set-up fault.
// each (may be empty): after every frame, with the enemy task's work and the
// frame's CPU microseconds.
inline int run_kill_road(const char* name, int frames, const fixtures::EneFileDesc& scene, int min_active,
                         double target_us, const std::function<void(EnemyCtrl*, double)>& each = {}) {
  const std::string root = enter_busy_enemy_root(name, scene);
  if (root.empty()) return 2;
  init_system_work();
  init_game_mode_work();
  init_player(0);
  init_heap_manager();
  init_file_manager();
  set_screen_size(640, 480);
  init_camera();
  Vector3f eye(0, 100, 0), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  ctrl_camera();
  init_task(nullptr, nullptr);
  init_global_time();  // time passes at the normal rate (the enemies' and flares' steps scale by it)
  const bool effects = fixtures::ensure_graphics();
  if (effects) {
    init_object();
    entry_task_particle(0);
    entry_task_effect(0);
  }
  entry_task_bullet(0);
  entry_task_enemy(0);
  entry_task_sight(0);
  entry_task_arms(0);
  entry_task_score(0);
  for (int pid = 0; pid < 2; ++pid) {
    Player* p = get_player(pid);
    p->stat = 2;
    p->flag.playable = 1;
    p->pos = Vector3f(float(pid) * 20 - 10, 100, 0);
    p->aim_pos3d = Vector3f(0, 100, -300);
    armsOpen(pid);
  }
  for (int i = 0; i < 3; ++i) ctrl_task();
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return 2;

  std::vector<double> cpu;
  int active = 0, live = 0, markers = 0, fired = 0;
  const i32 rival[2] = {0x10101, 0x10102};
  for (int f = 0; f < frames; ++f) {
    fill_pool(unsigned(f));
    get_switch(0)->trg = (f % 8 == 0 ? u32(SW_MISSILE) : 0u) | (f % 60 == 0 ? u32(SW_GUN) : 0u);
    get_switch(0)->now = SW_GUN | get_switch(0)->trg;
    if (f % 45 == 0) set_arms_shotall(0);
    armsSetShotMissile(1, rival, 2);
    // Tough enemies: the hits, slots and markers all run, and all stay
    // (released decoys still burn out).
    for (Enemy& e : *ecw->list)
      if (e.flag.action && !e.flag.close && e.ene_id != ENE_ID_DECOY) e.vital = 10000;
    const double t0 = thread_us();
    ctrl_task();
    cpu.push_back(thread_us() - t0);
    if (each) each(ecw, cpu.back());
    active = std::max(active, int(ecw->nb_active));
    markers = std::max(markers, get_sight_count());
    fired += armsIsFire(0, 3);
    BLTH h = 0;
    live = std::max(live, get_bullet_list(&h, ~0u));
  }
  dest_task();
  (void)std::system(("rm -rf '" + root + "'").c_str());

  const double med = median(cpu);
  std::printf(
      "%s: %d frames, %d active enemies, %d live shots, %d markers, %d firing frames, score %d, %s; "
      "median %.1f us CPU per control pass (target under %.0f us)\n",
      name, frames, active, live, markers, fired, get_score(0), effects ? "effects on" : "no display, effects off",
      med, target_us);
  return med < target_us && active >= min_active ? 0 : 1;
}

}  // namespace bench
