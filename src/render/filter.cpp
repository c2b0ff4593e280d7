#include "render/filter.h"

void entry_task_effect_filter(u32) {}
void exec_filter() {}
