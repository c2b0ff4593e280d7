/*
 * Evaluates keyed curves by finding the two keys around a time and blending them with a cubic
 * Hermite formula. fcdata_from_image builds the view, set_spline puts a cursor on its first key,
 * and advance moves that cursor forward. The calc_fc_spline pair starts a fresh cursor for each
 * call, while calc_spline keeps the caller's. Times outside the keys give the first or last key's
 * value.
 */
#include "core/spline.h"

namespace {

// Moves the cursor's right key forward while time lies beyond it, never past
// the last key; past the last key both keys are the last key.
void advance(SPLINE* spl, float time) {
  if (!spl->keynum || !spl->fckey || !spl->rkey) {
    spl->lkey = spl->rkey = nullptr;
    return;
  }
  const FCKEY* last = spl->fckey + (spl->keynum - 1);
  long n = long(last - spl->rkey);
  // The strict test leaves lkey time < time <= rkey time after a step, so keys sharing one time
  // never form a zero-length segment to divide by.
  while (n > 0 && time > spl->rkey->time) {
    spl->lkey = spl->rkey;
    ++spl->rkey;
    --n;
  }
  if (n == 0 && time > spl->rkey->time) spl->lkey = spl->rkey;
}

template <float (*Eval)(const FCKEY*, const FCKEY*, float)>
float evaluate(const FCDATA* data, float time) {
  if (!data) return 0.0f;
  SPLINE spl;
  init_spline(&spl, data);
  search_spline_key(&spl, time);
  if (!spl.lkey || !spl.rkey) return 0.0f;  // a curve without keys
  // One key on both sides means time is at or before the first key, or past the last.
  if (spl.lkey == spl.rkey) return spl.lkey->value;
  return Eval(spl.lkey, spl.rkey, time);
}

}  // namespace

bool fcdata_from_image(const prj::DataImage& img, u64 off, FCDATA* out) {
  if (!out) return false;
  out->keynum = 0;
  out->fckey = nullptr;
  FCDATA_FILE rec;
  if (!img.read(off, &rec)) return false;
  // Offset 0 is how the files say "no keys", whatever the count.
  if (rec.keynum <= 0 || rec.fckey == 0) return true;
  const FCKEY* keys = img.array<FCKEY>(rec.fckey, u64(rec.keynum));
  if (!keys) return false;
  out->keynum = rec.keynum;
  out->fckey = keys;
  return true;
}

void set_spline(SPLINE* spl, const FCDATA* data) {
  *spl = SPLINE{};
  spl->flag = 1;
  spl->frate = 60;
  if (!data || data->keynum <= 0 || !data->fckey) return;
  spl->keynum = u16(u32(data->keynum) & 0xFFFFu);
  spl->fckey = spl->lkey = spl->rkey = data->fckey;
}

void init_spline(SPLINE* spl, const FCDATA* data) { set_spline(spl, data); }

void search_spline_key(SPLINE* spl, float time) { advance(spl, time); }

float calc_spline(SPLINE* spl, float time) {
  if (!spl || !spl->keynum || !spl->fckey) return 0.0f;
  // advance only walks forward, so a time before the left key restarts the cursor at the first
  // key.
  if (!spl->lkey || !spl->rkey || time < spl->lkey->time) spl->lkey = spl->rkey = spl->fckey;
  advance(spl, time);
  if (spl->lkey == spl->rkey) return spl->lkey->value;
  return calc_hermite_spline_maya(spl->lkey, spl->rkey, time);
}

float calc_hermite_spline_maya(const FCKEY* l, const FCKEY* r, float time) {
  float v0 = l->value, s0 = l->r_slope, v1 = r->value, s1 = r->l_slope;
  float u = time - l->time;
  float i = 1.0f / (r->time - l->time);
  float u2 = u * u, u3 = u2 * u, i2 = i * i, i3 = i2 * i;
  // With flat slopes, keys (0, 0) and (10, 1) at time 5 give 0.75 - 0.25 = 0.5.
  return (2 * u3 * i3 - 3 * u2 * i2 + 1) * v0 + (3 * u2 * i2 - 2 * u3 * i3) * v1 +
         (u3 * i2 - 2 * u2 * i + u) * s0 + (u3 * i2 - u2 * i) * s1;
}

// Slopes per second with key times in frames at 60 frames per second.
float calc_hermite_spline_si(const FCKEY* l, const FCKEY* r, float time) {
  float span = r->time - l->time;
  float t = (time - l->time) / span;
  float t2 = t * t, t3 = t2 * t;
  // The span times 1/60 turns a slope per second into a change over the segment: 30 frames at
  // slope 2 give 1.
  return (2 * t3 - 3 * t2 + 1) * l->value + (3 * t2 - 2 * t3) * r->value +
         ((t3 - 2 * t2 + t) * l->r_slope + (t3 - t2) * r->l_slope) * span * 0.016666668f;
}

float calc_fc_spline(const FCDATA* data, float time) {
  return evaluate<calc_hermite_spline_maya>(data, time);
}

float calc_fc_spline_si(const FCDATA* data, float time) {
  return evaluate<calc_hermite_spline_si>(data, time);
}
