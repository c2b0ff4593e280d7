#include "io/switch.h"

#include <cstring>

namespace {
tag_SwData views[4];
}

void init_switch() { std::memset(views, 0, sizeof views); }
void ctrl_switch() {}
void dest_switch() {}
void disp_switch() {}
tag_SwData* get_switch(int port) { return &views[port < 0 ? 0 : port > 3 ? 3 : port]; }
tag_SwData* get_switch_org(int port) { return get_switch(port); }
bool is_keyboard_pressed(int) { return false; }
bool is_keyboard_clicked(int) { return false; }
bool is_keyboard_repeated(int) { return false; }
