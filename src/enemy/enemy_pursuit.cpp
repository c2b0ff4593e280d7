// The chasing enemy: its chase step, state test, manoeuvre, gun bursts,
// radio and marker, and the calls the player and events make on it.
#include "enemy/enemy_pursuit.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/angle.h"
#include "core/pause.h"
#include "core/system.h"
#include "enemy/enemy.h"
#include "enemy/enemy_move.h"
#include "player/aircraft.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "player/player_state.h"
#include "core/screen.h"
#include "scene/caption.h"
#include "sound/sound.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kPlayerClearance = 15.312f;
constexpr float kCameraMargin = 7.392f;
constexpr float kEps = 0.00001f;

Vector3f v3(float x, float y, float z) { return Vector3f(x, y, z); }
Vector3f minus(const Vector3f& a, const Vector3f& b) { return v3(a.x - b.x, a.y - b.y, a.z - b.z); }

bool is_missile_kind(const Enemy* e) { return e->ene_id == ENE_ID_AIM9 || e->ene_id == ENE_ID_AIMX; }
bool has(const EnemyPursuit& w, u32 bits) { return (w.flag & bits) != 0; }
bool player_rolling() { return get_ply_mnv_condition(nullptr, nullptr, nullptr) == PLY_MNV_ROLLING; }

Vector3f player_pos() {
  Vector3f p;
  get_player_position(&p);
  return p;
}

// The running chaser of the enemy task, or null.
Enemy* running_chaser() {
  EnemyCtrl* ecw = get_enemy_ctrl();
  Enemy* e = ecw ? ecw->pursuit : nullptr;
  // A chaser waiting to re-enter still has PUR_OPEN and so passes this test, but bits 1 to 6 set
  // on it meanwhile are wiped by init_enemy_pursuit when it returns.
  if (!e || !has(e->pursuit, PUR_OPEN) || has(e->pursuit, PUR_BYE)) return nullptr;
  return e;
}

void set_marker_opacity(Enemy* e, float a) {
  e->pur_f_aeth.set_opacity(a);
  e->pur_a_aeth.set_opacity(a);
}

// Pushes pos out to at least r from c.
Vector3f push_out(Vector3f* pos, const Vector3f& c, float r) {
  Vector3f d = minus(*pos, c);
  const float len = d.length();
  // A point already far enough out stays put, and one sitting on c has no direction to be pushed
  // in, so both give a zero push. Otherwise d is stretched to length r: at distance 10 with r 15
  // the factor is 0.5, which adds 5.
  if (len >= r || len < kEps) return v3(0, 0, 0);
  const Vector3f push = v3(d.x * (r / len - 1.0f), d.y * (r / len - 1.0f), d.z * (r / len - 1.0f));
  *pos += push;
  return push;
}

void clearances(Enemy* e) {
  EnemyPursuit& w = e->pursuit;
  float n = 0.0f, f = 0.0f;
  get_camera_clip_plane(&n, &f);
  Vector3f cam;
  get_camera_position(&cam);
  // Dividing the near distance by the cosine of half the view angle gives the slanted distance to
  // the near plane's upper or lower edge, so the sphere kept free reaches past that edge and not
  // just past the plane's middle.
  push_out(&e->pos, cam, n / std::cos(get_camera_fovy() * 0.5f) + kCameraMargin);
  if (has(w, PUR_MISSILE)) return;
  const Vector3f push = push_out(&e->pos, player_pos(), kPlayerClearance);
  // mnv_enemy_pursuit rebuilds pos from ofstp each frame, so a push applied to pos alone would be
  // lost on the next one. The x part also goes into ofst, or the easing would draw the chaser
  // straight back.
  w.ofstp += push;
  w.ofst.x += push.x;
}

void gun_burst(Enemy* e, float t) {
  EnemyPursuit& w = e->pursuit;
  e->flag.shot_vulcan = 0;
  if (!has(w, PUR_MISSILE) && !has(w, PUR_GREETING) && check_gun_enable_purshut(e)) {
    // The count runs only while the muzzle is in view and the greeting is over, so a burst or rest
    // freezes when the test fails. It starts at 0, so the first burst begins as soon as the test
    // passes.
    w.gun_cnt -= t;
    if (w.gun_cnt <= 0.0f) {
      // Half a second of fire, then two seconds of rest.
      if (w.gun_cnt <= -float(sec2frm(0.5f))) {
        // At 60 frames a second and normal time the count falls from 120 to 0 as rest, fires from
        // there down to -30, then goes back to 120.
        w.gun_cnt = float(sec2frm(2.0f));
      } else if (!has(w, PUR_OVERSHOOT) && e->pos2d.z < -3.0f && !e->flag.disable_shot) {
        shot_vulcan(e);
        e->flag.shot_vulcan = 1;
        if (!e->sehd_shot) e->sehd_shot = request_sound_handle(SE_PURSUIT_GUN);
      }
    }
  }
  // The loop ends with the burst, as for every other gun.
  if (!e->flag.shot_vulcan) stop_sound(e->sehd_shot);
}

}  // namespace

bool ctrl_enemy_pursuit(Enemy* e) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return false;
  EnemyPursuit& w = e->pursuit;
  const float t = get_global_time_passage();
  // Setting cnt past the 10 seconds of check_enemy_pursuit_state makes a flying chaser leave. One
  // still waiting to re-enter gets PUR_BYE, which init_enemy_pursuit leaves set, so it closes on
  // the frame it would have returned.
  if (ecw->stat & ENE_STAT_SCN_ENDUP) {
    w.flag |= PUR_INFO_DISABLE;
    w.cnt = 11.0f;
    if (w.reent_cnt > 0.0f) w.flag |= PUR_BYE;
  }
  if (is_missile_kind(e) && e->flag.hit_player) return false;
  // A chaser that the task no longer points to, or whose player has crashed, must not come back: a
  // waiting one closes here, and a flying one overshoots with PUR_AWAY, which ends in PUR_BYE
  // instead of a re-entry.
  if (ecw->pursuit != e || is_player_crashed(-1)) {
    if (w.reent_cnt > 0.0f) return false;
    w.flag |= PUR_OVERSHOOT | PUR_AWAY;
  }
  // While waiting, the record stays alive but skips movement, matrix and guns. Reaching 0 still
  // ends this frame; the next one finds PUR_REENT and initialises again.
  if (w.reent_cnt > 0.0f) {
    set_marker_opacity(e, 0.0f);
    w.reent_cnt -= frmdt(1.0f) * t;
    if (w.reent_cnt < 1e-4f) w.reent_cnt = 0.0f;  // a rounding rest of the 2 s
    return true;
  }
  if (!has(w, PUR_OPEN) || has(w, PUR_REENT)) {
    // Read before init_enemy_pursuit, which clears PUR_REENT; PUR_REENT_NODMG is set after it for
    // the same reason. The marker comes second because its label depends on the PUR_MISSILE bit
    // that init_enemy_pursuit sets.
    const bool back = has(w, PUR_REENT);
    init_enemy_pursuit(e);
    init_enemy_pursuit_2d(e);
    if (back) w.flag |= PUR_REENT_NODMG;
  }
  check_enemy_pursuit_state(e);
  // False means the re-entry wait has just begun, not that the enemy closes, hence the true result
  // here.
  if (!mnv_enemy_pursuit(e, t)) return true;
  float opacity = 1.0f;
  // A leaving chaser keeps its marker only while it is in front of the camera (negative z) and
  // inside these bounds; a chasing one shows it wherever it is.
  if (has(w, PUR_OVERSHOOT | PUR_PULL_AWAY | PUR_BYE))
    opacity = e->pos2d.z < 0.0f && std::fabs(e->pos2d.x) < 320.0f && std::fabs(e->pos2d.y) < 440.0f ? 1.0f : 0.0f;
  if (has(w, PUR_INFO_DISABLE)) opacity = 0.0f;
  if (e->pur_f_aeth.is_active()) set_marker_opacity(e, opacity);
  ctrl_enemy_pursuit_2d(e);
  clearances(e);
  w.cnt += frmdt(1.0f);
  w.local_cnt += frmdt(1.0f);
  if (!check_enemy_position(ecw, e)) return false;
  // Built after the clearances so that the model is drawn at the pushed position, and before
  // gun_burst, whose muzzle test reads the nose direction from this matrix.
  make_enemy_matrix(ecw, e);
  if (has(w, PUR_BYE)) return false;
  gun_burst(e, t);
  ctrl_enemy_pursuit_caption(e);
  return true;
}

void init_enemy_pursuit(Enemy* e) {
  EnemyPursuit& w = e->pursuit;
  const Vector3f P = player_pos();
  // On a return the chaser starts 50 to the side its break rolled towards, so break_rz has to be
  // read before it is zeroed below. cnt is kept, so the 10 second limit spans the whole chase and
  // not each approach.
  if (has(w, PUR_REENT))
    e->pos = v3(P.x + 50.0f * (w.break_rz < 0.0f ? -1.0f : 1.0f), P.y, P.z + 15.0f);
  else
    w.cnt = 0.0f;
  if (is_missile_kind(e)) {
    w.dist_away = -600.0f;
    w.yura_width = 4.0f;
    w.flag = (w.flag | PUR_MISSILE) & ~PUR_GREETING;
  } else {
    w.dist_away = -1200.0f;
    w.yura_width = 6.0f;
    w.flag = (w.flag & ~PUR_MISSILE) | PUR_GREETING;
  }
  w.z_dist = 15.0f;
  // ofst is the aim and ofstp the eased offset that follows it. After a return ofst.x is 0 and
  // ofstp.x is 50 or -50, so the chaser slides in from the side.
  w.ofst = v3(0.0f, 0.0f, e->pos.z - P.z - 15.0f);
  w.ofstp = minus(e->pos, P);
  w.rot = w.gp = v3(0, 0, 0);
  w.yura = w.yura_px = w.yura_rz = w.break_px = w.break_py = w.break_z = w.break_rz = 0.0f;
  w.gun_cnt = w.acc_z = w.avoid_r = w.greeting_tmr = w.local_cnt = 0.0f;
  w.caption = 0;
  w.yura_inc = frmdt(kPi / 2.0f);
  w.mnv_cf = 0.05f;
  // 0x7E covers bits 1 to 6, PUR_OVERSHOOT to PUR_REENT. PUR_BYE is bit 7 and survives, which the
  // scene end relies on.
  w.flag &= ~(PUR_INFO_DISABLE | PUR_REENT_NODMG | 0x7Eu);
  w.flag |= PUR_OPEN;
  if (e->achd) {
    clr_aircraft_attr(e->achd, ACATTR_EFCT_VP);
    if (has(w, PUR_MISSILE)) set_aircraft_attr(e->achd, ACATTR_EFCT_FIRE);
  }
  float nrm = 0.0f;
  get_player_spd_limit(nullptr, &nrm, nullptr);
  w.plyspd_cf = nrm > kEps ? frmdt(13600.0f) / nrm : 1.0f;
  e->angle = Vector2f(0.0f, 0.0f);
  e->flag.disp = 1;
}

void check_enemy_pursuit_state(Enemy* e) {
  EnemyPursuit& w = e->pursuit;
  // Closing in lasts only as long as the player's roll; a request made outside a roll is dropped
  // here before the manoeuvre sees it.
  if (!player_rolling()) w.flag &= ~PUR_CLOSE_TO;
  const bool missile = has(w, PUR_MISSILE);
  if (missile && e->pos.z <= 2.0f) {
    w.flag |= PUR_OVERSHOOT | PUR_AWAY;
  } else if (w.cnt > 10.0f && !has(w, PUR_AWAY)) {
    // Setting PUR_AWAY makes this choice happen once. A missile pulls away unless it is already
    // overshooting; a fighter pulls away from z 10 or more and overshoots when nearer, where
    // backing off is not chosen.
    w.flag |= PUR_AWAY;
    if (missile) {
      if (!has(w, PUR_OVERSHOOT)) w.flag |= PUR_PULL_AWAY;
    } else if (e->pos.z >= 10.0f) {
      w.flag |= PUR_PULL_AWAY;
    } else if (!has(w, PUR_OVERSHOOT)) {
      w.flag |= PUR_OVERSHOOT;
    }
  }
}

bool check_gun_enable_purshut(Enemy* e) {
  const Matrix4f& m = e->mat;
  // The muzzle 7 ahead along the nose.
  const Vector3f tip = v3(e->pos.x - 7.0f * m.m02, e->pos.y - 7.0f * m.m12, e->pos.z - 7.0f * m.m22);
  Vector3f s;
  calc_coord_world2screen(tip, &s);
  // Gives the negative edge 50 of tolerance: on a screen 480 high, -290 becomes -240 and still
  // passes, while 290 on the other side fails.
  if (s.y <= -240.0f) s.y += 50.0f;
  if (s.z >= 0.0f) return false;
  return std::fabs(s.x) <= get_screen_width() / 2.0f && std::fabs(s.y) <= get_screen_height() / 2.0f;
}

void set_pullaway_pursuit_enemy() {
  Enemy* e = running_chaser();
  if (e && !has(e->pursuit, PUR_AWAY)) e->pursuit.flag |= PUR_PULL_AWAY | PUR_AWAY;
}

void set_overshoot_pursuit_enemy() {
  Enemy* e = running_chaser();
  // PUR_AWAY is left out on purpose of the state logic: a fighter that goes out of view without it
  // waits and re-enters, unless the 10 second limit adds it first.
  if (e && !has(e->pursuit, PUR_MISSILE)) e->pursuit.flag |= PUR_OVERSHOOT | PUR_CLOSE_TO;
}

void set_overshoot_pursuit_missile() {
  Enemy* e = running_chaser();
  // Sets no overshoot itself. Closing in draws the missile forward, and check_enemy_pursuit_state
  // turns that into an overshoot once its z is 2 or less.
  if (e && has(e->pursuit, PUR_MISSILE)) e->pursuit.flag |= PUR_CLOSE_TO;
}

int check_pursuit_enemy(Vector3f* pos) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  const Enemy* e = ecw ? ecw->pursuit : nullptr;
  if (!e) return PUR_CODE_NONE;
  const EnemyPursuit& w = e->pursuit;
  if (!has(w, PUR_OPEN) || has(w, PUR_REENT | PUR_PULL_AWAY | PUR_OVERSHOOT)) return PUR_CODE_NONE;
  if (pos) *pos = e->pos;
  const int c = has(w, PUR_MISSILE) ? PUR_CODE_MISSILE : PUR_CODE_FIGHTER;
  return c + (has(w, PUR_CLOSE_TO | PUR_BREAK_OFF) ? 1 : 0);
}

// ---- Radio.

namespace {

struct RadioStep {
  float after;  // seconds of local_cnt
  i32 missile[2][4], fighter[2][4];  // [ahead, behind] voices, 0 unused
};

// A list ends at its first 0, and just lists of two or four voices speak. An empty one, such as
// the fighter's second list at 10 seconds, stays silent.
void say(const i32* v) {
  int n = 0;
  while (n < 4 && v[n]) ++n;
  if (n == 2) set_voice_caption_rand2(v[0], v[1]);
  if (n == 4) set_voice_caption_rand4(v[0], v[1], v[2], v[3]);
}

// Index 0 of each pair: the chaser on the side of p (x > 0 for step 1,
// z > 0 for steps 2 and 3); index 1 otherwise.
const RadioStep radio_steps[4] = {
    {0.0f,
     {{0x5501326D, 0x55013372}, {0x5501326D, 0x55013372}},
     {{0x5501326B, 0x55013370, 0x55013262, 0x55013367}, {0x5501326B, 0x55013370, 0x55013262, 0x55013367}}},
    {3.0f, {{0x55013263, 0x55013368}, {0x55013264, 0x55013369}}, {{0x55013263, 0x55013368}, {0x55013264, 0x55013369}}},
    {10.0f,
     {{0x5500331E, 0x5500331F, 0x55003320, 0x5500333B}, {0x55003320, 0x5500333B}},
     {{0x5500330C, 0x55003317, 0x5500333B, 0x55003316}, {}}},
    {20.0f, {{0x5500331D, 0x5500333B}, {0x5500331D, 0x5500333B}}, {{0x5500330B, 0x5500330D}, {}}},
};

}  // namespace

void ctrl_enemy_pursuit_caption(Enemy* e) {
  EnemyPursuit& w = e->pursuit;
  if (!is_player_playable() || has(w, PUR_PULL_AWAY | PUR_OVERSHOOT)) return;
  if (w.caption < 0 || w.caption >= 4) return;
  const RadioStep& s = radio_steps[w.caption];
  if (w.local_cnt < s.after) return;
  Matrix4f m;
  get_player_matrix(&m);
  const Vector3f d = minus(e->pos, player_pos());
  // The chaser in the aircraft's frame (the rotation's transpose).
  const float px = m.m00 * d.x + m.m10 * d.y + m.m20 * d.z;
  const float pz = m.m02 * d.x + m.m12 * d.y + m.m22 * d.z;
  const bool side = w.caption == 1 ? px > 0.0f : pz > 0.0f;
  const auto& v = has(w, PUR_MISSILE) ? s.missile : s.fighter;
  say(v[side ? 0 : 1]);
  // Advances even when the chosen list was empty, so a silent side does not hold up the later
  // steps. init_enemy_pursuit resets both caption and local_cnt, so the sequence starts over after
  // a re-entry.
  ++w.caption;
}

// ---- Marker.

void init_enemy_pursuit_2d(Enemy* e) {
  AetArgs a;
  a.index = 0x2001A;
  a.attr |= 0x4010000;
  a.fprio = 3.0f;
  e->pur_f_aeth.set(&a);
  e->pur_f_aeth.layer(has(e->pursuit, PUR_MISSILE) ? "missile" : "enemy");
  AetArgs b;
  b.index = 0x2001A;
  b.attr |= 0x10000;
  b.fprio = 3.0f;
  e->pur_a_aeth.set(&b);
  e->pur_a_aeth.layer("yaji_01");
  e->pur_a_aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
}

void ctrl_enemy_pursuit_2d(Enemy* e) {
  if (!e->pur_f_aeth.is_active()) return;
  // On the 640 x 480 raster the label's bounds and ellipses are drawn on.
  Vector3f r;
  calc_coord_world2raster(e->pos, &r);
  r = calc_frame_raster_point(calc_2d_frame_point(r));
  // A point behind the camera projects mirrored, so it is turned about the centre (320, 240):
  // (400, 200) becomes (240, 280).
  if (r.z >= 0.0f) r = v3(640.0f - r.x, 480.0f - r.y, r.z);
  const float depth = std::fabs(r.z);
  const bool far = depth > 22.0f;
  Vector3f label = v3(r.x, r.y - 30.0f - (far ? 15.0f * std::min(depth / 100.0f, 1.0f) : 0.0f), 0.0f);
  const bool off = label.x < 40.0f || label.x > 600.0f || label.y < 40.0f || label.y > 440.0f;
  label.x = std::clamp(label.x, 40.0f, 600.0f);
  label.y = std::clamp(label.y, 40.0f, 440.0f);
  float angle = 0.0f;
  if (off || far) {
    const float ax = far ? 410.0f : 280.0f, ay = far ? 330.0f : 200.0f;
    const float dx = r.x - 320.0f, dy = r.y - 240.0f;
    // k is the distance from the centre measured in ellipse radii, and dividing by it lands on the
    // ellipse. For a near chaser with dx 560 and dy 0, k is 2 and the label goes to x 600. At the
    // centre there is no direction, so the clamped label stays.
    const float k = std::sqrt((dx * dx) / (ax * ax) + (dy * dy) / (ay * ay));
    if (k > kEps) label = v3(320.0f + dx / k, 240.0f + dy / k, 0.0f);
    // From the vertical (up on screen), negated on the right side.
    const float len = std::sqrt(dx * dx + dy * dy);
    // Straight up gives 0, straight left pi/2 and, after the sign change, straight right -pi/2.
    // The clamp keeps rounding from passing acos a value beyond 1.
    angle = len > kEps ? std::acos(std::clamp(-dy / len, -1.0f, 1.0f)) : 0.0f;
    if (dx > 0.0f) angle = -angle;
  }
  label = calc_raster_frame_point(label);
  e->pur_f_aeth.set_trans(label);
  AETPARAM prm;
  if (e->pur_a_aeth.get_param(&prm)) {
    prm.args.trans = label;
    prm.args.rot = v3(0.0f, 0.0f, angle);
    prm.args.center = v3(320.0f, 225.0f - 15.0f * std::fabs(std::sin(angle)), 0.0f);
    e->pur_a_aeth.set_param(&prm);
  }
  e->pur_f_aeth.ctrl();
  e->pur_a_aeth.ctrl();
}
