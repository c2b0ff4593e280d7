/*
 * Saves rendered frames as 24-bit BMP files along two paths that share one task's work area. Key
 * presses arm a path in the task's control step, and the plain path grabs the window's picture and
 * writes it in that same step. The tiled path needs the drawing code to call
 * check_capture_rendering, take its matrix from check_scalecapture_matrix, draw, and call
 * capture_screen to store the tile. Once all tiles are stored, the next check_capture_rendering
 * joins them into one picture, scale times as wide and as high.
 */
#include "render/capture.h"

#include <algorithm>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/coresw.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/memheap.h"
#include "core/task.h"
#include "core/screen.h"

namespace {

constexpr const char* kDir = "capture";
constexpr u32 kTag = fourcc('S', 'C', 'C', 'P');

ScreenCaptureTask* capture_work() {
  return static_cast<ScreenCaptureTask*>(get_task_work(int(TID_SCREENCAPTURE)));
}

void put16(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
void put32(u8* p, u32 v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}


// Names carry the second; a shot whose name is taken (another in the same
// second) gets "-2", "-3"... instead of overwriting it.
void screenshot_name(char* out, size_t n, int width, int height) {
  std::time_t t = std::time(nullptr);
  std::tm lt;
  localtime_r(&t, &lt);
  for (int same = 1; same < 100; ++same) {
    char seq[16] = "";
    if (same > 1) std::snprintf(seq, sizeof seq, "-%d", same);
    std::snprintf(out, n, "%s/screenshot%dx%d-%04d%02d%02d-%02d%02d%02d%s.bmp", kDir, width, height,
                  lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, seq);
    FILE* taken = open_debug_file(out, "r");
    if (!taken) return;
    std::fclose(taken);
  }
}

// Reads the given colour buffer as rows of blue, green, red with no padding.
void read_pixels(GLenum which, int width, int height, u8* dst) {
  if (!dst || width <= 0 || height <= 0) return;
  GLint read_buffer = 0, pack = 4;
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  // Both settings are put back after the read, so drawing code that set its own read buffer or
  // pack alignment is not disturbed.
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glReadBuffer(which);
  // Tightly packed rows: the buffer holds width * 3 bytes per row, whatever the width.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL returns the bottom row first, as a bottom-up BMP stores it, so the exporters can write the
  // rows without reordering them.
  glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, dst);
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  glReadBuffer(GLenum(read_buffer));
}

}  // namespace

// Writes each field low byte first, so the host's byte order and struct padding do not matter.
// Fields left at zero include the compression type, which means none. For 5 x 2 pixels a row takes
// 16 bytes, so the image size is 32 and the file size 86.
void bmp_header(u8 (&h)[54], int width, int height) {
  std::memset(h, 0, sizeof h);
  u32 image = u32(bmp_row_size(width)) * u32(height);
  put16(h + 0, 0x4D42);
  put32(h + 2, 54 + image);
  put32(h + 10, 54);
  put32(h + 14, 40);
  put32(h + 18, u32(width));
  put32(h + 22, u32(height));
  put16(h + 26, 1);
  put16(h + 28, 24);
  put32(h + 34, image);
}

void ScreenCapture::init() {
  std::memset(this, 0, sizeof *this);
  // The size is read once, here; every buffer is allocated for it and every later read uses it.
  width = int(get_screen_width());
  height = int(get_screen_height());
  size_t size = size_t(width) * size_t(height) * 3;
  buffer = static_cast<u8*>(mhMalloc(size, kTag, MH_GRP_DEFAULT));
  scale = get_screen_capture_scale();
  if (scale < 1) scale = 1;
  // The square of the scale must not exceed the 64 entries of buffers.
  if (scale > 8) scale = 8;
  for (int i = 0; i < scale * scale; ++i) buffers[i] = static_cast<u8*>(mhMalloc(size, kTag, MH_GRP_DEFAULT));
  push_debug_dir();
  ::mkdir(kDir, 0755);
  pop_debug_dir();
}

void ScreenCapture::dest() {
  mhFree(buffer);
  buffer = nullptr;
  for (u8*& b : buffers) {
    mhFree(b);
    b = nullptr;
  }
}

// duration keeps the total while frame counts up. After start(3), frames 0 and 1 leave it at 3; at
// frame 2 it drops to 0 before the picture is taken, so the third is still saved and the next call
// does nothing.
void ScreenCapture::ctrl() {
  if (duration == 0) return;
  // The last frame of a counted capture.
  if (duration > 0 && frame + 1 >= duration) duration = 0;
  capture();
  push_debug_dir();
  export_bmp();
  pop_debug_dir();
  ++frame;
}

// Mesa's default software renderer (llvmpipe) reads a black front buffer
// after a swap, so every shot came out black. Its back buffer still holds the
// frame shown: nothing draws into the window before the next display pass.
// A front buffer read as nothing but zeros is taken from the back instead
// (a frame that was black reads black there too).
void ScreenCapture::capture() {
  read_pixels(GL_FRONT, width, height, buffer);
  const size_t n = size_t(width) * size_t(height) * 3;
  if (std::all_of(buffer, buffer + n, [](u8 b) { return b == 0; })) read_pixels(GL_BACK, width, height, buffer);
}

void ScreenCapture::scalecapture() {
  int n = scale * scale;
  if (n <= 0) return;
  // The back buffer holds the tile just drawn, before any swap. The modulo keeps the slot in range
  // however far frame_index has run.
  read_pixels(GL_BACK, width, height, buffers[frame_index % n]);
  ++frame_index;
}

void ScreenCapture::start() {
  frame = 0;
  // A negative duration never meets the end test in ctrl, so only stop ends it.
  duration = -1;
  screenshot = false;
}

void ScreenCapture::start(int frames) {
  frame = 0;
  duration = frames <= 0 ? 1 : frames;
  // A single frame gets a dated name; longer runs are numbered from image_0000, so a new run
  // reuses the names of the last.
  screenshot = frames < 2;
}

// Enlarges the picture s times and shifts it so that one tile fills the view. The shift sits in
// the column multiplied by view z, so it suits a perspective matrix whose w is -z. With s = 2,
// tile 0 adds 1 to m02 and takes 1 from m12, which shows the lower right quarter; k % s climbs the
// rows and k / s moves left.
void ScreenCapture::modify_projection_matrix(Matrix4f* mat) const {
  if (!mat || scale <= 0) return;
  int s = scale, k = frame_index;
  mat->m00 *= float(s);
  mat->m11 *= float(s);
  mat->m02 += float((s - 1) - 2 * (k / s));
  mat->m12 -= float((s - 1) - 2 * (k % s));
}

void ScreenCapture::export_bmp() {
  if (!buffer) return;
  char name[256];
  if (screenshot)
    screenshot_name(name, sizeof name, width, height);
  else
    std::snprintf(name, sizeof name, "%s/image_%04d.bmp", kDir, frame);
  FILE* fp = open_debug_file(name, "wb");
  if (!fp) {
    db_tracef("screencapture: cannot output [%s]\n", name);
    return;
  }
  u8 header[54];
  bmp_header(header, width, height);
  std::fwrite(header, 1, sizeof header, fp);
  static const u8 zeros[4] = {0, 0, 0, 0};
  size_t row = size_t(width) * 3;
  size_t pad = size_t(bmp_row_size(width)) - row;
  for (int y = 0; y < height; ++y) {
    std::fwrite(buffer + row * size_t(y), 1, row, fp);
    if (pad) std::fwrite(zeros, 1, pad, fp);
  }
  std::fclose(fp);
}

void ScreenCapture::export_scaled_bmp() {
  int s = scale;
  if (s <= 0) return;
  for (int i = 0; i < s * s; ++i)
    if (!buffers[i]) return;
  int w = width * s, h = height * s;
  char name[256];
  screenshot_name(name, sizeof name, w, h);
  FILE* fp = open_debug_file(name, "wb");
  if (!fp) {
    db_tracef("screencapture: cannot output [%s]\n", name);
    return;
  }
  u8 header[54];
  bmp_header(header, w, h);
  std::fwrite(header, 1, sizeof header, fp);
  static const u8 zeros[4] = {0, 0, 0, 0};
  size_t row = size_t(width) * 3;
  size_t pad = size_t(bmp_row_size(w)) - size_t(w) * 3;
  for (int v = 0; v < s; ++v) {
    for (int y = 0; y < height; ++y) {
      // One output row is made of the same row from s tiles. Tiles were numbered from the right,
      // so the column is reversed: with s = 2 the bottom band joins buffers 2 and 0, the top band
      // 3 and 1.
      for (int i = 0; i < s; ++i) std::fwrite(buffers[v + s * (s - 1 - i)] + row * size_t(y), 1, row, fp);
      if (pad) std::fwrite(zeros, 1, pad, fp);
    }
  }
  std::fclose(fp);
}

void init_screen_capture_task(void* work) {
  auto* t = static_cast<ScreenCaptureTask*>(work);
  std::memset(t, 0, sizeof *t);
  t->sc.init();
  t->capture = false;
}

void ctrl_screen_capture_task(void* work) {
  auto* t = static_cast<ScreenCaptureTask*>(work);
  ScreenCapture& sc = t->sc;
  if (is_core_key_clicked(IO_KEY_F8)) {
    if (sc.is_active())
      sc.stop();
    else if (is_core_key_modifier(GLUT_ACTIVE_CTRL))
      sc.start();
    else
      sc.start(1);
  }
  if (is_core_key_clicked(IO_KEY_F9)) {
    t->capture = true;
    // Pressing the key again in mid-capture starts over from the first tile.
    sc.frame_index = 0;
  }
  // Runs after the key handling, so a single shot is taken in the step that saw the key.
  sc.ctrl();
}

void dest_screen_capture_task(void* work) { static_cast<ScreenCaptureTask*>(work)->sc.dest(); }

void disp_screen_capture_task(void*) {}

void entry_task_screen_capture() {
  THD thd = open_task(TID_SCREENCAPTURE, int(sizeof(ScreenCaptureTask)), TASK_PRIO_15);
  if (!thd) return;
  set_task_func(thd, init_screen_capture_task, ctrl_screen_capture_task, dest_screen_capture_task,
                disp_screen_capture_task);
  ignore_task_pause(thd, true);
}

bool is_screen_capture_enable() { return is_task_active_tid(TID_SCREENCAPTURE); }

// Returns true while a tile is due. Only capture_screen advances the count, so it must follow each
// tile drawn; at scale 2 that gives four true results, and the fifth call disarms, writes the file
// and returns false.
bool check_capture_rendering() {
  ScreenCaptureTask* t = is_screen_capture_enable() ? capture_work() : nullptr;
  if (!t || !t->capture) return false;
  if (t->sc.frame_remain() > 0) return true;
  t->capture = false;
  push_debug_dir();
  t->sc.export_scaled_bmp();
  pop_debug_dir();
  db_tracef("scaled capture\n");
  return false;
}

// On false dst is left untouched, and the caller must draw with its own matrix.
bool check_scalecapture_matrix(const Matrix4f& src, Matrix4f* dst) {
  ScreenCaptureTask* t = is_screen_capture_enable() ? capture_work() : nullptr;
  if (!t || !dst || !t->capture) return false;
  *dst = src;
  t->sc.modify_projection_matrix(dst);
  return true;
}

void capture_screen() {
  ScreenCaptureTask* t = is_screen_capture_enable() ? capture_work() : nullptr;
  if (t) t->sc.scalecapture();
}
