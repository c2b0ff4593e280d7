#include "effect/lensflare.h"

void efc_lensflare_init() {}
void efc_lensflare_ctrl() {}
void efc_lensflare_disp() {}
void efc_lensflare_dest() {}
void efc_lensflare_init_request(EfcLensflareRequest* req) {
  if (req) *req = EfcLensflareRequest{};
}
void efc_lensflare_calc_request(EfcLensflareRequest*, const Vector3f*, const Vector3f*, float, float, float,
                                float) {}
int efc_lensflare_set(int, const EfcLensflareRequest*) { return 0; }
