/*
 * Checks the matrix and vector maths against explicit matrices and a separately written product.
 * Elements are stored row by row and points are column vectors, so translation sits in the fourth
 * column and the operation appended last reaches a point first. T, S, Rx, Ry and Rz spell out the
 * matrices that the append methods multiply in on the right; ref_mul combines them, and
 * expect_near compares the results within a tolerance. Several calls pass an input as the output
 * too, because the methods must also work in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/vecmath.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float at(const Matrix4f& m, int r, int c) { return m.ref()[r * 4 + c]; }

Matrix4f identity() {
  Matrix4f m;
  m.setIdentity();
  return m;
}

// Plain textbook product in double precision, independent of Matrix4::mul.
Matrix4f ref_mul(const Matrix4f& a, const Matrix4f& b) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // The sum is kept in double and rounded to float once per element, so the reference adds
      // little error of its own to the tolerances.
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(at(a, i, k)) * at(b, k, j);
      r[i * 4 + j] = float(s);
    }
  return Matrix4f(r);
}

Matrix4f T(float x, float y, float z) { return Matrix4f(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1); }
Matrix4f S(float x, float y, float z) { return Matrix4f(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1); }
Matrix4f Rx(float a) {
  float s = std::sin(a), c = std::cos(a);
  return Matrix4f(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}
// The minus sign sits below the diagonal here, unlike in Rx and Rz, because a positive turn about
// Y takes Z towards X: (0, 0, 1) becomes (s, 0, c).
Matrix4f Ry(float a) {
  float s = std::sin(a), c = std::cos(a);
  return Matrix4f(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}
Matrix4f Rz(float a) {
  float s = std::sin(a), c = std::cos(a);
  return Matrix4f(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// A general matrix with a non-trivial bottom row.
Matrix4f general() { return Matrix4f(2, -1, 0.5f, 3, 0.25f, 1.5f, -2, 1, 1, 0, 3, -4, 0.5f, 0.1f, -0.3f, 2); }

void expect_near(const Matrix4f& a, const Matrix4f& b, float tol, const std::string& what = "") {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.ref()[i], b.ref()[i], tol) << what << " element " << i;
}

// Comparing bytes is stricter than ==: 0 and -0 differ, and a NaN matches an identical NaN.
void expect_same_bits(const Matrix4f& a, const Matrix4f& b) { EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)); }

TEST(Matrix4, StorageIsRowMajorAndDefaultIsZero) {
  Matrix4f z;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0.0f, z.ref()[i]);
  Matrix4f m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  EXPECT_EQ(3.0f, m.m03);
  EXPECT_EQ(4.0f, m.m10);
  EXPECT_EQ(14.0f, m.m32);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(float(i), m.ref()[i]);
  float v[16];
  for (int i = 0; i < 16; ++i) v[i] = float(i);
  expect_same_bits(m, Matrix4f(v));
  m.vm_to_gl();
  EXPECT_EQ(4.0f, m.ref()[1]);  // column-major for OpenGL
  m.gl_to_vm();
  expect_same_bits(m, Matrix4f(v));
}

// Each sequence of append operations equals the product of the explicit
// matrices in the order appended (the last one acts first on a point).
TEST(Matrix4, AppendOperationsComposeOnTheRight) {
  struct Case {
    const char* name;
    std::function<void(Matrix4f&)> ops;
    Matrix4f expected;
  };
  // The bottom row of this start matters: appending the translation (1, 2, 3) must turn m33 into
  // 0.5 + 0.2 - 0.9 + 2 = 1.8. Starting from a bottom row of 0, 0, 0, 1 would hide an append that
  // skipped that row.
  const Matrix4f M = general();
  std::vector<Case> cases = {
      {"translate", [](Matrix4f& m) { m.mul_translate(1, 2, 3); }, ref_mul(M, T(1, 2, 3))},
      {"rotate_x", [](Matrix4f& m) { m.mul_rotate_x(0.3f); }, ref_mul(M, Rx(0.3f))},
      {"rotate_y", [](Matrix4f& m) { m.mul_rotate_y(-1.1f); }, ref_mul(M, Ry(-1.1f))},
      {"rotate_z", [](Matrix4f& m) { m.mul_rotate_z(2.5f); }, ref_mul(M, Rz(2.5f))},
      {"translate then rotate_z",
       [](Matrix4f& m) {
         m.mul_translate(5, 0, 0);
         m.mul_rotate_z(kPi / 2);
       },
       ref_mul(ref_mul(M, T(5, 0, 0)), Rz(kPi / 2))},
      {"rotate_z then translate",
       [](Matrix4f& m) {
         m.mul_rotate_z(kPi / 2);
         m.mul_translate(5, 0, 0);
       },
       ref_mul(ref_mul(M, Rz(kPi / 2)), T(5, 0, 0))},
      {"T Rz Ry Rx S",
       [](Matrix4f& m) {
         m.mul_translate(1, -2, 3);
         m.mul_rotate_z(0.4f);
         m.mul_rotate_y(0.5f);
         m.mul_rotate_x(0.6f);
         m.mul_scale(2, 3, 4);
       },
       ref_mul(ref_mul(ref_mul(ref_mul(ref_mul(M, T(1, -2, 3)), Rz(0.4f)), Ry(0.5f)), Rx(0.6f)), S(2, 3, 4))},
  };
  for (const Case& c : cases) {
    Matrix4f m = M;
    c.ops(m);
    // mul_scale leaves the bottom row alone, unlike a full product with S.
    Matrix4f e = c.expected;
    // A full product with S would multiply m30, m31 and m32 by 2, 3 and 4, so those three are
    // taken from the product before the scale. m33 needs no such care, as S leaves the fourth
    // column as it is.
    if (std::string(c.name) == "T Rz Ry Rx S") {
      Matrix4f t = ref_mul(ref_mul(ref_mul(ref_mul(M, T(1, -2, 3)), Rz(0.4f)), Ry(0.5f)), Rx(0.6f));
      e.m30 = t.m30, e.m31 = t.m31, e.m32 = t.m32;
    }
    expect_near(m, e, 2e-5f, c.name);
  }
}

TEST(Matrix4, LastAppendedActsFirstOnAPoint) {
  // Identity, then translate (10, 0, 0), then rotate 90 degrees about Z:
  // the point is rotated first, then moved.
  Matrix4f m = identity();
  m.mul_translate(10, 0, 0);
  m.mul_rotate_z(kPi / 2);
  Point3f p(1, 0, 0);
  // (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0). In the other order it would move to
  // (11, 0, 0) and turn to (0, 11, 0).
  m.transform(p, &p);
  EXPECT_NEAR(10.0f, p.x, 1e-6f);
  EXPECT_NEAR(1.0f, p.y, 1e-6f);
  // Positive angles turn counter-clockwise (right-handed) about each axis.
  struct Turn {
    void (Matrix4f::*op)(float);
    Vector3f in, out;
  } turns[] = {
      {&Matrix4f::mul_rotate_x, {0, 1, 0}, {0, 0, 1}},
      {&Matrix4f::mul_rotate_y, {0, 0, 1}, {1, 0, 0}},
      {&Matrix4f::mul_rotate_z, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Turn& t : turns) {
    Matrix4f r = identity();
    (r.*t.op)(kPi / 2);
    Vector3f v;
    r.transform(t.in, &v);
    EXPECT_NEAR(t.out.x, v.x, 1e-6f);
    EXPECT_NEAR(t.out.y, v.y, 1e-6f);
    EXPECT_NEAR(t.out.z, v.z, 1e-6f);
  }
}

TEST(Matrix4, MulScaleLeavesBottomRowAndTranslation) {
  Matrix4f m = general();
  Matrix4f before = m;
  m.mul_scale(2, 3, 4);
  EXPECT_EQ(before.m30, m.m30);
  EXPECT_EQ(before.m31, m.m31);
  EXPECT_EQ(before.m32, m.m32);
  EXPECT_EQ(before.m03, m.m03);
  EXPECT_EQ(before.m23, m.m23);
  EXPECT_EQ(before.m00 * 2, m.m00);
  EXPECT_EQ(before.m11 * 3, m.m11);
  // The factor belongs to the column: m12 is in column 2 and takes the z factor 4. Scaling by rows
  // would give it 3.
  EXPECT_EQ(before.m12 * 4, m.m12);
}

TEST(Matrix4, MulWithAliasedOperands) {
  const Matrix4f A = general();
  Matrix4f B = Rz(0.7f);
  B.mul_translate(1, 2, 3);
  // Gives B a bottom row other than 0, 0, 0, 1, so that a product which took the right operand's
  // last row for granted would fail.
  B.m31 = 0.5f;
  struct Case {
    const char* name;
    int which;  // 0: this == a, 1: this == b, 2: a == b == this
  } cases[] = {{"this is a", 0}, {"this is b", 1}, {"all three", 2}};
  for (const Case& c : cases) {
    Matrix4f a = A, b = B, expected;
    if (c.which == 0) {
      expected = ref_mul(A, B);
      // Storing elements straight into this would spoil inputs still to be read: here the current
      // row of a, in the next case the columns of b. The product has to be worked out from values
      // saved beforehand.
      a.mul(a, b);
      expect_near(a, expected, 1e-5f, c.name);
    } else if (c.which == 1) {
      expected = ref_mul(A, B);
      b.mul(a, b);
      expect_near(b, expected, 1e-5f, c.name);
    } else {
      expected = ref_mul(A, A);
      a.mul(a, a);
      expect_near(a, expected, 1e-4f, c.name);
    }
  }
  Matrix4f a = A;
  a.mul(B);
  expect_near(a, ref_mul(A, B), 1e-5f, "mul(m)");
  a = A;
  a.mul(2.0f);
  EXPECT_EQ(A.m21 * 2, a.m21);
  EXPECT_EQ(A.m33 * 2, a.m33);
}

TEST(Matrix4, InvertTable) {
  Matrix4f rigid = identity();
  rigid.mul_translate(3, -4, 5);
  rigid.mul_rotate_z(0.3f);
  rigid.mul_rotate_x(1.2f);
  Matrix4f scaled = rigid;
  scaled.mul_scale(2, 0.5f, 4);
  // Nearly singular but not exactly: det = 1e-6.
  Matrix4f near = S(1, 1, 1e-6f);
  struct Case {
    const char* name;
    Matrix4f m;
    float tol;
  } cases[] = {{"identity", identity(), 0},
               {"general", general(), 1e-5f},
               {"rigid", rigid, 1e-5f},
               {"scaled", scaled, 1e-5f},
               {"nearly singular", near, 1e-5f}};
  for (const Case& c : cases) {
    // Only a determinant of exactly 0 counts as singular in these tests. The last row has 1e-6 and
    // must still be inverted, so a threshold inside invert would break it.
    ASSERT_NE(0.0f, c.m.determinant()) << c.name;
    Matrix4f inv;
    inv.invert(c.m);
    expect_near(ref_mul(c.m, inv), identity(), c.tol, c.name);
    expect_near(ref_mul(inv, c.m), identity(), c.tol, c.name);
  }
  EXPECT_NEAR(
      1e6f,
      [&] {
        Matrix4f i = near;
        i.invert();
        return i.m22;
      }(),
      1.0f);
}

TEST(Matrix4, InvertOfSingularMatrixLeavesItUnchanged) {
  Matrix4f rank3 = general();
  // Two equal rows: every minor of the lower rows, and so the determinant, is exactly 0.
  rank3.m30 = rank3.m20, rank3.m31 = rank3.m21, rank3.m32 = rank3.m22, rank3.m33 = rank3.m23;
  Matrix4f zero_col = general();
  zero_col.setColumn(1, 0, 0, 0, 0);
  Matrix4f singular[] = {Matrix4f(), zero_col, S(1, 0, 1), rank3};
  for (const Matrix4f& s : singular) {
    ASSERT_EQ(0.0f, s.determinant());
    Matrix4f m = s;
    m.invert();
    expect_same_bits(m, s);
    Matrix4f other = general();
    // A singular source is passed on as it stands: other ends up equal to s, not to its earlier
    // contents. Callers that need a true inverse have to check the determinant first.
    other.invert(s);
    expect_same_bits(other, s);
  }
}

TEST(Matrix4, DeterminantOfKnownMatrices) {
  EXPECT_FLOAT_EQ(1.0f, identity().determinant());
  EXPECT_FLOAT_EQ(24.0f, S(2, 3, 4).determinant());
  Matrix4f swap(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(-1.0f, swap.determinant());
  EXPECT_FLOAT_EQ(1.0f, Rx(0.8f).determinant());
}

TEST(Matrix4, InvertFastIsTheRigidInverse) {
  Matrix4f rigid = identity();
  rigid.mul_translate(3, -4, 5);
  rigid.mul_rotate_y(0.9f);
  rigid.mul_rotate_x(-0.4f);
  Matrix4f fast = rigid, full = rigid;
  fast.invert_fast();
  full.invert();
  expect_near(fast, full, 1e-5f, "rigid");

  // With scale it is only the transposed rotation, not the inverse.
  Matrix4f scaled = rigid;
  scaled.mul_scale(2, 2, 2);
  Matrix4f f = scaled;
  f.invert_fast();
  EXPECT_FLOAT_EQ(scaled.m10, f.m01);
  EXPECT_FLOAT_EQ(scaled.m21, f.m12);
  // The new translation is minus each old column dotted with the old translation, here (3, -4, 5),
  // with no division by the squared scale.
  EXPECT_FLOAT_EQ(-(scaled.m00 * 3 + scaled.m10 * -4 + scaled.m20 * 5), f.m03);
  Matrix4f product = ref_mul(scaled, f);
  // The scale of 2 enters twice, once from each factor, and leaves 2 * 2 = 4 on the diagonal. The
  // fast form is an inverse only when the upper 3x3 block is a pure rotation.
  EXPECT_NEAR(4.0f, product.m00, 1e-4f);  // not the identity
}

TEST(Matrix4, SetColumnTranslationAndTranspose) {
  struct Case {
    int column;
    bool changes;
  } cases[] = {{-1, false}, {0, true}, {3, true}, {4, false}, {100, false}};
  for (const Case& c : cases) {
    Matrix4f m = general();
    m.setColumn(c.column, 9, 8, 7, 6);
    if (!c.changes) {
      expect_same_bits(m, general());
      continue;
    }
    EXPECT_EQ(9.0f, at(m, 0, c.column));
    EXPECT_EQ(8.0f, at(m, 1, c.column));
    EXPECT_EQ(7.0f, at(m, 2, c.column));
    EXPECT_EQ(6.0f, at(m, 3, c.column));
    EXPECT_EQ(at(general(), 0, (c.column + 1) % 4), at(m, 0, (c.column + 1) % 4));
  }
  Matrix4f m;
  m.setTranslation(Vector3f(1, 2, 3));
  Vector3f t;
  m.get(&t);
  EXPECT_EQ(1.0f, m.m03);
  EXPECT_EQ(3.0f, t.z);
  Matrix4f g = general(), tr;
  tr.transpose(g);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at(g, r, c), at(tr, c, r));
  Matrix4f y;
  y.rotY(0.5f);
  // y starts as all zeros, so rotY has to write the ones on the diagonal as well as the sines and
  // cosines.
  expect_near(y, Ry(0.5f), 0);
}

TEST(Matrix4, TransformsMayOverwriteTheirInput) {
  const Matrix4f m = general();
  Point3f p(1, 2, 3);
  m.transform(p, &p);
  // The sum is 4.5. The bottom row would give this point w = 1.8, but transform does not divide by
  // it; dividing would make x 2.5.
  EXPECT_FLOAT_EQ(2 - 2 + 1.5f + 3, p.x);
  EXPECT_FLOAT_EQ(0.25f + 3 - 6 + 1, p.y);
  EXPECT_FLOAT_EQ(1 + 9 - 4, p.z);
  Vector3f v(1, 2, 3);
  m.transform(&v);
  // A vector skips the fourth column, so x is 1.5 where the point got 4.5. The Tuple4 below
  // multiplies that column by its own w of 2, which adds 6 to x.
  EXPECT_FLOAT_EQ(2 - 2 + 1.5f, v.x);
  EXPECT_FLOAT_EQ(1 + 9, v.z);
  Tuple4 q(1, 2, 3, 2);
  m.transform(q, &q);
  EXPECT_FLOAT_EQ(2 - 2 + 1.5f + 6, q.x);
  EXPECT_FLOAT_EQ(0.5f + 0.2f - 0.9f + 4, q.w);
}

TEST(Vectors, NormalizeTable) {
  struct Case {
    Vector3f in, out;
    float tol;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{3, 0, 4}, {0.6f, 0, 0.8f}, 1e-7f},
      {{0, -2, 0}, {0, -1, 0}, 0},
      // The squared length underflows to 0: left as it is, no division.
      {{1e-23f, 0, 0}, {1e-23f, 0, 0}, 0},
      // Squared it is subnormal but not 0: normalised (with subnormal precision).
      {{1e-20f, 0, 0}, {1, 0, 0}, 1e-5f},
  };
  for (const Case& c : cases) {
    Vector3f v = c.in;
    // 1e-20 squared is 1e-40, below the smallest normal float of about 1.18e-38. That row
    // therefore needs subnormals to be kept: with flush-to-zero the length would read as 0 and the
    // vector would stay unscaled.
    v.normalize();
    EXPECT_NEAR(c.out.x, v.x, c.tol);
    EXPECT_NEAR(c.out.y, v.y, c.tol);
    EXPECT_NEAR(c.out.z, v.z, c.tol);
  }
  Vector2f a(0, 0), b(3, 4);
  a.normalize();
  b.normalize();
  EXPECT_EQ(0.0f, a.x);
  EXPECT_FLOAT_EQ(0.8f, b.y);
  Vector4f c(0, 0, 0, 0), d(1, 1, 1, 1);
  c.normalize();
  d.normalize();
  EXPECT_EQ(0.0f, c.w);
  EXPECT_FLOAT_EQ(0.5f, d.w);
  Vector3f n;
  n.normalize(Vector3f(0, 0, -5));
  EXPECT_FLOAT_EQ(-1.0f, n.z);
}

TEST(Vectors, CrossDotAndAngle) {
  Vector3f z;
  z.cross(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
  EXPECT_EQ(1.0f, z.z);
  Vector3f a(1, 2, 3);
  a.cross(a, Vector3f(0, 0, 1));  // aliasing the output
  // (1, 2, 3) x (0, 0, 1) is (2 * 1 - 3 * 0, 3 * 0 - 1 * 1, 0) = (2, -1, 0). If x were stored
  // before y was worked out, y would use the new 2 and come out as -2.
  EXPECT_FLOAT_EQ(2.0f, a.x);
  EXPECT_FLOAT_EQ(-1.0f, a.y);
  EXPECT_FLOAT_EQ(0.0f, a.z);
  EXPECT_FLOAT_EQ(32.0f, Vector3f(1, 2, 3).dot(Vector3f(4, 5, 6)));
  struct Case {
    Vector3f a, b;
    float angle;
  } cases[] = {{{1, 0, 0}, {1, 0, 0}, 0},
               {{1, 0, 0}, {0, 3, 0}, kPi / 2},
               {{1, 0, 0}, {-2, 0, 0}, kPi},
               {{1, 0, 0}, {1, 1, 0}, kPi / 4},
               {{0, 0, 1}, {0, -1, -1}, 3 * kPi / 4}};
  // Inputs need not have unit length. In the last row the dot product is -1 and the lengths are 1
  // and the root of 2, so the cosine is about -0.707 and the angle 135 degrees.
  for (const Case& c : cases) EXPECT_NEAR(c.angle, c.a.angle(c.b), 1e-6f);
}

TEST(Vectors, TupleOperations) {
  Vector3f v(1, 2, 3);
  v += Vector3f(1, 1, 1);
  v -= Vector3f(0, 0, 4);
  EXPECT_EQ(2.0f, v.x);
  EXPECT_EQ(0.0f, v.z);
  Tuple3 t;
  t.scaleAdd(2, Vector3f(1, 2, 3), Vector3f(10, 10, 10));
  EXPECT_EQ(16.0f, t.z);
  t.set(0, 0, 0);
  // This form starts from the tuple's own value, so y goes from 0 a quarter of the way to 20,
  // which is 5.
  t.interpolate(Vector3f(10, 20, 30), 0.25f);
  EXPECT_FLOAT_EQ(5.0f, t.y);
  Tuple2 u;
  u.interpolate(Tuple2(0, 10), Tuple2(10, 20), 0.5f);
  EXPECT_EQ(5.0f, u.x);
  EXPECT_EQ(15.0f, u.y);
  EXPECT_FLOAT_EQ(5.0f, Point3f(0, 0, 0).distance(Point3f(3, 4, 0)));
  Vector4f w;
  w.set3(Vector3f(1, 2, 3));
  EXPECT_EQ(3.0f, w.z);
  EXPECT_EQ(0.0f, w.w);
}

TEST(PrjMatrix, ConvenienceOperations) {
  PrjMatrix m;
  m.init();
  m.translate(Vector3f(1, 2, 3));
  // The vector holds the angles by axis, x first, but they are appended in the order Z, Y, X, so
  // the turn about X acts on a point first.
  m.rotate_zyx(Vector3f(0.1f, 0.2f, 0.3f));
  Matrix4f e = ref_mul(ref_mul(ref_mul(T(1, 2, 3), Rz(0.3f)), Ry(0.2f)), Rx(0.1f));
  expect_near(m, e, 1e-6f);
  // The negated offset is appended after the rotation and so is measured along the turned axes. It
  // does not undo the translate call above.
  m.translate_neg(Vector3f(1, 2, 3));
  expect_near(m, ref_mul(e, T(-1, -2, -3)), 1e-5f);

  PrjMatrix r;
  r.init();
  r.mul_rotate_y(kPi / 2);
  Vector3f fwd;
  r.get_vector_z(&fwd);
  // The turn takes +Z to +X, as the calc_point result below shows, so get_vector_z returns the
  // negated Z axis: forward is -Z.
  EXPECT_NEAR(-1.0f, fwd.x, 1e-6f);  // heading 90 degrees looks along -X
  EXPECT_NEAR(0.0f, fwd.z, 1e-6f);
  r.get_vector_z(nullptr);
  Vector3f p(0, 0, 1);
  r.mul_translate(0, 5, 0);
  // The translation was appended after the turn, but a turn about Y leaves (0, 5, 0) as it is, so
  // the result is (1, 5, 0). calc_vector below leaves the translation out and y returns to 0.
  r.calc_point(p, &p);
  EXPECT_NEAR(1.0f, p.x, 1e-6f);
  EXPECT_NEAR(5.0f, p.y, 1e-6f);
  r.calc_point(p, nullptr);
  r.calc_vector(Vector3f(0, 0, 1), &p);
  EXPECT_NEAR(0.0f, p.y, 1e-6f);
}

}  // namespace
