#include "mode/adv.h"

#include "core/task.h"

// Until the attract screens exist the task ends in the frame it starts.
void start_advertise(int) { close_task(open_task(TID_ADVERTISE, 0, TASK_PRIO_01)); }
void finish_advertise(int) {
  if (THD t = find_task_tid(TID_ADVERTISE)) close_task(t);
}
bool is_advertise_active() { return is_task_active_tid(TID_ADVERTISE); }
int get_advertise_loop_count() { return 4; }
