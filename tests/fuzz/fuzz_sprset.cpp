// Sprite set files: the tables and names checked at load.
#include "fuzz_image_checks.h"
#include "render/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = fuzz_copy(data, size);
  check_sprset_image(image.data(), image.size());
  return 0;
}
