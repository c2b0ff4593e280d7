// Anti-air burst fields: one flak emitter fed a new burst at a random point
// of a fixed box every 1 to 7 whole frames until the field is closed.
#include "core/pause.h"
#include "core/random.h"
#include "effect/exp_int.h"

namespace {

struct EfcAntiairProp {
  EfcSmokeType smk_type;
  float gen_range_x[2], gen_range_y[2], gen_range_z[2];
  float gen_frame[2];
};

const EfcAntiairProp antiair_prop_tbl[EFC_ANTIAIR_TYPE_MAX] = {
    {EFC_SMOKE_TYPE_ANTIAIR, {-50, 50}, {0, 50}, {0, 0}, {1, 7}},
    {EFC_SMOKE_TYPE_ANTIAIR, {-5000, 5000}, {2000, 5000}, {-5000, -5000}, {1, 7}},
    {EFC_SMOKE_TYPE_ANTIAIR, {-5000, 5000}, {2000, 5000}, {-5000, -5000}, {1, 7}},
};

Vector3f burst_point(const EfcAntiairProp& pr) {
  return Vector3f(expx::randf(pr.gen_range_x), expx::randf(pr.gen_range_y), expx::randf(pr.gen_range_z));
}

float next_gap(const EfcAntiairProp& pr) { return float(prj_calib_rand(int(pr.gen_frame[0]), int(pr.gen_frame[1]))); }

void advance(EfcAntiairBlock& p) {
  p.frame += get_global_time_ratio();
  p.frame_int = u32(p.frame);
}

void ctrl_antiair(Effect* e) {
  EfcAntiairBlock& p = e->param.antiair;
  const EfcAntiairProp& pr = antiair_prop_tbl[p.type];
  // At or past the due frame: a time ratio above 1 may step over it.
  if (float(p.frame_int) >= p.next_gen_frame) {
    const Vector3f at = burst_point(pr);
    EfcSmokeParam sp{};
    sp.pos = &at;
    if (p.efhd_smk) exp_smoke().update(p.efhd_smk, &sp, 1);
    p.next_gen_frame += next_gap(pr);
  }
  advance(p);
}

void dest_antiair(Effect* e) { expx::del_imm(e->param.antiair.efhd_smk); }

}  // namespace

EfHd efc_set_antiair(int type) {
  if (type < 0 || type >= EFC_ANTIAIR_TYPE_MAX) return nullptr;
  Effect* e = efc_alloc_effect_buffer();
  if (!e) return nullptr;
  e->flag |= EFC_FLAG_SUICIDE;
  e->kind = 17;
  e->type = 0;
  e->ctrl = ctrl_antiair;
  e->dest = dest_antiair;
  EfcAntiairBlock& p = e->param.antiair;
  const EfcAntiairProp& pr = antiair_prop_tbl[type];
  p.type = type;
  p.frame = 0;
  p.next_gen_frame = 0;
  const Vector3f at = burst_point(pr);
  EfcSmokeParam sp{};
  sp.pos = &at;
  p.efhd_smk = expx::create(pr.smk_type, &sp, 1);
  p.next_gen_frame = next_gap(pr);
  advance(p);
  return efc_get_handle(e);
}
