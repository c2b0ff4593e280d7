// The lens flares. Only the manager's hooks and the callers' entry points
// exist yet; nothing is drawn.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

// One frame's request for a flare.
struct LfReq {
  Vector3f pos;  // the light, world space
  Vector3f dir;  // its emission direction, zero for none
  float alpha;
  float scale;
  i32 visi_obj, flare_obj;  // -1 none
  Matrix4f visi_mat, flare_mat;
  float filter_scl2d;
};

void efc_lensflare_init();
void efc_lensflare_ctrl();
void efc_lensflare_disp();
void efc_lensflare_dest();
void efc_lensflare_init_request(LfReq* r);
void efc_lensflare_calc_request(LfReq* r, const Vector3f* pos, const Vector3f* rot, float scl2d, float filter_scl3d,
                                float alpha, float scale);
// 1 when flare id (0..3) took the request.
int efc_lensflare_set(int id, const LfReq* r);
