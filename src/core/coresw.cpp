#include "core/coresw.h"

namespace {
void (*source)(CoreSwitch*) = nullptr;
bool (*key_source)(int) = nullptr;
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
