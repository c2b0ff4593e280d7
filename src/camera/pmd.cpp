/*
 * Counts path motion loads and frees, never dropping below zero.
 */
#include "camera/pmd.h"

namespace {
int pmd_refs = 0;
}

int load_path_motion() {
  ++pmd_refs;
  return 0;
}
void free_path_motion() {
  if (pmd_refs > 0) --pmd_refs;
}
