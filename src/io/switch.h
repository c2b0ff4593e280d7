// Logical switches: per-port views with edges, hold counts, double-click and
// auto-repeat, the keyboard view and the board-switch view.
#pragma once
#include "core/types.h"

typedef struct tag_SwData {
  i16 id;
  i16 kind;
  u32 now, trg, off, tgl;
  u32 level[4];
  i32 hold[28];
  u16 volume[8];
  float analog[8];
  u32 dclick, repeat, repacc;
  i32 dclick_count[28];
  i8 dclick_stat[28], repeat_hold[28], repeat_stat[28], repeat_count[28];
} SwData;

void init_switch();
void ctrl_switch();
void dest_switch();
void disp_switch();
tag_SwData* get_switch(int port);
tag_SwData* get_switch_org(int port);
bool is_keyboard_pressed(int key);
bool is_keyboard_clicked(int key);
bool is_keyboard_repeated(int key);
