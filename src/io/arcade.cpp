#include "io/arcade.h"

void init_arcade() {}
void dest_arcade() {}
void ctrl_arcade() {}
void idle_arcade() {}
