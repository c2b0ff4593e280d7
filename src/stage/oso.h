// Stage objects (task TID_OSO): animated, breakable model trees created by
// name from the stage object sets. Every other component reaches them only
// through these functions, by OSOID (the record's OSONAME | serial << 8; bits
// 0..7 ignored). A node argument uses its low 8 bits: 0 the root, 1..n the
// object's n-th node. Without the task, or for an id of no live object or a
// bad node, every function does nothing and answers 0 or null.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/object.h"
#include "stage/oso_arrange.h"
#include "stage/oso_table.h"

typedef u32 OSOID;
typedef u32 OSOMID;

enum : i32 { OSO_BB_PLANE = 0, OSO_BB_CONE = 1, OSO_BB_Y = 2, OSO_BB_Z = 3 };

// Task and sets.
void entry_task_oso(u32 attr);
// The task without sets or arranged objects (the object viewer loads sets itself).
void entry_task_oso_debug(u32 attr);
int osoLoadSet(int set);
int osoFreeSetAll();
// The record name of a name or id, or null.
const char* osoGetNameString(u32 name);

// Creation and deletion.
void osoInitArrange(OsoArng* arrange);
OSOID osoCreate(OSONAME name, const Vector3f* pos, const Vector3f* rot);
OSOID osoCreateByArrange(const OsoArng* arrange);
void osoCreateArea(i32 area);
void osoDeleteArea(i32 area);
i32 osoDelete(OSOID id);
i32 osoDeleteAll();

// Lookup.
OSOID osoGetId(OSOOWN own);
OSOOWN osoGetOwnId(OSOID id);
i32 osoGetArea(OSOID id);
i32 osoGetArrangeIndexDebug(OSOID id);
OsoVar* osoGetUserWork(OSOID id);
const OsoColi* osoGetColi(OSOID id);
const ColiBall* osoGetCulling(OSOID id, ColiBall* cb);
const ColiBall* osoGetCullingGlobal(OSOID id, ColiBall* cb);
// The culling sphere in world coordinates; false for no object.
bool osoGetCullingGlobal(OSOID id, Vector3f* center, float* radius);

// Animation.
i32 osoStartDynamics(OSOID id, float sec, float spd);
i32 osoPauseDynamics(OSOID id, i32 flag);
i32 osoIsPlayDynamics(OSOID id);
float osoGetDynamicsSec(OSOID id);
i32 osoSetDynamicsSec(OSOID id, float sec);
float osoGetDynamicsSpeed(OSOID id);
i32 osoSetDynamicsSpeed(OSOID id, float spd);
float osoGetDynamicsEnd(OSOID id);
i32 osoSetDynamicsScale(OSOID id, const Vector3f* scl);
i32 osoGetDynamicsScale(OSOID id, Vector3f* scl);
float osoCalcTransform(OSOID id, float passage);

// Break and damage.
i32 osoBreak(OSOID id);
i32 osoIsBreak(OSOID id);
i32 osoIsBroken(OSOID id);
void osoHideBroken();
i32 osoSetHit(OSOID id, i32 flag);
i32 osoIsHit(OSOID id, i32 mdl, i32* pid, float* total_damage, float* damage);
float osoGetTotalDamage(OSOID id, i32 mdl);
i32 osoSetTotalDamage(OSOID id, i32 mdl, float damage);
i32 osoSetLuminousDamage(OSOID id, i32 flag);
i32 osoSetRedDamage(OSOID id, i32 flag);
i32 osoEnableColi(OSOID id, i32 flag);

// Transform.
i32 osoSetTransform(OSOID id, i32 mdl, const Vector3f* pos, const Vector3f* rot, const Vector3f* scl);
i32 osoGetTransform(OSOID id, i32 mdl, Vector3f* pos, Vector3f* rot, Vector3f* scl);
i32 osoSetTransformGlobal(OSOID id, i32 mdl, const Vector3f* pos, const Vector3f* rot, const Vector3f* scl);
i32 osoGetTransformGlobal(OSOID id, i32 mdl, Vector3f* pos, Vector3f* rot, Vector3f* scl);
i32 osoSetMatrix(OSOID id, i32 mdl, const Matrix4f* mat);
const Matrix4f* osoGetMatrix(OSOID id, i32 mdl, Matrix4f* mat);
const Matrix4f* osoGetMatrixMid(OSOMID mid, Matrix4f* mat);
// The root node's world matrix; false for no object.
bool osoGetMatrix(OSOID id, Matrix4f* mat);
i32 osoGetVelocityGlobal(OSOID id, i32 mdl, Vector3f* vel);

// Display options.
i32 osoSetDisp(OSOID id, i32 mdl, i32 flag);
i32 osoGetDisp(OSOID id, i32 mdl);
i32 osoSetAlpha(OSOID id, i32 mdl, float alpha);
float osoGetAlpha(OSOID id, i32 mdl);
float osoGetAlphaFc(OSOID id, i32 mdl);
i32 osoSetBillboard(OSOID id, i32 mdl, i32 kind, i32 flag);
i32 osoSetZDirAlpha(OSOID id, i32 mdl, u32 mode);
i32 osoGetZDirAlpha(OSOID id, i32 mdl);
i32 osoSetColor(OSOID id, i32 mdl, Color color);
i32 osoSetObjState(OSOID id, u32 mask);
i32 osoSetObjPriority(OSOID id, ObjPriority prio);
void osoSetCullingCenter(OSOID id, bool sw);
bool osoGetCullingCenter(OSOID id);
i32 osoSetItem(OSOID id, i32 kind);
void osoSetProjTexMatrix(i32 stage, const Matrix4f* mat);

// Debug enumeration (the object viewer).
OSOID osoGetNextIdDebug(OSOID id, i32 turn);
OSONAME osoGetNextNameDebug(OSONAME name, i32 turn);
const char* osoGetSrcNameDebug(OSOID id);
