// Port 0's switch words and the keyboard clicks as the switch manager
// publishes them each pass.
// Core's own controls (pause, frame step, the log reset) read them here, so
// core does not depend on the input subsystem; the switch manager installs
// the source when it starts.
#pragma once
#include "core/types.h"

struct CoreSwitch {
  u32 now, trg, repeat, dclick;
};

void set_core_switch_source(void (*fn)(CoreSwitch* out), bool (*key_clicked)(int key));
// All zero (no key clicked) while no source is installed.
CoreSwitch get_core_switch();
bool is_core_key_clicked(int key);
// A GLUT modifier mask (GLUT_ACTIVE_*) held with the last key; false without a source.
void set_core_key_modifier_source(bool (*held)(int mask));
bool is_core_key_modifier(int mask);

// Key flag indices of the special keys (ordinary keys use their code & 0x7F).
enum : int {
  IO_KEY_F1 = 128,  // F1..F11 are 128..138
  IO_KEY_F8 = 135,
  IO_KEY_F9 = 136,
  IO_KEY_F11 = 138,
  IO_KEY_LEFT = 140,
  IO_KEY_UP = 141,
  IO_KEY_RIGHT = 142,
  IO_KEY_DOWN = 143,
  IO_KEY_PAGE_UP = 144,
  IO_KEY_PAGE_DOWN = 145,
  IO_KEY_HOME = 146,
  IO_KEY_END = 147,
  IO_KEY_INSERT = 148,
};
