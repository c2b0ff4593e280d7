// The smoke system. Only the manager's hooks and the callers' entry points
// exist yet; emitters are not built, so creation answers null.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"

enum tag_EfcSmokeType {
  EFC_SMOKE_TYPE_TEST,
  EFC_SMOKE_TYPE_MSL,
  EFC_SMOKE_TYPE_MSL_VLY,
  EFC_SMOKE_TYPE_MSL_AUTH,
  EFC_SMOKE_TYPE_MSL_AUTH2,
  EFC_SMOKE_TYPE_MSL_CM,
  EFC_SMOKE_TYPE_MSL_CM2,
  EFC_SMOKE_TYPE_MSL_CM3,
  EFC_SMOKE_TYPE_MSL_CM_AUTH,
  EFC_SMOKE_TYPE_NORMAL00,
  EFC_SMOKE_TYPE_SHIM_BOOST,
  EFC_SMOKE_TYPE_SHIM_BOOST_HD,
  EFC_SMOKE_TYPE_SHIM_BOOST_AUTH,
  EFC_SMOKE_TYPE_SHIM_STG_DST,
  EFC_SMOKE_TYPE_SHIM_STG_VLC,
  EFC_SMOKE_TYPE_VAPOR,
  EFC_SMOKE_TYPE_VAPOR_ENMY,
  EFC_SMOKE_TYPE_VAPOR_AUTH,
  EFC_SMOKE_TYPE_BLUR_RED,
  EFC_SMOKE_TYPE_BLUR_GREEN,
  EFC_SMOKE_TYPE_BLUR_WHITE,
  EFC_SMOKE_TYPE_POINT_RED,
  EFC_SMOKE_TYPE_POINT_GREEN,
  EFC_SMOKE_TYPE_POINT_WHITE,
  EFC_SMOKE_TYPE_POINT_RED_D,
  EFC_SMOKE_TYPE_POINT_GREEN_D,
  EFC_SMOKE_TYPE_POINT_WHITE_D,
  EFC_SMOKE_TYPE_FLARE,
  EFC_SMOKE_TYPE_GUN,
  EFC_SMOKE_TYPE_SAND_SPLASH,
  EFC_SMOKE_TYPE_SPARK,
  EFC_SMOKE_TYPE_SPARK_COLUMN,
  EFC_SMOKE_TYPE_SPARK_BH,
  EFC_SMOKE_TYPE_WATER_SPLASH,
  EFC_SMOKE_TYPE_ROCK_SPLASH,
  EFC_SMOKE_TYPE_DIRT_SPLASH,
  EFC_SMOKE_TYPE_ICE_SPLASH,
  EFC_SMOKE_TYPE_ANTIAIR,
  EFC_SMOKE_TYPE_WATER_COLUMN,
  EFC_SMOKE_TYPE_WATER_BH,
  EFC_SMOKE_TYPE_DIRT_COLUMN,
  EFC_SMOKE_TYPE_DIRT_BH,
  EFC_SMOKE_TYPE_CONC_SPLASH,
  EFC_SMOKE_TYPE_CONC_COLUMN,
  EFC_SMOKE_TYPE_CONC_BH,
  EFC_SMOKE_TYPE_EXPFIRE,
  EFC_SMOKE_TYPE_EXPBSMK,
  EFC_SMOKE_TYPE_EXPBLGT,
  EFC_SMOKE_TYPE_EXPNOVA,
  EFC_SMOKE_TYPE_EXPFIRE2,
  EFC_SMOKE_TYPE_DMGSMK,
  EFC_SMOKE_TYPE_DMGFIRE,
  EFC_SMOKE_TYPE_JETSMK,
  EFC_SMOKE_TYPE_CATSMK,
  EFC_SMOKE_TYPE_CATSMK2,
  EFC_SMOKE_TYPE_CV_SPLASH,
  EFC_SMOKE_TYPE_CV_SPLASH2,
  EFC_SMOKE_TYPE_SPARK_PTCL,
  EFC_SMOKE_TYPE_SPARK_BLUR,
  EFC_SMOKE_TYPE_ERPSMK,
  EFC_SMOKE_TYPE_CHMFIRE,
  EFC_SMOKE_TYPE_CHMSMK,
  EFC_SMOKE_TYPE_UNDCLD,
  EFC_SMOKE_TYPE_VAPOR2,
  EFC_SMOKE_TYPE_FRGSMK,
  EFC_SMOKE_TYPE_FRGFIRE,
  EFC_SMOKE_TYPE_EXPFIRE_AU,
  EFC_SMOKE_TYPE_EXPBSMK_AU,
  EFC_SMOKE_TYPE_EXPBLGT_AU,
  EFC_SMOKE_TYPE_FRGSMK_AU,
  EFC_SMOKE_TYPE_BATFIRE,
  EFC_SMOKE_TYPE_EXPFIRE_SAND,
  EFC_SMOKE_TYPE_TIRESMK,
  EFC_SMOKE_TYPE_BURSTFIRE,
  EFC_SMOKE_TYPE_BURSTSPRK,
  EFC_SMOKE_TYPE_BURSTNOVA,
  EFC_SMOKE_TYPE_BURSTBLGT,
  EFC_SMOKE_TYPE_LANDSPARK,
  EFC_SMOKE_TYPE_EXPFIRE3,
  EFC_SMOKE_TYPE_EXPBLGT2,
  EFC_SMOKE_TYPE_SPARK_B,
  EFC_SMOKE_TYPE_EXPFIRE_B,
  EFC_SMOKE_TYPE_EXPBSMK_B,
  EFC_SMOKE_TYPE_EXPBLGT_B,
  EFC_SMOKE_TYPE_EXPNOVA_B,
  EFC_SMOKE_TYPE_EXPFIRE2_B,
  EFC_SMOKE_TYPE_FRGSMK_B,
  EFC_SMOKE_TYPE_FRGFIRE_B,
  EFC_SMOKE_TYPE_EXPFIRE3_B,
  EFC_SMOKE_TYPE_EXPBLGT2_B,
  EFC_SMOKE_TYPE_MAX,
};
typedef tag_EfcSmokeType EfcSmokeType;

struct EfcSmokeParamFlagBit {
  u32 no_disp : 1;
  u32 rel2base : 1;
  u32 no_kalder : 1;
  u32 no_gen : 1;
  u32 dummy : 28;
};
union EfcSmokeParamFlag {
  u32 w;
  EfcSmokeParamFlagBit b;
};

// Creation and update arguments; a null pointer leaves that value as it is.
struct tag_EfcSmokeParam {
  const Vector3f* pos;
  const Vector3f* vel;
  const float* alpha;
  const Matrix4f* mat;
  const Vector2f* scl;
  EfcSmokeParamFlag flag;
};
typedef tag_EfcSmokeParam EfcSmokeParam;

void efc_smoke_init();
void efc_smoke_ctrl();
void efc_smoke_disp();
void efc_smoke_dest();
EfHd efc_smoke_create(EfcSmokeType type, EfcRelMatIndex rel_mat, const EfcSmokeParam* param);
// One emission from each of num records.
EfHd efc_smoke_create(EfcSmokeType type, EfcRelMatIndex rel_mat, const EfcSmokeParam* param, int num);
bool efc_smoke_update(EfHd h, const EfcSmokeParam* param);
bool efc_smoke_update(EfHd h, const EfcSmokeParam* param, int num);
// Immediately, or once the last particle has died; the caller's handle is left as it is.
bool efc_smoke_delete(EfHd h, bool b_imm);
void efc_smoke_delete_all();
bool efc_smoke_set_sw(EfHd h, bool sw);
bool efc_smoke_set_inertia(EfHd h, const Vector3f* inertia);
// Called with args once the emitter's last particle is gone.
void efc_smoke_set_delete_callback(EfHd h, void (*func)(void*), void* args);

// Test hook: how many emitters of a type were asked for since the last clear.
int efc_request_count_smoke(EfcSmokeType type);
void efc_clear_request_count_smoke();
