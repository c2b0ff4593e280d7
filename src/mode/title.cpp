#include "mode/title.h"

#include "core/task.h"

namespace {
// Until the title screens exist the logo and the title hold the screen this long.
constexpr int kHoldFrames = 180;
void ctrl_title(void* w) {
  if (--*static_cast<int*>(w) <= 0) close_task_myself();
}
}  // namespace

void start_title_task(int, int) {
  THD t = open_task(TID_TITLE, int(sizeof(int)), TASK_PRIO_06);
  *static_cast<int*>(get_task_work(t)) = kHoldFrames;
  set_task_func_ctrl(t, ctrl_title);
}
bool is_title_finished() { return !is_task_active_tid(TID_TITLE); }
