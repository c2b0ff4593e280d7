// The burst explosion: the long-lived fire ball of a burst missile, placed
// and scaled every frame by its owner's matrix, fading while the missile
// reports a hit, and ended by its owner.
#include <cmath>

#include "core/pause.h"
#include "core/random.h"
#include "effect/exp_int.h"
#include "render/gainctrl.h"

using namespace expx;

namespace {

// Passed only to the gain control entry in init_exp_burst. Neither the smokes nor the control
// function stop at this count.
constexpr float kLife = 410;  // frames of the exposure flash
// Once the frame count reaches this value patterns() is no longer called, so no new puffs are
// asked for. Motion, matrix and fading go on until all four smokes are finished.
constexpr float kLastPattern = 400;

EfcExpBurst& B(Effect* e) { return e->param.exp_burst; }

float burst_scale() { return explosion_prop_exp_burst00.cmn_prop.scale; }

bool has_matrix(const EfcExpBurst& p) { return (p.stat & EFC_EXP_STAT_MATRIX) != 0; }

// Hands the record's matrix to each smoke that exists, with no_gen set so that the call moves what
// is there and does not count as a new burst.
void follow_matrix(EfcExpBurst& p) {
  EfcSmokeParam sp{};
  sp.mat = &p.mat;
  sp.flag.b.no_gen = 1;
  for (EfHd h : {p.efhd_fire, p.efhd_sprk, p.efhd_blgt, p.efhd_nova})
    if (h) exp_smoke().update(h, &sp, 1);
}

// Spark bursts on 0 and 6 of every 15 frames (a flicker between), fire
// puffs on 0, 6, 12, 18, 24 and 29 of every 32.
void patterns(EfcExpBurst& p, int n) {
  const float s = burst_scale();
  if (n % 15 == 0 || n % 15 == 6) {
    SetBuf<1> set;
    set.push(p.pos, nullptr, Vector2f(s, s));
    set.set_alpha(0, p.alpha);
    if (p.efhd_sprk) exp_smoke().update(p.efhd_sprk, set.p, 1);
  } else if (p.efhd_sprk) {
    // An even chance each time: with alpha at 0.6 the sparks are shown at 0.3 or 0.6. The record's
    // own alpha is left alone, so the flicker does not add up.
    const float a = prj_randf() < 0.5f ? p.alpha * 0.5f : p.alpha;
    SetBuf<1> set;
    set.add();
    set.set_alpha(0, a);
    set.p[0].flag.b.no_gen = 1;
    exp_smoke().update(p.efhd_sprk, set.p, 1);
  }
  const int f = n % 32;
  if (f == 0 || f == 6 || f == 12 || f == 18 || f == 24 || f == 29) {
    Vector3f q = p.pos;
    q += Vector3f(prj_calib_randf(-10, 10), prj_calib_randf(-9, 9), 0);
    const float k = prj_calib_randf(0.15f, 0.25f);
    SetBuf<1> set;
    set.push(q, nullptr, Vector2f(s * k, s * k));
    set.set_alpha(0, p.alpha);
    if (p.efhd_fire) exp_smoke().update(p.efhd_fire, set.p, 1);
  }
}

}  // namespace

bool init_exp_burst(Effect* e) {
  EfcExpBurst& p = B(e);
  e->kind = 23;
  const float s = burst_scale();
  const Vector2f S(s, s);
  p.alpha = 1;
  p.is_hit = false;
  p.frame = p.pre_frame = 0;
  Vector3f pc;
  Matrix4f inv;
  switching_view(&pc, &inv);
  // From the camera towards the burst. The light and the nova are put 1.5 units further along this
  // line, behind the burst as the camera sees it.
  Vector3f d = p.pos;
  d -= pc;
  d = normal(d);
  Vector3f p1 = p.pos;
  p1.scaleAdd(1.5f, d, p1);
  const Matrix4f* m = has_matrix(p) ? &p.mat : nullptr;
  SetBuf<1> light;
  light.push(p1, nullptr, S);
  light.p[0].mat = m;
  p.efhd_blgt = create(EFC_SMOKE_TYPE_BURSTBLGT, light.p, 1);
  p.efhd_nova = create(EFC_SMOKE_TYPE_BURSTNOVA, light.p, 1);
  SetBuf<1> spark;
  spark.add();
  spark.set_scl(0, S);
  spark.p[0].mat = m;
  p.efhd_sprk = create(EFC_SMOKE_TYPE_BURSTSPRK, spark.p, 1);
  const float k = prj_calib_randf(0.15f, 0.25f);
  // The fire reuses the spark's set with only the scale overwritten, so the sparks have to be
  // created before this line.
  spark.set_scl(0, Vector2f(s * k, s * k));
  p.efhd_fire = create(EFC_SMOKE_TYPE_BURSTFIRE, spark.p, 1);
  Vector3f at = p1;
  // With a matrix, p1 is in the owner's space and the flash needs the world point. The w of 1 lets
  // the translation take part.
  if (m) {
    Vector4f q(p1.x, p1.y, p1.z, 1);
    m->transform(q, &q);
    at.set(q.x, q.y, q.z);
  }
  entry_gainctrl_efc_exp(kLife, &at, 10);
  return true;
}

void ctrl_exp_burst(Effect* e) {
  EfcExpBurst& p = B(e);
  // Played out: nothing more to do; the owner ends the record.
  if (all_finished({p.efhd_fire, p.efhd_sprk, p.efhd_nova, p.efhd_blgt})) return;
  const float t = get_global_time_ratio();
  if (!has_matrix(p)) {
    const Vector3f u = relmove_speed(p.stage);
    if (p.frame > 0) p.pos += u;
    // The position takes the whole step, while the smokes get it divided by the time ratio: a step
    // of 1 at ratio 0.5 is passed as 2.
    const Vector3f ui = per_ratio(u, t);
    for (EfHd h : {p.efhd_fire, p.efhd_sprk, p.efhd_blgt, p.efhd_nova}) inertia(h, ui);
  } else {
    follow_matrix(p);
  }
  if (p.is_hit) {
    // The step is per call and not scaled by the time ratio: from 1 it takes about 20 calls to
    // reach 0. Nothing here raises alpha again if the hit ends.
    p.alpha = std::fmax(p.alpha - 0.05f, 0.0f);
    for (EfHd h : {p.efhd_fire, p.efhd_sprk, p.efhd_blgt, p.efhd_nova})
      if (h) exp_smoke().set_alpha(h, p.alpha);
  }
  // Run on a change of whole frame, so a ratio below 1 does not repeat a pattern. A ratio of 2
  // visits even frames only and passes over the burst at 15.
  if (whole_changed(p.pre_frame, p.frame) && p.frame < kLastPattern) patterns(p, i32(p.frame));
  p.pre_frame = p.frame;
  p.frame += t;
}

void dest_exp_burst(Effect* e) {
  EfcExpBurst& p = B(e);
  efc_close(p.efhd_fire);
  efc_close(p.efhd_sprk);
  efc_close(p.efhd_blgt);
  efc_close(p.efhd_nova);
}
