// The game's JVS I/O part: nodes, raw ports 0 and 1, coins, outputs.
#pragma once
#include "core/types.h"
#include "io/io.h"

void init_io_jvs();
void dest_io_jvs();
void ctrl_io_jvs();
// This frame's JVS input of a port (never null; zero when no node).
const tag_InputSwitch* get_io_jvs_input(int port);
bool is_jvs_connected();
// The JVS error code (0 = none).
int get_io_jvs_error();
