#include "mode/result.h"

#include "core/task.h"

void entry_task_result(u32 attr) { set_task_attribute(open_task(TID_RESULT, 2912, TASK_PRIO_06), attr); }
