// The off-screen drawing surface of the shadow maps: a GLX pixel buffer with a
// context sharing objects with the window's, or (where the pixel buffer cannot
// be made safely) a frame buffer object behind the same calls.
#pragma once
#include "platform/glext.h"

class PBuffer {
 public:
  PBuffer();
  virtual ~PBuffer();

  // Remembers the window's display, drawable and context.
  static void init();
  // 0 on success, -1 on failure.
  int create(int w, int h, int r, int g, int b, int a, int depth, int stencil, int samples);
  void destroy();
  int begin_render();
  void end_render();
  int get_width() const { return width; }
  int get_height() const { return height; }
  // True when the surface is a frame buffer object rather than a pixel buffer.
  bool is_fbo() const { return fbo.valid(); }

  unsigned long pbuffer;               // GLXPbuffer
  struct __GLXcontextRec* pb_context;  // GLXContext
  int width, height;
  int r_size, g_size, b_size, a_size;
  int depth_size, stencil_size;
  int multi_samples;

 private:
  platform::FboSurface fbo;
  bool in_render = false;
};

// Frame-buffer configuration attributes for a pixel buffer (terminated by None).
int pbuffer_config_attributes(int* out, int max, int r, int g, int b, int a, int depth, int stencil,
                              int samples);
