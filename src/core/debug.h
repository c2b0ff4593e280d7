// Debug flags, debug text, the debug directory and the log file.
#pragma once
#include "core/types.h"

// Bits of the debug flag word.
enum tag_DebugFlag : u32 {
  DBGF_SCREENCORRECTION = 1u << 10,
  DBGF_FREEPLAY = 1u << 20,
  DBGF_MILESTONE = 1u << 21,
  DBGF_SAMPLING = 1u << 22,
  DBGF_KSWAPINFO = 1u << 26,
};

void init_debug();
void ctrl_debug();
u32 get_debug_flag(u32 mask);
void set_debug_flag(u32 mask);
void clr_debug_flag(u32 mask);
bool is_debug_syspause();
void set_log_level(int level);
int get_log_level();
