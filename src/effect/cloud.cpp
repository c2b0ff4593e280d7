#include "effect/cloud.h"

void efc_cloud_init() {}
void efc_cloud_ctrl() {}
void efc_cloud_disp() {}
void efc_cloud_dest() {}
EfHd efc_cloud_create(int, int, const Vector3f*, float) { return nullptr; }
