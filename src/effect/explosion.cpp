#include "effect/explosion.h"

EfHd efc_set_explosion(int, const Vector3f*, const Vector3f*) { return nullptr; }
EfHd efc_set_explosion(int, const Vector3f*, const Vector3f*, BaseRelmoveStage) { return nullptr; }
EfHd efc_set_impact(int, const Vector3f*, const Vector3f*, u32, const Matrix4f*) { return nullptr; }
EfHd efc_set_antiair(int) { return nullptr; }
