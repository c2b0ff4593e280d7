// Demo play (main mode 12): a bare flight with the in-game tasks and no
// stage director; it never ends by itself.
#pragma once
#include "core/types.h"

struct DemoWork {
  i32 mode;
};

void entry_task_demo();
