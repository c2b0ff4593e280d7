// Terrain impacts: a splash thrown along the hit direction, for some
// materials a back-hit puff and a rising column, or a spray of sparks that an
// owner can keep attached by feeding a matrix every frame.
#include <cmath>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/random.h"
#include "effect/exp_int.h"
#include "mode/game.h"

using namespace expx;

// One row per impact type. A negative type means that the row has no such part; init_impact tests
// for that before creating each one.
struct EfcImpactProp {
  OSONAME oso_name;
  i32 spl_type;
  i32 spl_max;
  // Speed range of each splash set, before spk_scale. There are 16 pairs, so spl_max must not go
  // above 16 although the set buffer is larger.
  float minmax[16][2];
  i32 clmn_type, bh_type, spk_type;
  i32 spk_max;
  float spk_trans_r, spk_init_mov, spk_sust_mov;
  float clmn_ofst[3];
  float spk_scale;
  // Factors for x and y of the hit direction after the matrix; z is kept.
  float spk_diradj[2];
  float spk_dist_range[2];
  float spk_dist_scl_max;
};

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSetMax = 48;

struct Ranges {
  float a[3][2];
};
constexpr Ranges kSandR = {{{1, 9}, {5, 12}, {11, 19}}};
constexpr Ranges kWideR = {{{1, 7}, {3, 10}, {7, 13}}};
constexpr Ranges kConcR = {{{1, 3}, {1, 2}, {1, 3}}};
constexpr Ranges kSparkR = {{{0.5f, 1.5f}, {0.5f, 1.5f}, {0.5f, 1.5f}}};

// A splash row: 12 sets in three groups of four ranges.
constexpr EfcImpactProp splash(EfcSmokeType spl, const Ranges& r, i32 bh, i32 clmn, float ofs_y, float scale) {
  EfcImpactProp p{};
  p.spl_type = spl;
  p.spl_max = 12;
  // Sets 0 to 3 take the first range, 4 to 7 the second and 8 to 11 the third: with kSandR, set 5
  // draws its speed from 5 to 12.
  for (int i = 0; i < 12; ++i) p.minmax[i][0] = r.a[i / 4][0], p.minmax[i][1] = r.a[i / 4][1];
  p.bh_type = bh;
  p.clmn_type = clmn;
  p.spk_type = -1;
  p.clmn_ofst[1] = ofs_y;
  p.spk_scale = scale;
  p.spk_diradj[0] = 0.05f, p.spk_diradj[1] = -0.05f;
  p.spk_dist_range[0] = 20, p.spk_dist_range[1] = 200;
  p.spk_dist_scl_max = 2;
  return p;
}
constexpr EfcImpactProp spray(i32 max, float trans_r, float sust, float adj_y, float scale) {
  // Starts from a splash row to take over the distance range and the x factor, then clears the
  // splash part.
  EfcImpactProp p = splash(EFC_SMOKE_TYPE_SPARK, kSparkR, -1, -1, 0, scale);
  p.spl_type = -1;
  p.spl_max = 0;
  for (auto& m : p.minmax) m[0] = m[1] = 0;
  p.spk_type = EFC_SMOKE_TYPE_SPARK_PTCL;
  p.spk_max = max;
  p.spk_trans_r = trans_r, p.spk_init_mov = 2, p.spk_sust_mov = sust;
  p.spk_diradj[1] = adj_y;
  return p;
}

constexpr i32 N = -1;
// Indexed directly by the impact type, so the rows must stay in the order of the enum.
const EfcImpactProp impact_prop_tbl[EFC_IMPACT_TYPE_MAX] = {
    splash(EFC_SMOKE_TYPE_SAND_SPLASH, kSandR, N, N, 0, 1),
    splash(EFC_SMOKE_TYPE_SAND_SPLASH, kSandR, N, N, 0, 2),
    splash(EFC_SMOKE_TYPE_WATER_SPLASH, kWideR, EFC_SMOKE_TYPE_WATER_BH, EFC_SMOKE_TYPE_WATER_COLUMN, -5, 1),
    splash(EFC_SMOKE_TYPE_WATER_SPLASH, kWideR, EFC_SMOKE_TYPE_WATER_BH, EFC_SMOKE_TYPE_WATER_COLUMN, -5, 2),
    splash(EFC_SMOKE_TYPE_SPARK, kSparkR, N, N, 0, 1),
    spray(15, 0.2f, 0.9f, -0.05f, 1),
    spray(5, 0.15f, 0.5f, -0.8f, 2),
    spray(5, 0.15f, 0.5f, -0.8f, 4),
    spray(15, 0.15f, 0.5f, -0.8f, 4.5f),
    splash(EFC_SMOKE_TYPE_ROCK_SPLASH, kWideR, N, N, 0, 1),
    splash(EFC_SMOKE_TYPE_DIRT_SPLASH, kWideR, EFC_SMOKE_TYPE_DIRT_BH, EFC_SMOKE_TYPE_DIRT_COLUMN, -3, 1),
    splash(EFC_SMOKE_TYPE_DIRT_SPLASH, kWideR, N, N, 0, 2),
    splash(EFC_SMOKE_TYPE_ICE_SPLASH, kWideR, N, N, 0, 1),
    splash(EFC_SMOKE_TYPE_ICE_SPLASH, kWideR, N, N, 0, 2),
    splash(EFC_SMOKE_TYPE_CONC_SPLASH, kConcR, EFC_SMOKE_TYPE_CONC_BH, EFC_SMOKE_TYPE_CONC_COLUMN, -5, 1),
    splash(EFC_SMOKE_TYPE_CONC_SPLASH, kConcR, N, N, -5, 2),
};

typedef SetBuf<kSetMax> ImpSets;

bool has_matrix(const EfcImpactBlock& p) { return (p.flag & EFC_IMPACT_MATRIX) != 0; }
u32 gen_flag(const EfcImpactBlock& p) { return (p.flag & EFC_IMPACT_NO_GEN) ? u32(EFC_SMOKE_NO_GEN) : 0u; }

// The spray: spk_max sparks around the adjusted hit direction, spk_trans_r x
// 180 degrees wide in one plane and spun by a random full turn about it.
void build_sparks(const EfcImpactBlock& p, const EfcImpactProp& pr, u32 flag, ImpSets* sets) {
  // The position is transformed as a point, with the translation, and the direction below as a
  // vector, by rotation only.
  Point3f gp(p.pos);
  p.mat.transform(gp, &gp);
  const Vector3f g(gp);
  Vector3f z;
  p.mat.transform(p.dir, &z);
  // Narrows the direction towards the z axis and turns its height round: (10, -10, -10) with
  // factors 0.05 and -0.05 becomes (0.5, 0.5, -10), and with -0.8 for y the height becomes 8.
  z.x *= pr.spk_diradj[0];
  z.y *= pr.spk_diradj[1];
  // Too short a direction has no elevation or heading: the spray takes 0 for both.
  float ang[2] = {0, 0};
  prj_calc_vector_angle(z, ang);
  float scale = pr.spk_scale;
  // Grows the sparks with camera distance so that far ones stay visible. With a range of 20 to 200
  // and a maximum of 2 the factor is 1 up to 20, 2 at 110 and 3 from 200 on. It also raises their
  // speed, since the velocity below uses the same scale.
  if (p.flag & EFC_IMPACT_DISTSCL) {
    Vector3f cam(0, 0, 0);
    get_camera_position(&cam);
    Vector3f dv = g;
    dv -= cam;
    const float dist = dv.length(), r0 = pr.spk_dist_range[0], r1 = pr.spk_dist_range[1];
    float f = 1;
    if (dist >= r1)
      f = 1 + pr.spk_dist_scl_max;
    else if (dist > r0)
      f = 1 + (1 - (r1 - dist) / (r1 - r0)) * pr.spk_dist_scl_max;
    scale *= f;
  }
  for (int i = 0; i < pr.spk_max && i < kSetMax; ++i) {
    // Tilt away from the axis, to either side: 0.2 gives 18 degrees at most each way.
    const float q = pr.spk_trans_r * kPi * (prj_randf() - 0.5f);
    const float r = prj_randf() * 2 * kPi;
    Matrix4f m;
    m.setIdentity();
    // The last rotation acts first on (0, 0, -1): tilt by q, spin by r about the axis, then
    // elevation and heading. The spin has to come between the tilt and the aiming, or the sparks
    // would not form a cone around the hit direction.
    m.mul_rotate_y(ang[1]);
    m.mul_rotate_x(ang[0]);
    m.mul_rotate_z(r);
    m.mul_rotate_x(q);
    const Vector3f w = rotate(m, Vector3f(0, 0, -1));
    Vector3f at = g;
    // Each spark starts up to spk_init_mov along its own path, so that they do not all leave from
    // one point.
    at.scaleAdd(prj_randf() * pr.spk_init_mov, w, at);
    Vector3f vel = w;
    vel.scale(prj_calib_randf(0.5f, 1) * pr.spk_sust_mov * scale);
    sets->push(at, &vel, Vector2f(scale, scale));
    // The index matches the set just pushed only because the caller hands over an empty buffer. No
    // matrix is set, as position and velocity are already in world space.
    sets->p[i].flag.w = flag;
  }
}

void init_impact(Effect* e) {
  EfcImpactBlock& p = e->param.impact;
  const EfcImpactProp& pr = impact_prop_tbl[p.type];
  const Vector2f S(pr.spk_scale, pr.spk_scale);
  const Vector3f v = normal(p.dir);
  ImpSets sets;
  for (int i = 0; i < pr.spl_max && i < kSetMax; ++i) {
    Vector3f vel = v;
    vel.scale(randf(pr.minmax[i]) * pr.spk_scale);
    sets.push(p.pos, &vel, S);
    // Set for every impact: without an owner's matrix it is the identity from start_impact, so the
    // position is then already the world one.
    sets.p[i].mat = &p.mat;
  }
  if (pr.spl_type >= 0 && sets.n) p.efhd_spl = create(EfcSmokeType(pr.spl_type), sets.p, sets.n);
  // A row without a splash still needs a set 0, which the puff and the column below fill in and
  // use. With a splash they reuse its first set.
  if (sets.n == 0) {
    sets.push(p.pos, nullptr, S);
    sets.p[0].mat = &p.mat;
  }
  if (pr.bh_type >= 0) {
    Vector3f at = p.pos;
    at += normal(v);
    Vector3f vel = v;
    // Almost no motion, but the vector still carries the hit direction.
    vel.scale(0.0001f);
    sets.set_pos(0, at);
    sets.set_vel(0, vel);
    p.efhd_bh = create(EfcSmokeType(pr.bh_type), sets.p, 1);
  }
  if (pr.clmn_type >= 0) {
    // If the row has a back-hit puff, set 0 has already been moved one unit along the hit
    // direction, and the column starts from there: for water that is the hit point, plus the unit,
    // less 5 in y.
    Vector3f at = sets.pos[0];
    at += Vector3f(pr.clmn_ofst[0], pr.clmn_ofst[1], pr.clmn_ofst[2]);
    sets.set_pos(0, at);
    p.efhd_clmn = create(EfcSmokeType(pr.clmn_type), sets.p, 1);
  }
  if (pr.spk_type < 0) return;
  ImpSets sparks;
  // Flag 0 and not gen_flag(): the first sparks are made even when the caller has asked for no
  // generation.
  build_sparks(p, pr, 0, &sparks);
  p.efhd_spk = create(EfcSmokeType(pr.spk_type), sparks.p, sparks.n);
  p.efhd_spk_blur = create(EFC_SMOKE_TYPE_SPARK_BLUR, sparks.p, sparks.n);
}

void ctrl_impact(Effect* e) {
  EfcImpactBlock& p = e->param.impact;
  if (all_finished({p.efhd_spl, p.efhd_clmn, p.efhd_bh, p.efhd_spk, p.efhd_spk_blur})) {
    e->flag |= EFC_FLAG_FINISHED;
    return;
  }
  Vector3f drift(0, 0, 0);
  // Without a matrix the impact belongs to the ground, so it drifts against the base speed in x
  // and z; y is left out. With a matrix the owner's motion is already in it and the drift stays 0.
  if (!has_matrix(p)) {
    Vector3f b(0, 0, 0);
    get_base_speed(&b);
    drift.set(-b.x, 0, -b.z);
    p.pos += drift;
  }
  Point3f at(p.pos);
  if (has_matrix(p)) p.mat.transform(at, &at);
  Matrix4f view;
  view.setIdentity();
  get_camera_matrix(&view);
  view.transform(at, &at);
  // The camera looks along negative z, so 0 or more is level with it or behind. The effect ends
  // there even if its smokes are still running.
  if (at.z >= 0) {  // not in front of the camera
    e->flag |= EFC_FLAG_FINISHED;
    return;
  }
  for (EfHd h : {p.efhd_spl, p.efhd_clmn, p.efhd_bh, p.efhd_spk, p.efhd_spk_blur}) inertia(h, drift);
  if (!has_matrix(p)) return;
  EfcSmokeParam sp{};
  sp.mat = &p.mat;
  // The matrix is passed on even when generation is off, so the existing parts stay attached to
  // the owner.
  sp.flag.w = gen_flag(p);
  for (EfHd h : {p.efhd_spl, p.efhd_clmn, p.efhd_bh})
    if (h) exp_smoke().update(h, &sp, 1);
  if (!p.efhd_spk && !p.efhd_spk_blur) return;
  const EfcImpactProp& pr = impact_prop_tbl[p.type];
  ImpSets sparks;
  // The spark sets are in world space, so they are built anew from the current matrix on each
  // call, with fresh random directions.
  build_sparks(p, pr, gen_flag(p), &sparks);
  for (EfHd h : {p.efhd_spk, p.efhd_spk_blur})
    if (h && sparks.n) exp_smoke().update(h, sparks.p, sparks.n);
}

void dest_impact(Effect* e) {
  EfcImpactBlock& p = e->param.impact;
  for (EfHd h : {p.efhd_spl, p.efhd_clmn, p.efhd_bh, p.efhd_spk, p.efhd_spk_blur}) del_imm(h);
  // Ended by itself: the owner learns it through its variable. A close by
  // the owner has already cleared it; a variable that now holds another
  // handle is not ours to clear.
  if (p.efhd_ptr && !(e->flag & EFC_FLAG_CLOSE) && *p.efhd_ptr == efc_get_handle(e)) *p.efhd_ptr = nullptr;
}

// Returns null for a type out of range or when no record is free. A non-null owner variable must
// outlive the effect, because dest_impact reads and may write it.
Effect* start_impact(EfcImpactType type, const EfcImpactParam& param, EfHd* owner) {
  if (type < 0 || type >= EFC_IMPACT_TYPE_MAX) return nullptr;
  Effect* e = efc_alloc_effect_buffer();
  if (!e) return nullptr;
  e->flag |= EFC_FLAG_SUICIDE;
  e->kind = 16;
  e->type = 0;
  EfcImpactBlock& p = e->param.impact;
  p.efhd_ptr = owner;
  p.type = type;
  p.flag = param.flag;
  p.pos = param.pos ? *param.pos : Vector3f(0, 0, 0);
  p.dir = param.dir ? *param.dir : Vector3f(0, 0, 0);
  p.mat.setIdentity();
  // A given matrix turns the flag on by itself. If the caller sets the flag but gives no matrix,
  // the identity is used and the impact does not drift.
  if (param.mat) p.mat = *param.mat, p.flag |= EFC_IMPACT_MATRIX;
  init_impact(e);
  e->ctrl = ctrl_impact;
  e->dest = dest_impact;
  return e;
}

}  // namespace

EfHd efc_set_impact(EfcImpactType type, const EfcImpactParam& param) {
  return efc_get_handle(start_impact(type, param, nullptr));
}

void efc_set_impact(EfcImpactType type, const EfcImpactParam& param, EfHd* hd) {
  if (!hd) return;
  // On failure the owner's variable keeps its old value. On success it is overwritten without
  // closing what it held, so the caller must deal with an earlier effect first.
  if (Effect* e = start_impact(type, param, hd)) *hd = efc_get_handle(e);
}
