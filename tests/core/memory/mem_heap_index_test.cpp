#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/memory/mem_heap.hpp"
#include "platform/os/vmem.hpp"

namespace {

constexpr size_t kIndexMiB = 1024 * 1024;

// The page-state counts of every tracked page, read back through PageState.
struct Counts {
  int committed = 0;
  int inUse = 0;
};
Counts CountStates(const MemHeap& heap) {
  Counts c;
  const size_t page = heap.PageSize();
  for (int r = 0; r < heap.RegionCount(); ++r) {
    const VirtualMemoryRegion& region = heap.Region(r);
    for (int p = 0; p < region.map.Pages(); ++p) {
      const uint8_t s = heap.PageState(region.base + static_cast<size_t>(p) * page);
      if (!(s & kPageHeap)) continue;
      if (s & kPageCommitted) ++c.committed;
      if ((s & kPageInUse) && !(s & kPageCommitting)) ++c.inUse;
    }
  }
  return c;
}

// Over a long random sequence of allocations and frees of mixed sizes and alignments, spread
// over three regions, the free-page bits find exactly the run that a plain scan of the state
// bytes finds, AllocPages hands out that run, and the batched decommits keep the counters equal
// to the page states.
TEST(MemHeapIndex, BitmapSearchChoosesTheRunOfAPlainScan) {
  MemHeap* heap = new MemHeapLocked("Index", 40 * kIndexMiB, 16, nullptr);
  heap->AddRef();
  const size_t p = heap->PageSize();
  const size_t granularity = platform::AllocationGranularity();
  const size_t alignments[] = {p, p, p, 2 * p, 4 * p, 8 * p, granularity};

  std::mt19937 random(20240611u);
  struct Block {
    void* address;
    size_t size;
  };
  std::vector<Block> live;
  int checks = 0;
  for (int step = 0; step < 6000; ++step) {
    const bool alloc = live.empty() || (live.size() < 90 && random() % 100 < 55);
    if (alloc) {
      const size_t pages = random() % 100 < 75 ? 1 + random() % 8 : 16 + random() % 400;
      const size_t size = pages * p - (random() % 2 ? p / 2 : 0);
      const size_t alignment = alignments[random() % std::size(alignments)];
      void* indexed = heap->FindFreeRunAddress(size, alignment, false);
      ASSERT_EQ(indexed, heap->FindFreeRunAddress(size, alignment, true)) << step;
      // Probe other requests too, so that short and aligned runs are compared as well.
      for (size_t probe : {size_t(1), size_t(3), size_t(17)}) {
        ASSERT_EQ(heap->FindFreeRunAddress(probe * p, p, false), heap->FindFreeRunAddress(probe * p, p, true))
            << step;
        ASSERT_EQ(heap->FindFreeRunAddress(probe * p, 4 * p, false),
                  heap->FindFreeRunAddress(probe * p, 4 * p, true))
            << step;
      }
      checks++;
      const int regionsBefore = heap->RegionCount();
      void* block = heap->AllocPages(size, alignment);
      // A new region may be reserved when nothing fitted; otherwise the chosen run is used.
      if (indexed) { EXPECT_EQ(block, indexed) << step; }
      if (!indexed) { EXPECT_TRUE(block == nullptr || heap->RegionCount() > regionsBefore) << step; }
      if (block) live.push_back({block, size});
    } else {
      const size_t i = random() % live.size();
      heap->FreePages(live[i].address, live[i].size);
      live[i] = live.back();
      live.pop_back();
    }
    if (step % 500 == 0) {
      const Counts c = CountStates(*heap);
      ASSERT_EQ(c.committed, heap->CommittedPages()) << step;
      ASSERT_EQ(c.inUse, heap->PagesInUse()) << step;
    }
  }
  EXPECT_GE(heap->RegionCount(), 2);
  EXPECT_GT(checks, 2000);
  for (const Block& b : live) heap->FreePages(b.address, b.size);
  const Counts c = CountStates(*heap);
  EXPECT_EQ(c.committed, heap->CommittedPages());
  EXPECT_EQ(heap->PagesInUse(), 0);
  heap->Release();
}

}  // namespace
