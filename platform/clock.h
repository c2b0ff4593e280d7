// Stand-in for the frame clock of the display driver.
//
// The cabinet paces frames by the GL driver's video-sync counter. Under Xvfb
// (and many desktop drivers) that counter is not offered, so a 60 Hz counter
// derived from the monotonic clock takes its place. Tests inject a clock.
// KZR_CLOCK_BACK_TO_BACK=1 (scripted runs) makes the clock a virtual one that
// jumps to the next blank when the frame waits for it, so frames run back to
// back (and a microsecond a reading otherwise, so busy waits end).
#pragma once
#include <cstdint>

namespace platform {

// Monotonic microseconds (64-bit, never wraps in practice).
uint64_t clock_us();

// Replaces the clock (tests); null restores the real one. pause, when
// given, stands for the sleep of poll_pause_us on that clock (it may move
// the clock on, as a sleep moves time).
using ClockFn = uint64_t (*)();
using PauseFn = void (*)(uint32_t us);
void set_clock(ClockFn fn, PauseFn pause = nullptr);
bool clock_is_injected();
// Back-to-back runs (KZR_CLOCK_BACK_TO_BACK=1): time is the virtual clock's.
bool clock_is_back_to_back();
// The time without moving the virtual clock, so other threads may read it:
// the virtual clock's in back-to-back runs, else the monotonic clock's.
uint64_t clock_peek_us();

// Waits a little while polling for the next vertical blank: sleeps on the
// real clock; on an injected one calls its pause, or returns at once.
void poll_pause_us(uint32_t us);

// Video-sync counter: the driver's when it is offered (see glx_env), else
// the number of 1/60 s intervals since the first call. `at`, when given,
// gets the clock the count was taken at: the derived count's own reading
// (no second reading moves a virtual or injected clock), else one taken
// just before the driver's.
uint32_t video_sync_counter(uint64_t* at = nullptr);
// Display refresh rate the counter stands for.
uint32_t video_refresh_rate();
// Resets the derived counter's origin (tests).
void reset_video_sync();

}  // namespace platform
