// The resident debug overlay: frame times with a 64-frame average, the
// corner texts, the power bar of the frame's phases and render passes, the
// heap view with its slot and page choice, the "u" key's joystick retry
// window; and two flag views (debug flags, config flags) that a developer
// may open as small tasks of their own.
#pragma once
#include <malloc.h>

#include "core/config.h"
#include "core/types.h"

constexpr int DEBUG_EXEC_HIST = 64;

struct DebugTask {
  u32 flag;
  u32 timer;
  i32 powbar_hold_timer;
  u32 powbar_scale;  // frame intervals the bar's full height stands for
  i32 heap_group;
  i32 heap_page;  // one page per MiB of the slot's arena
  float heap_max_use_ratio[8];
  bool heap_disp_image;
  u32 exec_time_total;
  u32 exec_time_hist[DEBUG_EXEC_HIST];  // ring indexed by exec_time_count % 64
  u32 exec_time_count;
  u32 exec_time_ave;
  bool exec_time_ignore;
  i32 usb_check_timer;
};
static_assert(sizeof(DebugTask) == 336, "the overlay's work is 336 bytes");

typedef struct tag_DMEditFlag {
  i32 index;
} DMEditFlag;

typedef struct tag_DMConfigFlag {
  i32 index;
  GameConfig conf;  // the settings at opening, compared when the view closes
} DMConfigFlag;

void entry_task_debug_task(u32 attr);

void ctrl_heap_info(DebugTask* w);
void disp_heap_info(DebugTask* w);
void disp_power_bar(DebugTask* w);
// The process allocator's box of the heap view, for the given statistics.
void disp_process_heap_info(const struct mallinfo2& mi);

// The flag views: display and destroy functions; whoever opens one moves
// the cursor and changes the flags.
void disp_dm_edit_flag(DMEditFlag* w);
void dest_dm_edit_flag(DMEditFlag* w);
void disp_dm_config_flag(DMConfigFlag* w);
void dest_dm_config_flag(DMConfigFlag* w);
