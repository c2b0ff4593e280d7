// The clouds. Only the manager's hooks and the callers' entry points exist
// yet; creation answers null.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"

enum EfcCloudType {
  EFC_CLOUD_TYPE_TEST = 0,
  EFC_CLOUD_TYPE_NORMAL00 = 1,
  EFC_CLOUD_TYPE_STG_CLOUD = 2,
  EFC_CLOUD_TYPE_STG_MOUNT = 3,
  EFC_CLOUD_TYPE_CNCT_CLOUD = 4,
  EFC_CLOUD_TYPE_CNCT_VALLEY = 5,
  EFC_CLOUD_TYPE_STG_CLD02A = 6,
  EFC_CLOUD_TYPE_STG_CLD02B = 7,
  EFC_CLOUD_TYPE_MAX = 8,
};

// Creation and update arguments, both optional.
struct EfcCloudParam {
  const Vector3f* pos;
  const float* base_alpha;
};

void efc_cloud_init();
void efc_cloud_ctrl();
void efc_cloud_disp();
void efc_cloud_dest();
EfHd efc_cloud_create(EfcCloudType t, EfcRelMatIndex rel, const EfcCloudParam* p);
int efc_cloud_update(EfHd h, const EfcCloudParam* p);
// Frees the slot and closes the record; the caller clears its own handle.
int efc_cloud_delete(EfHd h);
void efc_cloud_delete_all();
int efc_cloud_set_sw(EfHd h, bool sw);
int efc_cloud_set_inertia(EfHd h, const Vector3f* v);
int efc_cloud_set_matrix(EfHd h, const Matrix4f* m);
