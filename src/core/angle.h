// Angle arithmetic in radians, vector measures and the quadratic solver.
#pragma once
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
