// Archives, whole and index-only: header and index checks, then every member
// read (inflated where packed) and freed.
#include <cstdio>

#include "core/file.h"
#include "core/filearc.h"
#include "core/memheap.h"
#include "fuzz_image_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = false;
  if (!once) {
    init_heap_manager();
    init_file_manager();
    once = true;
  }
  const char* name = "fuzz_archive.bin";
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int mode : {0, 1}) {
    FileArc arc;
    if (!arc.init(name, mode)) continue;
    const int n = arc.file_num();
    for (int i = 0; i < n && i < 16; ++i) arc.free(arc.load(i));
    arc.dest();
  }
  return 0;
}
