// Conversions, collision balls, colours, time units, CRCs and the trace output.
#pragma once
#include <cstdarg>

#include "core/types.h"
#include "core/vecmath.h"

// Colour of four floats, each nominally 0..1.
typedef struct COLORV {
  float r, g, b, a;
} ColorV;
// Packed 0xAARRGGBB.
typedef u32 Color;

struct ColiBall {
  Vector3f p;
  float r;
};

// A capsule from q to p with radius r.
struct ColiLine {
  Vector3f p;
  float r;
  Vector3f q;
};

typedef struct _Time {
  u32 day, hour, min, sec;
  float fraction;
} PrjTime;

extern u32 uti_crc16_table[256];
extern bool uti_crc_table_computed;

void init_prjutil();
void make_crc16_table();
// CRC of every stored and exchanged record: reflected 0xEDB88320, initial
// 0xFFFFFFFF, no final complement (the complement of the common CRC-32).
u32 calc_crc32(const void* buf, int len);
// Polynomial 0x1021, not reflected, initial 0xFFFF, no final XOR.
u16 calc_crc16(const void* buf, int len);

// What the coordinate conversions read of the current camera and screen.
struct CoordCamera {
  Matrix4f mat;  // world to view
  Matrix4f inv;  // view to world
  float focus;   // pixels per view unit at depth -1
  Vector2f ofs;  // screen position of the view axis
  float width, height;
};

// Coordinate conversions: world, view (looks along -Z), screen (pixels from
// the centre, y up) and raster (pixels from the top left, y down); z is the
// view depth in the last three.
float calc_coord_world2view(const CoordCamera& cam, const Vector3f& world, Vector3f* view);
Vector3f* calc_coord_view2world(const CoordCamera& cam, const Vector3f& view, Vector3f* world);
float calc_coord_world2screen(const CoordCamera& cam, const Vector3f& world, Vector3f* screen);
float calc_coord_view2screen(const CoordCamera& cam, const Vector3f& view, Vector3f* screen);
float calc_coord_screen2view(const CoordCamera& cam, const Vector3f& screen, Vector3f* view);
float calc_coord_screen2world(const CoordCamera& cam, const Vector3f& screen, Vector3f* world);
Vector3f* calc_coord_screen2raster(const CoordCamera& cam, const Vector3f& screen, Vector3f* raster);
Vector3f* calc_coord_raster2screen(const CoordCamera& cam, const Vector3f& raster, Vector3f* screen);
float calc_coord_world2raster(const CoordCamera& cam, const Vector3f& world, Vector3f* raster);
float calc_coord_view2raster(const CoordCamera& cam, const Vector3f& view, Vector3f* raster);
float calc_coord_raster2world(const CoordCamera& cam, const Vector3f& raster, Vector3f* world);
float calc_coord_raster2view(const CoordCamera& cam, const Vector3f& raster, Vector3f* view);
void calc_coliball_3d2d(const CoordCamera& cam, ColiBall* dst, const ColiBall* src);
// The same through the current camera: camera/coord.h.

// Collision tests; false when either argument is null.
bool is_hit_coliball(const ColiBall* a, const ColiBall* b);
bool is_hit_coliball_coliline(const ColiBall* ball, const ColiLine* line);
bool is_hit_coliline(const ColiLine* l1, const ColiLine* l2);

// Colours.
ColorV* color2colorv(Color c, ColorV* v);
Color colorv2color(const ColorV* v, Color* out);
ColorV* calc_linear_color(ColorV* ret, const ColorV* c0, const ColorV* c1, float rate);
Color calc_linear_color(Color* ret, Color c0, Color c1, float rate);

// Interpolation.
void calc_linear_vector(Vector3f* rv, const Vector3f* sv, const Vector3f* ev, float ratio);
void calc_linear_vector(Vector3f* rv, const Vector3f& sv, const Vector3f& ev, float ratio);
void calc_delay_vector(Vector3f* rv, const Vector3f* sv, const Vector3f* ev, float ratio);
void calc_delay_vector(Vector3f* rv, const Vector3f& sv, const Vector3f& ev, float ratio);
float calc_non_linear_cosine(float start, float end, float rate);
int minmaxr(int min, int x, int max);
// Column lengths of mat's 3x3 part; a null mat means the current stack matrix.
Vector3f* get_matrix_scale(Vector3f* scl, Matrix4f* mat);

// Strings.
int upcase_string(const char* src, char* dst);
int downcase_string(const char* src, char* dst);
// Four-character code as text, lowest byte first; the buffer is shared.
const char* get_cc_str(u32 cc);

// Time units.
float usec2msec(u32 usec);
float usec2sec(u32 usec);
int msec2usec(float msec);
float msec2sec(float msec);
int sec2usec(float sec);
float sec2msec(float sec);
PrjTime* cnt2time(u32 count, float frequency, PrjTime* t);
u32 time2cnt(const PrjTime* t, float frequency, u32* count);
PrjTime* frame2time(u32 frame, PrjTime* t);
u32 time2frame(const PrjTime* t, u32* frame);

// Trace output on standard error (at most 255 characters a call).
int prj_tracef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int prj_vtracef(const char* fmt, va_list ap);
int prj_trace(const char* str);
void prj_trap(const char*, ...);
void prj_assert_post_dummy();
