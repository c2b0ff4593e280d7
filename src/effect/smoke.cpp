/*
 * Tallies creation requests per type and answers each with a null handle. Updates change nothing
 * and only report whether handle and parameters are non-null, while deletion closes a non-null
 * handle. Types out of range are not counted and read as 0.
 */
#include "effect/smoke.h"

void efc_smoke_init() {}
void efc_smoke_ctrl() {}
void efc_smoke_disp() {}
void efc_smoke_dest() {}
namespace {
int g_requests[EFC_SMOKE_TYPE_MAX];
}  // namespace

EfHd efc_smoke_create(EfcSmokeType type, EfcRelMatIndex, const EfcSmokeParam*) {
  if (type >= 0 && type < EFC_SMOKE_TYPE_MAX) ++g_requests[type];
  return nullptr;
}
// A batch counts as one request, whatever its size.
EfHd efc_smoke_create(EfcSmokeType type, EfcRelMatIndex rel_mat, const EfcSmokeParam* param, int) {
  return efc_smoke_create(type, rel_mat, param);
}
bool efc_smoke_update(EfHd h, const EfcSmokeParam* param) { return h && param; }
bool efc_smoke_update(EfHd h, const EfcSmokeParam* param, int num) {
  bool ok = true;
  // The update stands left of the && so that later records are still processed after a failure.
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
void efc_smoke_set_delete_callback(EfHd, void (*)(void*), void*) {}

int efc_request_count_smoke(EfcSmokeType type) {
  return type >= 0 && type < EFC_SMOKE_TYPE_MAX ? g_requests[type] : 0;
}
void efc_clear_request_count_smoke() {
  for (int& n : g_requests) n = 0;
}
