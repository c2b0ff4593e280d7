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
