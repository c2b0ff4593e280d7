/*
 * Turns an aircraft's state into surface angles and draws the model from them. calc_ac_parts_ang
 * first fills the command values in AirCraft, eased from frame to frame, and the display functions
 * then turn these into per-part overrides in act_prts. ac_disp_one walks a part list on the matrix
 * stack, applies the overrides and hands each visible model to the draw hook. With
 * ACATTR_ACT_DIRECT set the display functions leave act_prts alone, so overrides copied in by
 * set_ac_parts_ang are drawn as they stand. The laser beam and the viewer's animation stand beside
 * this path.
 */
#include "player/aircraft_parts.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/prjutil.h"
#include "core/random.h"
#include "effect/particle.h"
#include "player/aircraft_data.h"
#include "render/object.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;
constexpr float kDt = 1.0f / 60.0f;
// The bank beyond which the rudder blends into pitch, and the blend's gain
// (full ten degrees further).
constexpr float kRudderBlendBank = 0.5235988f;
// The inverse of ten degrees in radians (1 / 0.1745329), so the blend starts at a bank of 30
// degrees and is complete at 40.
constexpr float kRudderBlendGain = 5.729578f;

// The queue functions drop the matrix because ac_disp_one has already applied it to GL before it
// calls the hook.
void queue_put(OBJID id, const Matrix4f&) { put_obj(id); }
void queue_trnsl(OBJID id, float alpha, const Matrix4f&) { put_obj_trnsl(id, alpha, false); }
void queue_morph(const OBJID* ids, int num, float weight, const Matrix4f&) {
  put_obj_morphing(ids, num, weight);
}
const AcDrawHook kQueueHook = {queue_put, queue_trnsl, queue_morph};
// Not null at any time, since set_ac_draw_hook swaps null for the queue; ac_disp_one relies on
// this and calls it unchecked.
const AcDrawHook* draw_hook = &kQueueHook;

// Air brakes: open on braking below the speed threshold, 30 frames to open
// and 15 to close, never passing the target.
void step_air_brake(AirCraft* ac, const AcState* st) {
  // Both conditions must hold to open; when either ends the target is 0 and the brake starts to
  // close on that frame.
  const float b = st->power < 0 && st->speed_ratio < -0.46f ? 1.0f : 0.0f;
  if (ac->sb_rt < b)
    ac->sb_rt = std::min(b, ac->sb_rt + 2 * kDt);
  else if (ac->sb_rt > b)
    ac->sb_rt = std::max(b, ac->sb_rt - 4 * kDt);
}

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The F14D's target sweep from the boost transition or the speed value.
float f14d_target_sweep(const AcPrm& p, const AcState* st) {
  // A running wing_cnt overrides the speed. Its square eases the start: at 0.5 the sweep has gone
  // a quarter of the way from wng_ang_max to wng_ang_kalder.
  if (st->wing_cnt > 0)
    return p.wng_ang_max + (p.wng_ang_kalder - p.wng_ang_max) * st->wing_cnt * st->wing_cnt;
  const float v = (st->speed_ratio + 1) / 2;
  // v maps a speed_ratio of -1..1 to 0..1. Below wng_open_cf the wings spread from the default
  // angle towards the minimum, and wng_action_cf makes them get there sooner. With wng_open_cf
  // 0.4, wng_action_cf 2 and v 0.3, t is 0.1 / 0.4 * 2 = 0.5, halfway.
  if (p.wng_open_cf > v) {
    const float t = clamp01((p.wng_open_cf - v) / p.wng_open_cf * p.wng_action_cf);
    return p.wng_ang_def - (p.wng_ang_def - p.wng_ang_min) * t;
  }
  // The mirror case, sweeping back towards the maximum. Between the two thresholds the default
  // angle holds.
  if (p.wng_close_cf < v) {
    const float t = clamp01((v - p.wng_close_cf) / (1 - p.wng_close_cf) * p.wng_action_cf);
    return p.wng_ang_def + (p.wng_ang_max - p.wng_ang_def) * t;
  }
  return p.wng_ang_def;
}

void set_rot_pair(AirCraft* ac, ACPRTS_ID l, ACPRTS_ID r, int axis, float vl, float vr) {
  ac_set_rot(ac, l, axis, vl);
  ac_set_rot(ac, r, axis, vr);
}

// Tailplanes and rudders, shared by the three player types.
void set_tail(AirCraft* ac, const AcPrm& p) {
  // Pitch moves both tailplanes the same way, while yaw is added on the left and subtracted on the
  // right, so they also help to roll.
  set_rot_pair(ac, ACPRTS_EL, ACPRTS_ER, 0, p.elv_ang_pitch * ac->pitch + p.elv_ang_roll * ac->yaw,
               p.elv_ang_pitch * ac->pitch - p.elv_ang_roll * ac->yaw);
  set_rot_pair(ac, ACPRTS_RL, ACPRTS_RR, 1, p.rud_ang * ac->rud, p.rud_ang * ac->rud);
}

// Left and right aileron throws: the downgoing side moves 0.3 of the other.
void aileron(const AirCraft* ac, const AcPrm& p, float* l, float* r) {
  // With arl_ang 20, a yaw of 0.5 gives 10 degrees left and -3 right; a yaw of -0.5 gives -3 left
  // and 10 right.
  const float y = ac->yaw;
  *l = (y <= 0 ? 0.3f * y : y) * p.arl_ang;
  *r = (y <= 0 ? -y : -0.3f * y) * p.arl_ang;
}

// Falls back to ACLOD_L when the model has no levels or lod is out of range. Without a model it
// returns null, which ac_disp_one takes as an empty list.
const AcParts* level_list(const AirCraft* ac, ACLOD lod) {
  if (!ac->mdl) return nullptr;
  const int l = ac->mdl->attr == ACLOD_ATTR_LOD && lod >= ACLOD_L && lod < ACLOD_MAX ? lod : ACLOD_L;
  return ac->mdl->parts[l];
}

}  // namespace

void set_ac_draw_hook(const AcDrawHook* hook) { draw_hook = hook ? hook : &kQueueHook; }
const AcDrawHook* get_ac_draw_hook() { return draw_hook; }

// Bits are only added here, so the angles and bits of the other axes stay as they were. A surface
// returns to rest by being given 0, not by being left out.
void ac_set_rot(AirCraft* ac, ACPRTS_ID pid, int axis, float deg) {
  AcActPrts& o = ac->act_prts[pid];
  o.id = pid;
  if (axis == 0) o.rotate.x = deg, o.attr |= ACPRTS_ATTR_ROTX;
  if (axis == 1) o.rotate.y = deg, o.attr |= ACPRTS_ATTR_ROTY;
  if (axis == 2) o.rotate.z = deg, o.attr |= ACPRTS_ATTR_ROTZ;
}

// ---- Commands and type steps.

void calc_ac_moval_parts(AirCraft* ac, const AcState* st) {
  // Surface throw shrinks with speed: 1 up to a speed_ratio of 0, then 1 / (ratio + 1), which is
  // 0.5 at a ratio of 1.
  const float f = st->speed_ratio <= 0 ? 1.0f : 1.0f / (st->speed_ratio + 1);
  ac->spd_cf = f;
  const float g = std::max(f, 0.3f);
  float y, p, r;
  if (st->mnv == ACMNV_ROLLING) {
    // During a roll manoeuvre w is the share of the scripted full throw and 1 - w the share of the
    // stick. It stays 1 until mnv_rate reaches about 0.016, then falls in a straight line to 0 at
    // 1, so the player gets control back gradually. At a rate of 0.508 each has half.
    const float w = st->mnv_rate < 0.015998852f ? 1.0f : (1 - st->mnv_rate) / 0.98400116f;
    const float s = st->mnv_cnt > 0 ? -w : w;
    y = s + st->axis_x * g * (1 - w);
    p = -st->axis_y * g;
    r = y;
  } else {
    y = st->axis_x * g;
    p = -st->axis_y * g;
    const float bank = st->rot.z;
    r = y;
    // In a steep bank the rudder takes over from the pitch command, with the sign set by the side
    // of the bank. At 35 degrees t is 0.5, so r is half of y minus half of p; at -35 degrees the p
    // term is added instead.
    if (std::fabs(bank) > kRudderBlendBank) {
      const float t = clamp01((std::fabs(bank) - kRudderBlendBank) * kRudderBlendGain);
      r = bank > 0 ? (1 - t) * y - t * p : (1 - t) * y + t * p;
    }
  }
  // Pitch follows at once, while the others close 60 percent of the gap each frame: a step from 0
  // to 1 gives 0.6, 0.84, 0.936.
  ac->pitch = p;
  ac->rud += (r - ac->rud) * 0.6f;
  ac->yaw += (y - ac->yaw) * 0.6f;
  ac->spoiler += (y - ac->spoiler) * 0.6f;
  ac->nzl_rate = std::fabs(st->speed_ratio);
}

void calc_ac_moval_parts_f14d(AirCraft* ac, const AcState* st) {
  if (!ac->info || !ac->info->prm) return;
  const AcPrm& prm = *ac->info->prm;
  const float a = f14d_target_sweep(prm, st);
  // A negative wing_ang counts as not yet set and takes the target at once, so the wings do not
  // sweep in from a meaningless angle. Later frames close a tenth of the gap.
  if (ac->wing_ang < 0)
    ac->wing_ang = a;
  else
    ac->wing_ang += (a - ac->wing_ang) * 0.1f;
  // The test uses the target, not the current wing_ang, so the spoilers begin to fade out before
  // the wings have swept back.
  if (a >= 50)
    ac->sp_rt += (0 - ac->sp_rt) * 0.4f;
  else
    ac->sp_rt += (ac->spd_cf - ac->sp_rt) * 0.5f;
  step_air_brake(ac, st);
  // Flaps and slats follow negated pitch, and ac_disp_f14 shows only positive values, so they move
  // only while pitch is below 0.
  ac->flap = ac->wing_ang >= 55 ? 0 : -ac->pitch;
  ac->slat = -ac->pitch * 0.286f;
}

void calc_ac_moval_parts_f15e(AirCraft* ac, const AcState* st) { step_air_brake(ac, st); }

void calc_ac_moval_parts_fa18e(AirCraft* ac, const AcState* st) {
  ac->sp_rt += (ac->spd_cf - ac->sp_rt) * 0.5f;
  step_air_brake(ac, st);
  ac->flap = -ac->pitch;
  ac->slat = -ac->pitch * 0.286f;
}

void calc_ac_parts_ang(AirCraft* ac, const AcState* st) {
  // Must come before the type steps, which read the spd_cf and pitch it has just written. It also
  // runs for an aircraft without info.
  calc_ac_moval_parts(ac, st);
  if (!ac->info) return;
  switch (ac->acid) {
    case ACID_F14D:
    case ACID_F14D_LV:
      calc_ac_moval_parts_f14d(ac, st);
      break;
    case ACID_F15E:
    case ACID_F15E_LV:
      calc_ac_moval_parts_f15e(ac, st);
      break;
    case ACID_FA18E:
    case ACID_FA18E_LV:
      calc_ac_moval_parts_fa18e(ac, st);
      break;
    case ACID_AH64D:
    case ACID_CH47D:
      ac->rot_ang += 20;
      // Keeps the angle within -180..180: 180 becomes 200 and then -160, which is the same rotor
      // position.
      if (ac->rot_ang > 180) ac->rot_ang -= 360;
      break;
    case ACID_XB70:
      ac->wing_ang = 60;
      break;
    case ACID_F14D_E:
      if (ac->info->prm) ac->wing_ang += (ac->info->prm->wng_ang_max - ac->wing_ang) * 0.2f;
      break;
    default:
      break;
  }
}

void calc_ac_parts_ang_default(AirCraft* ac) {
  // Only command values are reset. The overrides in act_prts keep their last angles until a
  // display function or set_ac_parts_ang writes them.
  ac->spd_cf = ac->pitch = ac->yaw = ac->rud = ac->spoiler = ac->nzl_rate = 0;
  const AcPrm* prm = ac->info ? ac->info->prm : nullptr;
  switch (ac->acid) {
    case ACID_F14D:
    case ACID_F14D_LV:
      if (prm) ac->wing_ang = prm->wng_ang_def;
      ac->sp_rt = ac->sb_rt = ac->flap = ac->slat = 0;
      break;
    case ACID_FA18E:
    case ACID_FA18E_LV:
      ac->sp_rt = ac->sb_rt = ac->flap = ac->slat = 0;
      break;
    case ACID_F15E:
    case ACID_F15E_LV:
      ac->sb_rt = 0;
      break;
    case ACID_AH64D:
    case ACID_CH47D:
      ac->rot_ang = 0;
      break;
    case ACID_XB70:
      ac->wing_ang = 60;
      break;
    case ACID_F14D_E:
      if (prm) ac->wing_ang = prm->wng_ang_def;
      break;
    default:
      break;
  }
}

void set_ac_parts_ang(AirCraft* ac, const AcState* st) {
  if (!ac->info) return;
  // The list ends with id -1; ids outside the part range are skipped, and
  // the walk stops after a bound so that a list without its end is not
  // followed forever.
  constexpr int kMaxEntries = 4 * ACPRTS_NUM;
  for (int i = 0; st->act_prts && i < kMaxEntries && st->act_prts[i].id != -1; ++i) {
    const AcActPrts& o = st->act_prts[i];
    // The whole override is replaced, attribute bits included. Parts the list does not name keep
    // what they had.
    if (o.id >= 0 && o.id < ACPRTS_NUM) ac->act_prts[o.id] = o;
  }
  ac->nzl_rate = std::fabs(st->speed_ratio) * st->boost_scl;
  if (!ac->efc) return;
  const AcActPrts& wl = ac->act_prts[ACPRTS_WL];
  const AcEfcPnt* wp = ac->efc->wp;
  // The flag tells which axis of the left wing's override is the sweep: 2 for x, 4 for y, 8 for z,
  // tested in that order, so 12 gives y. Without a wing point, or with flag -1, y is used. With
  // none of the bits set wing_ang is left alone.
  const i32 flag = wp && wp->flag != -1 ? wp->flag : 4;
  if (flag & 2)
    ac->wing_ang = wl.rotate.x;
  else if (flag & 4)
    ac->wing_ang = wl.rotate.y;
  else if (flag & 8)
    ac->wing_ang = wl.rotate.z;
}

// ---- Drawing.

void ac_disp_one(const AcParts* prts, const AcActPrts* act_prm, float trnsl) {
  // Counts the hidden parts whose matrices are still on the stack. Children inherit hiding through
  // it, because visible stays false until the pops have brought the count back below 1.
  int hidden = 0;
  bool visible = true;
  // The list ends at a null name. Each part pushes one matrix and pops pop_rounds of them, so the
  // pops must add up to the number of parts or the caller's matrix is not restored.
  for (const AcParts* p = prts; p && p->name; ++p) {
    float w = 1;
    prj_push_matrix();
    // The body sits directly on the caller's matrix. Other parts first take their rest offset and
    // rotation, so the override below acts in the part's own frame.
    if (p->pid != ACPRTS_BODY) {
      prj_translate(p->p[0], p->p[1], p->p[2]);
      prj_rotate_z(p->r[2] * kDeg);
      prj_rotate_y(p->r[1] * kDeg);
      prj_rotate_x(p->r[0] * kDeg);
    }
    const AcActPrts* o = act_prm && p->pid >= 0 && p->pid < ACPRTS_NUM ? &act_prm[p->pid] : nullptr;
    if (o) {
      if (o->attr & ACPRTS_ATTR_TRNS) prj_translate(o->move);
      if (o->attr & ACPRTS_ATTR_ROTZ) prj_rotate_z(o->rotate.z * kDeg);
      if (o->attr & ACPRTS_ATTR_ROTY) prj_rotate_y(o->rotate.y * kDeg);
      if (o->attr & ACPRTS_ATTR_ROTX) prj_rotate_x(o->rotate.x * kDeg);
      if (o->attr & ACPRTS_ATTR_WEIGHT) w = o->weight;
    }
    prj_apply_matrix_to_gl();
    if (o && (o->attr & ACPRTS_ATTR_NOVISIBLE)) visible = false;
    if (visible) {
      Matrix4f m;
      prj_get_matrix(&m);
      // The translucent path draws the plain model only, even for a part that has a morph.
      if (trnsl < 1) {
        if (p->id != OBJ_NULL) draw_hook->trnsl(p->id, trnsl, m);
      } else if (p->mph) {
        // A morph is drawn only when it has models and none of them is OBJ_NULL. Otherwise the
        // part draws nothing, with no fall back to p->id.
        bool all = p->mph->id_num > 0;
        for (int i = 0; i < p->mph->id_num; ++i) all = all && p->mph->id[i] != OBJ_NULL;
        if (all) draw_hook->morph(p->mph->id, p->mph->id_num, w, m);
      } else if (p->id != OBJ_NULL) {
        draw_hook->put(p->id, m);
      }
    } else {
      hidden += 1;
    }
    for (int i = 0; i < p->pop_rounds; ++i) {
      prj_pop_matrix();
      hidden -= 1;
    }
    // Pops by visible parts push the count below 0. Without the clamp a later hidden part would
    // start from a negative count and its children would show.
    if (hidden < 1) {
      visible = true;
      hidden = std::max(hidden, 0);
    }
  }
}

void ac_disp_f14(AirCraft* ac, ACLOD lod) {
  const AcPrm* prm = ac->info ? ac->info->prm : nullptr;
  if (prm && !(ac->attr & ACATTR_ACT_DIRECT)) {
    const AcPrm& p = *prm;
    const float cf2 = ac->spd_cf * ac->spd_cf;
    set_rot_pair(ac, ACPRTS_WL, ACPRTS_WR, 1, ac->wing_ang, -ac->wing_ang);
    set_rot_pair(ac, ACPRTS_ABU, ACPRTS_ABD, 0, ac->sb_rt * p.sb_u_ang, ac->sb_rt * p.sb_d_ang);
    set_tail(ac, p);
    const float s = std::max(ac->spd_cf, 0.3f) * p.sp_ang * ac->spoiler * ac->sp_rt;
    // Only one spoiler moves at a time, and to zero or a negative angle: s of -12 gives -12 left
    // and 0 right, s of 12 gives 0 left and -12 right.
    set_rot_pair(ac, ACPRTS_SPL, ACPRTS_SPR, 0, s < 0 ? s : 0, s > 0 ? -s : 0);
    set_rot_pair(ac, ACPRTS_FL1L, ACPRTS_FL1R, 0, 0, 0);
    // The squared factor makes flaps and slats fade faster with speed than the other surfaces: a
    // spd_cf of 0.5 leaves a quarter of the throw.
    const float fl = ac->flap > 0 ? ac->flap * p.fp_ang * cf2 : 0;
    set_rot_pair(ac, ACPRTS_FL2L, ACPRTS_FL2R, 0, fl, fl);
    const float sl = ac->slat > 0 ? ac->slat * p.sl_ang * cf2 : 0;
    set_rot_pair(ac, ACPRTS_SLL, ACPRTS_SLR, 0, sl, sl);
  }
  ac_disp_one(level_list(ac, lod), ac->act_prts, ac->trnsl);
}

void ac_disp_f15(AirCraft* ac, ACLOD lod) {
  const AcPrm* prm = ac->info ? ac->info->prm : nullptr;
  if (prm && !(ac->attr & ACATTR_ACT_DIRECT)) {
    const AcPrm& p = *prm;
    ac_set_rot(ac, ACPRTS_ABU, 0, ac->sb_rt * p.sb_u_ang);
    set_rot_pair(ac, ACPRTS_AIL, ACPRTS_AIR, 0, 0, 0);
    set_tail(ac, p);
    float l, r;
    aileron(ac, p, &l, &r);
    set_rot_pair(ac, ACPRTS_ARL, ACPRTS_ARR, 0, l, r);
    set_rot_pair(ac, ACPRTS_FL1L, ACPRTS_FL1R, 0, 0, 0);
  }
  ac_disp_one(level_list(ac, lod), ac->act_prts, ac->trnsl);
}

// Only sets overrides; unlike ac_disp_f14 and ac_disp_f15 it does not draw the list, so the caller
// must do that afterwards.
void ac_disp_fa18_common(AirCraft* ac, const AcInfo* info) {
  if (!info || !info->prm || (ac->attr & ACATTR_ACT_DIRECT)) return;
  const AcPrm& p = *info->prm;
  const float cf2 = ac->spd_cf * ac->spd_cf;
  set_rot_pair(ac, ACPRTS_ABU, ACPRTS_ABD, 0, ac->sb_rt * p.sb_u_ang, ac->sb_rt * p.sb_d_ang);
  set_tail(ac, p);
  float l, r;
  aileron(ac, p, &l, &r);
  set_rot_pair(ac, ACPRTS_ARL, ACPRTS_ARR, 0, l, r);
  set_rot_pair(ac, ACPRTS_SPL, ACPRTS_SPR, 0, l, r);
  const float fl = ac->flap > 0 ? ac->flap * p.fp_ang * cf2 : 0;
  // Gated on flap rather than slat. The type step derives both from negated pitch, so their signs
  // agree.
  const float sl = ac->flap > 0 ? ac->slat * p.sl_ang * cf2 : 0;
  set_rot_pair(ac, ACPRTS_FL1L, ACPRTS_FL2L, 0, fl, fl);
  set_rot_pair(ac, ACPRTS_FL1R, ACPRTS_FL2R, 0, fl, fl);
  set_rot_pair(ac, ACPRTS_SLL, ACPRTS_SLR, 0, sl, sl);
  if (ac->acptn == ACPTN_GEAR) set_rot_pair(ac, ACPRTS_WL, ACPRTS_WR, 2, ac->wing_ang, -ac->wing_ang);
}

void ac_set_parts_other(AirCraft* ac) {
  if (ac->attr & ACATTR_ACT_DIRECT) return;
  switch (ac->acid) {
    case ACID_AH64D:
      ac_set_rot(ac, ACPRTS_MR, 1, ac->rot_ang);
      ac_set_rot(ac, ACPRTS_TR, 0, ac->rot_ang);
      break;
    case ACID_CH47D:
      ac_set_rot(ac, ACPRTS_MR, 1, ac->rot_ang);
      ac_set_rot(ac, ACPRTS_TR, 1, -ac->rot_ang);
      break;
    case ACID_XB70:
      set_rot_pair(ac, ACPRTS_WL, ACPRTS_WR, 2, ac->wing_ang, -ac->wing_ang);
      break;
    case ACID_F14D_E:
      set_rot_pair(ac, ACPRTS_WL, ACPRTS_WR, 1, ac->wing_ang, -ac->wing_ang);
      break;
    default:
      break;
  }
}

// ---- The laser beam: two billboard lines from just behind the muzzle to
// just past the target, flickering at random.
void disp_effect_laser(AirCraft* ac) {
  const AcLaserParam& lz = ac->efcprm.laser;
  if (!(lz.flag & 1)) return;
  // One draw of the dice per call, so the core and the glow flicker together.
  const float f = prj_randf() < 0.5f ? 0.5f : 1.0f;
  Matrix4f cam;
  get_camera_matrix(&cam);
  Vector3f c(lz.child_pos[0], lz.child_pos[1], lz.child_pos[2]);
  // Both ends of the beam are brought into camera space: the target here, the muzzle as the
  // translation of camera times lz.mat.
  cam.transform(Point3f(c), reinterpret_cast<Point3f*>(&c));
  Matrix4f lm(lz.mat);
  Matrix4f cl;
  cl.mul(cam, lm);
  Vector3f o(cl.m03, cl.m13, cl.m23);
  Vector3f d;
  d.sub(c, o);
  // When target and muzzle coincide d stays zero, which avoids a division by zero and gives a beam
  // of no length.
  if (d.length() > 0) d.normalize();
  d.scale(5);
  Vector3f st, en;
  st.sub(o, d);
  en.add(c, d);
  // Bit 2 of the flag lays the same two lines down three times.
  const int times = (lz.flag & 2) ? 3 : 1;
  for (int i = 0; i < times; ++i) {
    COLORV col = {1, 1, 1, f * lz.alpha[0]};
    efc_put_billboard_line(EFC_PTCL_TYPE_LASER, &st, &en, &col, lz.size[0], OBJ_PRIO_DEFAULT);
    col.a = f * lz.alpha[1];
    efc_put_billboard_line(EFC_PTCL_TYPE_LASER_GLOW, &st, &en, &col, lz.size[1], OBJ_PRIO_DEFAULT);
  }
}

// ---- The viewer's demonstration animation. One object holds the sweep
// directions for every aircraft the viewer shows.
void inc_cnt(float* val, float* inc, float min, float max, float inc_val) {
  // Only the sign of *inc matters, and 0 counts as up, so a cleared direction starts by rising.
  // With max 1 and a step of 0.01, 0.995 stops at 1 and turns round, and the next call gives 0.99.
  // The last clamp pulls in a value that began outside the range.
  if (!val || !inc) return;
  if (*inc >= 0) {
    *val += inc_val;
    if (*val >= max) *val = max, *inc = -1;
  } else {
    *val -= inc_val;
    if (*val <= min) *val = min, *inc = 1;
  }
  *val = std::min(max, std::max(min, *val));
}

void auto_action_parts(AcHd h, bool sw, float spd_cf) {
  static AirCraft dir;
  AirCraft* ac = get_aircraft(h);
  if (!ac || (ac->attr & ACATTR_ACT_DIRECT)) return;
  ac->spd_cf = spd_cf;
  if (!sw) {
    ac->pitch = ac->rud = ac->yaw = ac->spoiler = ac->sp_rt = ac->sb_rt = 0;
    ac->wing_ang = 20;
    return;
  }
  inc_cnt(&ac->pitch, &dir.pitch, -1, 1, 0.005f);
  inc_cnt(&ac->rud, &dir.rud, -1, 1, 0.01f);
  inc_cnt(&ac->yaw, &dir.yaw, -1, 1, 0.01f);
  inc_cnt(&ac->spoiler, &dir.spoiler, -1, 1, 0.01f);
  inc_cnt(&ac->sp_rt, &dir.sp_rt, 0, 1, 0.01f);
  inc_cnt(&ac->sb_rt, &dir.sb_rt, 0, 1, 0.01f);
  // The sweep stops at 48, so the 55 degree cut of the flaps further down is not reached here.
  inc_cnt(&ac->wing_ang, &dir.wing_ang, 0, 48, 0.1f);
  ac->rot_ang += 20;
  if (ac->rot_ang > 180) ac->rot_ang = 0;
  ac->flap = ac->wing_ang >= 55 ? 0 : -ac->pitch;
  ac->slat = -ac->pitch * 0.286f;
}
