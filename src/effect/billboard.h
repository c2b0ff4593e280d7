// The basic camera-facing billboard, inline: the one-frame quads, the
// builders and the smoke puffs build tens of thousands a frame, and a call
// boundary in that path costs more than the arithmetic around it.
#pragma once
#include <cmath>
#include <cstring>

#include "core/angle.h"
#include "effect/particle.h"

// (x, y, z) into out[0..3]: three wide stores of one register turned,
// instead of twelve.
inline void efc_fill_vec3x4(Vector3f* out, float x, float y, float z) {
  static_assert(sizeof(Vector3f) == 3 * sizeof(float), "a vector is three packed floats");
  typedef float Float4 __attribute__((vector_size(16)));
  const Float4 a = {x, y, z, x};
  const Float4 b = __builtin_shufflevector(a, a, 1, 2, 0, 1), c = __builtin_shufflevector(a, a, 2, 0, 1, 2);
  char* p = reinterpret_cast<char*>(out);
  std::memcpy(p, &a, sizeof a);
  std::memcpy(p + 16, &b, sizeof b);
  std::memcpy(p + 32, &c, sizeof c);
}

// Half the cosine and sine of the turn rot_z, the form the corners take.
// Most one-frame quads are not turned: no sine and cosine for them.
inline void efc_billboard_half_turn(float rot_z, float* s, float* c) {
  *c = 0.5f, *s = 0.0f;
  if (rot_z != 0.0f) {
    prj_sincos(rot_z, s, c);
    *c *= 0.5f, *s *= 0.5f;
  }
}

// The screen-facing corners of the view-space point (px, py, pz), written straight
// into v[0..3]: z towards the point, x level (across the world up),
// y = z x x. Both lengths come straight from the point, so the two square
// roots do not wait for each other. The direction z and the tangent (the
// unit v[0] - v[1]) of every corner go into nml[0..3] and tan[0..3] when given.
// The turn comes as its half sine s and half cosine c
// (efc_billboard_half_turn): a turn the same for many quads is worked out once.
inline void efc_billboard_corners_turned(float px, float py, float pz, float sx, float sy, float s, float c,
                                         Vector3f* v, Vector3f* nml, Vector3f* tan) {
  const float l = std::sqrt(px * px + py * py + pz * pz), h = std::sqrt(px * px + pz * pz);
  const float il = l == 0.0f ? 0.0f : 1.0f / l, ih = h == 0.0f ? 0.0f : 1.0f / h;  // zero stays zero
  const float zx = px * il, zy = py * il, zz = pz * il;
  const float xx = pz * ih, xz = -px * ih;  // x.y is 0
  const float yx = zy * xz, yy = zz * xx - zx * xz, yz = -zy * xx;
  const float ux = xx * c + yx * s, uy = yy * s, uz = xz * c + yz * s;  // half the side a, unit x sizes
  const float ax = sx * ux, ay = sx * uy, az = sx * uz;
  const float bx = sy * (yx * c - xx * s), by = sy * (yy * c), bz = sy * (yz * c - xz * s);
  v[0].set(px + ax + bx, py + ay + by, pz + az + bz);
  v[1].set(px - ax + bx, py - ay + by, pz - az + bz);
  v[2].set(px - ax - bx, py - ay - by, pz - az - bz);
  v[3].set(px + ax - bx, py + ay - by, pz + az - bz);
  if (nml) efc_fill_vec3x4(nml, zx, zy, zz);
  // x and y are unit and square (or both zero), so the side a has the length
  // 0.5 x |sx|: its unit vector needs no square root.
  if (tan) {
    const float k = sx > 0.0f ? 2.0f : sx < 0.0f ? -2.0f : 0.0f;
    efc_fill_vec3x4(tan, k * ux, k * uy, k * uz);
  }
}

inline void efc_billboard_corners(float px, float py, float pz, float sx, float sy, float rot_z, Vector3f* v,
                                  Vector3f* nml, Vector3f* tan) {
  float s, c;
  efc_billboard_half_turn(rot_z, &s, &c);
  efc_billboard_corners_turned(px, py, pz, sx, sy, s, c, v, nml, tan);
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
  const bool streams = nml && b->nml && b->tan;
  efc_billboard_corners(px, py, pz, sx, sy, rot_z, b->vtx, streams ? b->nml : nullptr, streams ? b->tan : nullptr);
  if (b->col) efc_fill_colour(b->col, col, 4);
}
