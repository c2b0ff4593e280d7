// The effect manager: every transient effect of the 3D world is one record
// of one list, run by the effect task (control type 0) and the 'EOSO' task
// (control type 1, the model-object effects). Also the services the renderer
// calls (cloud shadow, particle hook).
#pragma once
#include <cstddef>

#include "core/task.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/object.h"

typedef u32 OSOID;
typedef u32 OSONAME;

// A checked effect handle: a slot of the record pool and its generation.
// A handle of a record that was erased (its slot maybe reused) reads as null.
struct EfHd {
  u32 id = 0;
  constexpr EfHd() = default;
  constexpr EfHd(std::nullptr_t) {}
  constexpr explicit EfHd(u32 v) : id(v) {}
  explicit operator bool() const { return id != 0; }
  bool operator==(const EfHd& o) const { return id == o.id; }
  bool operator!=(const EfHd& o) const { return id != o.id; }
};

enum : u32 {
  EFC_FLAG_OPEN = 1u << 0,
  EFC_FLAG_ACTIVE = 1u << 1,
  EFC_FLAG_FINISHED = 1u << 2,
  EFC_FLAG_CLOSE = 1u << 3,
  EFC_FLAG_SUICIDE = 1u << 4,
  EFC_FLAG_SUSPEND = 1u << 5,
};

enum EfcRelMatIndex {
  EFC_RELMAT_NONE = -1,
  EFC_RELMAT_CAMERA = 0,
  EFC_RELMAT_BASEMAT = 1,
  EFC_RELMAT_PLAYER1 = 2,
  EFC_RELMAT_PLAYER2 = 3,
  EFC_RELMAT_00 = 8,
  EFC_RELMAT_01 = 9,
  EFC_RELMAT_02 = 10,
  EFC_RELMAT_03 = 11,
  EFC_RELMAT_MAX = 12,
};

struct tag_EfcRelMat {
  Matrix4f mat;
  Matrix4f inv_mat;
};
typedef tag_EfcRelMat EfcRelMat;

// Model-object effect flag bits (kinds 21 and 22).
enum : u32 {
  EFC_OSO_NO_KALDER = 1u << 0,
  EFC_OSO_SUICIDE = 1u << 1,
  EFC_OSO_CULL_CENTER = 1u << 2,
  EFC_OSO_FOREGROUND = 1u << 3,
  EFC_OSO_PAUSE_DYNAMICS = 1u << 4,
  EFC_OSO_NO_DISP = 1u << 5,
  EFC_OSO_RELMOVE = 1u << 6,
};
typedef u32 EfcOsoFlag;
enum : u32 { EFC_OSO_STAT_IS_START_DYNAMICS = 1u << 0 };
typedef u32 EfcOsoStat;

enum : u32 { EFC_EXP_STAT_MATRIX = 1u << 0 };
enum : u32 {
  EFC_SMOKE_NO_DISP = 1u << 0,
  EFC_SMOKE_REL2BASE = 1u << 1,
  EFC_SMOKE_NO_KALDER = 1u << 2,
  EFC_SMOKE_NO_GEN = 1u << 3,
};
enum : u32 { EFC_IMPACT_MATRIX = 1u << 0, EFC_IMPACT_NO_GEN = 1u << 1, EFC_IMPACT_DISTSCL = 1u << 2 };

struct EfcExpSmoke {
  EfHd hd;
  Vector3f pos, ofs, vec, rot;
};

#define EFC_EXP_COMMON \
  u32 stat;            \
  i32 type;            \
  i32 stage;           \
  Vector3f pos, spd;   \
  Matrix4f mat

struct EfcExpCommon {
  EFC_EXP_COMMON;
};
struct EfcExpOso {
  EFC_EXP_COMMON;
  OSOID oso_id[3];
  i32 wait[3];
  float ofs[2][2];
  EfcExpSmoke smk[3];
  EfHd efhd_ref;
};
struct EfcExpAc {
  EFC_EXP_COMMON;
  EfcExpSmoke smk[3];
  EfHd efhd_bsmk, efhd_fire, efhd_sprk, efhd_blgt, efhd_nova, efhd_fire2, efhd_ref;
  Vector3f bsmk_pos[12], bsmk_rot[12];
  float bsmk_scl[12];
  float frame, pre_frame;
  i32 bsmk_step, blgt_step;
};
struct EfcExpBurst {
  EFC_EXP_COMMON;
  EfHd efhd_fire, efhd_sprk, efhd_blgt, efhd_nova;
  float frame, pre_frame, alpha;
  bool is_hit;
};
#undef EFC_EXP_COMMON

struct EfcOsoMslFire {
  OSOID oso_id;
  Vector3f pos, rot, scl;
  float alpha;
  OSONAME oso, oso_alpha;
};
struct EfcOsoBoost {
  OSOID oso_id[4];
  float ratio, boost_ratio;
  Matrix4f mat;
  Vector3f ofs;
  bool display;
  Vector3f scl;
  float scale;
};
struct EfcOsoSw {
  OSOID oso_id;
  Matrix4f mat;
};
struct EfcSmokeBlock {
  i32 type, rel_mat, smk_no;
  Vector3f pos, vel;
  float alpha;
  Matrix4f mat;
  u32 flag;
  float scl[2];
};
struct EfcOsoEmyBoost {
  OSOID oso_id[2];
  Matrix4f mat;
  Vector3f ofs, scl;
};
struct EfcCloudBlock {
  i32 type, rel_mat, id;
  Vector3f pos;
  float base_alpha;
};
struct EfcOsoMuzzle {
  OSOID oso_id;
  Matrix4f mat;
  Vector3f ofs;
  float scl;
  bool display;
};
struct EfcOsoSp {
  OSOID oso_id;
  float ratio;
  Matrix4f mat;
  bool is_game_mode;
};
struct EfcOsoAirstorm {
  OSOID oso_id;
  float ratio;
};
struct EfcExprefBlock {
  i32 type, rel_mat, id;
  Vector3f pos;
  Matrix4f mat;
  Vector3f scl;
  float life;
  EfHd* efhd_ptr;
};
struct EfcOsoPosOnly {
  OSOID oso_id;
  Vector3f pos;
};
struct EfcImpactBlock {
  OSOID oso_id;
  Vector3f pos, dir;
  Matrix4f mat;
  i32 type;
  EfHd efhd_spl, efhd_clmn, efhd_bh, efhd_spk, efhd_spk_blur;
  EfHd* efhd_ptr;
  u32 flag;
};
struct EfcAntiairBlock {
  i32 type;
  float frame;
  u32 frame_int;
  float next_gen_frame;
  EfHd efhd_smk;
};
struct EfcOsoCvBackrush {
  OSOID oso_id;
  Matrix4f mat;
};
struct EfcOsoMat {
  OSOID oso_id;
  Matrix4f mat;
  float alpha, speed;
  EfcOsoFlag flag;
  EfcOsoStat stat;
  i32 stage;
};
struct EfcOsoPos {
  OSOID oso_id;
  Vector3f pos;
  float alpha, speed;
  EfcOsoFlag flag;
  EfcOsoStat stat;
  i32 stage;
};

union EffectParam {
  EfcExpCommon exp_common;
  EfcExpOso exp_oso;
  EfcExpAc exp_ac;
  EfcExpBurst exp_burst;
  EfcOsoMslFire oso_msl_fire;
  EfcOsoBoost oso_boost;
  EfcOsoSw oso_sw;
  EfcSmokeBlock smoke;
  EfcOsoEmyBoost oso_emy_boost;
  EfcCloudBlock cloud;
  EfcOsoMuzzle oso_muzzle;
  EfcOsoSp oso_sp;
  EfcOsoAirstorm oso_airstorm;
  EfcExprefBlock expref;
  EfcOsoPosOnly oso_sunset, oso_aurora, oso_sandstorm;
  EfcImpactBlock impact;
  EfcAntiairBlock antiair;
  EfcOsoCvBackrush oso_cv_backrush;
  EfcOsoMat oso_mat;
  EfcOsoPos oso_pos;
  EffectParam() {}
};

struct Effect;
typedef void (*EfcFunc)(Effect* e);

struct Effect {
  u32 flag;
  i32 kind;
  i32 type;  // 0 the effect task runs ctrl, 1 the 'EOSO' task
  i32 count;
  void* init;
  EfcFunc ctrl, dest, disp;
  EffectParam param;
};

struct PtclContext;
enum { EFC_PTCL_TYPE_MAX = 8 };

struct EffectRecords;  // the pooled list, private to the manager
struct EffectWork {
  u32 flag;
  EffectRecords* list;
  i32 list_count;
  i32 count;
  EfcRelMat rel_mat[EFC_RELMAT_MAX];
  float base_speed;
  PtclContext* ctxt[EFC_PTCL_TYPE_MAX];
  Vector2f uv_data[EFC_PTCL_TYPE_MAX][2][4];
  Vector2f* uv[EFC_PTCL_TYPE_MAX][2];
};

// The 'EOSO' task's user id.
constexpr u32 EFC_OSO_TASK_UID = fourcc("EOSO");

// ---- Tasks.
THD entry_task_effect(u32 attr);
THD entry_task_oso_effect(u32 attr);
// The running manager's work, null while the task is off.
EffectWork* efc_get_work();

// ---- Records and handles.
Effect* efc_alloc_effect_buffer();
void efc_release_effect_buffer(Effect* e);
// The handle of a listed record, and the record of a live handle (null when stale).
EfHd efc_get_handle(const Effect* e);
Effect* efc_get_effect(EfHd h);
void efc_close(EfHd& h);
bool efc_is_finished(EfHd h);
void efc_set_suspend(EfHd h, bool sw);
bool efc_is_suspend(EfHd h);
void efc_exec_ctrl_effect(EfHd h);
void efc_update_param(EfHd h, int* ip, float* fp, Matrix4f* mp);
// The form with four pointers (what each one points at depends on the kind).
void efc_update_param(EfHd h, void* const* p);

// ---- Relative frames and speed.
int efc_set_relative_matrix(int i, const Matrix4f* m);
EfcRelMat* efc_get_relative_matrix(int i);
void efc_set_base_speed(float s);
float efc_get_base_speed();
int delete_all_effect(int mask);

// ---- Renderer services (effect/cloud_shadow).
// Binds the projected cloud shadow (texture unit 8, program matrix 3) while
// task 'SDCL' runs and has a live texture.
void bind_cloud_shadow();
void unbind_cloud_shadow();
// Opens task 'SDCL' (priority 6, runs while paused).
void entry_task_cloud_shadow(u32 attr = 0);
// True for the object sets whose objects receive the cloud shadow.
bool check_objset_cloud_shadow(int set);

// ---- Model-object effects (stage-object models of set 2 run by 'EOSO').
constexpr OSONAME efc_oso_name(u32 object, u32 node = 0) { return (2u << 24) | (object << 16) | node; }

EfHd efc_set_oso_msl_fire(OSONAME oso, OSONAME oso_alpha, const Vector3f& pos, const Vector3f& rot,
                          const Vector3f& scl, float alpha);
EfHd efc_set_oso_msl_fire(const Vector3f& pos, const Vector3f& rot, const Vector3f& scl, float alpha);
EfHd efc_set_oso_boost(const Matrix4f& mat, float ratio, const float* ofs, const float* scl);
EfHd efc_set_oso_sw(const Matrix4f& mat);
EfHd efc_set_oso_emy_boost(const Matrix4f& mat, const float* ofs, const float* scl);
EfHd efc_set_oso_muzzle(const Matrix4f* mat, const Vector3f* ofs, float scl);
EfHd efc_set_oso_muzzle(const Vector3f* ofs, float scl);
EfHd efc_set_oso_splash(const Matrix4f& mat, float ratio, bool is_game_mode);
EfHd efc_set_oso_airstorm(float ratio);
EfHd efc_set_oso_aurora(const Vector3f* pos);
EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag);
EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, i32 stage);
EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, ObjPriority prio);
EfHd efc_set_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, i32 stage, ObjPriority prio);
EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag);
EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag, i32 stage);
EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag, ObjPriority prio);
EfHd efc_set_oso_pos(OSONAME oso, const Vector3f* pos, const EfcOsoFlag* flag, i32 stage, ObjPriority prio);

// The boost flame's pose, in the model order 3, 0, 2, 1.
struct EfcBoostPose {
  Matrix4f mat[4];
  float alpha[4];
  float len;
};
void efc_calc_oso_boost(const EfcOsoBoost& p, EfcBoostPose* out);
// The animation speed factor of a model effect: 1, or 1 / the global time
// ratio with no_kalder. False when the ratio is too small to divide by: the
// speed is then left as it is.
bool efc_oso_time_factor(EfcOsoFlag flag, float* g);
