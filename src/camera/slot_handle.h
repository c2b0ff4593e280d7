// Checked handles of the motion pools: the slot in bits 0..7 and the slot's
// generation above it, so that a handle kept after its slot was closed and
// reopened is refused.
#pragma once
#include "core/types.h"

inline int make_slot_handle(int slot, u32 gen) { return int((gen & 0x7FFFFF) << 8) | slot; }

// The generation for a slot's next opening; never 0.
inline u32 next_slot_generation(u32 gen) {
  gen = (gen + 1) & 0x7FFFFF;
  return gen ? gen : 1;
}

// The open record a handle names, or null.
template <class T>
T* find_slot_handle(T* pool, int count, int handle) {
  if (handle < 0 || !pool) return nullptr;
  int slot = handle & 0xFF;
  if (slot >= count) return nullptr;
  T* r = &pool[slot];
  return r->flag.open && make_slot_handle(slot, r->generation) == handle ? r : nullptr;
}
