// Collision fields: static polygon meshes loaded from field set files and
// entered into a table of 64 active entries, answering ground, push-out and
// segment queries. Free functions over module state, game thread only.
//
// Ids: a field name is set * 64 + index in the set; a field id is the name
// | slot << 10 (slot 0..63 of the entry); a face id is field id << 16 | face
// index. Queries answer in world space and spend the one-shot selection
// (fldSelectId, fldSetAttrMask, fldSetAttrDisable).
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

typedef Vector3f Pos3;
typedef Vector3f Vec3;
typedef Vector3f Rot3;

constexpr int FLD_SET_MAX = 10;  // set records; 1..9 name files
constexpr int FLD_ENTRY_MAX = 64;
constexpr int FLD_STAGE_MAX = 28;
constexpr int FLD_HITBUF_MAX = 64;
constexpr int FLD_AREA_BUF = 128;  // candidate cells of one query, with the closing -1

struct FieldData;  // the checked view of one field of a loaded set (field_data.h)

// A working copy of one face's plane and its vertex indexes.
struct Face {
  float l = 0, m = 0, n = 0;  // normal
  float p = 0;                // plane distance: n.X = p on the plane
  i16 v[4] = {0, 0, 0, 0};
};

// One entry of the table.
struct FIELD {
  Matrix4f mat;   // field space to world space
  Matrix4f imat;  // its inverse
  const FieldData* field_data = nullptr;  // null once its set was freed
  i32 id = 0;
  i32 version = 0;
  i32 cflag = 0;     // nonzero: queries examine this field
  i32 tflag = 0;     // nonzero: queries transform into field space
  i32 entry = 0;     // slot number in the id
  i32 is_stage = 0;  // removed by fld_stage_delete_all
  i32 attr = 0;      // 1 stage and stage-object fields, 2 aircraft fields
  i32 set = 0;       // the set its data came from
};

// The last hit. `f` is the hit field's table position; `fld_id` guards it, so
// a record whose entry moved or went answers like no hit.
struct HitInfo {
  i32 flag = 0;
  i32 fid = 0;
  i32 attr = 0;
  i32 f = -1;
  i32 fld_id = 0;
  Pos3 cp;  // field space
  Face face;
};

struct FLDHB {
  i32 id;      // face id
  float dist;  // signed distance of the ball centre from the face plane
};
typedef FLDHB FldHitBuffer;

// ---- Sets and entries.
int fldInit();
int fldLoadSet(int set);
int fldFreeSet(int set);
int fldLoadData(int stage_id);
int fldFreeData(int stage_id);
int fldGetNbDataInSet(int setnum);
int fldEntry(int fldname, int stage, int attr);
int fldDelete(int field_id);
void fld_stage_delete_all();
int fldSetTransform(int field_id, const Pos3* pos, const Rot3* rot);
int fldSetMatrix(int field_id, const Matrix4f* mat);
int fldSetCheckFlag(int field_id, int flag);
int fldSwitchData(int attr);
void fldSelectId(int fldid);
void fldSetAttrMask(i16 attr);
void fldSetAttrDisable(i16 attr);
int fldSetStageFlag(int field_id, int flag);
int fldIsStage(int face_id);
FIELD* fldGetFieldWork();
int fldGetNbField();  // entered fields (the viewer walks 0..n-1 of the work)
int fldSetFaceEnable(int id, int flag);
int fldSetFaceGroupEnable(int id, int type, int param, int flag);

// ---- Queries (world space).
float fldGetBelowYpos(const Pos3* pos);
int fldGetBelowYposWB(Pos3* pos);
int fldCalcBelowYpos(Pos3* floor, const Pos3* pos);
float fldGetBottomYpos(const Pos3* pos);
float fldGetBottomYposXZ(const Pos3* pos);
int fldFieldDriveXYZ(Pos3* dst, const Pos3* pos, float siz);
int fldFieldDriveXZ(Pos3* dst, const Pos3* pos, float siz);
int fldFieldDriveY(Pos3* dst, const Pos3* pos, float siz);
int fldFieldHitCheck(Pos3* dst, const Pos3* now, const Pos3* old);
int fldFieldHitCheckNew(Pos3* dst, const Pos3* now, const Pos3* old);
int fldFieldCrossCheck(const Pos3* p0, const Pos3* p1);
int fldFieldCylinderHitCheck(const Pos3* p0, const Pos3* p1, float r);
int fldFieldOvalHitCheck(const Pos3* p0, const Pos3* p1, float r);
int fldFieldBallHitCheck(const Pos3* pos, float r);
int fldFieldBallInnerCheck(const Pos3* pos, float r, FLDHB** buf);
// The hit record of the last query (tests and the debug viewer).
const HitInfo* fldGetHitInfo();

// ---- Hit and face information (world space).
int fldGetHitFaceId();
int fldGetHitCrossPoint(Pos3* cp);
int fldGetHitNormalVector(Vec3* v);
float fldGetHitNormalVectorY();
int fldGetHitPlaneAngle(Rot3* rot);
float fldGetHitPlaneAngleY();
i16 fldGetHitAttribute();
int fldGetHitVertexInfo(Pos3* vtx);
int fldGetHitEdgeInfo(Pos3* dst, Vec3* vec, float* length);
int fldGetFaceNormalVector(int id, Vec3* v);
float fldGetFaceNormalVectorY(int id);
int fldGetFacePlaneAngle(int id, Rot3* rot);
float fldGetFacePlaneAngleY(int id);
i16 fldGetFaceAttribute(int id);
int fldGetFaceVertexInfo(int id, Pos3* vtx);
int fldGetFaceEdgeInfo(int id, const Pos3* pos, Pos3* dst, Vec3* vec, float* length);
int fldGetFaceParam(int id, int type);

// ---- The stored faces of an entered field (field space), for the viewer.
struct FldFaceView {
  i16 attribute;
  i16 index[4];  // corner vertex indexes; a triangle repeats its first
  Pos3 vtx[4];
  Vec3 normal;
};
// 0 once the field's set was freed.
int fldGetFieldFaceNum(const FIELD& f);
bool fldGetFieldFace(const FIELD& f, int face, FldFaceView* out);
// Null when the field has no data or no name.
const char* fldGetFieldName(const FIELD& f);
