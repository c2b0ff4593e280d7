#include "core/memheap.h"

#include <cstdlib>
#include <cstring>

// Slots 0..4 are configured; allocation goes to the system allocator.
static bool slot_configured(int slot) {
  slot %= 256;
  return slot >= 0 && slot <= 4;
}

void init_heap_manager() {}
void dest_heap_manager() {}

void* mhMalloc(size_t size, u32, int slot) {
  if (!slot_configured(slot)) return nullptr;
  return std::malloc(size);
}

void* mhCalloc(size_t count, size_t size, u32 tag, int slot) {
  if (size && count > SIZE_MAX / size) return nullptr;
  void* p = mhMalloc(count * size, tag, slot);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void mhFree(void* p) {
  if (p) std::free(p);
}
