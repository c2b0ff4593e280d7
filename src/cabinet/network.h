// The cabinet link task.
#pragma once
#include "core/types.h"

void entry_task_network();

// The link to the other cabinet, as the modes use it.
bool is_network_enable();
bool is_link_available();
void connect_network();
void enable_network_communication(bool on);
void disable_network(bool on);
int get_network_error();
// The partner's last known main mode and attract counter.
int get_comm_main_mode();
int get_comm_adv_count();
// The own synchronisation word and the partner's copy of its own.
void set_comm_sync_stat(u32 bits);
void clr_comm_sync_stat(u32 bits);
bool is_comm_sync_stat_others(u32 bits);
// The shared time target: frames ahead; microseconds left (0 or less: passed).
bool set_comm_timing2(int frames);
i32 get_comm_timing2();
