/*
 * Holds small helpers for checksums, camera coordinates, hit tests, blending, time conversion and
 * tracing to stderr. The coordinate functions form a chain from world through view and screen to
 * raster, and the longer conversions call the shorter ones; most return the scale factor they
 * used. The line tests build on the ball tests, with radii giving lines thickness. State kept
 * between calls is the CRC-16 table, built on first use, and the buffer behind get_cc_str.
 */
#include "core/prjutil.h"

#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/angle.h"
#include "core/matrix.h"

u32 uti_crc16_table[256];
bool uti_crc_table_computed = false;

namespace {

constexpr float kNearZero = 0.00001f;
constexpr float kFrameRate = 60.0f;

char cc_str[5];

float dist2(const Vector3f& a, const Vector3f& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3f minus(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }

Vector3f along(const Vector3f& o, const Vector3f& d, float t) {
  return Vector3f(o.x + d.x * t, o.y + d.y * t, o.z + d.z * t);
}

// One channel of colorv2color: times 255, truncated toward zero, held in 0..255.
u32 pack_channel(float v) {
  float s = v * 255.0f;
  if (!(s > 0.0f)) return 0;  // also NaN
  if (s >= 255.0f) return 255;
  return u32(s);
}

// The products of a large frequency wrap (32-bit arithmetic) and may wrap to 0.
u32 quot(u32 a, u32 b) { return b ? a / b : 0; }

}  // namespace

void make_crc16_table() {
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i << 8;
    // Works from the top bit down with polynomial 0x1021. Entry 1 starts as 0x0100, reaches 0x8000
    // after seven shifts and becomes 0x1021 on the eighth.
    for (int k = 0; k < 8; ++k) c = (c & 0x8000u) ? ((c << 1) ^ 0x1021u) & 0xFFFFu : (c << 1) & 0xFFFFu;
    uti_crc16_table[i] = c;
  }
}

void init_prjutil() {
  make_crc16_table();
  uti_crc_table_computed = true;
}

// zlib computes the common CRC-32 (which ends with a complement); undo it.
u32 calc_crc32(const void* buf, int len) {
  // Empty input gives the starting register value, which is also what the complement of zlib's
  // result for no bytes would be.
  if (!buf || len <= 0) return 0xFFFFFFFFu;
  return ~u32(crc32(0L, static_cast<const Bytef*>(buf), uInt(len)));
}

u16 calc_crc16(const void* buf, int len) {
  if (!uti_crc_table_computed) init_prjutil();
  u32 crc = 0xFFFFu;
  if (!buf || len <= 0) return u16(crc);
  const u8* p = static_cast<const u8*>(buf);
  for (int i = 0; i < len; ++i) crc = ((crc << 8) ^ uti_crc16_table[((crc >> 8) ^ p[i]) & 0xFFu]) & 0xFFFFu;
  return u16(crc);
}

float calc_coord_world2view(const CoordCamera& cam, const Vector3f& world, Vector3f* view) {
  // The transform works on a local copy, so view may be the same object as world.
  Point3f p(world);
  cam.mat.transform(p, &p);
  view->set(p);
  return p.z;
}

Vector3f* calc_coord_view2world(const CoordCamera& cam, const Vector3f& view, Vector3f* world) {
  Point3f p(view);
  cam.inv.transform(p, &p);
  world->set(p);
  return world;
}

float calc_coord_view2screen(const CoordCamera& cam, const Vector3f& view, Vector3f* screen) {
  // A point in the plane of the camera cannot be projected; the returned 0 tells
  // calc_coord_view2raster so.
  if (std::fabs(view.z) < kNearZero) {
    screen->set(0.0f, 0.0f, 0.0f);
    return 0.0f;
  }
  // The camera looks along negative z, so points in front get a positive factor: focus 500 and z
  // -1000 give 0.5, and x 200 lands 100 from cam.ofs.x. The screen point keeps the view z, which
  // calc_coord_screen2view needs to find the way back.
  float k = cam.focus / -view.z;
  screen->set(view.x * k + cam.ofs.x, view.y * k + cam.ofs.y, view.z);
  return k;
}

float calc_coord_world2screen(const CoordCamera& cam, const Vector3f& world, Vector3f* screen) {
  Vector3f v;
  calc_coord_world2view(cam, world, &v);
  return calc_coord_view2screen(cam, v, screen);
}

float calc_coord_screen2view(const CoordCamera& cam, const Vector3f& screen, Vector3f* view) {
  float k = -screen.z / cam.focus;
  view->set((screen.x - cam.ofs.x) * k, (screen.y - cam.ofs.y) * k, screen.z);
  return k;
}

float calc_coord_screen2world(const CoordCamera& cam, const Vector3f& screen, Vector3f* world) {
  Vector3f v;
  float k = calc_coord_screen2view(cam, screen, &v);
  calc_coord_view2world(cam, v, world);
  return k;
}

Vector3f* calc_coord_screen2raster(const CoordCamera& cam, const Vector3f& screen, Vector3f* raster) {
  // Raster coordinates start at the top left with y pointing down, so on a 640 x 480 camera the
  // screen point (0, 100) becomes (320, 140).
  raster->set(cam.width / 2 + screen.x, cam.height / 2 - screen.y, screen.z);
  return raster;
}

Vector3f* calc_coord_raster2screen(const CoordCamera& cam, const Vector3f& raster, Vector3f* screen) {
  screen->set(raster.x - cam.width / 2, cam.height / 2 - raster.y, raster.z);
  return screen;
}

float calc_coord_view2raster(const CoordCamera& cam, const Vector3f& view, Vector3f* raster) {
  Vector3f s;
  float k = calc_coord_view2screen(cam, view, &s);
  if (std::fabs(k) < kNearZero) {
    raster->set(0.0f, 0.0f, 0.0f);
    return k;
  }
  calc_coord_screen2raster(cam, s, raster);
  return k;
}

float calc_coord_world2raster(const CoordCamera& cam, const Vector3f& world, Vector3f* raster) {
  Vector3f v;
  calc_coord_world2view(cam, world, &v);
  return calc_coord_view2raster(cam, v, raster);
}

float calc_coord_raster2world(const CoordCamera& cam, const Vector3f& raster, Vector3f* world) {
  Vector3f s;
  calc_coord_raster2screen(cam, raster, &s);
  return calc_coord_screen2world(cam, s, world);
}

float calc_coord_raster2view(const CoordCamera& cam, const Vector3f& raster, Vector3f* view) {
  Vector3f s;
  calc_coord_raster2screen(cam, raster, &s);
  return calc_coord_screen2view(cam, s, view);
}

void calc_coliball_3d2d(const CoordCamera& cam, ColiBall* dst, const ColiBall* src) {
  if (!dst || !src) return;
  // The radius is read before the projection writes to dst, so a ball can be converted in place.
  float r = src->r;
  float k = calc_coord_world2screen(cam, src->p, &dst->p);
  dst->r = k * r;
}

bool is_hit_coliball(const ColiBall* a, const ColiBall* b) {
  if (!a || !b) return false;
  float r = a->r + b->r;
  // Comparing squares avoids a root; balls that just touch count as a hit here, while the ball and
  // line test below needs overlap.
  return r * r >= dist2(a->p, b->p);
}

bool is_hit_coliball_coliline(const ColiBall* ball, const ColiLine* line) {
  if (!ball || !line) return false;
  const Vector3f& c = ball->p;
  float rr = ball->r + line->r;
  rr *= rr;
  // End q is tested before the length check, so a line without length still acts as a ball at q.
  if (rr > dist2(c, line->q)) return true;
  Vector3f d = minus(line->p, line->q);
  if (std::fabs(d.x) < kNearZero && std::fabs(d.y) < kNearZero && std::fabs(d.z) < kNearZero) return false;
  if (rr > dist2(c, line->p)) return true;
  // t is where the foot of the perpendicular lies, 0 at q and 1 at p. For q (0,0,0), p (10,0,0)
  // and c (5,2,0) it is 50 / 100 = 0.5. Outside 0..1 the nearest point is an end, and both were
  // tested above.
  float t = dot(minus(c, line->q), d) / dot(d, d);
  if (t < 0.0f || t > 1.0f) return false;
  return rr > dist2(c, along(line->q, d, t));
}

bool is_hit_coliline(const ColiLine* l1, const ColiLine* l2) {
  if (!l1 || !l2) return false;
  // The four ends are tried as balls against the other line first. That settles parallel lines,
  // lines without length and approaches nearest at an end, and leaves the crossing of the two
  // interiors.
  ColiBall b1q{l1->q, l1->r}, b1p{l1->p, l1->r}, b2q{l2->q, l2->r}, b2p{l2->p, l2->r};
  if (is_hit_coliball_coliline(&b1q, l2) || is_hit_coliball_coliline(&b1p, l2) ||
      is_hit_coliball_coliline(&b2q, l1) || is_hit_coliball_coliline(&b2p, l1))
    return true;
  Vector3f d1 = minus(l1->p, l1->q), d2 = minus(l2->p, l2->q);
  float a = dot(d1, d1), e = dot(d2, d2);
  if (std::fabs(a) < kNearZero || std::fabs(e) < kNearZero) return false;
  // Closest approach of the two lines; parallel lines have none of their own
  // (their ends were tested above).
  Vector3f r = minus(l1->q, l2->q);
  float b = dot(d1, d2), c = dot(d1, r), f = dot(d2, r);
  float den = a * e - b * b;
  // den is a * e times the squared sine of the angle between the lines, so scaling the limit by a
  // * e makes it independent of their lengths.
  if (den <= 0.000001f * a * e) return false;
  // For l1 from (0,0,0) to (10,0,0) and l2 from (5,-5,1) to (5,5,1), a = e = 100, b = 0, c = -50
  // and f = 50. Both s and t come to 0.5, and the lines pass at distance 1.
  float s = (b * f - c * e) / den;
  float t = (a * f - b * c) / den;
  if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) return false;
  float rr = l1->r + l2->r;
  return rr * rr >= dist2(along(l1->q, d1, s), along(l2->q, d2, t));
}

ColorV* color2colorv(Color c, ColorV* v) {
  if (!v) return v;
  // A packed colour holds alpha in its top byte, then red, green and blue.
  v->r = float((c >> 16) & 0xFF) / 255.0f;
  v->g = float((c >> 8) & 0xFF) / 255.0f;
  v->b = float(c & 0xFF) / 255.0f;
  v->a = float((c >> 24) & 0xFF) / 255.0f;
  return v;
}

Color colorv2color(const ColorV* v, Color* out) {
  Color c = 0;
  if (v)
    c = pack_channel(v->a) << 24 | pack_channel(v->r) << 16 | pack_channel(v->g) << 8 | pack_channel(v->b);
  if (out) *out = c;
  return c;
}

ColorV* calc_linear_color(ColorV* ret, const ColorV* c0, const ColorV* c1, float rate) {
  if (!ret || !c0 || !c1) return ret;
  if (std::fabs(rate) < kNearZero) {
    *ret = *c0;
    return ret;
  }
  // Copies let ret be c0 or c1 itself. The rate is not clamped, so values outside 0..1
  // extrapolate.
  ColorV a = *c0, b = *c1;
  ret->r = a.r + (b.r - a.r) * rate;
  ret->g = a.g + (b.g - a.g) * rate;
  ret->b = a.b + (b.b - a.b) * rate;
  ret->a = a.a + (b.a - a.a) * rate;
  return ret;
}

Color calc_linear_color(Color* ret, Color c0, Color c1, float rate) {
  Color c = c0;
  if (std::fabs(rate) >= kNearZero) {
    ColorV a, b;
    color2colorv(c0, &a);
    color2colorv(c1, &b);
    calc_linear_color(&a, &a, &b, rate);
    // Packing clamps and truncates: halfway between 0xFF000000 and 0xFFFFFFFF is 0xFF7F7F7F.
    c = colorv2color(&a, nullptr);
  }
  if (ret) *ret = c;
  return c;
}

void calc_linear_vector(Vector3f* rv, const Vector3f* sv, const Vector3f* ev, float ratio) {
  if (rv && sv && ev) calc_linear_vector(rv, *sv, *ev, ratio);
}
void calc_linear_vector(Vector3f* rv, const Vector3f& sv, const Vector3f& ev, float ratio) {
  if (!rv) return;
  Vector3f s = sv, e = ev;
  rv->set(s.x + (e.x - s.x) * ratio, s.y + (e.y - s.y) * ratio, s.z + (e.z - s.z) * ratio);
}
// The same blend as calc_linear_vector. Feeding the result back as sv closes a fixed share of the
// remaining distance per call: from 0 towards 100 at 0.5 it gives 50, then 75.
void calc_delay_vector(Vector3f* rv, const Vector3f* sv, const Vector3f* ev, float ratio) {
  calc_linear_vector(rv, sv, ev, ratio);
}
void calc_delay_vector(Vector3f* rv, const Vector3f& sv, const Vector3f& ev, float ratio) {
  calc_linear_vector(rv, sv, ev, ratio);
}

float calc_non_linear_cosine(float start, float end, float rate) {
  if (std::fabs(end - start) < kNearZero) return start;
  if (rate < 0.0f) rate = 0.0f;
  if (rate > 1.0f) rate = 1.0f;
  // Half a cosine wave, flat at both ends: from 0 to 100, a rate of 0.25 gives about 14.6 and 0.5
  // gives 50.
  return start + (end - start) * (1.0f - std::cos(rate * 180.0f * 0.017453292f)) * 0.5f;
}

// Same result as stepping by whole ranges, without the steps; reversed bounds
// have no range to wrap into and give x back.
int minmaxr(int min, int x, int max) {
  if (max < min) return x;
  // The width of a range can exceed an int, so the sums are done in 64 bits.
  i64 n = i64(max) - min + 1;
  i64 r = (i64(x) - min) % n;
  // The remainder takes the sign of x - min, so values below the range are lifted by one width:
  // minmaxr(1, 0, 5) has r = -1, then 4, and returns 5.
  if (r < 0) r += n;
  return int(min + r);
}

Vector3f* get_matrix_scale(Vector3f* scl, Matrix4f* mat) {
  if (!scl) return scl;
  if (mat)
    prj_get_matrix_scale(mat, scl);
  else
    prj_get_scale(scl);
  return scl;
}

int upcase_string(const char* src, char* dst) {
  if (!src || !dst) return 0;
  int n = 0;
  // The cast keeps bytes above 0x7F from reaching toupper as negative values, which it does not
  // accept. dst needs room for the terminator and may be src itself.
  for (; src[n]; ++n) dst[n] = char(std::toupper(static_cast<unsigned char>(src[n])));
  dst[n] = 0;
  return n;
}

int downcase_string(const char* src, char* dst) {
  if (!src || !dst) return 0;
  int n = 0;
  for (; src[n]; ++n) dst[n] = char(std::tolower(static_cast<unsigned char>(src[n])));
  dst[n] = 0;
  return n;
}

const char* get_cc_str(u32 cc) {
  // The lowest byte comes first, so 0x44434241 reads "ABCD". The next call overwrites the returned
  // text.
  for (int i = 0; i < 4; ++i) cc_str[i] = char((cc >> (8 * i)) & 0xFF);
  cc_str[4] = 0;
  return cc_str;
}

float usec2msec(u32 usec) { return float(usec) * 0.001f; }
float usec2sec(u32 usec) { return float(usec) * 0.000001f; }
int msec2usec(float msec) { return int(msec * 1000.0f); }
float msec2sec(float msec) { return msec * 0.001f; }
// The result has to fit an int, which limits sec to about 2147.
int sec2usec(float sec) { return int(sec * 1000000.0f); }
float sec2msec(float sec) { return sec * 1000.0f; }

PrjTime* cnt2time(u32 count, float frequency, PrjTime* t) {
  if (!t) return t;
  // The frequency is cut to whole ticks, so 59.94 counts as 59.
  u32 f = frequency >= 1.0f ? u32(frequency) : 0;
  if (f == 0) {  // a frequency below 1 has no ticks to divide by
    *t = PrjTime{0, 0, 0, 0, 0.0f};
    return t;
  }
  t->day = quot(count, f * 86400u);
  t->hour = quot(count, f * 3600u) % 24u;
  t->min = quot(count, f * 60u) % 60u;
  t->sec = count / f % 60u;
  // At 60 ticks a count of 216090 is 1 hour, 0 minutes, 1 second and a fraction of 30 / 60 = 0.5;
  // time2cnt turns that back into 216090.
  t->fraction = float(count % f) / float(f);
  return t;
}

u32 time2cnt(const PrjTime* t, float frequency, u32* count) {
  u32 c = 0;
  if (t) {
    u32 f = frequency >= 1.0f ? u32(frequency) : 0;
    c = f * t->day * 86400u + f * t->hour * 3600u + f * t->min * 60u + f * t->sec;
    float part = float(f) * t->fraction;
    // A negative or NaN fraction adds nothing.
    if (part > 0.0f) c += u32(part);
  }
  if (count) *count = c;
  return c;
}

PrjTime* frame2time(u32 frame, PrjTime* t) { return cnt2time(frame, kFrameRate, t); }
u32 time2frame(const PrjTime* t, u32* frame) { return time2cnt(t, kFrameRate, frame); }

int prj_vtracef(const char* fmt, va_list ap) {
  char buf[256];
  // Longer messages are cut at 255 characters, but n is still the full length the format asked
  // for, or negative on failure.
  int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
  if (n > 0) std::fputs(buf, stderr);
  return n;
}

int prj_tracef(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = prj_vtracef(fmt, ap);
  va_end(ap);
  return n;
}

int prj_trace(const char* str) {
  if (str) std::fputs(str, stderr);
  return 0;
}

// Does nothing, though callers still evaluate the arguments they pass.
void prj_trap(const char*, ...) {}
void prj_assert_post_dummy() {}
