// The chasing enemy's manoeuvre: the overshoot with its break, the
// pull-away, the missile's closing in, the follow position with its turn
// compensation, the weave and the greeting.
#include <algorithm>
#include <cmath>

#include "core/angle.h"
#include "core/system.h"
#include "enemy/enemy.h"
#include "enemy/enemy_pursuit.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "player/player_state.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kBreakAngle = 1.2217305f;
constexpr float kEps = 0.00001f;

bool has(const EnemyPursuit& w, u32 bits) { return (w.flag & bits) != 0; }
float sign_of(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// What the manoeuvre reads of the player once per frame.
struct PlayerView {
  Vector3f pos, spd, acc, rot, s_rot;
  float yaw, pitch, ratio, r_blt;
  bool rolling, kalder;
};

PlayerView read_player() {
  PlayerView v;
  get_player_position(&v.pos);
  get_player_speed(&v.spd);
  get_player_accel(&v.acc);
  // The offsets add this acceleration up frame after frame, so a single spike let through on the
  // mode's edge would shift the chaser for a long time.
  if (is_player_kalder_mode_edge()) v.acc = Vector3f(0, 0, 0);
  get_player_rotation(&v.rot);
  get_player_simple_rotation(&v.s_rot);
  float roll = 0.0f;
  get_player_yaw_pitch_roll(&v.yaw, &v.pitch, &roll);
  v.ratio = get_player_speed_ratio();
  float r = 0.0f;
  v.r_blt = 0.0f;
  get_player_coliball_sz(&r, &v.r_blt);
  v.rolling = get_ply_mnv_condition(nullptr, nullptr, nullptr) == PLY_MNV_ROLLING;
  v.kalder = is_player_kalder_mode();
  return v;
}

// The break rolls towards 70 degrees, against the side the weave is currently banked to. break_rz
// starts from 0 and eases to break_z in overshoot_phase.
void start_break(EnemyPursuit& w) {
  w.break_z = w.yura_rz > 0.0f ? -kBreakAngle : kBreakAngle;
  w.break_rz = 0.0f;
  w.flag |= PUR_BREAK_OFF;
}

// Step 1; false while waiting to re-enter.
bool overshoot_phase(Enemy* e, float t) {
  EnemyPursuit& w = e->pursuit;
  float a;
  if (has(w, PUR_AWAY)) {
    if (!has(w, PUR_BREAK_OFF)) start_break(w);
    a = w.z_dist > 0.0f ? 0.0f : std::fabs(w.z_dist) / 10.0f;
    // Past 10 ahead of the player the chaser speeds up with its lead: at z_dist -25, a is 2.5, so
    // it moves 2.5 times as fast and then drifts sideways with a factor of 0.75.
    w.z_dist -= frmdt(13.0f) * (a >= 1.0f ? a : 1.0f);
    a *= 0.3f;
  } else if (w.z_dist > -20.0f) {
    w.z_dist -= frmdt(15.0f);
    // Without PUR_AWAY the chaser first flies straight past, with a at -1 to skip the roll, and
    // breaks from 20 ahead. From the next frame a is 1.5 and the roll runs.
    if (w.z_dist <= -20.0f) {
      start_break(w);
      w.break_px = w.break_py = 0.0f;
    }
    a = -1.0f;
  } else {
    a = 1.5f;
  }
  if (a >= 0.0f) {
    w.break_rz += (w.break_z - w.break_rz) * t * 0.02f;
    w.break_px -= std::sin(w.break_rz) * a;
    // The drop grows with the roll: halfway to break_z it aims at one coli_size, at full roll two.
    // Before a break has set break_z the goal is 0, which avoids dividing by zero.
    const float goal = std::fabs(w.break_z) > kEps ? 2.0f * e->coli_size * w.break_rz / w.break_z : 0.0f;
    w.break_py += (goal - w.break_py) * t * 0.3f;
  }
  const bool gone = (e->pos.z < 0.0f && std::fabs(e->pos2d.x) >= 500.0f) || e->pos2d.z < w.dist_away;
  if (!gone) return true;
  // PUR_BYE with a true result lets the frame finish before ctrl_enemy_pursuit closes the enemy.
  // Otherwise a fighter is hidden for 2 seconds and the false result skips the rest of the frame.
  if (has(w, PUR_AWAY | PUR_MISSILE)) {
    w.flag |= PUR_BYE;
    return true;
  }
  w.flag |= PUR_REENT;
  w.reent_cnt = 2.0f;
  e->flag.disp = 0;
  return false;
}

// Steps 4 and 5: the player's acceleration as the chaser feels it.
Vector3f felt_accel(EnemyPursuit& w, const PlayerView& p, float t, float* Z) {
  const bool missile = has(w, PUR_MISSILE);
  const float wy = 1.0f - std::fabs(p.yaw);
  Vector3f acc = p.acc;
  if (p.rolling || p.kalder) {
    // Eased in a roll, set at once outside it: a missile's 0.05 becomes 0.07, then 0.082, on its
    // way to 0.1.
    w.mnv_cf += (0.1f - w.mnv_cf) * 0.4f;
  } else {
    w.mnv_cf = missile ? 0.05f : 0.1f;
    if (has(w, PUR_CLOSE_TO)) acc.x *= wy;
  }
  acc.x *= w.plyspd_cf * w.mnv_cf;
  if (p.rolling) {
    Vector3f m;
    get_player_mnv_accel(&m);
    // Added after the scaling, so the roll's own acceleration reaches the offsets at full size.
    acc.x += m.x;
  }
  // A negative acc.z ends up raising z_dist, so at a speed ratio of 1 or more the chaser falls
  // back even when the player's speed is steady.
  if (p.ratio >= 1.0f) acc.z = std::min(acc.z, missile ? -3.0f : -1.0f);
  w.acc_z += (wy * wy * acc.z * 0.015f * w.plyspd_cf - w.acc_z) * t * 0.06f;
  w.z_dist -= w.acc_z * t;
  *Z = p.pos.z + w.z_dist;
  return acc;
}

void overshoot_position(Enemy* e, const PlayerView& p, const Vector3f& acc, float m, float Z, float t) {
  EnemyPursuit& w = e->pursuit;
  const float K = t * 0.075f;
  w.ofst -= Vector3f(acc.x, acc.y, m);
  // Sideways motion waits until the chaser is ahead by both radii, so that it does not cut across
  // through the player while alongside.
  if (w.ofstp.z < -(e->coli_size + p.r_blt)) w.ofstp.x += (w.ofst.x - w.ofstp.x) * K;
  // The position is rebuilt from the player's height, so taking off the player's vertical speed
  // leaves the chaser at its own height instead of climbing with him.
  w.ofstp.y -= p.spd.y;
  w.ofstp.z += (w.ofst.z - w.ofstp.z) * t * 0.07f;
  const Vector3f goal(p.pos.x + w.ofstp.x, p.pos.y + w.ofstp.y, Z + w.ofstp.z);
  Vector3f d = goal;
  d -= e->pos;
  float ang[2] = {0.0f, 0.0f};
  // Aims from last frame's position to the new goal; mnv_enemy_pursuit must therefore write e->pos
  // after this call.
  prj_calc_vector_angle(d, ang);
  if (!has(w, PUR_MISSILE)) {
    ang[0] *= 0.2f;
    ang[1] *= 0.7f;
  }
  w.rot.x += (ang[0] - w.rot.x) * t * 0.01f;
  w.rot.y += (ang[1] - w.rot.y) * t * 0.01f;
  w.rot.z += (0.2f * p.rot.z - w.rot.z) * K;
}

void follow_position(Enemy* e, const PlayerView& p, const Vector3f& acc, float m, float t) {
  EnemyPursuit& w = e->pursuit;
  const bool missile = has(w, PUR_MISSILE), close = has(w, PUR_CLOSE_TO);
  const float u = t * 0.3f, K = t * 0.075f;
  w.gp = Vector3f(0, 0, 0);
  // Steady flight narrows the weave by 0.8 percent a frame and sideways acceleration widens it,
  // within 4 to 6 for a fighter and up to 4 for a missile.
  if (std::fabs(acc.x) < 0.1f)
    w.yura_width *= 0.992f;
  else
    w.yura_width += t * 0.04f;
  w.yura_width = missile ? std::min(w.yura_width, 4.0f) : std::clamp(w.yura_width, 4.0f, 6.0f);
  // Brings the aim back behind the player: at 0.994 a frame, an offset of 10 is about 5.5 after
  // 100 frames. Closing in makes this slower.
  if (!p.kalder) w.ofst.x *= missile ? (close ? 0.999f : 0.9955f) : (close ? 0.997f : 0.994f);
  w.ofst.x -= acc.x;
  w.ofst.y -= acc.y;
  w.ofst.z = std::max(-2.0f, w.ofst.z - m);
  // Replaces the aim outright. A missile of size 2 aims at -6, forward of its follow point, which
  // leads it to the overshoot test at z 2.
  if (close) w.ofst.z = missile ? (e->coli_size > 0.0f ? -3.0f * e->coli_size : -8.0f) : -2.0f;
  // The square makes small turns count little while the sign keeps the side; mnv_enemy_pursuit
  // subtracts the result from x.
  w.avoid_r += ((4.0f + p.r_blt) * p.yaw * p.yaw * sign_of(p.yaw) - w.avoid_r) * u;
  w.ofstp.x += (w.ofst.x - w.ofstp.x) * K;
  if (close && p.rolling) {
    w.ofstp.z += (w.ofst.z - w.ofstp.z) * t * 0.025f;
  } else if (!(p.ratio >= 1.0f && w.ofstp.z > w.ofst.z - m)) {
    // A missile closes the gap at 0.3 of the fighter's rate in straight flight, rising to the full
    // rate at a yaw of 1 or -1. At a speed ratio of 1 or more, a chaser behind its aim is not
    // drawn in at all.
    const float f = missile ? 0.3f + 0.7f * std::fabs(p.yaw) : 1.0f;
    w.ofstp.z += (w.ofst.z - m - w.ofstp.z) * f * 0.007f * t;
  }
  w.ofstp.y -= p.spd.y;
  if (!p.rolling && !p.kalder) w.ofstp.y -= w.ofstp.y * t * (missile ? 0.01875f : 0.01f);
  w.rot.x += (p.pitch - w.rot.x) * t * 0.06f;
  w.rot.y += (p.rot.y - w.rot.y) * t * 0.03f;
  w.rot.z += (p.s_rot.z - w.rot.z) * u;
  const float h = 0.5f * p.s_rot.y;
  // Near a zero cosine the tangent grows without bound, so the turn shift is left out there.
  if (std::fabs(std::cos(h)) > kEps) {
    w.gp.x += (w.ofstp.z * std::tan(h) - w.gp.x) * u;
    w.gp.z = w.ofstp.z * (std::cos(p.s_rot.z) - 1.0f);
  }
  if (std::fabs(std::cos(p.s_rot.x)) > kEps) w.gp.y += (-w.ofstp.z * std::tan(p.pitch) - w.gp.y) * u;
}

// Distance of a from the nearer of -pi/2 and pi/2, as a fraction of pi/2.
float off_quarter(float a) {
  const float d = std::min(std::fabs(a + kPi / 2.0f), std::fabs(a - kPi / 2.0f));
  return std::min(d / (kPi / 2.0f), 1.0f);
}

void weave(EnemyPursuit& w, float t) {
  const float before = w.yura;
  if (has(w, PUR_AWAY)) {
    // The step shrinks as the phase nears 0 or pi, where the sine is 0, so the swing dies out at
    // the centre. At -pi/4 it runs at half speed.
    const float s = w.yura <= -kPi / 2.0f ? 1.0f : 1.0f - off_quarter(w.yura);
    w.yura = prj_normalize_radian(w.yura + t * w.yura_inc * s);
    if (before < 0.0f && w.yura >= 0.0f) w.yura_inc = 0.0f;
  } else {
    // Narrow weaves run faster, up to a limit: width 6 gives 1, width 5 gives 1.2, and width 4
    // would give 1.5 but is held at 1.2.
    const float k = w.yura_width > kEps ? std::clamp(6.0f / w.yura_width, 0.0f, 1.2f) : 1.2f;
    w.yura = prj_normalize_radian(w.yura + k * t * w.yura_inc);
  }
  w.yura_px = w.yura_width * std::sin(w.yura);
  if (has(w, PUR_MISSILE)) return;
  const float M = w.yura_width / 6.0f * (kPi / 6.0f);
  const float s0 = std::sin(before), s1 = std::sin(w.yura);
  float target;
  // Swinging outwards, the roll follows the sine; on the way back it aims at the full M against
  // the motion. At width 6, M is 30 degrees.
  if (std::fabs(s1) > std::fabs(s0))
    target = M * s1;
  else
    target = s1 > s0 ? -M : M;
  w.yura_rz += (target - w.yura_rz) * 0.08f;
}

void greeting(Enemy* e, float Z) {
  EnemyPursuit& w = e->pursuit;
  if (!has(w, PUR_GREETING)) return;
  if (w.greeting_tmr > 2.0f) {
    w.flag &= ~PUR_GREETING;
    return;
  }
  const float g = std::clamp(w.greeting_tmr, 0.0f, 2.0f);
  // Pulls z towards Z and lets go again: halfway at 0.5 seconds, fully at 1, halfway at 1.5.
  // Results of 7 or less are not applied, which keeps the chaser off the player.
  const float q = e->pos.z + (Z - e->pos.z) * (g <= 1.0f ? g : 2.0f - g);
  if (q > 7.0f) e->pos.z = q;
  w.greeting_tmr += frmdt(1.0f);
}

}  // namespace

bool mnv_enemy_pursuit(Enemy* e, float t) {
  EnemyPursuit& w = e->pursuit;
  const PlayerView p = read_player();
  if (has(w, PUR_OVERSHOOT)) {
    if (!overshoot_phase(e, t)) return false;
  } else if (has(w, PUR_PULL_AWAY)) {
    if (w.z_dist > 50.0f)
      w.flag |= PUR_BYE;
    else
      w.z_dist += frmdt(20.0f) * t;
  } else if (has(w, PUR_MISSILE) && p.ratio < 0.9f) {
    // Closes in at 0.8 a second, and faster on a negative ratio: -0.5 gives 2.9.
    w.z_dist -= frmdt(p.ratio < 0.0f ? 0.8f - 4.2f * p.ratio : 0.8f) * t * t;
  }
  float Z = 0.0f;
  const Vector3f acc = felt_accel(w, p, t, &Z);
  const float m = has(w, PUR_CLOSE_TO) ? 0.1f : 0.0f;
  if (has(w, PUR_OVERSHOOT))
    overshoot_position(e, p, acc, m, Z, t);
  else
    follow_position(e, p, acc, m, t);
  // The weave, turn shift, break and avoidance are added to pos alone below, so they do not build
  // up in ofstp. weave has to run first because it sets yura_px and yura_rz, and greeting last
  // because it overrides z.
  e->pos = Vector3f(p.pos.x + w.ofstp.x, p.pos.y + w.ofstp.y, Z + w.ofstp.z);
  e->rot = w.rot;
  weave(w, t);
  e->pos.x += w.yura_px + w.gp.x + w.break_px - w.avoid_r;
  e->pos.y += w.gp.y - w.break_py;
  e->pos.z += w.gp.z;
  e->rot.z += w.break_rz + w.yura_rz;
  greeting(e, Z);
  return true;
}
