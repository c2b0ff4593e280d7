#include "stage/oso.h"

OSOID osoCreate(OSONAME, const Vector3f*, const Vector3f*) { return 0; }
i32 osoDelete(OSOID) { return 0; }
i32 osoStartDynamics(OSOID, float, float) { return 0; }
i32 osoPauseDynamics(OSOID, i32) { return 0; }
i32 osoIsPlayDynamics(OSOID) { return 0; }
i32 osoSetDynamicsSpeed(OSOID, float) { return 0; }
i32 osoSetAlpha(OSOID, i32, float) { return 0; }
i32 osoSetMatrix(OSOID, i32, const Matrix4f*) { return 0; }
i32 osoSetTransform(OSOID, i32, const Vector3f*, const Vector3f*, const Vector3f*) { return 0; }
i32 osoGetTransform(OSOID, i32, Vector3f*, Vector3f*, Vector3f*) { return 0; }
i32 osoSetDisp(OSOID, i32, i32) { return 0; }
i32 osoSetObjState(OSOID, u32) { return 0; }
i32 osoSetObjPriority(OSOID, ObjPriority) { return 0; }
void osoSetCullingCenter(OSOID, bool) {}
i32 osoSetZDirAlpha(OSOID, i32, u32) { return 0; }
bool osoGetCullingGlobal(OSOID, Vector3f*, float*) { return false; }
bool osoGetMatrix(OSOID, Matrix4f*) { return false; }
float osoGetDynamicsSec(OSOID) { return 0; }
