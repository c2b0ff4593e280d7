#include "camera/camera.h"

void entry_task_camera(u32) {}
