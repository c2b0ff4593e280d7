// Effect services the renderer calls. The effects are not built yet: the
// cloud shadow is never active and the particle hook draws nothing.
#pragma once
#include "core/types.h"

// Binds the projected cloud shadow (texture unit 8, program matrix 3) when active.
void bind_cloud_shadow();
void unbind_cloud_shadow();
// The per-frame particle hook of the particle pass.
void particle_exec();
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
  EFC_PTCL_TYPE_LASER = 0,
  EFC_PTCL_TYPE_LASER_GLOW = 1,
};
// A camera-facing line from st to en of half-width size (view space).
void efc_put_billboard_line(EfcPtclType t, Vector2f** uv, Vector3f* st, Vector3f* en, COLORV* col, float size,
                            ObjPriority prio);

// ---- Least of the effect services the bullet pool calls; the effect manager,
// the smoke trails, the explosions and the terrain impacts fill them. Until
// then the creators answer null.
enum EfcRelMatIndex : i32 {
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
// 1 when stored; 0 without the effect manager, for a bad index or a null matrix.
int efc_set_relative_matrix(EfcRelMatIndex i, Matrix4f* m);

enum EfcImpactType : i32 {
  EFC_IMPACT_TYPE_NULL = -1,
  EFC_IMPACT_TYPE_SAND00 = 0,
  EFC_IMPACT_TYPE_SAND01 = 1,
  EFC_IMPACT_TYPE_WATER00 = 2,
  EFC_IMPACT_TYPE_WATER01 = 3,
  EFC_IMPACT_TYPE_SPARK00 = 4,
  EFC_IMPACT_TYPE_SPARK04 = 8,
  EFC_IMPACT_TYPE_ROCK00 = 9,
  EFC_IMPACT_TYPE_DIRT00 = 10,
  EFC_IMPACT_TYPE_DIRT01 = 11,
  EFC_IMPACT_TYPE_ICE00 = 12,
  EFC_IMPACT_TYPE_ICE01 = 13,
  EFC_IMPACT_TYPE_CONC00 = 14,
  EFC_IMPACT_TYPE_CONC01 = 15,
  EFC_IMPACT_TYPE_MAX = 16,
};
typedef u32 EfcImpactParamFlag;
typedef struct tag_EfcImpactParam {
  Vector3f* pos;
  Vector3f* dir;
  Matrix4f* mat;
  EfcImpactParamFlag flag;
} EfcImpactParam;
EfHd efc_set_impact(EfcImpactType type, const EfcImpactParam& param);

enum EfcExplosionType : i32 {
  EFC_EXPLOSION_TYPE_EXP_AC3 = 7,
};
EfHd efc_set_explosion(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd);

// Ends a smoke emitter: at once (b_imm) or once its last particle died.
bool efc_smoke_delete(EfHd hd, bool b_imm);
