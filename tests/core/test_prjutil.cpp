/*
 * Checks the shared helpers: checksums, colours, interpolation, coordinate conversion, collision
 * tests, time units, strings and trace output. Expected values come from slow reference code, from
 * small tables worked out by hand, or from converting a value and back again. The coordinate tests
 * first use a hand-made camera passed as an argument and then check that the forms without one
 * give the same results from the current camera. That camera, the matrix stack and the CRC table
 * are global, so the tests that use them set them up first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/matrix.h"
#include "core/prjutil.h"
#include "core/screen.h"

namespace {

// Bit-at-a-time CRCs straight from the polynomials, to check the fast ones.
u32 crc32_bitwise(const std::vector<u8>& d) {
  u32 c = 0xFFFFFFFFu;
  for (u8 b : d) {
    // The low bit goes first here, so the byte enters at the bottom, the register shifts right and
    // the polynomial is in its bit-reversed form.
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c;  // no final complement
}

u16 crc16_bitwise(const std::vector<u8>& d) {
  u32 c = 0xFFFFu;
  for (u8 b : d) {
    // The high bit goes first, so the byte enters at bits 8 to 15 and the register shifts left.
    // The mask keeps the 32-bit variable to 16 bits after each shift.
    c ^= u32(b) << 8;
    for (int k = 0; k < 8; ++k) c = (c & 0x8000u) ? ((c << 1) ^ 0x1021u) & 0xFFFFu : (c << 1) & 0xFFFFu;
  }
  return u16(c);
}

std::vector<u8> pattern(size_t n) {
  std::vector<u8> v(n);
  u32 x = 12345;
  // A linear congruential generator with a fixed seed gives the same bytes on each run. Bits 16 to
  // 23 are taken because the low bits of such a generator repeat quickly.
  for (auto& b : v) b = u8((x = x * 1103515245u + 12345u) >> 16);
  return v;
}

TEST(Crc, KnownValues) {
  const char* text = "123456789";
  EXPECT_EQ(0x340BC6D9u, calc_crc32(text, 9));
  EXPECT_EQ(0x29B1u, calc_crc16(text, 9));
  struct Case {
    const void* buf;
    int len;
  } empty[] = {{text, 0}, {text, -5}, {nullptr, 9}};
  // With nothing to read, or no buffer, the result is the start value with all bits set.
  for (const Case& c : empty) {
    EXPECT_EQ(0xFFFFFFFFu, calc_crc32(c.buf, c.len));
    EXPECT_EQ(0xFFFFu, calc_crc16(c.buf, c.len));
  }
}

TEST(Crc, MatchesTheBitwiseDefinition) {
  for (size_t n : {1u, 2u, 7u, 64u, 511u, 4096u}) {
    std::vector<u8> d = pattern(n);
    EXPECT_EQ(crc32_bitwise(d), calc_crc32(d.data(), int(n))) << n;
    EXPECT_EQ(crc16_bitwise(d), calc_crc16(d.data(), int(n))) << n;
  }
}

TEST(Crc, Crc16BuildsItsTableWhenNotYetBuilt) {
  // Clearing both the table and its flag recreates the state before the first use; calc_crc16 then
  // has to fill the table by itself.
  std::memset(uti_crc16_table, 0, sizeof uti_crc16_table);
  uti_crc_table_computed = false;
  EXPECT_EQ(0x29B1u, calc_crc16("123456789", 9));
  EXPECT_TRUE(uti_crc_table_computed);
  // The table holds exactly its 256 cells; entry 1 is the polynomial.
  EXPECT_EQ(256u, sizeof uti_crc16_table / sizeof uti_crc16_table[0]);
  // Byte 1 enters as 0x0100. Seven shifts take it to 0x8000, and the eighth pushes the bit out and
  // leaves 0x1021.
  EXPECT_EQ(0x1021u, uti_crc16_table[1]);
  init_prjutil();
  EXPECT_EQ(0x1021u, uti_crc16_table[1]);
}

TEST(Colour, PackingTable) {
  // The packed order is alpha, red, green, blue from the top byte down. A channel is clamped to
  // 0..1, multiplied by 255 and truncated: 0.999 gives 254 (FE) and 0.004 gives 1. A NaN channel
  // becomes 0.
  struct Case {
    ColorV v;
    Color packed;
  } cases[] = {
      {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u},   // 127.5 truncates to 127
      {{2.0f, -1.0f, 0.0f, 0.0f}, 0x00FF0000u},  // clamped
      {{0.0f, 0.0f, 1.0f, 0.5f}, 0x7F0000FFu},  {{0.999f, 0.004f, -0.003f, 1e9f}, 0xFFFE0100u},
      {{NAN, 0.0f, 0.0f, 1.0f}, 0xFF000000u},
  };
  for (const Case& c : cases) {
    Color out = 1;
    EXPECT_EQ(c.packed, colorv2color(&c.v, &out));
    EXPECT_EQ(c.packed, out);
    EXPECT_EQ(c.packed, colorv2color(&c.v, nullptr));
  }
  Color out = 1;
  // A null colour packs to 0 and still writes the output, which held 1 before.
  EXPECT_EQ(0u, colorv2color(nullptr, &out));
  EXPECT_EQ(0u, out);

  ColorV v;
  EXPECT_EQ(&v, color2colorv(0x80FF0000u, &v));
  EXPECT_EQ(1.0f, v.r);
  EXPECT_EQ(0.0f, v.g);
  EXPECT_EQ(0.0f, v.b);
  EXPECT_FLOAT_EQ(128.0f / 255.0f, v.a);
  EXPECT_EQ(nullptr, color2colorv(0, nullptr));
  // Whole channels survive the round trip.
  for (Color c : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80FF7F01u}) {
    color2colorv(c, &v);
    EXPECT_EQ(c, colorv2color(&v, nullptr)) << std::hex << c;
  }
}

TEST(Colour, LinearBlend) {
  const ColorV c0{0.1f, 0.2f, 0.3f, 0.4f}, c1{0.9f, 0.6f, 0.3f, 0.0f};
  ColorV r;
  // A rate this small counts as none and copies c0 bit for bit. Blending would already change the
  // red channel by about 0.000007.
  calc_linear_color(&r, &c0, &c1, 0.000009f);
  EXPECT_EQ(0, std::memcmp(&r, &c0, sizeof r));
  calc_linear_color(&r, &c0, &c1, 0.5f);
  EXPECT_FLOAT_EQ(0.5f, r.r);
  EXPECT_FLOAT_EQ(0.2f, r.a);
  calc_linear_color(&r, &c0, &c1, 1.5f);  // extrapolates
  EXPECT_FLOAT_EQ(1.3f, r.r);
  EXPECT_FLOAT_EQ(-0.2f, r.a);
  ColorV a = c0;
  calc_linear_color(&a, &a, &c1, 1.0f);  // output aliasing an input
  EXPECT_FLOAT_EQ(0.9f, a.r);
  EXPECT_EQ(nullptr, calc_linear_color(nullptr, &c0, &c1, 0.5f));
  calc_linear_color(&r, nullptr, &c1, 0.5f);

  // In the second row blue is 255 * 0.5 = 127.5, cut to 0x7F. In the third, red goes from 128 by
  // 1.5 * 127 to 318.5 and is clamped to 255.
  struct Case {
    Color c0, c1;
    float rate;
    Color out;
  } packed[] = {
      {0x12345678u, 0xFFFFFFFFu, 0.000009f, 0x12345678u},  // c0 untouched, no repacking
      {0xFF000000u, 0xFF0000FFu, 0.5f, 0xFF00007Fu},
      {0x00800000u, 0x00FF0000u, 1.5f, 0x00FF0000u},  // extrapolated, then clamped
      {0xFF102030u, 0x00000000u, 1.0f, 0x00000000u},
  };
  for (const Case& c : packed) {
    Color out = 0;
    EXPECT_EQ(c.out, calc_linear_color(&out, c.c0, c.c1, c.rate)) << std::hex << c.c0;
    EXPECT_EQ(c.out, out);
  }
  EXPECT_EQ(0xFF00007Fu, calc_linear_color(static_cast<Color*>(nullptr), 0xFF000000u, 0xFF0000FFu, 0.5f));
}

// Both bounds belong to the range, so 0..7 has 8 values and 10 becomes 2. With -3..3 there are 7
// values, and -20 + 3 * 7 = 1. The full int range has 2^32 values, a length that does not fit in
// 32 bits.
TEST(Interpolation, MinmaxrWrapsIntoTheRange) {
  struct Case {
    int min, x, max, out;
  } cases[] = {
      {0, 10, 7, 2},   {0, -1, 7, 7},      {0, 7, 7, 7},
      {0, 8, 7, 0},    {-3, -20, 3, 1},    {5, 5, 5, 5},
      {5, 100, 5, 5},  {0, INT_MAX, 7, 7}, {INT_MIN, 5, INT_MAX, 5},
      {1, -1, 12, 11}, {3, 2, 1, 2},  // reversed bounds: no range, x comes back
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, minmaxr(c.min, c.x, c.max)) << c.min << " " << c.x << " " << c.max;
}

TEST(Interpolation, CosineEaseAndLinearVectors) {
  EXPECT_FLOAT_EQ(2.0f, calc_non_linear_cosine(2, 6, 0));
  EXPECT_FLOAT_EQ(6.0f, calc_non_linear_cosine(2, 6, 1));
  // The blend weight is (1 - cos(rate * pi)) / 2, so the halfway rate gives exactly the middle,
  // while 0.25 gives only about 0.146.
  EXPECT_FLOAT_EQ(4.0f, calc_non_linear_cosine(2, 6, 0.5f));
  EXPECT_FLOAT_EQ(6.0f, calc_non_linear_cosine(2, 6, 7));  // clamped
  EXPECT_FLOAT_EQ(2.0f, calc_non_linear_cosine(2, 6, -1));
  // Ends only 0.000005 apart count as equal, and the start value is returned.
  EXPECT_FLOAT_EQ(2.0f, calc_non_linear_cosine(2, 2.000005f, 0.5f));
  EXPECT_LT(calc_non_linear_cosine(0, 1, 0.25f), 0.25f);  // eases in

  Vector3f r;
  const Vector3f s(1, 2, 3), e(3, 6, -1);
  calc_linear_vector(&r, s, e, 0.5f);
  EXPECT_EQ(2.0f, r.x);
  EXPECT_EQ(4.0f, r.y);
  EXPECT_EQ(1.0f, r.z);
  // The rate is used as given: 1 + (3 - 1) * 2 = 5, past the end point.
  calc_delay_vector(&r, &s, &e, 2.0f);  // not clamped
  EXPECT_EQ(5.0f, r.x);
  Vector3f a = s;
  calc_linear_vector(&a, &a, &e, 1.0f);
  EXPECT_EQ(3.0f, a.x);
  calc_linear_vector(&r, nullptr, &e, 1.0f);
}

TEST(Interpolation, MatrixScaleOfGivenOrCurrentMatrix) {
  Matrix4f m;
  m.setIdentity();
  // The rotation must not show in the result, which holds only the scale along each axis.
  m.mul_rotate_y(0.4f);
  m.mul_scale(2, 3, 4);
  Vector3f s;
  EXPECT_EQ(&s, get_matrix_scale(&s, &m));
  EXPECT_NEAR(2.0f, s.x, 1e-6f);
  EXPECT_NEAR(4.0f, s.z, 1e-6f);
  prj_push_load_matrix(m);
  prj_scale(0.5f, 1, 1);
  // A null matrix stands for the top of the matrix stack, where the x scale is now 2 * 0.5 = 1.
  // The pop comes before the checks so that the stack is balanced again.
  get_matrix_scale(&s, nullptr);
  prj_pop_matrix();
  EXPECT_NEAR(1.0f, s.x, 1e-6f);
  EXPECT_EQ(nullptr, get_matrix_scale(nullptr, &m));
}

// A camera at (0, 0, 10) looking along -Z, focus 100, view point offset (5, -3).
CoordCamera test_camera() {
  // mat takes world to view and inv takes it back, so a change to one needs the matching change to
  // the other.
  CoordCamera c{};
  c.mat.setIdentity();
  c.mat.mul_translate(0, 0, -10);
  c.inv.setIdentity();
  c.inv.mul_translate(0, 0, 10);
  c.focus = 100;
  c.ofs = Vector2f(5, -3);
  c.width = 640;
  c.height = 480;
  return c;
}

// A tolerance of 0 demands exactly equal components, which the tests use when two paths must do
// the same arithmetic.
void expect_vec(const Vector3f& e, const Vector3f& v, float tol = 1e-4f) {
  EXPECT_NEAR(e.x, v.x, tol);
  EXPECT_NEAR(e.y, v.y, tol);
  EXPECT_NEAR(e.z, v.z, tol);
}

// The point (1, 2, 0) lies 10 in front of the camera, so its factor is 100 / 10 = 10. The screen
// point is 5 + 1 * 10 = 15 and -3 + 2 * 10 = 17. Raster coordinates start at the top left with y
// pointing down: 320 + 15 = 335 and 240 - 17 = 223. The view depth is carried along as z, and
// without it the way back would be impossible.
TEST(Coordinates, WorldViewScreenRaster) {
  const CoordCamera cam = test_camera();
  const Vector3f world(1, 2, 0);
  Vector3f v, s, r, back;
  EXPECT_FLOAT_EQ(-10.0f, calc_coord_world2view(cam, world, &v));
  expect_vec(Vector3f(1, 2, -10), v);
  EXPECT_FLOAT_EQ(10.0f, calc_coord_world2screen(cam, world, &s));
  expect_vec(Vector3f(15, 17, -10), s);
  EXPECT_FLOAT_EQ(10.0f, calc_coord_view2screen(cam, v, &s));
  EXPECT_EQ(&r, calc_coord_screen2raster(cam, s, &r));
  expect_vec(Vector3f(335, 223, -10), r);
  EXPECT_FLOAT_EQ(10.0f, calc_coord_world2raster(cam, world, &r));
  expect_vec(Vector3f(335, 223, -10), r);
  EXPECT_FLOAT_EQ(10.0f, calc_coord_view2raster(cam, v, &r));
  expect_vec(Vector3f(335, 223, -10), r);

  // And back.
  EXPECT_FLOAT_EQ(0.1f, calc_coord_screen2view(cam, s, &back));
  expect_vec(v, back);
  EXPECT_FLOAT_EQ(0.1f, calc_coord_screen2world(cam, s, &back));
  expect_vec(world, back);
  calc_coord_raster2screen(cam, r, &back);
  expect_vec(s, back);
  EXPECT_FLOAT_EQ(0.1f, calc_coord_raster2world(cam, r, &back));
  expect_vec(world, back);
  EXPECT_FLOAT_EQ(0.1f, calc_coord_raster2view(cam, r, &back));
  expect_vec(v, back);
  EXPECT_EQ(&back, calc_coord_view2world(cam, v, &back));
  expect_vec(world, back);
}

TEST(Coordinates, DepthPlaneGivesTheZeroPoint) {
  const CoordCamera cam = test_camera();
  // Both points lie at the camera's own depth, the second within 0.000005 of it. Dividing by such
  // a depth is avoided by returning factor 0 and a zero point.
  const Vector3f worlds[] = {{1, 2, 10}, {-4, 7, 10.000005f}};
  for (const Vector3f& w : worlds) {
    Vector3f s(9, 9, 9), r(9, 9, 9);
    EXPECT_EQ(0.0f, calc_coord_world2screen(cam, w, &s));
    expect_vec(Vector3f(0, 0, 0), s, 0);
    EXPECT_EQ(0.0f, calc_coord_world2raster(cam, w, &r));
    expect_vec(Vector3f(0, 0, 0), r, 0);
  }
  // Far away the factor drops below the threshold too: the raster point is zero.
  Vector3f r(9, 9, 9);
  // The factor is about 100 / 1e8 = 0.000001.
  EXPECT_LT(calc_coord_world2raster(cam, Vector3f(0, 0, -1e8f), &r), 0.00001f);
  expect_vec(Vector3f(0, 0, 0), r, 0);
}

TEST(Coordinates, BallToScreenAndRasterInScreen) {
  const CoordCamera cam = test_camera();
  ColiBall b{Vector3f(1, 2, 0), 0.5f}, d;
  calc_coliball_3d2d(cam, &d, &b);
  expect_vec(Vector3f(15, 17, -10), d.p);
  // The radius is scaled by the same factor as the position, 0.5 * 10 = 5.
  EXPECT_FLOAT_EQ(5.0f, d.r);
  calc_coliball_3d2d(cam, &b, &b);  // in place
  EXPECT_FLOAT_EQ(5.0f, b.r);
  calc_coliball_3d2d(cam, nullptr, &b);

  const float w = float(get_screen_width()), h = float(get_screen_height());
  // Points exactly on a margin of 10 or 20 pixels count as inside. The z value must be below the
  // threshold of 0, since depths in front of the camera are negative.
  struct Case {
    Vector3f raster;
    bool in;
  } cases[] = {
      {{w / 2, h / 2, -1}, true},   {{10, 20, -1}, true},     {{9.5f, 20, -1}, false},
      {{w - 10, h - 20, -1}, true}, {{w - 9, 20, -1}, false}, {{10, h - 19, -1}, false},
      {{w / 2, h / 2, 0}, false},  // not in front of the threshold depth
  };
  for (const Case& c : cases) EXPECT_EQ(c.in, is_raster_in_screen(c.raster, 10, 20, 0)) << c.raster.x;
  Vector3f r, s;
  calc_coord_screen2raster(Vector3f(1, 1, -3), &r);
  expect_vec(Vector3f(w / 2 + 1, h / 2 - 1, -3), r);
  calc_coord_raster2screen(r, &s);
  expect_vec(Vector3f(1, 1, -3), s);
}

// The forms without a camera argument read the current camera and screen.
TEST(Coordinates, CurrentCameraForms) {
  init_camera();
  open_camera(CAMERA_ID_GAME);
  set_camera(CAMERA_ID_GAME);
  const Vector3f eye(3, 1, 10), rot(0.1f, -0.4f, 0.05f);
  ASSERT_TRUE(set_camera_normal(&eye, &rot));
  // Computes the matrices at once from the position and rotation just set, so that the queries
  // below describe this camera.
  calc_camera_immediate();

  CoordCamera cam;
  EXPECT_EQ(&cam, get_coord_camera(&cam));
  Matrix4f m, i;
  ASSERT_NE(nullptr, get_camera_matrix(&m));
  ASSERT_NE(nullptr, get_camera_inverse_matrix(&i));
  EXPECT_EQ(0, std::memcmp(&m, &cam.mat, sizeof m));
  EXPECT_EQ(0, std::memcmp(&i, &cam.inv, sizeof i));
  // Starts from values other than the expected ones, so an offset that is not written shows up.
  Vector2f ofs(-1, -1);
  get_camera_vpoint_offset(&ofs);
  EXPECT_EQ(ofs.x, cam.ofs.x);
  EXPECT_EQ(ofs.y, cam.ofs.y);
  EXPECT_EQ(get_camera_focus(), cam.focus);
  ASSERT_GT(cam.focus, 0.0f);
  EXPECT_EQ(float(get_screen_width()), cam.width);
  EXPECT_EQ(float(get_screen_height()), cam.height);

  const Vector3f world(1, 2, -5);
  Vector3f a, b;
  // Exact equality is intended: both forms must do the same arithmetic on the same camera values.
  EXPECT_EQ(calc_coord_world2view(cam, world, &a), calc_coord_world2view(world, &b));
  expect_vec(a, b, 0);
  EXPECT_EQ(calc_coord_world2screen(cam, world, &a), calc_coord_world2screen(world, &b));
  expect_vec(a, b, 0);
  EXPECT_EQ(calc_coord_world2raster(cam, world, &a), calc_coord_world2raster(world, &b));
  expect_vec(a, b, 0);
  const Vector3f raster = a;
  EXPECT_EQ(calc_coord_raster2world(cam, raster, &a), calc_coord_raster2world(raster, &b));
  expect_vec(a, b, 0);
  expect_vec(world, b, 1e-3f);  // and the round trip lands on the point
  EXPECT_EQ(calc_coord_raster2view(cam, raster, &a), calc_coord_raster2view(raster, &b));
  expect_vec(a, b, 0);
  // The output is also the input here, so the conversion must read the whole vector before it
  // writes.
  calc_coord_view2world(cam, a, &a);
  calc_coord_view2world(b, &b);
  expect_vec(a, b, 0);
  ColiBall ball{world, 2}, d1, d2;
  calc_coliball_3d2d(cam, &d1, &ball);
  calc_coliball_3d2d(&d2, &ball);
  EXPECT_EQ(d1.r, d2.r);
  // A point on the view axis in front of the eye lands on the view point offset.
  Vector3f fwd;
  get_camera_vector(&fwd);
  Vector3f ahead(eye.x + fwd.x * 7, eye.y + fwd.y * 7, eye.z + fwd.z * 7), s;
  EXPECT_GT(calc_coord_world2screen(ahead, &s), 0.0f);
  EXPECT_NEAR(cam.ofs.x, s.x, 1e-3f);
  EXPECT_NEAR(cam.ofs.y, s.y, 1e-3f);
  // The z of a screen point is the view depth, negative in front of the eye.
  EXPECT_NEAR(-7.0f, s.z, 1e-4f);
}

TEST(Coordinates, LightConeAngleSeesTheCameraFromTheCurrentMatrix) {
  init_camera();
  open_camera(CAMERA_ID_GAME);
  set_camera(CAMERA_ID_GAME);
  const Vector3f eye(3, 1, 10), rot(0, 0, 0);
  ASSERT_TRUE(set_camera_normal(&eye, &rot));
  calc_camera_immediate();
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(1, 5, 0);
  m.mul_rotate_z(3.14159265f / 2);
  prj_push_load_matrix(m);
  // The call may use the matrix stack for its own work but has to leave it at the depth at which
  // it found it.
  const int depth = prj_get_matrix_stack_count();
  // The eye in the local frame: (2, -4, 10) turned back by 90 degrees is (-4, -2, 10).
  EXPECT_NEAR(std::atan2(-2.0f, -4.0f) + 3.14159265f / 2, calc_light_cone_angle(), 1e-5f);
  EXPECT_EQ(depth, prj_get_matrix_stack_count());
  prj_pop_matrix();
}

// Balls that exactly touch count as a hit: the distance 3 equals 1 + 2. Two balls of radius 0 at
// the same point touch as well. In the last row the distance is about 1.73, below 2.
TEST(Collision, Balls) {
  struct Case {
    ColiBall a, b;
    bool hit;
  } cases[] = {
      {{{0, 0, 0}, 1}, {{3, 0, 0}, 2}, true},  // exactly touching
      {{{0, 0, 0}, 1}, {{3.001f, 0, 0}, 2}, false},
      {{{1, 1, 1}, 0}, {{1, 1, 1}, 0}, true},
      {{{0, 0, 0}, 1}, {{1, 1, 1}, 1}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.hit, is_hit_coliball(&c.a, &c.b));
    EXPECT_EQ(c.hit, is_hit_coliball(&c.b, &c.a));
  }
  EXPECT_FALSE(is_hit_coliball(nullptr, &cases[0].a));
  EXPECT_FALSE(is_hit_coliball(&cases[0].a, nullptr));
}

// Unlike two balls, a ball that only touches a capsule is not a hit. The ends are round: (11, 1.9)
// is 1 past p, so its distance is sqrt(1 + 3.61), about 2.15, which is more than 2.
TEST(Collision, BallAgainstCapsule) {
  const ColiLine line{Vector3f(10, 0, 0), 1, Vector3f(0, 0, 0)};  // q at origin, p at x = 10
  // A segment this short is treated as the single point q. A ball at z = 2 is exactly 2 away from
  // q and misses, though it is slightly closer to p and would hit there.
  const ColiLine point{Vector3f(0, 0, 0.000005f), 1, Vector3f(0, 0, 0)};
  struct Case {
    const char* name;
    ColiBall ball;
    const ColiLine* line;
    bool hit;
  } cases[] = {
      {"middle", {{5, 1.5f, 0}, 1}, &line, true},
      {"middle, touching", {{5, 2, 0}, 1}, &line, false},
      {"middle, apart", {{5, 2.5f, 0}, 1}, &line, false},
      {"touching q end", {{-2, 0, 0}, 1}, &line, false},
      {"inside q end", {{-1.9f, 0, 0}, 1}, &line, true},
      {"touching p end", {{12, 0, 0}, 1}, &line, false},
      {"inside p end", {{11.9f, 0, 0}, 1}, &line, true},
      {"beside, beyond p", {{11, 1.9f, 0}, 1}, &line, false},
      {"degenerate, near q", {{1.5f, 0, 0}, 1}, &point, true},
      {"degenerate, only q counts", {{0, 0, 2.0f}, 1}, &point, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.hit, is_hit_coliball_coliline(&c.ball, c.line)) << c.name;
  EXPECT_FALSE(is_hit_coliball_coliline(nullptr, &line));
  EXPECT_FALSE(is_hit_coliball_coliline(&cases[0].ball, nullptr));
}

TEST(Collision, CapsuleAgainstCapsule) {
  // Takes the start q before the end p, as the rows below read best that way, while ColiLine
  // stores p, the radius and then q.
  auto cap = [](Vector3f q, Vector3f p, float r) { return ColiLine{p, r, q}; };
  // Two capsules that touch in the middle do count as a hit: the distance 1 equals 0.5 + 0.5. The
  // closest approach counts only if it lies on both segments, so a line at x = 20 misses one that
  // ends at x = 10.
  struct Case {
    const char* name;
    ColiLine a, b;
    bool hit;
  } cases[] = {
      // Long segments crossing in the middle: only the closest-approach test sees it.
      {"crossing", cap({-10, 0, 0}, {10, 0, 0}, 0.5f), cap({0, -10, 0.5f}, {0, 10, 0.5f}, 0.5f), true},
      {"crossing, touching", cap({-10, 0, 0}, {10, 0, 0}, 0.5f), cap({0, -10, 1}, {0, 10, 1}, 0.5f), true},
      {"crossing, apart", cap({-10, 0, 0}, {10, 0, 0}, 0.5f), cap({0, -10, 1.2f}, {0, 10, 1.2f}, 0.5f),
       false},
      {"closest point beyond an end", cap({-10, 0, 0}, {10, 0, 0}, 0.5f),
       cap({20, -10, 0}, {20, 10, 0}, 0.5f), false},
      {"end inside the other", cap({-10, 0, 0}, {10, 0, 0}, 1), cap({0, 0.5f, 0}, {0, 10, 0}, 1), true},
      {"parallel apart", cap({0, 0, 0}, {10, 0, 0}, 1), cap({0, 5, 0}, {10, 5, 0}, 1), false},
      {"parallel overlapping ends", cap({0, 0, 0}, {10, 0, 0}, 1), cap({5, 1, 0}, {15, 1, 0}, 1), true},
      {"degenerate, far", cap({0, 0, 0}, {0, 0, 0}, 1), cap({-10, 5, 0}, {10, 5, 0}, 1), false},
  };
  // Swapping the two capsules must not change the answer.
  for (const Case& c : cases) {
    EXPECT_EQ(c.hit, is_hit_coliline(&c.a, &c.b)) << c.name;
    EXPECT_EQ(c.hit, is_hit_coliline(&c.b, &c.a)) << c.name;
  }
  EXPECT_FALSE(is_hit_coliline(nullptr, &cases[0].a));
  EXPECT_FALSE(is_hit_coliline(&cases[0].a, nullptr));
}

TEST(TimeUnits, Conversions) {
  EXPECT_FLOAT_EQ(1.5f, usec2msec(1500));
  EXPECT_FLOAT_EQ(2.5f, usec2sec(2500000));
  // 1.9999 ms is 1999.9 microseconds, and the fraction is dropped.
  EXPECT_EQ(1999, msec2usec(1.9999f));
  EXPECT_EQ(-1500, msec2usec(-1.5f));  // toward zero
  EXPECT_FLOAT_EQ(0.25f, msec2sec(250));
  EXPECT_EQ(125000, sec2usec(0.125f));
  EXPECT_EQ(0, sec2usec(0.0000009f));
  EXPECT_FLOAT_EQ(1250.0f, sec2msec(1.25f));
}

TEST(TimeUnits, CountsToTimeAndBack) {
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the 30 counts left at 60 per second are
  // 0.5. In the last row the frequency 1000.9 is used as 1000, so the remaining 250 counts give
  // 0.25.
  struct Case {
    u32 count;
    float freq;
    PrjTime t;
  } cases[] = {
      {3725 * 60 + 30, 60.0f, {0, 1, 2, 5, 0.5f}},
      {0, 60.0f, {0, 0, 0, 0, 0}},
      {(2 * 86400 + 23 * 3600 + 59 * 60 + 59) * 1000u + 250, 1000.9f, {2, 23, 59, 59, 0.25f}},
  };
  for (const Case& c : cases) {
    PrjTime t;
    EXPECT_EQ(&t, cnt2time(c.count, c.freq, &t));
    EXPECT_EQ(c.t.day, t.day);
    EXPECT_EQ(c.t.hour, t.hour);
    EXPECT_EQ(c.t.min, t.min);
    EXPECT_EQ(c.t.sec, t.sec);
    EXPECT_FLOAT_EQ(c.t.fraction, t.fraction);
    u32 back = 0;
    EXPECT_EQ(c.count, time2cnt(&t, c.freq, &back));
    EXPECT_EQ(c.count, back);
  }
  PrjTime t;
  // Frames are counts at 60 per second, so this repeats the first row above.
  frame2time(3725 * 60 + 30, &t);
  EXPECT_EQ(1u, t.hour);
  EXPECT_EQ(5u, t.sec);
  EXPECT_EQ(u32(3725 * 60 + 30), time2frame(&t, nullptr));
  EXPECT_EQ(nullptr, cnt2time(5, 60, nullptr));
  EXPECT_EQ(0u, time2cnt(nullptr, 60, nullptr));
}

TEST(TimeUnits, DegenerateFrequenciesDoNotDivideByZero) {
  const float freqs[] = {0.0f, 0.5f, -60.0f, 33554432.0f};  // the last wraps f * 86400 to 0
  for (float f : freqs) {
    PrjTime t{9, 9, 9, 9, 9};
    EXPECT_EQ(&t, cnt2time(123456789u, f, &t));
    // Frequencies below 1 give a zero time, which the 9s filled in before make visible. For the
    // large one only the return is checked.
    if (f < 1.0f) {
      EXPECT_EQ(0u, t.day);
      EXPECT_EQ(0u, t.sec);
      EXPECT_EQ(0.0f, t.fraction);
    }
  }
}

TEST(Strings, CaseAndFourCharacterCodes) {
  char buf[32];
  // The result is the length without the zero, and characters other than letters are copied as
  // they are.
  EXPECT_EQ(9, upcase_string("abc-XyZ 9", buf));
  EXPECT_STREQ("ABC-XYZ 9", buf);
  EXPECT_EQ(4, downcase_string("FaRc", buf));
  EXPECT_STREQ("farc", buf);
  EXPECT_EQ(0, upcase_string("", buf));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(0, upcase_string(nullptr, buf));
  EXPECT_EQ(0, downcase_string("x", nullptr));
  EXPECT_STREQ("FARC", get_cc_str(fourcc("FARC")));
  const char* p = get_cc_str(fourcc('T', ' ', '0', '7'));
  EXPECT_STREQ("T 07", p);
  // The pointer is the same as before, so the text read through p changes with the next call. The
  // lowest byte is the first character: 0x44 is 'D'.
  EXPECT_EQ(p, get_cc_str(0x41424344u));  // one shared buffer
  EXPECT_STREQ("DCBA", p);
}

TEST(Trace, WritesAtMost255Characters) {
  std::string longer(300, 'x');
  longer[254] = 'y';
  testing::internal::CaptureStderr();
  // The return value is the full formatted length even though only 255 characters are written. The
  // 'y' at index 254 is the last one kept.
  EXPECT_EQ(300, prj_tracef("%s", longer.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(255u, err.size());
  EXPECT_EQ('y', err.back());

  testing::internal::CaptureStderr();
  EXPECT_EQ(8, prj_tracef("n=%d %s\n", 42, "ok"));
  // prj_trace does not format, so the "%d" appears literally. prj_trap and prj_assert_post_dummy
  // add nothing to the captured output.
  EXPECT_EQ(0, prj_trace("plain %d\n"));
  EXPECT_EQ(0, prj_trace(nullptr));
  prj_trap("ignored %d", 1);
  prj_assert_post_dummy();
  EXPECT_EQ("n=42 ok\nplain %d\n", testing::internal::GetCapturedStderr());
}

}  // namespace
