// Explosions on or near the ground: the ground explosions (rising fans of
// black smoke), the battery-fire blast (timed step lists) and the sand and
// water columns (a model effect that moves with the scenery).
#include <cmath>

#include "core/angle.h"
#include "core/pause.h"
#include "core/random.h"
#include "effect/efc_expref.h"
#include "effect/exp_int.h"
#include "render/gainctrl.h"

using namespace expx;

namespace {

EfcExpAc& A(Effect* e) { return e->param.exp_ac; }

// The black-smoke fan rises: elevations from the ground table, no world z in
// the emitted velocity, the full direction for the puff chains.
void grd_black_smoke(Effect* e, const AcView& v, AcAngles* ang) {
  EfcExpAc& p = A(e);
  const EfcExplosionAcProp& pr = *v.prop;
  // The count also picks the angle list, n - 1 in a table of eight, so a property row must keep
  // bsmk_num at 8 or below.
  const int n = pr.bsmk_num;
  if (n <= 0) return;
  Vector3f b = v.p0;
  b += v.d;
  SetBuf<12> sets;
  for (int i = 0; i < n && i < 12; ++i) {
    const float a = randf(ang_grd_tbl[n - 1][i].a);
    // Kept for ac_fire2, which takes the same angles. With no black smoke the early return leaves
    // them at the zeros init_exp_grd gave them.
    ang->c[i] = std::cos(a), ang->s[i] = std::sin(a);
    // The sine is the height before normalising, so the final elevation also depends on the random
    // x and z: a sine of 1 with x 1 and z 0 rises at 45 degrees, with both 0 straight up.
    Vector3f dv = normal(Vector3f(prj_calib_randf(-1, 1), ang->s[i], prj_calib_randf(-1, 0.5f)));
    dv.scale(randf(pr.bsmk_vel_minmax) * v.s);
    const Vector3f w = rotate(v.m, dv);
    // Cleared first, so that a velocity too short to have angles leaves zeros.
    p.bsmk_rot[i].set(0, 0, 0);
    prj_calc_vector_angle(w, &p.bsmk_rot[i]);
    p.bsmk_pos[i].scaleAdd(pr.frag_init_vel_scale * v.s, w, b);
    p.bsmk_scl[i] = randf(pr.frag_init_scl_minmax);
    // Only the emitted set loses its z. The chain's angles and start point above were taken from
    // the full velocity.
    const Vector3f flat(w.x, w.y, 0);
    sets.push(b, &flat, v.S);
  }
  p.efhd_bsmk = create(EFC_SMOKE_TYPE_EXPBSMK_B, sets.p, sets.n);
}

// The sets of one battery-fire step: each component of the record's
// position and speed scaled by its own factor.
template <int N>
void batfire_sets(const EfcExpAc& p, const EfcExplosionBatfirePropSub& st, bool with_vel, SetBuf<N>* sets) {
  for (int i = 0; i < st.num && i < N; ++i) {
    // The factors multiply world coordinates, so the spread grows with the distance from the
    // origin: a component of 100 with a range of 0.9 to 1.1 lands between 90 and 110, and a
    // component of 0 stays 0.
    const Vector3f at(p.pos.x * randf(st.pos), p.pos.y * randf(st.pos), p.pos.z * randf(st.pos));
    const Vector3f vel(p.spd.x * randf(st.vel), p.spd.y * randf(st.vel), p.spd.z * randf(st.vel));
    const float s0 = randf(st.scl), s1 = randf(st.scl);
    sets->push(at, with_vel ? &vel : nullptr, Vector2f(s0, s1));
  }
}

// Takes the step at the cursor when it is due; at most one step a frame.
void batfire_step(EfHd h, const EfcExpAc& p, const EfcExplosionBatfirePropSub* list, i32* step, bool with_vel) {
  const EfcExplosionBatfirePropSub& st = list[*step];
  // The negative entry is never stepped over, so the cursor stays inside the list however long the
  // effect lives. Every list needs that entry.
  if (st.frm < 0 || st.frm > p.frame) return;
  // The cursor moves even if the smoke is missing or the step holds no sets. Overdue steps are
  // caught up one per call.
  ++*step;
  SetBuf<12> sets;
  batfire_sets(p, st, with_vel, &sets);
  if (h && sets.n) exp_smoke().update(h, sets.p, sets.n);
}

// The table holds untyped pointers, so this is valid only for types whose entry is a column
// property.
const EfcExplosionColumnProp& column_prop(const Effect* e) {
  return *static_cast<const EfcExplosionColumnProp*>(explosion_prop_tbl[e->param.exp_ac.type]);
}

}  // namespace

// The order matters: the black smoke fills the angles that ac_fire2 reads, and ac_fire returns the
// velocity that ac_sparks needs.
bool init_exp_grd(Effect* e) {
  const AcView v = ac_prelude(e);
  AcAngles ang{};
  grd_black_smoke(e, v, &ang);
  ac_fire2(e, v, ang, EFC_SMOKE_TYPE_EXPFIRE2_B);
  const Vector3f fv = ac_fire(e, v, EFC_SMOKE_TYPE_EXPFIRE_B, false, true);
  ac_sparks(e, v, fv, EFC_SMOKE_TYPE_SPARK_B);
  Vector3f at = v.p0;
  at.scaleAdd(1.5f, v.d, at);
  A(e).efhd_blgt = ac_one(EFC_SMOKE_TYPE_EXPBLGT_B, at, v.S);
  ac_shell(e);
  ac_flash(v);
  return true;
}

void ctrl_exp_grd(Effect* e) {
  float t;
  Vector3f u;
  if (!ac_ctrl_head(e, AcCtrl::GROUND, &t, &u)) return;
  ac_frame_step(e, t);
}

void dest_exp_grd(Effect* e) { dest_exp_ac(e); }

bool init_exp_batfire(Effect* e) {
  EfcExpAc& p = A(e);
  e->kind = 18;
  e->flag |= EFC_FLAG_SUICIDE;
  const EfcExplosionBatfireProp& pr = explosion_prop_exp_batfire;
  SetBuf<12> smoke, light;
  // Entry 0 of both lists is used at once without looking at its frame, which is why both cursors
  // start at 1.
  batfire_sets(p, pr.bsmk[0], true, &smoke);
  batfire_sets(p, pr.blgt[0], false, &light);
  p.efhd_bsmk = create(EFC_SMOKE_TYPE_BATFIRE, smoke.p, smoke.n);
  p.bsmk_step = 1;
  p.efhd_blgt = create(EFC_SMOKE_TYPE_EXPFIRE_AU, light.p, light.n);
  p.blgt_step = 1;
  return true;
}

void ctrl_exp_batfire(Effect* e) {
  EfcExpAc& p = A(e);
  // Tested before the lists are looked at: if both smokes end before a later step is due, the
  // effect finishes and that step is not taken.
  if (all_finished({p.efhd_bsmk, p.efhd_blgt})) {
    e->flag |= EFC_FLAG_FINISHED;
    return;
  }
  const float t = get_global_time_ratio();
  const Vector3f u = relmove_speed(p.stage);
  if (p.frame > 0) p.pos += u;
  const Vector3f ui = per_ratio(u, t);
  inertia(p.efhd_bsmk, ui);
  inertia(p.efhd_blgt, ui);
  const EfcExplosionBatfireProp& pr = explosion_prop_exp_batfire;
  batfire_step(p.efhd_bsmk, p, pr.bsmk, &p.bsmk_step, true);
  batfire_step(p.efhd_blgt, p, pr.blgt, &p.blgt_step, false);
  ac_frame_step(e, t);
}

void dest_exp_batfire(Effect* e) {
  del_imm(A(e).efhd_bsmk);
  del_imm(A(e).efhd_blgt);
}

bool init_exp_column(Effect* e) {
  EfcExpAc& p = A(e);
  e->kind = 18;
  e->flag |= EFC_FLAG_SUICIDE;
  const EfcExplosionColumnProp& pr = column_prop(e);
  const float s = pr.cmn_prop.scale;
  Matrix4f m;
  m.setIdentity();
  // Translation comes before scale, so the model grows about its own origin and the position
  // itself is not multiplied.
  m.mul_translate(p.pos);
  m.mul_scale(pr.clmn_scale[0] * s, pr.clmn_scale[1] * s, pr.clmn_scale[2] * s);
  const EfcOsoFlag flag = EFC_OSO_RELMOVE;
  // This handle holds a model effect, not a smoke. It moves by its own relative-move flag, so the
  // control function sends it no inertia, and it is ended with efc_close instead of the smoke
  // delete.
  p.efhd_bsmk = efc_set_oso_mat(pr.oso, &m, &flag, p.stage, ObjPriority(21));
  p.efhd_fire = ac_one(EFC_SMOKE_TYPE_EXPFIRE_SAND, p.pos, Vector2f(pr.fire_scale[0] * s, pr.fire_scale[1] * s));
  p.efhd_blgt = ac_one(EFC_SMOKE_TYPE_EXPBLGT, p.pos, Vector2f(pr.blgt_scale[0] * s, pr.blgt_scale[1] * s));
  ac_shell(e);
  Vector3f at = p.pos;
  entry_gainctrl_efc_exp(90, &at, 10);
  return true;
}

void ctrl_exp_column(Effect* e) {
  EfcExpAc& p = A(e);
  // The handle efhd_ref is not in this list, so it does not keep the effect alive; dest_exp_column
  // deletes it.
  if (all_finished({p.efhd_bsmk, p.efhd_blgt, p.efhd_fire})) {
    e->flag |= EFC_FLAG_FINISHED;
    return;
  }
  const Vector3f ui = per_ratio(relmove_speed(p.stage), get_global_time_ratio());
  inertia(p.efhd_fire, ui);
  inertia(p.efhd_blgt, ui);
  efc_expref_set_inertia(p.efhd_ref, &ui);
}

void dest_exp_column(Effect* e) {
  EfcExpAc& p = A(e);
  efc_close(p.efhd_bsmk);
  del_imm(p.efhd_fire);
  del_imm(p.efhd_blgt);
  efc_expref_delete(p.efhd_ref);
}
