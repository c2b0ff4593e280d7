#include "cabinet/cabinet.h"

#include "core/task.h"

void entry_task_cabinet() { open_task(TID_CABINET, 1640, TASK_PRIO_07); }

// Until the seat exists it has no sensors and is ready at once.
bool is_cabinet_sensor_respond(bool) { return false; }
void start_cabinet() {}
void abort_cabinet() {}
bool is_cabinet_error() { return false; }
bool is_cabinet_initialized() { return true; }
