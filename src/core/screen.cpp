/*
 * Keeps the one shared record of the picture size and its scale against the base mode, and
 * converts 2D points between screen pixels, the 2D frame and a 640 x 480 raster. init_screen and
 * set_screen_size change the size and then call update_scale, so aspect and scale stay in step
 * with it. The frame functions read that scale and the debug flag at each call, so their results
 * change when either does.
 */
#include "core/screen.h"

#include <cmath>

#include "core/debug.h"

namespace {
const ScreenData screen_data_table[SCREEN_MODE_MAX] = {
    {320, 240}, {1920, 1080}, {800, 600},  {1024, 768}, {1280, 1024}, {1400, 1050}, {1600, 1200},
    {800, 480}, {1024, 600},  {1280, 768}, {1366, 768}, {720, 480},   {1280, 720}};

ScreenInfo make_default() {
  ScreenInfo s{};
  s.mode = SCREEN_MODE_DEFAULT;
  s.base_mode = SCREEN_MODE_DEFAULT;
  s.type = SCREEN_TYPE_NORMAL;
  s.width = 1920;
  s.height = 1080;
  s.aspect = s.width / s.height;
  // The scale stays 0 until init_screen or set_screen_size has run; calc_2d_frame_point tests for
  // that before dividing.
  s.scale = Vector2f(0, 0);
  return s;
}
ScreenInfo screen_info = make_default();

// At 960 x 540 against the 1920 x 1080 base both factors are 0.5.
void update_scale() {
  const ScreenData& base = get_screen_data(screen_info.base_mode);
  screen_info.aspect = screen_info.width / screen_info.height;
  screen_info.scale =
      Vector2f(screen_info.width / float(base.width), screen_info.height / float(base.height));
}
}  // namespace

const ScreenData& get_screen_data(int mode) {
  if (mode < 0) mode = 0;
  if (mode >= SCREEN_MODE_MAX) mode = SCREEN_MODE_MAX - 1;
  return screen_data_table[mode];
}

void init_screen(int mode) {
  screen_info = ScreenInfo{};
  if (mode < 0) mode = 0;
  if (mode > SCREEN_MODE_MAX - 1) mode = SCREEN_MODE_MAX - 1;
  screen_info.mode = ScreenMode(mode);
  screen_info.base_mode = SCREEN_MODE_DEFAULT;
  screen_info.type = SCREEN_TYPE_NORMAL;
  screen_info.camera = 0;
  screen_info.width = float(screen_data_table[mode].width);
  screen_info.height = float(screen_data_table[mode].height);
  screen_info.x = screen_info.y = 0;
  update_scale();
}

// Changes the recorded mode alone; size and scale stay as they are.
void set_screen_mode(ScreenMode mode) { screen_info.mode = mode; }
ScreenMode get_screen_mode() { return screen_info.mode; }
float get_screen_width() { return screen_info.width; }
float get_screen_height() { return screen_info.height; }
float get_screen_aspect() { return screen_info.aspect; }

// Written as !(x > 0), the test also turns away NaN.
void set_screen_size(float width, float height) {
  // A minimised window reports a zero size; keep the last real one.
  if (!(width > 0) || !(height > 0)) return;
  screen_info.width = width;
  screen_info.height = height;
  update_scale();
}

void get_screen_scale(Vector2f* scale) {
  if (scale) *scale = screen_info.scale;
}

void calc_screen_position(const Vector2f& pos, Vector2f* dst) {
  if (dst) *dst = Vector2f(pos.x * screen_info.scale.x, pos.y * screen_info.scale.y);
}

float get_2d_frame_width() {
  return is_screen_mode_correction() ? float(get_screen_data(screen_info.base_mode).width)
                                     : screen_info.width;
}
float get_2d_frame_height() {
  return is_screen_mode_correction() ? float(get_screen_data(screen_info.base_mode).height)
                                     : screen_info.height;
}

Vector3f calc_2d_frame_point(const Vector3f& screen) {
  const Vector2f& k = screen_info.scale;
  if (!is_screen_mode_correction() || k.x == 0 || k.y == 0) return screen;
  // Undoes the scaling of calc_screen_position: at scale 0.5, pixel (480, 270) becomes (960, 540).
  return Vector3f(screen.x / k.x, screen.y / k.y, screen.z);
}

// With a 1920 x 1080 frame the factors are 3 and 2.25, so raster point (320, 240) lands on (960,
// 540).
void get_raster_scale(Vector2f* scale) {
  if (scale) *scale = Vector2f(get_2d_frame_width() / 640.0f, get_2d_frame_height() / 480.0f);
}

Vector3f calc_raster_frame_point(const Vector3f& raster) {
  Vector2f k;
  get_raster_scale(&k);
  return Vector3f(raster.x * k.x, raster.y * k.y, raster.z);
}

Vector3f calc_frame_raster_point(const Vector3f& frame) {
  Vector2f k;
  get_raster_scale(&k);
  return Vector3f(frame.x / k.x, frame.y / k.y, frame.z);
}

bool is_screen_mode_correction() {
  if (!get_debug_flag(DBGF_SCREENCORRECTION)) return false;
  // Differences under 0.00001 count as no scaling, and the 2D frame is then the screen itself.
  return std::fabs(screen_info.scale.x - 1.0f) >= 0.00001f ||
         std::fabs(screen_info.scale.y - 1.0f) >= 0.00001f;
}
