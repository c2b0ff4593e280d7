// Explosions, terrain impacts and anti-aircraft bursts: the callers' entry
// points only. These effects are not built yet, so each answers null.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"
#include "mode/game.h"
#include "player/relmove.h"

EfHd efc_set_explosion(int type, const Vector3f* pos, const Vector3f* vel);
EfHd efc_set_explosion(int type, const Vector3f* pos, const Vector3f* vel, BaseRelmoveStage stage);
EfHd efc_set_impact(int type, const Vector3f* pos, const Vector3f* dir, u32 flag, const Matrix4f* mat);
EfHd efc_set_antiair(int type);
