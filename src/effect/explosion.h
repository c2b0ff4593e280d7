// Explosions, terrain impacts and anti-aircraft bursts: the callers' entry
// points only. These effects are not built yet, so each answers null.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"
#include "player/relmove.h"

enum EfcExplosionType : i32 {
  EFC_EXPLOSION_TYPE_EXP,
  EFC_EXPLOSION_TYPE_EXP2,
  EFC_EXPLOSION_TYPE_EXP3,
  EFC_EXPLOSION_TYPE_EXP4,
  EFC_EXPLOSION_TYPE_EXP_AA,
  EFC_EXPLOSION_TYPE_EXP_AC,
  EFC_EXPLOSION_TYPE_EXP_AC2,
  EFC_EXPLOSION_TYPE_EXP_AC3,
  EFC_EXPLOSION_TYPE_EXP_GRD,
  EFC_EXPLOSION_TYPE_EXP_GRD2,
  EFC_EXPLOSION_TYPE_EXP_GRD3,
  EFC_EXPLOSION_TYPE_EXP_BATFIRE,
  EFC_EXPLOSION_TYPE_EXP_SAND00,
  EFC_EXPLOSION_TYPE_EXP_SAND01,
  EFC_EXPLOSION_TYPE_EXP_WATER00,
  EFC_EXPLOSION_TYPE_EXP_WATER01,
  EFC_EXPLOSION_TYPE_EXP_GLITZ00,
  EFC_EXPLOSION_TYPE_EXP_GLITZ01,
  EFC_EXPLOSION_TYPE_EXP_BURST00,
  EFC_EXPLOSION_TYPE_MAX,
};

// Stage -1 drifts with the current stage's relative move.
EfHd efc_set_explosion(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd);
EfHd efc_set_explosion(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd, BaseRelmoveStage stage);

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

EfHd efc_set_antiair(int type);

// Test hook: how many explosions of a kind were asked for since the last reset.
int efc_request_count_explosion(EfcExplosionType type);
void efc_clear_request_count_explosion();
