// Collision fields.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

int fldInit();
int fldFreeSet(int set);
// Enters field fldname with field attribute attr; the field id, or 0.
int fldEntry(int fldname, int stage, int attr);
int fldDelete(int field_id);
int fldSetMatrix(int field_id, const Matrix4f* mat);
int fldSwitchData(int attr);
