// The application record: run-time counters, flags, the error code.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

typedef struct tag_Application {
  u32 flags;
  u32 power_on_timer;
  u32 main_timer;
  u32 vblank_timer;
  u32 cpu_timer;
  u32 pause_flag;
  i32 country;
  i32 language;
  i32 id;
  bool full_screen;
  bool screen_capture;
  i32 screen_capture_scale;
  i32 screen_mode;
  bool nnc_flag;
  bool smcp;
  i32 test_flag;
  bool exit_flag;
  bool timeout_disable;
  bool running_on_gdb;
  prj::vecmath::Vector2f window_offset;
  i32 exec_fault, swap_fault, vblank_count, vblank_count_last;
  i32 vblank_wait;
  i32 error;
  i32 error_factor;
  int argc;
  char** argv;
  // Run time in microseconds; the 32-bit power_on_timer wraps every 71.6 minutes.
  u64 power_on_us;
} App, Aplication;

extern App* app;

u32 get_power_on_timer();
u64 get_power_on_time_us();
u32 get_main_timer();
void set_exit_flag();
bool get_exit_flag();
bool set_test_flag(int v);
int get_test_flag();
bool is_test_mode();
bool is_full_screen();
int get_vblank_wait();
void set_vblank_wait(int n);
int get_country();
void set_country(int c);
int get_language();
void set_language(int l);
bool is_language_japanese();
bool is_running_on_gdb();
int get_screen_capture_scale();
bool is_screen_capture();
int get_window_offset(prj::vecmath::Vector2f* out);
bool is_network_check_enable();
bool is_smcp_enable();
int get_player_id();
int get_error();
int get_error_factor();
void set_error_factor(int f);
int set_error(int code);

// The main mode's getter, installed by the mode module (is_test_mode).
void set_main_mode_source(int (*fn)());

// Clears the record to its start values (step 1 of start-up).
void init_application(int argc, char** argv);
// Frame and run-time counters advanced by each frame step.
void app_frame_counters();
