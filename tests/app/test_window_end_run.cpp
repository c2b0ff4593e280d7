// The game's window ended every way a person or another program ends it (and
// the game by Ctrl+C, which ends the window too), at moments spread over the start-up (its loads, the cabinet's
// initialization), the attract, the test menu and the flight: each end goes
// through the game's own shut-down order with status 0 and no crash. The
// game runs as users run it, its frames drawn by the software renderer's
// threads, with a watch preloaded (window_watch.c) that names what crashes
// the game only now and then: drawing after the renderer failed to learn the
// window's size, and GL or the display torn down under the renderer's work.
// The end comes at once after a frame's swap, where the renderer has yet to
// learn the window's size for the frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "fixtures/trace_driver.h"

#include "app/game_display.h"  // last: its X headers' macros would reach the headers above

namespace {

enum class How { kDestroyed, kClosed, kClientKilled, kServerKilled, kInterrupted };
enum class When { kStartUp, kAttract, kTestMenu, kFlight };

struct End {
  How how;
  When when;
  int after_ms;  // from the window's appearance (start-up) or the moment's trace line
};

const char* name(How h) {
  switch (h) {
    case How::kDestroyed:
      return "destroyed by another client";
    case How::kClosed:
      return "closed by the window manager";
    case How::kClientKilled:
      return "its client killed";
    case How::kServerKilled:
      return "its X server killed";
    case How::kInterrupted:
      return "Ctrl+C in the terminal";
  }
  return "";
}

const char* name(When w) {
  switch (w) {
    case When::kStartUp:
      return "start-up";
    case When::kAttract:
      return "attract";
    case When::kTestMenu:
      return "test menu";
    case When::kFlight:
      return "flight";
  }
  return "";
}

// What the game says on standard error as it ends that way.
const char* says(How h) {
  switch (h) {
    case How::kDestroyed:
      return "The game's window was destroyed: the game ends\n";
    case How::kClientKilled:
    case How::kServerKilled:
      return " broken: the game ends\n";
    default:
      return "";
  }
}

// The trace line the moment counts from (null: the window's appearance).
const char* moment_line(When w) {
  switch (w) {
    case When::kAttract:
      return "main mode 4 frame";
    case When::kTestMenu:
      return "main mode 9 frame";
    case When::kFlight:
      return "obs: stage name";
    default:
      return nullptr;
  }
}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// Waits for the next frame's swap (a line of the per-frame statistics);
// false when none came within the time.
bool next_swap(const std::string& frames, int timeout_ms) {
  const long before = file_size(frames);
  for (int waited = 0; waited < timeout_ms * 10; ++waited) {
    if (file_size(frames) != before) return true;
    usleep(100);
  }
  return false;
}

struct Ended {
  int status = -1;
  std::string err, log, failed;  // failed: what the run could not do
  bool marker = false;
};

// Starts the game, waits for the moment and ends its window that way.
Ended end_window(const End& e) {
  Ended out;
  const std::string dir = fixtures::make_temp_dir("winend");
  out.failed = fixtures::put_data_set(KZR_BUILD_DIR, dir);
  if (!out.failed.empty()) return out;
  fixtures::start_jvs_script(dir);
  // Past the start-up, a standing cabinet: no seat to find, a shorter road.
  if (e.when != When::kStartUp && !fixtures::put_game_settings(dir, 3, -1, false)) {
    out.failed = "no operator settings";
    return out;
  }
  const std::string frames = dir + "/frames.txt";
  std::vector<std::string> args = {KZR_BINARY, "-qvga", "-log1", "-free"};
  if (e.when == When::kTestMenu) args.push_back("-t");
  // The renderer's threads as a user's game has them (the tests' own
  // processes draw on their one thread).
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::string> env = {"KZR_SYSTEM_ROOT=" + dir,
                                  "KZR_JVS_SCRIPT=" + dir + "/input.txt",
                                  "KZR_PASS_STATS=" + frames,
                                  "LP_NUM_THREADS=" + std::to_string(threads),
                                  std::string("LD_PRELOAD=") + KZR_WINDOW_WATCH,
                                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"};
  // Past the start-up the frames run back to back, sooner there.
  if (e.when != When::kStartUp) env.push_back("KZR_CLOCK_BACK_TO_BACK=1");
  fixtures::ChildProcess p = fixtures::start_process(args, dir, env);
  const auto give_up = [&](const std::string& why) {
    out.failed = why;
    fixtures::wait_process(p, 0);
    out.err = fixtures::read_text(p.stderr_path);
    out.log = fixtures::read_text(dir + "/debug/kzr.log");
    return out;
  };
  if (p.xvfb_pid <= 0 || !fixtures::wait_signal_caught(p, SIGINT, 120000)) return give_up("no start");
  Display* d = app_test::open_child_display(p);
  const Window w = d ? app_test::game_window(d, 120000) : 0;
  if (!w) {
    if (d) XCloseDisplay(d);
    return give_up("no window named kzr");
  }
  if (const char* line = moment_line(e.when)) {
    bool pressed = false;
    for (int waited = 0;; waited += 50) {
      const std::string log = fixtures::read_text(dir + "/debug/kzr.log");
      if (log.find(line) != std::string::npos) break;
      // The flight: START in the logo, then once a second through the
      // aircraft select and the cut-scenes.
      if (e.when == When::kFlight && !pressed && log.find("main mode 3 frame") != std::string::npos) {
        fixtures::append_jvs_script(dir,
                                    fixtures::jvs_press(fixtures::kJvsStart) + fixtures::jvs_skip_scenes(60));
        pressed = true;
      }
      if (waited > 240000) {
        XCloseDisplay(d);
        return give_up(std::string("no \"") + line + "\" in the trace");
      }
      usleep(50000);
    }
  }
  usleep(useconds_t(e.after_ms) * 1000);
  // In the start-up's loads no frame runs yet.
  if (file_size(frames) > 0 && !next_swap(frames, 20000)) {
    XCloseDisplay(d);
    return give_up("no frame swapped");
  }
  switch (e.how) {
    case How::kDestroyed:
      XDestroyWindow(d, w);
      break;
    case How::kClosed:
      app_test::close_window(d, w);
      break;
    case How::kClientKilled:
      XKillClient(d, w);
      break;
    default:
      break;
  }
  XSync(d, False);
  XCloseDisplay(d);  // before the game's server goes
  if (e.how == How::kServerKilled) kill(p.xvfb_pid, SIGKILL);
  if (e.how == How::kInterrupted) kill(p.pid, SIGINT);
  out.status = fixtures::wait_process(p, 120000);
  out.err = fixtures::read_text(p.stderr_path);
  out.log = fixtures::read_text(dir + "/debug/kzr.log");
  struct stat st;
  out.marker = stat((dir + "/tmp/orvaboot/test").c_str(), &st) == 0;
  return out;
}

TEST(WindowEndRun, EveryEndAtAnyMomentGoesThroughTheShutDownWithStatusZeroAndNoCrash) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const End ends[] = {
      // The start-up: the window being made, the loads before the first
      // frame, the resident data's frames and the cabinet's initialization
      // (its seat finding its limits).
      {How::kDestroyed, When::kStartUp, 0},
      {How::kClosed, When::kStartUp, 0},
      {How::kDestroyed, When::kStartUp, 1500},
      {How::kClientKilled, When::kStartUp, 2000},
      {How::kServerKilled, When::kStartUp, 2500},
      {How::kClosed, When::kStartUp, 3000},
      {How::kDestroyed, When::kStartUp, 4500},
      {How::kClosed, When::kStartUp, 5500},
      {How::kDestroyed, When::kStartUp, 7000},
      {How::kInterrupted, When::kStartUp, 3500},
      // The attract and the test menu.
      {How::kDestroyed, When::kAttract, 0},
      {How::kClosed, When::kAttract, 1000},
      {How::kServerKilled, When::kAttract, 2000},
      {How::kDestroyed, When::kTestMenu, 500},
      {How::kClosed, When::kTestMenu, 1000},
      {How::kServerKilled, When::kTestMenu, 1500},
      {How::kInterrupted, When::kTestMenu, 2000},
      // The flight.
      {How::kDestroyed, When::kFlight, 0},
      {How::kClosed, When::kFlight, 500},
      {How::kClientKilled, When::kFlight, 1500},
      {How::kDestroyed, When::kFlight, 3000},
      {How::kServerKilled, When::kFlight, 3500},
  };
  for (const End& e : ends) {
    SCOPED_TRACE(std::string(name(e.how)) + " in the " + name(e.when) + ", " + std::to_string(e.after_ms) +
                 " ms on");
    const auto t0 = std::chrono::steady_clock::now();
    const Ended r = end_window(e);
    std::printf("%s in the %s, %d ms on: %.1f s\n", name(e.how), name(e.when), e.after_ms,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_EQ(r.failed, "") << r.err << "\ntrace:\n" << r.log;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(says(e.how)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("window watch:"), std::string::npos) << r.err;
    for (const char* fault : {"terminate called", "AddressSanitizer", "runtime error", "OpenGL ERROR"}) {
      EXPECT_EQ(r.err.find(fault), std::string::npos) << r.err;
    }
    // A test menu's run leaves the marker at the end of its shut-down order.
    EXPECT_EQ(r.marker, e.when == When::kTestMenu);
  }
}

}  // namespace
