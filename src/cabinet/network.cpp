#include "cabinet/network.h"

#include "core/task.h"

void entry_task_network() {
  THD t = open_task(TID_NETWORK, 1912, TASK_PRIO_01);
  ignore_task_pause(t, true);
}
