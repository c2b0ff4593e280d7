#include "render/aetctrl.h"

void entry_task_aetctrl() {}
