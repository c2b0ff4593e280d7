#include "mode/title.h"

#include "core/task.h"

// Until the title screens exist the task ends in the frame it starts.
void start_title_task(int, int) { close_task(open_task(TID_TITLE, 0, TASK_PRIO_06)); }
bool is_title_finished() { return !is_task_active_tid(TID_TITLE); }
