// The clouds. Only the manager's hooks and the creator exist yet; creation
// answers null.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"

void efc_cloud_init();
void efc_cloud_ctrl();
void efc_cloud_disp();
void efc_cloud_dest();
EfHd efc_cloud_create(int type, int rel_mat, const Vector3f* pos, float base_alpha);
