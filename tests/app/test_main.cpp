#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "core/debug.h"
#include "core/pause.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"

#include "app/game_display.h"  // last: its X headers' macros would reach the headers above

namespace {

void parse(std::vector<std::string> args) {
  init_application(0, nullptr);
  init_debug();
  args.insert(args.begin(), "kzr");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  check_option(int(argv.size()), argv.data());
}

TEST(CommandLine, OptionTable) {
  struct Case {
    std::vector<std::string> args;
    int mode, vblank, capture_scale, id;
    bool capture, freeplay;
  };
  const Case cases[] = {
      {{}, 1, 1, 0, -1, false, false},
      {{"-v0"}, 1, 1, 0, -1, false, false},
      {{"-v-3"}, 1, 1, 0, -1, false, false},
      {{"-v2"}, 1, 2, 0, -1, false, false},
      {{"-v"}, 1, 1, 0, -1, false, false},
      {{"-s12"}, 12, 1, 0, -1, false, false},
      {{"-sx"}, 1, 1, 0, -1, false, false},
      {{"-hd", "-qvga"}, 0, 1, 0, -1, false, false},
      {{"-free", "-credit"}, 1, 1, 0, -1, false, false},
      {{"-credit", "-freeplay"}, 1, 1, 0, -1, false, true},
      {{"-cfoo"}, 1, 1, 0, -1, true, false},
      {{"-c3"}, 1, 1, 3, -1, true, false},
      {{"-id=0"}, 1, 1, 0, 0, false, false},
      {{"-id=1x"}, 1, 1, 0, 1, false, false},
      {{"-sc", "-smp", "-smcp", "-ms"}, 1, 1, 0, -1, false, false},
      {{"unknown", "-xga"}, 3, 1, 0, -1, false, false},
  };
  for (const Case& c : cases) {
    parse(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(app->screen_mode, c.mode) << what;
    EXPECT_EQ(get_vblank_wait(), c.vblank) << what;
    EXPECT_EQ(is_screen_capture(), c.capture) << what;
    EXPECT_EQ(get_screen_capture_scale(), c.capture_scale) << what;
    EXPECT_EQ(app->id, c.id) << what;
    EXPECT_EQ(get_debug_flag(DBGF_FREEPLAY) != 0, c.freeplay) << what;
  }
}

TEST(CommandLine, FlagsAndStoredSwitches) {
  parse({"-sc", "-smp", "-smcp", "-ms", "-kswap", "-T", "-t", "-wo", "-log2", "-nnc", "-full", "-gdb"});
  EXPECT_TRUE(get_debug_flag(DBGF_SCREENCORRECTION));
  EXPECT_TRUE(get_debug_flag(DBGF_SAMPLING));
  EXPECT_TRUE(get_debug_flag(DBGF_MILESTONE));
  EXPECT_TRUE(get_debug_flag(DBGF_KSWAPINFO));
  EXPECT_TRUE(is_smcp_enable());
  EXPECT_TRUE(app->timeout_disable);
  EXPECT_EQ(get_test_flag(), 1);
  EXPECT_TRUE(is_test_mode());
  Vector2f off;
  EXPECT_EQ(get_window_offset(&off), 1);
  EXPECT_FLOAT_EQ(off.x, 40.0f);
  EXPECT_EQ(get_log_level(), 2);
  EXPECT_TRUE(app->nnc_flag);
  EXPECT_TRUE(is_full_screen());
  EXPECT_FALSE(is_running_on_gdb());  // stored, but the query always says no
  parse({"-test"});
  EXPECT_EQ(get_test_flag(), 1);
}

TEST(CommandLine, TheDebugFlagSettingAddsItsBitsOrIsRefused) {
  struct Case {
    const char* value;
    bool taken;
    u32 word;
  };
  const Case cases[] = {
      {nullptr, true, DEBUG_FLAG_START},
      {"", true, DEBUG_FLAG_START},
      {"107", true, DEBUG_FLAG_START | DBGF_ENABLE | DBGF_DISPLAY | DBGF_MEMINFO | DBGF_POWERBAR},
      {"0x2", true, DEBUG_FLAG_START | DBGF_DISPLAY},
      {"ffffffff", true, 0xFFFFFFFFu},
      {"1g", false, DEBUG_FLAG_START},
      {"-1", false, DEBUG_FLAG_START},
      {"100000000", false, DEBUG_FLAG_START},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    init_debug();
    EXPECT_EQ(apply_debug_flag_setting(c.value), c.taken);
    EXPECT_EQ(get_debug_flag()->w, c.word);
  }
  init_debug();
}

TEST(CommandLine, WarningOptionRemovesTheMarker) {
  const fixtures::TempSystemRoot sysroot;
  const std::string& root = sysroot.root;
  mkdir((root + "/var").c_str(), 0755);
  mkdir((root + "/var/tmp").c_str(), 0755);
  ASSERT_TRUE(fixtures::write_file(root + "/var/tmp/warning", "", 0));
  parse({"-warning"});
  struct stat st;
  EXPECT_NE(stat((root + "/var/tmp/warning").c_str(), &st), 0);
  parse({"-warning"});  // a missing file is no error
}

TEST(Application, FirstErrorSticksUntilCleared) {
  init_application(0, nullptr);
  EXPECT_EQ(set_error(5), 5);
  EXPECT_EQ(set_error(7), 5);
  set_error_factor(3);
  EXPECT_EQ(get_error_factor(), 3);
  EXPECT_EQ(set_error(0), 0);
  EXPECT_EQ(get_error_factor(), 0);
  EXPECT_EQ(set_error(7), 7);
  set_vblank_wait(-1);
  EXPECT_EQ(get_vblank_wait(), 1);
  set_country(2);
  set_language(1);
  EXPECT_EQ(get_country(), 2);
  EXPECT_FALSE(is_language_japanese());
  EXPECT_TRUE(is_network_check_enable());
}

TEST(Application, ResidentTasksKeepTheirOrderWithinEachPriority) {
  init_application(0, nullptr);
  init_pause();
  init_task(ctrl_root_task, disp_root_task);
  entry_system_task();
  const std::vector<u32> order = {TID_MAINMODE,    TID_TIMECTRL, TID_PLAYER, TID_CAMERA,    TID_DEBUG,
                                  TID_FILE,        TID_PAUSE,    TID_FILTER, TID_AETCTRL,   TID_LIGHT,
                                  TID_NETWORK,     TID_SOUND,    TID_ROB,    TID_GAINCTRL,  TID_CABINET,
                                  TID_INFORMATION, TID_SCNENV,   TID_RESULT, fourcc("SYRD")};
  auto rank = [&](const task_t* t) {
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] == t->uid) return int(i);
    return -1;
  };
  const task_t* t = get_task_entry(get_task_tid(TID_ROOT));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->priority, 0);
  int seen = 0;
  for (const task_t* prev = nullptr; (t = t->next) != nullptr; prev = t, ++seen) {
    // Entry functions may open helper tasks of their own; only the resident
    // list's order is checked.
    if (rank(t) < 0) continue;
    if (prev && prev->priority == t->priority && rank(prev) >= 0) {
      EXPECT_LT(rank(prev), rank(t)) << t->id;
    }
    if (prev) {
      EXPECT_LE(prev->priority, t->priority);
    }
  }
  EXPECT_GT(seen, 5);
  EXPECT_TRUE(is_task_active_tid(TID_MAINMODE));
  EXPECT_TRUE(is_task_active_tid(TID_TIMECTRL));
  dest_task();
}

// The whole process.
std::string game_dir() {
  std::string d = std::string(KZR_BUILD_DIR) + "/game";
  struct stat st;
  return stat(d.c_str(), &st) == 0 ? d : fixtures::make_temp_dir("game");
}

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The frames that the per-frame statistics (KZR_PASS_STATS) saw swapped
// within [from, to) of the monotonic clock.
int frames_swapped(const std::string& stats, int64_t from, int64_t to) {
  std::istringstream lines(fixtures::read_text(stats));
  int n = 0;
  for (std::string l; std::getline(lines, l);) {
    long long at = 0;
    if (std::sscanf(l.c_str(), "%lld", &at) == 1 && at >= from && at < to) ++n;
  }
  return n;
}

// Monotonic time `ms` from now, after sleeping that long.
int64_t after_ms(int ms) {
  usleep(useconds_t(ms) * 1000);
  return monotonic_ns();
}

TEST(Process, HelpPrintsUsageAndExitsWithOne) {
  auto p = fixtures::start_process({KZR_BINARY, "--help"}, game_dir(), {"DISPLAY=:nonexistent.0"});
  EXPECT_EQ(fixtures::wait_process(p, 20000), 1);
  std::string err = fixtures::read_text(p.stderr_path);
  EXPECT_EQ(
      err.rfind("Usage: " KZR_BINARY " [option...]\n [option]\n  -help --help    show this message.\n", 0),
      0u)
      << err;
  EXPECT_NE(err.find("  -warning        remove warning file.\n\nBUILD-INFORMATION\n  DATE    : "),
            std::string::npos);
  EXPECT_NE(err.find("  VERSION : release\n"), std::string::npos);
}

TEST(Process, InterruptEndsWithStatusZeroAndTestRunLeavesMarker) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  for (bool test_mode : {false, true}) {
    std::string root = fixtures::make_temp_dir("sysroot");
    std::vector<std::string> argv = {KZR_BINARY, "-qvga"};
    if (test_mode) argv.push_back("-t");
    auto p = fixtures::start_process(argv, game_dir(), {"KZR_SYSTEM_ROOT=" + root});
    // The handler is installed just before the frame loop starts.
    ASSERT_TRUE(fixtures::wait_signal_caught(p, SIGINT, 60000)) << fixtures::read_text(p.stderr_path);
    usleep(500000);
    fixtures::signal_process(p, SIGINT);
    int status = fixtures::wait_process(p, 60000);
    EXPECT_EQ(status, 0) << fixtures::read_text(p.stderr_path);
    struct stat st;
    EXPECT_EQ(stat((root + "/tmp/orvaboot/test").c_str(), &st) == 0, test_mode);
    if (test_mode) {
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
  }
}

// The game's window is named after the game; covered by another window, and
// unmapped, it keeps its frames' pace; closing it ends the game through the
// shut-down order, as an interrupt does: status 0, no abort.
TEST(Process, ItsWindowKeepsItsPaceCoveredAndClosingItEndsWithStatusZero) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string root = fixtures::make_temp_dir("close");
  const std::string stats = root + "/frames.txt";
  auto p = fixtures::start_process({KZR_BINARY, "-qvga"}, game_dir(),
                                   {"KZR_SYSTEM_ROOT=" + root, "KZR_PASS_STATS=" + stats});
  ASSERT_TRUE(fixtures::wait_signal_caught(p, SIGINT, 60000)) << fixtures::read_text(p.stderr_path);
  Display* d = app_test::open_child_display(p);
  // The window once the game has named it (GLUT names it after making it).
  const Window game = d ? app_test::game_window(d, 60000) : 0;
  if (!game) {
    if (d) XCloseDisplay(d);  // before the game's server goes with it
    fixtures::wait_process(p, 0);
    FAIL() << "no one window named kzr on the game's display";
  }
  // Past the start-up's loads first, whose frames are slow.
  for (int waited = 0; waited < 60000 && frames_swapped(stats, 0, INT64_MAX) < 30; waited += 100)
    usleep(100000);
  // A second window over the whole screen, as a terminal put over the game.
  XSetWindowAttributes above = {};
  above.override_redirect = True;
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(DisplayWidth(d, 0)),
                                     unsigned(DisplayHeight(d, 0)), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &above);
  // The frames swapped on view and taken from view (covered, then the game's
  // window unmapped as when it is minimised), in slices of 0.3 s in turn, so
  // that a load on the machine that comes and goes weighs on both alike.
  const auto slice = [&] {
    const int64_t from = after_ms(100), to = after_ms(300);
    return frames_swapped(stats, from, to);
  };
  const auto in_turn = [&](const std::function<void()>& hide, const std::function<void()>& show, int* seen,
                           int* hidden) {
    for (int round = 0; round < 6; ++round) {
      *seen += slice();
      hide();
      XSync(d, False);
      *hidden += slice();
      show();
      XSync(d, False);
    }
  };
  int seen = 0, covered = 0, seen_too = 0, unmapped = 0;
  in_turn([&] { XMapRaised(d, cover); }, [&] { XUnmapWindow(d, cover); }, &seen, &covered);
  in_turn([&] { XUnmapWindow(d, game); }, [&] { XMapWindow(d, game); }, &seen_too, &unmapped);
  EXPECT_GE(seen, 10) << "frames on view";
  EXPECT_GE(covered * 4, seen * 3) << "frames covered, against " << seen << " on view";
  EXPECT_GE(unmapped * 4, seen_too * 3) << "frames unmapped, against " << seen_too << " on view";
  app_test::close_window(d, game);
  XCloseDisplay(d);  // before the game's server goes with it
  const int status = fixtures::wait_process(p, 60000);
  const std::string err = fixtures::read_text(p.stderr_path);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
}

// The cabinet's TEST switch, pressed on the JVS board (through the board's
// joystick input), saves the backup and ends a normal run, leaving the marker.
TEST(Process, TestSwitchPressEndsTheRunAndLeavesMarker) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  std::string dir = fixtures::make_temp_dir("testsw");
  std::string fifo = dir + "/js0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto p = fixtures::start_process({KZR_BINARY, "-qvga"}, dir,
                                   {"KZR_SYSTEM_ROOT=" + dir, "KZR_JVS_JOYSTICK=" + fifo});
  ASSERT_TRUE(fixtures::wait_signal_caught(p, SIGINT, 60000)) << fixtures::read_text(p.stderr_path);
  int fd = -1;
  for (int i = 0; i < 200 && fd < 0; ++i) {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) usleep(50000);
  }
  ASSERT_GE(fd, 0) << fixtures::read_text(p.stderr_path);
  usleep(500000);
  struct stat st;
  EXPECT_NE(stat((dir + "/tmp/orvaboot/test").c_str(), &st), 0);  // no marker while running
  js_event ev{0, 1, JS_EVENT_BUTTON, 10};
  ASSERT_EQ(write(fd, &ev, sizeof ev), ssize_t(sizeof ev));
  int status = fixtures::wait_process(p, 60000);
  close(fd);
  EXPECT_EQ(status, 0) << fixtures::read_text(p.stderr_path);
  EXPECT_EQ(stat((dir + "/tmp/orvaboot/test").c_str(), &st), 0);
}

// The game's X server goes away under it: the game ends with a message and
// status 0 through what its shut-down does without a display (no abort, no
// core), and the backup files hold what they held before the loss.
TEST(Process, ALostDisplayEndsTheGameWithAMessageAndLeavesTheBackups) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string dir = fixtures::make_temp_dir("lostx");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
  auto p = fixtures::start_process({KZR_BINARY, "-qvga", "-log1"}, dir, {"KZR_SYSTEM_ROOT=" + dir});
  if (p.xvfb_pid <= 0 || !fixtures::wait_signal_caught(p, SIGINT, 60000)) {
    fixtures::wait_process(p, 0);
    FAIL() << "no start on a server of its own: " << fixtures::read_text(p.stderr_path);
  }
  // Once the backups are on file: the start-up's first passes write them a
  // second time, so past the first change of mode (a busy machine may hold
  // the first frame back for seconds), with the frames running on.
  const std::vector<std::string> backups = {dir + "/debug/lbb_sram.bin", dir + "/debug/eeprom.bin"};
  std::vector<std::vector<uint8_t>> before;
  for (int waited = 0; waited < 60000; waited += 500) {
    // Read half a second before the files are.
    const bool moved = fixtures::read_text(dir + "/debug/kzr.log").find("main mode ") != std::string::npos;
    usleep(500000);
    before.clear();
    for (const std::string& b : backups) before.push_back(fixtures::read_file(b));
    if (moved && waited >= 1500 && !before[0].empty() && !before[1].empty()) break;
  }
  kill(p.xvfb_pid, SIGKILL);
  const int status = fixtures::wait_process(p, 60000);
  const std::string err = fixtures::read_text(p.stderr_path);
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(err.find(" broken: the game ends\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
  for (size_t i = 0; i < backups.size(); ++i) {
    EXPECT_FALSE(before[i].empty()) << backups[i];
    EXPECT_EQ(fixtures::read_file(backups[i]), before[i]) << backups[i];
  }
}

}  // namespace
