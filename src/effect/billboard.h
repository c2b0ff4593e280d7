// The basic camera-facing billboard, inline: the one-frame quads, the
// builders and the smoke puffs build tens of thousands a frame, and a call
// boundary in that path costs more than the arithmetic around it.
#pragma once
#include <cmath>

#include "core/angle.h"
#include "effect/particle.h"

// The screen-facing corners of the view-space point (px, py, pz), written straight
// into v[0..3]: z towards the point, x level (across the world up),
// y = z x x. Both lengths come straight from the point, so the two square
// roots do not wait for each other. dir and tan (the unit v[0] - v[1]) are
// written when given.
inline void efc_billboard_corners(float px, float py, float pz, float sx, float sy, float rot_z, Vector3f* v,
                                  Vector3f* dir, Vector3f* tan) {
  const float l = std::sqrt(px * px + py * py + pz * pz), h = std::sqrt(px * px + pz * pz);
  const float il = l == 0.0f ? 0.0f : 1.0f / l, ih = h == 0.0f ? 0.0f : 1.0f / h;  // zero stays zero
  const float zx = px * il, zy = py * il, zz = pz * il;
  const float xx = pz * ih, xz = -px * ih;  // x.y is 0
  const float yx = zy * xz, yy = zz * xx - zx * xz, yz = -zy * xx;
  // Most one-frame quads are not turned: no sine and cosine for them.
  float c = 0.5f, s = 0.0f;
  if (rot_z != 0.0f) {
    prj_sincos(rot_z, &s, &c);
    c *= 0.5f, s *= 0.5f;
  }
  const float ux = xx * c + yx * s, uy = yy * s, uz = xz * c + yz * s;  // half the side a, unit x sizes
  const float ax = sx * ux, ay = sx * uy, az = sx * uz;
  const float bx = sy * (yx * c - xx * s), by = sy * (yy * c), bz = sy * (yz * c - xz * s);
  v[0].set(px + ax + bx, py + ay + by, pz + az + bz);
  v[1].set(px - ax + bx, py - ay + by, pz - az + bz);
  v[2].set(px - ax - bx, py - ay - by, pz - az - bz);
  v[3].set(px + ax - bx, py + ay - by, pz + az - bz);
  if (dir) dir->set(zx, zy, zz);
  // x and y are unit and square (or both zero), so the side a has the length
  // 0.5 x |sx|: its unit vector needs no square root.
  if (tan) {
    const float k = sx > 0.0f ? 2.0f : sx < 0.0f ? -2.0f : 0.0f;
    tan->set(k * ux, k * uy, k * uz);
  }
}

inline void efc_fill_colour(COLORV* out, const COLORV* col, int n) {
  const COLORV c = col ? *col : COLORV{1, 1, 1, 1};
  for (int i = 0; i < n; ++i) out[i] = c;
}

// The basic billboard at the view-space point (px, py, pz): corners,
// colours and, with nml, the normal and the tangent of every corner.
inline void efc_basic_billboard(PtclBuffer* b, float px, float py, float pz, const COLORV* col, float sx, float sy,
                                float rot_z, bool nml) {
  if (!b || !b->vtx) return;
  Vector3f dir, tan;
  const bool streams = nml && b->nml && b->tan;
  efc_billboard_corners(px, py, pz, sx, sy, rot_z, b->vtx, streams ? &dir : nullptr, streams ? &tan : nullptr);
  if (b->col) efc_fill_colour(b->col, col, 4);
  if (!streams) return;
  for (int i = 0; i < 4; ++i) {
    b->nml[i] = dir;
    b->tan[i] = tan;
  }
}
