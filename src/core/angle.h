// Angle arithmetic in radians, vector measures and the quadratic solver.
#pragma once
#include <cmath>

#include "core/types.h"
#include "core/vecmath.h"

// Four-quadrant arc tangent; (0, 0) gives 0 and (0, negative) gives -pi.
float prj_atan2(float y, float x);
// The same angle in [-pi, pi].
float prj_normalize_radian(float rad);
// The signed turn from r1 to r2, the short way, in [-pi, pi].
float prj_diff_radian(float r1, float r2);
// From r1 towards r2 the short way; not normalised again.
float prj_linear_radian(float r1, float r2, float ratio);
// Elevation (angle[0], the X rotation) and heading (angle[1], the Y rotation;
// 0 looks along -Z); false for a vector too short to have a direction.
bool prj_calc_vector_angle(const Vector3f& v, float* angle);
bool prj_calc_vector_angle(const Vector3f& v, Vector3f* a);
float calc_2vector_inner_angle(const Vector3f* v1, const Vector3f* v2);
// Real roots of a x^2 + b x + c = 0 into ans[0], ans[1]; returns how many
// (a double or linear root counts once and fills both).
int prj_calc_formula(float a, float b, float c, float* ans);
float prj_calc_inner_product(const Vector3f& v1, const Vector3f& v2);
float prj_calc_distance(const Vector3f* v1, const Vector3f* v2);
float prj_calc_distance(const Vector3f& v1, const Vector3f& v2);
float prj_calc_distance2(const Vector3f* v1, const Vector3f* v2);
float prj_calc_distance2(const Vector3f& v1, const Vector3f& v2);
void prj_scale_vector(Vector3f* dst, const Vector3f* src, float s);
void prj_scale_vector(Vector3f* dst, const Vector3f& src, float s);

// Sine and cosine of one angle together, inline, for code that turns many
// quads a frame. Within 1e-7 of the exact values for |rad| below 1e4 (a
// three-part reduction by pi / 2 and the short polynomials of the quarter
// turn); larger, infinite and NaN angles go to the library.
inline void prj_sincos(float rad, float* s, float* c) {
  if (!(std::fabs(rad) < 1e4f)) {
    *s = std::sin(rad), *c = std::cos(rad);
    return;
  }
  const int q = int(rad * 0.636619772f + (rad < 0.0f ? -0.5f : 0.5f));
  const float fq = float(q);
  const float r = ((rad - fq * 1.5703125f) - fq * 4.837512969970703125e-4f) - fq * 7.54978995489188216e-8f;
  const float z = r * r;
  const float sr = r + r * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
  const float cr = 1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
  const bool swap = q & 1;
  const float sv = swap ? cr : sr, cv = swap ? sr : cr;
  *s = (q & 2) ? -sv : sv;
  *c = ((q + 1) & 2) ? -cv : cv;
}
