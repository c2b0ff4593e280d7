#include "io/io.h"

void init_io() {}
void dest_io() {}
void ctrl_io() {}
void disp_io(void*) {}
