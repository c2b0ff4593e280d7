#include "effect/explosion.h"

namespace {
int g_requests[EFC_EXPLOSION_TYPE_MAX];

void count_request(EfcExplosionType type) {
  if (type >= 0 && type < EFC_EXPLOSION_TYPE_MAX) ++g_requests[type];
}
}  // namespace

EfHd efc_set_explosion(EfcExplosionType type, const Vector3f&, const Vector3f&) {
  count_request(type);
  return nullptr;
}
EfHd efc_set_explosion(EfcExplosionType type, const Vector3f&, const Vector3f&, BaseRelmoveStage) {
  count_request(type);
  return nullptr;
}
EfHd efc_set_impact(EfcImpactType, const EfcImpactParam&) { return nullptr; }
EfHd efc_set_antiair(int) { return nullptr; }

int efc_request_count_explosion(EfcExplosionType type) {
  return type >= 0 && type < EFC_EXPLOSION_TYPE_MAX ? g_requests[type] : 0;
}
void efc_clear_request_count_explosion() {
  for (int& n : g_requests) n = 0;
}
