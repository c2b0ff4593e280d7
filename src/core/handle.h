// Checked handles: slot index + generation in one 32-bit value, so a handle
// kept after its object was freed is refused instead of dereferenced.
#pragma once
#include "core/types.h"

namespace prj {

// 0 is never a valid handle. Generations start at 1 and skip 0 on wrap.
struct SlotHandle {
  static constexpr u32 kSlotBits = 16;
  static u32 make(u32 slot, u16 gen) { return (u32(gen) << kSlotBits) | (slot & 0xFFFF); }
  static u32 slot(u32 h) { return h & 0xFFFF; }
  static u16 gen(u32 h) { return u16(h >> kSlotBits); }
  static u16 next_gen(u16 g) { return u16(g + 1) == 0 ? 1 : u16(g + 1); }
};

}  // namespace prj
