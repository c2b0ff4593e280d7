#include "debug/debug_task.h"

#include "core/task.h"

void entry_task_debug_task(u32) {
  THD t = open_task(TID_DEBUG, 336, TASK_PRIO_14);
  ignore_task_pause(t, true);
}
