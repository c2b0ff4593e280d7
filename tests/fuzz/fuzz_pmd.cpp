// The path-motion file check from fuzzed images; every accepted path is then
// evaluated, so an offset that escaped the check reads outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera/pathmot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buf(data, data + size);  // aligned copy
  std::vector<PathMotionView> views;
  if (!check_path_motion_image(buf.data(), buf.size(), &views)) return 0;
  for (const PathMotionView& v : views) {
    volatile float sum = 0;
    for (const FCDATA& c : v.fc) sum = sum + calc_fc_spline(&c, 0.5f);
    volatile char first = v.name[0];
    (void)first;
  }
  return 0;
}
