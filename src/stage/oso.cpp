#include "stage/oso.h"

bool osoIsPlayDynamics(OSOID) { return false; }
bool osoGetCullingGlobal(OSOID, Vector3f*, float*) { return false; }
bool osoGetMatrix(OSOID, Matrix4f*) { return false; }
float osoGetDynamicsSec(OSOID) { return 0; }
