#include "cabinet/test.h"

#include "core/main.h"
#include "core/task.h"
#include "io/backup.h"
#include "io/bookkeep.h"
#include "io/switch.h"

// The cabinet's TEST switch: the JVS board's (port 0) or the board's DIP switch 1.
bool is_test_button_pressed() { return (get_switch_jvs(0)->trg & SW_TEST) || get_board_switch()->trg(0x1); }

// The process ends and the boot system restarts it in test mode: keep the
// run time and the user backup first.
void enter_test_mode(int) {
  update_backup_power_on_timer();
  save_user_backup();
  set_exit_flag();
}

// Until the test menu exists its task ends in the frame it starts.
void start_test_mode(int) { close_task(open_task(TID_TESTMODE, 0, TASK_PRIO_01)); }
bool is_test_mode_active() { return is_task_active_tid(TID_TESTMODE); }
