// Aircraft, anti-aircraft and glitz explosions: bundles of smoke emitters
// aimed with the switching camera (black-smoke fans, fires, sparks, light,
// nova, burning fragments) with a refraction shell and an exposure flash.
#include <cmath>

#include "core/angle.h"
#include "core/pause.h"
#include "core/random.h"
#include "effect/efc_expref.h"
#include "effect/exp_int.h"
#include "render/gainctrl.h"

using namespace expx;

namespace {

// Creates, steps and destroys explosions built from a handful of smoke emitters whose handles live
// in the record's EfcExpAc block. Each init starts with ac_prelude, which reads the property row
// and finds the direction from the camera to the blast; the helpers then spread the emitters along
// that line and around it. Each control run passes the base movement on to the emitters, moves the
// fragments, and advances the frame counter last, because emission is gated on the change between
// pre_frame and frame. The aircraft and glitz kinds share one init and one control function, while
// the anti-aircraft kind has its own and reuses the helpers.
constexpr ExpAcSmkTypeTbl kAcTypes = {EFC_SMOKE_TYPE_EXPBSMK, EFC_SMOKE_TYPE_EXPFIRE2, EFC_SMOKE_TYPE_EXPFIRE,
                                      EFC_SMOKE_TYPE_SPARK,   EFC_SMOKE_TYPE_EXPBLGT,  EFC_SMOKE_TYPE_EXPNOVA,
                                      EFC_SMOKE_TYPE_FRGFIRE, EFC_SMOKE_TYPE_FRGSMK};
// The glitz roles by the row's bias flag.
constexpr ExpAcSmkTypeTbl smk_type_tbl[2] = {
    {EFC_SMOKE_TYPE_EXPBSMK, EFC_SMOKE_TYPE_EXPFIRE2, EFC_SMOKE_TYPE_EXPFIRE3, EFC_SMOKE_TYPE_SPARK,
     EFC_SMOKE_TYPE_EXPBLGT2, EFC_SMOKE_TYPE_EXPNOVA, EFC_SMOKE_TYPE_FRGFIRE, EFC_SMOKE_TYPE_FRGSMK},
    {EFC_SMOKE_TYPE_EXPBSMK_B, EFC_SMOKE_TYPE_EXPFIRE2_B, EFC_SMOKE_TYPE_EXPFIRE3_B, EFC_SMOKE_TYPE_SPARK_B,
     EFC_SMOKE_TYPE_EXPBLGT2_B, EFC_SMOKE_TYPE_EXPNOVA_B, EFC_SMOKE_TYPE_FRGFIRE_B, EFC_SMOKE_TYPE_FRGSMK_B},
};

EfcExpAc& A(Effect* e) { return e->param.exp_ac; }

// Both rows of the table list the roles in the same order, so the caller need not know which set
// it received. A new role has to be added to both rows.
const ExpAcSmkTypeTbl& glitz_types(const EfcExplosionAcProp& prop) {
  return smk_type_tbl[(prop.flag & EFC_EXP_AC_PROP_BIAS) ? 1 : 0];
}

// Fan of black-smoke streams around B with their puff-chain state.
void ac_black_smoke(Effect* e, const AcView& v, EfcSmokeType type, AcAngles* ang) {
  EfcExpAc& p = A(e);
  const EfcExplosionAcProp& pr = *v.prop;
  const int n = pr.bsmk_num;
  if (n <= 0) return;
  // Row n - 1 holds the angle ranges for a fan of exactly n streams, so six streams read row 5.
  // The early return above keeps the index from going to -1.
  const ExpAngRange* L = ang_tbl[n - 1];
  Vector3f b = v.p0;
  // v.d points away from the camera, so positive steps lie behind the blast centre as seen by the
  // viewer and negative ones in front. The smoke starts 0.4 behind it.
  b.scaleAdd(0.4f, v.d, b);
  SetBuf<12> sets;
  for (int i = 0; i < n; ++i) {
    const float a = randf(L[i].a);
    // The cosines and sines go back to the caller, so that ac_fire2 can send its flames along the
    // same streams.
    ang->c[i] = std::cos(a), ang->s[i] = std::sin(a);
    Vector3f dv = normal(Vector3f(ang->c[i], ang->s[i], -0.3f));
    dv.scale(randf(pr.bsmk_vel_minmax) * v.s);
    // The direction was built in the view's frame; the camera matrix turns the fan to face the
    // viewer.
    const Vector3f w = rotate(v.m, dv);
    sets.push(b, &w, v.S);
    p.bsmk_rot[i].set(0, 0, 0);
    // The world direction is kept as angles because puffs scatters each later puff around it. The
    // position and scale below are the start of the same chain.
    prj_calc_vector_angle(w, &p.bsmk_rot[i]);
    p.bsmk_pos[i].scaleAdd(pr.frag_init_vel_scale * v.s, w, b);
    p.bsmk_scl[i] = randf(pr.frag_init_scl_minmax);
  }
  p.efhd_bsmk = create(type, sets.p, n);
}

void ac_fragments(Effect* e, const AcView& v, const ExpAcSmkTypeTbl& t) {
  EfcExpAc& p = A(e);
  const EfcExplosionAcProp& pr = *v.prop;
  Vector3f f = v.p0;
  f.scaleAdd(0.8f, v.d, f);
  SetBuf<3> sets;
  // The limit of 3 is the size of p.smk and of the set buffer, whatever the property row asks for.
  for (int j = 0; j < pr.frag_num && j < 3; ++j) {
    sets.push(f, nullptr, v.S);
    // The ranges send each fragment upwards and towards negative z, in world axes, since no camera
    // rotation follows. After normalising, each axis gets its own top speed.
    const Vector3f dv = normal(Vector3f(prj_calib_randf(-1, 1), prj_calib_randf(0, 1), prj_calib_randf(-1, 0)));
    p.smk[j].vec.set(dv.x * pr.cmn_prop.fr_vel_max[0], dv.y * pr.cmn_prop.fr_vel_max[1],
                     dv.z * pr.cmn_prop.fr_vel_max[2]);
    p.smk[j].ofs.set(0, 0, 0);
    p.smk[j].pos = f;
  }
  if (sets.n == 0) {
    // Made also without fragments: from the nova's point.
    Vector3f at = v.p0;
    at.scaleAdd(-0.2f, v.d, at);
    sets.push(at, nullptr, v.S);
  }
  // The p.smk array serves two uses: hd of entries 0 and 1 holds the fire and smoke emitters for
  // all fragments together, while vec and pos of entry j belong to fragment j.
  p.smk[0].hd = create(t.frgfire, sets.p, sets.n);
  p.smk[1].hd = create(t.frgsmk, sets.p, sets.n);
}

bool init_ac_with(Effect* e, const ExpAcSmkTypeTbl& t) {
  const AcView v = ac_prelude(e);
  AcAngles ang{};
  ac_black_smoke(e, v, t.bsmk, &ang);
  // Needs the angles that ac_black_smoke has just drawn, so the two calls cannot be swapped.
  ac_fire2(e, v, ang, t.fire2);
  // The returned velocity gives the sparks their direction, so the fire has to be made first.
  const Vector3f fv = ac_fire(e, v, t.fire, false, false);
  ac_sparks(e, v, fv, t.spark);
  Vector3f at = v.p0;
  at.scaleAdd(1.5f, v.d, at);
  A(e).efhd_blgt = ac_one(t.blgt, at, v.S);
  at = v.p0;
  at.scaleAdd(-0.2f, v.d, at);
  A(e).efhd_nova = ac_one(t.nova, at, v.S);
  ac_fragments(e, v, t);
  ac_shell(e);
  ac_flash(v);
  return true;
}

// Fragments fall under gravity against resistance, feed their emitters on
// whole frames and fade out from fade_start over 30 frames.
void fragment_step(Effect* e, float t, const Vector3f& u, float fade_start, int smoke_every) {
  EfcExpAc& p = A(e);
  const EfcExplosionAcProp& pr = *static_cast<const EfcExplosionAcProp*>(explosion_prop_tbl[p.type]);
  const float s = pr.cmn_prop.scale;
  // The emitters get the movement converted by per_ratio, while the fragment positions below add u
  // as it is.
  const Vector3f ui = per_ratio(u, t);
  inertia(p.smk[0].hd, ui);
  inertia(p.smk[1].hd, ui);
  float a = 1;
  // Alpha falls from 1 to 0 in 30 frames: with a fade_start of 60 it is 0.5 at frame 75 and stays
  // 0 from frame 90.
  if (p.frame >= fade_start) a = std::fmax(1 - (p.frame - fade_start) / 30.0f, 0.0f);
  // Gravity and resistance are per second at 60 frames a second, so a time ratio of 1 gives 1/60.
  // The position step below uses t instead, because the velocity is per frame.
  const float dt = t / 60.0f;
  SetBuf<3> sets;
  for (int j = 0; j < pr.frag_num && j < 3; ++j) {
    Vector3f& vec = p.smk[j].vec;
    vec.y -= pr.cmn_prop.g * dt;
    vec.x -= pr.cmn_prop.resist * vec.x * dt;
    vec.y -= pr.cmn_prop.resist * vec.y * dt;
    vec.z -= pr.cmn_prop.resist * vec.z * dt;
    p.smk[j].pos.scaleAdd(t * s, vec, p.smk[j].pos);
    p.smk[j].pos += u;
    sets.push(p.smk[j].pos, nullptr, Vector2f(s, s));
  }
  // Limits feeding to once per whole frame, so slow motion does not make the trail denser. Nothing
  // is fed once the fade has reached zero.
  if (whole_changed(p.pre_frame, p.frame) && a > 0 && sets.n > 0) {
    if (p.smk[0].hd) exp_smoke().update(p.smk[0].hd, sets.p, sets.n);
    // The smoke is fed less often than the fire: with smoke_every 3, on frames 3, 6, 9 and so on.
    if (i32(p.frame) % smoke_every == 0 && p.smk[1].hd) exp_smoke().update(p.smk[1].hd, sets.p, sets.n);
  }
  // The black smoke fades together with the fragments, although it was made by a different helper.
  for (EfHd h : {p.efhd_bsmk, p.smk[0].hd, p.smk[1].hd})
    if (h) exp_smoke().set_alpha(h, a);
}

// A glitz secondary burst: black smoke, fire and light around a point a little
// off the centre, smaller than the main blast.
void glitz_burst(Effect* e) {
  EfcExpAc& p = A(e);
  const EfcExplosionAcProp& pr = *static_cast<const EfcExplosionAcProp*>(explosion_prop_tbl[p.type]);
  const float s = pr.cmn_prop.scale;
  Vector3f q = p.pos;
  const float g1 = float(prj_rand_sign()), g2 = float(prj_rand_sign());
  // The random signs choose the side, and the ranges start above zero, so the burst is never
  // centred: at scale 1 it lies 10 to 15 units sideways and 2 to 5 up or down.
  q += Vector3f(prj_calib_randf(10, 15) * g1 * s, prj_calib_randf(2, 5) * g2 * s, 0);
  const float k = prj_calib_randf(0.6f, 0.8f);
  // The reduction applies to the particle size only; the velocities below still use the full
  // scale.
  const Vector2f s2(s * k, s * k);
  Vector3f pc;
  Matrix4f m;
  // The view is read again because the camera may have moved since the init.
  switching_view(&pc, &m);
  Vector3f d = q;
  d -= pc;
  d = normal(d);
  Vector3f b = q;
  b.scaleAdd(0.4f, d, b);
  const int n = pr.bsmk_num;
  if (n > 0) {
    SetBuf<12> sets;
    for (int i = 0; i < n; ++i) {
      const float a = randf(ang_tbl[n - 1][i].a);
      Vector3f v = normal(Vector3f(std::cos(a), std::sin(a), -0.3f));
      v.scale(randf(pr.bsmk_vel_minmax) * s);
      const Vector3f w = rotate(m, v);
      sets.push(b, &w, s2);
    }
    // The burst feeds the emitters of the main blast and creates none, so it needs no handles of
    // its own and ends with them.
    if (p.efhd_bsmk) exp_smoke().update(p.efhd_bsmk, sets.p, n);
  }
  SetBuf<12> fires;
  for (int i = 0; i < pr.fire_num && i < 12; ++i) {
    const float u1 = prj_randf(), u2 = prj_randf();
    // Zero depth spreads the flames in a flat disc that faces the camera.
    Vector3f v = normal(Vector3f((u1 - 0.5f) * 2, (u2 - 0.5f) * 2, 0));
    v.scale(randf(pr.fire_vel_minmax) * s);
    const Vector3f w = rotate(m, v);
    fires.push(q, &w, s2);
  }
  if (p.efhd_fire && fires.n) exp_smoke().update(p.efhd_fire, fires.p, fires.n);
  SetBuf<1> light;
  Vector3f at = q;
  at.scaleAdd(1.5f, d, at);
  light.push(at, nullptr, s2);
  if (p.efhd_blgt) exp_smoke().update(p.efhd_blgt, light.p, 1);
}

void puffs(Effect* e) {
  EfcExpAc& p = A(e);
  const EfcExplosionAcProp& pr = *static_cast<const EfcExplosionAcProp*>(explosion_prop_tbl[p.type]);
  // At most one puff per stream and whole frame, from frag_start_frame to frag_end_frame, both
  // included.
  if (!whole_changed(p.pre_frame, p.frame) || p.frame < pr.frag_start_frame || p.frame > pr.frag_end_frame) return;
  const float s = pr.cmn_prop.scale;
  for (int i = 0; i < pr.bsmk_num && i < 12; ++i) {
    // The scatter is taken around the stored direction, not the previous puff's, so a stream
    // wobbles along its line without drifting off it.
    const Vector3f dir = dir_yx(p.bsmk_rot[i].x + prj_calib_randf(-pr.frag_rot_max, pr.frag_rot_max), p.bsmk_rot[i].y);
    const float k = prj_calib_randf(pr.frag_ctrl_scl_minmax[0] * p.bsmk_scl[i], pr.frag_ctrl_scl_minmax[1] * p.bsmk_scl[i]);
    // Storing the drawn scale makes the change compound. With limits of 0.8 and 0.9, a scale of 1
    // becomes 0.8 to 0.9 and then 0.64 to 0.81; the spacing below uses k too, so puffs shrink and
    // crowd together.
    p.bsmk_scl[i] = k;
    p.bsmk_pos[i].scaleAdd(pr.frag_ctrl_vel_scale * k * s, dir, p.bsmk_pos[i]);
    Vector3f vel = dir;
    vel.scale(pr.frag_ctrl_vel_scale2 * s);
    SetBuf<1> set;
    set.push(p.bsmk_pos[i], &vel, Vector2f(s * k, s * k));
    if (p.efhd_bsmk) exp_smoke().update(p.efhd_bsmk, set.p, 1);
  }
}

// The aircraft and glitz control: the shared head, the fragments (their
// smoke fed every smoke_every frames), the frame step.
void ctrl_fragmented(Effect* e, AcCtrl kind, int smoke_every) {
  float t;
  Vector3f u;
  // On false t and u have not been set and the record is already marked finished, so nothing more
  // may run.
  if (!ac_ctrl_head(e, kind, &t, &u)) return;
  fragment_step(e, t, u, 60, smoke_every);
  ac_frame_step(e, t);
}

}  // namespace

namespace expx {

AcView ac_prelude(Effect* e) {
  EfcExpAc& p = A(e);
  e->kind = 18;
  // The flag is set for each explosion that starts through here, whichever kind it is.
  e->flag |= EFC_FLAG_SUICIDE;
  AcView v{};
  v.prop = static_cast<const EfcExplosionAcProp*>(explosion_prop_tbl[p.type]);
  v.s = v.prop->cmn_prop.scale;
  v.S.set(v.s, v.s);
  // The base movement of the first step is added before v.p0 is copied, so everything placed from
  // the view starts at the moved point.
  p.pos += relmove_speed(p.stage);
  v.p0 = p.pos;
  switching_view(&v.pc, &v.m);
  v.d = v.p0;
  v.d -= v.pc;
  v.d = normal(v.d);
  // Equal counters mean that no whole frame has passed yet.
  p.frame = p.pre_frame = 0;
  return v;
}

void ac_fire2(Effect* e, const AcView& v, const AcAngles& a, EfcSmokeType type) {
  const EfcExplosionAcProp& pr = *v.prop;
  if (pr.fire2_num <= 0) return;
  SetBuf<12> sets;
  for (int i = 0; i < pr.fire2_num && i < 12; ++i) {
    // Entry i was filled only if ac_black_smoke drew stream i, so a row's fire2_num should not be
    // larger than its bsmk_num.
    const Vector3f dir = normal(Vector3f(a.c[i], a.s[i], 0));
    Vector3f at = v.p0;
    at.scaleAdd(0.2f, v.d, at);
    at.scaleAdd(pr.fire2_diff_max, dir, at);
    Vector3f vel = dir;
    vel.scale(randf(pr.fire2_vel_minmax) * v.s);
    const Vector3f w = rotate(v.m, vel);
    sets.push(at, &w, v.S);
  }
  A(e).efhd_fire2 = create(type, sets.p, sets.n);
}

Vector3f ac_fire(Effect* e, const AcView& v, EfcSmokeType type, bool aa, bool ground) {
  const EfcExplosionAcProp& pr = *v.prop;
  Vector3f last(0, 0, 0);
  if (pr.fire_num <= 0 && !aa) return last;
  SetBuf<12> sets;
  for (int i = 0; i < pr.fire_num && i < 12; ++i) {
    const float u1 = prj_randf(), u2 = prj_randf();
    // The ground form keeps y at zero or above and leans strongly to positive z; the other form
    // covers the whole circle in the view plane.
    last = ground ? normal(Vector3f((u1 - 0.5f) * 2, u2, 2)) : normal(Vector3f((u1 - 0.5f) * 2, (u2 - 0.5f) * 2, 0));
    // Anti-aircraft fire ignores the explosion's scale in its speed, though not in its size.
    last.scale(randf(pr.fire_vel_minmax) * (aa ? 1.0f : v.s));
    const Vector3f w = rotate(v.m, last);
    sets.push(v.p0, &w, v.S);
  }
  if (sets.n == 0) sets.add();  // the anti-aircraft fire is made even with no sets
  A(e).efhd_fire = create(type, sets.p, sets.n);
  // This is the last flame's velocity before the camera rotation, or zero when no flame was drawn.
  return last;
}

void ac_sparks(Effect* e, const AcView& v, const Vector3f& fire_v, EfcSmokeType type) {
  const EfcExplosionAcProp& pr = *v.prop;
  if (pr.sprk_num <= 0) return;
  SetBuf<12> sets;
  for (int i = 0; i < pr.sprk_num && i < 12; ++i) {
    // The sparks share the direction of the last flame and differ only in speed. With a zero
    // fire_v they stay at the centre.
    Vector3f vel = fire_v;
    vel.scale(randf(pr.sprk_vel_minmax) * v.s);
    sets.push(v.p0, &vel, v.S);
  }
  A(e).efhd_sprk = create(type, sets.p, sets.n);
}

EfHd ac_one(EfcSmokeType type, const Vector3f& at, const Vector2f& s) {
  SetBuf<1> set;
  set.push(at, nullptr, s);
  return create(type, set.p, 1);
}

void ac_shell(Effect* e) {
  EfcExpAc& p = A(e);
  EfcExprefParam rp{&p.pos, nullptr, nullptr, nullptr};
  // The shell's handle is kept in p.efhd_ref, which the control functions use to move the shell
  // and dest_exp_ac to delete it.
  efc_expref_create(EFC_EXPREF_TYPE_DEFAULT, EFC_RELMAT_NONE, &rp, &p.efhd_ref);
}

void ac_flash(const AcView& v) {
  Vector3f at = v.p0;
  // The same point at which init_ac_with puts the light, 1.5 behind the centre.
  at.scaleAdd(1.5f, v.d, at);
  entry_gainctrl_efc_exp(90, &at, 10);
}

bool ac_ctrl_head(Effect* e, AcCtrl kind, float* t, Vector3f* u) {
  EfcExpAc& p = A(e);
  // Six emitters decide the end; the fragment emitters and the shell are not asked and are removed
  // by dest_exp_ac if still alive.
  if (all_finished({p.efhd_bsmk, p.efhd_fire, p.efhd_fire2, p.efhd_sprk, p.efhd_blgt, p.efhd_nova})) {
    e->flag |= EFC_FLAG_FINISHED;
    return false;
  }
  const EfcExplosionAcProp& pr = *static_cast<const EfcExplosionAcProp*>(explosion_prop_tbl[p.type]);
  *t = get_global_time_ratio();
  *u = relmove_speed(p.stage);
  // At frame 0 the positions were placed only just now and already contain the movement that
  // ac_prelude added.
  if (p.frame > 0) {
    for (int i = 0; i < pr.bsmk_num && i < 12; ++i) p.bsmk_pos[i] += *u;
    // The glitz kind places its secondary bursts from p.pos, so the centre has to travel with the
    // base.
    if (kind == AcCtrl::GLITZ) p.pos += *u;
  }
  const Vector3f ui = per_ratio(*u, *t);
  for (EfHd h : {p.efhd_bsmk, p.efhd_fire, p.efhd_sprk, p.efhd_blgt, p.efhd_nova, p.efhd_fire2}) inertia(h, ui);
  efc_expref_set_inertia(p.efhd_ref, &ui);
  // Bursts fall on multiples of 5 below 30, 25 being the last. A step that jumps over one, such as
  // 4 to 6, leaves that burst out, since only the current frame is tested.
  if (kind == AcCtrl::GLITZ && whole_changed(p.pre_frame, p.frame) && p.frame < 30 && i32(p.frame) % 5 == 0)
    glitz_burst(e);
  puffs(e);
  return true;
}

void ac_frame_step(Effect* e, float t) {
  EfcExpAc& p = A(e);
  // The old value must be saved before the addition; the other way round both would be equal and
  // no whole frame would ever be seen to pass.
  p.pre_frame = p.frame;
  p.frame += t;
}

}  // namespace expx

bool init_exp_ac(Effect* e) { return init_ac_with(e, kAcTypes); }

void ctrl_exp_ac(Effect* e) { ctrl_fragmented(e, AcCtrl::AIRCRAFT, 3); }

bool init_exp_glitz(Effect* e) {
  // The row is chosen by the type in the record, so the type must be set before the init runs.
  const auto& pr = *static_cast<const EfcExplosionAcProp*>(explosion_prop_tbl[e->param.exp_ac.type]);
  return init_ac_with(e, glitz_types(pr));
}

void ctrl_exp_glitz(Effect* e) { ctrl_fragmented(e, AcCtrl::GLITZ, 5); }

bool init_exp_aa(Effect* e) {
  const AcView v = ac_prelude(e);
  EfcExpAc& p = A(e);
  const EfcExplosionAcProp& pr = *v.prop;
  const int n = pr.bsmk_num;
  Vector3f b = v.p0;
  b.scaleAdd(0.4f, v.d, b);
  SetBuf<12> sets;
  for (int i = 0; i < n && i < 12; ++i) {
    const float a = randf(ang_tbl[n - 1][i].a);
    // A flat fan without the backward tilt of the aircraft smoke, and with speeds that are not
    // multiplied by the scale.
    Vector3f dv = normal(Vector3f(std::cos(a), std::sin(a), 0));
    dv.scale(randf(pr.bsmk_vel_minmax));
    const Vector3f w = rotate(v.m, dv);
    sets.push(b, &w, v.S);
  }
  // Gives the emitter one set when the row has no streams, so that it is made anyway.
  if (sets.n == 0) sets.add();
  p.efhd_bsmk = create(EFC_SMOKE_TYPE_EXPBSMK_AU, sets.p, sets.n);
  ac_fire(e, v, EFC_SMOKE_TYPE_EXPFIRE_AU, true, false);
  Vector3f at = v.p0;
  at.scaleAdd(1.5f, v.d, at);
  p.efhd_blgt = ac_one(EFC_SMOKE_TYPE_EXPBLGT_AU, at, v.S);
  at = v.p0;
  at.scaleAdd(-0.2f, v.d, at);
  p.efhd_nova = ac_one(EFC_SMOKE_TYPE_EXPNOVA, at, v.S);
  // Scattered fragments: each offset adds to the last; every first emission
  // starts at the final point.
  Vector3f f = v.p0;
  f.scaleAdd(0.8f, v.d, f);
  for (int j = 0; j < pr.frag_num && j < 3; ++j) {
    const float da = prj_calib_randf(-4, 4) * v.s, db = prj_calib_randf(-4, 4) * v.s;
    // For example, an offset of 3 followed by -1 leaves the second fragment at 2 from the start,
    // not at -1.
    f += Vector3f(da, db, 0);
    p.smk[j].ofs.set(da, db, 0);
    p.smk[j].pos = f;
    // Depth runs from -1 to -0.5 before normalising, so no fragment flies purely sideways.
    const Vector3f dv = normal(Vector3f(prj_calib_randf(-1, 1), prj_calib_randf(0, 1), prj_calib_randf(-1, -0.5f)));
    p.smk[j].vec.set(dv.x * pr.cmn_prop.fr_vel_max[0], dv.y * pr.cmn_prop.fr_vel_max[1],
                     dv.z * pr.cmn_prop.fr_vel_max[2]);
  }
  SetBuf<3> frag;
  for (int j = 0; j < pr.frag_num && j < 3; ++j) frag.push(f, nullptr, v.S);
  if (frag.n == 0) frag.push(f, nullptr, v.S);
  p.smk[0].hd = create(EFC_SMOKE_TYPE_FRGFIRE, frag.p, frag.n);
  p.smk[1].hd = create(EFC_SMOKE_TYPE_FRGSMK_AU, frag.p, frag.n);
  ac_shell(e);
  return true;
}

void ctrl_exp_aa(Effect* e) {
  EfcExpAc& p = A(e);
  // The second fire is not in the list because init_exp_aa does not make one.
  if (all_finished({p.efhd_bsmk, p.efhd_fire, p.efhd_sprk, p.efhd_blgt, p.efhd_nova}))
    e->flag |= EFC_FLAG_FINISHED;  // and the step still runs to its end
  const float t = get_global_time_ratio();
  const Vector3f u = relmove_speed(p.stage);
  const Vector3f ui = per_ratio(u, t);
  for (EfHd h : {p.efhd_bsmk, p.efhd_fire, p.efhd_sprk, p.efhd_blgt, p.efhd_nova}) inertia(h, ui);
  efc_expref_set_inertia(p.efhd_ref, &ui);
  // The fragments last much longer than those of an aircraft: the fade starts at frame 270 and
  // ends at 300.
  fragment_step(e, t, u, 270, 3);
  ac_frame_step(e, t);
}

void dest_exp_ac(Effect* e) {
  EfcExpAc& p = A(e);
  for (EfHd h : {p.smk[0].hd, p.smk[1].hd, p.smk[2].hd, p.efhd_bsmk, p.efhd_fire, p.efhd_fire2, p.efhd_sprk,
                 p.efhd_blgt, p.efhd_nova})
    del_imm(h);
  // The refraction shell is not a smoke emitter, so it has its own delete call outside the loop.
  efc_expref_delete(p.efhd_ref);
}
