#include "cabinet/cabinet.h"

#include "core/task.h"

void entry_task_cabinet() { open_task(TID_CABINET, 1640, TASK_PRIO_07); }
