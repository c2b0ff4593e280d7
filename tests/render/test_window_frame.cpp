// The game, started as a player would start it on the placeholder data,
// shows its drawn frame in the window: the game's own F8 capture of the
// window has pixels that are not black. The capture is kept as
// build/window_frame.bmp.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

// Xlib's macros (None, Bool, Status) must come after the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// The windows named `name` (their title), from w down.
void find_named_windows(Display* d, Window w, const char* name, std::vector<Window>* found) {
  char* got = nullptr;
  if (XFetchName(d, w, &got) && got) {
    if (std::strcmp(got, name) == 0) found->push_back(w);
    XFree(got);
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
  for (unsigned i = 0; i < n; ++i) find_named_windows(d, kids[i], name, found);
  if (kids) XFree(kids);
}

// A window named `name` that is not among `before` (the test's own windows
// have the game's name too), 0 none.
Window find_new_window(Display* d, const char* name, const std::vector<Window>& before) {
  std::vector<Window> now;
  find_named_windows(d, DefaultRootWindow(d), name, &now);
  for (Window w : now)
    if (std::find(before.begin(), before.end(), w) == before.end()) return w;
  return 0;
}

void send_key(Display* d, Window w, KeySym sym, bool press) {
  XKeyEvent e;
  std::memset(&e, 0, sizeof e);
  e.type = press ? KeyPress : KeyRelease;
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.subwindow = 0;
  e.time = CurrentTime;
  e.same_screen = True;
  e.keycode = XKeysymToKeycode(d, sym);
  XSendEvent(d, w, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
  XFlush(d);
}

std::string find_screenshot(const std::string& dir) {
  DIR* dp = opendir(dir.c_str());
  if (!dp) return {};
  std::string found;
  while (dirent* e = readdir(dp)) {
    if (std::strncmp(e->d_name, "screenshot", 10) == 0) found = dir + "/" + e->d_name;
  }
  closedir(dp);
  return found;
}

std::vector<unsigned char> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

u_int32_t le32(const std::vector<unsigned char>& b, size_t o) {
  return u_int32_t(b[o]) | u_int32_t(b[o + 1]) << 8 | u_int32_t(b[o + 2]) << 16 | u_int32_t(b[o + 3]) << 24;
}

TEST(CaptureGame, WindowShowsTheDrawnFrame) {
  const char* disp = std::getenv("DISPLAY");
  if (!disp) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  std::string dir = fixtures::make_temp_dir("frame");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");

  // llvmpipe reads a black front buffer back after a swap and the capture
  // reads the front buffer: the game runs on softpipe here.
  // On the test's own display: the test finds the window and sends it keys.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  std::vector<Window> before;
  find_named_windows(d, DefaultRootWindow(d), "kzr", &before);
  auto p = fixtures::start_process({KZR_BINARY, "-qvga", "-c"}, dir,
                                   {"KZR_SYSTEM_ROOT=" + dir, "GALLIUM_DRIVER=softpipe",
                                    "DISPLAY=" + std::string(disp)});
  ASSERT_TRUE(fixtures::wait_signal_caught(p, SIGINT, 60000)) << fixtures::read_text(p.stderr_path);
  Window w = 0;
  for (int i = 0; i < 100 && !w; ++i) {
    w = find_new_window(d, "kzr", before);
    if (!w) usleep(100000);
  }
  if (!w) {
    XCloseDisplay(d);
    fixtures::wait_process(p, 0);  // the game goes too, or ctest waits for it
    FAIL() << "no window named kzr";
  }
  // Let a few frames draw, then press F8 until the screenshot appears.
  sleep(2);
  std::string shot;
  for (int i = 0; i < 20 && shot.empty(); ++i) {
    send_key(d, w, XK_F8, true);
    usleep(200000);
    send_key(d, w, XK_F8, false);
    for (int k = 0; k < 10 && shot.empty(); ++k) {
      usleep(100000);
      shot = find_screenshot(dir + "/debug/capture");
    }
  }
  XCloseDisplay(d);
  usleep(300000);  // the file is written in one control step
  fixtures::signal_process(p, SIGINT);
  EXPECT_EQ(fixtures::wait_process(p, 60000), 0) << fixtures::read_text(p.stderr_path);
  ASSERT_FALSE(shot.empty()) << fixtures::read_text(p.stderr_path);

  std::vector<unsigned char> bmp = read_all(shot);
  ASSERT_GE(bmp.size(), 54u);
  ASSERT_EQ(bmp[0], 'B');
  const u_int32_t width = le32(bmp, 18), height = le32(bmp, 22);
  EXPECT_EQ(width, 320u);
  EXPECT_EQ(height, 240u);
  const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
  ASSERT_EQ(bmp.size(), 54 + row * height);
  size_t lit = 0;
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      const unsigned char* px = &bmp[54 + y * row + x * 3];
      if (px[0] > 8 || px[1] > 8 || px[2] > 8) ++lit;
    }
  // The frame covers the window, not a few stray pixels.
  EXPECT_GT(lit, size_t(width) * height / 4) << lit << " lit pixels";
  std::ofstream(std::string(KZR_BUILD_DIR) + "/window_frame.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
}

}  // namespace
