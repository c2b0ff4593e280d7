#include "effect/cloud.h"

void efc_cloud_init() {}
void efc_cloud_ctrl() {}
void efc_cloud_disp() {}
void efc_cloud_dest() {}
EfHd efc_cloud_create(EfcCloudType, EfcRelMatIndex, const EfcCloudParam*) { return nullptr; }
// No cloud holds a slot yet.
int efc_cloud_update(EfHd, const EfcCloudParam*) { return 0; }
int efc_cloud_delete(EfHd h) {
  if (!h) return 0;
  efc_close(h);  // closes through the copy
  return 1;
}
void efc_cloud_delete_all() {}
int efc_cloud_set_sw(EfHd, bool) { return 0; }
int efc_cloud_set_inertia(EfHd, const Vector3f*) { return 0; }
int efc_cloud_set_matrix(EfHd, const Matrix4f*) { return 0; }
