// Screen capture.
#pragma once
#include "core/types.h"

void entry_task_screen_capture();
