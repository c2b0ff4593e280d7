#include "io/io_jvs.h"

namespace {
tag_InputSwitch none[4];
}

void init_io_jvs() {}
void dest_io_jvs() {}
void ctrl_io_jvs() {}
const tag_InputSwitch* get_io_jvs_input(int port) { return &none[port & 3]; }
bool is_jvs_connected() { return false; }
int get_io_jvs_error() { return 0; }
