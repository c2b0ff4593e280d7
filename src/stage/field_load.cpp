// Validation of a field set image. A set is used only after every offset,
// count and index in it was checked here, so the queries can follow them
// without further tests.
#include <cmath>

#include "core/dataimage.h"
#include "stage/field_data.h"

namespace {

using prj::DataImage;

// A cell count stored as a float, truncated; -1 when it is not a sane count.
i32 grid_count(float v) {
  // Written as a negation so that NaN fails too. The upper limit keeps the conversion to i32 in
  // range; 2.9 becomes 2.
  if (!(v >= 0.0f) || v > 65536.0f) return -1;
  return i32(v);
}

bool finite(float v) { return std::isfinite(v); }

// A cell list: 16-bit face indexes below face_num, closed by 0xFFFF.
bool check_cell(const DataImage& img, u32 off, i32 face_num) {
  if (!img.check(off, 1, 2, 2)) return false;
  const u64 left = (img.size() - off) / 2;
  const u8* p = img.base() + off;
  // The scan is bounded by the end of the image. A list that gets there without its end mark is
  // refused, because each_face later walks the cell with no bound of its own.
  for (u64 k = 0; k < left; ++k) {
    u16 v;
    std::memcpy(&v, p + 2 * k, 2);
    if (v == FLD_CELL_END) return true;
    if (v >= u32(face_num)) return false;
  }
  return false;
}

bool check_faces(const DataImage& img, const FldFieldRec& r, const FieldData& fd) {
  for (i32 i = 0; i < fd.face_num; ++i) {
    const FldFaceRec& f = fd.face[i];
    // The sum is made in 64 bits, so a large offset plus index cannot wrap round. Normal 10 needs
    // bytes 120 to 131 of its table inside the image.
    if (f.normal < 0 || !img.check(r.normal_tbl + 12 * u64(f.normal), 1, 12)) return false;
    if (f.position < 0 || !img.check(r.position_tbl + 4 * u64(f.position), 1, 4)) return false;
    // Four slots are tested even for a triangle, since near_vertex and fldGetFieldFace read four.
    for (i16 v : f.vertex)
      if (v < 0 || !img.check(r.vertex_tbl + 12 * u64(v), 1, 12)) return false;
  }
  return true;
}

bool check_grid(const DataImage& img, const FldFieldRec& r, FieldData* fd) {
  // Without a grid the whole field is one cell, and the area table then has a single entry.
  if (r.grid_tbl == 0) {
    fd->cells = 1;
    return true;
  }
  const FldGridRec* g = img.at<FldGridRec>(r.grid_tbl);
  if (!g) return false;
  if (!finite(g->sx) || !finite(g->sy) || !finite(g->sz) || !finite(g->sr) || !(g->sr > 0.0f)) return false;
  fd->nx = grid_count(g->nx), fd->ny = grid_count(g->ny), fd->nz = grid_count(g->nz);
  if (fd->nx < 0 || fd->ny < 0 || fd->nz < 0) return false;
  // Three counts of up to 65536 can multiply to 2^48, hence the u64 product. It is compared with
  // the image size before it is narrowed to i32.
  const u64 cells = u64(fd->nx) * u64(fd->ny) * u64(fd->nz);
  if (cells > img.size() / 4) return false;  // each cell needs an offset
  fd->grid = true;
  fd->sx = g->sx, fd->sy = g->sy, fd->sz = g->sz, fd->sr = g->sr;
  fd->cells = i32(cells);
  return true;
}

bool check_attr(const DataImage& img, u32 attr_tbl) {
  if (attr_tbl == 0) return true;
  // The table is a row of 32-bit offsets closed by zero, each leading to an aligned word in the
  // image. Running off the image ends the loop with a failure.
  for (u64 off = attr_tbl;; off += 4) {
    u32 v;
    if (!img.check(off, 1, 4, 4) || !img.read(off, &v)) return false;
    if (v == 0) return true;
    if (!img.check(v, 1, 4, 4)) return false;
  }
}

// Returns null on success, otherwise the reason. The filled record points into the image itself,
// so the image has to outlive it. The steps depend on each other: check_faces reads the face
// pointer set before it, and the area table is sized by the cell count that check_grid stores.
const char* check_field(const DataImage& img, u8* data, u32 off, FieldData* fd) {
  const FldFieldRec* r = img.at<FldFieldRec>(off);
  if (!r) return "field record outside the file";
  const FldMiscRec* m = img.at<FldMiscRec>(r->misc_tbl);
  if (!m) return "misc record outside the file";
  // With at most 0xFFFF faces the highest index is 0xFFFE, so no face can be mistaken for the end
  // mark 0xFFFF of a cell list.
  if (m->face_num < 0 || m->face_num > 0xFFFF) return "bad face count";
  if (m->name != 0 && !img.cstr(m->name)) return "unterminated name";
  *fd = FieldData();
  fd->base = data;
  fd->face_num = m->face_num;
  fd->version = m->version;
  fd->radius = m->radius;
  fd->name = m->name ? img.cstr(m->name) : nullptr;
  if (!img.array<FldFaceRec>(r->face_tbl, u64(m->face_num))) return "face table outside the file";
  fd->face = reinterpret_cast<FldFaceRec*>(data + r->face_tbl);
  // Vertex, normal and position tables carry no count: the faces bound them.
  if (!img.check(r->vertex_tbl, 0, 12, 4) || !img.check(r->normal_tbl, 0, 12, 4) ||
      !img.check(r->position_tbl, 0, 4, 4))
    return "misaligned table";
  fd->vertex = reinterpret_cast<const Vec3*>(data + r->vertex_tbl);
  fd->normal = reinterpret_cast<const Vec3*>(data + r->normal_tbl);
  fd->position = reinterpret_cast<const float*>(data + r->position_tbl);
  if (!check_faces(img, *r, *fd)) return "face index outside its table";
  if (!check_grid(img, *r, fd)) return "bad grid";
  if (!img.array<u32>(r->area_tbl, u64(fd->cells))) return "area table outside the file";
  fd->area = reinterpret_cast<const u32*>(data + r->area_tbl);
  for (i32 c = 0; c < fd->cells; ++c) {
    u32 list;
    std::memcpy(&list, fd->area + c, 4);
    if (!check_cell(img, list, fd->face_num)) return "bad cell list";
  }
  if (!check_attr(img, r->attr_tbl)) return "bad attribute table";
  return nullptr;
}

}  // namespace

// Returns the number of fields, or -1 with the reason in why. On failure the entries of out before
// the bad one are already filled and must not be used. The caller provides room for FLD_ENTRY_MAX
// entries.
int fld_check_set(u8* data, size_t size, FieldData* out, const char** why) {
  const DataImage img(data, size);
  *why = nullptr;
  int n = 0;
  for (;; ++n) {
    u32 off;
    if (!img.check(4 * u64(n), 1, 4, 4) || !img.read(4 * u64(n), &off)) {
      *why = "unterminated field table";
      return -1;
    }
    if (off == 0) return n;
    // Tested after the zero offset, so a full table followed by its terminator passes, while one
    // more field is refused before out is written past its end.
    if (n == FLD_ENTRY_MAX) {
      *why = "more than 64 fields";
      return -1;
    }
    if ((*why = check_field(img, data, off, &out[n])) != nullptr) return -1;
  }
}
