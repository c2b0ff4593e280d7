#include "core/prjutil.h"

#include <zlib.h>

void init_prjutil() {}

u32 calc_crc32(const void* buf, int len) {
  if (!buf || len <= 0) return 0xFFFFFFFFu;
  return ~u32(crc32(0L, static_cast<const Bytef*>(buf), uInt(len)));
}
