// Screen modes and screen information: the size of the picture the game draws
// and its scale against the 1920 x 1080 layout base.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

enum ScreenMode {
  SCREEN_MODE_QVGA = 0,
  SCREEN_MODE_VGA = 1,
  SCREEN_MODE_SVGA = 2,
  SCREEN_MODE_XGA = 3,
  SCREEN_MODE_SXGA = 4,
  SCREEN_MODE_SXGA_P = 5,
  SCREEN_MODE_UXGA = 6,
  SCREEN_MODE_WVGA = 7,
  SCREEN_MODE_WSVGA = 8,
  SCREEN_MODE_WXGA = 9,
  SCREEN_MODE_WXGA2 = 10,
  SCREEN_MODE_SD = 11,
  SCREEN_MODE_HD = 12,
  SCREEN_MODE_MAX = 13,
  SCREEN_MODE_DEFAULT = 1,
};

enum ScreenType {
  SCREEN_TYPE_NORMAL = 0,
  SCREEN_TYPE_SQUEEZE = 1,
  SCREEN_TYPE_LETTERBOX = 2,
  SCREEN_TYPE_MAX = 3,
};

struct ScreenData {
  int width, height;
};

struct ScreenInfo {
  ScreenMode mode;
  ScreenMode base_mode;
  ScreenType type;
  int camera;
  float width, height;
  float x, y;
  float aspect;
  Vector2f scale;
};

void init_screen(int mode);
void set_screen_mode(ScreenMode mode);
ScreenMode get_screen_mode();
float get_screen_width();
float get_screen_height();
float get_screen_aspect();
// Sizes of 0 or below (a minimised window) are ignored.
void set_screen_size(float width, float height);
void get_screen_scale(Vector2f* scale);
void calc_screen_position(const Vector2f& pos, Vector2f* dst);
bool is_screen_mode_correction();
// The frame queued 2D is placed in: the layout base while the correction
// scales 2D to the screen, the screen otherwise. Every queued 2D position and
// size is in its units, so the sprite queue scales each item to the screen
// exactly once.
float get_2d_frame_width();
float get_2d_frame_height();
// A point in screen pixels (a projected point) in the 2D frame's units.
Vector3f calc_2d_frame_point(const Vector3f& screen);
// The scale from the 640 x 480 raster some 2D is placed in to the 2D frame.
void get_raster_scale(Vector2f* scale);
// A point of the 640 x 480 raster in the 2D frame's units, and back.
Vector3f calc_raster_frame_point(const Vector3f& raster);
Vector3f calc_frame_raster_point(const Vector3f& frame);
// The mode table row (clamped to the table).
const ScreenData& get_screen_data(int mode);
