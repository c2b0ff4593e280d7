#include "stage/field.h"

int fldInit() { return 1; }
int fldFreeSet(int) { return 1; }
// No field data is loaded yet: nothing can be entered.
int fldEntry(int, int, int) { return 0; }
int fldDelete(int) { return 0; }
int fldSetMatrix(int, const Matrix4f*) { return 0; }
int fldSwitchData(int) { return 1; }
