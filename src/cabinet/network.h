// The cabinet link task.
#pragma once
#include "core/types.h"

void entry_task_network();
