#include "player/arms.h"

void armsOpen(int) {}
bool armsIsFire(int, int) { return false; }
void set_arms_reload(int, int) {}
