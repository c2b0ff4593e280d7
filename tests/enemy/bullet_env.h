// What the bullet tests share: a camera at the origin looking along -z on a
// 640 x 480 screen, the configured difficulty, the bullet task opened and
// shot arguments.
#pragma once
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "core/config.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "core/screen.h"

inline void set_bullet_difficulty(int d) {
  GameConfig g;
  get_game_config(&g);
  g.difficulty = i8(d);
  set_game_config(&g);
}

// The camera, difficulty 2 and the bullet task's open (the scheduler is up).
inline void open_bullet_world() {
  set_screen_size(640, 480);
  init_camera();
  Vector3f eye(0, 0, 0), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  ctrl_camera();
  set_bullet_difficulty(2);
  entry_task_bullet(0);
  ctrl_task();  // runs the task's open
}

inline BltArgs bullet_args(BltKind kind, u32 mask, Vector3f pos = {0, 100, 0}, Vector3f dir = {0, 0, -1}) {
  BltArgs a;
  init_bullet_args(&a);
  a.kind = kind;
  a.mask = mask;
  a.pos = pos;
  a.dir = dir;
  return a;
}

inline void update_bullets() { ctrl_bullet_task(get_bullet_work()); }

constexpr u32 kPlyGun = BLT_MASK_PLY0 | BLT_MASK_GUN;
constexpr u32 kPlyMsl = BLT_MASK_PLY0 | BLT_MASK_MISSILE;
constexpr u32 kEneGun = BLT_MASK_ENEMY | BLT_MASK_GUN;
constexpr u32 kEneMsl = BLT_MASK_ENEMY | BLT_MASK_MISSILE;
