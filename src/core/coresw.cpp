/*
 * Forwards each read to an installed function pointer. get_core_switch zeroes its result before
 * the source fills it, so words the source leaves alone read 0; installing null removes a source.
 */
#include "core/coresw.h"

namespace {
void (*source)(CoreSwitch*) = nullptr;
bool (*key_source)(int) = nullptr;
bool (*modifier_source)(int) = nullptr;
}  // namespace

void set_core_switch_source(void (*fn)(CoreSwitch* out), bool (*key_clicked)(int key)) {
  source = fn;
  key_source = key_clicked;
}

CoreSwitch get_core_switch() {
  CoreSwitch s = {0, 0, 0, 0};
  if (source) source(&s);
  return s;
}

bool is_core_key_clicked(int key) { return key_source && key_source(key); }

void set_core_key_modifier_source(bool (*held)(int mask)) { modifier_source = held; }

bool is_core_key_modifier(int mask) { return modifier_source && modifier_source(mask); }
