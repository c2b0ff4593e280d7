// The kill road's busy stage run as a benchmark: the scene's enemies
// firing, dying and arriving, both seats flying and firing, the pool kept
// full with terrain tests, hits on the seats, and the effect and particle
// tasks, so the kills' explosions and the missiles' trails are in the pass;
// the median frame's CPU microseconds of the scheduler's control pass.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_enemy_scene.h"
#include "fixtures/field_builder.h"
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
#include "player/player_state.h"
#include "player/relmove.h"
#include "player/player.h"
#include "player/score.h"
#include "player/sight.h"
#include "render/object.h"
#include "stage/field.h"
#include "core/screen.h"

namespace bench {

// The stage's terrain: a trough of kFieldUnits units along the flight, the
// valley stage's field set, entered the way the terrain ring enters its
// units; the bullets' terrain tests run against it.
constexpr int kFieldStage = 6;
constexpr int kFieldUnits = 40;
constexpr float kFieldUnitLen = 1000;

inline bool load_kill_road_field() {
  std::vector<fixtures::FldFieldDesc> units;
  for (int u = 0; u < kFieldUnits; ++u) units.push_back(fixtures::fld_trough(kFieldUnitLen, 160, 300, 50, 50, 1));
  if (!fixtures::write_file("rom/fld_vly.bin", fixtures::build_field_set(units)) ||
      !fixtures::write_file("rom/fld_pln.bin", fixtures::build_field_set(fixtures::fld_plane_hulls())))
    return false;
  fldInit();
  if (!fldLoadData(kFieldStage)) return false;
  for (int u = 0; u < kFieldUnits; ++u) {
    const int id = fldEntry(192 + u, 1, 1);
    if (id <= 0) return false;
    Matrix4f m;
    m.setIdentity();
    m.m23 = -kFieldUnitLen * float(u + 1);
    fldSetMatrix(id, &m);
  }
  return true;
}

// Tops the pool up around seat 0: its shells and the enemies' shells flying
// across the field, the enemies' aimed at the seats (some hit), every shot
// tested against the terrain, some of them fired down into it.
inline void fill_pool(unsigned f, const Vector3f& at) {
  BLTH h = 0;
  int live = get_bullet_list(&h, ~0u);
  for (unsigned k = 0; live < BLT_POOL_MAX; ++k, ++live) {
    BltArgs a;
    init_bullet_args(&a);
    const bool enemy = (k & 1) != 0;
    a.kind = enemy ? BLT_KIND_VULCAN_EMY : BLT_KIND_VULCAN_UMI;
    a.mask = enemy ? BLT_MASK_ENEMY | BLT_MASK_GUN : BLT_MASK_PLY0 | BLT_MASK_GUN;
    a.attr.b.obj_hit = 1;
    a.attr.b.fld_hit = 1;
    const float spread = (k % 4 == 1) ? 4.0f : 200.0f;  // every fourth enemy shot goes close by
    a.pos = at;
    a.pos += Vector3f((hash01(f * 977 + k) - 0.5f) * spread, (hash01(k * 31 + f) - 0.5f) * spread * 0.2f,
                      enemy ? -400.0f : -20.0f);
    const float down = (k % 8 == 2) ? -0.3f : 0.0f;  // into the trough's floor
    a.dir = Vector3f(0, down, enemy ? 1.0f : -1.0f);
    a.dir.normalize();
    if (!shot_bullet(&a)) break;
  }
}

// Up to n ids of enemies in action, for the other seat's missiles.
inline int pick_targets(EnemyCtrl* ecw, i32* ids, int n) {
  int k = 0;
  for (const Enemy& e : *ecw->list)
    if (k < n && e.flag.action && !e.flag.close && e.ene_id != ENE_ID_DECOY) ids[k++] = e.id;
  return k;
}

// Runs the scene for `frames` frames; 0 when the median is under target_us
// and at least min_active enemies were active, 1 on a miss, 2 on a set-up fault.
// each (may be empty): after every frame, with the enemy task's work and the
// frame's CPU microseconds. fly false: the seats hold still at the scene's
// front with their aim straight ahead and no flight model runs (the close
// combat scene's bomber sits under that aim).
// The busy stage: the scene's enemies fly, fire and die and more arrive;
// the pool is full with terrain tests; both seats are in the game (seat 0
// flies its flight model over the trough, seat 1 is the linked partner's,
// flown beside it as its records would bring it) and both fire; enemy
// shells hit them; the effect and particle tasks run (a display is needed).
inline int run_kill_road(const char* name, int frames, const fixtures::EneFileDesc& scene, int min_active,
                         double target_us, const std::function<void(EnemyCtrl*, double)>& each = {},
                         bool fly = true) {
  const std::string root = enter_busy_enemy_root(name, scene);
  if (root.empty()) return 2;
  if (!fixtures::ensure_graphics()) {
    std::printf("%s: needs a display (xvfb-run): the effects are part of the busy stage\n", name);
    return 2;
  }
  init_system_work();
  init_game_mode_work();
  get_game_mode_work()->stage_id = kFieldStage;
  get_game_mode_work()->obs.playable = fly;  // the director's answer while a stage is flown
  init_player(0);
  init_heap_manager();
  init_file_manager();
  if (fly && !load_kill_road_field()) return 2;
  set_screen_size(640, 480);
  init_camera();
  Vector3f eye(0, 100, 0), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  ctrl_camera();
  init_task(nullptr, nullptr);
  init_global_time();  // time passes at the normal rate (the enemies' and flares' steps scale by it)
  init_object();
  entry_task_particle(0);
  entry_task_effect(0);
  if (fly) {
    init_player_for_game();
    get_player(1)->game = PLY_GAME_IN;
    set_game_link_enable(true);
    entry_task_game_player(0);
    entry_task_base_relmove(0);
  }
  entry_task_bullet(0);
  entry_task_enemy(0);
  entry_task_sight(0);
  entry_task_arms(0);
  entry_task_score(0);
  if (!fly)
    for (int pid = 0; pid < 2; ++pid) {
      Player* p = get_player(pid);
      p->stat = PLY_STAT_INPUT;
      p->flag.playable = 1;
      p->pos = Vector3f(float(pid) * 20 - 10, 100, 0);
      p->aim_pos3d = Vector3f(0, 100, -300);
      armsOpen(pid);
    }
  for (int i = 0; i < 3; ++i) ctrl_task();
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return 2;
  Player* seat[2] = {get_player(0), get_player(1)};
  // Seat 0 past its entry: flying on the stick.
  if (fly) {
    seat[0]->stat = seat[0]->stat_last = PLY_STAT_INPUT;
    seat[0]->flag.playable = 1;
    // The view rides behind seat 0 (the world moves past it in the base frame).
    Vector3f behind = seat[0]->pos, level(0, 0, 0);
    behind += Vector3f(0, 6, 25);
    set_camera_normal(&behind, &level);
    ctrl_camera();
  }

  const float z0 = seat[0]->trip.z;

  std::vector<double> cpu;
  int active = 0, live = 0, markers = 0, fired = 0, hits = 0, terrain = 0;
  i64 shots = 0;
  for (int f = 0; f < frames; ++f) {
    fill_pool(unsigned(f), seat[0]->pos);
    // Seat 0: the cannon held, a missile every 8 frames, a volley now and
    // then, the stick weaving so the aim sweeps the enemies.
    get_switch(0)->trg = (f % 8 == 0 ? u32(SW_MISSILE) : 0u) | (f % 60 == 0 ? u32(SW_GUN) : 0u);
    get_switch(0)->now = SW_GUN | get_switch(0)->trg;
    if (fly) {
      seat[0]->axisx = std::sin(float(f) * 0.03f) * 0.6f;
      seat[0]->axisy = std::sin(float(f) * 0.017f) * 0.3f;
    }
    if (f % 45 == 0) set_arms_shotall(0);
    // Seat 1: its missiles at enemies of this scene, as the partner's fire.
    i32 ids[2];
    if (f % 20 == 0) {
      const int n = pick_targets(ecw, ids, 2);
      if (n) armsSetShotMissile(1, ids, n);
    }
    if (fly) {
      seat[1]->pos = seat[0]->pos;
      seat[1]->pos.x += 20;
      seat[1]->trip = seat[0]->trip;
    }
    const double t0 = thread_us();
    ctrl_task();
    cpu.push_back(thread_us() - t0);
    if (each) each(ecw, cpu.back());
    active = std::max(active, int(ecw->nb_active));
    markers = std::max(markers, get_sight_count());
    fired += armsIsFire(0, 3);
    BLTH h = 0;
    const int n = get_bullet_list(&h, ~0u);
    live = std::max(live, n);
    for (; h; h = get_bullet_next(h, ~0u))
      if (const Bullet* b = get_bullet_record(h)) terrain += (b->hit_kind & BLT_HIT_FIELD) != 0;
    shots += n;
    for (Player* p : seat) {
      hits += p->hit_blth != 0;
      // Hits are taken but the seats stay in the air: a crash would end the flight.
      if (fly) p->vital = p->vital_max;
    }
  }
  const int kills = get_score_hits(0) + get_score_hits(1);
  const int score = get_score(0) + get_score(1);
  const float flown = z0 - seat[0]->trip.z;
  dest_task();
  if (fly) {
    fld_stage_delete_all();
    fldFreeData(kFieldStage);
  }
  (void)std::system(("rm -rf '" + root + "'").c_str());

  const double med = median(cpu);
  std::printf(
      "%s: %d frames, at most %d active enemies, %d kills, score %d, %d hits on the seats, seat 0 flew %.0f "
      "units; at most %d live shots (%.0f a frame), %d shots into the terrain, %d markers, %d firing frames, "
      "effects on\n",
      name, frames, active, kills, score, hits, flown, live, double(shots) / frames, terrain, markers, fired);
  std::printf("%s: median %.1f us CPU per control pass (target under %.0f us)\n", name, med, target_us);
  return med < target_us && active >= min_active ? 0 : 1;
}

}  // namespace bench
