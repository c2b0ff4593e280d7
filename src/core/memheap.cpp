/*
 * Grants or refuses allocation requests by slot number and takes the memory itself from the system
 * allocator. init_heap_manager sets up the slots of kHeapConf, picks the current one and moves the
 * two allocation hooks from the static to the default pair. The slot functions then ask
 * configured, while the current-slot functions test the current number under heap_manager_mutex.
 * Static blocks are tracked in a set under static_mutex, because their payload does not begin
 * where the malloc block does. The reports read the small header rings, which the allocation
 * functions leave alone.
 */
#include "core/memheap.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "core/debug.h"

namespace {

// Room for eight 32-byte headers, which is also the step limit of walk_ring.
constexpr u32 kRingBytes = 256;
constexpr u32 kHeaderBytes = sizeof(mh_header);

// An align of 0 is raised to 32 by init_heap_memory. Slots without a row keep id 0 and count as
// not configured.
const mh_heap_conf kHeapConf[] = {
    {MH_GRP_TEXTURE, 1048576, 0, fourcc("MHTX")},    {MH_GRP_TEMP, 1048576, 0, fourcc("MHTM")},
    {MH_GRP_DEBUG, 65536, 0, fourcc("MHDB")},        {MH_GRP_DEFAULT, 201326592, 0, fourcc("MHDF")},
    {MH_GRP_NEWDELETE, 16777216, 0, fourcc("MHND")},
};

struct HeapWork {
  mh_heap heap[MH_GRP_MAX];
  // Negative means that the current-slot functions refuse to allocate.
  int current = MH_GRP_NONE;
  bool active = false;
  // Stays true after dest_heap_manager, so a late allocation does not bring the manager back to
  // life.
  bool started = false;  // init_heap_manager ran at least once
};
HeapWork memory_heap_work;
std::mutex heap_manager_mutex;

// Blocks of mh_malloc_static. They carry the marker in front of them, but a
// block is known to be marked from this set, never by reading before it.
// Kept for the whole run: blocks may still be freed during static destruction.
std::unordered_set<const void*>* static_blocks() {
  // Built on the first call, so static initialisers of other modules can use it whatever the order
  // they run in. The set is not deleted, so no destructor at exit can take it away.
  static auto* s = new std::unordered_set<const void*>;
  return s;
}
std::mutex static_mutex;
// The prefix keeps the payload at the allocator's alignment; the marker sits
// in its last four bytes, right in front of the payload.
constexpr size_t kStaticPrefix = 16;

// The slot number of an argument: taken modulo 256, then 0..7.
int slot_index(int slot) {
  // The unsigned cast gives negative numbers a defined result: -1 becomes 255 and is refused,
  // while 256 wraps to slot 0.
  int s = int(unsigned(slot) & 0xFFu);
  return s < MH_GRP_MAX ? s : -1;
}

// Modules that allocate before the start-up sequence reaches the heap
// manager (or without it, in tools and tests) start it on first use.
void ensure_started() {
  if (!memory_heap_work.started) init_heap_manager();
}

// The slot's heap, or null when the number is out of range, the slot has no configuration or the
// manager has been shut down.
mh_heap* configured(int slot) {
  ensure_started();
  int s = slot_index(slot);
  if (s < 0) return nullptr;
  mh_heap* h = &memory_heap_work.heap[s];
  return h->id != 0 && h->start ? h : nullptr;
}

mh_header* header_at(mh_heap* h, u32 off) {
  // The test off > size comes first so that the subtraction cannot wrap. In a 256-byte ring the
  // last accepted offset is 224.
  if (!h->start || off > h->size || h->size - off < kHeaderBytes || off % 4) return nullptr;
  return reinterpret_cast<mh_header*>(h->start + off);
}

void write_header(mh_header* hd, u32 id, u32 size, u16 flag, u32 prev, u32 next, int heap) {
  // Clearing the whole header also zeroes align_shift and nbytes, which have no parameter here.
  std::memset(hd, 0, sizeof *hd);
  hd->id = id;
  hd->size = size;
  hd->flag = flag;
  hd->prev = prev;
  hd->next = next;
  hd->heap = heap;
  hd->magicfence = MH_MAGIC_FENCE;
}

// Walks the ring from the block after the root back to the root; calls fn on
// each header with its offset. Stops at a broken link or after as many steps
// as headers could fit.
template <class F>
void walk_ring(mh_heap* h, F fn) {
  mh_header* root = header_at(h, h->root);
  if (!root) return;
  u32 off = root->next;
  // Without the step limit, links that form a loop bypassing the root would never end. A fresh
  // ring goes from 0 to 32 and back to 0, so fn runs once.
  for (u32 n = 0; off != h->root && n < h->size / kHeaderBytes; ++n) {
    mh_header* hd = header_at(h, off);
    if (!hd) return;
    fn(off, hd);
    off = hd->next;
  }
}

// Fills info from one walk of the ring. The walk leaves out the root and uordblks is arena minus
// the free bytes, so the root header counts as used: a fresh ring gives arena 256, fordblks 224
// and uordblks 32.
void mh_mallinfo_internal(mh_heap* h, mh_info* info) {
  std::memset(info, 0, sizeof *info);
  walk_ring(h, [&](u32, mh_header* hd) {
    if (hd->flag & MH_FLAG_USED) {
      if (hd->flag & MH_FLAG_HANDLE) ++info->usehandles;
      info->rordblks += hd->nbytes;
    } else {
      ++info->ordblks;
      if (hd->size <= h->align) ++info->deadblks;
      if (hd->size > info->maxfree) info->maxfree = hd->size;
      info->fordblks += hd->size;
    }
  });
  info->arena = h->size;
  info->uordblks = info->arena - info->fordblks;
  info->memcount = h->memcount;
  info->handles = h->handle_max;
  info->id = h->id;
}

void* system_alloc_locked(size_t size) {
  ensure_started();
  std::lock_guard<std::mutex> lock(heap_manager_mutex);
  // The current slot only opens or closes the gate; its number has no effect on where the memory
  // comes from.
  if (memory_heap_work.current < 0) return nullptr;
  return std::malloc(size);
}

MhImageLineFunc heap_image_line = nullptr;

double mib(u32 bytes) { return double(bytes) / 1048576.0; }

// Writes the id as four characters, lowest byte first, so 0x41424344 reads "DCBA". Unprintable
// bytes become dots, and out must hold five chars for the ending zero.
void tag_text(u32 id, char out[5]) {
  for (int i = 0; i < 4; ++i) {
    char c = char((id >> (8 * i)) & 0xFF);
    out[i] = (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  out[4] = 0;
}

}  // namespace

// Both hooks have constant initial values, so they already work during static initialisation,
// before init_heap_manager replaces them.
void* (*mh_malloc_func)(size_t) = mh_malloc_static;
void (*mh_free_func)(void*) = mh_free_static;

// Sets up one slot with a two-header ring. A caller that passes mem must provide at least 256
// bytes and keep them alive while the slot is in use; with null the ring is allocated here. If
// that allocation fails, the slot keeps its former contents.
mh_heap* init_heap_memory(int group, void* mem, u32 size, u32 align, u32 id) {
  int s = slot_index(group);
  if (s < 0) return nullptr;
  (void)size;  // the configured size is recorded in the table only
  mh_heap* h = &memory_heap_work.heap[s];
  u8* ring = static_cast<u8*>(mem ? mem : std::malloc(kRingBytes));
  if (!ring) return nullptr;
  std::memset(h, 0, sizeof *h);
  h->id = id;
  h->align = align < 32 ? 32 : align;
  h->group = s;
  h->start = ring;
  h->root = 0;
  h->size = kRingBytes;
  // A ring taken here belongs to the slot and goes back at shut-down.
  h->flag = mem ? 0u : 1u;
  mh_header* root = header_at(h, 0);
  mh_header* rest = header_at(h, kHeaderBytes);
  if (!root || !rest) return nullptr;
  // The root at offset 0 and the free block at 32 point at each other in both directions, which
  // closes the ring. The free block's size of 224 includes its own header.
  write_header(root, fourcc("ROOT"), kHeaderBytes, MH_FLAG_ROOT, kHeaderBytes, kHeaderBytes, s);
  write_header(rest, 0, kRingBytes - kHeaderBytes, 0, 0, 0, s);
  return h;
}

void init_heap_manager() {
  // Must be set before configured is called below: that goes through ensure_started, which would
  // otherwise call this function again without end.
  memory_heap_work.started = true;
  // A restart has to free the old rings before the memset wipes the pointers to them.
  if (memory_heap_work.active) dest_heap_manager();
  std::memset(memory_heap_work.heap, 0, sizeof memory_heap_work.heap);
  for (const mh_heap_conf& c : kHeapConf) init_heap_memory(c.group, nullptr, c.size, c.align, c.id);
  // If the default slot got no ring, the current slot stays MH_GRP_NONE and the current-slot
  // functions return null.
  memory_heap_work.current = configured(MH_GRP_DEFAULT) ? MH_GRP_DEFAULT : MH_GRP_NONE;
  mh_malloc_func = mh_malloc_default;
  mh_free_func = mh_free_default;
  memory_heap_work.active = true;
}

// Frees the rings the slots own and closes all slots. Blocks already handed out are not released,
// and the hooks stay on the default pair, whose allocation then returns null because no slot is
// current.
void dest_heap_manager() {
  memory_heap_work.active = false;
  for (mh_heap& h : memory_heap_work.heap) {
    if (!h.id) continue;
    h.id = 0;
    if (h.flag & 1u) {
      std::free(h.start);
      h.start = nullptr;
    }
  }
  memory_heap_work.current = MH_GRP_NONE;
}

bool mh_is_active() { return memory_heap_work.active; }

void* mhMalloc(size_t size, u32, int slot) {
  if (!configured(slot)) return nullptr;
  return std::malloc(size);
}

void* mhMemAlign(size_t, size_t size, u32 tag, int slot) { return mhMalloc(size, tag, slot); }

void* mhCalloc(size_t count, size_t size, u32 tag, int slot) {
  // Refuses a product that would wrap round to a small block. A size of 0 skips the test, which
  // would divide by it.
  if (size && count > SIZE_MAX / size) return nullptr;
  void* p = mhMalloc(count * size, tag, slot);
  if (p) std::memset(p, 0, count * size);
  return p;
}

// For plain malloc blocks only. A block of mh_malloc_static begins 16 bytes before its payload and
// must go through mh_free_static or mh_free_default.
void mhFree(void* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(heap_manager_mutex);
  std::free(p);
}

void* mhRealloc(void* p, size_t size) { return mh_realloc(p, size); }
void* mhExpand(void*, size_t) { return nullptr; }

bool mh_heap_availble(int slot) { return configured(slot) != nullptr; }

// With a null info the result lands in one shared static record, which the next such call
// overwrites.
mh_info* mhHeapInfo(int slot, mh_info* info) {
  static mh_info static_info;
  mh_heap* h = configured(slot);
  if (!h) return nullptr;
  mh_info* out = info ? info : &static_info;
  mh_mallinfo_internal(h, out);
  return out;
}

int mhGarbageCollection(int slot) {
  mh_heap* h = configured(slot);
  // Nothing can move while the handle table is off.
  if (!h || h->handle_max == 0) return 0;
  return 0;
}

void* mh_malloc(size_t size) { return system_alloc_locked(size); }
void* mh_memalign(size_t, size_t size) { return system_alloc_locked(size); }

void* mh_calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  void* p = system_alloc_locked(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void mh_free(void* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(heap_manager_mutex);
  std::free(p);
}

void* mh_expand(void*, size_t) { return nullptr; }

void* mh_realloc(void* p, size_t size) {
  // On failure this returns null and the old block stays valid, so the caller must keep p until it
  // has seen the result.
  if (p) return std::realloc(p, size);
  return system_alloc_locked(size);
}

// Any negative slot makes mh_malloc, mh_calloc and the default hook return null until another slot
// is set.
void mh_set_current_heap(int slot) {
  ensure_started();
  std::lock_guard<std::mutex> lock(heap_manager_mutex);
  memory_heap_work.current = slot;
}

int mh_get_current_heap() {
  ensure_started();
  std::lock_guard<std::mutex> lock(heap_manager_mutex);
  return memory_heap_work.current;
}

u32 mh_get_mem_id() { return 0; }
void mh_set_mem_id(u32) {}

MHHD mhMallocHandle(size_t size, u32 tag, int slot) {
  if (!configured(slot)) return 0;
  void* p = mhMalloc(size, tag, slot);
  if (!p) return 0;
  // No slot has a handle table, so the block goes straight back.
  mhFree(p);
  return 0;
}

MHHD mhMemAlignHandle(size_t, size_t size, u32 tag, int slot) { return mhMallocHandle(size, tag, slot); }

MHHD mhCallocHandle(size_t count, size_t size, u32 tag, int slot) {
  if (size && count > SIZE_MAX / size) return 0;
  return mhMallocHandle(count * size, tag, slot);
}

// No handle is ever issued, so every handle given here is refused.
void mhFreeHandle(MHHD) {}
void* mhReallocHandle(MHHD, size_t) { return nullptr; }
void* mhExpandHandle(MHHD, size_t) { return nullptr; }
void mhLockHandle(MHHD) {}
void mhSetCallbackHandle(MHHD, MHCB) {}
void* mhDerefHandle(MHHD) { return nullptr; }
size_t mhUsableSizeHandle(MHHD) { return 0; }

size_t mhUsableSize(void* p) { return mh_malloc_usable_size(p); }

// For a static block the system is asked about its real start, and the prefix is taken off the
// answer: 40 usable bytes there leave 24 for the caller. The result can be larger than the size
// once requested.
size_t mh_malloc_usable_size(void* p) {
  if (!p) return 0;
  std::lock_guard<std::mutex> lock(static_mutex);
  if (static_blocks()->count(p))
    return malloc_usable_size(static_cast<u8*>(p) - kStaticPrefix) - kStaticPrefix;
  return malloc_usable_size(p);
}

void* mh_malloc_static(size_t n) {
  // Keeps n + 16 from wrapping to a tiny allocation.
  if (n > SIZE_MAX - kStaticPrefix) return nullptr;
  u8* raw = static_cast<u8*>(std::malloc(n + kStaticPrefix));
  if (!raw) return nullptr;
  std::memset(raw, 0, kStaticPrefix);
  // Bytes 0 to 11 of the prefix are zero, 12 to 15 hold the marker and the payload begins at 16.
  std::memcpy(raw + kStaticPrefix - 4, "KZRM", 4);
  u8* p = raw + kStaticPrefix;
  std::lock_guard<std::mutex> lock(static_mutex);
  try {
    static_blocks()->insert(p);
  } catch (const std::bad_alloc&) {
    // A block missing from the set would later be freed at the wrong address, so it is given back
    // instead of handed out.
    std::free(raw);
    return nullptr;
  }
  return p;
}

void mh_free_static(void* p) {
  if (!p) return;
  {
    std::lock_guard<std::mutex> lock(static_mutex);
    auto* s = static_blocks();
    auto it = s->find(p);
    if (it != s->end()) {
      // The entry has to go along with the block. Were it left behind, a later plain block at the
      // same address would be taken for a static one and freed 16 bytes too early.
      s->erase(it);
      std::free(static_cast<u8*>(p) - kStaticPrefix);
      return;
    }
  }
  // An unmarked block is released only while the manager is active; otherwise it is left as it is.
  if (memory_heap_work.active) std::free(p);
}

void* mh_malloc_default(size_t n) {
  ensure_started();
  std::lock_guard<std::mutex> lock(heap_manager_mutex);
  if (memory_heap_work.current < 0) return nullptr;
  int saved = memory_heap_work.current;
  // The slot is switched and restored under one lock, so mh_get_current_heap in another thread
  // does not see the temporary value.
  memory_heap_work.current = MH_GRP_NEWDELETE;
  void* p = std::malloc(n);
  memory_heap_work.current = saved;
  return p;
}

void mh_free_default(void* p) {
  if (!p) return;
  bool marked;
  {
    // This lock ends with the inner block because mh_free_static takes the same mutex, and locking
    // it twice in one thread would hang.
    std::lock_guard<std::mutex> lock(static_mutex);
    marked = static_blocks()->count(p) != 0;
  }
  if (marked) {
    mh_free_static(p);
    return;
  }
  std::lock_guard<std::mutex> lock(heap_manager_mutex);
  std::free(p);
}

void mh_trace_heap_info(int slot) {
  mh_heap* h = configured(slot);
  if (!h) return;
  mh_info in;
  mh_mallinfo_internal(h, &in);
  char tag[5];
  tag_text(h->id, tag);
  db_tracef("-- HEAP(%d) [%4s] --\n", h->group, tag);
  db_tracef("ARENA:%08X(%5.1f)\n", in.arena, mib(in.arena));
  db_tracef("FREE :%08X(%5.1f)  ", in.fordblks, mib(in.fordblks));
  db_tracef("MAX  :%08X(%5.1f)\n", in.maxfree, mib(in.maxfree));
  db_tracef("USED :%08X(%5.1f)  ", in.uordblks, mib(in.uordblks));
  db_tracef("REAL :%08X(%5.1f)\n", in.rordblks, mib(in.rordblks));
  db_tracef("FLAGM:%-8d  ", int(in.ordblks - in.deadblks));
  db_tracef("MEMCT:%-8d\n", int(in.memcount));
  // A fresh ring shows 32 of 256 bytes, 12.5%. The test on arena avoids a division by zero.
  db_tracef("RATIO:%.1f%%\n", in.arena ? double(in.uordblks) / in.arena * 100.0 : 0.0);
}

static void show_heap_map_internal(mh_heap* h) {
  db_tracef(" IDX   ADDR    ID    SIZE     (ALLOC:BYTES)    ATTR  \n");
  db_tracef("------------------ (START) --------------------------\n");
  int idx = 0;
  walk_ring(h, [&](u32 off, mh_header* hd) {
    // Only the low 32 bits of the address are kept, to fit the eight-digit column.
    u32 addr = u32(uintptr_t(h->start) + off);
    if (hd->flag & MH_FLAG_USED) {
      char tag[5];
      if (hd->id)
        tag_text(hd->id, tag);
      else
        std::memcpy(tag, "....", 5);
      db_tracef("%04d %08x ", idx, addr);
      db_tracef("%4s ", tag);
      db_tracef("%08x(%08x:%08x)", hd->size, addr + kHeaderBytes, hd->nbytes);
      db_tracef("%2d", int(hd->align_shift));
      db_tracef("%c", (hd->flag & MH_FLAG_LOCKED) ? 'L' : '.');
      db_tracef("%c", (hd->flag & MH_FLAG_HANDLE) ? 'H' : '.');
      db_tracef("%c", (hd->flag & MH_FLAG_MARK_S) ? 'S' : '.');
      db_tracef("%c", (hd->flag & MH_FLAG_MARK_X) ? 'X' : '.');
      db_tracef("%c\n", (hd->flag & MH_FLAG_MARK_M) ? 'M' : '.');
    } else {
      db_tracef("%04d %08x      %08x(--------:%08x)", idx, addr, hd->size, hd->size);
      // The stars mark the free blocks that mh_mallinfo_internal counts as deadblks.
      db_tracef("%s\n", hd->size <= h->align ? " **" : "");
    }
    ++idx;
  });
  db_tracef("------------------- (END) ---------------------------\n");
}

void mh_trace_heap_map(int slot) {
  mh_heap* h = configured(slot);
  if (h) show_heap_map_internal(h);
}

void mh_disp_heap_image(int slot, int page) {
  mh_heap* h = configured(slot);
  if (!h) return;
  mh_info in;
  mh_mallinfo_internal(h, &in);
  constexpr u32 kPage = 1u << 20;
  // Rounds up, so a 256-byte ring still has one page and the clamp below ends at page 0.
  int pages = int((h->size + kPage - 1) / kPage);
  if (page < 0) page = 0;
  if (page >= pages) page = pages - 1;
  u32 base = u32(uintptr_t(h->start));
  char tag[5];
  tag_text(h->id, tag);
  db_locate(14, 5);
  db_printf("HEAP: %d %s\n", h->group, tag);
  db_printf("PAGE: %d/%d\n", page, pages);
  db_printf("ADDR: %08X - %08X\n", base, base + h->size);
  db_printf("SIZE: %08X/%08x (%.1f%%)\n", in.fordblks, in.arena,
            in.arena ? double(in.uordblks) / in.arena * 100.0 : 0.0);
  if (!heap_image_line) return;
  // One pixel per 32 bytes, 16 KiB per line, lines 5 pixels apart.
  constexpr u32 kLine = 16u << 10;
  const u64 page_start = u64(page) * kPage;
  auto draw_block = [&](u32 off, const mh_header* hd, u32 color) {
    u64 b0 = off, b1 = u64(off) + hd->size;
    if (b1 <= page_start || b0 >= page_start + kPage) return;
    b0 = (b0 > page_start ? b0 : page_start) - page_start;
    b1 = (b1 < page_start + kPage ? b1 : page_start + kPage) - page_start;
    while (b0 < b1) {
      u64 line = b0 / kLine;
      u64 end = (line + 1) * kLine < b1 ? (line + 1) * kLine : b1;
      float len = float(end - b0) / 32.0f;
      heap_image_line(64.0f + float(b0 % kLine) / 32.0f, 112.0f + float(line) * 5.0f, len, 4.0f, color, 13);
      b0 = end;
    }
  };
  mh_header* root = header_at(h, h->root);
  if (!root) return;
  // Drawn separately because walk_ring starts after the root.
  draw_block(h->root, root, 0xFF0000FFu);
  walk_ring(h, [&](u32 off, mh_header* hd) {
    // The free block that links back to the root, the last in the ring, has a colour of its own.
    u32 color = (hd->flag & MH_FLAG_USED) ? 0xFFFF0000u : hd->next == h->root ? 0xFF00FFFFu : 0xFF00FF00u;
    draw_block(off, hd, color);
  });
}

// Null turns the image off again and leaves the text of mh_disp_heap_image.
void mh_set_heap_image_line(MhImageLineFunc fn) { heap_image_line = fn; }
