// Explosions, terrain impacts and anti-aircraft bursts: the callers' entry
// points only. These effects are not built yet, so each answers null.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"
#include "mode/game.h"
#include "player/relmove.h"

enum EfcExplosionType {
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
EfHd efc_set_impact(int type, const Vector3f* pos, const Vector3f* dir, u32 flag, const Matrix4f* mat);
EfHd efc_set_antiair(int type);

// Test hook: how many explosions of a kind were asked for since the last reset.
int efc_request_count_explosion(EfcExplosionType type);
void efc_clear_request_count_explosion();
