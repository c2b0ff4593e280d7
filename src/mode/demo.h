// Demo play.
#pragma once
#include "core/types.h"

void entry_task_demo();
