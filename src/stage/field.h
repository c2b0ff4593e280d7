// Collision fields.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

int fldInit();
int fldFreeSet(int set);
int fldLoadData(int stage);
int fldFreeData(int stage);
// Enters field name (set * 64 + index) for stage; the field id, 0 when refused.
int fldEntry(int name, int stage, int attr);
int fldSetMatrix(int id, const Matrix4f* mat);
int fldDelete(int id);
void fld_stage_delete_all();
