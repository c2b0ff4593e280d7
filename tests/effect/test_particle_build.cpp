/*
 * Runs the billboard, strip and line vertex builders on fixed inputs and compares every written
 * vertex with corners worked out by hand. A table supplies the inputs, and one parameterised test
 * runs each row twice, first through the plain builder and then through the one that also writes
 * normals and tangents. The builders write through pointers into arrays owned by the test, which
 * then reads those arrays directly. The matrix stack is global, so it is reset before each test; a
 * separate test covers the transform taken from that stack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/matrix.h"
#include "effect/particle.h"

namespace {

// The PtclBuffer only refers to these arrays, so a Streams must outlive the buffer made from it.
struct Streams {
  Vector3f vtx[4], nml[4], tan[4];
  COLORV col[4];
  Vector2f uv0[4], uv1[4];
  PtclBuffer buffer() { return PtclBuffer{vtx, col, {uv0, uv1}, nml, tan}; }
};

struct V {
  float x, y, z;
};

// n is how many vertices the builder writes: 4 for quads and lines, 2 for a strip step. Entries of
// v beyond n are not compared as corners. dir is the expected normal of every written vertex and
// need not have unit length.
struct BuildCase {
  std::string name;
  std::function<void(PtclBuffer*, bool nml)> build;
  int n;
  V v[4];
  V dir;
};

const Vector3f kAt(0, 0, -10);
const COLORV kCol{0.1f, 0.2f, 0.3f, 0.4f};

Matrix4f identity() {
  Matrix4f m;
  m.setIdentity();
  return m;
}

class Builders : public ::testing::TestWithParam<BuildCase> {
 protected:
  // Several rows pass a null matrix, so a transform left on the stack would shift their corners.
  void SetUp() override { prj_init_matrix(); }
};

void expect_near(const Vector3f& got, const V& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

TEST_P(Builders, CornersDirectionAndTangent) {
  const BuildCase& c = GetParam();
  for (bool nml : {false, true}) {
    // Fresh arrays for each form, so the plain pass cannot see normals from another run.
    Streams s;
    PtclBuffer b = s.buffer();
    c.build(&b, nml);
    for (int i = 0; i < c.n; ++i) {
      expect_near(s.vtx[i], c.v[i], c.name + " vertex " + std::to_string(i));
      EXPECT_EQ(s.col[i].b, kCol.b);
    }
    // Only strips reach this loop: vertices 2 and 3 must still hold their starting zero.
    for (int i = c.n; i < 4; ++i) EXPECT_EQ(s.vtx[i].x, 0.0f) << "wrote past its vertices";
    if (!nml) {
      EXPECT_EQ(s.nml[0].lengthSquared(), 0.0f) << c.name << ": the plain form writes no normal";
      continue;
    }
    // The expected tangent is the unit vector from vertex 1 to vertex 0; for "basic", (-1,1,-10) -
    // (1,1,-10) gives (-1,0,0). In the collapsed case the difference is zero, and normalize must
    // still give finite numbers for the comparison to pass.
    Vector3f t = s.vtx[0];
    t -= s.vtx[1];
    t.normalize();
    for (int i = 0; i < c.n; ++i) {
      expect_near(s.nml[i], c.dir, c.name + " normal");
      expect_near(s.tan[i], V{t.x, t.y, t.z}, c.name + " tangent");
    }
  }
}

const Matrix4f kId = identity();
// The builder names are overloaded; this pointer type selects the form without a camera position.
typedef void (*BasicFn)(PtclBuffer*, const Vector3f*, const COLORV*, float, float, float, const Matrix4f*);
const BasicFn kBasic = efc_make_billboard_particle, kBasicNml = efc_make_billboard_particle_nml;
const Vector3f kEye(0, 0, 0), kFar(0, 0, -20), kUp(0, 1, 0);
const Vector3f kPrev(-1, 0, -10), kNext(1, 0, -10), kRight(10, 0, -10);
const Vector3f kGround(0, 0, 0), kBelow(0, -10, 0);

// Quads take full sizes and strips and lines a half width: size 2 and size 1 both give corners at
// plus and minus 1. In the quarter turn, width 2 and height 4 put the first corner at (-1,2),
// which turns to (2,1). The y axis quad stands on its point, from y 0 to 2. Reversing a strip
// swaps its two vertices. Tests are named by index because the case names contain spaces, which
// gtest does not accept.
INSTANTIATE_TEST_SUITE_P(
    Table, Builders,
    ::testing::Values(
        BuildCase{"basic",
                  [](PtclBuffer* b, bool n) { (n ? kBasicNml : kBasic)(b, &kAt, &kCol, 2, 2, 0, nullptr); },
                  4,
                  {{-1, 1, -10}, {1, 1, -10}, {1, -1, -10}, {-1, -1, -10}},
                  {0, 0, -1}},
        BuildCase{"basic at the eye collapses",
                  [](PtclBuffer* b, bool n) { (n ? kBasicNml : kBasic)(b, &kEye, &kCol, 2, 2, 0, nullptr); },
                  4,
                  {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                  {0, 0, 0}},
        BuildCase{"basic turned a quarter",
                  [](PtclBuffer* b, bool n) {
                    (n ? kBasicNml : kBasic)(b, &kAt, &kCol, 2, 4, float(M_PI / 2), &kId);
                  },
                  4,
                  {{2, 1, -10}, {2, -1, -10}, {-2, -1, -10}, {-2, 1, -10}},
                  {0, 0, -1}},
        BuildCase{
            "camera position",
            [](PtclBuffer* b, bool n) {
              (n ? static_cast<void (*)(PtclBuffer*, const Vector3f*, const COLORV*, float, float, float,
                                        const Vector3f*, const Matrix4f*)>(efc_make_billboard_particle_nml)
                 : static_cast<void (*)(PtclBuffer*, const Vector3f*, const COLORV*, float, float, float,
                                        const Vector3f*, const Matrix4f*)>(efc_make_billboard_particle))(
                  b, &kAt, &kCol, 2, 2, 0, &kEye, &kId);
            },
            4,
            {{-1, 1, -10}, {1, 1, -10}, {1, -1, -10}, {-1, -1, -10}},
            {0, 0, -1}},
        BuildCase{"y axis",
                  [](PtclBuffer* b, bool n) {
                    (n ? efc_make_yaxis_billboard_particle_nml : efc_make_yaxis_billboard_particle)(
                        b, &kAt, &kCol, 2, 2, &kFar, &kUp, &kId);
                  },
                  4,
                  {{-1, 2, -10}, {1, 2, -10}, {1, 0, -10}, {-1, 0, -10}},
                  {0, 0, -11}},
        BuildCase{"z axis",
                  [](PtclBuffer* b, bool n) {
                    (n ? efc_make_zaxis_billboard_particle_nml : efc_make_zaxis_billboard_particle)(
                        b, &kGround, &kCol, 2, 4, &kBelow, &kId);
                  },
                  4,
                  {{1, 0, 2}, {-1, 0, 2}, {-1, 0, -2}, {1, 0, -2}},
                  {0, -1, 0}},
        BuildCase{"strip",
                  [](PtclBuffer* b, bool n) {
                    (n ? efc_make_billboard_strip_nml : efc_make_billboard_strip)(b, &kPrev, &kAt, &kNext,
                                                                                  &kCol, 1, nullptr, false);
                  },
                  2,
                  {{0, 1, -10}, {0, -1, -10}},
                  {0, 0, -1}},
        BuildCase{"strip reversed, no next",
                  [](PtclBuffer* b, bool n) {
                    (n ? efc_make_billboard_strip_nml : efc_make_billboard_strip)(b, &kPrev, &kAt, nullptr,
                                                                                  &kCol, 1, nullptr, true);
                  },
                  2,
                  {{0, -1, -10}, {0, 1, -10}},
                  {0, 0, -1}},
        BuildCase{"line",
                  [](PtclBuffer* b, bool n) {
                    (n ? efc_make_billboard_line_nml : efc_make_billboard_line)(b, &kAt, &kRight, &kCol, 1,
                                                                                nullptr);
                  },
                  4,
                  {{0, 1, -10}, {0, -1, -10}, {10, -1, -10}, {10, 1, -10}},
                  {0, 0, -1}}),
    [](const ::testing::TestParamInfo<BuildCase>& i) { return "case" + std::to_string(i.index); });

// With a null matrix the translation on the stack applies: the left corner at -1 moves by 5 to 4.
TEST(BuildersMatrix, AbsentMatrixChainsFromTheStackTop) {
  prj_init_matrix();
  prj_push_matrix();
  prj_translate(5, 0, 0);
  Streams s;
  PtclBuffer b = s.buffer();
  efc_make_billboard_particle(&b, &kAt, &kCol, 2, 2, 0, &kEye, nullptr);
  EXPECT_NEAR(s.vtx[0].x, 4.0f, 1e-4);
  prj_pop_matrix();
}

}  // namespace
