// Recorded switch files: loaded as the replay of port 0 and played to the end.
#include <sys/stat.h>

#include <cstdio>

#include "core/file.h"
#include "core/memheap.h"
#include "core/system.h"
#include "fuzz_image_checks.h"
#include "io/switch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = false;
  if (!once) {
    init_heap_manager();
    init_file_manager();
    init_system_work();
    init_switch();
    ::mkdir("debug", 0755);
    once = true;
  }
  std::FILE* f = std::fopen("debug/smpdat.bin", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int frames = start_switch_override();
  for (int i = 0; i <= frames && i < 64; ++i) ctrl_switch();
  finish_switch_override();
  return 0;
}
