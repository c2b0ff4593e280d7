// One frame buffer object with a colour texture and an optional depth texture.
#pragma once
#include "core/types.h"

class FBuffer {
 public:
  FBuffer();
  // Frees no GL objects: targets are destroyed explicitly.
  virtual ~FBuffer();

  // Returns the colour texture (0 when the frame buffer could not be made).
  u32 create(int w, int h, int format, int depth, int stencil, int samples, int target);
  void destroy();
  void begin_render();
  void end_render();
  void init() {}

  int get_width() const { return width; }
  int get_height() const { return height; }
  u32 get_color_tex() const { return color_tex; }
  u32 get_depth_tex() const { return depth_tex; }
  int get_target() const { return target; }
  u32 get_fb() const { return fb; }

  int width, height;
  int format;
  int depth_size, stencil_size, multi_samples;
  u32 fb;
  u32 color_tex, depth_tex;
  u32 stencil_rb;
  int save_vp[4];
  int target;
};

// Prints an incomplete frame buffer's status in the GL error trace format;
// true when the status is complete.
bool fbuffer_check_status(const char* file, int line);
