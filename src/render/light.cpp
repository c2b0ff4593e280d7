#include "render/light.h"

void entry_task_light() {}
