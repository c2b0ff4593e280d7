#include "effect/smoke.h"

void efc_smoke_init() {}
void efc_smoke_ctrl() {}
void efc_smoke_disp() {}
void efc_smoke_dest() {}
EfHd efc_smoke_create(EfcSmokeType, EfcRelMatIndex, const EfcSmokeParam*) { return nullptr; }
EfHd efc_smoke_create(EfcSmokeType, EfcRelMatIndex, const EfcSmokeParam*, int) { return nullptr; }
bool efc_smoke_update(EfHd h, const EfcSmokeParam* param) { return h && param; }
bool efc_smoke_update(EfHd h, const EfcSmokeParam* param, int num) {
  bool ok = true;
  for (int i = 0; i < num; ++i) ok = efc_smoke_update(h, param + i) && ok;
  return ok;
}
bool efc_smoke_delete(EfHd h, bool) {
  if (!h) return false;
  efc_close(h);  // closes through the copy
  return true;
}
void efc_smoke_delete_all() {}
// No emitter holds a slot yet.
bool efc_smoke_set_sw(EfHd, bool) { return false; }
bool efc_smoke_set_inertia(EfHd, const Vector3f*) { return false; }
