#include "stage/field.h"

#include <cstring>

// The least of the entered-field table until the collision sets exist: entries
// are kept with their stage and matrix; no set is loaded, so nothing is hit.
namespace {
constexpr int kFieldMax = 64;
struct Entered {
  int id, stage;
  Matrix4f mat;
};
Entered entered[kFieldMax];
int entered_num = 0;

int find(int id) {
  for (int i = 0; i < entered_num; ++i)
    if (entered[i].id == id) return i;
  return -1;
}
void remove_at(int i) {
  for (int k = i + 1; k < entered_num; ++k) entered[k - 1] = entered[k];
  --entered_num;
}
}  // namespace

int fldInit() {
  entered_num = 0;
  return 1;
}
int fldFreeSet(int) { return 1; }
int fldLoadData(int) { return 1; }
int fldFreeData(int) { return 1; }

int fldEntry(int name, int stage, int) {
  if (entered_num >= kFieldMax) return 0;
  int slot = 0;
  while (slot < kFieldMax && find(name | (slot << 10)) >= 0) ++slot;
  if (slot >= kFieldMax) return 0;
  Entered& e = entered[entered_num++];
  e.id = name | (slot << 10);
  e.stage = stage;
  e.mat.setIdentity();
  return e.id;
}

int fldSetMatrix(int id, const Matrix4f* mat) {
  const int i = find(id);
  if (!mat || i < 0) return 0;
  entered[i].mat = *mat;
  return 1;
}

int fldDelete(int id) {
  const int i = find(id);
  if (i < 0) return 0;
  remove_at(i);
  return 1;
}

void fld_stage_delete_all() {
  for (int i = entered_num - 1; i >= 0; --i)
    if (entered[i].stage != 0) remove_at(i);
}
