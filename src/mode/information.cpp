#include "mode/information.h"

#include "core/task.h"

void entry_task_information() { open_task(TID_INFORMATION, 132, TASK_PRIO_07); }

// Requests are taken; the lamps follow with the overlay.
void set_illumi_action(int, int) {}
void disable_startlamp(int) {}
