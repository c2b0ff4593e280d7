// Inside the collision field module: the field set file's records, the
// checked view of a loaded field, and the module state shared by the entry,
// query and information files.
#pragma once
#include <cstring>

#include "stage/field.h"

// ---- Records of a field set file (little-endian; offsets from the file start).
struct FldFieldRec {  // FieldData as stored
  u32 vertex_tbl, normal_tbl, position_tbl, face_tbl, grid_tbl, area_tbl, misc_tbl, attr_tbl;
};
struct FldFaceRec {  // FaceData
  i16 attribute, param, normal, position;
  i16 vertex[4];
};
struct FldGridRec {  // GridData
  float sx, sy, sz, sr, nx, ny, nz;
};
struct FldMiscRec {  // MiscData
  i32 version, face_num;
  float radius;
  u32 name;
};
static_assert(sizeof(FldFieldRec) == 32 && sizeof(FldFaceRec) == 16, "file layout");
static_assert(sizeof(FldGridRec) == 28 && sizeof(FldMiscRec) == 16, "file layout");
constexpr u16 FLD_CELL_END = 0xFFFF;

// One field of a loaded set, every offset and index validated at load. The
// faces stay in the loaded image because enabling a face edits them there.
struct FieldData {
  const Vec3* vertex = nullptr;
  const Vec3* normal = nullptr;
  const float* position = nullptr;
  FldFaceRec* face = nullptr;
  i32 face_num = 0;
  bool grid = false;
  float sx = 0, sy = 0, sz = 0, sr = 0;
  i32 nx = 0, ny = 0, nz = 0;
  i32 cells = 1;                 // cell lists: nx * ny * nz, or 1 without a grid
  const u32* area = nullptr;     // cell list offsets
  const u8* base = nullptr;      // the set image
  i32 version = 0;
  float radius = 0;
  const char* name = nullptr;

  // The face index list of a cell (0 <= c < cells), closed by FLD_CELL_END.
  const u16* cell(i32 c) const {
    u32 off;
    std::memcpy(&off, area + c, 4);
    return reinterpret_cast<const u16*>(base + off);
  }
  // Face records; indexes were checked at load.
  const Vec3& vtx(i16 i) const { return vertex[u16(i)]; }
};

struct FldSet {
  u8* data = nullptr;  // the loaded file
  size_t size = 0;
  i32 reference = 0;
  i32 nb_data = 0;
  FieldData fields[FLD_ENTRY_MAX];
};

// Checks a set image and fills the views of its fields; the count, or -1 when
// the image is refused (why names the first fault).
int fld_check_set(u8* data, size_t size, FieldData* out, const char** why);

// ---- Module state.
struct FldWork {
  FldSet set[FLD_SET_MAX];
  FIELD field[FLD_ENTRY_MAX];
  i32 nb_field = 0;
  i16 attr_mask = 1;
  i16 attr_disable = 0;
  i32 chk_fldid = 0;
  HitInfo hitinfo;
  FLDHB hitbuf[FLD_HITBUF_MAX];
  i32 hitbuf_count = 0;
  i32 area_buf[FLD_AREA_BUF];
};
extern FldWork fld_work;

// The entered field with this id, or null.
FIELD* fld_find(i32 field_id);
// The entered field named by a face id's upper half and its face, or null
// when either is unknown.
FIELD* fld_find_face(i32 face_id, i32* index);
// The working copy of a face.
void fld_make_face(const FieldData& fd, i32 index, Face* out);
// Vertex count of a face: 3 for a triangle (fourth index repeats the first).
inline int fld_face_vertices(const Face& f) { return f.v[3] == f.v[0] ? 3 : 4; }

// Points between world and field space (unchanged without a matrix), and a
// direction into world space.
inline Vec3 fld_to_field(const FIELD& f, const Vec3& p) {
  if (!f.tflag) return p;
  Point3f q(p);
  f.imat.transform(q, &q);
  return Vec3(q);
}
inline Vec3 fld_to_world(const FIELD& f, const Vec3& p) {
  if (!f.tflag) return p;
  Point3f q(p);
  f.mat.transform(q, &q);
  return Vec3(q);
}
inline Vec3 fld_dir_world(const FIELD& f, const Vec3& v) {
  Vec3 out = v;
  if (f.tflag) f.mat.transform(v, &out);
  return out;
}
