// The title and maker-logo task.
#pragma once
#include "core/types.h"

// mode 3 plays the maker logo, 5 the title.
void start_title_task(int mode, int arg);
bool is_title_finished();
