// The attract cycle task.
#pragma once
#include "core/types.h"

void start_advertise(int count);
// Fades the attract out over the given frames, then ends it.
void finish_advertise(int frames);
bool is_advertise_active();
// Attract cycles between two maker logos.
int get_advertise_loop_count();
