// Model-object effects: records of control type 1 (run by 'EOSO') that own
// stage-object models of set 2. A creator that cannot make every model
// deletes what it made and releases its record.
#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "core/random.h"
#include "effect/effect.h"
#include "mode/game.h"
#include "player/relmove.h"
#include "player/player.h"
#include "scene/autoscene.h"
#include "stage/oso.h"

namespace {

// Shows effects as stage-object models: a creator takes a record, makes its models and fills the
// parameter block for its kind, then returns a handle, or null if a record or model could not be
// had. From then on the record's control function turns that block into matrices, alphas and
// display states for the models, and its destroy function deletes them. Several control functions
// also decide the end of the effect by setting EFC_FLAG_FINISHED once the model's animation has
// stopped. Kinds 21 and 22 run through shared setup and control templates and differ only in how
// their placement is kept and moved.
constexpr ObjPriority kPrioSmoke = OBJ_PRIO_EFC_SMOKE;
// The smallest time ratio efc_oso_time_factor divides by. It caps the factor at 1 / 1e-6, about a
// million, and keeps a stopped world from causing a division by zero.
constexpr float kMinTimeRatio = 1e-6f;

float clampf(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

Matrix4f identity() {
  Matrix4f m;
  m.setIdentity();
  return m;
}

// Zero ids are skipped and each deleted id is zeroed, so a partly filled array can be passed and a
// second call does nothing.
void delete_models(OSOID* ids, int n) {
  for (int i = 0; i < n; ++i)
    if (ids[i]) osoDelete(ids[i]), ids[i] = 0;
}

// A record of control type 1 with its kind and functions; null when the manager is off.
Effect* new_record(int kind, EfcFunc ctrl, EfcFunc dest) {
  Effect* e = efc_alloc_effect_buffer();
  if (!e) return nullptr;
  e->kind = kind;
  e->type = 1;
  e->ctrl = ctrl;
  e->dest = dest;
  return e;
}

// Creates the models in order into ids; on a failure deletes them and the record.
bool create_models(Effect* e, OSOID* ids, const OSONAME* names, int n) {
  for (int i = 0; i < n; ++i) {
    ids[i] = osoCreate(names[i], nullptr, nullptr);
    // The failed slot already holds 0, so only the i models before it are deleted: if the third of
    // four cannot be made, i is 2 and ids[0] and ids[1] go.
    if (!ids[i]) {
      delete_models(ids, i);
      // The record is given back here, so a caller that gets false must return at once and not use
      // e or its parameters again.
      efc_release_effect_buffer(e);
      e->dest = nullptr;
      return false;
    }
    // Models are visible from creation. setup_placed sets the display state again afterwards to
    // honour EFC_OSO_NO_DISP.
    osoSetDisp(ids[i], 0, 1);
  }
  return true;
}

EfHd handle_of(Effect* e) { return efc_get_handle(e); }

// ---- Destroy functions.
void dest_one(Effect* e) {
  // Reading the id through oso_sw works for the other one-model kinds because their structs also
  // begin with an OSOID and share the union's address. A new kind that uses dest_one or one_model
  // must keep its id first.
  delete_models(&e->param.oso_sw.oso_id, 1);
}  // oso_id leads every one-model member
void dest_boost(Effect* e) { delete_models(e->param.oso_boost.oso_id, 4); }
// The array has room for two ids, but the creator makes one model, so one is deleted.
void dest_emy_boost(Effect* e) { delete_models(e->param.oso_emy_boost.oso_id, 1); }

// ---- Control functions.
void ctrl_msl_fire(Effect* e) {
  EfcOsoMslFire& p = e->param.oso_msl_fire;
  osoSetTransform(p.oso_id, 0, &p.pos, &p.rot, &p.scl);
  // The low 8 bits of the alpha name give the node to fade: efc_oso_name(7, 3) is 0x02070003,
  // which gives node 3. A zero name means that no node is faded.
  if (p.oso_alpha) osoSetAlpha(p.oso_id, i32(p.oso_alpha & 0xFF), p.alpha);
}

void ctrl_boost(Effect* e) {
  const EfcOsoBoost& p = e->param.oso_boost;
  EfcBoostPose pose;
  efc_calc_oso_boost(p, &pose);
  for (int i = 0; i < 4; ++i) {
    // Index i means the same model in p.oso_id and in the pose, so both arrays must keep the same
    // order.
    osoSetMatrix(p.oso_id[i], 0, &pose.mat[i]);
    osoSetAlpha(p.oso_id[i], 0, pose.alpha[i]);
    osoSetDisp(p.oso_id[i], 0, p.display ? 1 : 0);
  }
  osoSetZDirAlpha(p.oso_id[0], 2, check_autoscene() ? 3 : 0);
}

void ctrl_sw(Effect* e) {
  EfcOsoSw& p = e->param.oso_sw;
  osoSetMatrix(p.oso_id, 0, &p.mat);
  // The animation's length is the effect's life. The creator has to start the dynamics before the
  // first run, or this test would end the effect at once.
  if (!osoIsPlayDynamics(p.oso_id)) e->flag |= EFC_FLAG_FINISHED;
}

void ctrl_emy_boost(Effect* e) {
  EfcOsoEmyBoost& p = e->param.oso_emy_boost;
  // Working on a copy keeps p.mat unchanged; applied in place, the offset and scale would build up
  // on every run. The offset comes before the scale, so p.scl does not stretch it.
  Matrix4f m = p.mat;
  m.mul_translate(p.ofs);
  m.mul_scale(p.scl);
  osoSetMatrix(p.oso_id[0], 0, &m);
  osoSetDisp(p.oso_id[0], 0, 1);
}

void ctrl_muzzle(Effect* e) {
  EfcOsoMuzzle& p = e->param.oso_muzzle;
  // The display field works as a one-run permit: each run clears it at the end. Unless it is set
  // again in between, the next run finds it false and marks the record finished, so a muzzle
  // created and then left alone is finished on its second run.
  if (!p.display) e->flag |= EFC_FLAG_FINISHED;
  // A new random factor on each run makes the flash flicker: a p.scl of 2 gives sizes from 1.6 to
  // 2.4.
  const float k = p.scl * prj_calib_randf(0.8f, 1.2f);
  Matrix4f m = p.mat;
  m.mul_translate(p.ofs);
  m.mul_rotate_y(float(M_PI));
  m.mul_scale(k, k, k);
  osoSetMatrix(p.oso_id, 0, &m);
  osoSetAlpha(p.oso_id, 0, 1.0f);
  p.display = false;
}

void ctrl_splash(Effect* e) {
  EfcOsoSp& p = e->param.oso_sp;
  // Size runs linearly from 0.4 at ratio 0 to 1.0 at ratio 1. The alpha below is the ratio itself,
  // so the splash is invisible before it gets smaller than 0.4.
  const float k = 0.6f * p.ratio + 0.4f;
  Matrix4f m = identity();
  if (p.is_game_mode) {
    // Only x and z of the matrix are used: the splash lies at height 0 and ignores the rotation.
    m.mul_translate(p.mat.m03, 0.0f, p.mat.m23 - 5.0f);
    m.mul_scale(k, k, 1.0f);
  } else {
    Vector3f rot;
    // The solver takes a non-const pointer, so it gets a copy and p.mat stays as it was given.
    Matrix4f src = p.mat;
    prj_solve_matrix_rotation_zyx(&src, &rot);
    m.mul_translate(p.mat.m03, 9.0f, p.mat.m23 - 2.0f);
    // The source's roll is left out on purpose of the placement: yaw and pitch follow it, while z
    // stays at zero.
    m.mul_rotate_z(0.0f);
    m.mul_rotate_y(rot.y);
    m.mul_rotate_x(rot.x);
    m.mul_scale(2 * k, 1.5f * k, 2.8f * k);
  }
  osoSetMatrix(p.oso_id, 0, &m);
  osoSetAlpha(p.oso_id, 0, p.ratio);
}

void ctrl_airstorm(Effect* e) {
  EfcOsoAirstorm& p = e->param.oso_airstorm;
  Vector3f eye, er, pl;
  get_camera_position(&eye);
  get_camera_rotation(&er);
  get_player_position(&pl);
  // After this pl is the vector from the camera to the player. Its angles turn the model, which
  // itself sits at the eye.
  pl -= eye;
  float a[2] = {0, 0};
  prj_calc_vector_angle(pl, a);
  Matrix4f m = identity();
  m.mul_translate(eye);
  m.mul_rotate_y(a[1]);
  m.mul_rotate_x(a[0]);
  m.mul_rotate_z(-er.z);
  osoSetMatrix(p.oso_id, 0, &m);
  // Ratio 0 gives alpha 0.3 and speed 1, ratio 1 gives alpha 0.6 and speed 3.
  osoSetAlpha(p.oso_id, 0, (p.ratio + 1.0f) * 0.3f);
  osoSetDynamicsSpeed(p.oso_id, 1.0f + 2.0f * p.ratio);
}

void ctrl_aurora(Effect* e) {
  EfcOsoPosOnly& p = e->param.oso_aurora;
  osoSetTransform(p.oso_id, 0, &p.pos, nullptr, nullptr);
}

// Kinds 21 and 22 share everything but the placement.
template <class P>
void ctrl_placed(Effect* e, P& p, void (*place)(P& p, const Vector3f* v)) {
  Vector3f v;
  const bool moves = p.flag & EFC_OSO_RELMOVE;
  // A negative stage selects the overload that takes no stage, which is what the creators without
  // a stage argument rely on by passing -1.
  if (moves && p.stage < 0)
    get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, &v);
  else if (moves)
    get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, BaseRelmoveStage(p.stage), &v);
  // v is filled only when the effect moves with the base, so the placement function gets null
  // otherwise and must not add anything.
  place(p, moves ? &v : nullptr);
  float g = 1.0f;
  const bool have_g = efc_oso_time_factor(p.flag, &g);
  const bool paused = p.flag & EFC_OSO_PAUSE_DYNAMICS;
  // An effect created paused has not started its animation yet. The first run without the pause
  // flag starts it and sets the stat bit; from then on the flag only pauses and resumes, so the
  // animation is not restarted from the beginning.
  if (p.stat & EFC_OSO_STAT_IS_START_DYNAMICS) {
    osoPauseDynamics(p.oso_id, paused ? 1 : 0);
  } else if (!paused) {
    osoStartDynamics(p.oso_id, 0.0f, 1.0f);
    p.stat |= EFC_OSO_STAT_IS_START_DYNAMICS;
  }
  // With EFC_OSO_NO_KALDER and a time ratio of 0.5, g is 2 and a p.speed of 1 is sent as 2. When
  // the ratio is too small, the model keeps the last speed it was given.
  if ((p.stat & EFC_OSO_STAT_IS_START_DYNAMICS) && have_g) osoSetDynamicsSpeed(p.oso_id, p.speed * g);
  if (p.flag & EFC_OSO_SUICIDE) e->flag |= EFC_FLAG_SUICIDE;
  // Tested after the start above, so an animation that begins in this run is not judged before it
  // plays.
  if (!osoIsPlayDynamics(p.oso_id)) e->flag |= EFC_FLAG_FINISHED;
  osoSetAlpha(p.oso_id, 0, p.alpha);
  osoSetDisp(p.oso_id, 0, (p.flag & EFC_OSO_NO_DISP) ? 0 : 1);
}

void place_mat(EfcOsoMat& p, const Vector3f* v) {
  if (v) {
    Matrix4f t = identity();
    t.mul_translate(*v);
    // Multiplying from the left moves the model along the world axes; mul_translate on p.mat would
    // move it along the model's own axes. The result is stored back, so the movement adds up from
    // run to run.
    p.mat.mul(t, p.mat);
  }
  osoSetMatrix(p.oso_id, 0, &p.mat);
}
void place_pos(EfcOsoPos& p, const Vector3f* v) {
  if (v) p.pos += *v;
  osoSetTransform(p.oso_id, 0, &p.pos, nullptr, nullptr);
}
void ctrl_oso_mat(Effect* e) { ctrl_placed(e, e->param.oso_mat, place_mat); }
void ctrl_oso_pos(Effect* e) { ctrl_placed(e, e->param.oso_pos, place_pos); }

// Set-up common to kinds 21 and 22; false when the model cannot be made.
template <class P>
bool setup_placed(Effect* e, P& p, OSONAME oso, const EfcOsoFlag* flag, ObjPriority prio) {
  if (!create_models(e, &p.oso_id, &oso, 1)) return false;
  p.alpha = 1.0f;
  p.speed = 1.0f;
  // A default only: the creators write the caller's stage after this function returns.
  p.stage = -1;
  p.stat = 0;
  p.flag = flag ? *flag : 0;
  osoSetDisp(p.oso_id, 0, (p.flag & EFC_OSO_NO_DISP) ? 0 : 1);
  osoSetObjPriority(p.oso_id, prio);
  // When the pause flag is set, the start is left to ctrl_placed, which looks at the stat bit to
  // know whether it still has to do it.
  if (!(p.flag & EFC_OSO_PAUSE_DYNAMICS)) {
    osoStartDynamics(p.oso_id, 0.0f, 1.0f);
    p.stat |= EFC_OSO_STAT_IS_START_DYNAMICS;
  }
  // Culling centre and foreground are applied once, here. The control function does not read these
  // two bits, so changing them in p.flag later has no effect.
  if (p.flag & EFC_OSO_CULL_CENTER) osoSetCullingCenter(p.oso_id, true);
  if (p.flag & EFC_OSO_FOREGROUND) osoSetObjState(p.oso_id, 4);
  if (p.flag & EFC_OSO_SUICIDE) e->flag |= EFC_FLAG_SUICIDE;
  return true;
}

// A one-model effect of the given kind; null (and nothing left) on failure.
Effect* one_model(int kind, EfcFunc ctrl, OSONAME name) {
  Effect* e = new_record(kind, ctrl, dest_one);
  if (!e) return nullptr;
  return create_models(e, &e->param.oso_sw.oso_id, &name, 1) ? e : nullptr;
}

}  // namespace

bool efc_oso_time_factor(EfcOsoFlag flag, float* g) {
  *g = 1.0f;
  if (!(flag & EFC_OSO_NO_KALDER)) return true;
  const float r = get_global_time_ratio();
  // On false *g is still 1, but callers should skip setting the speed instead of using it. A ratio
  // of 0.25 passes and gives 4.
  if (r < kMinTimeRatio) return false;
  *g = 1.0f / r;
  return true;
}

void efc_calc_oso_boost(const EfcOsoBoost& p, EfcBoostPose* out) {
  const float r = p.ratio, b = p.boost_ratio, s = p.scale;
  // The two slopes meet at 0.5 for b = 0. Full boost b = 1 reaches 1.2, the upper limit, and b =
  // -1 shrinks the length to 0.
  const float len = clampf(b > 0 ? 0.7f * b + 0.5f : 0.5f * b + 0.5f, 0.0f, 1.2f) * s;
  // The width is also built from two slopes, joined at 0.1 for r = 0. The floors below hide its
  // low end: wz stays at 0.7 up to r = 0.5 and wxy at 0.52 up to r = 0.35, and both reach 1.3 at r
  // = 1.
  const float w = r > 0 ? 1.2f * r + 0.1f : 0.1f * r + 0.1f;
  const float wz = clampf(w, 0.7f, 1.3f) * s, wxy = clampf(w, 0.52f, 1.3f) * s;
  // The main flame disappears when b is zero or less, while the glow keeps at least 0.2 of its
  // alpha.
  const float a_main = clampf(b, 0.0f, 1.0f) * s, a_glow = clampf(b, 0.2f, 1.0f) * s;
  // Only the ratio part follows s; the 0.69 stays, so the core keeps a width even at s = 0. With r
  // = 1 and s = 1 it is 1.23.
  const float core = std::fabs(r) * 0.54f * s + 0.69f;
  Matrix4f base = p.mat;
  base.mul_translate(p.ofs);
  base.mul_scale(p.scl);
  out->len = len;
  out->mat[0] = base, out->mat[0].mul_scale(core, core, len), out->alpha[0] = 1.0f;
  out->mat[1] = base, out->alpha[1] = a_glow;
  // The shift of 0.65 comes after p.scl in base, so it grows with the flame's own scale, but not
  // with wz.
  out->mat[2] = base, out->mat[2].mul_translate(0, 0, 0.65f), out->mat[2].mul_scale(wxy, wxy, wz);
  out->alpha[2] = a_main;
  out->mat[3] = base, out->mat[3].mul_scale(1, 1, len), out->alpha[3] = a_glow;
}

EfHd efc_set_oso_msl_fire(OSONAME oso, OSONAME oso_alpha, const Vector3f& pos, const Vector3f& rot,
                          const Vector3f& scl, float alpha) {
  Effect* e = new_record(4, ctrl_msl_fire, dest_one);
  if (!e) return nullptr;
  EfcOsoMslFire& p = e->param.oso_msl_fire;
  if (!create_models(e, &p.oso_id, &oso, 1)) return nullptr;
  const Vector3f tenth(0.1f, 0.1f, 0.1f);
  // The model is shown at a tenth of its size until the first control run writes the real
  // transform from p.
  osoSetTransform(p.oso_id, 0, nullptr, nullptr, &tenth);
  if (oso_alpha) osoSetAlpha(p.oso_id, i32(oso_alpha & 0xFF), p.alpha);
  osoSetObjPriority(p.oso_id, kPrioSmoke);
  p.oso = oso, p.oso_alpha = oso_alpha;
  p.pos = pos, p.rot = rot, p.scl = scl, p.alpha = alpha;
  return handle_of(e);
}

EfHd efc_set_oso_msl_fire(const Vector3f& pos, const Vector3f& rot, const Vector3f& scl, float alpha) {
  return efc_set_oso_msl_fire(efc_oso_name(7), efc_oso_name(7, 3), pos, rot, scl, alpha);
}

EfHd efc_set_oso_boost(const Matrix4f& mat, float ratio, const float* ofs, const float* scl) {
  Effect* e = new_record(5, ctrl_boost, dest_boost);
  if (!e) return nullptr;
  EfcOsoBoost& p = e->param.oso_boost;
  // This order must match the matrices and alphas that efc_calc_oso_boost writes; changing one
  // alone would give the models each other's poses.
  const OSONAME names[4] = {efc_oso_name(3), efc_oso_name(0), efc_oso_name(2), efc_oso_name(1)};
  if (!create_models(e, p.oso_id, names, 4)) return nullptr;
  // Stops at three: the fourth model keeps the priority it was created with.
  for (int i = 0; i < 3; ++i) osoSetObjPriority(p.oso_id[i], kPrioSmoke);
  p.display = true;
  if (ofs) p.ofs.set(ofs[0], ofs[1], ofs[2]);
  if (scl)
    p.scl.set(scl[0], scl[1], scl[2]);
  else
    p.scl.set(1, 1, 1);
  p.ratio = ratio;
  p.mat = mat;
  p.scale = 1.0f;  // the creator's caller sets the real values at once
  return handle_of(e);
}

EfHd efc_set_oso_sw(const Matrix4f& mat) {
  Effect* e = one_model(6, ctrl_sw, efc_oso_name(11));
  if (!e) return nullptr;
  EfcOsoSw& p = e->param.oso_sw;
  // Has to happen in the creator, because ctrl_sw takes a model that is not playing as finished.
  osoStartDynamics(p.oso_id, 0.0f, 1.0f);
  osoSetObjPriority(p.oso_id, kPrioSmoke);
  p.mat = mat;
  return handle_of(e);
}

EfHd efc_set_oso_emy_boost(const Matrix4f& mat, const float* ofs, const float* scl) {
  Effect* e = new_record(8, ctrl_emy_boost, dest_emy_boost);
  if (!e) return nullptr;
  EfcOsoEmyBoost& p = e->param.oso_emy_boost;
  const OSONAME name = efc_oso_name(19);
  if (!create_models(e, p.oso_id, &name, 1)) return nullptr;
  osoSetObjPriority(p.oso_id[0], kPrioSmoke);
  if (ofs) p.ofs.set(ofs[0], ofs[1], ofs[2]);
  if (scl) p.scl.set(scl[0], scl[1], scl[2]);
  p.mat = mat;
  return handle_of(e);
}

EfHd efc_set_oso_muzzle(const Matrix4f* mat, const Vector3f* ofs, float scl) {
  const OSONAME name = efc_oso_name(u32(8 + prj_calib_rand(0, 2)));
  Effect* e = one_model(10, ctrl_muzzle, name);
  if (!e) return nullptr;
  EfcOsoMuzzle& p = e->param.oso_muzzle;
  e->flag |= EFC_FLAG_SUICIDE;
  osoStartDynamics(p.oso_id, 0.0f, 0.0f);
  if (ofs) p.ofs = *ofs;
  p.scl = scl;
  p.mat = mat ? *mat : identity();
  // Lets the first control run pass without marking the record finished.
  p.display = true;
  return handle_of(e);
}

EfHd efc_set_oso_muzzle(const Vector3f* ofs, float scl) {
  Vector3f pos, rot;
  get_player_position(&pos);
  get_player_rotation(&rot);
  // The player's pose is captured once, at the call. The control function reads only the stored
  // matrix, so the flash does not follow the player by itself.
  Matrix4f m = identity();
  m.mul_translate(pos);
  m.mul_rotate_y(rot.y);
  m.mul_rotate_x(rot.x);
  m.mul_rotate_z(rot.z);
  return efc_set_oso_muzzle(&m, ofs, scl);
}

EfHd efc_set_oso_splash(const Matrix4f& mat, float ratio, bool is_game_mode) {
  Effect* e = one_model(11, ctrl_splash, efc_oso_name(4));
  if (!e) return nullptr;
  EfcOsoSp& p = e->param.oso_sp;
  p.ratio = ratio, p.mat = mat, p.is_game_mode = is_game_mode;
  return handle_of(e);
}

EfHd efc_set_oso_airstorm(float ratio) {
  Effect* e = one_model(12, ctrl_airstorm, efc_oso_name(14));
  if (!e) return nullptr;
  osoSetObjState(e->param.oso_airstorm.oso_id, 4);
  e->param.oso_airstorm.ratio = ratio;
  return handle_of(e);
}

EfHd efc_set_oso_aurora(const Vector3f* pos) {
  Effect* e = one_model(15, ctrl_aurora, efc_oso_name(15));
  if (!e) return nullptr;
  EfcOsoPosOnly& p = e->param.oso_aurora;
  osoSetObjState(p.oso_id, 9);
  osoStartDynamics(p.oso_id, 0.0f, 1.0f);
  if (pos) p.pos = *pos;
  return handle_of(e);
}

EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, i32 stage, ObjPriority prio) {
  Effect* e = new_record(21, ctrl_oso_mat, dest_one);
  if (!e) return nullptr;
  EfcOsoMat& p = e->param.oso_mat;
  if (!setup_placed(e, p, oso, flag, prio)) return nullptr;
  p.mat = mat ? *mat : identity();
  // Must come after setup_placed, which resets the stage to -1.
  p.stage = stage;
  return handle_of(e);
}
EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag) {
  return efc_set_oso_mat(oso, mat, flag, -1, OBJ_PRIO_DEFAULT);
}
EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, i32 stage) {
  return efc_set_oso_mat(oso, mat, flag, stage, OBJ_PRIO_DEFAULT);
}
// The type of the fourth argument picks the overload: an ObjPriority lands here, a plain integer
// is taken as a stage.
EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, ObjPriority prio) {
  return efc_set_oso_mat(oso, mat, flag, -1, prio);
}

EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag, i32 stage, ObjPriority prio) {
  Effect* e = new_record(22, ctrl_oso_pos, dest_one);
  if (!e) return nullptr;
  EfcOsoPos& p = e->param.oso_pos;
  if (!setup_placed(e, p, oso, flag, prio)) return nullptr;
  if (pos) p.pos = *pos;
  p.stage = stage;
  return handle_of(e);
}
EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag) {
  return efc_set_oso_pos(oso, pos, flag, -1, OBJ_PRIO_DEFAULT);
}
EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag, i32 stage) {
  return efc_set_oso_pos(oso, pos, flag, stage, OBJ_PRIO_DEFAULT);
}
EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag, ObjPriority prio) {
  return efc_set_oso_pos(oso, pos, flag, -1, prio);
}
