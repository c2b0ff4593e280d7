#include "render/capture.h"

void entry_task_screen_capture() {}
