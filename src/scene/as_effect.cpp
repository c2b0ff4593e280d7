// Effects and cannon actions that cut-scene commands start at scene points.
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/random.h"
#include "effect/explosion.h"
#include "effect/smoke.h"
#include "enemy/bullet.h"
#include "render/light.h"
#include "scene/as_func.h"
#include "scene/autoscene.h"
#include "stage/scnenv.h"

namespace {

// The numbers are the command's first payload word. Values inside a range but without a name, such
// as 35 and 36, are accepted kinds too and are tested by number.
enum AsFxKind : i32 {
  FX_EXP1 = 1,
  FX_EXP2 = 2,
  FX_EXP5 = 5,
  FX_KEM0 = 32,
  FX_KEM1 = 33,
  FX_KEM2 = 34,
  FX_KEM5 = 37,
  FX_KEM6 = 38,
  FX_KEM9 = 41,
  FX_KEM10 = 42,
  FX_KEM11 = 43,
  FX_KEM14 = 46,
  FX_ETC0 = 100,
  FX_ETC1 = 101,
};

constexpr float kLaunchOffset = 1.421f;
constexpr float kFlightOffset = 4.112f;
constexpr float kKindOneFrames = 10000;
constexpr int kCmModel = 0x2280000;
constexpr float kSmokeAhead = 90;
constexpr float kInertiaOfOrigin = -0.05f;

// Covers 34 to 37 and 43 to 46; is_cm covers 38 to 41, which use a model in place of the missile
// fire.
bool in_flight(i32 k) { return (k >= FX_KEM2 && k <= FX_KEM5) || (k >= FX_KEM11 && k <= FX_KEM14); }
bool is_cm(i32 k) { return k >= FX_KEM6 && k <= FX_KEM9; }

// The point's position moved by len along its own Z axis after its rotation.
Matrix4f point_matrix(const Vector3f& pos, const Vector3f& rot, float len) {
  PrjMatrix m;
  m.setIdentity();
  m.mul_translate(pos);
  m.rotate_zyx(rot);
  // Applied after the rotation so that len runs along the turned Z axis; done earlier, it would
  // shift along the unturned one.
  m.mul_translate(0, 0, len);
  return m;
}

Vector3f translation_of(const Matrix4f& m) {
  Point3f p(0, 0, 0);
  m.transform(p, &p);
  return Vector3f(p.x, p.y, p.z);
}

// The missile's backward axis under rotation Z, Y + pi, X.
Vector3f backward_axis(const Vector3f& rot) {
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_z(rot.z);
  // The extra half turn flips the axis: with a zero rotation, (0, 0, -1) comes out as (0, 0, 1).
  m.mul_rotate_y(rot.y + float(M_PI));
  m.mul_rotate_x(rot.x);
  Vector3f v(0, 0, -1), out;
  m.transform(v, &out);
  return out;
}

float fire_alpha() { return get_scnenv_param()->etc.msl_fire_alpha; }

// The struct holds the addresses, not copies, so both vectors must outlive the call it is passed
// to.
EfcSmokeParam smoke_param(const Vector3f* pos, const Vector3f* vel) {
  EfcSmokeParam p{};
  p.pos = pos;
  p.vel = vel;
  return p;
}

EfHd start_smoke(EfcSmokeType type, EfcRelMatIndex rel, const Vector3f& pos, const Vector3f& vel,
                 float ahead) {
  const EfcSmokeParam p = smoke_param(&pos, &vel);
  EfHd h = efc_smoke_create(type, rel, &p);
  // Runs the new effect's control step that many times at once, so a value of 90 makes the trail
  // start already drawn out. A failed create skips the loop.
  for (int i = 0; h && i < int(ahead); ++i) efc_exec_ctrl_effect(h);
  return h;
}

Vector3f spark_velocity() {
  return Vector3f(0, prj_calib_randf(0.05f, 0.1f), prj_calib_randf(-0.05f, -0.1f));
}

void light_at(int type, const Vector3f& v) {
  const Point3f p(v.x, v.y, v.z);
  set_light_effect_point(type, &p);
}

// Called with the base matrix loaded, as move_effect is, so the start and the later updates work
// in the same space. The handles kept in the slot are what move_effect and end_effect act on.
void start_kind(AUTOSCN* asw, AS_EFFECT* e) {
  Vector3f pos, rot(0, 0, 0);
  if (!get_point(asw, e->index, &pos, &rot)) return;  // no such point: the slot idles out
  const Vector3f zero(0, 0, 0);
  switch (e->kind) {
    case FX_EXP1:
      e->efhd = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP2, pos, zero);
      break;
    case FX_EXP2:
      // The handle is not kept, so the slot just counts out its duration and never moves or stops
      // this explosion.
      efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC, pos, zero, BASE_RELMOVE_STAGE_VLY);
      break;
    case FX_EXP5:
      efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AA, pos, zero, BASE_RELMOVE_STAGE_VLY);
      break;
    case FX_KEM0: {
      const Vector3f at = translation_of(point_matrix(pos, rot, kLaunchOffset));
      e->efhd = efc_set_oso_msl_fire(at, rot, Vector3f(0.3f, 0.3f, 0.3f), fire_alpha());
      const Vector3f axis = backward_axis(rot);
      Vector3f view(0, 0, -1);
      const int cam = get_secondary_camera();
      // The camera is popped only after a successful push; without one, view stays at (0, 0, -1).
      if (cam >= 0 && push_camera(cam)) {
        get_camera_vector(&view);
        pop_camera();
      }
      // The kind also records the result of this test: move_effect scales the fire by 0.3 for
      // FX_KEM1 and by 1 for FX_KEM0. An axis of (0, 0, 1) against the default view gives -1 and
      // so selects FX_KEM1.
      if (axis.dot(view) < 0) e->kind = FX_KEM1;
      e->efhd_ext[0] = start_smoke(EFC_SMOKE_TYPE_MSL, EFC_RELMAT_00, at, axis, 0);
      break;
    }
    case FX_KEM10:
      e->efhd_ext[0] = start_smoke(EFC_SMOKE_TYPE_TIRESMK, EFC_RELMAT_NONE, pos, zero, 0);
      break;
    case FX_ETC0:
      e->efhd = efc_set_oso_splash(point_matrix(pos, rot, 0), 1, false);
      break;
    case FX_ETC1:
      for (int i = 0; i < 3; ++i) {
        e->efhd_ext[i] = start_smoke(EFC_SMOKE_TYPE_LANDSPARK, EFC_RELMAT_NONE, pos,
                                     i == 0 ? Vector3f(0, 0.1f, -0.1f) : zero, 0);
        // The update right after creation replaces the starting velocity with a random one, drawn
        // separately for each of the three.
        const Vector3f v = spark_velocity();
        const EfcSmokeParam p = smoke_param(&pos, &v);
        efc_smoke_update(e->efhd_ext[i], &p);
      }
      break;
    default: {
      if (!in_flight(e->kind) && !is_cm(e->kind)) break;
      const Matrix4f m = point_matrix(pos, rot, kFlightOffset);
      const Vector3f at = translation_of(m);
      const bool ahead =
          e->kind == 35 || e->kind == 37 || e->kind == 44 || e->kind == 46 || e->kind == 39 || e->kind == 41;
      EfcSmokeType type = EFC_SMOKE_TYPE_MSL_CM_AUTH;
      if (in_flight(e->kind)) {
        e->efhd = efc_set_oso_msl_fire(at, rot, Vector3f(1, 1, 1), fire_alpha());
        // Kinds 34 to 37 take the first trail type and 43 to 46 the second.
        type = e->kind <= FX_KEM5 ? EFC_SMOKE_TYPE_MSL_AUTH : EFC_SMOKE_TYPE_MSL_AUTH2;
      } else {
        e->efhd = efc_set_oso_mat(kCmModel, &m, nullptr, OBJ_PRIO_EFC_SMOKE);
      }
      e->efhd_ext[0] = start_smoke(type, EFC_RELMAT_00, at, Vector3f(0, 0, -1), ahead ? kSmokeAhead : 0);
      break;
    }
  }
}

bool starts_something(i32 k) {
  return k == FX_EXP1 || k == FX_EXP2 || k == FX_EXP5 || k == FX_KEM0 || k == FX_KEM1 || in_flight(k) ||
         is_cm(k) || k == FX_KEM10 || k == FX_ETC0 || k == FX_ETC1;
}

void end_effect(AS_EFFECT* e) {
  // These kinds' trails are cut at once; the others stop emitting and fade.
  const bool cut =
      e->kind == 36 || e->kind == 37 || e->kind == 40 || e->kind == 41 || e->kind == 45 || e->kind == 46;
  for (EfHd& h : e->efhd_ext) {
    if (h) efc_smoke_delete(h, cut);
    h = EfHd();
  }
  efc_close(e->efhd);
  e->flag = 0;
}

// A point that cannot be found leaves the effect where it is for this step; its frame count still
// runs in ctrl_autoscene_effect.
void move_effect(AUTOSCN* asw, AS_EFFECT* e) {
  Vector3f pos, rot(0, 0, 0);
  if (!get_point(asw, e->index, &pos, &rot)) return;
  const i32 k = e->kind;
  if (k == FX_EXP1) {
    float fp[3] = {pos.x, pos.y, pos.z};
    efc_update_param(e->efhd, nullptr, fp, nullptr);
    // FX_EXP1 gets 10000 frames and is meant to end with its explosion: a duration of 0 makes the
    // next ctrl_autoscene_effect step close the slot.
    if (!e->efhd || efc_is_finished(e->efhd)) e->duration = 0;
    return;
  }
  if (k == FX_KEM0 || k == FX_KEM1 || in_flight(k) || is_cm(k)) {
    const bool launch = k == FX_KEM0 || k == FX_KEM1;
    Matrix4f m = point_matrix(pos, rot, launch ? kLaunchOffset : kFlightOffset);
    Vector3f at = translation_of(m);
    if (!is_cm(k)) {
      const float scl = k == FX_KEM1 ? 0.3f : 1.0f;
      float fp[10] = {at.x, at.y, at.z, rot.x, rot.y, rot.z, scl, scl, scl, fire_alpha()};
      efc_update_param(e->efhd, nullptr, fp, nullptr);
    } else {
      efc_update_param(e->efhd, nullptr, nullptr, &m);
    }
    if (!launch) light_at(LETYPE_MISSILE, at);
    Vector3f vel = launch ? backward_axis(rot) : Vector3f(0, 0, -1);
    const EfcSmokeParam p = smoke_param(&at, &vel);
    if (e->efhd_ext[0]) {
      efc_smoke_update(e->efhd_ext[0], &p);
      // Copied so that scaling does not change the origin's own speed. The factor reverses it:
      // speed 2 along an axis gives inertia -0.1.
      Vector3f inr = asw->origin.spd;
      inr.scale(kInertiaOfOrigin);
      efc_smoke_set_inertia(e->efhd_ext[0], &inr);
    }
    return;
  }
  if (k == FX_KEM10 && e->efhd_ext[0]) {
    const Vector3f zero(0, 0, 0);
    const EfcSmokeParam p = smoke_param(&pos, &zero);
    efc_smoke_update(e->efhd_ext[0], &p);
  } else if (k == FX_ETC0) {
    Matrix4f m = point_matrix(pos, rot, 0);
    // Full strength below height 16.3, then a linear fade to 0 at 17: a height of 16.65 gives 0.5.
    float a = pos.y < 16.3f ? 1.0f : 1.0f - (pos.y - 16.3f) / 0.7f;
    a = a < 0 ? 0 : a > 1 ? 1 : a;
    efc_update_param(e->efhd, nullptr, &a, &m);
  } else if (k == FX_ETC1) {
    for (EfHd h : e->efhd_ext) {
      const Vector3f v = spark_velocity();
      const EfcSmokeParam p = smoke_param(&pos, &v);
      if (h) efc_smoke_update(h, &p);
    }
  }
}

void fire(const AUTOSCN* asw, const AS_ACTION& a, const Vector3f& sta, Vector3f dir) {
  // dir arrives unnormalised, and its length becomes the burst distance. A zero length stays a
  // zero direction instead of dividing by 0.
  const float dist = dir.length();
  if (dist > 0) dir.scale(1 / dist);
  BltArgs args;
  init_bullet_args(&args);
  args.pid = -1;
  args.kind = a.kind == 1 ? BLT_KIND_VULCAN_KUB_AUTH : BLT_KIND_VULCAN_AUTH;
  args.pos = sta;
  args.dir = dir;
  args.burst_dist = dist;
  asw->env->shot_bullet(&args);
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(sta);
  // Yaw and then pitch turn the Z axis onto dir. Rounding can push the y of a unit vector slightly
  // past 1, where asin would give NaN; hence the clamp.
  m.mul_rotate_y(std::atan2(dir.x, dir.z));
  m.mul_rotate_x(-std::asin(dir.y < -1 ? -1 : dir.y > 1 ? 1 : dir.y));
  const Vector3f none(0, 0, 0);
  efc_set_oso_muzzle(&m, &none, a.kind == 1 ? 3.0f : 0.5f);
  light_at(LETYPE_VULCAN, sta);
}

void run_action(AUTOSCN* asw, AS_ACTION* a) {
  const i32 own = i32(a->frame);  // the action's own frame count: fires on 0, 4, 8 ...
  a->frame += asw->add_frame;
  if (a->frame > a->duration) a->flag = 0;  // this step still fires
  if (a->kind == 0) {
    Vector3f sta, end;
    const PrjMatrix base(asw->base_matrix);
    base.calc_point(a->sta, &sta);
    base.calc_point(a->end, &end);
    Vector3f dir = sta;
    dir.sub(end);
    fire(asw, *a, sta, dir);
    return;
  }
  // Kind 0 has returned by now, so this spacing of four frames applies to the other kinds.
  if (own % 4 != 0) return;
  Vector3f sta, end;
  // A missing point skips the shot, though the action's time has already moved on.
  if (!get_point(asw, a->sta_index, &sta, nullptr) || !get_point(asw, a->end_index, &end, nullptr)) return;
  Vector3f dir = end;
  dir.sub(sta);
  fire(asw, *a, sta, dir);
}

}  // namespace

bool set_autoscene_effect(AUTOSCN* asw, const SEQHEAD* head, const u8* payload, int track) {
  if (!asw || !head || !payload) return false;
  const i32 kind = asd_word(payload, 0);
  if (!starts_something(kind)) return false;
  for (AS_EFFECT& e : asw->effect) {
    if (e.flag) continue;
    e = AS_EFFECT{};
    e.flag = 1;
    e.kind = kind;
    e.index = asd_word(payload, 1);
    e.interval = 1;
    // The extra frame is needed because ctrl_autoscene_effect adds time before it compares: with
    // duration 10 and steps of 1, steps 1 to 10 move the effect and step 11 ends it.
    e.duration = kind == FX_EXP1 ? kKindOneFrames : float(head->duration + 1);
    e.track = track;
    prj_push_load_matrix(asw->base_matrix);
    start_kind(asw, &e);
    prj_pop_matrix();
    return true;
  }
  return false;
}

void ctrl_autoscene_effect(AUTOSCN* asw) {
  prj_push_load_matrix(asw->base_matrix);
  for (AS_EFFECT& e : asw->effect) {
    if (!e.flag) continue;
    e.frame += asw->add_frame;
    if (e.frame >= e.duration) {
      e.frame = e.duration;
      end_effect(&e);
      continue;
    }
    move_effect(asw, &e);
  }
  prj_pop_matrix();
}

void dest_autoscene_effect(AUTOSCN* asw) {
  for (AS_EFFECT& e : asw->effect) {
    if (!e.flag) continue;
    // The launch trails fade out on their own; closing them as well would cut them.
    if ((e.kind == FX_KEM0 || e.kind == FX_KEM1) && e.efhd_ext[0]) {
      efc_smoke_delete(e.efhd_ext[0], false);
      e.efhd_ext[0] = EfHd();
    }
    for (EfHd& h : e.efhd_ext) efc_close(h);
    efc_close(e.efhd);
    e = AS_EFFECT{};
  }
}

bool set_autoscene_action(AUTOSCN* asw, const AS_ACTION* action) {
  if (!asw || !action) return false;
  for (AS_ACTION& a : asw->action) {
    if (a.flag) continue;
    a = *action;
    a.frame = 0;
    // With duration 8 and steps of 1 this is 9: run_action fires at 0, 4 and 8 for kinds 1 and 2,
    // and clears the flag on the step that reaches 10.
    a.duration = action->duration + 1;
    a.flag = 1;
    return true;
  }
  return false;
}

// Returns false when the kind is unknown, a point record has the wrong size or no action slot is
// free.
bool set_autoscene_action_command(AUTOSCN* asw, const SEQHEAD* head, const u8* payload, int track) {
  i16 kind;
  std::memcpy(&kind, payload, 2);
  AS_ACTION a{};
  a.duration = float(head->duration);
  a.track = track;
  // Command kinds are renumbered: 1 becomes 0 with two fixed positions, while 5 and 6 become 1 and
  // 2 with point indexes. The size of 7 is four header words plus three of payload.
  if (kind == 1) {
    a.kind = 0;
    a.sta.set(asd_float(payload, 1), asd_float(payload, 2), asd_float(payload, 3));
    a.end.set(asd_float(payload, 4), asd_float(payload, 5), asd_float(payload, 6));
  } else if ((kind == 5 || kind == 6) && head->size == 7) {
    a.kind = kind == 5 ? 1 : 2;
    a.sta_index = asd_word(payload, 1);
    a.end_index = asd_word(payload, 2);
  } else {
    return false;
  }
  return set_autoscene_action(asw, &a);
}

void ctrl_autoscene_action(AUTOSCN* asw) {
  prj_push_load_matrix(asw->base_matrix);
  for (AS_ACTION& a : asw->action)
    if (a.flag) run_action(asw, &a);
  prj_pop_matrix();
}
