// What a query hit, or what a face id names, in world space: points go
// through the field's matrix as points, normals as directions.
#include <cfloat>
#include <cmath>

#include "stage/field_data.h"

namespace {

// Added in plane_angle_y to turn the heading by half a circle.
constexpr float kPi = 3.14159265358979323846f;

// The hit's field while it still sits at the recorded table position.
const FIELD* hit_field() {
  // The hit is stored by table position, so a field that has since moved or gone fails the id test
  // and the getters report no hit. The order matters: h.f has to be in range before it indexes the
  // table, and field_data non-null before face_num is read.
  const HitInfo& h = fld_work.hitinfo;
  if (!h.flag || h.f < 0 || h.f >= fld_work.nb_field) return nullptr;
  const FIELD& f = fld_work.field[h.f];
  if (f.id != h.fld_id || !f.field_data || h.fid >= f.field_data->face_num) return nullptr;
  return &f;
}

// A face named by a face id, with its working copy.
const FIELD* face_field(int id, Face* face, i32* index) {
  // The face and the index may be read only when the returned pointer is non-null; the working
  // copy is not built for an unknown id.
  const FIELD* f = fld_find_face(id, index);
  if (f) fld_make_face(*f->field_data, *index, face);
  return f;
}

Vec3 normal_world(const FIELD& f, const Face& face) { return fld_dir_world(f, Vec3(face.l, face.m, face.n)); }

// The first angle is the elevation of the normal above the horizontal, the second its heading,
// zero along +z. A normal of (0, 1, 0) gives pi/2 and 0, one of (1, 0, 0) gives 0 and pi/2.
void plane_angle(const Vec3& n, Rot3* rot) {
  rot->set(std::atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z)), std::atan2(n.x, n.z), 0.0f);
}
// This heading looks against the normal: atan2 plus pi runs from 0 to 2 pi and is not wrapped
// back. A normal of (0, 0, 1) gives pi here but 0 in plane_angle.
float plane_angle_y(const Vec3& n) { return std::atan2(n.x, n.z) + kPi; }

// The caller's array needs room for as many corners as fld_face_vertices reports; that count is
// the result.
int vertices(const FIELD& f, const Face& face, Pos3* vtx) {
  const int n = fld_face_vertices(face);
  for (int k = 0; k < n; ++k) vtx[k] = fld_to_world(f, f.field_data->vtx(face.v[k]));
  return n;
}

// Nearest points of the edge lines to r (field space).
int edges(const FIELD& f, const Face& face, const Vec3& r, Pos3* dst, Vec3* vec, float* length) {
  const int n = fld_face_vertices(face);
  for (int i = 0; i < n; ++i) {
    const Vec3& a = f.field_data->vtx(face.v[i]);
    const Vec3& b = f.field_data->vtx(face.v[(i + 1) % 4]);
    Vec3 e, ar, p, d;
    e.sub(b, a);
    ar.sub(a, r);
    const float len2 = e.lengthSquared();
    // The foot is on the endless line, since t is not clamped. With a = (0, 0, 0), b = (2, 0, 0)
    // and r = (3, 1, 0), t = 6 / 4 = 1.5 and p = (3, 0, 0), which is past b.
    const float t = len2 > 0.0f ? -ar.dot(e) / len2 : 0.0f;  // a zero-length edge: its start
    p.scaleAdd(t, e, a);
    d.sub(p, r);
    if (dst) dst[i] = fld_to_world(f, p);
    if (vec) vec[i] = fld_dir_world(f, d);
    // This is the squared distance, measured in field space, while dst and vec are in world space.
    // Each of the three outputs may be null.
    if (length) length[i] = d.lengthSquared();
  }
  return n;
}

}  // namespace

int fldGetHitFaceId() {
  const FIELD* f = hit_field();
  // The field id fills the upper 16 bits and the face index the lower: id 3 and face 5 give
  // 0x00030005.
  return f ? i32(u32(f->id) << 16 | u32(fld_work.hitinfo.fid)) : 0;
}

int fldGetHitCrossPoint(Pos3* cp) {
  const FIELD* f = hit_field();
  if (!f || !cp) return 0;
  *cp = fld_to_world(*f, fld_work.hitinfo.cp);
  return 1;
}

int fldGetHitNormalVector(Vec3* v) {
  const FIELD* f = hit_field();
  if (!f || !v) return 0;
  *v = normal_world(*f, fld_work.hitinfo.face);
  return 1;
}

// This is the stored field-space component, taken without the field's matrix. FLT_MAX lies outside
// the range of a unit normal and so marks a missing hit.
float fldGetHitNormalVectorY() { return hit_field() ? fld_work.hitinfo.face.m : FLT_MAX; }

int fldGetHitPlaneAngle(Rot3* rot) {
  const FIELD* f = hit_field();
  if (!f || !rot) return 0;
  plane_angle(normal_world(*f, fld_work.hitinfo.face), rot);
  return 1;
}

float fldGetHitPlaneAngleY() {
  const FIELD* f = hit_field();
  // Zero is also a possible heading, so fldGetHitPlaneAngle with its return value is the one to
  // use where a miss must be told apart.
  return f ? plane_angle_y(normal_world(*f, fld_work.hitinfo.face)) : 0.0f;
}

i16 fldGetHitAttribute() { return hit_field() ? i16(fld_work.hitinfo.attr) : 0; }

int fldGetHitVertexInfo(Pos3* vtx) {
  const FIELD* f = hit_field();
  return f && vtx ? vertices(*f, fld_work.hitinfo.face, vtx) : 0;
}

int fldGetHitEdgeInfo(Pos3* dst, Vec3* vec, float* length) {
  const FIELD* f = hit_field();
  // The recorded cross point is already in field space and goes to edges as it is;
  // fldGetFaceEdgeInfo has to convert its world point first.
  return f ? edges(*f, fld_work.hitinfo.face, fld_work.hitinfo.cp, dst, vec, length) : 0;
}

int fldGetFaceNormalVector(int id, Vec3* v) {
  Face face;
  i32 i;
  const FIELD* f = face_field(id, &face, &i);
  if (!f || !v) return 0;
  *v = normal_world(*f, face);
  return 1;
}

float fldGetFaceNormalVectorY(int id) {
  Face face;
  i32 i;
  return face_field(id, &face, &i) ? face.m : FLT_MAX;
}

int fldGetFacePlaneAngle(int id, Rot3* rot) {
  Face face;
  i32 i;
  const FIELD* f = face_field(id, &face, &i);
  if (!f || !rot) return 0;
  plane_angle(normal_world(*f, face), rot);
  return 1;
}

float fldGetFacePlaneAngleY(int id) {
  Face face;
  i32 i;
  const FIELD* f = face_field(id, &face, &i);
  return f ? plane_angle_y(normal_world(*f, face)) : 0.0f;
}

i16 fldGetFaceAttribute(int id) {
  i32 i;
  const FIELD* f = fld_find_face(id, &i);
  // The attribute comes straight from the face table, so no working copy is built.
  return f ? f->field_data->face[i].attribute : 0;
}

int fldGetFaceVertexInfo(int id, Pos3* vtx) {
  Face face;
  i32 i;
  const FIELD* f = face_field(id, &face, &i);
  return f && vtx ? vertices(*f, face, vtx) : 0;
}

int fldGetFaceEdgeInfo(int id, const Pos3* pos, Pos3* dst, Vec3* vec, float* length) {
  Face face;
  i32 i;
  const FIELD* f = face_field(id, &face, &i);
  if (!f || !pos) return 0;
  return edges(*f, face, fld_to_field(*f, *pos), dst, vec, length);
}

int fldGetFaceParam(int id, int type) {
  i32 i;
  const FIELD* f = fld_find_face(id, &i);
  if (!f) return -1;
  // The top four bits hold the type and the low twelve the value: 0x3012 asked for type 3 gives
  // 0x012 = 18, for another type -1. As a u16 the shift brings in zeros.
  const u16 p = u16(f->field_data->face[i].param);
  return (p >> 12) == u32(type) ? p & 0xFFF : -1;
}

int fldGetFieldFaceNum(const FIELD& f) { return f.field_data ? f.field_data->face_num : 0; }

bool fldGetFieldFace(const FIELD& f, int face, FldFaceView* out) {
  // A field without data counts zero faces, so this test also keeps the next line from following a
  // null pointer. The view is written only when true is returned, and stays in field space.
  if (!out || face < 0 || face >= fldGetFieldFaceNum(f)) return false;
  const FieldData& fd = *f.field_data;
  const FldFaceRec& r = fd.face[face];
  out->attribute = r.attribute;
  out->normal = fd.normal[u16(r.normal)];
  for (int k = 0; k < 4; ++k) {
    out->index[k] = r.vertex[k];
    out->vtx[k] = fd.vtx(r.vertex[k]);
  }
  return true;
}

const char* fldGetFieldName(const FIELD& f) { return f.field_data ? f.field_data->name : nullptr; }
