// Explosions, terrain impacts and anti-air bursts. An explosion draws almost
// nothing itself: it composes models, smoke emitters, refraction shells and
// exposure flashes, steers them each frame and ends them in its destroy.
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

// Stage -1 drifts with the current stage's relative move. A type outside the
// table, no effect task or a failed set-up give null and leave no record.
EfHd efc_set_explosion(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd);
EfHd efc_set_explosion(EfcExplosionType type, const Vector3f& pos, const Vector3f& spd, BaseRelmoveStage stage);
// Null pos or spd: zero; a matrix is copied and sets EFC_EXP_STAT_MATRIX.
EfHd efc_set_explosion(EfcExplosionType type, Vector3f* pos, Vector3f* spd, Matrix4f* mat);
EfHd efc_set_explosion(EfcExplosionType type, Vector3f* pos, Vector3f* spd, Matrix4f* mat, BaseRelmoveStage stage);

enum EfcImpactType : i32 {
  EFC_IMPACT_TYPE_NULL = -1,
  EFC_IMPACT_TYPE_SAND00 = 0,
  EFC_IMPACT_TYPE_SAND01 = 1,
  EFC_IMPACT_TYPE_WATER00 = 2,
  EFC_IMPACT_TYPE_WATER01 = 3,
  EFC_IMPACT_TYPE_SPARK00 = 4,
  EFC_IMPACT_TYPE_SPARK01 = 5,
  EFC_IMPACT_TYPE_SPARK02 = 6,
  EFC_IMPACT_TYPE_SPARK03 = 7,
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
// The handle goes into *hd; when the impact ends by itself its destroy clears
// *hd (an owner that goes first closes the impact). A refused call leaves *hd.
void efc_set_impact(EfcImpactType type, const EfcImpactParam& param, EfHd* hd);

enum tag_EfcAntiairType : i32 {
  EFC_ANTIAIR_TYPE_EXP00 = 0,
  EFC_ANTIAIR_TYPE_FIRE00 = 1,
  EFC_ANTIAIR_TYPE_SPARK00 = 2,
  EFC_ANTIAIR_TYPE_MAX = 3,
};
typedef tag_EfcAntiairType EfcAntiairType;
// A field of flak bursts that runs until closed; null for a type outside 0..2.
EfHd efc_set_antiair(int type);

// Test hook: how many explosions of a kind were asked for since the last reset.
int efc_request_count_explosion(EfcExplosionType type);
void efc_clear_request_count_explosion();
