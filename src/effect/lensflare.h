// The lens flares. Only the manager's hooks and the callers' entry points
// exist yet; nothing is drawn.
#pragma once
#include "core/vecmath.h"

struct EfcLensflareRequest {
  Vector3f pos;
  float alpha, scale;
};

void efc_lensflare_init();
void efc_lensflare_ctrl();
void efc_lensflare_disp();
void efc_lensflare_dest();
void efc_lensflare_init_request(EfcLensflareRequest* req);
void efc_lensflare_calc_request(EfcLensflareRequest* req, const Vector3f* sun, const Vector3f* dir, float a,
                                float b, float alpha, float scale);
int efc_lensflare_set(int slot, const EfcLensflareRequest* req);
