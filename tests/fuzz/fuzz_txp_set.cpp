// Texture sets (TXP and the older layout): every record checked before upload.
#include "fuzz_image_checks.h"
#include "render/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = fuzz_copy(data, size);
  check_texture_set(image.data(), image.size());
  return 0;
}
