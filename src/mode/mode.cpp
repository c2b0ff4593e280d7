#include "mode/mode.h"

#include "core/task.h"

namespace {
int main_mode = 0;
void nop(void*) {}
}  // namespace
void entry_task_main_mode() {
  THD t = open_task(TID_MAINMODE, 0, TASK_PRIO_01);
  set_task_func(t, nop, nop, nop, nop);
  ignore_task_pause(t, true);
}
int get_main_mode() { return main_mode; }
void set_main_mode(int mode) { main_mode = mode; }
void entry_task_screensaver() {}
