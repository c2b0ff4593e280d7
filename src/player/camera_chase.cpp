/*
 * Works out where the game camera stands and looks on each control pass, following the player with
 * lag. The pass first loads the live tuning values, then either places the camera at its target or
 * moves it a step closer, which gives wanted offsets of the eye and the interest point from the
 * player. A second pair of offsets eases toward these, or toward a side view during a maneuver,
 * and is turned, shaken and handed to the camera. The tuning functions share
 * camera_ctrl_edit_param with that pass, while the shake and blend functions reach the task's work
 * record by its uid.
 */
#include "player/camera_chase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/debug.h"
#include "core/random.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player_query.h"

const CmrCtrlParam cmrctrl_param[CMRC_KIND_NUM] = {
    {23.4f, 0.132f, -0.1f, 0.0f, 1.2217305f, 0.85f, 0.5f, 0.6f, 0.05f, 0.15f, 0.03f, 19.0f, 0.32f, 0.08f,
     0.5f},
    {23.4f, 0.142f, -0.1f, 0.0f, 1.2217305f, 1.4f, 0.2f, 0.01f, 0.4f, 0.15f, 0.08f, 20.0f, 0.38f, 0.03f,
     0.02f},
};

// Each control pass copies this over the task's prm, so a value written to prm alone is lost at
// the next pass. Code that changes prm must write it here too.
CmrCtrlParam camera_ctrl_edit_param = cmrctrl_param[CMRC_KIND_SEA];

namespace {

constexpr float kDeg1 = 0.017453292f;
constexpr float kDeg2 = 0.034906585f;
constexpr float kBoostSwing = 0.0837758f;
constexpr float kYoinFrames = 120.0f;  // the catch-up after a maneuver, 2 seconds
// The side view during a maneuver (x sign chosen by the maneuver's direction).
constexpr float kBaseRelPosX = 8.7196f, kBaseRelPosY = -1.2640424f;
constexpr float kBaseRelIntrX = 6.0306478f, kBaseRelIntrY = 8.082854f;
constexpr const char* kParamFile = "camera_param.txt";
constexpr int kParamVersion = 3;

// Null while the task does not exist. The public functions that use it then do nothing or return
// false.
GameCamera* find_work() {
  THD t = get_task_uid(GAME_CAMERA_UID);
  return t ? static_cast<GameCamera*>(get_task_work(t)) : nullptr;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

Vector3f add(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3f sub(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
// a moves toward b by f.
void ease(Vector3f* a, const Vector3f& b, float f) {
  a->x += (b.x - a->x) * f, a->y += (b.y - a->y) * f, a->z += (b.z - a->z) * f;
}

void take_live_values(GameCamera* w) {
  w->prm = camera_ctrl_edit_param;
  w->fvp_ratio = Vector2f(w->prm.fvpx, w->prm.fvpy);
}

// (x, y, 0) turned about z.
Vector3f rotate_z(float x, float y, float rz) {
  float s = std::sin(rz), c = std::cos(rz);
  return Vector3f(c * x - s * y, s * x + c * y, 0.0f);
}

// The player's height is clamped before the camera's rise is added, so the camera stops following
// at the altitude limits. With dist 20 and rotx 0.1 it aims about 2.0 above the clamped height.
float target_height(const GameCamera* w, const Vector3f& p, float alt_min, float alt_max) {
  return clampf(p.y, alt_min, alt_max) + std::sin(w->prm.rotx) * w->prm.dist;
}

// Puts every lagged value straight at its target, so nothing drifts in from an old place. The
// eased offsets get the same values as the wanted ones, and setting init sends later passes to
// calc_game_camera.
void reset_game_camera(GameCamera* w, const Vector3f& p) {
  float alt_min = 0, alt_max = 0;
  Vector3f srot;
  get_player_alt_limit(&alt_min, &alt_max);
  get_player_simple_rotation(&srot);
  w->pos = p;
  w->pos.y = target_height(w, p, alt_min, alt_max);
  w->pos.z = p.z + std::cos(w->prm.rotx) * w->prm.dist;
  w->rel_pos = sub(w->pos, p);
  w->cmr_rel_pos = w->rel_pos;
  w->rot_z = srot.z;
  w->x_slip = 0.0f;
  w->y_slip = std::sin(w->prm.rotx) * w->prm.dist * w->prm.intr_y_cf;
  w->rel_intr = rotate_z(w->x_slip, w->y_slip, w->prm.rotz_intr_cf * w->rot_z);
  w->intr = add(p, w->rel_intr);
  w->cmr_rel_intr = w->rel_intr;
  w->flag.init = 1;
}

void calc_game_camera(GameCamera* w, const Vector3f& p, float r) {
  const CmrCtrlParam& m = w->prm;
  float alt_min = 0, alt_max = 0, spd_min = 0, spd_nrm = 0, spd_max = 0;
  Vector3f v, srot;
  get_player_alt_limit(&alt_min, &alt_max);
  get_player_spd_limit(&spd_min, &spd_nrm, &spd_max);
  get_player_speed(&v);
  get_player_simple_rotation(&srot);
  float s = get_player_speed_ratio();

  float ty = target_height(w, p, alt_min, alt_max);
  float tz = p.z + std::cos(m.rotx) * m.dist;
  // On a stage change the old offset is added to the new player position. Following with lag here
  // would drag the camera across the whole jump.
  if (is_obs_stage_changed()) {
    w->pos = add(p, w->rel_pos);
  } else {
    float kx = r * m.pos_x_delay, ky = r * m.pos_y_delay;
    // Without a normal speed or a frame rate there is no speed scale and no lag.
    float fps = get_frame_rate();
    if (spd_nrm > 0.0f && fps > 0.0f) {
      if (std::fabs(s) >= 0.00001f) {
        // The speed ratio picks the span below or above normal speed, so the camera follows faster
        // when the player is fast. With speeds 200, 300 and 600, a ratio of 0.5 gives (300 + 0.5 *
        // 300) / 300 = 1.5, and -1 gives (300 - 100) / 300 = 0.67.
        float d = s < 0 ? spd_nrm - spd_min : spd_max - spd_nrm;
        float scale = (spd_nrm + s * d) / spd_nrm;
        kx *= scale;
        ky *= scale;
      }
      // Pushes the camera against the sideways speed before the follow step pulls it back.
      // Dividing by the frame rate keeps the push per second alike at other rates.
      w->pos.x -= m.spd_x / (fps * spd_nrm / 340.0f) * v.x;
    }
    if (w->flag.mnv) {
      w->pos.x = p.x;
      w->pos.y = ty;
    } else {
      w->pos.x += (p.x - w->pos.x) * kx;
      // While the player hits the field, the height closes 40 percent of the gap per pass,
      // whatever r and the speed scale are.
      w->pos.y += (ty - w->pos.y) * (is_player_hit_field() ? 0.4f : ky);
    }
    w->pos.z = tz;
    float dy = w->pos.y - ty;
    // Caps the height lag on both sides. With pos_y_max 5, a camera 7 below its target is put 5
    // below it.
    if (std::fabs(dy) > m.pos_y_max) w->pos.y = ty + (dy < 0 ? -m.pos_y_max : m.pos_y_max);
    w->rel_pos = sub(w->pos, p);
  }
  w->rot_z += (srot.z - w->rot_z) * r * m.rotz_delay;
  // The interest point is shifted by a fraction of the eye's own lag, so these lines need the
  // position settled above. In a maneuver the shift is taken at once, otherwise it is eased.
  float ty_slip = (w->pos.y - p.y) * m.intr_y_cf;
  float tx_slip = (w->pos.x - p.x) * m.intr_x_cf;
  if (w->flag.mnv) {
    w->y_slip = ty_slip;
    w->x_slip = tx_slip;
  } else {
    w->y_slip += (ty_slip - w->y_slip) * r * m.intr_y_delay;
    w->x_slip += (tx_slip - w->x_slip) * r * m.intr_x_delay;
  }
  w->rel_intr = rotate_z(w->x_slip, w->y_slip, m.rotz_intr_cf * w->rot_z);
  w->intr = add(p, w->rel_intr);
}

// Every axis flips sign and shrinks to 80 percent per pass, and one under 0.003 becomes 0. A start
// of 0.01745 is down to 0.0029 after eight flips and is cleared on the next pass.
void ctrl_shake_camera(GameCamera* w) {
  float* sh[3] = {&w->shake.x, &w->shake.y, &w->shake.z};
  bool all_small = true;
  for (float* c : sh) {
    if (std::fabs(*c) < 0.003f) *c = 0.0f;
    if (std::fabs(*c) >= 0.00001f) all_small = false;
  }
  for (float* c : sh) *c = all_small ? 0.0f : *c * -0.8f;

  if (std::fabs(w->shake_boost_change_end) < 0.03f) w->shake_boost_change_end = 0.0f;
  if (std::fabs(w->shake_boost_change_end) < 0.00001f) {
    w->shake_boost_fovy = 0.0f;
    return;
  }
  // Each leg of the field-of-view swing takes three passes from start to end, then turns back
  // toward -0.7 of that end. From kBoostSwing the ends are -0.084, 0.059 and -0.041; the next,
  // 0.029, is under 0.03, so the swing stops after nine passes.
  w->shake_boost_change_ratio += 0.33333334f;
  w->shake_boost_fovy =
      w->shake_boost_change_start +
      (w->shake_boost_change_end - w->shake_boost_change_start) * w->shake_boost_change_ratio;
  if (w->shake_boost_change_ratio >= 1.0f) {
    w->shake_boost_change_start = w->shake_boost_change_end;
    w->shake_boost_change_end *= -0.7f;
    w->shake_boost_change_ratio = 0.0f;
  }
}

// One line of the tuning file: its format and the field it carries.
struct ParamLine {
  const char* fmt;
  float CmrCtrlParam::*field;
};
// Saving, loading and blending all walk this table, so a field left out of it is neither stored
// nor blended. The order is also the line order in the file, and each format serves both printing
// and scanning.
const ParamLine kParamLines[] = {
    {"\t%f,\t//\tdist\n", &CmrCtrlParam::dist},
    {"\t%f,\t//\trotx\n", &CmrCtrlParam::rotx},
    {"\t%f,\t//\tfvpy\n", &CmrCtrlParam::fvpy},
    {"\t%f,\t//\tfvpx\n", &CmrCtrlParam::fvpx},
    {"\t%f,\t//\tfovy\n", &CmrCtrlParam::fovy},
    {"\t%f,\t//\tintr x cf\n", &CmrCtrlParam::intr_x_cf},
    {"\t%f,\t//\tintr y cf\n", &CmrCtrlParam::intr_y_cf},
    {"\t%f,\t//\tintr x delay\n", &CmrCtrlParam::intr_x_delay},
    {"\t%f,\t//\tintr y delay\n", &CmrCtrlParam::intr_y_delay},
    {"\t%f,\t//\tpos x delay\n", &CmrCtrlParam::pos_x_delay},
    {"\t%f,\t//\tpos y delay\n", &CmrCtrlParam::pos_y_delay},
    {"\t%f,\t//\tpos y max\n", &CmrCtrlParam::pos_y_max},
    {"\t%f,\t//\tspd x\n", &CmrCtrlParam::spd_x},
    {"\t%f,\t//\trotz delay\n", &CmrCtrlParam::rotz_delay},
    {"\t%f,\t//\trotz intr cf\n", &CmrCtrlParam::rotz_intr_cf},
};
constexpr float kRadToDeg = 57.295776f;
constexpr float kDegToRad = 0.017453292f;

FILE* open_param_file(const char* mode) {
  FILE* f = push_debug_dir() ? open_debug_file(kParamFile, mode) : nullptr;
  pop_debug_dir();
  if (!f) std::fprintf(stderr, "Error can't open file %s\n", kParamFile);
  return f;
}

// The old value is read out before the new one is stored, so a call with both pointers swaps in
// src and still returns the previous value. Either pointer may be null.
void access_field(float CmrCtrlParam::*field, float* src, float* dst) {
  if (dst) *dst = camera_ctrl_edit_param.*field;
  if (src) camera_ctrl_edit_param.*field = *src;
}

}  // namespace

void entry_task_game_camera(u32 attr) {
  THD t = open_user_task(GAME_CAMERA_UID, sizeof(GameCamera), TASK_PRIO_06);
  if (!t) return;
  set_task_func(t, init_game_camera, ctrl_game_camera, dest_game_camera, disp_game_camera);
  set_task_attribute(t, attr);
}

void init_game_camera(void* work) {
  GameCamera* w = static_cast<GameCamera*>(work);
  *w = GameCamera();
  w->prm = cmrctrl_param[CMRC_KIND_SEA];
  w->fvp_ratio = Vector2f(w->prm.fvpx, w->prm.fvpy);
  // The first control pass loads prm from the edit copy, so without this line it would start with
  // values left by an earlier camera.
  camera_ctrl_edit_param = w->prm;
}

void ctrl_game_camera(void* work) {
  GameCamera* w = static_cast<GameCamera*>(work);
  take_live_values(w);
  camera_ctrl_edit_param = w->prm;

  Vector3f p;
  get_player_base_position(&p);
  float r = get_player_kalder_move_ratio();
  float angz = 0, rate = 0, dir = 0;
  int m = get_ply_mnv_condition(&angz, &rate, &dir);
  if (m != 0 && !is_player_crashed(-1)) {
    // The catch-up time is set only on entering a maneuver, and the flag is set before
    // calc_game_camera so that the same pass already follows without lag. A crashed player starts
    // no maneuver.
    if (!w->flag.mnv) w->mnv_yoin = float(sec2frm(2.0f));
    w->flag.mnv = 1;
  }

  if (w->flag.init)
    calc_game_camera(w, p, r);
  else
    reset_game_camera(w, p);

  float e;
  // Up to rate 0.8 the offsets creep toward the side view, and e = 0 switches off the normal
  // easing that would pull them back.
  if (w->flag.mnv && rate < 0.8f) {
    float k = 0.05f * r;
    float x1 = dir < 0 ? kBaseRelPosX : -kBaseRelPosX;
    float x2 = dir < 0 ? kBaseRelIntrX : -kBaseRelIntrX;
    w->cmr_rel_pos.x += (x1 - w->cmr_rel_pos.x) * 0.6f * k;
    w->cmr_rel_pos.y += (kBaseRelPosY - w->cmr_rel_pos.y) * 0.6f * k;
    w->cmr_rel_intr.x += (x2 - w->cmr_rel_intr.x) * 0.016f * k;
    w->cmr_rel_intr.y += (kBaseRelIntrY - w->cmr_rel_intr.y) * 0.016f * k;
    e = 0.0f;
  } else {
    // The countdown makes the return to the normal view start gently. With 60 of 120 frames left,
    // e is (1 - 0.5) * 0.4 = 0.2; once it has run out, e stays at 0.4.
    w->mnv_yoin = std::fmax(w->mnv_yoin - r, 0.0f);
    e = (1.0f - w->mnv_yoin / kYoinFrames) * 0.4f;
  }
  if (e > 0.0f) {
    // The limit of 1 prevents overshoot: r = 3 with e = 0.4 would otherwise step 1.2 times the
    // gap.
    float f = clampf(r * e, 0.0f, 1.0f);
    ease(&w->cmr_rel_pos, w->rel_pos, f);
    ease(&w->cmr_rel_intr, w->rel_intr, f);
  }

  Vector3f off = w->cmr_rel_pos, ioff = w->cmr_rel_intr;
  if (w->flag.mnv) {
    Vector3f a = rotate_z(off.x, off.y, angz), b = rotate_z(ioff.x, ioff.y, angz);
    // rotate_z returns z as 0, so the distance along z is put back from the unturned offset.
    off = Vector3f(a.x, a.y, off.z);
    ioff = Vector3f(b.x, b.y, ioff.z);
  }
  Vector3f eye = add(p, off), intr = add(p, ioff);

  // The shake swings the eye around the interest point at the same distance.
  Vector3f d = sub(intr, eye);
  Vector3f ang(0, 0, 0);
  prj_calc_vector_angle(d, &ang);
  Matrix4f mat;
  mat.setIdentity();
  mat.mul_translate(intr);
  mat.mul_rotate_y(w->shake.y + ang.y);
  mat.mul_rotate_x(w->shake.x + ang.x);
  mat.mul_translate(0.0f, 0.0f, d.length());
  mat.get(&eye);

  if (w->flag.mnv) {
    // The roll follows more tightly as the maneuver proceeds. With rotz_delay 0.1, rate 0.5 gives
    // 0.1 + 0.9 * 0.25 = 0.325, and rate 1 gives 1, which takes angz exactly.
    float q = std::fmin(w->prm.rotz_delay + (1.0f - w->prm.rotz_delay) * rate * rate, 1.0f);
    w->mnv_rz += (angz - w->mnv_rz) * q;
    // The maneuver ends here only under condition 1 and once the roll has caught up with angz to
    // within 0.001.
    if (m == 1 && std::fabs(w->mnv_rz - angz) < 0.001f) {
      w->mnv_rz = 0.0f;
      w->flag.mnv = 0;
    }
  }

  set_camera_lookat(&eye, &intr, w->mnv_rz + w->rot_z);
  // Runs after the eye is placed, so a new shake shows at full size for one pass, but before the
  // field of view is set, which uses the value just stepped.
  ctrl_shake_camera(w);
  set_camera_fovy(w->prm.fovy + w->shake_boost_fovy);
  set_camera_vpoint_ratio(&w->fvp_ratio);
}

void dest_game_camera(void*) { set_camera_default(); }

void disp_game_camera(void*) {}

// Runs a whole control pass, so easing, countdown and shake all advance by one more step.
void call_ctrl_game_camera() {
  if (GameCamera* w = find_work()) ctrl_game_camera(w);
}

bool is_ctrl_game_camera_mnv() {
  GameCamera* w = find_work();
  return w && w->flag.mnv;
}

// The next control pass then places the camera at its target without lag.
void clear_game_camera_init_flag() {
  if (GameCamera* w = find_work()) w->flag.init = 0;
}

// A new shake replaces the running one on the same channel. Kind 5 swings only the field of view,
// so it can overlap a shake of the eye. Kinds 1 to 4 fix the sign of the stronger axis, and other
// kinds leave both signs to chance.
bool set_shake_camera(int kind) {
  GameCamera* w = find_work();
  if (!w) return false;
  if (kind == 5) {
    w->shake_boost_change_start = kBoostSwing;
    w->shake_boost_change_end = -kBoostSwing;
    w->shake_boost_change_ratio = 0.0f;
    return true;
  }
  switch (kind) {
    case 1:
      w->shake.x = kDeg2, w->shake.y = kDeg1 * prj_rand_sign();
      break;
    case 2:
      w->shake.x = -kDeg2, w->shake.y = kDeg1 * prj_rand_sign();
      break;
    case 3:
      w->shake.x = kDeg1 * prj_rand_sign(), w->shake.y = kDeg2;
      break;
    case 4:
      w->shake.x = kDeg1 * prj_rand_sign(), w->shake.y = -kDeg2;
      break;
    default:
      w->shake.x = kDeg1 * prj_rand_sign(), w->shake.y = kDeg2 * prj_rand_sign();
      break;
  }
  w->shake.z = 0.0f;
  return true;
}

void change_camera_ctrl_param(CMRC_KIND last_kind, CMRC_KIND next_kind, float ratio) {
  change_camera_ctrl_param(int(last_kind), int(next_kind), ratio);
}

void change_camera_ctrl_param(int last_kind, int next_kind, float ratio) {
  GameCamera* w = find_work();
  if (!w) return;
  // Kinds outside the table are clamped to 0 or 1, but ratio is used as given: 0 yields the last
  // kind, 1 the next, and values beyond extrapolate.
  const CmrCtrlParam& a = cmrctrl_param[last_kind < 0 ? 0 : (last_kind > 1 ? 1 : last_kind)];
  const CmrCtrlParam& b = cmrctrl_param[next_kind < 0 ? 0 : (next_kind > 1 ? 1 : next_kind)];
  for (const ParamLine& l : kParamLines) w->prm.*l.field = a.*l.field + (b.*l.field - a.*l.field) * ratio;
  w->fvp_ratio = Vector2f(w->prm.fvpx, w->prm.fvpy);
  // Without this copy the next control pass would undo the blend. It also overwrites edits made
  // through the tuning functions.
  camera_ctrl_edit_param = w->prm;
}

void cmr_ctrl_init_param() { camera_ctrl_edit_param = cmrctrl_param[CMRC_KIND_SEA]; }

void cmr_ctrl_save_param() {
  FILE* f = open_param_file("w");
  if (!f) return;
  std::fprintf(f, "VER.%d\n", kParamVersion);
  for (const ParamLine& l : kParamLines) {
    float v = camera_ctrl_edit_param.*l.field;
    // The file holds this angle in degrees, so 1.2217305 is written as about 70; loading converts
    // it back.
    if (l.field == &CmrCtrlParam::fovy) v *= kRadToDeg;
    std::fprintf(f, l.fmt, v);
  }
  std::fclose(f);
  std::printf("Save camera parameter.\n");
}

void cmr_ctrl_load_param() {
  FILE* f = open_param_file("r");
  if (!f) return;
  int ver = 0;
  // The lines are read by position, so a file with another version number leaves the parameters
  // unchanged.
  if (std::fscanf(f, "VER.%d\n", &ver) == 1 && ver == kParamVersion) {
    for (const ParamLine& l : kParamLines) {
      float v = 0;
      // Reading stops at the first value that cannot be scanned. Fields already read keep their
      // loaded values and the rest stay as they were.
      if (std::fscanf(f, l.fmt, &v) != 1) break;
      if (l.field == &CmrCtrlParam::fovy) v *= kDegToRad;
      camera_ctrl_edit_param.*l.field = v;
    }
  }
  std::fclose(f);
  std::printf("Load camera parameter.\n");
}

// These accessors work without the camera task. A value set through one reaches a running camera
// at its next control pass, and angles are in radians here.
void cmrctrl_param_dist(float* s, float* d) { access_field(&CmrCtrlParam::dist, s, d); }
void cmrctrl_param_rotx(float* s, float* d) { access_field(&CmrCtrlParam::rotx, s, d); }
void cmrctrl_param_fvpy(float* s, float* d) { access_field(&CmrCtrlParam::fvpy, s, d); }
void cmrctrl_param_fvpx(float* s, float* d) { access_field(&CmrCtrlParam::fvpx, s, d); }
void cmrctrl_param_fovy(float* s, float* d) { access_field(&CmrCtrlParam::fovy, s, d); }
void cmrctrl_param_intr_x_cf(float* s, float* d) { access_field(&CmrCtrlParam::intr_x_cf, s, d); }
void cmrctrl_param_intr_x_delay(float* s, float* d) { access_field(&CmrCtrlParam::intr_x_delay, s, d); }
void cmrctrl_param_intr_y_cf(float* s, float* d) { access_field(&CmrCtrlParam::intr_y_cf, s, d); }
void cmrctrl_param_intr_y_delay(float* s, float* d) { access_field(&CmrCtrlParam::intr_y_delay, s, d); }
void cmrctrl_param_rotz_delay(float* s, float* d) { access_field(&CmrCtrlParam::rotz_delay, s, d); }
void cmrctrl_param_rotz_cf(float* s, float* d) { access_field(&CmrCtrlParam::rotz_intr_cf, s, d); }
void cmrctrl_param_spd_x(float* s, float* d) { access_field(&CmrCtrlParam::spd_x, s, d); }
void cmrctrl_param_pos_x_delay(float* s, float* d) { access_field(&CmrCtrlParam::pos_x_delay, s, d); }
void cmrctrl_param_pos_y_max(float* s, float* d) { access_field(&CmrCtrlParam::pos_y_max, s, d); }
void cmrctrl_param_pos_y_delay(float* s, float* d) { access_field(&CmrCtrlParam::pos_y_delay, s, d); }
