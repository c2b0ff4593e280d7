// The behaviours behind the kind table's callbacks (cannon shells, scripted
// shells, missiles, burst and homing burst missiles, falling bombs), the
// missile's exhaust model and smoke trail, and the missile guidance.
#pragma once
#include "enemy/bullet.h"

// Size of the exhaust flame by distance in front of the camera.
typedef struct BltMslFireParam {
  float base_scl, c0, c1, c2;
} BltMslFireParam;

enum BltMslFireType : i32 {
  BLT_MSLFIRE_TYPE_PLAYER = 0,
  BLT_MSLFIRE_TYPE_ENEMY = 1,
  BLT_MSLFIRE_TYPE_MAX = 2,
};

extern const BltMslFireParam blt_mslfire_param[BLT_MSLFIRE_TYPE_MAX];

// Matrix steps the kinds share.
inline void mul_rotate_zyx(Matrix4f* m, const Vector3f& r) {
  m->mul_rotate_z(r.z);
  m->mul_rotate_y(r.y);
  m->mul_rotate_x(r.x);
}
inline Vector3f transform_point(const Matrix4f& m, const Vector3f& p) {
  Point3f q(p);
  m.transform(q, &q);
  Vector3f v;
  v.set(q);
  return v;
}

// ---- Kind callbacks.
void blt_init_vulcan(Bullet* blt);
void blt_ctrl_vulcan(Bullet* blt);
void blt_disp_vulcan(Bullet* blt);
void blt_init_auth_vulcan(Bullet* blt);
void blt_ctrl_auth_vulcan(Bullet* blt);
void blt_disp_auth_vulcan(Bullet* blt);
void blt_init_missile(Bullet* blt);
void blt_ctrl_missile(Bullet* blt);
void blt_disp_missile(Bullet* blt);
void blt_dest_missile(Bullet* blt);
void blt_init_burst_missile(Bullet* blt);
void blt_ctrl_burst_missile(Bullet* blt);
void blt_disp_burst_missile(Bullet* blt);
void blt_dest_burst_missile(Bullet* blt);
void blt_init_hm_burst_missile(Bullet* blt);
void blt_ctrl_hm_burst_missile(Bullet* blt);
void blt_disp_hm_burst_missile(Bullet* blt);
void blt_dest_hm_burst_missile(Bullet* blt);
void blt_init_capert_bomb(Bullet* blt);
void blt_ctrl_capert_bomb(Bullet* blt);
void blt_disp_capert_bomb(Bullet* blt);
void blt_dest_capert_bomb(Bullet* blt);

// ---- Steps shared by the missile kinds.
void blt_init_missile_smoke(Bullet* blt);
void blt_ctrl_missile_smoke(Bullet* blt);
void blt_init_missile_fire(Bullet* blt);
// Updates the exhaust model; the nozzle in world coordinates into pos.
void blt_ctrl_missile_fire(Bullet* blt, Vector3f* pos);
// The flame's scale at a view-space depth z (negative in front of the camera).
float calc_bullet_fire_scale(const Bullet* blt, float view_z);

// ---- Placements the display and the burst use (testable without GL).
// The tracer: stretched along its flight, facing the camera, rolled onto the
// on-screen direction.
void calc_bullet_vulcan_matrix(const Bullet* blt, Matrix4f* m);
// World placement of a missile or bomb model, scale included.
void calc_bullet_missile_matrix(const Bullet* blt, Matrix4f* m);
void calc_bullet_bomb_matrix(const Bullet* blt, Matrix4f* m);
// The burst explosion: T(gpos) · S(burst_size / 12.5).
void calc_bullet_burst_matrix(const Bullet* blt, Matrix4f* m);
// Queues a model at a world placement (the matrix stack holds the view).
void put_bullet_model(OBJID id, const Matrix4f& m);
// The hum's volume at distance d: full within near, silent from near + fade.
float calc_bullet_hum_volume(float d, float near, float fade);

// ---- Guidance.
void init_homing_target(Bullet* blt);
void calc_homing_target(Bullet* blt);
// One steering step towards homing_target.
void steer_homing_bullet(Bullet* blt);
