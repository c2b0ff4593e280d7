// The smoke system. Only the manager's hooks and the callers' entry points
// exist yet; emitters are not built, so creation answers null.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"

struct tag_EfcSmokeParam {
  Vector3f pos, vel;
  float alpha;
  Matrix4f mat;
  u32 flag;
  float scl[2];
};
typedef tag_EfcSmokeParam EfcSmokeParam;

void efc_smoke_init();
void efc_smoke_ctrl();
void efc_smoke_disp();
void efc_smoke_dest();
EfHd efc_smoke_create(int type, int rel_mat, EfcSmokeParam* prm);
void efc_smoke_update(EfHd h, EfcSmokeParam* prm);
void efc_smoke_set_inertia(EfHd h, Vector3f* v);
void efc_smoke_delete(EfHd& h, bool now);
void efc_smoke_delete_all();
