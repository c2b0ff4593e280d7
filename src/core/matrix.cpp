/*
 * Keeps a stack of 4x4 matrices and offers functions that read or change its top, which serves as
 * the current transform for points, vectors and OpenGL. Work goes through msi and its current
 * pointer: a push duplicates the top, later calls multiply into or replace that duplicate, and a
 * pop returns to the entry below. Each push needs its own pop, even one made on a full stack,
 * because overflowing pushes are counted too. Matrices use the column-vector layout, with
 * translation in m03, m13 and m23.
 */
#include "core/matrix.h"

#include <GL/gl.h>

#include <cmath>

#include "core/main.h"
#include "core/prjutil.h"

MatrixStackInfo matrix_stack_info;
MatrixStackInfo* msi = &matrix_stack_info;

namespace {

constexpr float kNearZero = 0.00001f;
constexpr float kHalfPi = 1.5707964f;

// The reference stays bound to the entry that was current at the call, so fetch it again after a
// push or pop.
Matrix4f& top() { return *msi->current; }

void trace_overflow(const MatrixStackInfo& s) {
  u32 frame = get_main_timer();
  // At most one message per frame, however many pushes overflow. The traced flag is needed because
  // trace_frame alone could not tell "never traced" from a trace in the same frame number.
  if (s.traced && s.trace_frame == frame) return;
  msi->traced = true;
  msi->trace_frame = frame;
  prj_tracef("prj_push_matrix: matrix stack full (%d entries); push skipped\n", s.max);
}

// The length of each 3x3 column is the scale along that local axis; translation is left out. Signs
// are lost: a diagonal of -2, 3, 1 gives 2, 3, 1.
void column_lengths(const Matrix4f& m, Vector3f* v) {
  v->x = std::sqrt(m.m00 * m.m00 + m.m10 * m.m10 + m.m20 * m.m20);
  v->y = std::sqrt(m.m01 * m.m01 + m.m11 * m.m11 + m.m21 * m.m21);
  v->z = std::sqrt(m.m02 * m.m02 + m.m12 * m.m12 + m.m22 * m.m22);
}

void load_to_gl(const Matrix4f& m) {
  Matrix4f t;
  // OpenGL reads its sixteen floats column by column, hence the transposed copy. The load replaces
  // GL's current matrix instead of multiplying into it.
  t.transpose(m);
  glLoadMatrixf(t.ref());
}

}  // namespace

bool MatrixStackInfo::push() {
  // With max 3, two pushes succeed and bring count to 2. A third leaves count alone, sets over to
  // 1 and moves current to spill; a fourth only raises over to 2.
  if (over == 0 && count + 1 < max) {
    buffer[count + 1] = buffer[count];
    ++count;
    current = &buffer[count];
    return true;
  }
  // Full: the caller works on a copy so the real top survives its pop.
  if (over == 0) {
    spill = buffer[count];
    current = &spill;
  }
  ++over;
  trace_overflow(*this);
  return false;
}

bool MatrixStackInfo::pop() {
  if (over > 0) {
    // Overflow pops unwind first, and only the last one points current back at the real top. Count
    // did not move during the overflow, so it still names that entry.
    if (--over == 0) current = &buffer[count];
    return true;
  }
  // The bottom entry is never removed, so current stays usable after a surplus pop.
  if (count <= 0) return false;
  --count;
  current = &buffer[count];
  return true;
}

// The stack is ready from static construction and is never reset.
void prj_init_matrix() {}
void prj_dest_matrix() {}

int prj_get_matrix_stack_count() { return msi->count; }

// Null means the stack was full, not that nothing happened: current is then the spill copy and a
// matching pop is still due.
Matrix4f* prj_push_matrix() { return msi->push() ? msi->current : nullptr; }

// The returned count does not change while overflow pushes are being unwound, or when only the
// bottom entry is left.
int prj_pop_matrix() {
  msi->pop();
  return msi->count;
}

void prj_push_unit_matrix() {
  msi->push();
  prj_unit_matrix();
}
// A null m still pushes, leaving a copy of the previous top, so the caller's pop stays balanced.
void prj_push_load_matrix(const Matrix4f* m) {
  msi->push();
  prj_load_matrix(m);
}
void prj_push_load_matrix(const Matrix4f& m) {
  msi->push();
  prj_load_matrix(m);
}
void prj_push_multi_matrix(const Matrix4f* m) {
  msi->push();
  prj_multi_matrix(m);
}
void prj_push_multi_matrix(const Matrix4f& m) {
  msi->push();
  prj_multi_matrix(m);
}

void prj_unit_matrix() { top().setIdentity(); }
void prj_get_matrix(Matrix4f* m) {
  if (m) *m = top();
}
void prj_load_matrix(const Matrix4f* m) {
  if (m) top() = *m;
}
void prj_load_matrix(const Matrix4f& m) { top() = m; }
void prj_multi_matrix(const Matrix4f* m) {
  if (m) top().mul(*m);
}
void prj_multi_matrix(const Matrix4f& m) { top().mul(m); }
void prj_invert_matrix() { top().invert_fast(); }
void prj_transpose_matrix() { top().transpose(); }

void prj_unit_translate() {
  Matrix4f& m = top();
  m.m03 = m.m13 = m.m23 = 0.0f;
}

// Resets the whole 3x3 part, so scale is dropped along with rotation; only the translation is
// carried over.
void prj_unit_rotation() {
  Matrix4f& m = top();
  float tx = m.m03, ty = m.m13, tz = m.m23;
  m.setIdentity();
  m.m03 = tx, m.m13 = ty, m.m23 = tz;
}

void prj_translate(float x, float y, float z) { top().mul_translate(x, y, z); }
void prj_translate(const Vector3f* v) {
  if (v) top().mul_translate(*v);
}
void prj_translate(const Vector3f& v) { top().mul_translate(v); }
void prj_translate_neg(const Vector3f* v) {
  if (v) prj_translate_neg(*v);
}
void prj_translate_neg(const Vector3f& v) { top().mul_translate(-v.x, -v.y, -v.z); }
void prj_get_translate(Vector3f* v) {
  if (v) top().get(v);
}
void prj_set_translate(const Vector3f& v) { top().setTranslation(v); }

void prj_rotate_x(float rad) { top().mul_rotate_x(rad); }
void prj_rotate_y(float rad) { top().mul_rotate_y(rad); }
void prj_rotate_z(float rad) { top().mul_rotate_z(rad); }

void prj_rotate_zyx(float x, float y, float z) {
  Matrix4f& m = top();
  m.mul_rotate_z(z);
  m.mul_rotate_y(y);
  m.mul_rotate_x(x);
}
// Here rv must not be null, unlike the pointer forms of translate and scale, which ignore null.
void prj_rotate_zyx(const Vector3f* rv) { prj_rotate_zyx(rv->x, rv->y, rv->z); }
void prj_rotate_zyx(const Vector3f& rv) { prj_rotate_zyx(rv.x, rv.y, rv.z); }
void prj_rotate_xyz(const Vector3f* rv) {
  Matrix4f& m = top();
  m.mul_rotate_x(rv->x);
  m.mul_rotate_y(rv->y);
  m.mul_rotate_z(rv->z);
}

// For callers that already have the sine and cosine; both must belong to one angle or the matrix
// is no pure rotation. With s = 1 and c = 0 the y axis turns onto z.
void prj_rotate_xsc(float s, float c) {
  Matrix4f r;
  r.setIdentity();
  r.m11 = c, r.m12 = -s, r.m21 = s, r.m22 = c;
  top().mul(r);
}
void prj_rotate_ysc(float s, float c) {
  Matrix4f r;
  r.setIdentity();
  r.m00 = c, r.m02 = s, r.m20 = -s, r.m22 = c;
  top().mul(r);
}
void prj_rotate_zsc(float s, float c) {
  Matrix4f r;
  r.setIdentity();
  r.m00 = c, r.m01 = -s, r.m10 = s, r.m11 = c;
  top().mul(r);
}

void prj_scale(float x, float y, float z) { top().mul_scale(x, y, z); }
void prj_scale(const Vector3f* sv) {
  if (sv) top().mul_scale(*sv);
}
void prj_scale(const Vector3f& sv) { top().mul_scale(sv); }

void prj_calc_billboard(const Vector3f& eye) {
  Matrix4f& m = top();
  float dx = m.m03 - eye.x, dy = m.m13 - eye.y, dz = m.m23 - eye.z;
  // With the eye on the object there is no direction to face, so the matrix stays as it is.
  if (std::fabs(dx) < kNearZero && std::fabs(dy) < kNearZero && std::fabs(dz) < kNearZero) return;
  // Yaw and pitch turn local +z towards the eye. For an object at the origin and an eye at (5, 0,
  // 0), dx is -5, so yaw is atan2(5, 0), a quarter turn, and pitch is 0.
  float yaw = std::atan2(-dx, -dz);
  float pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  Vector3f s;
  // Read the scale before prj_unit_rotation wipes it; it goes back on last, along the turned axes.
  prj_get_scale(&s);
  prj_unit_rotation();
  m.mul_rotate_y(yaw);
  m.mul_rotate_x(pitch);
  m.mul_scale(s);
}

void prj_apply_matrix_to_gl() { load_to_gl(top()); }
void prj_apply_matrix_to_gl(const Matrix4f& m) { load_to_gl(m); }

void prj_calc_point(Vector3f* dst, const Vector3f* src) { prj_calc_point(dst, *src); }
void prj_calc_point(Vector3f* dst, const Vector3f& src) {
  // The Point3f type selects the transform that includes translation; prj_calc_vector passes a
  // Vector3f and gets rotation and scale only. Working on a copy also lets dst and src be the same
  // object.
  Point3f p(src);
  top().transform(p, &p);
  dst->set(p);
}

Vector2f* prj_calc_point(Vector2f* dst, const Vector2f* src) {
  return prj_calc_point(dst, src ? *src : Vector2f());
}
Vector2f* prj_calc_point(Vector2f* dst, const Vector2f& src) {
  if (!dst) return dst;
  Point3f p(src.x, src.y, 0.0f);
  top().transform(p, &p);
  dst->set(p.x, p.y);
  return dst;
}

void prj_calc_vector(Vector3f* dst, const Vector3f* src) { top().transform(*src, dst); }
void prj_calc_vector(Vector3f* dst, const Vector3f& src) { top().transform(src, dst); }

Vector2f* prj_calc_vector(Vector2f* dst, const Vector2f* src) {
  return prj_calc_vector(dst, src ? *src : Vector2f());
}
Vector2f* prj_calc_vector(Vector2f* dst, const Vector2f& src) {
  if (!dst) return dst;
  Vector3f v(src.x, src.y, 0.0f);
  top().transform(v, &v);
  dst->set(v.x, v.y);
  return dst;
}

void prj_transform(Vector3f* dst, const Vector3f& src) { top().transform(src, dst); }

void prj_get_unit_vector_z(Vector3f* v) {
  // The result is not normalized: a z scale of 2 gives a vector of length 2.
  if (v) top().transform(Vector3f(0.0f, 0.0f, -1.0f), v);
}

Vector3f* prj_get_scale(Vector3f* v) {
  if (!v) return nullptr;
  column_lengths(top(), v);
  return v;
}

void prj_get_unit_matrix(Matrix4f* m) {
  if (m) m->setIdentity();
}

Matrix4f* prj_copy_matrix(Matrix4f* dst, const Matrix4f* src) {
  // The test also lets two null pointers through; otherwise both must be valid.
  if (dst != src) *dst = *src;
  return dst;
}

// Borrows a stack entry so the caller's top is untouched. With a null m the load is skipped and
// the current top does the transform.
void prj_matrix_calc_vector(Matrix4f* m, Vector3f* dst, const Vector3f* src) {
  prj_push_load_matrix(m);
  prj_calc_vector(dst, src);
  prj_pop_matrix();
}

void prj_get_matrix_scale(Matrix4f* m, Vector3f* v) {
  prj_push_load_matrix(m);
  prj_get_scale(v);
  prj_pop_matrix();
}

// Finds angles for which Rz * Ry * Rx gives the matrix, reading its entries as products of sines
// and cosines, so the 3x3 part should carry no scale. A null m solves the current top.
void prj_solve_matrix_rotation_zyx(Matrix4f* m, Vector3f* rot) {
  if (!rot) return;
  const Matrix4f& a = m ? *m : top();
  float x, y, z;
  if (std::fabs(a.m22) >= kNearZero) {
    // atan keeps x within a quarter turn of zero, and y and z absorb the rest. A half turn about x
    // gives m22 = -1, so x is 0 while y and z each come out as a half turn, which is the same
    // rotation.
    x = std::atan(a.m21 / a.m22);
    y = std::atan2(-a.m20, a.m22 / std::cos(x));
    // Beyond a quarter turn cos(y) is negative and flips m10 and m00, so both are negated to
    // recover z.
    z = std::fabs(y) < kHalfPi ? std::atan2(a.m10, a.m00) : std::atan2(-a.m10, -a.m00);
  } else if (std::fabs(a.m21) >= kNearZero) {
    x = kHalfPi;
    y = std::atan2(-a.m20, a.m21);
    z = std::atan2(a.m02, -a.m12);
  } else {
    // Gimbal lock: cos(y) is near zero, so x and z turn about the same axis. x is fixed at 0 and z
    // takes the whole turn; m20 is -sin(y), which gives y its sign.
    x = 0.0f;
    z = std::atan2(-a.m01, a.m11);
    y = a.m20 > 0.0f ? -kHalfPi : kHalfPi;
  }
  rot->set(x, y, z);
}

void prj_solve_matrix_rotation_yxz(Matrix4f* m, Vector3f* rot) {
  if (!rot) return;
  const Matrix4f& a = m ? *m : top();
  float x, y, z;
  if (std::fabs(a.m11) >= kNearZero) {
    x = std::atan(a.m10 / a.m11);
    y = std::atan2(-a.m12, a.m11 / std::cos(x));
    z = std::fabs(y) < kHalfPi ? std::atan2(a.m02, a.m22) : std::atan2(-a.m02, -a.m22);
  } else if (std::fabs(a.m10) >= kNearZero) {
    x = kHalfPi;
    y = std::atan2(-a.m12, a.m10);
    z = std::atan2(a.m21, -a.m01);
  } else {
    z = 0.0f;
    y = std::atan2(-a.m20, a.m00);
    x = a.m12 > 0.0f ? -kHalfPi : kHalfPi;
  }
  rot->set(x, y, z);
}
