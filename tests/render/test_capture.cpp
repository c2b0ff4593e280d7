#include <GL/freeglut.h>
#include <GL/gl.h>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/glx_env.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "io/io.h"
#include "io/switch.h"
#include "render/capture.h"
#include "core/screen.h"

namespace {

int modifiers = 0;
int fake_modifiers() { return modifiers; }

void root_ctrl(void*) {
  ctrl_io();
  ctrl_switch();
}

void no_display() {}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A picture that differs in every pixel and frame: RGB bytes, rows bottom-up.
std::vector<uint8_t> pattern(int w, int h, int seed) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(y) * size_t(w) + size_t(x)) * 3];
      px[0] = uint8_t(x * 7 + y * 3 + seed * 31);
      px[1] = uint8_t((x ^ y) + seed * 17);
      px[2] = uint8_t(x + 2 * y + seed);
    }
  return p;
}

// Checks a BMP against the picture that was drawn (RGB rows bottom-up).
void expect_bmp(const std::vector<uint8_t>& bmp, int w, int h, const std::vector<uint8_t>& rgb) {
  const size_t row = size_t(w) * 3, padded = (row + 3) & ~size_t(3);
  ASSERT_EQ(bmp.size(), 54 + padded * size_t(h));
  EXPECT_EQ(le16(bmp, 0), 0x4D42u);
  EXPECT_EQ(le32(bmp, 2), bmp.size());
  EXPECT_EQ(le32(bmp, 6), 0u);
  EXPECT_EQ(le32(bmp, 10), 54u);
  EXPECT_EQ(le32(bmp, 14), 40u);
  EXPECT_EQ(le32(bmp, 18), uint32_t(w));
  EXPECT_EQ(le32(bmp, 22), uint32_t(h));
  EXPECT_EQ(le16(bmp, 26), 1u);
  EXPECT_EQ(le16(bmp, 28), 24u);
  EXPECT_EQ(le32(bmp, 30), 0u);
  EXPECT_EQ(le32(bmp, 34), padded * size_t(h));
  for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(le32(bmp, at), 0u) << at;
  size_t bad = 0, bad_pad = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* r = &bmp[54 + padded * size_t(y)];
    for (int x = 0; x < w; ++x) {
      const uint8_t* want = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      if (r[x * 3] != want[2] || r[x * 3 + 1] != want[1] || r[x * 3 + 2] != want[0]) ++bad;
    }
    for (size_t i = row; i < padded; ++i) bad_pad += r[i] != 0;
  }
  EXPECT_EQ(bad, 0u) << "pixels that differ from the frame drawn";
  EXPECT_EQ(bad_pad, 0u);
}

// Mesa's default software renderer (llvmpipe) reads a black front buffer back
// after a swap, and the capture reads the front buffer: these tests run again
// in a child process on softpipe, whose front buffer holds the shown picture.
// True in the parent, which has then checked the child's result.
bool ran_in_softpipe_child() {
  const char* driver = std::getenv("GALLIUM_DRIVER");
  if (driver && std::strcmp(driver, "softpipe") == 0) return false;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GALLIUM_DRIVER=", 15) != 0) env_strings.push_back(*e);
  env_strings.push_back("GALLIUM_DRIVER=softpipe");
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, &filter[0], nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    execve(exe, argv, envp.data());
    _exit(127);
  }
  int status = 0;
  EXPECT_GT(pid, 0);
  if (pid > 0) {
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the softpipe run failed (its output is above)";
  return true;
}


// The GLUT window, resized to the capture size, the scheduler with the input
// root task and the capture task, in a fresh working directory.
class Capture : public ::testing::Test {
 protected:
  void open(int w, int h, int scale = 0) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    w_ = w;
    h_ = h;
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    dir_ = fixtures::make_temp_dir("capture");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    in_dir_ = true;
    // The game window first: the capture window is the test's own, and the
    // other tests of the process draw in the game's.
    ASSERT_TRUE(fixtures::ensure_game_window());
    prev_window_ = glutGetWindow();
    ASSERT_TRUE(resize_window(w, h));
    if (!mh_is_active()) init_heap_manager();
    // Given back after the test: the tests after it draw on the screen as it was.
    saved_app_ = *app;
    saved_mode_ = get_screen_mode();
    saved_w_ = get_screen_width();
    saved_h_ = get_screen_height();
    saved_ = true;
    init_application(0, nullptr);
    app->screen_capture = true;
    app->screen_capture_scale = scale;
    init_screen(SCREEN_MODE_VGA);
    set_screen_size(float(w), float(h));
    init_pause();
    io_set_modifier_source(fake_modifiers);
    modifiers = 0;
    init_io();
    init_switch();
    init_task(root_ctrl, nullptr);
    running_ = true;
    entry_task_screen_capture();
    pass();  // the capture task initialises
    ASSERT_TRUE(is_screen_capture_enable());
  }
  void TearDown() override {
    if (running_) {
      dest_task();
      dest_io();
      io_set_modifier_source(nullptr);
      running_ = false;
    }
    if (saved_) {
      *app = saved_app_;
      init_screen(saved_mode_);
      set_screen_size(saved_w_, saved_h_);
      saved_ = false;
    }
    if (in_dir_) {
      EXPECT_EQ(chdir(old_cwd_), 0);
      std::string cmd = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
      in_dir_ = false;
    }
    // The game window is current again for the tests after this one.
    if (window && prev_window_ && prev_window_ != window) glutSetWindow(prev_window_);
  }

  // The capture window, sized per case (the GL driver stays loaded).
  static inline int window = 0;
  int prev_window_ = 0;
  bool saved_ = false;
  App saved_app_{};
  ScreenMode saved_mode_ = SCREEN_MODE_DEFAULT;
  float saved_w_ = 0, saved_h_ = 0;
  static bool resize_window(int w, int h) {
    if (!window) {
      if (!glutGet(GLUT_INIT_STATE)) {
        int argc = 1;
        char name[] = "test_capture";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
      }
      glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
      glutInitWindowPosition(0, 0);
      glutInitWindowSize(w, h);
      window = glutCreateWindow("capture");
      if (!window) return false;
      glutDisplayFunc(no_display);
      platform::pin_gl_driver();
    }
    glutSetWindow(window);
    glutReshapeWindow(w, h);
    for (int i = 0; i < 2000; ++i) {
      glutMainLoopEvent();
      // The events of another window of the process (the game's) make that
      // one current: the size and the drawing are this window's.
      glutSetWindow(window);
      if (glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h && i > 10) return true;
      usleep(1000);
    }
    return false;
  }

  ScreenCaptureTask* work() { return static_cast<ScreenCaptureTask*>(get_task_work(int(TID_SCREENCAPTURE))); }

  // Draws a picture into the back buffer and shows it.
  // Draws a picture into the back buffer and shows it. Other test processes
  // may open windows on the same X server, and a covered part of a window has
  // no front-buffer contents: the window is raised and the picture shown again
  // until the front buffer holds it whole.
  void show(const std::vector<uint8_t>& rgb, bool swap = true) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (swap) {
        const int window = glutGetWindow();
        glutPopWindow();
        for (int i = 0; i < 3; ++i) glutMainLoopEvent();
        glutSetWindow(window);
      }
      glViewport(0, 0, w_, h_);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, w_, 0, h_, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glDrawBuffer(GL_BACK);
      glRasterPos2i(0, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glDrawPixels(w_, h_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
      if (swap) glutSwapBuffers();
      glFinish();
      ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      if (!swap || front_holds(rgb)) return;
      usleep(20000);
    }
    FAIL() << "the window's front buffer never held the picture";
  }
  bool front_holds(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> got(rgb.size());
    GLint pack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, w_, h_, GL_RGB, GL_UNSIGNED_BYTE, got.data());
    glReadBuffer(GL_BACK);
    // Leave the state as a frame would: the capture sets its own packing.
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    return got == rgb;
  }
  void pass() { ctrl_task(); }
  void tap(int key) {
    glut_special_callback(key, 0, 0);
    pass();
    glut_special_up_callback(key, 0, 0);
  }
  std::vector<std::string> files() { return list_dir("debug/capture"); }
  std::vector<uint8_t> file(const std::string& name) { return fixtures::read_file("debug/capture/" + name); }

  int w_ = 0, h_ = 0;
  bool running_ = false, in_dir_ = false;
  std::string dir_;
  char old_cwd_[PATH_MAX];
};

TEST_F(Capture, ScreenshotMatchesTheFrameAtOddWidths) {
  if (ran_in_softpipe_child()) return;
  struct Size {
    int w, h;
  };
  for (Size s : {Size{1366, 768}, Size{1001, 67}, Size{320, 240}, Size{1, 3}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    TearDown();
    open(s.w, s.h);
    if (IsSkipped()) return;
    std::vector<uint8_t> pic = pattern(s.w, s.h, 1);
    show(pic);
    tap(GLUT_KEY_F8);
    std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 1u);
    std::string prefix = "screenshot" + std::to_string(s.w) + "x" + std::to_string(s.h) + "-";
    EXPECT_EQ(names[0].rfind(prefix, 0), 0u) << names[0];
    // screenshot<w>x<h>-YYYYMMDD-hhmmss.bmp
    EXPECT_EQ(names[0].size(), prefix.size() + 15 + 4) << names[0];
    expect_bmp(file(names[0]), s.w, s.h, pic);
    // One frame only.
    EXPECT_FALSE(work()->sc.is_active());
    show(pattern(s.w, s.h, 2));
    pass();
    EXPECT_EQ(files().size(), 1u);
  }
}

// On the default renderer itself (llvmpipe, whose front buffer reads black
// after a swap) a shot is the frame shown, not a black picture.
TEST_F(Capture, OnTheDefaultRendererTheShotIsTheFrameShown) {
  open(640, 360);
  if (IsSkipped()) return;
  std::vector<uint8_t> pic = pattern(640, 360, 4);
  show(pic, false);
  glutSwapBuffers();
  glFinish();
  tap(GLUT_KEY_F8);
  ASSERT_EQ(files().size(), 1u);
  expect_bmp(file(files()[0]), 640, 360, pic);
}

TEST_F(Capture, At1366EachRowHasTwoPaddingBytes) {
  if (ran_in_softpipe_child()) return;
  open(1366, 768);
  if (IsSkipped()) return;
  show(pattern(1366, 768, 3));
  tap(GLUT_KEY_F8);
  ASSERT_EQ(files().size(), 1u);
  std::vector<uint8_t> bmp = file(files()[0]);
  EXPECT_EQ(le32(bmp, 34), 4100u * 768u);
  EXPECT_EQ(bmp.size(), 54u + 4100u * 768u);
}

TEST_F(Capture, CtrlF8WritesANumberedSequenceUntilF8) {
  if (ran_in_softpipe_child()) return;
  open(333, 77);
  if (IsSkipped()) return;
  std::vector<std::vector<uint8_t>> pics;
  for (int i = 0; i < 4; ++i) pics.push_back(pattern(333, 77, 10 + i));
  show(pics[0]);
  modifiers = GLUT_ACTIVE_CTRL;
  tap(GLUT_KEY_F8);
  modifiers = 0;
  for (int i = 1; i < 4; ++i) {
    show(pics[size_t(i)]);
    pass();
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"image_0000.bmp", "image_0001.bmp", "image_0002.bmp",
                                               "image_0003.bmp"}));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    char name[32];
    std::snprintf(name, sizeof name, "image_%04d.bmp", i);
    expect_bmp(file(name), 333, 77, pics[size_t(i)]);
  }
  // F8 stops; nothing more is written.
  tap(GLUT_KEY_F8);
  EXPECT_FALSE(work()->sc.is_active());
  pass();
  EXPECT_EQ(files().size(), 4u);
  // A second sequence starts again at image_0000 and overwrites.
  std::vector<uint8_t> again = pattern(333, 77, 99);
  show(again);
  modifiers = GLUT_ACTIVE_CTRL;
  tap(GLUT_KEY_F8);
  modifiers = 0;
  pass();  // the release pass
  tap(GLUT_KEY_F8);
  EXPECT_EQ(files().size(), 4u);
  expect_bmp(file("image_0000.bmp"), 333, 77, again);
  expect_bmp(file("image_0001.bmp"), 333, 77, again);
  expect_bmp(file("image_0002.bmp"), 333, 77, pics[2]);
}

TEST_F(Capture, F9AloneWritesNothingAndCaptureRunsDuringPause) {
  if (ran_in_softpipe_child()) return;
  open(64, 48);
  if (IsSkipped()) return;
  show(pattern(64, 48, 5));
  tap(GLUT_KEY_F9);
  pass();
  EXPECT_TRUE(work()->capture);
  EXPECT_TRUE(files().empty());
  THD t = find_task_tid(TID_SCREENCAPTURE);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(get_task_entry(t)->flag & TASK_FLAG_IGNORE_PAUSE);
}

TEST_F(Capture, CaptureDirectoryIs0755AndFilesDoNotFollowSymlinks) {
  if (ran_in_softpipe_child()) return;
  mode_t old = umask(0);
  open(16, 16);
  umask(old);
  if (IsSkipped()) return;
  struct stat st;
  ASSERT_EQ(stat("debug/capture", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(symlink("../../victim", "debug/capture/image_0000.bmp"), 0);
  show(pattern(16, 16, 0));
  modifiers = GLUT_ACTIVE_CTRL;
  tap(GLUT_KEY_F8);
  modifiers = 0;
  pass();
  EXPECT_NE(stat("victim", &st), 0) << "the link target was written";
  EXPECT_EQ(files(), (std::vector<std::string>{"image_0000.bmp", "image_0001.bmp"}));
  EXPECT_EQ(lstat("debug/capture/image_0000.bmp", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(Capture, ScaleOptionGivesOneToEightTilesPerSide) {
  if (ran_in_softpipe_child()) return;
  struct Case {
    int option, scale;
  };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{12, 8}, Case{-4, 1}}) {
    SCOPED_TRACE(c.option);
    TearDown();
    open(8, 8, c.option);
    if (IsSkipped()) return;
    const ScreenCapture& sc = work()->sc;
    EXPECT_EQ(sc.scale, c.scale);
    int tiles = 0;
    for (u8* b : sc.buffers) tiles += b != nullptr;
    EXPECT_EQ(tiles, c.scale * c.scale);
    EXPECT_NE(sc.buffer, nullptr);
  }
}

TEST_F(Capture, TiledCaptureJoinsTheTiles) {
  if (ran_in_softpipe_child()) return;
  open(20, 10, 2);
  if (IsSkipped()) return;
  Matrix4f src;
  src.m00 = 2.0f;
  src.m11 = 3.0f;
  Matrix4f dst;
  EXPECT_FALSE(check_scalecapture_matrix(src, &dst)) << "not armed";
  EXPECT_FALSE(check_capture_rendering());
  tap(GLUT_KEY_F9);
  EXPECT_FALSE(check_scalecapture_matrix(src, nullptr));
  // Tile k: the projection zooms by the scale and shifts to the tile.
  struct Shift {
    float m02, m12;
  };
  const Shift shifts[4] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
  std::vector<std::vector<uint8_t>> tiles;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(check_capture_rendering());
    ASSERT_TRUE(check_scalecapture_matrix(src, &dst));
    EXPECT_FLOAT_EQ(dst.m00, 4.0f);
    EXPECT_FLOAT_EQ(dst.m11, 6.0f);
    EXPECT_FLOAT_EQ(dst.m02, shifts[k].m02);
    EXPECT_FLOAT_EQ(dst.m12, shifts[k].m12);
    tiles.push_back(pattern(20, 10, 40 + k));
    show(tiles.back(), false);  // the tile is read from the back buffer
    capture_screen();
  }
  EXPECT_EQ(work()->sc.frame_remain(), 0);
  EXPECT_FALSE(check_capture_rendering());
  EXPECT_FALSE(work()->capture);
  std::vector<std::string> names = files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("screenshot40x20-", 0), 0u);
  // Output tile row v holds tiles v + 2 * (1 - i) for i = 0, 1, left to right.
  std::vector<uint8_t> joined(40 * 20 * 3);
  for (int v = 0; v < 2; ++v)
    for (int y = 0; y < 10; ++y)
      for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t>& t = tiles[size_t(v + 2 * (1 - i))];
        std::memcpy(&joined[(size_t(v * 10 + y) * 40 + size_t(i) * 20) * 3], &t[size_t(y) * 20 * 3], 20 * 3);
      }
  expect_bmp(file(names[0]), 40, 20, joined);
}

TEST(CaptureRows, PaddedRowSizes) {
  struct Case {
    int w, row;
  };
  for (Case c : {Case{1366, 4100}, Case{1920, 5760}, Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{5, 16}})
    EXPECT_EQ(bmp_row_size(c.w), c.row) << c.w;
}

TEST(CaptureState, StartStopAndRemain) {
  ScreenCapture sc;
  std::memset(&sc, 0, sizeof sc);
  sc.scale = 3;
  sc.frame_index = 4;
  EXPECT_EQ(sc.frame_remain(), 5);
  sc.start();
  EXPECT_EQ(sc.duration, -1);
  EXPECT_FALSE(sc.screenshot);
  struct Case {
    int frames, duration;
    bool screenshot;
  };
  for (Case c :
       {Case{0, 1, true}, Case{-3, 1, true}, Case{1, 1, true}, Case{2, 2, false}, Case{9, 9, false}}) {
    sc.frame = 7;
    sc.start(c.frames);
    EXPECT_EQ(sc.frame, 0);
    EXPECT_EQ(sc.duration, c.duration);
    EXPECT_EQ(sc.screenshot, c.screenshot);
    EXPECT_TRUE(sc.is_active());
  }
  sc.stop();
  EXPECT_FALSE(sc.is_active());
}

}  // namespace
