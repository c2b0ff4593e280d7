// Object set model images: the loader's checks of every offset, count and size.
#include "fuzz_image_checks.h"
#include "render/objset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = fuzz_copy(data, size);
  objset_check_image(image.data(), image.size());
  return 0;
}
