// Missile guidance: the way-point a missile curves out to at the shot, the
// target point it slides onto (the locked enemy with a lead, or the player
// with the evasion model), the homing ratio, and the steering step.
#include <algorithm>
#include <cmath>

#include "camera/coord.h"
#include "core/angle.h"
#include "core/random.h"
#include "enemy/bullet_kind.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player_query.h"

namespace {

constexpr float kMaxTurn = 1.7453293f;     // 100 degrees at ratio 1
constexpr float kEnemyPitch = 1.0471976f;  // 60 degrees
constexpr float kEnemyYaw = 2.0943952f;    // 120 degrees
constexpr float kPi = 3.14159265f;

bool is_player_shot(const Bullet* b) { return (b->args.mask & BLT_MASK_PLAYER) != 0; }
bool is_enemy_shot(const Bullet* b) { return (b->args.mask & BLT_MASK_ENEMY) != 0; }
float sign_of(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
float clamp1(float v) { return std::min(std::max(v, -1.0f), 1.0f); }

Vector3f to_own(const Bullet* b, const Vector3f& p) {
  return b->coord == 0 ? p : transform_point(b->base_imat, p);
}

// The world point on the projection plane at (x, y), view depth z, with its
// world z then set to wz.
Vector3f screen_point(float x, float y, float z, float wz) {
  Vector3f w(0, 0, 0);
  calc_coord_screen2world(Vector3f(x, y, z), &w);
  w.z = wz;
  return w;
}

// The far point a missile without a target flies to, on the side of sx, sy.
Vector3f free_point(float sx, float sy, float z) {
  return screen_point(sx * prj_calib_randf(730, 750), sy * prj_calib_randf(650, 680), z, z);
}

void init_player_target(Bullet* b) {
  BltArgs& a = b->args;
  const float f = (prj_rand() & 1) ? -1.0f : 1.0f;
  const float lr = float(a.missile_lr);
  Vector3f e, l;
  if (a.lockid != -1 && get_enemy_position(a.lockid, &e)) {
    l = e;
    get_enemy_lockon_position(a.lockid, &l);  // the position when not locked on
    const float zt = l.z;
    b->trg = to_own(b, l);
    Vector3f d = screen_point(lr * prj_calib_randf(250, 270), f * prj_calib_randf(150, 170), zt, zt);
    if (b->coord == 5) {
      d.z = zt * 20.0f;
      b->dhm_ftime = 0.0f;
    } else {
      b->dhm_ftime = 30.0f;
    }
    b->dmy = to_own(b, d);
    Vector3f rot, spd;
    // A near target turned away and flying off will not be caught.
    if (zt > -50.0f && get_enemy_rotation(a.lockid, &rot) && get_enemy_speed(a.lockid, &spd) &&
        (rot.y < -kPi / 2 || rot.y > kPi / 2) && spd.z > 0.0f)
      a.lockon_rate = 0.9f;
  } else {
    Vector3f p;
    get_player_position(a.pid, &p);
    const float zf = p.z - 60.0f * b->max_spd;
    b->trg = to_own(b, free_point(lr, f, zf));
    b->dmy = to_own(b, screen_point(0, 0, zf, b->coord == 5 ? zf * 20.0f : zf));
    b->dhm_ftime = 60.0f;
  }
  b->rfree_ftime = 10.0f;
  b->homing_ratio = 0.03f * a.lockon_rate;
}

void init_enemy_target(Bullet* b) {
  if (b->coord == 5 || b->pos.z >= -500.0f) {
    b->dhm_ftime = 0.0f;
    return;
  }
  Vector3f p;
  get_player_position(b->args.pid, &p);
  b->trg = to_own(b, p);
  const float sx = b->pos.x > 0.0f ? 1.0f : -1.0f;
  const float sy = b->pos.y > 30.0f ? -1.0f : 1.0f;
  Vector3f d = screen_point(sx * prj_calib_randf(320, 330), sy * prj_calib_randf(300, 310), -400.0f, -400.0f);
  float lo = 0.0f, hi = 0.0f;
  get_player_alt_limit(&lo, &hi);
  d.y = std::max(d.y, lo);
  b->dmy = to_own(b, d);
  b->dhm_ftime = 60.0f;
}

// The target is gone or was a decoy: fly on to a far point on our side of
// the screen, with a new way-point phase and ramp.
void drop_target(Bullet* b) {
  b->args.lockid = -1;
  b->args.lockon_rate = 1.0f;
  Vector3f p, s(0, 0, 0);
  get_player_position(b->args.pid, &p);
  const float zo = p.z - 60.0f * b->max_spd;
  calc_coord_world2screen(b->gpos, &s);
  b->trg = to_own(b, free_point(sign_of(s.x), sign_of(s.y), b->gpos.z + zo));
  const float dz = b->coord == 5 ? zo * 20.0f : zo;
  b->dmy = to_own(b, Vector3f(b->gpos.x, b->gpos.y, b->gpos.z + dz));
  b->dhm_ftime = b->ftime + 60.0f;
  b->rfree_ftime = b->ftime + 10.0f;
}

// Tracking a live target; false when the ratio must stay as it is.
bool track_target(Bullet* b, const Vector3f& lockon) {
  b->trg = to_own(b, lockon);
  Vector3f d, v(0, 0, 0), ps;
  d.sub(b->trg, b->pos);
  get_enemy_speed(b->args.lockid, &v);
  get_player_speed(&ps);
  v.sub(ps);
  if (b->coord != 5) v.x = v.z = 0.0f;
  const float c = -b->max_spd - v.z;
  const float t = c < 0.0f ? d.z / c : -1.0f;
  if (t < 30.0f && b->dhm_ftime > b->ftime) b->dhm_ftime = b->ftime;
  if (b->args.lockon_rate < 1.0f) return false;
  if (sign_of(d.z) == sign_of(b->shot_zdir) && t > 0.0f) {
    const float reach = b->max_spd * t;
    const float kx = reach > 0.0f ? clamp01(std::fabs(d.x) / reach - 1.0f) : 0.0f;
    const float ky = reach > 0.0f ? clamp01(std::fabs(d.y) / reach - 1.0f) : 0.0f;
    if (kx > 0.0f && d.x * v.x > 0.0f) b->trg.x += v.x * t * kx;
    if (ky > 0.0f && d.y * v.y > 0.0f) b->trg.y += v.y * t * ky;
    if (kx > 0.0f || ky > 0.0f) b->trg.z += std::max(kx, ky) * v.z * t;
  }
  return true;
}

void calc_player_target(Bullet* b) {
  const int id = b->args.lockid;
  if (id != -1) {
    Vector3f e;
    const bool live = get_enemy_position(id, &e);
    if (!live || (b->args.lockon_rate < 1.0f && e.z > 6.0f) || (b->hit_kind & BLT_HIT_DECOY)) {
      drop_target(b);
    } else {
      Vector3f l = e;
      get_enemy_lockon_position(id, &l);
      if (!track_target(b, l)) return;
    }
  }
  if (b->args.lockon_rate < 1.0f) return;
  if (b->ftime < b->dhm_ftime && b->ftime <= b->rfree_ftime)
    b->homing_ratio = b->ftime / b->rfree_ftime * 0.05f;
  else
    b->homing_ratio = 1.0f;
}

// The player's manoeuvres push the aim point off, more as the lock is poorer.
void evade(Bullet* b, float speed) {
  const float o = (1.0f - b->args.lockon_rate) * 30.0f;
  float g = 0.1f;
  const float cx = b->av_rt * 2.0f;
  const bool narrow = b->coord == 5 || (is_stage_absolute(-1) && get_stage_id() != 19);
  float cy = b->av_rt * (narrow ? 10.0f : 150.0f);
  const float m = b->av_rt * (narrow ? 12.0f : 250.0f);
  Vector3f a, mnv, q, v;
  get_player_accel(&a);
  get_player_mnv_accel(&mnv);
  a.add(mnv);
  get_player_position(b->args.pid, &q);
  get_player_speed(&v);
  float lo = 0.0f, hi = 0.0f;
  get_player_alt_limit(&lo, &hi);
  if (q.y < lo && v.y < 0.0f) {
    a.y = std::min(a.y, 0.0f), g = 0.07f, cy = m;
  } else if (q.y > hi && v.y > 0.0f) {
    a.y = std::max(a.y, 0.0f), g = 0.07f, cy = m;
  }
  b->av_power_x = clamp1(b->av_power_x + a.x / speed * cx);
  b->av_power_y = clamp1(b->av_power_y + a.y / speed * cy);
  b->av_rate_x += 0.2f * b->av_power_x;
  b->av_rate_y += 0.2f * b->av_power_y;
  b->av_power_x *= 0.8f;
  b->av_power_y *= 0.8f;
  if (std::fabs(b->av_rate_x) >= 1.0f) b->av_power_x = 0.0f;
  if (std::fabs(b->av_rate_y) >= 1.0f) b->av_power_y = 0.0f;
  if (std::fabs(b->trg.z - b->pos.z) > b->args.lockon_dist) {
    b->av_rate_x -= b->av_rate_x * 0.1f * b->passage;
    b->av_rate_y -= b->av_rate_y * g * b->passage;
  }
  b->av_rate_x = clamp1(b->av_rate_x);
  b->av_rate_y = clamp1(b->av_rate_y);
  b->trg.x -= o * b->av_rate_x;
  b->trg.y -= o * b->av_rate_y;
}

// Far off to the side, the aim point is pulled closer in depth so the
// missile turns in early enough.
void shape_approach(Bullet* b) {
  Vector3f d;
  d.sub(b->trg, b->pos);
  if (sign_of(d.z) != sign_of(b->shot_zdir)) return;
  float base = 0.0f, h = 1.0f;
  if (b->coord == 4) {
    base = b->passage * 0.7f * (1.0f + 0.3f * get_player_speed_ratio());
    h = 0.8f;
  } else if (b->coord == 5) {
    Vector3f s;
    get_base_speed(&s);
    base = -s.z;
    h = 0.3f;
  }
  // The base speed can cancel the missile's, and a target level with it
  // leaves no depth to shape: no shaping then.
  if (std::fabs(base + b->max_spd) < 0.00001f) return;
  const float x = b->max_spd * std::fabs(d.z) / (base + b->max_spd) * h;
  if (x < 0.00001f) return;
  const float kx = clamp01(std::fabs(d.x) / x - 1.0f);
  const float ky = clamp01(std::fabs(d.y) / x - 1.0f);
  if (kx > 0.0f || ky > 0.0f) b->trg.z -= d.z * std::max(kx, ky);
}

void calc_enemy_target(Bullet* b) {
  b->homing_ratio = 0.01f * (b->ftime < 10.0f ? b->ftime / 10.0f : 1.0f);
  const bool kalder_near = is_player_kalder_mode() && b->gpos.z > -20.0f;
  if (kalder_near) b->homing_ratio = 0.0f;
  Vector3f p;
  get_player_position(b->args.pid, &p);
  b->trg = to_own(b, p);
  Vector3f v;
  const float speed = get_player_speed(&v);
  if (speed != 0.0f) evade(b, speed);
  shape_approach(b);
  if (kalder_near) b->homing_ratio = 0.0f;
}

}  // namespace

void init_homing_target(Bullet* b) {
  if (is_player_shot(b))
    init_player_target(b);
  else if (is_enemy_shot(b))
    init_enemy_target(b);
}

void calc_homing_target(Bullet* b) {
  if (is_player_shot(b))
    calc_player_target(b);
  else if (is_enemy_shot(b))
    calc_enemy_target(b);
  if (b->ftime < b->dhm_ftime)
    calc_linear_vector(&b->homing_target, b->dmy, b->trg, b->ftime / b->dhm_ftime);
  else
    b->homing_target = b->trg;
}

void steer_homing_bullet(Bullet* b) {
  Vector3f to;
  to.sub(b->homing_target, b->pos);
  float t[2];
  if (!prj_calc_vector_angle(to, t)) return;  // on the point: nothing to turn to
  const float m = kMaxTurn * b->homing_ratio;
  float pitch = prj_normalize_radian(b->ang.x + std::min(std::max(prj_diff_radian(b->ang.x, t[0]), -m), m));
  float yaw = prj_normalize_radian(b->ang.y + std::min(std::max(prj_diff_radian(b->ang.y, t[1]), -m), m));
  if (is_enemy_shot(b) && !is_player_shot(b)) {
    pitch = std::min(std::max(pitch, -kEnemyPitch), kEnemyPitch);
    if (std::fabs(yaw) < kEnemyYaw) yaw = sign_of(yaw) * kEnemyYaw;
  }
  const Vector3f dir(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
  // The forward sense never reverses.
  if (sign_of(dir.z) != sign_of(b->shot_zdir)) return;
  b->ang.x = pitch;
  b->ang.y = yaw;
  b->dir = dir;
}
