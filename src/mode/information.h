// The resident information overlay (credits, start lamp, illumination).
#pragma once
#include "core/types.h"

void entry_task_information();
