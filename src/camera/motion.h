// Motion files and motion handles.
#pragma once
#include "core/types.h"

void init_motion();
void dest_motion();
