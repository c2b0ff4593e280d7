/*
 * Opens a debug-test task that switches the cabinet's debug mode on when it starts and off in its
 * destroy step, and prints a title meanwhile.
 */
#include "debug/dbg_cabtest.h"

#include "cabinet/cabinet.h"
#include "core/debug.h"
#include "core/task.h"
#include "debug/dbg_test.h"

namespace {

struct CabinetTest {
  i32 unused;
};

void init_cabtest(void*) { set_cabinet_debug(true); }

void ctrl_cabtest(void*) {
  if (!check_input_debug_mode()) return;
  close_task_child(get_task_current());
  close_task_myself();
}

void dest_cabtest(void*) {
  set_cabinet_debug(false);
  // Repeated here so that the children also go when the task is closed without passing through
  // ctrl_cabtest.
  close_task_child(get_task_current());
  end_dbg_test();
}

void disp_cabtest(void*) {
  db_locate(5, 5);
  db_printf("[ CABINET TEST ]\n");
  db_printf("\n");
}

}  // namespace

void start_cabtest() {
  start_dbg_test<CabinetTest>(fourcc("CABT"), TASK_PRIO_06, DBGTEST_SLEEP_FIRST, init_cabtest, ctrl_cabtest,
                              dest_cabtest, disp_cabtest);
}
