// Lights, light effects and section lights.
#pragma once
#include "core/types.h"

void entry_task_light();
