// Quad builders and the one-frame billboards. Every builder computes its
// corners and a direction vector; one writer puts them into the reserved
// streams (the _nml forms add the normal and the tangent).
#include <cmath>

#include "camera/coord.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/prjutil.h"
#include "effect/billboard.h"
#include "effect/effect.h"
#include "effect/particle.h"

namespace {

// The builders reduce a particle, strip joint or line to this small record of corners plus one
// direction, and emit copies it into the streams, the direction becoming the normal. The basic
// billboard goes through efc_basic_billboard instead. The one-frame functions wrap the same idea
// in put_quad: reserve four vertices, build into them, copy the coordinates and queue the batch. n
// is 4 for a full quad and 2 for a strip joint, so a caller must advance its buffer by the
// matching count.
struct Quad {
  Vector3f v[4];
  Vector3f dir;
  int n = 4;
};

Vector3f normalized(Vector3f v) {
  v.normalize();  // a zero vector stays zero
  return v;
}
Vector3f cross(const Vector3f& a, const Vector3f& b) {
  Vector3f c;
  c.cross(a, b);
  return c;
}
Vector3f map_point(const PrjMatrix& m, const Vector3f& p) {
  Vector3f out;
  m.calc_point(p, &out);
  return out;
}
// A null matrix leaves the point as it is. chain_base differs: there null means the top of the
// matrix stack.
Vector3f map_opt(const Matrix4f* m, const Vector3f& p) { return m ? map_point(PrjMatrix(*m), p) : p; }

// The start of a matrix chain: the given matrix, else the top of the stack.
PrjMatrix chain_base(const Matrix4f* mat) {
  if (mat) return PrjMatrix(*mat);
  Matrix4f top;
  prj_get_matrix(&top);
  return PrjMatrix(top);
}

// (pitch, yaw) of a vector; 0 for one too short to have a direction.
void angles(const Vector3f& v, float* pitch, float* yaw) {
  float a[2] = {0.0f, 0.0f};
  prj_calc_vector_angle(v, a);
  *pitch = a[0];
  *yaw = a[1];
}

// The basic billboard of both builder forms, the point mapped by mat first.
void basic_build(PtclBuffer* b, const Vector3f& pos, const COLORV* col, float sx, float sy, float rot_z,
                 const Matrix4f* mat, bool nml) {
  // Read by component: a point just written field by field is not read back
  // as a whole (the stores would not forward to the wider load).
  float px = pos.x, py = pos.y, pz = pos.z;
  if (mat) {
    const Vector3f p = map_point(PrjMatrix(*mat), pos);
    px = p.x, py = p.y, pz = p.z;
  }
  // Only the centre went through mat; the sizes are passed on as given, so a scale in mat does not
  // change the billboard's size.
  efc_basic_billboard(b, px, py, pz, col, sx, sy, rot_z, nml);
}

void emit(PtclBuffer* b, const Quad& q, const COLORV* col, bool nml) {
  if (!b || !b->vtx) return;
  for (int i = 0; i < q.n; ++i) b->vtx[i] = q.v[i];
  if (b->col) efc_fill_colour(b->col, col, q.n);
  // Normal and tangent are written together or not at all.
  if (!nml || !b->nml || !b->tan) return;
  // One tangent serves all corners, running from the second corner to the first. Coinciding
  // corners give a zero tangent.
  Vector3f t = q.v[0];
  t -= q.v[1];
  t = normalized(t);
  for (int i = 0; i < q.n; ++i) {
    b->nml[i] = q.dir;
    b->tan[i] = t;
  }
}

void map_corners(Quad* q, const PrjMatrix& m, const float (*corner)[2]) {
  for (int i = 0; i < 4; ++i) q->v[i] = map_point(m, Vector3f(corner[i][0], corner[i][1], 0));
}

Quad cam_quad(const Vector3f& pos, float sx, float sy, float rot_z, const Vector3f& cpos, const Matrix4f* mat,
              bool nml) {
  Quad q;
  Vector3f d = pos;
  // From the camera to the particle. If both are at the same place this is zero, the angles are 0
  // and the quad is only turned by rot_z.
  d -= cpos;
  d = normalized(d);
  float pitch, yaw;
  angles(d, &pitch, &yaw);
  q.dir = d;
  if (mat) PrjMatrix(*mat).calc_vector(d, &q.dir);
  // mat may scale the vector, so the normal needs unit length again after the mapping.
  if (nml) q.dir = normalized(q.dir);
  PrjMatrix m = chain_base(mat);
  // The order matters: the scale has to act on the flat unit corners before they are turned, and
  // the turns have to happen about the centre before it is moved to pos.
  m.mul_translate(pos);
  m.mul_rotate_z(rot_z);
  m.mul_rotate_y(yaw);
  m.mul_rotate_x(pitch);
  m.mul_scale(sx, sy, 1);
  // Half units either side of the centre make sx and sy full sizes: an sx of 2 spans -1 to 1. The
  // corners go round the outline, as GL_QUADS needs.
  static const float kCorner[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
  map_corners(&q, m, kCorner);
  return q;
}

Quad yaxis_quad(const Vector3f& pos, float sx, float sy, const Vector3f& cpos, const Vector3f& up,
                const Matrix4f* mat) {
  Quad q;
  Vector3f c = cpos;
  c -= pos;
  c = normalized(c);
  float pitch_c, yaw_c, pitch_u, yaw_u;
  angles(c, &pitch_c, &yaw_c);
  // Only yaw_c and the two angles of up enter the chain. The camera's pitch is left out, so the
  // quad swings round towards the camera without tilting to its height.
  angles(Vector3f(up.x, -up.z, -up.y), &pitch_u, &yaw_u);
  PrjMatrix m = chain_base(mat);
  m.mul_translate(pos);
  m.mul_rotate_z(yaw_u);
  m.mul_rotate_y(yaw_c);
  m.mul_rotate_x(pitch_u);
  m.mul_scale(sx, sy, 1);
  // y runs from 0 to 1, which puts pos in the middle of the bottom edge; an sy of 3 places the top
  // edge 3 units away, before mat.
  static const float kCorner[4][2] = {{-0.5f, 1}, {0.5f, 1}, {0.5f, 0}, {-0.5f, 0}};
  map_corners(&q, m, kCorner);
  q.dir = map_point(m, c);
  return q;
}

// A missing matrix counts as the identity.
Quad zaxis_quad(const Vector3f& pos, float sx, float sy, const Vector3f& cpos, const Matrix4f* mat) {
  Quad q;
  // Perpendicular to the horizontal line of sight, so the quad turns about z and stays upright.
  // With the camera at the origin and pos (0, 10, 0) it is (1, 0, 0). Straight above or below it
  // is zero and the quad collapses to a line.
  const Vector3f s = normalized(Vector3f(pos.y - cpos.y, cpos.x - pos.x, 0));
  const float h = sx / 2, v = sy / 2;
  const float sign[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int i = 0; i < 4; ++i)
    q.v[i] = map_opt(
        mat, Vector3f(pos.x + sign[i][0] * h * s.x, pos.y + sign[i][0] * h * s.y, pos.z + sign[i][1] * v));
  Vector3f e1 = q.v[1], e3 = q.v[3];
  e1 -= q.v[0];
  e3 -= q.v[0];
  // Taken from the mapped corners, so it follows mat. In the example above, without mat, it is (0,
  // -1, 0), back towards the camera.
  q.dir = normalized(cross(e1, e3));
  return q;
}

// Builds the two vertices of one strip joint, either side of now. Width is laid across both the
// strip's direction and the line from the origin to the point, so the strip faces a camera at the
// origin of the mapped space.
Quad strip_pair(const Vector3f* prev, const Vector3f* now, const Vector3f* next, float scale,
                const Matrix4f* mat, bool reverse) {
  Quad q;
  q.n = 2;
  const Vector3f zero;
  const Vector3f pv = map_opt(mat, prev ? *prev : zero), nw = map_opt(mat, now ? *now : zero),
                 nx = map_opt(mat, next ? *next : zero);
  const Vector3f z = normalized(nw);
  Vector3f t;
  // An inner joint uses the direction from prev to next, which bends smoothly; at an end the
  // single neighbour has to do.
  if (prev && next)
    t = nx, t -= pv;
  else if (prev)
    t = nw, t -= pv;
  else
    t = nx, t -= nw;
  // scale is half the width. For prev, now and next at x = -1, 0, 1 with z = -10 and scale 0.5, s
  // is (0, 0.5, 0) and the strip is 1 wide. A strip running straight along the line of sight gives
  // zero, and both vertices coincide.
  Vector3f s = normalized(cross(t, z));
  s.scale(scale);
  Vector3f a = nw, b = nw;
  a += s;
  b -= s;
  // Swapping the sides reverses the pair's order, and with it the sign of the tangent emit
  // derives.
  q.v[0] = reverse ? b : a;
  q.v[1] = reverse ? a : b;
  q.dir = z;
  return q;
}

Quad line_quad(const Vector3f& now, const Vector3f& next, float scale, const Matrix4f* mat) {
  Quad q;
  const Vector3f a = map_opt(mat, now), b = map_opt(mat, next);
  // The facing is taken from the first end alone and used for both, so the two ends get the same
  // width vector.
  const Vector3f z = normalized(a);
  Vector3f d = next;
  d -= now;
  d = normalized(d);
  Vector3f s = normalized(cross(d, z));
  s.scale(scale);
  // The two ends are written in opposite order to go round the outline. From (0, 0, -10) to (4, 0,
  // -10) with scale 0.5 the corners are (0, 0.5), (0, -0.5), (4, -0.5), (4, 0.5). Equal ends give
  // an empty quad.
  q.v[0] = a, q.v[0] += s;
  q.v[1] = a, q.v[1] -= s;
  q.v[2] = b, q.v[2] -= s;
  q.v[3] = b, q.v[3] += s;
  q.dir = z;
  return q;
}

Quad pixel_quad(const Vector3f& pos, float sx, float sy, const Matrix4f* mat) {
  Quad q;
  const Vector3f p = map_opt(mat, pos);
  Vector3f r;
  // Working in raster space makes sx and sy pixels at whatever depth: a centre at (100, 50) with
  // sizes 8 and 4 covers 96..104 by 48..52. r.z is kept so the corners convert back at the
  // centre's depth.
  calc_coord_view2raster(p, &r);
  const float sign[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int i = 0; i < 4; ++i)
    calc_coord_raster2view(Vector3f(r.x + sign[i][0] * sx / 2, r.y + sign[i][1] * sy / 2, r.z), &q.v[i]);
  return q;  // the direction stays zero
}

// Only the sets the context reads: the second one is left as it is for a
// context with one texture and no shimmer.
void copy_uv(const PtclContext* c, PtclBuffer* b, Vector2f* const* uv) {
  // With no coordinates given, the reserved vertices keep whatever their stream held before, so a
  // textured context needs them.
  if (!uv) return;
  for (int k = 0; k < (ptcl_reads_second_uv(c) ? 2 : 1); ++k)
    if (uv[k])
      for (int i = 0; i < 4; ++i) b->uv[k][i] = uv[k][i];
}

// One quad of this frame: build writes its positions and colours straight
// into the reserved vertices.
template <class Build>
inline void put_quad(const PtclContext* c, Vector2f* const* uv, float view_z, ObjPriority prio,
                     const Build& build) {
  PtclArgs a;
  PtclBuffer b;
  // A full store or a stopped task drops the quad for this frame; nothing is queued.
  if (particle_reserve(&a, c, &b, 4) < 0) return;
  build(&b);
  copy_uv(c, &b, uv);
  a.view_z = view_z;
  // particle_reserve leaves the count at zero, and put_particle_exec draws nothing for a batch
  // without one.
  a.num_vtx = 4;
  put_particle(&a, u8(prio));
}

// The one-frame camera-facing quad of both public forms.
inline void put_billboard(const PtclContext* c, Vector2f* const* uv, const Vector3f* cpos, const COLORV* col,
                          const Vector2f* size, float rot_z, ObjPriority prio) {
  // A missing position or size drops the billboard before any vertices are taken.
  if (!cpos || !size) return;
  put_quad(c, uv, cpos->z, prio, [&](PtclBuffer* b) {
    efc_billboard_corners(cpos->x, cpos->y, cpos->z, size->x, size->y, rot_z, b->vtx, nullptr, nullptr);
    efc_fill_colour(b->col, col, 4);
  });
}

const EffectWork* builtin(EfcPtclType t) {
  const EffectWork* w = efc_get_work();
  // Guards the table lookups of the callers: a type outside the range, or no effect work, gives
  // null and nothing is drawn.
  return w && int(t) >= 0 && int(t) < EFC_PTCL_TYPE_MAX ? w : nullptr;
}

}  // namespace

// ---- One-frame billboards.

void efc_put_billboard_particle(const PtclContext* c, Vector2f* const* uv, const Vector3f* cpos,
                                const COLORV* col, const Vector2f* size, float rot_z, ObjPriority prio) {
  put_billboard(c, uv, cpos, col, size, rot_z, prio);
}

void efc_put_billboard_particle(EfcPtclType t, const Vector3f* cpos, const COLORV* col, const Vector2f* size,
                                float rot_z, ObjPriority prio) {
  if (const EffectWork* w = builtin(t)) put_billboard(w->ctxt[t], w->uv[t], cpos, col, size, rot_z, prio);
}

void efc_put_billboard_line(const PtclContext* c, Vector2f* const* uv, const Vector3f* st, const Vector3f* en,
                            const COLORV* col, float size, ObjPriority prio) {
  if (!st || !en) return;
  // The whole line gets one depth, the smaller z of its ends: -5 and -20 give -20. No matrix is
  // passed, so the ends are taken as view-space points.
  put_quad(c, uv, std::fmin(st->z, en->z), prio,
           [&](PtclBuffer* b) { emit(b, line_quad(*st, *en, size, nullptr), col, false); });
}

void efc_put_billboard_line(EfcPtclType t, const Vector3f* st, const Vector3f* en, const COLORV* col,
                            float size, ObjPriority prio) {
  if (const EffectWork* w = builtin(t)) efc_put_billboard_line(w->ctxt[t], w->uv[t], st, en, col, size, prio);
}

// ---- Builders.

#define EFC_BUILDER_PAIR(name, params, call)      \
  void name params { emit(b, call, col, false); } \
  void name##_nml params { emit(b, call, col, true); }

// The call argument is pasted into both function bodies, so it relies on the parameter names given
// beside it. Null points count as the origin and a null up as (0, 1, 0).
EFC_BUILDER_PAIR(efc_make_yaxis_billboard_particle,
                 (PtclBuffer * b, const Vector3f* pos, const COLORV* col, float size_x, float size_y,
                  const Vector3f* cpos, const Vector3f* up, const Matrix4f* mat),
                 yaxis_quad(pos ? *pos : Vector3f(), size_x, size_y, cpos ? *cpos : Vector3f(),
                            up ? *up : Vector3f(0, 1, 0), mat))
EFC_BUILDER_PAIR(efc_make_zaxis_billboard_particle,
                 (PtclBuffer * b, const Vector3f* pos, const COLORV* col, float size_x, float size_y,
                  const Vector3f* cpos, const Matrix4f* mat),
                 zaxis_quad(pos ? *pos : Vector3f(), size_x, size_y, cpos ? *cpos : Vector3f(), mat))
EFC_BUILDER_PAIR(efc_make_billboard_strip,
                 (PtclBuffer * b, const Vector3f* prev, const Vector3f* now, const Vector3f* next,
                  const COLORV* col, float scale, const Matrix4f* mat, bool reverse),
                 strip_pair(prev, now, next, scale, mat, reverse))
EFC_BUILDER_PAIR(efc_make_pixel_particle,
                 (PtclBuffer * b, const Vector3f* pos, const COLORV* col, float size_x, float size_y,
                  const Matrix4f* mat),
                 pixel_quad(pos ? *pos : Vector3f(), size_x, size_y, mat))
EFC_BUILDER_PAIR(efc_make_billboard_line,
                 (PtclBuffer * b, const Vector3f* now, const Vector3f* next, const COLORV* col, float scale,
                  const Matrix4f* mat),
                 line_quad(now ? *now : Vector3f(), next ? *next : Vector3f(), scale, mat))
#undef EFC_BUILDER_PAIR

void efc_make_billboard_particle(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                 float size_y, float rot_z, const Matrix4f* mat) {
  // A null pos builds the billboard at the origin, which mat then maps like a given point.
  if (pos) basic_build(b, *pos, col, size_x, size_y, rot_z, mat, false);
  else basic_build(b, Vector3f(), col, size_x, size_y, rot_z, mat, false);
}
void efc_make_billboard_particle_nml(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                     float size_y, float rot_z, const Matrix4f* mat) {
  if (pos) basic_build(b, *pos, col, size_x, size_y, rot_z, mat, true);
  else basic_build(b, Vector3f(), col, size_x, size_y, rot_z, mat, true);
}

// The camera-position form normalises its direction in the _nml form only.
void efc_make_billboard_particle(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                 float size_y, float rot_z, const Vector3f* cpos, const Matrix4f* mat) {
  // A null cpos puts the camera at the origin, which fits positions already given relative to the
  // camera.
  emit(b, cam_quad(pos ? *pos : Vector3f(), size_x, size_y, rot_z, cpos ? *cpos : Vector3f(), mat, false),
       col, false);
}
void efc_make_billboard_particle_nml(PtclBuffer* b, const Vector3f* pos, const COLORV* col, float size_x,
                                     float size_y, float rot_z, const Vector3f* cpos, const Matrix4f* mat) {
  emit(b, cam_quad(pos ? *pos : Vector3f(), size_x, size_y, rot_z, cpos ? *cpos : Vector3f(), mat, true), col,
       true);
}
