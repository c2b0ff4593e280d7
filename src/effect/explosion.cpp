// The explosion framework: the kind table, the spawn calls, the property rows
// of every family, the angle tables and the helpers the families share.
#include "effect/explosion.h"

#include <cmath>

#include "camera/camera.h"
#include "core/pause.h"
#include "core/random.h"
#include "effect/exp_int.h"

namespace {

int g_requests[EFC_EXPLOSION_TYPE_MAX];

// spawn counts before it checks the type, so this needs its own range test. Requests that later
// fail for lack of a record or in init are counted as well.
void count_request(EfcExplosionType type) {
  if (type >= 0 && type < EFC_EXPLOSION_TYPE_MAX) ++g_requests[type];
}

constexpr float kDeg = 3.14159265358979f / 180.0f;
// Converts degrees to radians at compile time. The bounds are a start and an end, not a minimum
// and a maximum: r(0, -45) runs downwards.
constexpr ExpAngRange r(float a, float b) { return ExpAngRange{{a * kDeg, b * kDeg}}; }

// The digit in each name is the number of sectors, and so the highest piece count the array can
// serve.
constexpr ExpAngRange kAng1[] = {r(-180, 180)};
constexpr ExpAngRange kAng2[] = {r(0, 180), r(0, -180)};
constexpr ExpAngRange kAng3[] = {r(-90, 30), r(30, 150), r(150, 270)};
constexpr ExpAngRange kAng4[] = {r(0, 90), r(90, 180), r(0, -90), r(-90, -180)};
// Five sectors of 72 degrees, starting at -162 so that one boundary falls on -90; the last ends at
// 198, which is -162 again after a full turn.
constexpr ExpAngRange kAng5[] = {r(-162, -90), r(-90, -18), r(-18, 54), r(54, 126), r(126, 198)};
constexpr ExpAngRange kAng6[] = {r(-90, -30), r(-30, 30), r(30, 90), r(90, 150), r(150, 210), r(210, 270)};
constexpr ExpAngRange kAng7[] = {r(0, 45), r(45, 90), r(90, 135), r(0, -45), r(-45, -90), r(-90, -135), r(-135, -180)};
constexpr ExpAngRange kAng8[] = {r(0, 45),   r(45, 90),   r(90, 135),   r(135, 180),
                                 r(0, -45), r(-45, -90), r(-90, -135), r(-135, -180)};

// Up to kGrd6 the sectors stay between 20 and 160 degrees, which keeps pieces away from the two
// horizontal ends.
constexpr ExpAngRange kGrd1[] = {r(20, 160)};
constexpr ExpAngRange kGrd2[] = {r(20, 90), r(90, 160)};
constexpr ExpAngRange kGrd3[] = {r(20, 60), r(60, 120), r(120, 160)};
constexpr ExpAngRange kGrd4[] = {r(20, 45), r(45, 90), r(90, 135), r(135, 160)};
// Inner bounds fall on multiples of 180 / 5 = 36, and the outer two are trimmed to 20 and 160, so
// the end sectors are only 16 degrees wide.
constexpr ExpAngRange kGrd5[] = {r(20, 36), r(36, 72), r(72, 108), r(108, 144), r(144, 160)};
constexpr ExpAngRange kGrd6[] = {r(20, 30), r(30, 60), r(60, 90), r(90, 120), r(120, 150), r(150, 160)};
constexpr ExpAngRange kGrd7[] = {r(10, 22.5f),  r(22.5f, 45),    r(45, 67.5f), r(90, 112.5f),
                                 r(112.5f, 135), r(135, 157.5f), r(157.5f, 170)};
// Ranges repeat: indices 0 to 2 share 10 to 30 degrees and 3 to 7 share 30 to 80, so a different
// index does not mean a different sector.
constexpr ExpAngRange kGrd8[] = {r(10, 30), r(10, 30), r(10, 30), r(30, 80),
                                 r(30, 80), r(30, 80), r(30, 80), r(30, 80)};

// Every model explosion reads only g of its row.
constexpr EfcExplosionCommonProp kModelProp = {{30, 30, 30}, {0.5f, 1, 0.5f}, 4, 9.8f, 1};

// The aircraft row and its variants (only the named fields differ).
constexpr EfcExplosionAcProp ac_row(float vx, float vy, float vz, float resist, float scale, int bsmk, int fire2,
                                    float frag_end, int frag_num) {
  // Filled by position, so the values must follow the field order of EfcExplosionAcProp. Moving a
  // field there would shift numbers here, often without a compile error.
  return EfcExplosionAcProp{{{30, 30, 30}, {vx, vy, vz}, resist, 0.2f, scale},
                            bsmk,
                            {0.05f, 0.05f},
                            1,
                            {0.01f, 0.01f},
                            3,
                            {0.01f, 0.01f},
                            fire2,
                            {0.03f, 0.03f},
                            3,
                            {1, 1},
                            {0.5f, 0.9f},
                            1,
                            11,
                            3,
                            frag_end,
                            0.3f,
                            0.05f,
                            frag_num,
                            0};
}
// p is a copy, so the row passed in keeps its own scale and flag.
constexpr EfcExplosionAcProp with_scale_flag(EfcExplosionAcProp p, float scale, u32 flag) {
  p.cmn_prop.scale = scale;
  p.flag = flag;
  return p;
}
constexpr EfcExplosionAcProp with_frag_num(EfcExplosionAcProp p, int n) {
  p.frag_num = n;
  return p;
}
// Starts from an aircraft row with no fragments and overwrites the fields in which the ground
// kinds differ.
constexpr EfcExplosionAcProp grd_row(float scale, int fire_num, float fire_vel, float ctrl_vel, float ctrl_vel2) {
  EfcExplosionAcProp p = ac_row(1, 1, 0.5f, 0.2f, scale, 8, 4, 7, 0);
  p.fire_num = fire_num;
  // Both ends of the range get the same value, so the fire velocity has no spread.
  p.fire_vel_minmax[0] = p.fire_vel_minmax[1] = fire_vel;
  p.frag_ctrl_vel_scale = ctrl_vel;
  p.frag_ctrl_vel_scale2 = ctrl_vel2;
  p.flag = EFC_EXP_AC_PROP_BIAS;
  return p;
}

// The property row holds only a pointer to this list and no length, so the closing entry with -1
// in its first field has to stay last.
constexpr EfcExplosionBatfirePropSub exp_batfire_bsmk[] = {
    {0, 5, {1, 1}, {1, 1}, {1, 1}},
    {2, 5, {1, 1}, {2, 2}, {1, 1}},
    {4, 5, {1, 1}, {3, 3}, {1, 1}},
    {-1, 0, {0, 0}, {0, 0}, {0, 0}},
};
constexpr EfcExplosionBatfirePropSub exp_batfire_blgt[] = {
    {0, 1, {1, 1}, {1, 1}, {1, 1}},
    {-1, 0, {0, 0}, {0, 0}, {0, 0}},
};

// Sand and water share these numbers and differ only in oso; big selects the larger pair of sizes
// and speeds, for example 2.4, 3.2, 2.4 in place of 0.5, 1, 0.5.
constexpr EfcExplosionColumnProp column_row(OSONAME oso, bool big) {
  return EfcExplosionColumnProp{{{30, 30, 30}, {1, 1, 0.5f}, 0.2f, 0.2f, 1},
                                oso,
                                {big ? 2.4f : 0.5f, big ? 3.2f : 1.0f, big ? 2.4f : 0.5f},
                                {big ? 2.0f : 1.0f, big ? 2.0f : 1.0f},
                                {big ? 8.0f : 2.0f, big ? 8.0f : 2.0f}};
}

// The order of the entries must match the members of ExpSmokeCalls.
const ExpSmokeCalls kRealSmoke = {
    [](EfcSmokeType t, EfcRelMatIndex rel, const EfcSmokeParam* p, int n) { return efc_smoke_create(t, rel, p, n); },
    [](EfHd h, const EfcSmokeParam* p, int n) { return efc_smoke_update(h, p, n); },
    efc_smoke_delete,
    efc_smoke_set_inertia,
    efc_smoke_set_alpha,
    efc_smoke_base_speed_enable,
};
// Explosion code reaches smoke through exp_smoke(), which reads this pointer, so one assignment
// redirects them all.
const ExpSmokeCalls* g_smoke = &kRealSmoke;

// Fills the common part first because init reads it, then copies the callbacks only when init has
// succeeded. An init that fails must therefore free whatever it created. type indexes the table
// unchecked; spawn has tested it.
bool fill_record(Effect* e, EfcExplosionType type, const Vector3f& pos, const Vector3f& spd, const Matrix4f* mat,
                 BaseRelmoveStage stage) {
  EfcExpCommon& c = e->param.exp_common;
  // Several types share one init, such as the three ground kinds, so the type has to be in the
  // record before init runs.
  c.type = type;
  c.stage = stage;
  c.pos = pos;
  c.spd = spd;
  c.mat.setIdentity();
  // The comma keeps both assignments under the if: without a matrix the identity stays and the
  // flag is not set.
  if (mat) c.mat = *mat, c.stat |= EFC_EXP_STAT_MATRIX;
  const ExpFuncTbl& f = exp_func_tbl[type];
  if (!f.init(e)) return false;
  e->ctrl = f.ctrl;
  e->disp = f.disp;
  e->dest = f.dest;
  return true;
}

// Every public spawn call ends here. The order is count, range check, allocate, fill; a failure in
// filling gives the record back, so a null result leaves nothing behind.
EfHd spawn(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd, const Matrix4f* mat,
           BaseRelmoveStage stage) {
  count_request(type);
  if (type < 0 || type >= EFC_EXPLOSION_TYPE_MAX) return nullptr;
  Effect* e = efc_alloc_effect_buffer();
  if (!e) return nullptr;
  if (!fill_record(e, type, pos, spd, mat, stage)) {
    efc_release_effect_buffer(e);
    return nullptr;
  }
  return efc_get_handle(e);
}

}  // namespace

// Index with the piece count minus one: ang_tbl[2] is the three-sector array. Array lengths are
// not stored, so with n pieces only entries 0 to n - 1 may be read.
const ExpAngRange* const ang_tbl[8] = {kAng1, kAng2, kAng3, kAng4, kAng5, kAng6, kAng7, kAng8};
const ExpAngRange* const ang_grd_tbl[8] = {kGrd1, kGrd2, kGrd3, kGrd4, kGrd5, kGrd6, kGrd7, kGrd8};

const EfcExplosionCommonProp explosion_prop_exp = kModelProp;
const EfcExplosionAcProp explosion_prop_exp_aa = ac_row(0.4f, 1, 1.2f, 0.1f, 0.6f, 4, 4, 12, 3);
const EfcExplosionAcProp explosion_prop_exp_ac = ac_row(1, 0.5f, 0.5f, 0.2f, 1, 4, 4, 7, 3);
const EfcExplosionAcProp explosion_prop_exp_ac2 = ac_row(1, 0.5f, 0.5f, 0.2f, 4, 8, 4, 7, 3);
// The three zeros leave this variant without black smoke, second fire or fragments.
const EfcExplosionAcProp explosion_prop_exp_ac3 = ac_row(1, 0.5f, 0.5f, 0.2f, 0.6f, 0, 0, 7, 0);
const EfcExplosionAcProp explosion_prop_exp_grd = grd_row(4, 5, 0.2f, 13, 0.05f);
const EfcExplosionAcProp explosion_prop_exp_grd2 = grd_row(2, 1, 0.01f, 11, 0.01f);
const EfcExplosionAcProp explosion_prop_exp_grd3 = grd_row(1, 1, 0.01f, 11, 0.01f);
// This row and the two below copy explosion_prop_exp_ac and so must stay after it: objects in one
// source file are initialized from top to bottom.
const EfcExplosionAcProp explosion_prop_exp_glitz00 = with_scale_flag(explosion_prop_exp_ac, 1, 0);
const EfcExplosionAcProp explosion_prop_exp_glitz01 = with_scale_flag(explosion_prop_exp_ac, 2, EFC_EXP_AC_PROP_BIAS);
const EfcExplosionAcProp explosion_prop_exp_burst00 = with_frag_num(explosion_prop_exp_ac, 0);
const EfcExplosionBatfireProp explosion_prop_exp_batfire = {exp_batfire_bsmk, exp_batfire_blgt};
const EfcExplosionColumnProp explosion_prop_exp_sand00 = column_row(0x02230000, false);
const EfcExplosionColumnProp explosion_prop_exp_sand01 = column_row(0x02230000, true);
const EfcExplosionColumnProp explosion_prop_exp_water00 = column_row(0x02240000, false);
const EfcExplosionColumnProp explosion_prop_exp_water01 = column_row(0x02240000, true);

// Indexed by EfcExplosionType, so the order must match the enum. The void pointers hide the row
// type: entry 11 is a batfire row and entry 12 a column row, and a reader must cast to the right
// one. A missing entry would compile and become null.
const void* const explosion_prop_tbl[EFC_EXPLOSION_TYPE_MAX] = {
    &explosion_prop_exp,        &explosion_prop_exp,        &explosion_prop_exp,
    &explosion_prop_exp,        &explosion_prop_exp_aa,     &explosion_prop_exp_ac,
    &explosion_prop_exp_ac2,    &explosion_prop_exp_ac3,    &explosion_prop_exp_grd,
    &explosion_prop_exp_grd2,   &explosion_prop_exp_grd3,   &explosion_prop_exp_batfire,
    &explosion_prop_exp_sand00, &explosion_prop_exp_sand01, &explosion_prop_exp_water00,
    &explosion_prop_exp_water01, &explosion_prop_exp_glitz00, &explosion_prop_exp_glitz01,
    &explosion_prop_exp_burst00,
};

// Same order as the enum, with init, ctrl, disp and dest in each row. The glitz kinds end in
// dest_exp_ac, so their init has to leave a record that this destroy can read.
const ExpFuncTbl exp_func_tbl[EFC_EXPLOSION_TYPE_MAX] = {
    {init_exp, ctrl_exp, disp_exp_common, dest_exp_common},
    {init_exp2, ctrl_exp2, disp_exp_common, dest_exp_common},
    {init_exp3, ctrl_exp3, disp_exp_common, dest_exp_common},
    {init_exp4, ctrl_exp4, disp_exp_common, dest_exp_common},
    {init_exp_aa, ctrl_exp_aa, disp_exp_none, dest_exp_ac},
    {init_exp_ac, ctrl_exp_ac, disp_exp_none, dest_exp_ac},
    {init_exp_ac, ctrl_exp_ac, disp_exp_none, dest_exp_ac},
    {init_exp_ac, ctrl_exp_ac, disp_exp_none, dest_exp_ac},
    {init_exp_grd, ctrl_exp_grd, disp_exp_none, dest_exp_grd},
    {init_exp_grd, ctrl_exp_grd, disp_exp_none, dest_exp_grd},
    {init_exp_grd, ctrl_exp_grd, disp_exp_none, dest_exp_grd},
    {init_exp_batfire, ctrl_exp_batfire, disp_exp_none, dest_exp_batfire},
    {init_exp_column, ctrl_exp_column, disp_exp_none, dest_exp_column},
    {init_exp_column, ctrl_exp_column, disp_exp_none, dest_exp_column},
    {init_exp_column, ctrl_exp_column, disp_exp_none, dest_exp_column},
    {init_exp_column, ctrl_exp_column, disp_exp_none, dest_exp_column},
    {init_exp_glitz, ctrl_exp_glitz, disp_exp_none, dest_exp_ac},
    {init_exp_glitz, ctrl_exp_glitz, disp_exp_none, dest_exp_ac},
    {init_exp_burst, ctrl_exp_burst, disp_exp_none, dest_exp_burst},
};

// Gives the kinds without drawing of their own a real function, so no disp slot in the table is
// null.
void disp_exp_none(Effect*) {}

// ---- Spawn calls.

EfHd efc_set_explosion(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd, BaseRelmoveStage stage) {
  return spawn(type, pos, spd, nullptr, stage);
}
EfHd efc_set_explosion(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd) {
  // A negative stage makes relmove_speed ask for the current stage's movement instead of a fixed
  // one.
  return spawn(type, pos, spd, nullptr, BaseRelmoveStage(-1));
}
EfHd efc_set_explosion(EfcExplosionType type, Vector3f* pos, Vector3f* spd, Matrix4f* mat, BaseRelmoveStage stage) {
  const Vector3f zero(0, 0, 0);
  // pos and spd are copied into the record, so the caller's vectors need not outlive the call.
  return spawn(type, pos ? *pos : zero, spd ? *spd : zero, mat, stage);
}
EfHd efc_set_explosion(EfcExplosionType type, Vector3f* pos, Vector3f* spd, Matrix4f* mat) {
  return efc_set_explosion(type, pos, spd, mat, BaseRelmoveStage(-1));
}

int efc_request_count_explosion(EfcExplosionType type) {
  return type >= 0 && type < EFC_EXPLOSION_TYPE_MAX ? g_requests[type] : 0;
}
void efc_clear_request_count_explosion() {
  for (int& n : g_requests) n = 0;
}

// ---- Shared pieces.

void efc_explosion_set_smoke_calls(const ExpSmokeCalls* calls) { g_smoke = calls ? calls : &kRealSmoke; }
const ExpSmokeCalls& exp_smoke() { return *g_smoke; }

namespace expx {

// Stops at the first handle still running; an empty list counts as finished.
bool all_finished(std::initializer_list<EfHd> hs) {
  for (EfHd h : hs)
    if (!efc_is_finished(h)) return false;
  return true;
}

float randf(const float mm[2]) { return prj_calib_randf(mm[0], mm[1]); }

// Works on a copy, so the caller's vector is unchanged. The input needs a length above zero to
// have a direction.
Vector3f normal(Vector3f v) {
  v.normalize();
  return v;
}

Vector3f rotate(const Matrix4f& m, const Vector3f& v) {
  Vector3f out;
  m.transform(v, &out);
  return out;
}

// With both angles 0 the result is (0, 0, -1), and half a turn in y alone gives (0, 0, 1).
// Swapping the two multiplications changes the result once both angles are non-zero.
Vector3f dir_yx(float x, float y) {
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(y);
  m.mul_rotate_x(x);
  return rotate(m, Vector3f(0, 0, -1));
}

Vector3f relmove_speed(i32 stage) {
  Vector3f u(0, 0, 0);
  if (stage < 0)
    get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, &u);
  else
    get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, BaseRelmoveStage(stage), &u);
  return u;
}

Vector3f per_ratio(const Vector3f& u, float t) {
  // Written as a negated comparison so that a NaN ratio also gives zero, since any comparison with
  // NaN is false. With an accepted t of 0.5, a speed of 2 becomes 4.
  if (!(t >= kMinTimeRatio)) return Vector3f(0, 0, 0);
  return Vector3f(u.x / t, u.y / t, u.z / t);
}

void switching_view(Vector3f* pc, Matrix4f* inv) {
  // Set before the push, so a refused camera leaves the origin and the identity instead of stale
  // values.
  pc->set(0, 0, 0);
  inv->setIdentity();
  // A refused push still takes a stack entry: pop in any case.
  if (push_camera(CAMERA_ID_SWITCHING)) {
    get_camera_position(pc);
    get_camera_inverse_matrix(inv);
  }
  pop_camera();
}

// The casts cut towards zero: 1.9 to 2.1 is a change and 2.1 to 2.9 is not, nor is -0.5 to 0.5, as
// both become 0. A jump over several whole numbers still reports one change.
bool whole_changed(float pre, float now) { return i32(pre) != i32(now); }

}  // namespace expx
