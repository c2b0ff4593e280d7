#include "mode/demo.h"

#include "core/task.h"

// Until demo play exists its task ends in the frame it starts.
void entry_task_demo() { close_task(open_user_task(fourcc('D', 'E', 'M', 'O'), 0, TASK_PRIO_06)); }
