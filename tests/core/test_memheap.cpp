/*
 * Checks the slot-based heap manager through its public calls. The manager is state shared by the
 * whole program, so the fixture initialises it before and after each test, and a test may destroy
 * it, change the current slot or add a ring without upsetting the next one. Blocks come from the
 * system allocator while the rings only carry bookkeeping, so the tests look at returned pointers
 * and ring records separately. The views of a ring are observed through a line callback, which has
 * to be cleared again after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memheap.h"

namespace {

class Heap : public ::testing::Test {
 protected:
  void SetUp() override { init_heap_manager(); }
  // Leave the manager running for the other tests of this binary.
  void TearDown() override { init_heap_manager(); }
};

TEST_F(Heap, OnlyTheFiveConfiguredSlotsAllocate) {
  struct Case {
    int slot;
    bool available;
  };
  // The expected results follow the slot number modulo 256: 256 acts as slot 0, 256 + 5 as slot 5
  // and 512 + 4 as slot 4, while -1 becomes 255, which is not configured.
  const Case cases[] = {{0, true},   {1, true},        {2, true},      {3, true},  {4, true},
                        {5, false},  {6, false},       {7, false},     {8, false}, {-1, false},
                        {256, true}, {256 + 5, false}, {512 + 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(mh_heap_availble(c.slot), c.available);
    void* p = mhMalloc(100, fourcc("TEST"), c.slot);
    EXPECT_EQ(p != nullptr, c.available);
    // Writing the whole block exposes a short allocation under a sanitizer. It also dirties the
    // memory, which the mhCalloc below may get back and then has to clear.
    if (p) std::memset(p, 0xAB, 100);
    mhFree(p);
    void* q = mhCalloc(10, 10, fourcc("TEST"), c.slot);
    EXPECT_EQ(q != nullptr, c.available);
    for (int i = 0; q && i < 100; ++i) ASSERT_EQ(static_cast<u8*>(q)[i], 0);
    mhFree(q);
    EXPECT_EQ(mhHeapInfo(c.slot, nullptr) != nullptr, c.available);
  }
}

TEST_F(Heap, CallocRefusesACountTimesSizeThatOverflows) {
  // The product is about twice what size_t can hold. Slot 0 is available, so the null result comes
  // from the size and not from the slot.
  EXPECT_EQ(mhCalloc(SIZE_MAX / 2, 4, fourcc("TEST"), 0), nullptr);
  EXPECT_EQ(mh_calloc(SIZE_MAX / 2, 4), nullptr);
}

TEST_F(Heap, InformationOfAFreshRing) {
  struct Case {
    int slot;
    const char* id;
  };
  const Case cases[] = {{0, "MHDF"}, {1, "MHTX"}, {2, "MHTM"}, {3, "MHDB"}, {4, "MHND"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    mh_info* in = mhHeapInfo(c.slot, nullptr);
    ASSERT_NE(in, nullptr);
    // The 256 bytes of the ring split into a 32-byte root header, counted as used, and one free
    // block of 224 bytes.
    EXPECT_EQ(in->arena, 256u);
    EXPECT_EQ(in->fordblks, 224u);
    EXPECT_EQ(in->uordblks, 32u);
    EXPECT_EQ(in->ordblks, 1u);
    EXPECT_EQ(in->deadblks, 0u);
    EXPECT_EQ(in->maxfree, 224u);
    EXPECT_EQ(in->rordblks, 0u);
    EXPECT_EQ(in->memcount, 0u);
    EXPECT_EQ(in->handles, 0u);
    EXPECT_EQ(in->usehandles, 0u);
    EXPECT_EQ(in->id, fourcc(c.id[0], c.id[1], c.id[2], c.id[3]));
  }
}

TEST_F(Heap, InformationGoesToTheGivenRecordOrTheStaticOne) {
  mh_info mine;
  // The 0xFF fill makes sure that the arena and id checked below were written by the call.
  std::memset(&mine, 0xFF, sizeof mine);
  mh_info* st = mhHeapInfo(0, nullptr);
  EXPECT_EQ(mhHeapInfo(0, &mine), &mine);
  EXPECT_NE(st, &mine);
  // Without a record of its own a caller gets the same static one each time, so a later call
  // overwrites what an earlier one reported.
  EXPECT_EQ(mhHeapInfo(0, nullptr), st);
  EXPECT_EQ(mine.arena, 256u);
  EXPECT_EQ(mine.id, fourcc("MHDF"));
  // Allocations do not show in the ring: they belong to the system allocator.
  void* p = mhMalloc(4096, fourcc("TEST"), 0);
  EXPECT_EQ(mhHeapInfo(0, &mine)->fordblks, 224u);
  mhFree(p);
}

TEST_F(Heap, AnAlignedRingOfOwnMemoryCountsADeadBlock) {
  // A ring in caller memory with an alignment above the free block's size.
  alignas(8) static u8 mem[256];
  mh_heap* h = init_heap_memory(6, mem, 4096, 256, fourcc("MHX6"));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->align, 256u);
  mh_info in;
  ASSERT_NE(mhHeapInfo(6, &in), nullptr);
  // The free block is smaller than the 256-byte alignment, so it is counted both as a free block
  // and as a dead one.
  EXPECT_EQ(in.ordblks, 1u);
  EXPECT_EQ(in.deadblks, 1u);
  // Initialising the slot again replaces its ring, and an alignment of 0 falls back to 32.
  EXPECT_EQ(init_heap_memory(6, mem, 0, 0, fourcc("MHX6"))->align, 32u);
  // Destroying the manager also drops slot 6, which was set up by hand here and which
  // OnlyTheFiveConfiguredSlotsAllocate expects to be unavailable.
  dest_heap_manager();
  EXPECT_FALSE(mh_heap_availble(6));
}

TEST_F(Heap, DestroyedManagerConfiguresNothing) {
  EXPECT_TRUE(mh_is_active());
  dest_heap_manager();
  EXPECT_FALSE(mh_is_active());
  for (int s = 0; s < MH_GRP_MAX; ++s) EXPECT_EQ(mhMalloc(8, fourcc("TEST"), s), nullptr);
  EXPECT_EQ(mhHeapInfo(0, nullptr), nullptr);
}

TEST_F(Heap, CurrentSlotAllocation) {
  EXPECT_EQ(mh_get_current_heap(), 0);
  void* p = mh_malloc(64);
  ASSERT_NE(p, nullptr);
  p = mh_realloc(p, 4096);
  ASSERT_NE(p, nullptr);
  mh_free(p);
  u8* z = static_cast<u8*>(mh_calloc(16, 4));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(z[i], 0);
  mh_free(z);
  // With no current slot, the calls that take no slot argument return null. That includes
  // mh_malloc_default, although it allocates from slot 4.
  mh_set_current_heap(MH_GRP_NONE);
  EXPECT_EQ(mh_malloc(64), nullptr);
  EXPECT_EQ(mh_memalign(16, 64), nullptr);
  EXPECT_EQ(mh_calloc(1, 64), nullptr);
  EXPECT_EQ(mh_realloc(nullptr, 64), nullptr);
  EXPECT_EQ(mh_malloc_default(64), nullptr);
  // Slot 2 differs from the initial slot 0 and from slot 4, so a current slot that was not put
  // back would show below.
  mh_set_current_heap(2);
  EXPECT_EQ(mh_get_current_heap(), 2);
  void* d = mh_malloc_default(64);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(mh_get_current_heap(), 2);  // restored after the slot-4 allocation
  mh_free_default(d);
}

TEST_F(Heap, FreeingNullIsIgnored) {
  mhFree(nullptr);
  mh_free(nullptr);
  mh_free_static(nullptr);
  mh_free_default(nullptr);
  mhFreeHandle(0);
  for (int s = 0; s < 8; ++s) {
    if (!mh_heap_availble(s)) continue;
    SCOPED_TRACE(s);
    // Two separate records are needed: with null both calls would return the static one, and the
    // comparison would be of a record with itself.
    mh_info before{}, after{};
    ASSERT_NE(mhHeapInfo(s, &before), nullptr);
    mhFree(nullptr);
    mhFreeHandle(0);
    ASSERT_NE(mhHeapInfo(s, &after), nullptr);
    EXPECT_EQ(after.uordblks, before.uordblks);
    EXPECT_EQ(after.fordblks, before.fordblks);
    EXPECT_EQ(after.memcount, before.memcount);
    EXPECT_EQ(after.usehandles, before.usehandles);
  }
}

TEST_F(Heap, HandleAllocatorIsOff) {
  // Under LeakSanitizer a block kept by these would be reported.
  EXPECT_EQ(mhMallocHandle(128, fourcc("TEST"), 0), 0u);
  EXPECT_EQ(mhMemAlignHandle(64, 128, fourcc("TEST"), 1), 0u);
  EXPECT_EQ(mhCallocHandle(4, 32, fourcc("TEST"), 2), 0u);
  EXPECT_EQ(mhMallocHandle(128, fourcc("TEST"), 5), 0u);
  EXPECT_EQ(mhReallocHandle(0, 64), nullptr);
  EXPECT_EQ(mhExpandHandle(0, 64), nullptr);
  EXPECT_EQ(mhDerefHandle(0x10001), nullptr);
  EXPECT_EQ(mhUsableSizeHandle(0x10001), 0u);
  EXPECT_EQ(mhGarbageCollection(0), 0);
  EXPECT_EQ(mhGarbageCollection(5), 0);
  EXPECT_EQ(mhHeapInfo(0, nullptr)->usehandles, 0u);
}

TEST_F(Heap, BlocksNeverGrowInPlace) {
  void* p = mhMalloc(32, fourcc("TEST"), 0);
  // A refused expansion leaves the block valid, which is why p can still go to mhRealloc.
  EXPECT_EQ(mhExpand(p, 64), nullptr);
  EXPECT_EQ(mh_expand(p, 64), nullptr);
  p = mhRealloc(p, 1 << 16);
  ASSERT_NE(p, nullptr);
  static_cast<u8*>(p)[(1 << 16) - 1] = 1;
  mhFree(p);
}

TEST_F(Heap, UsableSizeComesFromTheAllocator) {
  // Small blocks sit right behind other blocks' memory; nothing in front of
  // them may be read (AddressSanitizer checks that here).
  const size_t sizes[] = {1, 7, 24, 100, 4096, 100000};
  for (size_t n : sizes) {
    SCOPED_TRACE(n);
    void* p = mhMalloc(n, fourcc("TEST"), 0);
    ASSERT_NE(p, nullptr);
    // The allocator may round a request up, so the usable size is only bounded from below.
    EXPECT_GE(mhUsableSize(p), n);
    EXPECT_EQ(mh_malloc_usable_size(p), mhUsableSize(p));
    mhFree(p);
  }
  EXPECT_EQ(mhUsableSize(nullptr), 0u);
}

TEST_F(Heap, StaticBlocksAreMarkedAndAligned) {
  for (size_t n : {size_t(0), size_t(1), size_t(13), size_t(1000)}) {
    SCOPED_TRACE(n);
    u8* p = static_cast<u8*>(mh_malloc_static(n));
    ASSERT_NE(p, nullptr);
    // The four-byte mark sits directly in front of the returned pointer. The pointer must still
    // have full alignment, so the space in front of it is larger than the mark alone.
    EXPECT_EQ(std::memcmp(p - 4, "KZRM", 4), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    EXPECT_GE(mh_malloc_usable_size(p), n);
    if (n) std::memset(p, 0x5A, n);
    mh_free_static(p);
  }
  // The default hooks free marked and plain blocks alike.
  EXPECT_EQ(mh_malloc_func, &mh_malloc_default);
  EXPECT_EQ(mh_free_func, &mh_free_default);
  mh_free_func(mh_malloc_static(10));
  mh_free_func(mh_malloc_func(10));
  // A plain block is freed whole while the manager is active (nothing in
  // front of it is read to tell).
  mh_free_static(std::malloc(32));
}

TEST_F(Heap, DebugViewsOfAnyRingAreSafe) {
  // This first round runs with no line callback set, so the views must cope with having nowhere to
  // draw.
  for (int s = -1; s <= 8; ++s) {
    mh_trace_heap_info(s);
    mh_trace_heap_map(s);
    mh_disp_heap_image(s, 0);
    mh_disp_heap_image(s, 99);
  }
  // The views only look: a configured heap is drawn (page 99 clamps to its
  // last page) and left as it was; any other ring draws nothing.
  static int lines;
  // The lambda captures nothing, so the counter it raises has to be static.
  mh_set_heap_image_line([](float, float, float, float, u32, int) { ++lines; });
  for (int s = -1; s <= 8; ++s) {
    SCOPED_TRACE(s);
    const bool configured = s >= 0 && mh_heap_availble(s);
    mh_info before{}, after{};
    if (configured) ASSERT_NE(mhHeapInfo(s, &before), nullptr);
    for (int page : {0, 99}) {
      lines = 0;
      mh_trace_heap_info(s);
      mh_trace_heap_map(s);
      mh_disp_heap_image(s, page);
      if (configured) {
        EXPECT_GT(lines, 0) << page;
      } else {
        EXPECT_EQ(lines, 0) << page;
      }
    }
    if (!configured) continue;
    ASSERT_NE(mhHeapInfo(s, &after), nullptr);
    EXPECT_EQ(after.uordblks, before.uordblks);
    EXPECT_EQ(after.fordblks, before.fordblks);
    EXPECT_EQ(after.memcount, before.memcount);
  }
  mh_set_heap_image_line(nullptr);
}

}  // namespace

namespace {

struct Line {
  float x, y, len, width;
  u32 color;
  int prio;
};
// Filled by a lambda without captures, hence at namespace scope. The test clears it before each
// drawing.
std::vector<Line> lines;

TEST_F(Heap, HeapImageOfAFreshRing) {
  lines.clear();
  mh_set_heap_image_line([](float x, float y, float len, float w, u32 c, int prio) {
    lines.push_back({x, y, len, w, c, prio});
  });
  // The ring fits on one page, so pages 5 and -2 are clamped to page 0 and give the same picture.
  for (int page : {0, 5, -2}) {
    SCOPED_TRACE(page);
    lines.clear();
    mh_disp_heap_image(0, page);
    // The root header (32 bytes, one pixel), then the free block of 224 bytes,
    // the last one before the root.
    ASSERT_EQ(lines.size(), 2u);
    // One pixel stands for 32 bytes: the header takes x = 64, and the free block starts at 65 and
    // is 224 / 32 = 7 long.
    EXPECT_EQ(lines[0].x, 64.0f);
    EXPECT_EQ(lines[0].y, 112.0f);
    EXPECT_EQ(lines[0].len, 1.0f);
    EXPECT_EQ(lines[0].color, 0xFF0000FFu);
    EXPECT_EQ(lines[1].x, 65.0f);
    EXPECT_EQ(lines[1].len, 7.0f);
    EXPECT_EQ(lines[1].color, 0xFF00FFFFu);
    EXPECT_EQ(lines[1].width, 4.0f);
    EXPECT_EQ(lines[1].prio, 13);
  }
  lines.clear();
  mh_disp_heap_image(5, 0);
  EXPECT_TRUE(lines.empty());
  mh_set_heap_image_line(nullptr);
}

}  // namespace
