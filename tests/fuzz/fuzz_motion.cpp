// Motion sets and skeleton files from fuzzed bytes: the loaders must refuse
// a bad file, and every query over an accepted one must stay inside it.
// Input: a lead byte (bit 0: the skeleton file, else the motion set), then
// the file image, loaded from rom/ of the working directory.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "camera/motion.h"
#include "core/file.h"
#include "fixtures/bytes.h"

namespace {

void query_all() {
  for (int i = 0, n = get_motion_num(0); i < n; ++i) {
    get_motion_name(i);
    get_motion_length(i);
    MotionStreams s;
    if (get_motion_streams(i, &s)) {
      volatile uint32_t sum = 0;
      for (uint32_t k = 0; k < s.value_num; ++k) sum = sum + s.value[k];
    }
  }
  for (int b = 0, n = get_bone_num(); b < n; ++b) {
    get_bone_name(b);
    const BoneData* d = get_bone_data(b);
    for (int k = 0; d && k < d->modelnum; ++k) {
      get_bone_node_name(b, k);
      const KFORMAT* kf = get_bone_node(b, k);
      const u16* ch = get_bone_node_children(b, k);
      volatile int sum = 0;
      for (int c = 0; ch && c < kf->nbChildren; ++c) sum = sum + ch[c];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = false;
  if (!once) {
    ::mkdir("rom", 0755);
    init_file_manager();
    once = true;
  }
  if (size < 1) return 0;
  const char* path = (data[0] & 1) ? "rom/mot_bone.bin" : "rom/mot_man.bin";
  if (!fixtures::write_file(path, data + 1, size - 1)) return 0;
  init_motion();
  query_all();
  dest_motion();
  return 0;
}
