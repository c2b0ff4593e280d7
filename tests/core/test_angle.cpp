/*
 * Checks small math helpers: random draws, angle wrapping and interpolation, the angles of a
 * vector, a quadratic solver, vector measures and a sine and cosine pair. The random tests seed
 * std::srand and replay std::rand, so they depend on the helpers drawing from that same global
 * generator. The others mostly run tables of inputs and expected values, in radians. A heading of
 * 0 points along -z and is positive toward -x. Output variables are often preset to an odd value,
 * to show whether a helper wrote to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "core/angle.h"
#include "core/random.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180;

TEST(Random, DrawsFollowTheStandardGenerator) {
  for (unsigned seed : {1u, 7u, 12345u}) {
    std::srand(seed);
    int r[4] = {std::rand(), std::rand(), std::rand(), std::rand()};
    // Seeding again replays the same four numbers. Each helper must take exactly one of them, or
    // the comparisons after it are off by one.
    std::srand(seed);
    EXPECT_EQ(r[0], prj_rand());
    EXPECT_EQ(float(r[1]) * 4.656613e-10f, prj_randf());
    EXPECT_EQ((r[2] & 1) ? 1 : -1, prj_rand_sign());
    // The range 0 to 9 has ten values. The remainder matters at the very top: a draw that rounds
    // to a fraction of 1.0 gives 10, which goes back to 0.
    EXPECT_EQ(int(float(10) * float(r[3]) * 4.656613e-10f) % 10, prj_calib_rand(0, 9));
  }
}

TEST(Random, EqualBoundsDrawNothing) {
  std::srand(99);
  // Looks ahead at the first number of this seed; had a helper below drawn one, prj_rand would
  // return the second.
  int next = std::rand();
  std::srand(99);
  EXPECT_EQ(5, prj_calib_rand(5, 5));
  // Bounds only 0.000005 apart count as equal, and the lower one is returned.
  EXPECT_EQ(2.0f, prj_calib_randf(2.0f, 2.000005f));
  EXPECT_EQ(next, prj_rand());  // nothing consumed
}

TEST(Random, CalibratedRangesInEitherOrder) {
  struct Case {
    int min, max, lo, hi;
  } cases[] = {{1, 3, 1, 3}, {3, 1, 1, 3}, {-2, 2, -2, 2}, {10, -10, -10, 10}};
  std::srand(3);
  for (const Case& c : cases) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      int v = prj_calib_rand(c.min, c.max);
      ASSERT_GE(v, c.lo);
      ASSERT_LE(v, c.hi);
      seen.insert(v);
    }
    // The set must hold each value of the range, for example 21 for 10..-10; 2000 draws make a
    // missing value very unlikely unless an end is never reached.
    EXPECT_EQ(size_t(c.hi - c.lo + 1), seen.size()) << c.min << ".." << c.max;
  }
  for (int i = 0; i < 1000; ++i) {
    float f = prj_calib_randf(-1.0f, 3.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 3.0f);
    float g = prj_randf();
    ASSERT_GE(g, 0.0f);
    ASSERT_LE(g, 1.0f);
  }
}

TEST(Angles, Atan2Table) {
  struct Case {
    float y, x, out;
  } cases[] = {{0, -1, -kPi},
               {1, 0, kPi / 2},
               {-1, 0, -kPi / 2},
               {0, 0, 0},
               {0, 1, 0},
               {1, 1, kPi / 4},
               {-1, -1, -3 * kPi / 4},
               {1, -1, 3 * kPi / 4},
               {-3, 0.5f, std::atan2(-3.0f, 0.5f)},
               {2, -7, std::atan2(2.0f, -7.0f)},
               {-2, -7, std::atan2(-2.0f, -7.0f)}};
  for (const Case& c : cases) EXPECT_NEAR(c.out, prj_atan2(c.y, c.x), 1e-6f) << c.y << "," << c.x;
  // Differs from std::atan2, which gives +pi for a positive zero y: this helper returns the
  // negative end.
  EXPECT_EQ(-3.1415927f, prj_atan2(0, -1));
}

TEST(Angles, NormalizeTable) {
  struct Case {
    float in, out;
  } cases[] = {
      {5.0f, -1.2831854f}, {7.0f, 0.7168147f},  {3.1415927f, -3.1415925f}, {-3.1415927f, 3.1415925f},
      {0.0f, 0.0f},        {-4.0f, 2.2831853f}, {100.0f, -0.5309649f},     {-100.0f, 0.5309649f},
  };
  // Whole turns are removed: 5 - 2 pi is -1.2831853. The float 3.1415927 lies just above pi, so it
  // wraps to the negative side.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.out, prj_normalize_radian(c.in)) << c.in;
  for (float r : {1e6f, -3.3e7f, 62.9f, 1000.5f}) {
    float n = prj_normalize_radian(r);
    EXPECT_LE(std::fabs(n), 3.1415927f) << r;
    // The sine of half the difference is zero for each whole turn, so a result at -pi still
    // matches a reference at +pi. The wide tolerance allows for coarse floats at large inputs.
    EXPECT_NEAR(0.0f, std::sin((n - float(std::remainder(double(r), 2 * M_PI))) / 2), 1e-2f) << r;
  }
  // Infinity has no angle; it must come back (as NaN) instead of looping.
  EXPECT_TRUE(std::isnan(prj_normalize_radian(INFINITY)));
  EXPECT_TRUE(std::isnan(prj_normalize_radian(NAN)));
}

TEST(Angles, DifferenceAndInterpolationTakeTheShortWay) {
  // The plain difference is -340 degrees; the short way round is +20.
  EXPECT_NEAR(20 * kDeg, prj_diff_radian(170 * kDeg, -170 * kDeg), 1e-5f);
  EXPECT_NEAR(-20 * kDeg, prj_diff_radian(-170 * kDeg, 170 * kDeg), 1e-5f);
  EXPECT_NEAR(90 * kDeg, prj_diff_radian(0, 90 * kDeg + 4 * kPi), 1e-5f);
  // Adds half of the 20 degree difference to 170. A start near the end of the range can thus lead
  // past it.
  EXPECT_NEAR(180 * kDeg, prj_linear_radian(170 * kDeg, -170 * kDeg, 0.5f), 1e-5f);  // not normalised again
  EXPECT_NEAR(10 * kDeg, prj_linear_radian(0, 20 * kDeg, 0.5f), 1e-6f);
}

TEST(Angles, VectorAngle) {
  struct Case {
    Vector3f v;
    float elevation, heading;
  } cases[] = {{{0, 0, -1}, 0, 0},
               {{1, 0, 0}, 0, -kPi / 2},
               {{-1, 0, 0}, 0, kPi / 2},
               {{0, 0, 1}, 0, -kPi},
               {{0, 1, 0}, kPi / 2, 0},
               {{0, -2, 0}, -kPi / 2, 0},
               {{1, 1, 0}, kPi / 4, -kPi / 2},
               {{0, 0.00002f, 0}, kPi / 2, 0}};
  for (const Case& c : cases) {
    // Element 0 receives the elevation and element 1 the heading. Straight up or down has no
    // heading, and 0 is given.
    float a[2] = {9, 9};
    EXPECT_TRUE(prj_calc_vector_angle(c.v, a));
    EXPECT_NEAR(c.elevation, a[0], 1e-6f);
    EXPECT_NEAR(c.heading, a[1], 1e-6f);
    Vector3f r(9, 9, 9);
    EXPECT_TRUE(prj_calc_vector_angle(c.v, &r));
    EXPECT_EQ(a[0], r.x);
    EXPECT_EQ(a[1], r.y);
    EXPECT_EQ(9.0f, r.z);
  }
  float a[2] = {9, 9};
  // Components below about 0.00001 count as no direction: the call fails and leaves the output as
  // it was. The table's 0.00002 is still accepted.
  EXPECT_FALSE(prj_calc_vector_angle(Vector3f(0.000009f, -0.000009f, 0), a));
  EXPECT_EQ(9.0f, a[0]);
  EXPECT_FALSE(prj_calc_vector_angle(Vector3f(1, 0, 0), static_cast<Vector3f*>(nullptr)));
}

TEST(Angles, InnerAngle) {
  struct Case {
    Vector3f a, b;
    float out;
  } cases[] = {{{1, 0, 0}, {0, 5, 0}, kPi / 2},
               {{2, 2, 0}, {3, 3, 0}, 0},
               {{1, 0, 0}, {-1, 0, 0}, kPi},
               {{0, 0, 0}, {1, 0, 0}, 0},
               {{0.001f, 0, 0}, {0, 0.001f, 0}, 0}};
  // Very short vectors count as having no angle: the last pair is perpendicular but only 0.001
  // long, and gives 0.
  for (const Case& c : cases) EXPECT_NEAR(c.out, calc_2vector_inner_angle(&c.a, &c.b), 1e-3f);
}

TEST(Formula, QuadraticSolverTable) {
  struct Case {
    float a, b, c;
    int n;
    float r0, r1;
  } cases[] = {
      {1, -3, 2, 2, 2, 1},   // (x - 2)(x - 1)
      {2, 0, -8, 2, 2, -2},  // 2x^2 = 8
      {-1, 0, 4, 2, -2, 2},  // negative a keeps the formula's order
      {1, 2, 1, 1, -1, -1},  // double root
      {1, 0, 1, 0, 0, 0},    // no real root
      {0, 2, -4, 1, 2, 2},   // not quadratic: the linear root
      {0, 0, 3, 0, 0, 0},    // not an equation of x: no root
      {0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Without a root the array must keep its 99s; a single root is written to both elements. With
    // two, the one using the plus sign comes first: for -x^2 + 4 that is 4 / -2 = -2.
    float ans[2] = {99, 99};
    EXPECT_EQ(c.n, prj_calc_formula(c.a, c.b, c.c, ans)) << c.a << " " << c.b << " " << c.c;
    if (c.n == 0) {
      EXPECT_EQ(99.0f, ans[0]);
      EXPECT_EQ(99.0f, ans[1]);
    } else {
      EXPECT_FLOAT_EQ(c.r0, ans[0]);
      EXPECT_FLOAT_EQ(c.r1, ans[1]);
      EXPECT_TRUE(std::isfinite(ans[0]));
    }
  }
}

TEST(Formula, VectorMeasures) {
  const Vector3f a(1, 2, 3), b(4, 6, 3);
  EXPECT_FLOAT_EQ(5.0f, prj_calc_distance(&a, &b));
  EXPECT_FLOAT_EQ(5.0f, prj_calc_distance(a, b));
  EXPECT_FLOAT_EQ(25.0f, prj_calc_distance2(&a, &b));
  EXPECT_FLOAT_EQ(25.0f, prj_calc_distance2(a, b));
  EXPECT_EQ(0.0f, prj_calc_distance(&a, nullptr));
  EXPECT_EQ(0.0f, prj_calc_distance2(nullptr, &b));
  // 1 * 4 + 2 * 6 + 3 * 3 = 25; that this equals the squared distance of 3, 4, 0 is a coincidence
  // of the numbers.
  EXPECT_FLOAT_EQ(25.0f, prj_calc_inner_product(a, b));
  Vector3f s = a;
  // Source and destination may be the same vector.
  prj_scale_vector(&s, &s, 2);
  EXPECT_EQ(6.0f, s.z);
  prj_scale_vector(&s, a, -1);
  EXPECT_EQ(-2.0f, s.y);
  prj_scale_vector(nullptr, a, 2);
}

// The inline pair against the double-precision functions: within 1e-7 over
// every quadrant and sign up to 1e4 radians; the library's answer beyond,
// and for infinity and NaN.
TEST(Angle, SinCosPairFollowsTheExactValues) {
  double worst = 0;
  for (double x = -1e4; x < 1e4; x += 0.0731) {
    const float a = float(x);
    float s, c;
    prj_sincos(a, &s, &c);
    // The reference uses the rounded float a, not x, so the rounding of x is not counted as an
    // error of the pair.
    worst = std::fmax(worst, std::fabs(s - std::sin(double(a))));
    worst = std::fmax(worst, std::fabs(c - std::cos(double(a))));
  }
  EXPECT_LT(worst, 1e-7);
  const float edges[] = {0.0f, -0.0f, kPi / 2, -kPi / 2, kPi, 3 * kPi / 4, -3 * kPi / 4};
  for (float a : edges) {
    float s, c;
    prj_sincos(a, &s, &c);
    EXPECT_NEAR(s, std::sin(double(a)), 1e-7) << a;
    EXPECT_NEAR(c, std::cos(double(a)), 1e-7) << a;
  }
  for (float a : {2e4f, -1e6f, INFINITY, NAN}) {
    float s, c;
    prj_sincos(a, &s, &c);
    // NaN never equals itself, so both sides are first compared for being NaN, and values only
    // when they are numbers.
    EXPECT_EQ(std::isnan(s), std::isnan(std::sin(a))) << a;
    if (!std::isnan(s)) {
      EXPECT_EQ(s, std::sin(a)) << a;
      EXPECT_EQ(c, std::cos(a)) << a;
    }
  }
}

}  // namespace
