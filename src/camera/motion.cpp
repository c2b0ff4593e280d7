#include "camera/motion.h"

void init_motion() {}
void dest_motion() {}

// Until the path files exist the table is only counted.
namespace {
int path_motion_refs = 0;
}
bool load_path_motion() {
  ++path_motion_refs;
  return true;
}
void free_path_motion() {
  if (path_motion_refs > 0) --path_motion_refs;
}
