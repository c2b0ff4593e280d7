#include "render/gainctrl.h"

void entry_task_gainctrl() {}
void ctrl_gain() {}
