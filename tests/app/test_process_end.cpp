// A game process that crashes under a test is told where the test waits for
// it (fixtures/process_end): the signal, a backtrace from its core where one
// can be read here (or the sanitizer's own report and stack), and the last
// lines of its standard error and of its trace, so that a crash in CI can be
// read from the test's output. A signal the test sends that is no crash
// (SIGTERM to end it) is not told.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "fixtures/process_end.h"

namespace {

std::string last_line(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// Whether kzr was built with AddressSanitizer, whose runtime takes a SIGSEGV
// itself: it prints its report with the stack and exits with status 1.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

TEST(ProcessEnd, AGameThatCrashesIsToldWithItsSignalABacktraceAndItsLastTraceLines) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  struct Case {
    int sig;
    bool by_fixture;  // sent through signal_process, as a test ends its child
    bool told;
  };
  // A crash is told whoever sent its signal; another signal only when the
  // test did not send it.
  const Case cases[] = {
      {SIGSEGV, false, true},
      {SIGABRT, false, true},
      {SIGABRT, true, true},
      {SIGTERM, false, true},
      {SIGTERM, true, false},
  };
  const bool cores = fixtures::can_read_core();
  std::printf("cores %s read here; kzr %s\n", cores ? "can be" : "cannot be",
              sanitized() ? "with AddressSanitizer" : "without a sanitizer");
  // All started at once: the start-up is most of each one's time. Those
  // still running when the test ends, however it ends, end with it.
  struct Children {
    std::vector<fixtures::ChildProcess> p;
    ~Children() {
      for (fixtures::ChildProcess& c : p) fixtures::wait_process(c, 0);
    }
  } children;
  std::vector<fixtures::ChildProcess>& p = children.p;
  std::vector<std::string> dirs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    dirs.push_back(fixtures::make_temp_dir("crash"));
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dirs.back()), "");
    p.push_back(fixtures::start_process({KZR_BINARY, "-qvga", "-log1"}, dirs.back(),
                                        {"KZR_SYSTEM_ROOT=" + dirs.back()}));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(sigabbrev_np(c.sig)) +
                 (c.by_fixture ? " sent by the fixture" : " sent by kill"));
    const std::string trace = dirs[i] + "/debug/kzr.log";
    // Running its frames, its trace begun.
    bool running = fixtures::wait_signal_caught(p[i], SIGINT, 120000);
    for (int waited = 0;
         running && waited < 60000 && fixtures::read_text(trace).find("main mode ") == std::string::npos;
         waited += 100)
      usleep(100000);
    if (!running || fixtures::read_text(trace).find("main mode ") == std::string::npos) {
      fixtures::wait_process(p[i], 0);
      ADD_FAILURE() << "not running: " << fixtures::read_text(p[i].stderr_path);
      continue;
    }
    if (c.by_fixture)
      fixtures::signal_process(p[i], c.sig);
    else
      ::kill(p[i].pid, c.sig);
    testing::internal::CaptureStderr();
    const int status = fixtures::wait_process(p[i], 120000);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string& report = p[i].crash_report;
    std::printf("%s", report.c_str());
    EXPECT_NE(status, -1);
    EXPECT_EQ(printed, report) << "the report is printed where the test runs";
    if (!c.told) {
      EXPECT_EQ(status, 128 + c.sig);
      EXPECT_EQ(report, "");
      continue;
    }
    ASSERT_NE(report, "");
    const bool asan_segv = sanitized() && c.sig == SIGSEGV;
    // The signal named, as the kernel gave it or as the sanitizer caught it.
    if (asan_segv) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(report.find("AddressSanitizer: SEGV"), std::string::npos) << report;
      EXPECT_NE(report.find("#0 "), std::string::npos) << "the sanitizer's stack\n" << report;
    } else {
      EXPECT_EQ(status, 128 + c.sig);
      EXPECT_NE(report.find(std::string("ended by signal ") + std::to_string(c.sig) + " (SIG" +
                            sigabbrev_np(c.sig)),
                std::string::npos)
          << report;
    }
    // Where: a backtrace from the core, through the game's frame loop.
    const bool dumps = c.sig != SIGTERM;
    if (dumps && !asan_segv) {
      if (cores) {
        EXPECT_NE(report.find(", core dumped\nprocess: backtrace from its core ("), std::string::npos)
            << report;
        EXPECT_NE(report.find("#0 "), std::string::npos) << report;
        EXPECT_NE(report.find(" in kzr_main("), std::string::npos) << "the main thread's frames\n" << report;
        rlimit own{};
        ASSERT_EQ(::getrlimit(RLIMIT_CORE, &own), 0);
        // Read, the core goes, unless the test was let to dump cores itself.
        const std::string keep = "process: the core is kept: ";
        const size_t kept = report.find(keep);
        EXPECT_EQ(kept != std::string::npos, own.rlim_cur != 0) << report;
        if (kept != std::string::npos) {
          const size_t from = kept + keep.size();
          ::unlink(report.substr(from, report.find('\n', from) - from).c_str());
        }
      } else {
        EXPECT_NE(report.find("no core: none can be read here"), std::string::npos) << report;
      }
    }
    // And the last lines of its standard error and of its trace.
    EXPECT_NE(report.find("process: the last "), std::string::npos) << report;
    if (!asan_segv) {
      EXPECT_NE(report.find(" lines of its standard error (" + p[i].stderr_path + "):\n"), std::string::npos)
          << report;
    }
    EXPECT_NE(report.find(" lines of its trace (" + trace + "):\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  " + last_line(fixtures::read_text(trace)) + "\n"), std::string::npos) << report;
  }
}

}  // namespace
