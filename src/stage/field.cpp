#include "stage/field.h"

int fldInit() { return 1; }
int fldFreeSet(int) { return 1; }
