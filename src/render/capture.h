// Screen capture (development aid): F8 saves the picture on screen as a BMP
// in debug/capture, Ctrl+F8 saves every frame until F8 is pressed again, and
// F9 arms a tiled high-resolution capture for drawing code that supports it.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

struct ScreenCapture {
  u8* buffer;
  u8* buffers[64];
  int width, height;
  int scale;
  int frame_index;
  int frame;
  int duration;  // 0 idle, -1 until stopped, n > 0 frames left to take
  bool screenshot;

  void init();
  void dest();
  void ctrl();
  void capture();
  void scalecapture();
  void start();
  void start(int frames);
  void stop() { duration = 0; }
  bool is_active() const { return duration != 0; }
  int frame_remain() const { return scale * scale - frame_index; }
  void modify_projection_matrix(Matrix4f* mat) const;
  void export_bmp();
  void export_scaled_bmp();
};

struct ScreenCaptureTask {
  ScreenCapture sc;
  bool capture;
};

void entry_task_screen_capture();
bool is_screen_capture_enable();
void init_screen_capture_task(void* work);
void ctrl_screen_capture_task(void* work);
void dest_screen_capture_task(void* work);
void disp_screen_capture_task(void* work);

bool check_capture_rendering();
bool check_scalecapture_matrix(const Matrix4f& src, Matrix4f* dst);
void capture_screen();

// Bytes of one BMP row of `width` pixels (24-bit, padded to 4).
inline int bmp_row_size(int width) { return (width * 3 + 3) & ~3; }
// The 54-byte header of a 24-bit bottom-up BMP of width x height pixels.
void bmp_header(u8 (&h)[54], int width, int height);
