// Input ports and the input front end.
#pragma once
#include "core/types.h"

// The raw input of one port from one source.
typedef struct tag_InputSwitch {
  u32 stat;
  i16 volume[8];
  float analog[8];
} InputSwitch;

void init_io();
void dest_io();
void ctrl_io();
void disp_io(void* work);
