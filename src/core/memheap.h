// Heap manager: tagged allocations by heap slot.
#pragma once
#include "core/types.h"

enum tag_MH_MEM_GROUP {
  MH_GRP_NONE = -1,
  MH_GRP_DEFAULT = 0,
  MH_GRP_TEXTURE = 1,
  MH_GRP_TEMP = 2,
  MH_GRP_DEBUG = 3,
  MH_GRP_NEWDELETE = 4,
  MH_GRP_RESERVE5 = 5,
  MH_GRP_RESERVE6 = 6,
  MH_GRP_RESERVE7 = 7,
  MH_GRP_MAX = 8,
};

void init_heap_manager();
void dest_heap_manager();
void* mhMalloc(size_t size, u32 tag, int slot);
void* mhCalloc(size_t count, size_t size, u32 tag, int slot);
void mhFree(void* p);
