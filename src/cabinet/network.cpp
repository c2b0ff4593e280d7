#include "cabinet/network.h"

#include "core/task.h"

void entry_task_network() {
  THD t = open_task(TID_NETWORK, 1912, TASK_PRIO_01);
  ignore_task_pause(t, true);
}

// Until the link exists there is no partner: no link, nothing received.
bool is_network_enable() { return false; }
bool is_link_available() { return false; }
void connect_network() {}
void enable_network_communication(bool) {}
void disable_network(bool) {}
int get_network_error() { return 0; }
int get_comm_main_mode() { return 0; }
int get_comm_adv_count() { return 0; }
void set_comm_sync_stat(u32) {}
void clr_comm_sync_stat(u32) {}
bool is_comm_sync_stat_others(u32) { return false; }
bool set_comm_timing2(int) { return true; }
i32 get_comm_timing2() { return 0; }
