#include "debug/debug_mode.h"

#include "core/task.h"

// Until the debug menu exists its task ends in the frame it starts.
void entry_task_debug_mode() { close_task(open_task(TID_DEBUG_MODE, 0, TASK_PRIO_01)); }
bool is_debug_mode_active() { return is_task_active_tid(TID_DEBUG_MODE); }
