#include "stage/scnenv.h"

#include "core/task.h"

void init_scnenv() {}
void ctrl_scnenv(void*) {}
void entry_task_scnenv() { set_task_func_ctrl(open_task(TID_SCNENV, 0, TASK_PRIO_07), ctrl_scnenv); }
