// What the explosion, impact and anti-air modules share: the property record
// types, the angle tables, the smoke calls (replaceable, so a test can record
// the composition) and the small geometric helpers of their set-ups.
#pragma once
#include <initializer_list>

#include "core/vecmath.h"
#include "effect/effect.h"
#include "effect/explosion.h"
#include "effect/smoke.h"

struct EfcExplosionCommonProp {
  float fr_pos_max[3];
  float fr_vel_max[3];
  float resist;
  float g;
  float scale;
};

enum : u32 { EFC_EXP_AC_PROP_BIAS = 1u << 0 };
typedef u32 EfcExpAcPropFlag;

struct EfcExplosionAcProp {
  EfcExplosionCommonProp cmn_prop;
  i32 bsmk_num;
  float bsmk_vel_minmax[2];
  i32 fire_num;
  float fire_vel_minmax[2];
  i32 sprk_num;
  float sprk_vel_minmax[2];
  i32 fire2_num;
  float fire2_vel_minmax[2];
  float fire2_diff_max;
  float frag_init_scl_minmax[2];
  float frag_ctrl_scl_minmax[2];
  float frag_init_vel_scale, frag_ctrl_vel_scale, frag_start_frame, frag_end_frame, frag_rot_max,
      frag_ctrl_vel_scale2;
  i32 frag_num;
  EfcExpAcPropFlag flag;
};

struct EfcExplosionBatfirePropSub {
  float frm;  // negative ends the list
  i32 num;
  float pos[2], vel[2], scl[2];
};
struct EfcExplosionBatfireProp {
  const EfcExplosionBatfirePropSub* bsmk;
  const EfcExplosionBatfirePropSub* blgt;
};

struct EfcExplosionColumnProp {
  EfcExplosionCommonProp cmn_prop;
  OSONAME oso;
  float clmn_scale[3];
  float fire_scale[2];
  float blgt_scale[2];
};

// The smoke types of the roles of an aircraft-like explosion.
struct ExpAcSmkTypeTbl {
  EfcSmokeType bsmk, fire2, fire, spark, blgt, nova, frgfire, frgsmk;
};

struct ExpFuncTbl {
  bool (*init)(Effect* e);
  EfcFunc ctrl, disp, dest;
};

extern const ExpFuncTbl exp_func_tbl[EFC_EXPLOSION_TYPE_MAX];
extern const void* const explosion_prop_tbl[EFC_EXPLOSION_TYPE_MAX];
extern const EfcExplosionAcProp explosion_prop_exp_aa, explosion_prop_exp_ac, explosion_prop_exp_ac2,
    explosion_prop_exp_ac3, explosion_prop_exp_grd, explosion_prop_exp_grd2, explosion_prop_exp_grd3,
    explosion_prop_exp_glitz00, explosion_prop_exp_glitz01, explosion_prop_exp_burst00;
extern const EfcExplosionCommonProp explosion_prop_exp;
extern const EfcExplosionBatfireProp explosion_prop_exp_batfire;
extern const EfcExplosionColumnProp explosion_prop_exp_sand00, explosion_prop_exp_sand01,
    explosion_prop_exp_water00, explosion_prop_exp_water01;

// List n (index n - 1) holds n ranges (first end, second end), radians.
struct ExpAngRange {
  float a[2];
};
extern const ExpAngRange* const ang_tbl[8];
extern const ExpAngRange* const ang_grd_tbl[8];

// The families' functions, by the names of the kind table.
bool init_exp(Effect* e);
bool init_exp2(Effect* e);
bool init_exp3(Effect* e);
bool init_exp4(Effect* e);
void ctrl_exp(Effect* e);
void ctrl_exp2(Effect* e);
void ctrl_exp3(Effect* e);
void ctrl_exp4(Effect* e);
void disp_exp_common(Effect* e);
void dest_exp_common(Effect* e);
bool init_exp_ac(Effect* e);
void ctrl_exp_ac(Effect* e);
void dest_exp_ac(Effect* e);
bool init_exp_aa(Effect* e);
void ctrl_exp_aa(Effect* e);
bool init_exp_grd(Effect* e);
void ctrl_exp_grd(Effect* e);
void dest_exp_grd(Effect* e);
bool init_exp_batfire(Effect* e);
void ctrl_exp_batfire(Effect* e);
void dest_exp_batfire(Effect* e);
bool init_exp_column(Effect* e);
void ctrl_exp_column(Effect* e);
void dest_exp_column(Effect* e);
bool init_exp_glitz(Effect* e);
void ctrl_exp_glitz(Effect* e);
bool init_exp_burst(Effect* e);
void ctrl_exp_burst(Effect* e);
void dest_exp_burst(Effect* e);
void disp_exp_none(Effect* e);

// The smoke calls every explosion, impact and anti-air field goes through.
struct ExpSmokeCalls {
  EfHd (*create)(EfcSmokeType type, EfcRelMatIndex rel, const EfcSmokeParam* p, int num);
  bool (*update)(EfHd h, const EfcSmokeParam* p, int num);
  bool (*del)(EfHd h, bool b_imm);
  bool (*set_inertia)(EfHd h, const Vector3f* v);
  void (*set_alpha)(EfHd h, float a);
  bool (*base_speed_enable)(EfHd h, bool sw);
};
// Null puts the real smoke system back.
void efc_explosion_set_smoke_calls(const ExpSmokeCalls* calls);
const ExpSmokeCalls& exp_smoke();

namespace expx {

constexpr float kMinTimeRatio = 1e-6f;

// Up to n smoke parameter sets with their own storage; fields not given stay
// null. The sets point into the buffer itself, so it is neither copied nor moved.
template <int N>
struct SetBuf {
  EfcSmokeParam p[N];
  Vector3f pos[N], vel[N];
  Vector2f scl[N];
  float alpha[N];
  int n = 0;
  SetBuf() {
    for (EfcSmokeParam& x : p) x = EfcSmokeParam{};
  }
  SetBuf(const SetBuf&) = delete;
  SetBuf& operator=(const SetBuf&) = delete;
  EfcSmokeParam& add() { return p[n++]; }
  void set_pos(int i, const Vector3f& v) { pos[i] = v, p[i].pos = &pos[i]; }
  void set_vel(int i, const Vector3f& v) { vel[i] = v, p[i].vel = &vel[i]; }
  void set_scl(int i, const Vector2f& v) { scl[i] = v, p[i].scl = &scl[i]; }
  void set_alpha(int i, float a) { alpha[i] = a, p[i].alpha = &alpha[i]; }
  // {position, velocity, scale}; a null velocity is left out.
  void push(const Vector3f& at, const Vector3f* v, const Vector2f& s) {
    const int i = n;
    add();
    set_pos(i, at);
    if (v) set_vel(i, *v);
    set_scl(i, s);
  }
};

inline EfHd create(EfcSmokeType t, const EfcSmokeParam* p, int n) {
  return exp_smoke().create(t, EFC_RELMAT_NONE, p, n);
}
inline void del_imm(EfHd h) {
  if (h) exp_smoke().del(h, true);
}
inline void inertia(EfHd h, const Vector3f& v) {
  if (h) exp_smoke().set_inertia(h, &v);
}
bool all_finished(std::initializer_list<EfHd> hs);

float randf(const float mm[2]);
Vector3f normal(Vector3f v);
// The rotation part of m applied to v.
Vector3f rotate(const Matrix4f& m, const Vector3f& v);
// (0, 0, -1) turned about X by x, then about Y by y (a unit matrix, Y then X).
Vector3f dir_yx(float x, float y);
// The relative-move speed of effects for a stage (negative: the current stage's).
Vector3f relmove_speed(i32 stage);
// u / t, zero when t is too small to divide by (a stopped clock).
Vector3f per_ratio(const Vector3f& u, float t);
// The switching camera's position and inverse view matrix.
void switching_view(Vector3f* pc, Matrix4f* inv);
bool whole_changed(float pre, float now);

}  // namespace expx

// The shared steps of the aircraft-like families (aircraft, anti-aircraft,
// glitz, ground).
namespace expx {

struct AcView {
  const EfcExplosionAcProp* prop;
  float s;
  Vector2f S;
  Vector3f p0, pc, d;
  Matrix4f m;  // the switching camera's inverse view
};
// Record kind 18, suicide, the relative-move drift into pos, the camera.
AcView ac_prelude(Effect* e);
// Stream i's angle as (cos a, sin a).
struct AcAngles {
  float c[12], s[12];
};
void ac_fire2(Effect* e, const AcView& v, const AcAngles& a, EfcSmokeType type);
// Returns the last fire's camera-space velocity (zero without fire). The
// anti-aircraft fire has no scale factor and is made even without sets; the
// ground fire rises (z 2 before normalising).
Vector3f ac_fire(Effect* e, const AcView& v, EfcSmokeType type, bool aa, bool ground);
void ac_sparks(Effect* e, const AcView& v, const Vector3f& fire_v, EfcSmokeType type);
EfHd ac_one(EfcSmokeType type, const Vector3f& at, const Vector2f& s);
void ac_shell(Effect* e);
void ac_flash(const AcView& v);
// Control steps 1 to 5 (finish test, drift, inertia, puffs); false when finished.
enum class AcCtrl { AIRCRAFT, GLITZ, GROUND };
bool ac_ctrl_head(Effect* e, AcCtrl kind, float* t, Vector3f* u);
void ac_frame_step(Effect* e, float t);

}  // namespace expx
