#include "core/debug.h"

namespace {
u32 debug_flag = 0;
int log_level = -1;
}  // namespace

void init_debug() {
  debug_flag = 0;
  log_level = -1;
}
void ctrl_debug() {}
u32 get_debug_flag(u32 mask) { return debug_flag & mask; }
void set_debug_flag(u32 mask) { debug_flag |= mask; }
void clr_debug_flag(u32 mask) { debug_flag &= ~mask; }
bool is_debug_syspause() { return false; }
void set_log_level(int level) { log_level = level; }
int get_log_level() { return log_level; }
