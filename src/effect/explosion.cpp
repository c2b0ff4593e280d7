#include "effect/explosion.h"

EfHd efc_set_explosion(EfcExplosionType, const Vector3f&, const Vector3f&, BaseRelmoveStage) { return nullptr; }
EfHd efc_set_explosion(EfcExplosionType, const Vector3f&, const Vector3f&) { return nullptr; }
EfHd efc_set_impact(EfcImpactType, const EfcImpactParam&) { return nullptr; }
EfHd efc_set_antiair(int) { return nullptr; }
