// Stage objects (task 14): the calls other subsystems make. The object
// system itself is not built yet: nothing can be created, every call on an id
// answers "no such object".
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/object.h"
#include "stage/oso_arrange.h"

typedef u32 OSOID;

OSOID osoCreate(OSONAME name, const Vector3f* pos, const Vector3f* rot);
i32 osoDelete(OSOID id);
i32 osoStartDynamics(OSOID id, float sec, float spd);
i32 osoPauseDynamics(OSOID id, i32 flag);
i32 osoIsPlayDynamics(OSOID id);
i32 osoSetDynamicsSpeed(OSOID id, float spd);
i32 osoSetAlpha(OSOID id, i32 mdl, float alpha);
i32 osoSetMatrix(OSOID id, i32 mdl, const Matrix4f* mat);
i32 osoSetTransform(OSOID id, i32 mdl, const Vector3f* pos, const Vector3f* rot, const Vector3f* scl);
i32 osoGetTransform(OSOID id, i32 mdl, Vector3f* pos, Vector3f* rot, Vector3f* scl);
i32 osoSetDisp(OSOID id, i32 mdl, i32 flag);
i32 osoSetObjState(OSOID id, u32 mask);
i32 osoSetObjPriority(OSOID id, ObjPriority prio);
void osoSetCullingCenter(OSOID id, bool sw);
i32 osoSetZDirAlpha(OSOID id, i32 mdl, u32 flag);
// The object's culling sphere in world coordinates; false for no object.
bool osoGetCullingGlobal(OSOID id, Vector3f* center, float* radius);
bool osoGetMatrix(OSOID id, Matrix4f* mat);
float osoGetDynamicsSec(OSOID id);
