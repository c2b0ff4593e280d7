#include "player/arms.h"

void armsOpen(int) {}
bool armsIsFire(int, int) { return false; }
