// Layout set files: scenes, layers, items and curves checked in one pass.
#include "fuzz_image_checks.h"
#include "render/aetctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = fuzz_copy(data, size);
  check_aetset_image(image.data(), image.size());
  return 0;
}
