// Smoke behaviours: the missile trail, the normal puff and the heat shimmer.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "camera/camera.h"
#include "core/random.h"
#include "effect/smoke_int.h"

namespace {

// Three kinds of camera-facing smoke run here, each with code to fill a new ring record, age it
// and draw it as quads. The control functions step the records. The normal and shimmer types first
// emit there while switched on, whereas the missile trail emits from its init and update calls.
// The draw functions walk the ring from newest to oldest and queue what lies in front of the
// camera. The missile trail also fills the gaps between neighbouring records with blended puffs,
// so its picture depends on ring order as well as on single records. Switch, ring and emitter time
// are shared through the slot that smk_no selects.
constexpr float kPi = 3.14159265358979f;

// These casts are unchecked: the type passed in must be one whose table entry really has this
// layout, or the fields are read from the wrong places.
const EfcSmokeMslProp* msl_prop(EfcSmokeType t) { return static_cast<const EfcSmokeMslProp*>(smoke_prop_tbl[t]); }
const EfcSmokeNmlProp* nml_prop(EfcSmokeType t) { return static_cast<const EfcSmokeNmlProp*>(smoke_prop_tbl[t]); }
const EfcSmokeShimProp* shim_prop(EfcSmokeType t) {
  return static_cast<const EfcSmokeShimProp*>(smoke_prop_tbl[t]);
}

Vector3f view_pos(const Matrix4f& m, const Vector4f& p) {
  Point3f c(p.x, p.y, p.z);
  m.transform(c, &c);
  return Vector3f(c);
}

// The w of c is dropped and a takes its place, so a record's own colour alpha never reaches the
// vertices by this route.
COLORV colour(const Vector4f& c, float a) { return COLORV{c.x, c.y, c.z, a}; }

// The normal and shimmer controls: emission from control while switched on
// and the emitter time is inside the type's rule, then the ring walk.
template <class Prop, class Step>
i32 emit_and_age(int smk_no, bool (*emits)(float time, float life_all), bool restart, Step step) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g) return 0;
  EfcSmokeInfo* s = &g->smk;
  const Prop* p = static_cast<const Prop*>(smoke_prop_tbl[s->type]);
  // Emission comes before the ring walk, so a record created now is already in the ring when the
  // walk starts.
  if (g->sw && emits(s->frame, p->cmn_prop.life_all))
    if (Effect* e = smoke_slot_effect(smk_no)) smoke_common_init(e);
  const float time = s->frame;
  // The restart request only takes effect for a type whose life_all is exactly 0. The callback
  // hands each step the same emitter time, read once before the walk.
  return smoke_age_ring(s, p->smk_max, restart && p->cmn_prop.life_all == 0.0f, false,
                        [&](EfcSmokeDispInfo* d) { step(d, time, p); });
}

// The normal and shimmer phase step: the phase's size and alpha change, the
// move, the alpha clamp.
template <class Prop>
void phase_step(EfcSmokeDispInfo* d, float age, int ph, const Prop* p) {
  const float gtr = efc_smoke_current_gtr;
  const float sa[3] = {p->init_scl_add, p->sust_scl_add, p->disa_scl_add};
  const float aa[3] = {p->init_alpha_add, p->sust_alpha_add, p->disa_alpha_add};
  // Phases 0, 1 and 2 index the two tables. Any later phase leaves size and alpha as they are, but
  // the particle still moves and its alpha is still clamped.
  if (ph < 3) {
    d->scale.x += sa[ph] * gtr;
    d->scale.y = d->scale.x;
    d->alpha += aa[ph] * gtr;
  }
  smoke_move(d, age, gtr);
  d->alpha = smoke_clamp255(d->alpha);
}

// The random birth offset of the normal and shimmer types.
void birth_point(EfcSmokeDispInfo* d, const Vector3f& point, const EfcSmokeCommonProp& c) {
  d->point.set(point.x, point.y, point.z, 1.0f);
  if (!c.flag.b.rand_pos) return;
  d->point.x += prj_calib_randf(-1, 1);
  d->point.y += prj_calib_randf(-1, 1);
  d->point.z += prj_calib_randf(-1, 1);
}

// A puff keeps its own turn for its life and the camera's mostly stays: the
// last turn's half sine and cosine are kept in the record (after the
// shimmer's part of the work) and worked out again only when the turn moves.
constexpr int kTurnKey = 8;
inline Vector2f puff_turn(EfcSmokeDispInfo* d, float rot) {
  float* w = &d->work[kTurnKey];
  // The test is written as a negated equality so that a NaN key counts as changed: NaN equals
  // nothing, so a new record works out its turn on first use. With a != b the result would be the
  // same, but a < or > test would keep stale values.
  if (!(w[0] == rot)) {
    efc_billboard_half_turn(rot, &w[1], &w[2]);
    w[0] = rot;
  }
  return Vector2f(w[1], w[2]);
}

}  // namespace

// ---- Normal.

void efc_smoke_normal_common_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel,
                                        float alpha, const void* prop) {
  const EfcSmokeNmlProp* p = static_cast<const EfcSmokeNmlProp*>(prop);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  birth_point(d, point, c);
  d->stat = EFC_SMOKE_STAT_DISP;
  // Starts one above the life, so that age, which is life minus frame, is 0 and not already 1
  // after a first step of one frame.
  d->frame = 1.0f + c.life;
  // A random turn lies between -pi and pi; without the flag the puff starts upright.
  d->rotate = c.flag.b.rand_rot ? prj_randf() * 2.0f * kPi - kPi : 0.0f;
  d->vel.set(vel.x, vel.y, vel.z, 1.0f);
  const float s = c.flag.b.rand_scl ? prj_calib_randf(0.5f, 1.5f) : 1.0f;
  d->scale.set(s * p->init_scale, s * p->init_scale);
  d->tex = 0;
  d->alpha = alpha * p->init_alpha;
  d->color.set(p->init_color.r + p->base_color.r, p->init_color.g + p->base_color.g,
               p->init_color.b + p->base_color.b, p->init_color.a + p->base_color.a);
  d->work[kTurnKey] = std::numeric_limits<float>::quiet_NaN();  // no turn kept yet
}

void efc_smoke_normal_common_set_param(EfcSmokeDispInfo* d, float, const EfcSmokeNmlProp* p) {
  const float age = p->cmn_prop.life - d->frame;
  const int ph = smoke_phase(age, p->init_frm, p->sust_frm, p->disa_frm);
  const COLORV& b = p->base_color;
  // The colour switches at the phase border without blending. From phase 2 on nothing is written,
  // so the record keeps the last colour it was given.
  if (ph == 0 || ph == 1) {
    const COLORV& c = ph == 0 ? p->init_color : p->sust_color;
    d->color.set(c.r + b.r, c.g + b.g, c.b + b.b, c.a + b.a);
  }
  phase_step(d, age, ph, p);
}

bool smoke_normal_init(Effect* e) { return smoke_common_init(e); }
bool smoke_normal_update(Effect*) { return true; }
i32 smoke_normal_dest(int) { return 1; }

i32 smoke_normal_ctrl(int smk_no) {
  // A life_all of 0 or less emits without a time limit. Otherwise both ends are excluded: with
  // life_all 30, times 0 and 30 emit nothing.
  return emit_and_age<EfcSmokeNmlProp>(
      smk_no, [](float t, float la) { return la <= 0.0f || (t > 0.0f && t < la); }, false,
      efc_smoke_normal_common_set_param);
}

i32 smoke_normal_disp(int smk_no) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g) return 0;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeNmlProp* p = nml_prop(s->type);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  const Matrix4f m = smoke_disp_matrix(s, c.flag.b.view_coord);
  PtclRun run;
  // Four vertices for each quad, for no more quads than there are live records or than the type's
  // limit allows. If the run cannot be opened, nothing is drawn but the result is still 1.
  if (particle_run_begin(&run, 4 * (s->cnt < p->smk_max ? s->cnt : p->smk_max)) < 0) return 1;
  // atr is the place after the newest record, so its prev is where the newest-first walk begins.
  // When the limit is reached it is therefore the oldest puffs that are left out.
  int drawn = 0, idx = s->disp[s->atr].prev;
  for (int k = 0; k < s->cnt; ++k, idx = s->disp[idx].prev) {
    EfcSmokeDispInfo& d = s->disp[idx];
    smoke_prefetch(s, idx, -1);
    if (!(d.stat & EFC_SMOKE_STAT_DISP) || d.alpha <= 0.0f) continue;
    const Vector3f cp = view_pos(m, d.point);
    // View space looks down negative z, so only points with z below 0 are in front. The negated
    // test also rejects a NaN depth.
    if (!(cp.z < 0.0f) || drawn >= p->smk_max) continue;
    int start;
    if (!smoke_take(&run, 4, &start)) continue;
    // Record alpha runs from 0 to 255 and vertex alpha from 0 to 1: 127.5 with a near fade of 0.5
    // gives 0.25.
    const COLORV col = colour(d.color, smoke_near_fade(cp.z, p->cam_alpha_max) * d.alpha / 255.0f);
    // The camera's roll is added to the puff's own turn, so a rolling camera changes the key and
    // forces the half sine and cosine to be worked out again.
    const Vector2f turn = puff_turn(&d, efc_smoke_cam_rot_z + d.rotate);
    smoke_build_bbd_turned(s, &run.b, cp, col, d.scale.x, d.scale.x, turn.x, turn.y);
    smoke_copy_uv(&run.b, c.tex_uv[d.tex]);
    smoke_put(smoke_ptcl_args[s->type], c.ctxt[d.tex], start, 4, cp.z, c.prio);
    ++drawn;
  }
  particle_run_end(&run);
  return 1;
}

// Puffs are queued one by one here too, each with its own depth; this type has no batched form.
i32 smoke_normal_disp_unsort(int smk_no) { return smoke_normal_disp(smk_no); }

// ---- Missile trail.

void efc_smoke_missile_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float,
                                  const void* prop) {
  const EfcSmokeMslProp* p = static_cast<const EfcSmokeMslProp*>(prop);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  d->point.set(point.x, point.y, point.z, 1.0f);
  if (c.flag.b.rand_pos) {
    d->point.x += prj_calib_randf(-0.5f, 0.5f);
    d->point.y += prj_calib_randf(-0.5f, 0.5f);
    d->point.z += prj_calib_randf(-0.5f, 0.5f);
  }
  d->stat = EFC_SMOKE_STAT_DISP;
  // The control subtracts the frame step before it computes the age. With a life of 60 and a step
  // of 1, 61 becomes 60 and the first age is 0, which selects the birth values in
  // efc_smoke_missile_set_param.
  d->frame = c.life + 1.0f;
  d->rotate = prj_randf() * 2.0f * kPi - kPi;
  d->alpha = p->init_alpha;
  d->dist = 0;
  d->scale.set(p->init_scale, p->init_scale);
  d->vel.set(vel.x, vel.y, vel.z, 1.0f);
  d->color.set(p->init_color.r, p->init_color.g, p->init_color.b, 0.0f);
  // Long texture sequences start at a random picture so that neighbouring puffs differ; sequences
  // of 30 or fewer start at picture 0.
  d->start_frame = c.num_tex > 30 ? u32(prj_calib_rand(4, 29)) : 0u;
  d->tex = i32(d->start_frame);
  d->work[kTurnKey] = std::numeric_limits<float>::quiet_NaN();  // no turn kept yet
}

// Steps one trail particle and returns how many full texture cycles it has gone through. The
// caller must have lowered frame already, since the age is derived from it.
int efc_smoke_missile_set_param(EfcSmokeDispInfo* d, float, const EfcSmokeMslProp* p) {
  const EfcSmokeCommonProp& c = p->cmn_prop;
  const float gtr = efc_smoke_current_gtr, age = c.life - d->frame;
  // Drawn anew on each call, so with the flag set the growth jitters from frame to frame instead
  // of each particle having a fixed rate.
  const float r = c.flag.b.rand_scl ? prj_calib_randf(p->rand_scl_min, p->rand_scl_max) : 1.0f;
  if (age == 0.0f) {
    d->scale.x = p->init_scale;
    d->alpha = p->init_alpha;
  } else {
    const int ph = smoke_phase(age, p->init_frm, p->sust_frm, p->disa_frm);
    const float sa[3] = {p->init_scl_add, p->sust_scl_add, p->disa_scl_add};
    const float aa[3] = {p->init_alpha_add, p->sust_alpha_add, p->disa_alpha_add};
    if (ph < 3) {
      d->scale.x += r * sa[ph] * gtr;
      d->alpha += aa[ph] * gtr;
    }
  }
  d->scale.y = d->scale.x;
  smoke_key_color(&d->color, age, p->init_color, p->sust_color, p->disa_color);
  d->alpha = smoke_clamp255(d->alpha);
  smoke_move(d, age, gtr);
  const int n = int(age) + int(d->start_frame);
  if (n >= 0 && n < c.num_tex) {  // inside the first cycle: no division
    d->tex = n;
    return 0;
  }
  // With 32 pictures, a start of 10 and an age of 25, n is 35: picture 3 is shown and 1 is
  // returned.
  d->tex = n % c.num_tex;
  return n / c.num_tex;
}

bool smoke_missile_init(Effect* e) {
  if (!smoke_common_init(e)) return false;
  EfcSmokeGlbInfo* g = smoke_slot(e->param.smoke.smk_no);
  const EfcSmokeMslProp* p = msl_prop(EfcSmokeType(e->param.smoke.type));
  // Sampling: keep one particle in smk_smp emissions after the first two.
  if (g && g->sw && !g->del_req && p->smk_smp > 1) {
    if (g->set <= 1) {
      ++g->set;
    } else {
      // The record just before atr is the newest one, so sampling takes back the latest emission
      // and leaves the older trail alone.
      efc_smoke_delete_one(&g->smk, &g->smk.disp[g->smk.disp[g->smk.atr].prev]);
      if (++g->set >= p->smk_smp) g->set = 1;
    }
  }
  return true;
}
// Each update emits again through the same path, sampling included; this is what lengthens the
// trail.
bool smoke_missile_update(Effect* e) { return smoke_missile_init(e); }
i32 smoke_missile_dest(int) { return 1; }

i32 smoke_missile_ctrl(int smk_no) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g) return 0;
  EfcSmokeInfo* s = &g->smk;
  EfcSmokeTable& t = efms_mslNo_tbl[smk_no];
  // Once a switched-off trail has faded out completely, fire_off ends the work here before the
  // ring is touched.
  if (!g->sw && t.fire_off) return 0;
  const EfcSmokeMslProp* p = msl_prop(s->type);
  const float gtr = efc_smoke_current_gtr, life = p->cmn_prop.life, time = s->frame;
  const SmokeCarry carry = smoke_carry(s, true);
  i32 count = 0;
  // Every live particle once, oldest first: the live run is contiguous, so
  // the free records of the slot are not read at all. A freed record moves
  // behind the walk.
  const int n = s->cnt;
  // In a full ring the next place to write is also the oldest record. Otherwise etr stands just
  // before the oldest, so the walk starts at its next.
  int idx = n >= EFC_SMOKE_PTCL_MAX ? s->atr : s->disp[s->etr].next;
  for (int k = 0; k < n; ++k) {
    EfcSmokeDispInfo& d = s->disp[idx];
    smoke_prefetch(s, idx, 1);
    // The link must be read before any deletion below, because deleting moves the record within
    // the ring. For the same reason n is a copy: cnt may shrink during the walk.
    idx = d.next;
    if (!(d.stat & EFC_SMOKE_STAT_DISP)) continue;
    float faded = 0.0f;
    if (!g->sw) {
      // Fading out: the alpha falls by whole steps of disap_k.
      faded = d.alpha - p->disap_k * gtr;
      if (faded <= 0.0f) {
        efc_smoke_delete_one(s, &d);
        continue;
      }
    }
    if (d.frame <= 0.0f) continue;
    d.frame -= gtr;
    if (d.frame <= 0.0f) {
      efc_smoke_delete_one(s, &d);
      continue;
    }
    efc_smoke_missile_set_param(&d, time, p);
    // Skipped while frame is still at life or above, so a particle at age 0 stays at its birth
    // point.
    if (d.frame < life) smoke_apply_carry(carry, &d);
    // Must follow the parameter step, whose alpha it overwrites. faded was taken from the alpha
    // before that step, so the phase changes do not slow the fade. With disap_k 2.5 and a step of
    // 1, 100 becomes 97, then 94.
    if (!g->sw) d.alpha = std::trunc(faded);
    ++count;
  }
  // count holds only the records that survived this pass, so the flag is set in the pass that
  // finds or leaves none.
  if (!g->sw && count == 0) t.fire_off = true;
  return count;
}

namespace {

// Where the puffs of one trail go: each queued alone (sorted form) or all in
// one batch (the unsorted form).
struct PuffSink {
  const EfcSmokeInfo* s;
  const EfcSmokeMslProp* p;
  bool batch;
  const Camera* cam;  // the current camera, null for none
  PtclRun run;
  int drawn = 0, first = -1;
  float deepest = 0.0f;
  const PtclContext* last = nullptr;

  // The turn as its half sine sn and half cosine cs.
  void puff(const Vector3f& c, const Vector4f& col, float alpha, float size, float rot, int tex) {
    float sn, cs;
    efc_billboard_half_turn(rot, &sn, &cs);
    puff(c, col, alpha, size, sn, cs, tex);
  }
  // A particle's own puff, at its own turn (kept in the record).
  void own_puff(const Vector3f& c, EfcSmokeDispInfo* d, float alpha) {
    const Vector2f turn = puff_turn(d, d->rotate);
    puff(c, d->color, alpha, d->scale.x, turn.x, turn.y, d->tex);
  }
  void puff(const Vector3f& c, const Vector4f& col, float alpha, float size, float sn, float cs, int tex) {
    int start;
    // When no room is left the puff is dropped before anything is counted, so drawn matches the
    // quads really written.
    if (!smoke_take(&run, 4, &start)) return;
    const EfcSmokeCommonProp& cp = p->cmn_prop;
    const COLORV cv = colour(col, alpha * smoke_near_fade(c.z, p->cam_alpha_max) / 255.0f);
    smoke_build_bbd_turned(s, &run.b, c, cv, size, size, sn, cs);
    smoke_copy_uv(&run.b, cp.tex_uv[tex]);
    // A batch is queued under one context, that of the last puff written, although each puff has
    // its own texture coordinates.
    last = cp.ctxt[tex];
    ++drawn;
    if (!batch) {
      smoke_put(smoke_ptcl_args[s->type], last, start, 4, c.z, cp.prio);
      return;
    }
    if (first < 0) first = start, deepest = c.z;
    // The farthest point has the most negative z, so the smallest value becomes the depth of the
    // whole batch.
    if (c.z < deepest) deepest = c.z;
  }
  // Every puff but the newest particle's passes the limit and the ball test.
  bool visible(const Vector3f& c, float alpha, float size) const {
    if (!(alpha > p->smk_alpha_min) || !(c.z < 0.0f) || drawn >= p->smk_max) return false;
    // Half the puff's size serves as the ball's radius. With no current camera this is false,
    // which leaves only the newest particle's puff.
    return cam && camera_sphere_visible(cam, Point3f(c), size * 0.5f);
  }
};

// Spacing factor between filler puffs, going from smk_intr_m when near to intr_k when far. With a
// range of 10 to 30 and factors 1 and 3, a distance of 20 gives 2. If min equals max, the two
// early returns catch any ordinary distance before the division.
float intr_factor(const EfcSmokeMslProp* p, float dist) {
  const EfcSmokeMinMax& r = p->smk_intr_d;
  if (dist <= r.min) return p->smk_intr_m;
  if (dist >= r.max) return p->intr_k;
  return p->smk_intr_m + (p->intr_k - p->smk_intr_m) * (dist - r.min) / (r.max - r.min);
}

// Brings an angle into the range from -pi up to, but not including, pi. For 3.5 the shifted value
// 6.64 is reduced to 0.36 and the result is -2.78. The last line is needed because fmod keeps the
// sign of a negative input.
float wrap_pi(float a) {
  a += kPi;
  if (a >= 0.0f && a < 2.0f * kPi) return a - kPi;  // the usual small step: fmod would return a as it is
  a = std::fmod(a, 2.0f * kPi);
  return (a < 0.0f ? a + 2.0f * kPi : a) - kPi;
}

// Draws the trail pair by pair: P is the current record and N the next newer one. Fillers between
// them are put out before P itself, so the whole trail goes from newest to oldest and the puff
// limit cuts off its old end.
void missile_draw(int smk_no, bool batch) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g || g->smk.cnt <= 0) return;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeMslProp* p = msl_prop(s->type);
  const Matrix4f m = smoke_disp_matrix(s, p->cmn_prop.flag.b.view_coord);
  PuffSink sink{s, p, batch, camera_work.current, {}};
  // At most the limit and the newest particle's puff.
  if (particle_run_begin(&sink.run, 4 * (p->smk_max + 1)) < 0) return;
  const int newest = s->disp[s->atr].prev, n = s->cnt;
  const float slot_alpha = s->alpha;
  // One walk: each record's factor is set one step ahead, before the record
  // before it (the older one) is needed for its pair.
  int idx = newest;
  s->disp[idx].intr_k = intr_factor(p, s->disp[idx].dist);
  for (int k = 0; k < n; ++k, idx = s->disp[idx].prev) {
    EfcSmokeDispInfo& P = s->disp[idx];
    smoke_prefetch(s, idx, -1);
    // The three-way average below reads the factor of the record before P, so it has to be ready
    // now. The bound keeps the walk from writing to a record past the oldest live one.
    if (k + 1 < n) s->disp[P.prev].intr_k = intr_factor(p, s->disp[P.prev].dist);
    if (!(P.stat & EFC_SMOKE_STAT_DISP)) continue;
    const Vector3f cp = view_pos(m, P.point);
    const float pa = slot_alpha * P.alpha;
    // The newest record has no newer neighbour to fill towards. It skips the limit and the ball
    // test, so the head of the trail stays even when the rest is culled.
    if (k == 0) {
      if (pa > p->smk_alpha_min && cp.z < 0.0f) sink.own_puff(cp, &P, pa);
      continue;
    }
    const EfcSmokeDispInfo& N = s->disp[P.next];
    const bool last = k == n - 1;
    // The spacing is smoothed over neighbouring records. The oldest has no live record before it,
    // so only two factors are averaged.
    const float h = last ? (P.intr_k + N.intr_k) / 2.0f : (P.intr_k + N.intr_k + s->disp[P.prev].intr_k) / 3.0f;
    const float hs = h * N.scale.x;
    // A step below the smallest size, or a jump of many steps, gives no
    // runaway count: the pair is skipped or capped at the trail's limit.
    if (N.scale.x >= 0.00001f && hs >= 0.00001f) {
      Vector4f dv;
      dv.sub(P.point, N.point);
      const float len = std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z + dv.w * dv.w);
      const float steps = std::floor(len / hs);
      // The cap is compared as a float, before the conversion, because turning a huge float into
      // an int is undefined.
      const int u = steps > float(p->smk_max) ? p->smk_max : int(steps);
      float rot = 0.0f;
      for (int i = 1; i <= u; ++i) {
        // Dividing by u + 1 keeps fillers off both end points, where the particles' own puffs go.
        // A length of 10 with spacing 3 gives u = 3 and t = 0.25, 0.5 and 0.75.
        const float t = float(i) / float(u + 1);
        const Vector4f at(N.point.x + dv.x * t, N.point.y + dv.y * t, N.point.z + dv.z * t, 1.0f);
        const Vector3f c = view_pos(m, at);
        const float size = N.scale.x + (P.scale.x - N.scale.x) * t;
        const float a = slot_alpha * (N.alpha + (P.alpha - N.alpha) * t);
        if (!sink.visible(c, a, size)) continue;
        Vector4f col;
        col.x = N.color.x + (P.color.x - N.color.x) * t;
        col.y = N.color.y + (P.color.y - N.color.y) * t;
        col.z = N.color.z + (P.color.z - N.color.z) * t;
        // The turn advances only for fillers that pass the visibility test and starts from 0 again
        // for each pair. Fillers have no record, so their turn is not cached.
        rot = wrap_pi(rot + p->smk_rot);
        sink.puff(c, col, a, size, rot, P.tex);
      }
    }
    if (sink.visible(cp, pa, P.scale.x)) sink.own_puff(cp, &P, pa);
  }
  particle_run_end(&sink.run);
  // One entry covers 4 * drawn vertices from first on, which relies on the run having handed out
  // its quads one after another.
  if (batch && sink.drawn > 0)
    smoke_put(smoke_ptcl_args[s->type], sink.last, sink.first, 4 * sink.drawn, sink.deepest, p->cmn_prop.prio);
}

}  // namespace

i32 smoke_missile_disp(int smk_no) {
  missile_draw(smk_no, false);
  return 1;
}
i32 smoke_missile_disp_unsort(int smk_no) {
  missile_draw(smk_no, true);
  return 1;
}

// ---- Heat shimmer.

void efc_smoke_shimmer_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float alpha,
                                  const void* prop) {
  const EfcSmokeShimProp* p = static_cast<const EfcSmokeShimProp*>(prop);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  birth_point(d, point, c);
  d->stat = EFC_SMOKE_STAT_DISP;
  d->rotate = 0;
  d->frame = c.life + 1.0f;
  d->vel.set(vel.x, vel.y, vel.z, 1.0f);
  const float s = c.flag.b.rand_scl ? prj_calib_randf(0.5f, 1.5f) : 1.0f;
  d->scale.set(s * p->init_scale, s * p->init_scale);
  d->alpha = alpha * p->init_alpha;
  // Gives each of the four corners a random unit vector in work[0] to work[7]. They serve as
  // starting phases for the sine wobble, and kTurnKey lies just behind them.
  if (p->flag & EFC_SMOKE_SHIM_SIN) {
    for (int i = 0; i < 4; ++i) {
      Vector2f v(prj_calib_randf(-1, 1), prj_calib_randf(-1, 1));
      v.normalize();
      d->work[2 * i] = v.x;
      d->work[2 * i + 1] = v.y;
    }
  }
}

void efc_smoke_shimmer_set_param(EfcSmokeDispInfo* d, float time, const EfcSmokeShimProp* p) {
  const float age = p->cmn_prop.life - d->frame;
  phase_step(d, age, smoke_phase(age, p->init_frm, p->sust_frm, p->disa_frm), p);
  if (!(p->flag & EFC_SMOKE_SHIM_SIN)) return;
  // One seed for the emitter time: every particle of a pass moves alike.
  u32 seed;
  // The bits of the float are copied as they stand, so even small changes in time give a different
  // seed. Converting to an integer would give the same seed for all times within one whole number.
  std::memcpy(&seed, &time, sizeof seed);
  // This resets the C library's shared generator, so later std::rand draws elsewhere also continue
  // from this seed.
  std::srand(seed);
  for (int i = 0; i < 8; ++i) {
    const float step = p->dist_speed * prj_calib_randf(0.8f, 1.2f);
    // Each phase moves away from zero and keeps its sign: with a step of 0.12, 0.5 becomes 0.62
    // and -0.5 becomes -0.62.
    d->work[i] += d->work[i] < 0.0f ? -step : step;
  }
}

bool smoke_shimmer_init(Effect* e) { return smoke_common_init(e); }
bool smoke_shimmer_update(Effect*) { return true; }
i32 smoke_shimmer_dest(int) { return 1; }

// Life_all 0: only creation and update emit, and the patch lives for ever.
i32 smoke_shimmer_ctrl(int smk_no) {
  // Unlike the normal type, a life_all of exactly 0 does not emit here; that is the case for which
  // the restart request is passed as true.
  return emit_and_age<EfcSmokeShimProp>(
      smk_no, [](float t, float la) { return la < 0.0f || (t > 0.0f && t < la); }, true,
      efc_smoke_shimmer_set_param);
}

// Fills both coordinate sets of the quad just built: set 0 picks the texture area, set 1 holds
// each corner's distortion, at most dist_max either way. With the sine flag the offsets follow the
// stored phases smoothly; without it they are drawn afresh on each call.
void make_shimmer_uv(PtclBuffer* b, const EfcSmokeDispInfo* d, const EfcSmokeShimProp* p) {
  smoke_reseed_if_paused();
  for (int i = 0; i < 4; ++i) {
    if (p->flag & EFC_SMOKE_SHIM_SIN) {
      b->uv[1][i].set(std::sin(d->work[2 * i]) * p->dist_max, std::sin(d->work[2 * i + 1]) * p->dist_max);
    } else {
      // u is drawn in its own statement because the order in which call arguments are evaluated is
      // not fixed; two draws in one call could swap u and v.
      const float u = (prj_randf() - 0.5f) * 2.0f * p->dist_max;
      b->uv[1][i].set(u, (prj_randf() - 0.5f) * 2.0f * p->dist_max);
    }
  }
  float su, sv, eu, ev;
  smoke_texture_rect(p->cmn_prop.texd[0], &su, &sv, &eu, &ev);
  // v is flipped, so the rectangle's end value gives the lower coordinate: an ev of 0.75 becomes
  // 0.25.
  b->uv[0][0].set(su, 1.0f - ev);
  b->uv[0][1].set(eu, 1.0f - ev);
  b->uv[0][2].set(eu, 1.0f - sv);
  b->uv[0][3].set(su, 1.0f - sv);
}

i32 smoke_shimmer_disp(int smk_no) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g) return 0;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeShimProp* p = shim_prop(s->type);
  const Matrix4f m = smoke_disp_matrix(s, p->cmn_prop.flag.b.view_coord);
  PtclRun run;
  if (particle_run_begin(&run, 4 * (s->cnt < p->smk_max ? s->cnt : p->smk_max)) < 0) return 1;
  int drawn = 0, first = -1, idx = s->disp[s->atr].prev;
  float deepest = 0.0f;
  for (int k = 0; k < s->cnt; ++k, idx = s->disp[idx].prev) {
    const EfcSmokeDispInfo& d = s->disp[idx];
    if (!(d.stat & EFC_SMOKE_STAT_DISP) || d.alpha <= 0.0f) continue;
    const Vector3f cp = view_pos(m, d.point);
    if (!(cp.z < 0.0f) || drawn >= p->smk_max) continue;
    int start;
    if (!smoke_take(&run, 4, &start)) continue;
    const COLORV col = colour(d.color, smoke_near_fade(cp.z, p->cam_alpha_max) * d.alpha / 255.0f);
    smoke_build_bbd(s, &run.b, cp, col, d.scale.x, d.scale.x, d.rotate);
    make_shimmer_uv(&run.b, &d, p);
    // The first quad sets the depth whatever its value; after that only a farther one replaces it.
    if (first < 0 || cp.z < deepest) deepest = cp.z;
    if (first < 0) first = start;
    ++drawn;
  }
  particle_run_end(&run);
  // All patches go out as one entry at the farthest depth. With nothing drawn, first is still -1
  // and must not be queued.
  if (drawn > 0)
    smoke_put(smoke_ptcl_args[s->type], smoke_default_context(s->type), first, 4 * drawn, deepest,
              p->cmn_prop.prio);
  return 1;
}

i32 smoke_shimmer_disp_unsort(int smk_no) { return smoke_shimmer_disp(smk_no); }
