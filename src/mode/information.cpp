#include "mode/information.h"

#include "core/task.h"

void entry_task_information() { open_task(TID_INFORMATION, 132, TASK_PRIO_07); }
