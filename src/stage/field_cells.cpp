// Candidate cells of a query: the walkers fill fld_work.area_buf with cell
// numbers (ix + nx * (iz + nz * iy)) closed by -1. They stop at 127 cells so
// the buffer always holds its end mark, and a coordinate far outside the
// grid is clamped before it becomes an integer.
#include <cfloat>
#include <cmath>

#include "stage/field_cells.h"

namespace {

constexpr int kMaxCells = FLD_AREA_BUF - 1;

// The cell coordinate of v on an axis, clamped to -1..n (both outside).
float axis(float v, float origin, float sr, i32 n) {
  const float f = (v - origin) * sr;
  if (!(f > -1.0f)) return -1.0f;
  return f < float(n) ? f : float(n);
}
// Truncated toward zero: a point less than one cell below the origin is in cell 0.
i32 cell_trunc(float v, float origin, float sr, i32 n) { return i32(axis(v, origin, sr, n)); }
i32 cell_floor(float v, float origin, float sr, i32 n) {
  const float f = axis(v, origin, sr, n);
  const i32 i = i32(f);  // f is within -1..n, so this is exact
  return f < float(i) ? i - 1 : i;
}

struct Writer {
  i32* buf;
  int n = 0;
  bool put(i32 c) {
    if (n >= kMaxCells) return false;
    buf[n++] = c;
    return true;
  }
  int close() {
    buf[n] = -1;
    return n;
  }
};

int single(i32* buf) {
  buf[0] = 0;
  buf[1] = -1;
  return 1;
}

i32 lo(i32 v) { return v < 0 ? 0 : v; }
i32 hi(i32 v, i32 n) { return v >= n ? n - 1 : v; }

}  // namespace

int fld_area(const FieldData& fd, const Vec3& p, i32* buf) {
  if (!fd.grid) return single(buf);
  const i32 ix = cell_trunc(p.x, fd.sx, fd.sr, fd.nx), iy = cell_trunc(p.y, fd.sy, fd.sr, fd.ny),
            iz = cell_trunc(p.z, fd.sz, fd.sr, fd.nz);
  Writer w{buf};
  if (ix >= 0 && ix < fd.nx && iy >= 0 && iy < fd.ny && iz >= 0 && iz < fd.nz)
    w.put(ix + fd.nx * (iz + fd.nz * iy));
  return w.close();
}

// Box [lo, hi] per axis, y outer, then z, then x; axes flagged in `own` use
// the point's own cell only (and yield nothing when it is outside).
int fld_area_box(const FieldData& fd, const Vec3& p, float r, int own, i32* buf) {
  if (!fd.grid) return single(buf);
  Writer w{buf};
  const float o[3] = {fd.sx, fd.sy, fd.sz}, c[3] = {p.x, p.y, p.z};
  const i32 n[3] = {fd.nx, fd.ny, fd.nz};
  i32 a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    if (own & (1 << k)) {
      const i32 i = cell_trunc(c[k], o[k], fd.sr, n[k]);
      if (i < 0 || i >= n[k]) return w.close();
      a[k] = b[k] = i;
    } else {
      a[k] = lo(cell_trunc(c[k] - r, o[k], fd.sr, n[k]));
      b[k] = hi(cell_trunc(c[k] + r, o[k], fd.sr, n[k]), n[k]);
    }
  }
  for (i32 y = a[1]; y <= b[1]; ++y)
    for (i32 z = a[2]; z <= b[2]; ++z)
      for (i32 x = a[0]; x <= b[0]; ++x)
        if (!w.put(x + fd.nx * (z + fd.nz * y))) return w.close();
  return w.close();
}

// The point's column, downward from its layer (below) or upward (above).
int fld_area_column(const FieldData& fd, const Vec3& p, bool down, i32* buf) {
  if (!fd.grid) return single(buf);
  Writer w{buf};
  const i32 ix = cell_trunc(p.x, fd.sx, fd.sr, fd.nx), iz = cell_trunc(p.z, fd.sz, fd.sr, fd.nz);
  i32 iy = cell_trunc(p.y, fd.sy, fd.sr, fd.ny);
  if (ix < 0 || ix >= fd.nx || iz < 0 || iz >= fd.nz) return w.close();
  const i32 base = ix + fd.nx * iz, layer = fd.nx * fd.nz;
  if (down) {
    if (iy < 0) return w.close();
    for (iy = hi(iy, fd.ny); iy >= 0; --iy)
      if (!w.put(base + layer * iy)) break;
  } else {
    if (iy >= fd.ny) return w.close();
    for (iy = lo(iy); iy < fd.ny; ++iy)
      if (!w.put(base + layer * iy)) break;
  }
  return w.close();
}

// Every cell the segment passes through, in order.
int fld_area_walk(const FieldData& fd, const Vec3& p0, const Vec3& p1, i32* buf) {
  if (!fd.grid) return single(buf);
  Writer w{buf};
  const float o[3] = {fd.sx, fd.sy, fd.sz}, a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
  const i32 n[3] = {fd.nx, fd.ny, fd.nz};
  const float cell = 1.0f / fd.sr;
  i32 cur[3], end[3], step[3];
  float inv[3];
  // Most segments miss most fields: refuse before any division.
  for (int k = 0; k < 3; ++k) {
    cur[k] = cell_floor(a[k], o[k], fd.sr, n[k]);
    end[k] = cell_floor(b[k], o[k], fd.sr, n[k]);
    if ((cur[k] < 0 && end[k] < 0) || (cur[k] >= n[k] && end[k] >= n[k])) return w.close();
  }
  double span = 1;
  for (int k = 0; k < 3; ++k) {
    step[k] = end[k] > cur[k] ? 1 : end[k] < cur[k] ? -1 : 0;
    const float d = b[k] - a[k];
    inv[k] = std::fabs(d) < 1e-5f ? 100000.0f : 1.0f / d;
    span *= double(std::abs(end[k] - cur[k]) + 1);
  }
  const double whole = 2.0 * double(n[0]) * double(n[1]) * double(n[2]);
  const double limit = (span < whole ? span : whole) + 16;
  i32 last = -1;
  for (double it = 0; it < limit; ++it) {
    const bool inside = cur[0] >= 0 && cur[0] < n[0] && cur[1] >= 0 && cur[1] < n[1] && cur[2] >= 0 && cur[2] < n[2];
    if (inside) {
      const i32 c = cur[0] + n[0] * (cur[2] + n[2] * cur[1]);
      if (c != last) {
        if (!w.put(c)) break;
        last = c;
      }
    }
    bool stop = cur[0] == end[0] && cur[1] == end[1] && cur[2] == end[2];
    for (int k = 0; k < 3 && !stop; ++k)
      stop = (cur[k] < 0 && end[k] < 0) || (cur[k] >= n[k] && end[k] >= n[k]);
    if (stop) break;
    float t[3];
    for (int k = 0; k < 3; ++k)
      t[k] = step[k] == 0 ? FLT_MAX : (float(step[k] > 0 ? cur[k] + 1 : cur[k]) * cell + o[k] - a[k]) * inv[k];
    // Ties go to z over y over x, and to y over x.
    if (t[0] < t[1] && t[0] < t[2])
      cur[0] += step[0];
    else if (t[1] <= t[0] && t[1] < t[2])
      cur[1] += step[1];
    else
      cur[2] += step[2];
  }
  return w.close();
}
