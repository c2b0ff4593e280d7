// The running application whose window another X client destroys between
// two frames: the frame that learns of it draws and swaps nothing more, what
// the GL calls still under way give is not reported as a GL error, and the
// driver's work is finished and its context let go, so that no later GL call
// (the shut-down's) reaches the window gone. The next window works.
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None and Bool.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/task.h"
#include "core/types.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/process.h"
#include "render/graphics.h"

namespace {

using fixtures::PlayHarness;

// What `run` prints on standard error.
template <class Run>
std::string said_by(Run run) {
  const std::string path = fixtures::make_temp_dir("lost") + "/stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (saved < 0 || fd < 0) return "no file for standard error";
  ::dup2(fd, 2);
  ::close(fd);
  run();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  return fixtures::read_text(path);
}

// Another client destroys the game's window, at once on the server.
void destroy_the_window() {
  Display* game = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  Display* other = game && window ? XOpenDisplay(DisplayString(game)) : nullptr;
  if (!other) return;
  XDestroyWindow(other, Window(window));
  XSync(other, False);
  XCloseDisplay(other);
}

bool armed = false;
int drawn = 0;  // frames drawn since armed
// A display function, run while the frame queues what it draws: the window
// goes before the frame's render passes.
void destroy_when_armed(void*) {
  if (!armed) return;
  if (drawn++ == 0) destroy_the_window();
}

// A GL error of a call on the window gone, and its trace.
void trace_an_error() {
  glEnable(GLenum(0x7FFF));
  ogl_error_trace("test", 1);
}

TEST(WindowLostRun, TheFrameThatLearnsOfItDrawsAndReportsNothing) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR, {"-qvga"})) GTEST_SKIP() << "needs a display (xvfb-run)";
  PlayHarness::run(60, {}, true);
  ASSERT_NE(glXGetCurrentDrawable(), 0u);
  const THD t = open_user_task(fourcc("LOST"), 0, TASK_PRIO_15);
  ASSERT_NE(t, nullptr);
  set_task_func_disp(t, destroy_when_armed);
  drawn = 0;  // a run of the test before in this process counted its own
  armed = true;
  const std::string said = said_by([] {
    PlayHarness::run(3, {}, true);
    trace_an_error();
  });
  armed = false;
  EXPECT_NE(said.find("The game's window was destroyed"), std::string::npos) << said;
  EXPECT_EQ(said.find("OpenGL ERROR"), std::string::npos) << said;
  EXPECT_EQ(drawn, 1) << "the frame that lost the window, and none after it";
  EXPECT_EQ(glXGetCurrentContext(), nullptr) << "the GL context let go";
  // The application ends; a window made after it starts as a window, not
  // lost, and shows what is drawn.
  PlayHarness::stop();
  ASSERT_TRUE(fixtures::ensure_game_window());
  EXPECT_TRUE(is_window_open());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<unsigned char> px = fixtures::read_pixels(0, 0, 1, 1);
  EXPECT_EQ(px, (std::vector<unsigned char>{0, 255, 0, 255}));
}

}  // namespace
