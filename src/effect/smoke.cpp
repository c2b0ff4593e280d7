#include "effect/smoke.h"

void efc_smoke_init() {}
void efc_smoke_ctrl() {}
void efc_smoke_disp() {}
void efc_smoke_dest() {}
EfHd efc_smoke_create(int, int, EfcSmokeParam*) { return nullptr; }
void efc_smoke_update(EfHd, EfcSmokeParam*) {}
void efc_smoke_set_inertia(EfHd, Vector3f*) {}
void efc_smoke_delete(EfHd& h, bool) { efc_close(h); }
void efc_smoke_delete_all() {}
