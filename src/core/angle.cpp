/*
 * Implements the angle helpers, vector measures and quadratic solver on plain values, with no
 * shared state. The turn and interpolation functions rest on prj_normalize_radian, and the vector
 * angles on prj_atan2. Pointer overloads of distance and scaling check for null and pass on to the
 * reference versions.
 */
#include "core/angle.h"

#include <cmath>

namespace {

constexpr float kNearZero = 0.00001f;
constexpr float kPi = 3.14159265358979f;
constexpr double kPiD = 3.141592653589793;

}  // namespace

float prj_atan2(float y, float x) {
  // Splits the plane so that the ratio given to atan stays within -1 to 1. The last case always
  // has a above 0, so it cannot divide by zero: y = -2, x = 1 gives pi/2 - atan(0.5) = 1.107,
  // returned as -1.107.
  float a = std::fabs(y);
  if (x >= a) return x == 0.0f ? 0.0f : std::atan(y / x);
  if (x < -a) {
    float v = std::atan(a / x) + kPi;
    return y > 0.0f ? v : -v;
  }
  float v = kPi / 2 - std::atan(x / a);
  return y >= 0.0f ? v : -v;
}

// Double precision with each step rounded back to single, so that the
// single-precision pi (above the true pi) comes out as -3.1415925.
float prj_normalize_radian(float rad) {
  float r = rad;
  // Beyond ten turns, whole turns are removed at once: 100 loses 15 turns to 5.752, then the loop
  // gives -0.531. By steps alone, a float such as 1e9 would round back to itself and never finish.
  if (std::fabs(double(r)) > 20.0 * kPiD)
    r = float(double(r) - std::trunc(double(r) / (2.0 * kPiD)) * 2.0 * kPiD);
  while (double(r) < -kPiD) r = float(double(r) + 2.0 * kPiD);
  while (double(r) > kPiD) r = float(double(r) - 2.0 * kPiD);
  return r;
}

float prj_diff_radian(float r1, float r2) {
  // From 3 to -3 the raw difference is -6, which normalises to 0.283.
  return prj_normalize_radian(prj_normalize_radian(r2) - prj_normalize_radian(r1));
}

float prj_linear_radian(float r1, float r2, float ratio) {
  float n1 = prj_normalize_radian(r1);
  // The result may leave [-pi, pi]: from 3 to -3 at ratio 1 it is 3.283.
  return n1 + prj_normalize_radian(prj_normalize_radian(r2) - n1) * ratio;
}

bool prj_calc_vector_angle(const Vector3f& v, float* angle) {
  if (std::fabs(v.x) < kNearZero && std::fabs(v.y) < kNearZero && std::fabs(v.z) < kNearZero) return false;
  angle[0] = prj_atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
  // Both arguments are negated to make -Z heading 0; (-1, 0, 0) gives pi/2. A vertical vector gets
  // heading 0.
  angle[1] = prj_atan2(-v.x, -v.z);
  return true;
}

bool prj_calc_vector_angle(const Vector3f& v, Vector3f* a) {
  if (!a) return false;
  float ang[2];
  if (!prj_calc_vector_angle(v, ang)) return false;
  // Only x and y are written; z keeps the caller's value.
  a->x = ang[0];
  a->y = ang[1];
  return true;
}

float calc_2vector_inner_angle(const Vector3f* v1, const Vector3f* v2) {
  float p = v1->length() * v2->length();
  if (std::fabs(p) < kNearZero) return 0.0f;
  float c = v1->dot(*v2) / p;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  if (c < -1.0f) c = -1.0f;
  if (c > 1.0f) c = 1.0f;
  return std::acos(c);
}

int prj_calc_formula(float a, float b, float c, float* ans) {
  if (a == 0.0f) {
    // Not a quadratic: the one root of b x + c = 0, if there is one.
    if (b == 0.0f) return 0;
    ans[0] = ans[1] = -c / b;
    return 1;
  }
  float d = b * b - 4.0f * a * c;
  if (std::fabs(d) < kNearZero) {
    ans[0] = ans[1] = -b / (2.0f * a);
    return 1;
  }
  if (d < 0.0f) return 0;
  float r = std::sqrt(d);
  // For positive a the larger root comes first: x^2 - 3x + 2 gives 2, then 1. Negative a reverses
  // that. When 0 is returned ans is left untouched.
  ans[0] = (r - b) / (2.0f * a);
  ans[1] = (-b - r) / (2.0f * a);
  return 2;
}

float prj_calc_inner_product(const Vector3f& v1, const Vector3f& v2) { return v1.dot(v2); }

float prj_calc_distance(const Vector3f* v1, const Vector3f* v2) {
  return v1 && v2 ? prj_calc_distance(*v1, *v2) : 0.0f;
}
float prj_calc_distance(const Vector3f& v1, const Vector3f& v2) {
  return std::sqrt(prj_calc_distance2(v1, v2));
}
float prj_calc_distance2(const Vector3f* v1, const Vector3f* v2) {
  return v1 && v2 ? prj_calc_distance2(*v1, *v2) : 0.0f;
}
float prj_calc_distance2(const Vector3f& v1, const Vector3f& v2) {
  float dx = v1.x - v2.x, dy = v1.y - v2.y, dz = v1.z - v2.z;
  return dx * dx + dy * dy + dz * dz;
}

void prj_scale_vector(Vector3f* dst, const Vector3f* src, float s) {
  if (dst && src) prj_scale_vector(dst, *src, s);
}
void prj_scale_vector(Vector3f* dst, const Vector3f& src, float s) {
  if (dst) dst->set(src.x * s, src.y * s, src.z * s);
}
