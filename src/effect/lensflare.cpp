#include "effect/lensflare.h"

void efc_lensflare_init() {}
void efc_lensflare_ctrl() {}
void efc_lensflare_disp() {}
void efc_lensflare_dest() {}
void efc_lensflare_init_request(LfReq* r) {
  if (!r) return;
  r->pos.set(0, 0, 0);
  r->dir.set(0, 0, 0);
  r->alpha = 1;
  r->scale = 0;
  r->visi_obj = r->flare_obj = -1;
  r->visi_mat.setIdentity();
  r->flare_mat.setIdentity();
  r->filter_scl2d = 16;
}
// The emission direction from rot waits for the flares themselves.
void efc_lensflare_calc_request(LfReq* r, const Vector3f* pos, const Vector3f*, float, float, float alpha,
                                float scale) {
  if (!r || !pos) return;
  r->pos = *pos;
  r->alpha = alpha;
  r->scale = scale;
}
// The flares are not running yet.
int efc_lensflare_set(int, const LfReq*) { return 0; }
