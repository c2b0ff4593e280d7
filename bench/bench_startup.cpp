// Start-up: the time from starting the game to its first frame in the window
// (the first buffer swap, seen by a preloaded hook), median of five starts in
// an empty working directory, run under Xvfb.
// Target: the first frame within 1 s of the start.
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

double monotonic_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Seconds from start to the first swap, or a negative value when none came.
double one_start(const std::string& dir) {
  const std::string hook = std::string("LD_PRELOAD=") + KZR_FIRST_SWAP_HOOK;
  const std::string root = "KZR_SYSTEM_ROOT=" + dir;
  const double t0 = monotonic_s();
  fixtures::ChildProcess p = fixtures::start_process(
      {KZR_BINARY, "-hd"}, dir, {hook, root, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  double swap = -1;
  for (int i = 0; i < 500 && swap < 0; ++i) {
    const std::string err = fixtures::read_text(p.stderr_path);
    const size_t at = err.find("first swap at ");
    if (at != std::string::npos && err.find('\n', at) != std::string::npos) swap = std::stod(err.substr(at + 14));
    timespec ts{0, 10 * 1000000};
    nanosleep(&ts, nullptr);
  }
  fixtures::signal_process(p, SIGINT);
  fixtures::wait_process(p, 10000);
  return swap < 0 ? -1 : swap - t0;
}

}  // namespace

int main() {
  const std::string dir = fixtures::make_temp_dir("bench_startup");
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    const double s = one_start(dir);
    if (s < 0) {
      std::printf("start-up: no frame reached the window (is there a display?)\n");
      return 1;
    }
    t.push_back(s);
  }
  std::sort(t.begin(), t.end());
  const double target = 1.0;
  const bool ok = t[2] <= target;
  std::printf("start-up to first frame: median %.3f s of 5 (%.3f .. %.3f), target %.3f s: %s\n", t[2], t.front(),
              t.back(), target, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
