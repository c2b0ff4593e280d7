/*
 * Checks a stack of 128 matrices, reached through the global msi, and the prj_ functions that work
 * on its current entry. Pushes beyond the last entry are skipped but counted, so that the matching
 * pops are absorbed and the parent matrix survives. Expected values come from Matrix4f's own
 * operations or from hand-worked numbers, and are compared bit for bit where the arithmetic is the
 * same and within a tolerance elsewhere. The stack is shared by the tests, so the fixture empties
 * it before and after each one; the last test also needs an OpenGL window.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/main.h"
#include "core/matrix.h"
#include "fixtures/gl_window.h"

namespace {

constexpr float kPi = 3.14159265358979f;

Matrix4f identity() {
  Matrix4f m;
  m.setIdentity();
  return m;
}

// Element i, counted along the rows, is base + i, so a swapped or lost element shows. The
// translation sits in elements 3, 7 and 11: numbered(1) has 4, 8 and 12 there.
Matrix4f numbered(float base) {
  Matrix4f m;
  for (int i = 0; i < 16; ++i) m.ref()[i] = base + float(i);
  return m;
}

Matrix4f current() {
  Matrix4f m;
  prj_get_matrix(&m);
  return m;
}

// Compares bits, so 0.0 and -0.0 count as different; use expect_near() where the two sides are
// computed in different ways.
bool same(const Matrix4f& a, const Matrix4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_near(const Matrix4f& a, const Matrix4f& b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.ref()[i], b.ref()[i], tol) << "element " << i;
}

class MatrixStack : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Pops until both the skipped pushes (over) and the real ones (count) are gone. Entry 0 survives
  // every pop, so it has to be set to identity separately.
  static void reset() {
    while (msi->over > 0 || msi->count > 0) prj_pop_matrix();
    prj_unit_matrix();
    msi->traced = false;  // an overflow is told once a frame, and tests share frame 0
  }
  // Fills the stack to its last entry; entry i holds numbered(i * 100).
  static void fill() {
    prj_load_matrix(numbered(0));
    // Entry 0 is there without a push, so 127 pushes use all 128 entries and the depth ends at
    // 127.
    for (int i = 1; i < 128; ++i) {
      ASSERT_NE(nullptr, prj_push_matrix()) << i;
      prj_load_matrix(numbered(float(i) * 100));
    }
    ASSERT_EQ(127, prj_get_matrix_stack_count());
  }
};

TEST_F(MatrixStack, StartsWithIdentityAtDepthZero) {
  EXPECT_EQ(0, prj_get_matrix_stack_count());
  EXPECT_EQ(128, msi->max);
  EXPECT_TRUE(same(identity(), current()));
  EXPECT_EQ(&msi->buffer[0], msi->current);
}

TEST_F(MatrixStack, PushCopiesTopAndPopRestoresParent) {
  prj_load_matrix(numbered(1));
  Matrix4f* top = prj_push_matrix();
  ASSERT_NE(nullptr, top);
  EXPECT_EQ(msi->current, top);
  EXPECT_EQ(1, prj_get_matrix_stack_count());
  EXPECT_TRUE(same(numbered(1), current()));
  prj_translate(1, 2, 3);
  EXPECT_EQ(0, prj_pop_matrix());
  EXPECT_TRUE(same(numbered(1), current()));
}

TEST_F(MatrixStack, PopAtDepthZeroKeepsEntryZero) {
  prj_load_matrix(numbered(5));
  EXPECT_EQ(0, prj_pop_matrix());
  EXPECT_EQ(0, prj_pop_matrix());
  EXPECT_EQ(&msi->buffer[0], msi->current);
  EXPECT_TRUE(same(numbered(5), current()));
  // prj_pop_matrix() returns the depth, 0 both for a pop down to entry 0 and for one with nothing
  // to pop; msi->pop() tells the second case by returning false.
  EXPECT_FALSE(msi->pop());
}

TEST_F(MatrixStack, HundredTwentySevenPushesFitTheNextIsSkipped) {
  fill();
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, prj_push_matrix());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("matrix stack full")) << err;
  EXPECT_EQ(127, prj_get_matrix_stack_count());
  // The failed push leaves the values of the top entry current.
  EXPECT_TRUE(same(numbered(12700), current()));
}

// A push on a full stack is skipped, but the caller's work goes to a copy of
// the top and its pop is absorbed: the parent entry comes back intact.
TEST_F(MatrixStack, SkippedPushKeepsParentIntact) {
  const Matrix4f m = numbered(-7);
  struct Case {
    const char* name;
    void (*op)(const Matrix4f& m);
    Matrix4f expected;  // current matrix right after the operation
  } cases[] = {
      {"push + translate",
       [](const Matrix4f&) {
         // The push returns null here. The caller does not look at it, and its translate must
         // still not reach entry 127.
         prj_push_matrix();
         prj_translate(1, 0, 0);
       },
       [] {
         Matrix4f e = numbered(12700);
         e.mul_translate(1, 0, 0);
         return e;
       }()},
      {"push_unit", [](const Matrix4f&) { prj_push_unit_matrix(); }, identity()},
      {"push_load pointer", [](const Matrix4f& m) { prj_push_load_matrix(&m); }, m},
      {"push_load reference", [](const Matrix4f& m) { prj_push_load_matrix(m); }, m},
      {"push_multi", [](const Matrix4f& m) { prj_push_multi_matrix(&m); },
       [&] {
         // The expected product has the old top on the left and m on the right, as for a push that
         // fits.
         Matrix4f e;
         e.mul(numbered(12700), m);
         return e;
       }()},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case pops a real entry at its end, so the stack is emptied and filled again for the
    // next.
    reset();
    fill();
    c.op(m);
    EXPECT_EQ(127, prj_get_matrix_stack_count());
    EXPECT_TRUE(same(c.expected, current()));
    EXPECT_EQ(127, prj_pop_matrix());  // absorbed
    EXPECT_TRUE(same(numbered(12700), current()));
    // The first pop only cancels the skipped push, so the depth stays at 127; this one is a real
    // pop and uncovers entry 126.
    EXPECT_EQ(126, prj_pop_matrix());
    EXPECT_TRUE(same(numbered(12600), current()));
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(MatrixStack, NestedSkippedPushesAreAllAbsorbed) {
  fill();
  testing::internal::CaptureStderr();
  prj_push_unit_matrix();
  prj_push_matrix();
  prj_push_load_matrix(numbered(3));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(same(numbered(3), current()));
  // Three pushes were skipped, so three pops leave the depth at 127 before a fourth goes down to
  // 126.
  EXPECT_EQ(127, prj_pop_matrix());
  EXPECT_EQ(127, prj_pop_matrix());
  EXPECT_EQ(127, prj_pop_matrix());
  EXPECT_TRUE(same(numbered(12700), current()));
  EXPECT_EQ(126, prj_pop_matrix());
  // A push now fits again.
  EXPECT_NE(nullptr, prj_push_matrix());
  // The new top is a copy of its parent, entry 126; the old values of entry 127 are overwritten.
  EXPECT_TRUE(same(numbered(12600), current()));
}

TEST_F(MatrixStack, OverflowIsTracedOncePerFrame) {
  fill();
  // Each skipped push is paired with a pop, so the stack is still exactly full at the next call.
  // Two overflows per call show that the second in the same frame stays silent.
  auto overflow_twice = [] {
    testing::internal::CaptureStderr();
    prj_push_matrix();
    prj_pop_matrix();
    prj_push_unit_matrix();
    prj_pop_matrix();
    return testing::internal::GetCapturedStderr();
  };
  auto count = [](const std::string& s) {
    size_t n = 0;
    for (size_t p = s.find("matrix stack full"); p != std::string::npos;
         p = s.find("matrix stack full", p + 1))
      ++n;
    return n;
  };
  app_frame_counters();  // a fresh frame
  EXPECT_EQ(1u, count(overflow_twice()));
  EXPECT_EQ(0u, count(overflow_twice()));
  app_frame_counters();
  EXPECT_EQ(1u, count(overflow_twice()));
}

TEST_F(MatrixStack, MatrixCalcVectorOnFullStackLeavesTopAlone) {
  fill();
  Matrix4f r;
  r.setIdentity();
  r.mul_rotate_z(kPi / 2);
  Vector3f in(1, 0, 0), out;
  testing::internal::CaptureStderr();
  // Both calls work with the matrix they are given and must leave the depth and the top as they
  // were, even with no entry free. A quarter turn about Z takes (1, 0, 0) to (0, 1, 0).
  prj_matrix_calc_vector(&r, &out, &in);
  Vector3f scl;
  Matrix4f s;
  s.setIdentity();
  s.mul_scale(2, 3, 4);
  prj_get_matrix_scale(&s, &scl);
  testing::internal::GetCapturedStderr();
  EXPECT_NEAR(1.0f, out.y, 1e-6f);
  EXPECT_FLOAT_EQ(3.0f, scl.y);
  EXPECT_EQ(127, prj_get_matrix_stack_count());
  EXPECT_TRUE(same(numbered(12700), current()));
}

TEST_F(MatrixStack, RotateZyxIsZThenYThenX) {
  prj_translate(1, 2, 3);
  // The arguments come in the order x, y, z, but the Z turn is multiplied in first. Starting from
  // a translation shows that the rotation is added to the current matrix and does not replace it.
  prj_rotate_zyx(0.3f, -0.5f, 1.1f);
  Matrix4f a = current();
  prj_unit_matrix();
  prj_translate(1, 2, 3);
  prj_rotate_z(1.1f);
  prj_rotate_y(-0.5f);
  prj_rotate_x(0.3f);
  EXPECT_TRUE(same(a, current()));
  prj_unit_matrix();
  prj_translate(Vector3f(1, 2, 3));
  Vector3f rv(0.3f, -0.5f, 1.1f);
  prj_rotate_zyx(&rv);
  EXPECT_TRUE(same(a, current()));
  prj_unit_matrix();
  prj_rotate_xyz(&rv);
  Matrix4f b;
  b.setIdentity();
  b.mul_rotate_x(0.3f);
  b.mul_rotate_y(-0.5f);
  b.mul_rotate_z(1.1f);
  EXPECT_TRUE(same(b, current()));
}

TEST_F(MatrixStack, SineCosineRotationsMatchTheAngleForms) {
  struct Case {
    void (*sc)(float, float);
    void (*rad)(float);
  } cases[] = {
      {prj_rotate_xsc, prj_rotate_x}, {prj_rotate_ysc, prj_rotate_y}, {prj_rotate_zsc, prj_rotate_z}};
  for (const Case& c : cases) {
    prj_load_matrix(numbered(1));
    c.sc(std::sin(0.7f), std::cos(0.7f));
    Matrix4f a = current();
    prj_load_matrix(numbered(1));
    c.rad(0.7f);
    // The elements go up to 16 and the two forms may round sine and cosine differently, so the
    // match is close, not bitwise.
    expect_near(a, current(), 1e-4f);
  }
}

TEST_F(MatrixStack, EulerRoundTripZyx) {
  // The middle angle stays within a quarter turn either way. Beyond that, another set of three
  // angles gives the same rotation and the round trip would not return these numbers.
  const float angles[][3] = {{0, 0, 0},           {0.3f, 0.2f, 0.1f},
                             {-1.2f, 0.7f, 3.0f}, {1.5f, -1.5f, -3.1f},
                             {-0.01f, 1.4f, kPi}, {0.9f, -0.3f, -2.0f}};
  for (const auto& a : angles) {
    prj_unit_matrix();
    prj_rotate_zyx(a[0], a[1], a[2]);
    Vector3f r;
    // Null means the current matrix. Further down the matrix is passed in while the current one is
    // identity, which proves that the argument is what gets read.
    prj_solve_matrix_rotation_zyx(nullptr, &r);
    EXPECT_NEAR(a[0], r.x, 2e-4f);
    EXPECT_NEAR(a[1], r.y, 2e-4f);
    // z = pi may come back as -pi: compare the angle, not the number.
    EXPECT_NEAR(0.0f, std::sin((a[2] - r.z) / 2), 2e-4f) << a[2] << " " << r.z;
    Matrix4f m = current();
    Vector3f r2;
    prj_unit_matrix();
    prj_solve_matrix_rotation_zyx(&m, &r2);
    EXPECT_EQ(r.x, r2.x);
    EXPECT_EQ(r.z, r2.z);
  }
}

TEST_F(MatrixStack, EulerExtractionAtTheZyxPoles) {
  // Y at +-90 degrees: x reads 0 and the rebuilt rotation is the same.
  const float cases[][3] = {{0.4f, kPi / 2, 0.3f}, {-0.2f, -kPi / 2, 1.0f}, {0, kPi / 2, 0}};
  for (const auto& a : cases) {
    Matrix4f m;
    m.setIdentity();
    m.mul_rotate_z(a[2]);
    m.mul_rotate_y(a[1]);
    m.mul_rotate_x(a[0]);
    // Snap the tiny residues to exact zeros so the pole branch is taken.
    m.m21 = m.m22 = 0;
    Vector3f r;
    prj_solve_matrix_rotation_zyx(&m, &r);
    EXPECT_EQ(0.0f, r.x);
    EXPECT_EQ(a[1] > 0 ? 1.5707964f : -1.5707964f, r.y);
    Matrix4f b;
    b.setIdentity();
    b.mul_rotate_z(r.z);
    b.mul_rotate_y(r.y);
    b.mul_rotate_x(r.x);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.ref()[i * 4 + j], b.ref()[i * 4 + j], 1e-5f);
  }
}

TEST_F(MatrixStack, EulerRoundTripYxz) {
  // The companion extraction reads rot = (x, y, z) off Ry(z) Rx(y) Rz(x).
  const float angles[][3] = {{0.3f, 0.2f, 0.1f}, {-1.0f, 0.6f, 2.5f}, {1.2f, -1.2f, -0.4f}};
  for (const auto& a : angles) {
    Matrix4f m;
    m.setIdentity();
    m.mul_rotate_y(a[2]);
    m.mul_rotate_x(a[1]);
    m.mul_rotate_z(a[0]);
    Vector3f r;
    prj_solve_matrix_rotation_yxz(&m, &r);
    Matrix4f b;
    b.setIdentity();
    // The result is not named by axis: r.z is the turn about Y, r.y about X and r.x about Z.
    // Angles {0.3, 0.2, 0.1} are built as Ry(0.1) Rx(0.2) Rz(0.3).
    b.mul_rotate_y(r.z);
    b.mul_rotate_x(r.y);
    b.mul_rotate_z(r.x);
    expect_near(m, b, 1e-5f);
    EXPECT_NEAR(a[0], r.x, 1e-5f);
    EXPECT_NEAR(a[1], r.y, 1e-5f);
    EXPECT_NEAR(a[2], r.z, 1e-5f);
  }
}

TEST_F(MatrixStack, BillboardFacesTheEye) {
  prj_translate(10, 5, -20);
  prj_rotate_y(0.7f);
  prj_scale(2, 3, 4);
  const Matrix4f before = current();
  // An eye this close to the object gives no usable direction, so the matrix must stay exactly as
  // it was.
  prj_calc_billboard(Vector3f(10.000005f, 5.000005f, -19.999995f));  // within 0.00001
  EXPECT_TRUE(same(before, current()));

  const Vector3f eye(-3, 8, 6);
  // The old turn of 0.7 is replaced, while position and scale are kept. The object at (10, 5, -20)
  // sees this eye along (-13, 3, 26).
  prj_calc_billboard(eye);
  Matrix4f m = current();
  EXPECT_EQ(before.m03, m.m03);
  EXPECT_EQ(before.m13, m.m13);
  EXPECT_EQ(before.m23, m.m23);
  Vector3f s;
  prj_get_scale(&s);
  EXPECT_NEAR(2.0f, s.x, 1e-5f);
  EXPECT_NEAR(3.0f, s.y, 1e-5f);
  EXPECT_NEAR(4.0f, s.z, 1e-5f);
  // Local +Z, unscaled, points from the object at the eye.
  Vector3f z(m.m02 / 4, m.m12 / 4, m.m22 / 4);
  Vector3f to_eye(eye.x - 10, eye.y - 5, eye.z + 20);
  to_eye.normalize();
  EXPECT_NEAR(to_eye.x, z.x, 1e-5f);
  EXPECT_NEAR(to_eye.y, z.y, 1e-5f);
  EXPECT_NEAR(to_eye.z, z.z, 1e-5f);
}

TEST_F(MatrixStack, WholeMatrixOperations) {
  Matrix4f rigid;
  rigid.setIdentity();
  rigid.mul_translate(1, 2, 3);
  rigid.mul_rotate_x(0.5f);
  prj_load_matrix(&rigid);
  // A null matrix is ignored, so the one loaded before stays current.
  prj_load_matrix(static_cast<const Matrix4f*>(nullptr));
  EXPECT_TRUE(same(rigid, current()));
  prj_invert_matrix();
  Matrix4f inv = rigid;
  inv.invert();
  expect_near(inv, current(), 1e-6f);
  // A scaled matrix gets the rigid inverse, not the true one.
  prj_unit_matrix();
  prj_scale(2, 2, 2);
  prj_invert_matrix();
  // The true inverse would have 0.5 here. The rigid one only transposes the 3x3 part, and a pure
  // scale is its own transpose.
  EXPECT_EQ(2.0f, current().m00);

  prj_load_matrix(numbered(1));
  prj_unit_translate();
  EXPECT_EQ(0.0f, current().m03);
  EXPECT_EQ(0.0f, current().m23);
  EXPECT_EQ(1.0f, current().m00);
  prj_load_matrix(numbered(1));
  prj_unit_rotation();
  // Besides the 3x3 part, the bottom row is reset as well: 13 to 16 become 0, 0, 0, 1. Only the
  // translation is left from numbered(1).
  Matrix4f ur = identity();
  ur.m03 = 4, ur.m13 = 8, ur.m23 = 12;
  EXPECT_TRUE(same(ur, current()));
  prj_set_translate(Vector3f(7, 8, 9));
  Vector3f t;
  prj_get_translate(&t);
  EXPECT_EQ(8.0f, t.y);
  prj_get_translate(nullptr);
  prj_translate_neg(Vector3f(7, 8, 9));
  prj_get_translate(&t);
  EXPECT_EQ(0.0f, t.x);
  prj_translate_neg(static_cast<const Vector3f*>(nullptr));
  prj_translate(static_cast<const Vector3f*>(nullptr));
  prj_scale(static_cast<const Vector3f*>(nullptr));
  prj_multi_matrix(static_cast<const Matrix4f*>(nullptr));
  prj_get_matrix(nullptr);
  // The shift by (7, 8, 9) was undone and the calls with null changed nothing, so the matrix is
  // identity to the last bit.
  EXPECT_TRUE(same(identity(), current()));
  prj_load_matrix(numbered(0));
  prj_transpose_matrix();
  EXPECT_EQ(4.0f, current().m01);

  Matrix4f a = numbered(3);
  // Copying a matrix onto itself is allowed, and the destination is returned.
  EXPECT_EQ(&a, prj_copy_matrix(&a, &a));
  Matrix4f b;
  EXPECT_EQ(&b, prj_copy_matrix(&b, &a));
  EXPECT_TRUE(same(a, b));
  prj_get_unit_matrix(&b);
  EXPECT_TRUE(same(identity(), b));
  prj_get_unit_matrix(nullptr);
}

TEST_F(MatrixStack, PointsAndVectorsThroughTheCurrentMatrix) {
  prj_translate(10, 20, 30);
  prj_rotate_z(kPi / 2);
  Vector3f p(1, 0, 0);
  // Source and destination are the same object here and in some calls below, so the result may not
  // be stored before all the inputs are read. The point is turned to (0, 1, 0) and then moved to
  // (10, 21, 30).
  prj_calc_point(&p, p);
  EXPECT_NEAR(10.0f, p.x, 1e-5f);
  EXPECT_NEAR(21.0f, p.y, 1e-5f);
  EXPECT_NEAR(30.0f, p.z, 1e-5f);
  Vector3f v(1, 0, 0);
  prj_calc_vector(&v, &v);
  EXPECT_NEAR(0.0f, v.x, 1e-6f);
  EXPECT_NEAR(1.0f, v.y, 1e-6f);
  // The x of -1, not 9, shows that prj_transform() leaves out the translation, like
  // prj_calc_vector().
  prj_transform(&v, Vector3f(0, 1, 0));
  EXPECT_NEAR(-1.0f, v.x, 1e-6f);

  Vector2f q(1, 0);
  EXPECT_EQ(&q, prj_calc_point(&q, &q));
  EXPECT_NEAR(21.0f, q.y, 1e-5f);
  Vector2f o;
  prj_calc_point(&o, static_cast<const Vector2f*>(nullptr));  // reads (0, 0)
  EXPECT_NEAR(10.0f, o.x, 1e-5f);
  EXPECT_EQ(nullptr, prj_calc_point(static_cast<Vector2f*>(nullptr), q));
  // A null source reads as (0, 0): the point form above returns the translation, while the vector
  // form returns zero. A null destination makes the call return null.
  prj_calc_vector(&o, static_cast<const Vector2f*>(nullptr));
  EXPECT_EQ(0.0f, o.x);
  prj_calc_vector(&o, Vector2f(0, 2));
  EXPECT_NEAR(-2.0f, o.x, 1e-6f);
  EXPECT_EQ(nullptr, prj_calc_vector(static_cast<Vector2f*>(nullptr), o));

  prj_unit_matrix();
  prj_rotate_y(kPi / 2);
  Vector3f f;
  // This turn sends local +Z to +X, so m02 is 1, yet x comes back as -1. The result is therefore
  // not the third column that the billboard test uses as the facing direction.
  prj_get_unit_vector_z(&f);
  EXPECT_NEAR(-1.0f, f.x, 1e-6f);
  prj_get_unit_vector_z(nullptr);
  prj_scale(2, 3, 4);
  Vector3f s;
  // The scale was applied after the quarter turn, and the turn must not leak into the three
  // factors.
  EXPECT_EQ(&s, prj_get_scale(&s));
  EXPECT_NEAR(2.0f, s.x, 1e-6f);
  EXPECT_NEAR(4.0f, s.z, 1e-6f);
  EXPECT_EQ(nullptr, prj_get_scale(nullptr));
}

class MatrixStackGl : public MatrixStack {
 protected:
  void SetUp() override {
    MatrixStack::SetUp();
    if (!fixtures::ensure_gl_window()) GTEST_SKIP() << "no display";
    // The test reads the modelview matrix back, so that mode has to be selected before anything is
    // loaded.
    glMatrixMode(GL_MODELVIEW);
  }
};

TEST_F(MatrixStackGl, ApplyLoadsTheTransposeIntoOpenGl) {
  const Matrix4f m = numbered(1);
  prj_load_matrix(m);
  prj_apply_matrix_to_gl();
  float gl[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  // Matrix4f runs along the rows and OpenGL down the columns, so element (r, c) is found at c * 4
  // + r.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.ref()[r * 4 + c], gl[c * 4 + r]);
  EXPECT_TRUE(same(m, current()));  // M itself unchanged

  Matrix4f t;
  t.setIdentity();
  t.mul_translate(4, 5, 6);
  prj_apply_matrix_to_gl(t);
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  EXPECT_EQ(4.0f, gl[12]);  // OpenGL keeps the translation in elements 12..14
  EXPECT_EQ(6.0f, gl[14]);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace
