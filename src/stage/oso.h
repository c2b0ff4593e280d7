// Stage objects: the queries other subsystems make of them. Not built yet:
// there are no stage objects, so no id plays its dynamics.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

typedef u32 OSOID;

bool osoIsPlayDynamics(OSOID id);
// The object's culling sphere in world coordinates; false for no object.
bool osoGetCullingGlobal(OSOID id, Vector3f* center, float* radius);
bool osoGetMatrix(OSOID id, Matrix4f* mat);
float osoGetDynamicsSec(OSOID id);
