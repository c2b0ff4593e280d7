// Motion files and motion handles.
#pragma once
#include "core/types.h"

void init_motion();
void dest_motion();

// The path motion table, reference counted.
bool load_path_motion();
void free_path_motion();
