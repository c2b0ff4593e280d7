// The configuration record as stored: validated, and only a valid one taken.
#include <cstring>

#include "core/config.h"
#include "fuzz_image_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(Configuration)) return 0;
  Configuration c;
  std::memcpy(&c, data, sizeof c);
  init_config();
  if (is_config_validate(&c)) {
    set_config(&c);
    Configuration back;
    get_config(&back);
    if (calc_config_crc(&back) != back.crc) __builtin_trap();
  }
  return 0;
}
