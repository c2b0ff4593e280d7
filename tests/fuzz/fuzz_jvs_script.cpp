// Feeds text to the JVS stand-in's input script parser and plays an accepted
// script through a few hundred switch reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/jvsboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::JvsBus bus;
  bus.set_node_count(1);
  std::string err;
  if (!bus.load_script(std::string(reinterpret_cast<const char*>(data), size), &err)) return 0;
  for (int f = 0; f < 300; ++f) {
    ++bus.script_frame;
    bus.run_script();
  }
  return 0;
}
