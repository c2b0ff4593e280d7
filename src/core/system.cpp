#include "core/system.h"

#include <dlfcn.h>

#include <cstring>

#include "buildinfo.h"
#include "core/file.h"
#include "core/main.h"
#include "core/pause.h"
#include "core/task.h"
#include "platform/clock.h"

namespace {
SystemWork sw;
constexpr u32 kIntvl = 16667;
constexpr i64 kFloorDriftUs = 20;  // a blank's floor carried a frame: up to 0.12 % off 60 Hz
// Installed from above: the buffer swap (the window belongs to the renderer)
// and the shut-down (the application's). They outlive init_system_work.
void (*swap_function)() = nullptr;
void (*shutdown_function)() = nullptr;
}  // namespace

void set_swap_function(void (*fn)()) { swap_function = fn; }
void set_shutdown_function(void (*fn)()) { shutdown_function = fn; }

const SystemWork* get_system_work() { return &sw; }

u32 get_cpu_timer() { return u32(platform::clock_us()); }
u32 get_cpu_elapsed(u32 from) { return get_cpu_timer() - from; }
u32 split_cpu_elapsed(u32* t) {
  if (!t) return 0;
  u32 now = get_cpu_timer();
  u32 d = now - *t;
  *t = now;
  return d;
}
u32 get_vblank_elapsed() { return get_cpu_timer() - sw.vblank_start; }
u32 get_system_elapsed() { return sw.sys_elapsed; }

u32 wait_cpu_immediate(float sec) {
  u32 start = get_cpu_timer();
  u32 target = u32(sec * 1000000.0f);
  while (get_cpu_elapsed(start) < target) {
  }
  return get_cpu_elapsed(start);
}

float get_time() { return float(platform::clock_us() - sw.system_start_us) * 1e-6f; }
u32 get_vblank_intvl() { return kIntvl; }
int get_vblank_count() { return sw.vblank_count_last; }
u32 get_video_sync_count() { return platform::video_sync_counter(); }
u32 get_video_sync_count_at(u32* us) {
  u64 at = 0;
  const u32 count = platform::video_sync_counter(&at);
  if (us) *us = u32(at);
  return count;
}
u32 get_vblank_floor(u32 sync) {
  // Whole 1/60 s steps, rounded toward the earlier microsecond, less a drift
  // allowance a step, so a floor carried over blanks stays before them on a
  // display a little off 60 Hz.
  const i64 n = i32(sync - sw.vblank_floor_sync);
  const i64 us = (n * 1000000 - (n < 0 ? 59 : 0)) / 60 - (n < 0 ? -n : n) * kFloorDriftUs;
  return sw.vblank_floor + u32(us);
}
int get_fault_count() { return sw.fault; }
int get_over_count() { return sw.over_count; }
u32 get_calc_time() { return sw.time_calc; }
u32 get_disp_time() { return sw.time_disp; }
u32 get_file_time() { return sw.time_file; }
u32 get_render_time() { return sw.time_rndr; }
u32 get_exec_time() { return sw.time_exec; }
u32 get_frame_time() { return sw.time_frame; }
float get_frame_rate() { return sw.frame_rate; }
float get_fps() { return sw.fps; }

void start_calc_process() { sw.time_calc_start = get_cpu_timer(); }
void finish_calc_process() { sw.time_calc = get_cpu_timer() - sw.time_calc_start; }
void start_disp_process() { sw.time_disp_start = get_cpu_timer(); }
void finish_disp_process() { sw.time_disp = get_cpu_timer() - sw.time_disp_start; }
void start_file_process() { sw.time_file_start = get_cpu_timer(); }
void finish_file_process() { sw.time_file = get_cpu_timer() - sw.time_file_start; }
void start_render_process() { sw.time_rndr_start = get_cpu_timer(); }
void finish_render_process() { sw.time_rndr = get_cpu_timer() - sw.time_rndr_start; }

int sec2frm(float sec) { return int(sw.frame_rate * sec); }
float frm2sec(int frm) { return float(frm) * sw.frame_delta; }
int frm2seci(int frm) { return int(float(frm) * sw.frame_delta); }
float frmdt() { return sw.frame_delta; }
float frmdt(float x) { return sw.frame_delta * x; }
float get_frame_speed() { return sw.frame_speed; }
float frmspd() { return sw.frame_speed; }
float frmspd(float x) { return sw.frame_speed * x; }

void set_vblank_callback(void (*fn)()) { sw.vblank_callback = fn; }

static void vblank_seen() {
  if (sw.vblank_callback) sw.vblank_callback();
  ++sw.vblank_count;
}

void init_system_work() {
  std::memset(&sw, 0, sizeof sw);
  sw.frame_rate = 60.0f;
  sw.frame_delta = 1.0f / 60.0f;
  sw.frame_speed = 1.0f;
  sw.sys_time = get_cpu_timer();
  sw.system_start = sw.sys_time;
  sw.system_start_us = platform::clock_us();
  // Only a library at the configured absolute path is ever loaded.
  const char* kswap = KZR_KSWAP_LIBRARY;
  if (kswap[0] == '/') {
    sw.libkswapapi = dlopen(kswap, RTLD_LAZY);
    if (sw.libkswapapi)
      sw.kswap_collect = reinterpret_cast<int (*)(int)>(dlsym(sw.libkswapapi, "kswap_collect"));
  }
  // The count's next blank comes after the clock it was read at.
  sw.video_sync = get_video_sync_count_at(&sw.vblank_floor);
  sw.vblank_floor_sync = sw.video_sync + 1;
  sw.refresh_rate = platform::video_refresh_rate();
  sw.vblank_start = get_cpu_timer();
}

void dest_system_work() {
  if (sw.libkswapapi) dlclose(sw.libkswapapi);
  sw.libkswapapi = nullptr;
  sw.kswap_collect = nullptr;
}

int sys_kswap_collect(int times) {
  if (!sw.kswap_collect || times <= 0) return 0;
  int sum = 0;
  for (int i = 0; i < times; ++i) sum += sw.kswap_collect(20000);
  return sum;
}

int sys_kswap_collect_fixed_time(u32 limit) {
  if (!sw.kswap_collect) return 0;
  u32 start = get_cpu_timer();
  int sum = 0;
  do {
    sum += sw.kswap_collect(1024);
  } while (get_cpu_elapsed(start) < limit);
  return sum;
}

int wait_vblank() {
  if (get_task_loop_count() > 1) sw.video_sync = platform::video_sync_counter();
  u32 c, polled;
  // The exit flag (SIGINT) ends the wait, so a long "-v[n]" never holds up
  // the shut-down. A poll that still reads the old count puts the blank
  // after the clock it read it at; the floor carried from the blank before
  // is kept where it is later (the poll before the blank overslept from well
  // before it).
  while ((c = get_video_sync_count_at(&polled)) == sw.video_sync) {
    const u32 carried = get_vblank_floor(c + 1);
    sw.vblank_floor = i32(polled - carried) > 0 ? polled : carried;
    sw.vblank_floor_sync = c + 1;
    if (get_exit_flag()) return 0;
    platform::poll_pause_us(100);
  }
  sw.video_sync = c;
  vblank_seen();
  sw.vblank_start = get_cpu_timer();
  return 1;
}

void wait_vsync(int wait) {
  // Blanks that passed while the frame worked. A counter behind the one
  // recorded (its source changed, a test restarted it) gave none: the wait
  // below takes it up.
  for (u32 handled = 0; i32(platform::video_sync_counter() - (sw.video_sync + handled)) > 0; ++handled)
    vblank_seen();
  int remaining;
  if (sw.vblank_count < wait) {
    sw.fault = 0;
    remaining = wait - sw.vblank_count;
  } else {
    sw.fault = sw.vblank_count - wait + 1;
    remaining = 1;
  }
  u32 before = platform::video_sync_counter();
  if (swap_function) swap_function();
  u32 after = platform::video_sync_counter();
  int passed = int(after - before) > 0 ? int(after - before) : 0;
  for (int i = 0; i < passed; ++i) vblank_seen();
  if (passed > 0) {
    sw.video_sync = platform::video_sync_counter();
    sw.vblank_start = get_cpu_timer();
    remaining -= passed;
  } else if (sw.vblank_count > 0) {
    // The catch-up loop handled blanks without moving the recorded counter.
    sw.video_sync = after;
  }
  for (int i = 0; i < remaining && !get_exit_flag(); ++i) wait_vblank();
}

void finish_frame_process() { sw.time_exec = get_cpu_timer() - sw.time_start; }

void ctrl_system_work() {
  int prev_over = sw.over_count;
  sw.frame_speed = sw.fps > 0 ? sw.frame_rate / sw.fps : 1.0f;
  if (sw.frame_speed < 1.0f) sw.frame_speed = 1.0f;
  u32 now = get_cpu_timer();
  sw.sys_elapsed += now - sw.sys_time;
  sw.sys_time = now;
  sw.over_count = 0;
  if (sw.time_start_last == 0) return;
  if (sw.time_frame > kIntvl) {
    sw.time_over += sw.time_frame - kIntvl;
  } else {
    u32 pay = kIntvl - sw.time_frame;
    sw.time_over -= pay < sw.time_over ? pay : sw.time_over;
  }
  while (sw.time_over > kIntvl - 1) {
    sw.time_over -= kIntvl;
    ++sw.over_count;
  }
  if (prev_over > 4) sw.time_over = 0;
}

void start_frame_process() {
  sw.time_start_last = sw.time_start;
  sw.time_start = get_cpu_timer();
  sw.time_frame = sw.time_start - sw.time_start_last;
  sw.vblank_count_last = sw.vblank_count;
  sw.vblank_count = 0;
  sw.fps = sw.time_frame ? float(1.0 / (double(sw.time_frame) * 1e-6)) : 0.0f;
  ctrl_system_work();
}

void main_loop_process() {
  finish_frame_process();
  wait_vsync(get_vblank_wait());
  start_frame_process();
  start_calc_process();
  ctrl_task();
  check_sys_pause();
  if (get_exit_flag() && shutdown_function) shutdown_function();
  finish_calc_process();
  app_frame_counters();
  start_file_process();
  execute_file_process();
  finish_file_process();
}

void main_loop() {
  for (;;) main_loop_process();
}
