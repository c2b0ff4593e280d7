// Effect services the renderer and the stage world call. The effects are not
// built yet: the cloud shadow is never active, the particle hook draws
// nothing, and every effect creation answers 0 (not created), so callers try
// again on a later frame and hold no handle.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

// Binds the projected cloud shadow (texture unit 8, program matrix 3) when active.
void bind_cloud_shadow();
void unbind_cloud_shadow();
// The per-frame particle hook of the particle pass.
void particle_exec();
// Opens the cloud-shadow task (no shadow is cast yet: nothing is opened).
void entry_task_cloud_shadow();
// True for the object sets whose objects receive the cloud shadow.
bool check_objset_cloud_shadow(int set);

// ---- Least of the effect services the aircraft model calls; the effect
// manager and the particle builders fill them.
#include "core/prjutil.h"
#include "core/vecmath.h"
#include "render/object.h"

// Effect handle: slot + generation, 0 none.
typedef u32 EfHd;

enum EfcPtclType : i32 {
  EFC_PTCL_TYPE_LASER,
  EFC_PTCL_TYPE_LASER_GLOW,
  EFC_PTCL_TYPE_LIGHT_R,
  EFC_PTCL_TYPE_LIGHT_G,
  EFC_PTCL_TYPE_LIGHT_W,
  EFC_PTCL_TYPE_FLASH,
};
// A camera-facing line from st to en of half-width size (view space).
void efc_put_billboard_line(EfcPtclType t, Vector2f** uv, Vector3f* st, Vector3f* en, COLORV* col, float size,
                            ObjPriority prio);
// Created without an effect of the service (a light group).
constexpr EfHd EFHD_NOHANDLE = 0xFFFFFFFFu;

struct EfcOsoFlag {
  bool foreground, cull_center, pause_dynamics;
};
struct EfcSmokeParam {
  const Vector3f* pos;
  const Vector3f* vel;
  const float* alpha;
  const Matrix4f* mat;
  const Vector3f* scl;
  struct {
    bool no_gen;
  } flag;
};
struct EfcCloudParam {
  const Vector3f* pos;
  const float* base_alpha;
};
enum { EFC_RELMAT_NONE = 0 };
enum EfcSmokeType {
  EFC_SMOKE_TYPE_CHMSMK,
  EFC_SMOKE_TYPE_CHMFIRE,
  EFC_SMOKE_TYPE_ERPSMK,
  EFC_SMOKE_TYPE_UNDCLD,
  EFC_SMOKE_TYPE_SHIM_STG_VLC,
};
enum EfcCloudType {
  EFC_CLOUD_TYPE_STG_CLOUD,
  EFC_CLOUD_TYPE_STG_CLD02A,
  EFC_CLOUD_TYPE_STG_CLD02B,
  EFC_CLOUD_TYPE_CNCT_CLOUD,
  EFC_CLOUD_TYPE_CNCT_VALLEY,
};

void efc_close(EfHd h);
void efc_set_suspend(EfHd h, bool sw);
void efc_exec_ctrl_effect();
EfHd efc_set_oso_mat(u32 oso, const Matrix4f* mat, const EfcOsoFlag* flag);
EfHd efc_set_oso_pos(u32 oso, const Vector3f* pos, const EfcOsoFlag* flag);
EfHd efc_set_oso_aurora(const Vector3f* pos);
EfHd efc_set_oso_airstorm(float speed_ratio);
// The list form: entries 0 matrix, 1 position, 2 alpha, 3 speed (each may be null).
void efc_update_param(EfHd h, const void* const* params);
void efc_update_param(EfHd h, const Vector3f* pos, const float* alpha, const Matrix4f* mat);
EfHd efc_smoke_create(EfcSmokeType type, int relmat, const EfcSmokeParam* params, int num = 1);
void efc_smoke_update(EfHd h, const EfcSmokeParam* params, int num = 1);
void efc_smoke_set_inertia(EfHd h, const Vector3f* inr);
void efc_smoke_delete(EfHd h, bool imm);
EfHd efc_cloud_create(EfcCloudType type, int relmat, const Vector3f* pos, const float* base_alpha);
void efc_cloud_update(EfHd h, const EfcCloudParam* p);
void efc_cloud_set_matrix(EfHd h, const Matrix4f* m);
void efc_cloud_set_sw(EfHd h, bool sw);
void efc_cloud_delete(EfHd h);
void efc_put_billboard_particle(EfcPtclType type, const Vector3f* pos, const float color[4], const Vector2f* scl,
                                float rot, u8 prio);

// A lens-flare request for one frame.
struct LfReq {
  Vector3f pos;
  float alpha, scale, scl2d, filter_scl3d;
};
void efc_lensflare_init_request(LfReq* req);
void efc_lensflare_calc_request(LfReq* req, const Vector3f* pos, const Vector3f* rot, float scl2d, float filter_scl3d,
                                float alpha, float scale);
bool efc_lensflare_set(int id, const LfReq* req);
