#include "mode/adv.h"

#include "core/task.h"

namespace {
// Until the attract screens exist one attract step lasts this long.
constexpr int kStepFrames = 300;
void ctrl_advertise(void* w) {
  if (--*static_cast<int*>(w) <= 0) close_task_myself();
}
}  // namespace

void start_advertise(int) {
  THD t = open_task(TID_ADVERTISE, int(sizeof(int)), TASK_PRIO_01);
  *static_cast<int*>(get_task_work(t)) = kStepFrames;
  set_task_func_ctrl(t, ctrl_advertise);
}
// The fade-out ends the step after the given frames.
void finish_advertise(int frames) {
  if (int* left = static_cast<int*>(get_task_work(find_task_tid(TID_ADVERTISE))))
    if (*left > frames) *left = frames;
}
bool is_advertise_active() { return is_task_active_tid(TID_ADVERTISE); }
int get_advertise_loop_count() { return 4; }
