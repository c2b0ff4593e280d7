// Game pause, system pause and the global time ratio.
#pragma once
#include "core/types.h"

// The low three bits are state, the next three are requests that check_pause consumes, and the top
// bit lets set_pause accept requests. PAUSE_HELD stays up for the whole pause, while PAUSE_NOW and
// PAUSE_STEP trade places for a stepped frame.
enum : u32 {
  PAUSE_NOW = 0x1,
  PAUSE_HELD = 0x2,
  PAUSE_STEP = 0x4,
  PAUSE_REQ_STEP = 0x8,
  PAUSE_REQ_PAUSE = 0x10,
  PAUSE_REQ_RELEASE = 0x20,
  PAUSE_ENABLED = 0x80000000u,
};

struct PauseController {
  u32 flag;
  // The controller's own toggle, 0 or 1, not a set of PAUSE_ bits.
  u32 pause_flag;
  u32 sw_pause;
  u32 sw_coma;
  u32 player_mask;
  void (*pause_func)(void*);
  void* pause_args;
};

struct PauseWork {
  u32 pause_flag;
  u32 sys_pause_flag;
  PauseController ctrl;
};

typedef struct tag_TimeCtrl {
  u32 flag;
  float time;
  float time_ratio;
  float time_ratio_req;
  // Whole units gained in the last tick; it can be 0 at ratios below 1.
  i32 time_inc;
} TimeCtrl;

void init_pause();
void enable_pause();
void disable_pause();
int set_pause(int mode);
bool is_pause();
bool is_pause_coma();
void entry_task_pause(u32 attr);
void enable_pause_controller();
void disable_pause_controller();
void set_pause_ctrl_player(u32 mask);
void set_pause_ctrl_button(u32 pause, u32 coma);
bool is_sys_pause();
void check_sys_pause();
void check_pause();
const PauseWork* get_pause_work();

void entry_task_global_time(u32 attr);
void init_global_time(void* work = nullptr);
void ctrl_global_time(void* work = nullptr);
void set_global_time_ratio(float r);
float get_global_time_ratio();
float get_global_time_passage();
float gtrdf();
float gtrdf(float x);
int get_global_time_inc();
int gtidf();
float get_global_time();
