// Collision fields.
#pragma once
#include "core/types.h"

int fldInit();
int fldFreeSet(int set);
