#include "player/player.h"

#include "core/task.h"
#include "core/config.h"

int init_player(int id) {
  if (id == -1) id = get_config_comm_id();
  return id != 0 ? 1 : 0;
}
void entry_task_player() {
  THD t = open_task(TID_PLAYER, 0, TASK_PRIO_05);
  ignore_task_pause(t, true);
  exec_task_initialize(t);
}
void entry_task_sync_ranking() { open_user_task(fourcc('S', 'Y', 'R', 'D'), 1664, TASK_PRIO_06); }
void update_base_information() {}
