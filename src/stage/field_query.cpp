// Collision field queries. Each query visits the examined entries in table
// order, carries its points into a field's own space when the field has a
// matrix, tests the faces of a few candidate cells and leaves the hit in
// fld_work.hitinfo. Every query spends the one-shot selection, on every path (the
// Query scope), allocates nothing and leaves the matrix stack untouched.
#include <cfloat>
#include <cmath>

#include "stage/field_cells.h"
#include "stage/field_data.h"

namespace {

// Compared with two kinds of value: the dot product of normal and direction, and the squared
// length of an edge. For the edge it stands for a length of about 0.003.
constexpr float kNearZero = 1e-5f;
constexpr float kProbe = 9999.9f;

// ---- The query frame.

struct Query {
  // Copies of the selection taken at the start; the tests read these and not fld_work.
  u16 mask, disable;
  i32 select;
  explicit Query(bool clear_hit)
      : mask(u16(fld_work.attr_mask)), disable(u16(fld_work.attr_disable)), select(fld_work.chk_fldid) {
    // Clearing the flag first means that a miss, or a null argument, leaves no old hit for the
    // getters to report.
    if (clear_hit) fld_work.hitinfo.flag = 0;
  }
  ~Query() {
    // Back to the defaults: mask 1, nothing disabled, no single field chosen. A caller has to set
    // its selection again before each query that needs one.
    fld_work.attr_mask = 1;
    fld_work.attr_disable = 0;
    fld_work.chk_fldid = 0;
  }
  // A copy would run the destructor a second time, so there is one scope and one reset for each
  // query.
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  // fn(position, field) returns true to end the query.
  template <class Fn>
  void each_field(Fn fn) const {
    for (int i = 0; i < fld_work.nb_field; ++i) {
      FIELD& f = fld_work.field[i];
      // A select of 0 admits each field id. Fields switched off by cflag or without data are
      // passed over.
      if ((select != 0 && f.id != select) || !f.cflag || !f.field_data) continue;
      if (fn(i, f)) return;
    }
  }
};

// ---- One field's faces.

// The face under test; the geometric tests read it.
Face st_face;

// Signed distance to the plane l x + m y + n z = p, positive on the side the normal points to. It
// is a true length only while the normal has unit length.
float dist(const Vec3& x) { return st_face.l * x.x + st_face.m * x.y + st_face.n * x.z - st_face.p; }
Vec3 normal() { return Vec3(st_face.l, st_face.m, st_face.n); }

enum Step { kNext, kStop, kLastCell };

// Calls fn(face index) for every face of the cells that passes the filter
// ((mask | disable) & attribute) == mask. fn answers kStop to end the field
// (true is returned) or kLastCell to end it after the current cell.
template <class Fn>
bool each_face(const Query& q, const FieldData& fd, const i32* cells, Fn fn) {
  // With mask 1 and disable 2, want is 1 and test is 3: attribute 5 gives 5 & 3 = 1 and passes,
  // attribute 3 gives 3 and is skipped.
  const u16 want = q.mask, test = u16(q.mask | q.disable);
  for (const i32* c = cells; *c >= 0; ++c) {
    bool last = false;
    // A face listed in several cells is handed to fn once for each of them, so fn has to bear
    // repeats. A negative entry closes the list of cells.
    for (const u16* p = fd.cell(*c); *p != FLD_CELL_END; ++p) {
      if ((test & u16(fd.face[*p].attribute)) != want) continue;
      fld_make_face(fd, *p, &st_face);
      const Step s = fn(i32(*p));
      if (s == kStop) return true;
      // The rest of the cell is still visited, because another of its faces may give a better hit
      // than the one just found.
      if (s == kLastCell) last = true;
    }
    if (last) return false;
  }
  return false;
}

// Overwrites the previous hit, so the last call wins. st_face must still hold the face named by
// index. The point stays in field space; the getters carry it to world space through the field at
// pos.
void record(int pos, const FIELD& f, i32 index, const Vec3& cp) {
  HitInfo& h = fld_work.hitinfo;
  h.flag = 1;
  h.fid = index;
  h.attr = f.field_data->face[index].attribute;
  h.f = pos;
  h.fld_id = f.id;
  h.cp = cp;
  h.face = st_face;
}

// The point has to be on the inner side of each edge, judged by the sign of (edge x offset) .
// normal; a point on an edge counts as inside. With a = (0, 0, 0), b = (0, 0, 1), normal (0, 1, 0)
// and p = (1, 0, 0), the cross product is (0, 1, 0) and the dot 1, so p passes. The corners must
// run in the matching order round the normal, and p should already lie in the plane.
bool inside(const FieldData& fd, const Vec3& p) {
  const int n = fld_face_vertices(st_face);
  const Vec3 nv = normal();
  for (int k = 0; k < n; ++k) {
    const Vec3& a = fd.vtx(st_face.v[k]);
    const Vec3& b = fd.vtx(st_face.v[(k + 1) % n]);
    Vec3 e, w, c;
    e.sub(b, a);
    w.sub(p, a);
    c.cross(e, w);
    if (c.dot(nv) < 0.0f) return false;
  }
  return true;
}

// Does an edge come within siz of pos? hit = the nearest edge point, dst =
// pos pushed to siz from it.
bool corner(const FieldData& fd, Vec3* dst, const Vec3& pos, Vec3* hit, float siz) {
  // The edges are taken in corner order and the first one that qualifies ends the search, even if
  // a later one is closer.
  const int n = fld_face_vertices(st_face);
  for (int k = 0; k < n; ++k) {
    const Vec3& a = fd.vtx(st_face.v[k]);
    const Vec3& b = fd.vtx(st_face.v[(k + 1) % n]);
    Vec3 e, ap;
    e.sub(b, a);
    ap.sub(a, pos);
    const float len2 = e.lengthSquared();
    if (len2 < kNearZero) return false;
    const float t = -ap.dot(e) / len2;
    // The foot of the perpendicular falls beyond the edge's ends. The corners themselves are not
    // measured here; near_vertex does that for the ball collection.
    if (t < 0.0f || t > 1.0f) continue;
    Vec3 q;
    q.scaleAdd(t, e, ap);
    const float q2 = q.lengthSquared();
    if (!(siz * siz > q2)) continue;
    hit->scaleAdd(t, e, a);
    // q runs from pos to the edge point. When pos lies on the edge q is zero, cannot be
    // normalised, and dst ends up equal to hit.
    if (q2 > 0.0f) q.scale(1.0f / std::sqrt(q2));
    // With hit at the origin, pos = (0, 1, 0) and siz 3, q is (0, -1, 0) and dst becomes (0, 3,
    // 0).
    dst->scaleAdd(-siz, q, *hit);
    return true;
  }
  return false;
}

bool near_vertex(const FieldData& fd, const Vec3& pos, float r) {
  for (int k = 0; k < 4; ++k) {
    Vec3 d;
    d.sub(fd.vtx(st_face.v[k]), pos);
    if (d.lengthSquared() < r * r) return true;
  }
  return false;
}

// Where the line p1 + t (p2 - p1) meets the plane.
bool cross_pp(Vec3* dst, const Vec3& p1, const Vec3& p2) {
  Vec3 v;
  v.sub(p2, p1);
  // Near zero when the line runs along the plane, but also when p1 and p2 almost coincide, since v
  // is not normalised.
  const float den = normal().dot(v);
  if (std::fabs(den) < kNearZero) return false;
  // The factor is not limited to 0..1, so callers first make sure that the ends lie on different
  // sides. For the plane y = 0 with p1.y = 10 and p2.y = -10 it is -10 / -20 = 0.5, and the point
  // has y = 0.
  dst->scaleAdd((st_face.p - normal().dot(p1)) / den, v, p1);
  return true;
}
// Where the line pos + t v meets the plane.
bool cross_pv(Vec3* dst, const Vec3& pos, const Vec3& v) {
  // The step is divided by normal . v, so v need not have unit length; a zero v is refused here.
  const float den = normal().dot(v);
  if (std::fabs(den) < kNearZero) return false;
  dst->scaleAdd((st_face.p - normal().dot(pos)) / den, v, pos);
  return true;
}

// ---- Per-field tests (field space).

// Highest (down) or lowest (!down) surface crossed by the probe from pos to
// pos - 9999.9 in y; stops after the first cell with a hit.
float field_height(const Query& q, int pos, const FIELD& f, const Vec3& p, bool down) {
  const FieldData& fd = *f.field_data;
  Vec3 low = p;
  low.y -= kProbe;
  // The column is entered at the end where the wanted surface would be met first: the top for the
  // highest, the bottom for the lowest. Stopping after the first cell with a hit rests on that
  // order.
  fld_area_column(fd, down ? p : low, down, fld_work.area_buf);
  float h = down ? -FLT_MAX : FLT_MAX;
  each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    Vec3 c;
    // The start has to be in front of the face or on it and the far end behind it, so faces seen
    // from their back by the downward probe do not count, whichever end is searched first.
    if (dist(p) < 0.0f || dist(low) >= 0.0f || !cross_pp(&c, p, low) || !inside(fd, c)) return kNext;
    if (down ? !(c.y > h) : !(c.y < h)) return kNext;
    h = c.y;
    record(pos, f, i, c);
    return kLastCell;
  });
  // Still plus or minus FLT_MAX when nothing was crossed; height_query tests for both.
  return h;
}

bool field_drive_xyz(const Query& q, int pos, const FIELD& f, Vec3* w, float siz) {
  const FieldData& fd = *f.field_data;
  // The candidate cells are gathered once, around the starting point, while w moves during the
  // loop. Each face is thus tested against the point as earlier faces left it.
  fld_area_box(fd, *w, siz, 0, fld_work.area_buf);
  bool moved = false;
  each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    const float d = dist(*w);
    if (d < 0.0f || d >= siz) return kNext;
    Vec3 w1, hit;
    // The step is minus the signed distance, which makes w1 the foot of the perpendicular on the
    // plane.
    w1.scaleAdd(st_face.p - normal().dot(*w), normal(), *w);
    if (inside(fd, w1)) {
      record(pos, f, i, w1);
      // For a floor at y = 0, siz 5 and w.y = 2, d is 2, w1.y is 0 and w.y becomes 5.
      w->scaleAdd(siz, normal(), w1);
    } else if (corner(fd, &w1, *w, &hit, siz)) {
      record(pos, f, i, hit);
      *w = w1;
    } else {
      return kNext;
    }
    // The loop goes on after a push, so several faces can act in turn; the recorded hit is that of
    // the last one.
    moved = true;
    return kNext;
  });
  return moved;
}

bool field_drive_xz(const Query& q, int pos, const FIELD& f, Vec3* w, float siz) {
  const FieldData& fd = *f.field_data;
  fld_area_box(fd, *w, siz, FLD_OWN_Y, fld_work.area_buf);
  bool moved = false;
  each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    if (dist(*w) < 0.0f) return kNext;
    // Only the horizontal part of the normal is used, which keeps w1 at the height of w. A level
    // floor has no such part and is dropped by cross_pv.
    Vec3 h(st_face.l, 0.0f, st_face.n), w1, hit;
    if (!cross_pv(&w1, *w, h)) return kNext;
    const float dx = w1.x - w->x, dz = w1.z - w->z;
    // The distance is taken horizontally, not along the normal. With normal (0.6, 0.8, 0) and a
    // point 3 from the plane, the way along x is 3 / 0.6 = 5, so this wall acts only when siz
    // exceeds 5.
    if (dx * dx + dz * dz >= siz * siz) return kNext;
    if (inside(fd, w1)) {
      record(pos, f, i, w1);
      // Normalised so that the push is siz long horizontally also for a sloping wall: wall at x =
      // 0 with normal (1, 0, 0), w.x = 1 and siz 3 give w.x = 3.
      h.normalize();
      w->x = w1.x + siz * h.x;
      w->z = w1.z + siz * h.z;
    } else if (corner(fd, &w1, *w, &hit, siz)) {
      record(pos, f, i, hit);
      // The push from an edge may point up or down as well; only x and z are taken, so the height
      // stays as it was.
      w->x = w1.x;
      w->z = w1.z;
    } else {
      return kNext;
    }
    moved = true;
    return kNext;
  });
  return moved;
}

bool field_drive_y(const Query& q, int pos, const FIELD& f, Vec3* w, float siz) {
  const FieldData& fd = *f.field_data;
  fld_area_box(fd, *w, siz, FLD_OWN_X | FLD_OWN_Z, fld_work.area_buf);
  bool moved = false;
  each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    Vec3 w1;
    // The denominator is m * m here, so a nearly upright wall, with m below about 0.003 in size,
    // is left out.
    if (dist(*w) < 0.0f || !cross_pv(&w1, *w, Vec3(0.0f, st_face.m, 0.0f))) return kNext;
    if (std::fabs(w->y - w1.y) >= siz || !inside(fd, w1)) return kNext;
    record(pos, f, i, w1);
    // A face looking up lifts the point and one looking down lowers it: with the surface at 10 and
    // siz 4, a point at 12 goes to 14 above a floor, and one at 8 goes to 6 below a ceiling.
    w->y = st_face.m >= 0.0f ? w1.y + siz : w1.y - siz;
    moved = true;
    return kNext;
  });
  return moved;
}

// The nearest crossing from old (front) to now (behind); *now shortens to it.
bool field_hit(const Query& q, int pos, const FIELD& f, const Vec3& old, Vec3* now, bool walk) {
  const FieldData& fd = *f.field_data;
  if (walk) {
    fld_area_walk(fd, old, *now, fld_work.area_buf);
  } else {
    // Without the walk only the cells of the two end points are candidates. The second lookup
    // needs its own buffer, as the shared one still holds the first.
    i32 a[FLD_AREA_BUF];
    fld_area(fd, old, fld_work.area_buf);
    fld_area(fd, *now, a);
    if (a[0] >= 0 && a[0] != fld_work.area_buf[0]) {
      // The cell of the new point is put behind that of the old one, or in its place when the old
      // point has no cell. An equal cell is not added, so its faces are not tested twice.
      const int k = fld_work.area_buf[0] >= 0 ? 1 : 0;
      fld_work.area_buf[k] = a[0];
      fld_work.area_buf[k + 1] = -1;
    }
  }
  float best = FLT_MAX;
  // Kept apart from *now, since each face has to be tested against the full movement; *now changes
  // only after the loop.
  Vec3 end = *now;
  each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    Vec3 c;
    if (dist(*now) >= 0.0f || dist(old) < 0.0f || !cross_pp(&c, old, *now) || !inside(fd, c)) return kNext;
    Vec3 d;
    d.sub(c, old);
    // Squared distance from the old position. With equal distances the face found first stays
    // recorded.
    if (!(d.lengthSquared() < best)) return kNext;
    best = d.lengthSquared();
    end = c;
    record(pos, f, i, c);
    return kNext;
  });
  if (best == FLT_MAX) return false;
  *now = end;
  return true;
}

// A point on the plane counts as in front, so a segment lying in the plane is no crossing. The
// direction of the crossing does not matter, unlike in field_hit.
bool two_sides(const Vec3& p0, const Vec3& p1) { return (dist(p0) >= 0.0f) != (dist(p1) >= 0.0f); }

bool field_cross(const Query& q, int pos, const FIELD& f, const Vec3& p0, const Vec3& p1) {
  const FieldData& fd = *f.field_data;
  fld_area_walk(fd, p0, p1, fld_work.area_buf);
  return each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    Vec3 c;
    if (!two_sides(p0, p1) || !cross_pp(&c, p0, p1) || !inside(fd, c)) return kNext;
    record(pos, f, i, c);
    // Stops at the first face found in cell order, which need not be the one nearest to p0.
    return kStop;
  });
}

bool field_cylinder(const Query& q, int pos, const FIELD& f, const Vec3& p0, const Vec3& p1, float r) {
  const FieldData& fd = *f.field_data;
  fld_area_walk(fd, p0, p1, fld_work.area_buf);
  return each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    Vec3 c, scratch, hit;
    // The axis itself has to cross the plane; the radius only widens the face around the crossing
    // point, so a cylinder that merely passes near a face does not hit it.
    if (!two_sides(p0, p1) || !cross_pp(&c, p0, p1)) return kNext;
    if (inside(fd, c)) {
      record(pos, f, i, c);
      return kStop;
    }
    // Only the edge point is wanted; the pushed position goes to scratch and is dropped.
    if (!corner(fd, &scratch, c, &hit, r)) return kNext;
    record(pos, f, i, hit);
    return kStop;
  });
}

bool field_ball(const Query& q, int pos, const FIELD& f, const Vec3& c, float r) {
  const FieldData& fd = *f.field_data;
  fld_area_box(fd, c, r, 0, fld_work.area_buf);
  return each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    const float d = dist(c);
    // Only the front side counts: a centre behind the plane is no hit, however near.
    // field_ball_inner accepts both sides.
    if (d < 0.0f || d >= r) return kNext;
    Vec3 proj, scratch, hit;
    proj.scaleAdd(-d, normal(), c);
    if (inside(fd, proj)) {
      record(pos, f, i, proj);
      return kStop;
    }
    if (!corner(fd, &scratch, c, &hit, r)) return kNext;
    record(pos, f, i, hit);
    return kStop;
  });
}

// Adds every face within r of c on either side; true once the buffer is full.
bool field_ball_inner(const Query& q, const FIELD& f, const Vec3& c, float r) {
  const FieldData& fd = *f.field_data;
  fld_area_box(fd, c, r, 0, fld_work.area_buf);
  return each_face(q, fd, fld_work.area_buf, [&](i32 i) {
    const float d = dist(c);
    if (std::fabs(d) > r) return kNext;
    Vec3 proj, scratch, hit;
    proj.scaleAdd(-d, normal(), c);
    // Three ways to be within reach: over the face, near an edge, or near a corner, where corner
    // finds no foot on the edge.
    if (!inside(fd, proj) && !corner(fd, &scratch, c, &hit, r) && !near_vertex(fd, c, r)) return kNext;
    const i32 id = i32(u32(f.id) << 16 | u32(i));
    // The box can span several cells that share a face, and the id comparison keeps such a face
    // from being stored twice.
    for (int k = 0; k < fld_work.hitbuf_count; ++k)
      if (fld_work.hitbuf[k].id == id) return kNext;
    fld_work.hitbuf[fld_work.hitbuf_count++] = FLDHB{id, d};
    // Stopping right when the buffer is full makes each_face return true, which ends the loop over
    // the fields too, so no later entry is written past the end.
    return fld_work.hitbuf_count >= FLD_HITBUF_MAX ? kStop : kNext;
  });
}

// Below (down) or bottom: the best world height over the fields; xz puts the
// field-space point at height 5000 first.
float height_query(const Pos3* pos, bool down, bool xz) {
  // Built before the null test, so that a call with null also spends the selection.
  Query q(true);
  float best = down ? -FLT_MAX : FLT_MAX;
  if (!pos) return best;
  q.each_field([&](int i, FIELD& f) {
    Vec3 p = fld_to_field(f, *pos);
    if (xz) p.y = 5000.0f;
    const float h = field_height(q, i, f, p, down);
    if (h == -FLT_MAX || h == FLT_MAX) return false;  // only found heights go back through mat
    p.y = h;
    // Each field may have its own matrix, so heights can be compared only in world space. The
    // point keeps its field-space x and z for the way back.
    const float y = fld_to_world(f, p).y;
    if (down ? y > best : y < best) best = y;
    return false;
  });
  return best;
}

template <class Drive>
int drive_query(Pos3* dst, const Pos3* pos, float siz, Drive drive) {
  Query q(true);
  if (!pos) return 0;
  // The point is held in world space between fields, so a later field starts from where an earlier
  // one pushed it. dst is written after the last read of pos and may be the same object.
  Vec3 w = *pos;
  int moved = 0;
  q.each_field([&](int i, FIELD& f) {
    Vec3 p = fld_to_field(f, w);
    if (drive(q, i, f, &p, siz)) {
      w = fld_to_world(f, p);
      moved = 1;
    }
    return false;
  });
  if (dst) *dst = w;
  return moved;
}

int hit_query(Pos3* dst, const Pos3* now, const Pos3* old, bool walk) {
  Query q(true);
  if (!now || !old) return 0;
  // The movement is shortened by each field that stops it. A later field can therefore only record
  // a nearer crossing, and the last record belongs to the final end point.
  Vec3 end = *now;
  int found = 0;
  q.each_field([&](int i, FIELD& f) {
    Vec3 n = fld_to_field(f, end);
    if (field_hit(q, i, f, fld_to_field(f, *old), &n, walk)) {
      end = fld_to_world(f, n);
      found = 1;
    }
    return false;
  });
  // With no hit dst receives the unchanged new position.
  if (dst) *dst = end;
  return found;
}

}  // namespace

float fldGetBelowYpos(const Pos3* pos) { return height_query(pos, true, false); }

int fldGetBelowYposWB(Pos3* pos) {
  const float y = fldGetBelowYpos(pos);
  // A null pos also yields -FLT_MAX, so this test comes before the write through pos.
  if (y == -FLT_MAX) return 0;
  pos->y = y;
  return 1;
}

int fldCalcBelowYpos(Pos3* floor, const Pos3* pos) {
  // The query runs before the null tests, so the selection is spent in any case. When no ground is
  // found, floor still receives a copy of pos and the result is 0.
  const float y = fldGetBelowYpos(pos);
  if (!pos || !floor) return 0;
  *floor = *pos;
  if (y == -FLT_MAX) return 0;
  floor->y = y;
  return 1;
}

float fldGetBottomYpos(const Pos3* pos) { return height_query(pos, false, false); }
float fldGetBottomYposXZ(const Pos3* pos) { return height_query(pos, false, true); }

int fldFieldDriveXYZ(Pos3* dst, const Pos3* pos, float siz) { return drive_query(dst, pos, siz, field_drive_xyz); }
int fldFieldDriveXZ(Pos3* dst, const Pos3* pos, float siz) { return drive_query(dst, pos, siz, field_drive_xz); }
int fldFieldDriveY(Pos3* dst, const Pos3* pos, float siz) { return drive_query(dst, pos, siz, field_drive_y); }

int fldFieldHitCheck(Pos3* dst, const Pos3* now, const Pos3* old) { return hit_query(dst, now, old, false); }
int fldFieldHitCheckNew(Pos3* dst, const Pos3* now, const Pos3* old) { return hit_query(dst, now, old, true); }

int fldFieldCrossCheck(const Pos3* p0, const Pos3* p1) {
  Query q(true);
  int hit = 0;
  if (p0 && p1)
    q.each_field([&](int i, FIELD& f) { return (hit = field_cross(q, i, f, fld_to_field(f, *p0), fld_to_field(f, *p1))); });
  return hit;
}

int fldFieldCylinderHitCheck(const Pos3* p0, const Pos3* p1, float r) {
  Query q(true);
  int hit = 0;
  if (p0 && p1)
    q.each_field(
        [&](int i, FIELD& f) { return (hit = field_cylinder(q, i, f, fld_to_field(f, *p0), fld_to_field(f, *p1), r)); });
  return hit;
}

int fldFieldOvalHitCheck(const Pos3* p0, const Pos3* p1, float r) {
  Query q(true);
  int hit = 0;
  if (p0 && p1)
    q.each_field([&](int i, FIELD& f) {
      const Vec3 a = fld_to_field(f, *p0), b = fld_to_field(f, *p1);
      // The end balls come first and the first success skips the rest, so the recorded hit is that
      // of the ball at p0 if it touches anything in this field.
      hit = field_ball(q, i, f, a, r) || field_ball(q, i, f, b, r) || field_cylinder(q, i, f, a, b, r);
      return hit != 0;
    });
  return hit;
}

int fldFieldBallHitCheck(const Pos3* pos, float r) {
  Query q(true);
  int hit = 0;
  if (pos) q.each_field([&](int i, FIELD& f) { return (hit = field_ball(q, i, f, fld_to_field(f, *pos), r)); });
  return hit;
}

int fldFieldBallInnerCheck(const Pos3* pos, float r, FLDHB** buf) {
  // Passing false leaves the last hit in place; this query fills the hit buffer and not the hit
  // record.
  Query q(false);
  fld_work.hitbuf_count = 0;
  if (pos) q.each_field([&](int, FIELD& f) { return field_ball_inner(q, f, fld_to_field(f, *pos), r); });
  // The caller gets the shared buffer itself, which the next call of this function overwrites. The
  // stored distances are signed, negative for a centre behind the face.
  if (buf) *buf = fld_work.hitbuf;
  return fld_work.hitbuf_count;
}

// The shared record, to be read only while flag is set. Its point and face are in field space and
// change with the next query that hits.
const HitInfo* fldGetHitInfo() { return &fld_work.hitinfo; }
