// Heap manager: tagged allocations by heap slot.
//
// Every configured slot hands its allocations to the system allocator; the tag
// is carried for bookkeeping only. Each slot keeps a small ring of block
// headers that the statistics and the debug views read.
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

// Block header flags.
enum : u16 {
  MH_FLAG_USED = 0x1,
  MH_FLAG_ROOT = 0x2,
  MH_FLAG_MARK_S = 0x4,
  MH_FLAG_MARK_X = 0x8,
  MH_FLAG_MARK_M = 0x10,
  MH_FLAG_LOCKED = 0x40,
  MH_FLAG_HANDLE = 0x80,
  MH_FLAG_FIXED = 0x400,
};

constexpr u32 MH_MAGIC_FENCE = 0x207FCD2E;

struct mh_heap_conf {
  int group;
  u32 size;
  u32 align;
  u32 id;
};

// A block header of a slot's ring. Links are byte offsets into the slot's
// ring memory so that the header keeps its 32 bytes on every build.
struct mh_header {
  u32 id;
  u32 size;
  u16 flag;
  i16 align_shift;
  u32 prev;
  u32 next;
  i32 heap;
  u32 nbytes;
  u32 magicfence;
};
static_assert(sizeof(mh_header) == 32, "ring headers are 32 bytes");

// A movable block's handle: a checked slot + generation value (0 = none).
typedef u32 MHHD;
typedef void (*MHCB)(MHHD handle, long moved);

struct mh_handle {
  void* masterpointer;
  u32 next;
  i32 heap;
  MHCB callback;
  u16 gen;
};

struct mh_heap {
  u8* start;
  u32 size;
  u32 root;  // offset of the root header in start
  u32 memcount;
  u32 align;
  u32 handle_max;
  mh_handle* handle_work;
  u32 handle_free;
  u32 handle_head;
  u32 id;
  i32 group;
  u32 flag;  // bit 0: the ring memory belongs to the slot
};

struct mh_info {
  u32 arena;
  u32 ordblks;
  u32 deadblks;
  u32 uordblks;
  u32 fordblks;
  u32 rordblks;
  u32 maxfree;
  u32 memcount;
  u32 handles;
  u32 usehandles;
  u32 id;
};

// Life cycle.
void init_heap_manager();
void dest_heap_manager();
bool mh_is_active();
mh_heap* init_heap_memory(int group, void* mem, u32 size, u32 align, u32 id);

// Slot allocation.
void* mhMalloc(size_t size, u32 tag, int slot);
void* mhMemAlign(size_t align, size_t size, u32 tag, int slot);
void* mhCalloc(size_t count, size_t size, u32 tag, int slot);
void mhFree(void* p);
void* mhRealloc(void* p, size_t size);
void* mhExpand(void* p, size_t size);
bool mh_heap_availble(int slot);
mh_info* mhHeapInfo(int slot, mh_info* info);
int mhGarbageCollection(int slot);

// Current-slot allocation.
void* mh_malloc(size_t size);
void* mh_memalign(size_t align, size_t size);
void* mh_calloc(size_t count, size_t size);
void mh_free(void* p);
void* mh_expand(void* p, size_t size);
void* mh_realloc(void* p, size_t size);
void mh_set_current_heap(int slot);
int mh_get_current_heap();
u32 mh_get_mem_id();
void mh_set_mem_id(u32 id);

// Movable blocks. The handle table is off in every slot, so these give 0.
MHHD mhMallocHandle(size_t size, u32 tag, int slot);
MHHD mhMemAlignHandle(size_t align, size_t size, u32 tag, int slot);
MHHD mhCallocHandle(size_t count, size_t size, u32 tag, int slot);
void mhFreeHandle(MHHD h);
void* mhReallocHandle(MHHD h, size_t size);
void* mhExpandHandle(MHHD h, size_t size);
void mhLockHandle(MHHD h);
void mhSetCallbackHandle(MHHD h, MHCB cb);
void* mhDerefHandle(MHHD h);
size_t mhUsableSizeHandle(MHHD h);
// Usable bytes of a block from the system allocator (0 for null).
size_t mhUsableSize(void* p);
size_t mh_malloc_usable_size(void* p);

// Marked static blocks and the allocation hooks.
void* mh_malloc_static(size_t n);
void mh_free_static(void* p);
void* mh_malloc_default(size_t n);
void mh_free_default(void* p);
extern void* (*mh_malloc_func)(size_t);
extern void (*mh_free_func)(void*);

// Debug views.
void mh_trace_heap_info(int slot);
void mh_trace_heap_map(int slot);
void mh_disp_heap_image(int slot, int page);
// Draws one line of the heap image (x, y of its left end, length and width in
// pixels, colour, sprite priority); installed by the sprite layer.
typedef void (*MhImageLineFunc)(float x, float y, float length, float width, u32 color, int prio);
void mh_set_heap_image_line(MhImageLineFunc fn);
