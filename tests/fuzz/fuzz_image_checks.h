// The loaders' image checks from fuzzed bytes, one target per data format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A copy in its own buffer, so the sanitizer sees every byte past the end.
inline std::vector<uint8_t> fuzz_copy(const uint8_t* data, size_t size) {
  return std::vector<uint8_t>(data, data + size);
}
