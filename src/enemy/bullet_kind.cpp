// The shell and bomb kinds and the placements the displays use.
#include "enemy/bullet_kind.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/random.h"
#include "render/object.h"

namespace {

// Moves the cannon shells and the falling bomb and builds the world matrices that the drawing code
// uses. A control callback advances the bullet, or only refreshes its world state once deletion is
// requested, and a display callback then reads the result without changing it. Shells are drawn as
// camera-facing tracers, while the bomb adds its own tilt and spin to the stored model matrix. The
// missile kinds use the missile and burst placements and the model queueing from here.
constexpr float kPi = 3.14159265f;
// The bomb's fall gains this much speed per frame of its own time.
constexpr float kBombGravity = 0.013620349f;

void straight_flight(Bullet* b) {
  if (b->flag.b.del_req)
    refresh_bullet_world(b);
  else
    move_bullet(b);
}

// Queues one model at the world placement m (the stack holds the view).
void put_model(OBJID id, const Matrix4f& m) {
  // Leaving before the push keeps the matrix stack balanced when there is no model.
  if (id == OBJ_NULL) return;
  prj_push_multi_matrix(m);
  prj_apply_matrix_to_gl();
  put_obj(id);
  prj_pop_matrix();
}

Vector3f info_scale(const Bullet* b) { return Vector3f(b->info->scl[0], b->info->scl[1], b->info->scl[2]); }

void put_vulcan(Bullet* b, OBJID id) {
  Matrix4f m;
  calc_bullet_vulcan_matrix(b, &m);
  set_obj_priority(22);
  put_model(id, m);
  // The priority stays in force for later models, so it has to be put back after the tracer is
  // queued.
  set_obj_priority(OBJ_PRIO_DEFAULT);
}

}  // namespace

// ---- Placements.

void calc_bullet_vulcan_matrix(const Bullet* b, Matrix4f* m) {
  Matrix4f own;
  own.setIdentity();
  own.mul_translate(b->pos);
  mul_rotate_zyx(&own, b->ang);
  Vector3f w = transform_point(own, Vector3f(0, 0, b->disp_ofs));
  if (b->coord != 0) w = transform_point(b->base_mat, w);

  Vector3f cam(0, 0, 0), crot(0, 0, 0), to_w, a(0, 0, 0);
  get_camera_position(&cam);
  get_camera_rotation(&crot);
  to_w.sub(w, cam);
  prj_calc_vector_angle(to_w, &a);
  a.z = 0.0f;

  Vector3f s0, s1, back;
  back.sub(w, b->gdir);
  calc_coord_world2screen(w, &s0);
  calc_coord_world2screen(back, &s1);
  // The two projected points give the on-screen flight direction. A difference of (0, 5) has an
  // angle of 90 degrees, so only the camera's own roll remains.
  const float roll = prj_atan2(s0.y - s1.y, s0.x - s1.x) - kPi / 2 + crot.z;

  m->setIdentity();
  m->mul_translate(w);
  mul_rotate_zyx(m, b->gang);
  m->mul_scale(info_scale(b));
  // Undoing gang in reverse order, x, y, then z, leaves the scale acting along the flight axes.
  // The model is faced to the camera first and stretched along the flight afterwards.
  m->mul_rotate_x(-b->gang.x);
  m->mul_rotate_y(-b->gang.y);
  m->mul_rotate_z(-b->gang.z);
  mul_rotate_zyx(m, a);
  m->mul_rotate_z(roll);
}

void calc_bullet_missile_matrix(const Bullet* b, Matrix4f* m) {
  if (b->coord != 0)
    m->mul(b->base_mat, b->mat);
  else
    *m = b->mat;
  m->mul_scale(info_scale(b));
}

void calc_bullet_bomb_matrix(const Bullet* b, Matrix4f* m) {
  if (b->coord != 0)
    m->mul(b->base_mat, b->mat);
  else
    *m = b->mat;
  const float t = b->ftime / 60.0f;
  // The tilt stops at 90 degrees but the spin goes on: time 30 gives -45 and 45 degrees, time 120
  // gives -90 and 180.
  m->mul_rotate_x(-std::min(t, 1.0f) * kPi / 2);
  m->mul_rotate_z(t * kPi / 2);
  m->mul_scale(info_scale(b));
}

void calc_bullet_burst_matrix(const Bullet* b, Matrix4f* m) {
  const float s = b->args.burst_size / 12.5f;
  m->setIdentity();
  m->mul_translate(b->gpos);
  m->mul_scale(s, s, s);
}

float calc_bullet_hum_volume(float d, float near, float fade) {
  // There is no lower clamp. With near 300 and fade 200, distance 400 gives 0.5 but 600 gives
  // -0.5, so callers check the range first; fade must not be 0.
  return 1.0f - std::max(d - near, 0.0f) / fade;
}

// ---- Cannon shell.

void blt_init_vulcan(Bullet* b) { b->disp_ofs = prj_calib_randf(-1, 1) * 5.0f; }
void blt_ctrl_vulcan(Bullet* b) { straight_flight(b); }
void blt_disp_vulcan(Bullet* b) {
  if (b->lod >= 0) put_vulcan(b, b->info->objid_lod[b->lod]);
}

// ---- Scripted-scene shell: ends at the distance to its scripted target.

void blt_init_auth_vulcan(Bullet* b) { blt_init_vulcan(b); }
void blt_ctrl_auth_vulcan(Bullet* b) {
  straight_flight(b);
  if (b->trip >= b->args.burst_dist) b->flag.b.close = 1;
}
void blt_disp_auth_vulcan(Bullet* b) { put_vulcan(b, b->info->objid_lod[0]); }

// ---- Falling bomb: drifts as a burst and falls faster with its own time.

void blt_init_capert_bomb(Bullet* b) { b->flag.b.burst = 1; }

void blt_ctrl_capert_bomb(Bullet* b) {
  if (b->flag.b.del_req) {
    refresh_bullet_world(b);
    return;
  }
  b->speed += b->accel * b->passage;
  b->acc.scale(b->accel, b->dir);
  // The fall is worked out from ftime and never added to speed, so trip below counts only the
  // travel along dir. At time 60 it takes about 0.82 off the vertical velocity.
  b->vel.set(b->dir.x * b->speed, b->dir.y * b->speed - kBombGravity * b->ftime, b->dir.z * b->speed);
  b->pos.scaleAdd(b->passage, b->vel, b->pos);
  b->trip += b->speed * b->passage;
  calc_bullet_model_matrix(b);
  refresh_bullet_world(b);
}

void blt_disp_capert_bomb(Bullet* b) {
  if (b->lod < 0) return;
  Matrix4f m;
  calc_bullet_bomb_matrix(b, &m);
  put_model(b->info->objid_lod[b->lod], m);
}

void blt_dest_capert_bomb(Bullet*) {}

// Shared with the missile kinds' display.
void put_bullet_model(OBJID id, const Matrix4f& m) { put_model(id, m); }
