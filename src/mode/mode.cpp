#include "mode/mode.h"

#include "core/task.h"

namespace {
MainModeWork main_mode_work = {MAIN_MODE_STARTUP, true};
void nop(void*) {}
}  // namespace
void entry_task_main_mode() {
  THD t = open_task(TID_MAINMODE, 0, TASK_PRIO_01);
  set_task_func(t, nop, nop, nop, nop);
  ignore_task_pause(t, true);
}
MainModeWork* get_main_mode_work() { return &main_mode_work; }
int get_main_mode() { return main_mode_work.mode; }
bool is_game_startable() { return main_mode_work.startable; }
void entry_task_screensaver() {}
