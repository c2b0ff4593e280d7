// Shock waves (user task 'SKWV'): expanding spheres that other enemies test
// for hits, each shown as a refraction shell.
#pragma once
#include "core/prjutil.h"
#include "core/task.h"
#include "effect/effect.h"

constexpr u32 SHOCKWAVE_TASK_UID = fourcc("SKWV");

enum : u32 { SHOCKWAVE_FLAG_OPEN = 1u << 0, SHOCKWAVE_FLAG_CLOSE = 1u << 1 };

struct ShockWave {
  u32 flag;
  Vector3f pos;
  i32 id;
  i32 pid;
  float radius, radius_max, explosion_speed;
  EfHd efhd;
  i32 stage;
};

THD entry_task_shockwave(u32 attr);
int set_shockwave(const Vector3f& pos, int id, bool is_fly, float scale, int pid);
// The first live wave of group id (any group for id < 0) hitting the ball.
const ShockWave* check_hit_shockwave(const ColiBall* cb, int id);
int get_shockwave_pid(const ShockWave* wave);
// Waves in the list (0 while the task is off).
int get_shockwave_count();
