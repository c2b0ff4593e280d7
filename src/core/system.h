// Frame timing: the frame step, the vertical-blank wait, overrun bookkeeping,
// the microsecond clock, phase timers and frame units.
#pragma once
#include "core/types.h"

struct SystemWork {
  u32 vblank_start;
  void (*vblank_callback)();
  u32 time_start, time_start_last;
  u32 time_exec;
  u32 time_frame;
  u32 time_over;
  float fps;
  i32 over_count;
  u32 time_calc_start, time_calc;
  u32 time_disp_start, time_disp;
  u32 time_file_start, time_file;
  u32 time_rndr_start, time_rndr;
  i32 vblank_count;
  i32 vblank_count_last;
  i32 fault;
  float frame_rate;
  float frame_delta;
  float frame_speed;
  u32 sys_time, sys_elapsed;
  u32 video_sync;
  // The earliest the blank that brought the counter to vblank_floor_sync can
  // have come: the wait's last poll that still read the count before it, or
  // the floor of the blank before carried on, where that is later.
  u32 vblank_floor;
  u32 vblank_floor_sync;
  u32 refresh_rate;
  u32 system_start;
  u64 system_start_us;
  void* libkswapapi;
  int (*kswap_collect)(int);
};

void main_loop_process();
void main_loop();
void init_system_work();
void dest_system_work();
void set_vblank_callback(void (*fn)());
// The buffer swap inside the vertical-blank wait (the renderer installs it)
// and the shut-down started once the exit flag is seen (the application's).
void set_swap_function(void (*fn)());
void set_shutdown_function(void (*fn)());
const SystemWork* get_system_work();

// The pieces of the frame step, exposed for the tests of their edge cases.
void wait_vsync(int wait);
int wait_vblank();
void start_frame_process();
void finish_frame_process();
void ctrl_system_work();

u32 get_cpu_timer();
u32 get_cpu_elapsed(u32 from);
u32 split_cpu_elapsed(u32* t);
u32 get_vblank_elapsed();
u32 get_system_elapsed();
u32 wait_cpu_immediate(float sec);
float get_time();
u32 get_vblank_intvl();
int get_vblank_count();
// The video-sync counter now: the grid of vertical blanks that the frame
// loop waits on, one count a blank, read afresh (it moves on within a frame
// that overruns). The motor driver's frames are counted on it.
u32 get_video_sync_count();
// The same count and, in `us`, the clock it was taken at, from one reading.
u32 get_video_sync_count_at(u32* us);
// The earliest clock at which the blank that brings the video-sync counter
// to `sync` can come, as the wait's polls place the blanks (each after the
// last poll that read the count before it), the others on the 60 Hz grid
// from the last one, less a small drift allowance a frame.
u32 get_vblank_floor(u32 sync);
int get_fault_count();
int get_over_count();
u32 get_calc_time();
u32 get_disp_time();
u32 get_file_time();
u32 get_render_time();
u32 get_exec_time();
u32 get_frame_time();
float get_frame_rate();
float get_fps();
void start_calc_process();
void finish_calc_process();
void start_disp_process();
void finish_disp_process();
void start_file_process();
void finish_file_process();
void start_render_process();
void finish_render_process();

int sec2frm(float sec);
float frm2sec(int frm);
int frm2seci(int frm);
float frmdt();
float frmdt(float x);
float get_frame_speed();
float frmspd();
float frmspd(float x);

int sys_kswap_collect(int times);
int sys_kswap_collect_fixed_time(u32 limit);
