// Input ports and the input front end.
#pragma once
#include "core/types.h"

void init_io();
void dest_io();
void ctrl_io();
void disp_io(void* work);
