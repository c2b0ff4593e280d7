/*
 * Supplies time in microseconds and a 60 Hz blank count from one of three sources: an injected
 * function first, then the virtual clock, then CLOCK_MONOTONIC. video_sync_counter asks the driver
 * only on the real clock; otherwise it derives the count from clock_us and a stored origin. That
 * origin is dropped by set_clock and reset_video_sync, so the next derived count starts at 0
 * again.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <cstdlib>

#include "platform/glx_env.h"

namespace platform {
namespace {
ClockFn g_clock = nullptr;
PauseFn g_pause = nullptr;
bool g_origin_set = false;
uint64_t g_origin = 0;

uint64_t real_clock_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// The virtual clock of back-to-back runs: while a frame works it moves one
// microsecond a reading, so busy waits still end.
std::atomic<uint64_t> g_virtual_us{0};
bool back_to_back() {
  static const bool on = [] {
    const char* e = std::getenv("KZR_CLOCK_BACK_TO_BACK");
    return e && e[0] == '1';
  }();
  return on;
}
}  // namespace

uint64_t clock_us() {
  if (g_clock) return g_clock();
  return back_to_back() ? ++g_virtual_us : real_clock_us();
}

void set_clock(ClockFn fn, PauseFn pause) {
  g_clock = fn;
  g_pause = fn ? pause : nullptr;
  g_origin_set = false;
}

bool clock_is_injected() { return g_clock != nullptr; }

bool clock_is_back_to_back() { return back_to_back(); }

uint64_t clock_peek_us() { return back_to_back() ? g_virtual_us.load() : real_clock_us(); }

void poll_pause_us(uint32_t us) {
  if (g_clock) {
    if (g_pause) g_pause(us);
    return;
  }
  // The length asked is ignored: from 20000 the clock goes to (1 + 1) * 16667 + 1 = 33335.
  if (back_to_back()) {
    // Straight to the next blank.
    g_virtual_us = (g_virtual_us.load() / 16667 + 1) * 16667 + 1;
    return;
  }
  timespec ts{0, long(us) * 1000};
  nanosleep(&ts, nullptr);
}

uint32_t video_sync_counter(uint64_t* at) {
  unsigned int count = 0;
  if (!g_clock && !back_to_back()) {
    const uint64_t before = at ? real_clock_us() : 0;
    if (glx_get_video_sync(&count)) {
      if (at) *at = before;
      return count;
    }
  }
  uint64_t now = clock_us();
  if (!g_origin_set) {
    g_origin = now;
    g_origin_set = true;
  }
  if (at) *at = now;
  // Multiplying before dividing keeps part intervals: 50000 us after the origin gives 3000000 /
  // 1000000 = 3.
  return uint32_t((now - g_origin) * 60u / 1000000u);
}

uint32_t video_refresh_rate() { return 60; }

void reset_video_sync() { g_origin_set = false; }

}  // namespace platform
