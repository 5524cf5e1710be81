#include "core/memory/mem_heap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/memory/mem_functions.hpp"
#include "platform/os/vmem.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

constexpr size_t kHeapTestMiB = 1024 * 1024;

// Virtual memory that can refuse: reservations above a size and commits that would take the
// committed total above a page limit. Everything else goes to the platform.
struct FakeVirtualMemory {
  size_t reserveLimit = SIZE_MAX;
  size_t commitLimitPages = SIZE_MAX;
  std::set<uintptr_t> committed;  // committed page addresses
  std::vector<size_t> reserveAttempts;
};
FakeVirtualMemory* gFake = nullptr;

void* FakeReserve(size_t size) {
  gFake->reserveAttempts.push_back(size);
  return size <= gFake->reserveLimit ? platform::VirtualReserve(size) : nullptr;
}
bool FakeCommit(void* address, size_t size) {
  const size_t page = platform::PageSize();
  const uintptr_t first = reinterpret_cast<uintptr_t>(address);
  size_t fresh = 0;
  for (uintptr_t p = first; p < first + size; p += page) fresh += gFake->committed.count(p) ? 0 : 1;
  if (gFake->committed.size() + fresh > gFake->commitLimitPages) return false;
  if (!platform::VirtualCommit(address, size)) return false;
  for (uintptr_t p = first; p < first + size; p += page) gFake->committed.insert(p);
  return true;
}
bool FakeDecommit(void* address, size_t size) {
  if (!platform::VirtualDecommit(address, size)) return false;
  const uintptr_t first = reinterpret_cast<uintptr_t>(address);
  for (uintptr_t p = first; p < first + size; p += platform::PageSize()) gFake->committed.erase(p);
  return true;
}
bool FakeRelease(void* address, size_t size) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(address);
  gFake->committed.erase(gFake->committed.lower_bound(first), gFake->committed.lower_bound(first + size));
  return platform::VirtualRelease(address, size);
}
constexpr VirtualMemoryFunctions kFakeFunctions = {FakeReserve, FakeCommit, FakeDecommit, FakeRelease};

class MemHeapTest : public ::testing::Test {
protected:
  MemHeapTest() { gFake = &fake_; }
  ~MemHeapTest() override {
    gFake = nullptr;
    OutOfMemoryReported.store(savedReported_);
  }

  // A heap of `size` bytes over the fake virtual memory.
  static MemHeap* MakeHeap(size_t size) {
    MemHeap* heap = new MemHeapLocked("Test", size, 16, nullptr, &kFakeFunctions);
    heap->AddRef();
    return heap;
  }

  size_t Page() const { return platform::PageSize(); }

  FakeVirtualMemory fake_;
  bool savedReported_ = OutOfMemoryReported.load();
};

TEST_F(MemHeapTest, FirstRegionIsCappedAndShrinksInGranularitySteps) {
  test_support::RecordingFrameFunctions recorder;
  fake_.reserveLimit = 10 * kHeapTestMiB;
  MemHeap* heap = MakeHeap(40 * kHeapTestMiB);
  ASSERT_EQ(heap->RegionCount(), 1);
  EXPECT_EQ(heap->ReservedTotal(), 10 * kHeapTestMiB);
  EXPECT_EQ(heap->ReserveAllowance(), static_cast<int64_t>(30 * kHeapTestMiB));
  ASSERT_GE(fake_.reserveAttempts.size(), 2u);
  EXPECT_EQ(fake_.reserveAttempts[0], 16 * kHeapTestMiB);
  EXPECT_EQ(fake_.reserveAttempts[0] - fake_.reserveAttempts[1], platform::AllocationGranularity());
  EXPECT_EQ(fake_.reserveAttempts.back(), 10 * kHeapTestMiB);
  EXPECT_EQ(recorder.Reports(),
            std::vector<std::string>{"Heap init failed, 16777216 wanted, 10485760 allocated"});
  heap->Release();

  // A small heap is one region of its whole size.
  recorder.Clear();
  fake_ = FakeVirtualMemory();
  heap = MakeHeap(8 * kHeapTestMiB);
  EXPECT_EQ(heap->ReservedTotal(), 8 * kHeapTestMiB);
  EXPECT_EQ(heap->ReserveAllowance(), 0);
  EXPECT_EQ(heap->CommitBudget(), static_cast<int64_t>(8 * kHeapTestMiB));
  EXPECT_TRUE(recorder.Reports().empty());
  heap->Release();
}

TEST_F(MemHeapTest, ReservationBelowTheMinimumIsFatal) {
  test_support::RecordingFrameFunctions recorder;
  OutOfMemoryReported.store(false);
  fake_.reserveLimit = 7 * kHeapTestMiB;  // the minimum of the first region is 8 MiB
  MemHeap* heap = MakeHeap(16 * kHeapTestMiB);
  EXPECT_EQ(heap->RegionCount(), 0);
  EXPECT_TRUE(OutOfMemoryReported.load());
  ASSERT_FALSE(recorder.Errors().empty());
  EXPECT_EQ(recorder.Errors().front(), "Cannot reserve virtual memory (8 MB,8 MB).");
  // The whole size is still allowed: a later request reserves what the system gives.
  EXPECT_EQ(heap->ReserveAllowance(), static_cast<int64_t>(16 * kHeapTestMiB));
  EXPECT_NE(heap->AllocPages(Page(), Page()), nullptr);
  EXPECT_EQ(heap->RegionCount(), 1);
  EXPECT_EQ(heap->ReservedTotal(), 7 * kHeapTestMiB);
  heap->Release();
}

TEST_F(MemHeapTest, AllocPagesPrefersExactRunThenShortest) {
  MemHeap* heap = MakeHeap(8 * kHeapTestMiB);
  const size_t p = Page();
  auto alloc = [&](int pages) { return static_cast<char*>(heap->AllocPages(pages * p, p)); };
  char* a = alloc(3);
  char* b = alloc(1);
  char* c = alloc(2);
  char* d = alloc(1);
  char* e = alloc(5);
  char* f = alloc(1);
  ASSERT_TRUE(a && b && c && d && e && f);
  EXPECT_EQ(b, a + 3 * p);  // first blocks are packed from the region start
  EXPECT_EQ(heap->PagesInUse(), 13);
  heap->FreePages(a, 3 * p);
  heap->FreePages(c, 2 * p);
  heap->FreePages(e, 5 * p);
  EXPECT_EQ(heap->PagesInUse(), 3);

  EXPECT_EQ(alloc(2), c);           // exact fit, although a comes first
  EXPECT_EQ(alloc(1), a);           // shortest run that holds it: a's 3 pages
  EXPECT_EQ(alloc(4), e);           // a's 2 pages left are too short: e's 5
  EXPECT_EQ(heap->PageState(e), kPageHeap | kPageCommitted | kPageInUse);
  EXPECT_EQ(heap->PageState(e + 4 * p), kPageHeap | kPageCommitted);
  heap->Release();
}

TEST_F(MemHeapTest, AlignedRequestsStartOnTheirAlignment) {
  MemHeap* heap = MakeHeap(8 * kHeapTestMiB);
  const size_t p = Page();
  ASSERT_NE(heap->AllocPages(p, p), nullptr);  // the region start is taken now
  for (size_t alignment : {4 * p, platform::AllocationGranularity(), 4 * platform::AllocationGranularity()}) {
    void* block = heap->AllocPages(alignment, alignment);
    ASSERT_NE(block, nullptr) << alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
    EXPECT_EQ(heap->ContainsAddress(block), 1);
  }
  EXPECT_EQ(heap->ContainsAddress(&p), -1);
  heap->Release();
}

TEST_F(MemHeapTest, FreedPagesStayCommittedUntilTrimThreshold) {
  MemHeap* heap = MakeHeap(16 * kHeapTestMiB);
  const size_t p = Page();
  const int keep = static_cast<int>(heap->CommitBudget() / 80 / static_cast<int64_t>(p));

  // Below the threshold the free pages stay committed for reuse.
  char* block = static_cast<char*>(heap->AllocPages((keep + 15) * p, p));
  ASSERT_NE(block, nullptr);
  heap->FreePages(block, (keep + 15) * p);
  EXPECT_EQ(heap->CommittedPages(), keep + 15);
  EXPECT_EQ(heap->PagesInUse(), 0);
  EXPECT_EQ(heap->PageState(block), kPageHeap | kPageCommitted);
  EXPECT_EQ(heap->TotalCommitted() - LowLevelAllocator.TotalCommitted(), (keep + 15) * p);

  // One page more and every free committed page goes back.
  char* again = static_cast<char*>(heap->AllocPages((keep + 16) * p, p));
  EXPECT_EQ(again, block);
  EXPECT_EQ(heap->CommittedPages(), keep + 16);
  heap->FreePages(again, (keep + 16) * p);
  EXPECT_EQ(heap->CommittedPages(), 0);
  EXPECT_EQ(heap->PageState(block), kPageHeap);
  heap->Release();
}

TEST_F(MemHeapTest, ReserveFollowsPeakInUseUpToItsCap) {
  MemHeap* heap = MakeHeap(16 * kHeapTestMiB);
  const size_t p = Page();
  const int keep = static_cast<int>(heap->CommitBudget() / 80 / static_cast<int64_t>(p));
  const int big = keep + 40;
  heap->SetReserveCap(big - 10);

  // The trim keeps as many free pages as were in use at the peak, up to the cap.
  char* block = static_cast<char*>(heap->AllocPages(big * p, p));
  ASSERT_NE(block, nullptr);
  heap->FreePages(block, big * p);
  EXPECT_EQ(heap->PagesInUse(), 0);
  EXPECT_EQ(heap->CommittedPages(), big - 10);

  // Taking the same amount again and freeing it keeps the reserve where it was.
  char* again = static_cast<char*>(heap->AllocPages(big * p, p));
  EXPECT_EQ(again, block);
  heap->FreePages(again, big * p);
  EXPECT_EQ(heap->CommittedPages(), big - 10);

  // A memory shortage takes the pages asked for and restarts the peak from what is in use: after
  // two pages were taken and freed, the reserve is those two pages.
  EXPECT_EQ(heap->DecommitFree(p), p);
  EXPECT_EQ(heap->CommittedPages(), big - 11);
  char* small = static_cast<char*>(heap->AllocPages(2 * p, p));
  ASSERT_NE(small, nullptr);
  heap->FreePages(small, 2 * p);
  EXPECT_EQ(heap->CommittedPages(), 2);

  // Without a cap the fixed floor alone applies.
  heap->SetReserveCap(0);
  char* plain = static_cast<char*>(heap->AllocPages(big * p, p));
  heap->FreePages(plain, big * p);
  EXPECT_EQ(heap->CommittedPages(), 0);
  heap->Release();
}

TEST_F(MemHeapTest, CommitFailureDecommitsLastFreePagesAndRetries) {
  MemHeap* heap = MakeHeap(8 * kHeapTestMiB);
  const size_t p = Page();
  const size_t mapPages = fake_.committed.size();
  fake_.commitLimitPages = mapPages + 20;

  char* a = static_cast<char*>(heap->AllocPages(10 * p, p));
  char* c = static_cast<char*>(heap->AllocPages(p, p));
  ASSERT_TRUE(a && c);
  heap->FreePages(a, 10 * p);  // 10 free committed pages, below the trim threshold
  EXPECT_EQ(heap->CommittedPages(), 11);

  // 15 new pages fit only after 6 of a's pages went back: the last ones in address order.
  char* b = static_cast<char*>(heap->AllocPages(15 * p, p));
  ASSERT_NE(b, nullptr);
  EXPECT_GT(b, c);
  EXPECT_EQ(heap->CommittedPages(), 20);
  EXPECT_EQ(heap->PagesInUse(), 16);
  EXPECT_EQ(heap->PageState(a + 3 * p), kPageHeap | kPageCommitted);
  EXPECT_EQ(heap->PageState(a + 4 * p), kPageHeap);
  EXPECT_EQ(heap->PageState(a + 9 * p), kPageHeap);

  // When nothing more can be decommitted the request fails and leaves the pages as they were.
  EXPECT_EQ(heap->AllocPages(30 * p, p), nullptr);
  EXPECT_EQ(heap->PagesInUse(), 16);
  EXPECT_EQ(heap->CommittedPages(), 16);  // a's four free committed pages were tried first
  EXPECT_EQ(heap->PageState(b + 15 * p), kPageHeap);
  heap->Release();
}

TEST_F(MemHeapTest, DecommitFreeGivesBackFreeCommittedPages) {
  MemHeap* heap = MakeHeap(8 * kHeapTestMiB);
  const size_t p = Page();
  char* block = static_cast<char*>(heap->AllocPages(8 * p, p));
  ASSERT_NE(block, nullptr);
  heap->FreePages(block, 8 * p);
  EXPECT_EQ(heap->DecommitFree(3 * p - 1), 3 * p);
  EXPECT_EQ(heap->CommittedPages(), 5);
  heap->Release();
}

TEST_F(MemHeapTest, TrailingPagesOfPartialChunkAreNeverHandedOut) {
  const size_t p = Page();
  const size_t granularity = platform::AllocationGranularity();
  const size_t size = ((PageStateMap::kChunkPages + 256) * p + granularity - 1) / granularity * granularity;
  MemHeap* heap = MakeHeap(size);
  ASSERT_EQ(heap->RegionCount(), 1);
  ASSERT_GT(heap->Region(0).size, PageStateMap::kChunkPages * p);
  EXPECT_EQ(heap->Region(0).map.Pages(), PageStateMap::kChunkPages);
  // The first page holds the map; the rest of the one chunk can be had, nothing beyond it.
  char* block = static_cast<char*>(heap->AllocPages((PageStateMap::kChunkPages - 1) * p, p));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block, heap->Region(0).base + p);
  EXPECT_EQ(heap->AllocPages(p, p), nullptr);
  EXPECT_EQ(heap->PageState(heap->Region(0).base + PageStateMap::kChunkPages * p), 0);
  EXPECT_EQ(heap->PageState(heap->Region(0).base), kPageInUse);
  heap->Release();
}

TEST_F(MemHeapTest, FurtherRegionIsReservedWhileAllowanceExceedsRequest) {
  MemHeap* heap = MakeHeap(24 * kHeapTestMiB);
  const size_t p = Page();
  ASSERT_EQ(heap->RegionCount(), 1);
  EXPECT_EQ(heap->ReserveAllowance(), static_cast<int64_t>(8 * kHeapTestMiB));
  // More than the first region has left: a second region of the allowance.
  void* big = heap->AllocPages(16 * kHeapTestMiB - 2 * p, p);
  ASSERT_NE(big, nullptr);
  void* more = heap->AllocPages(4 * kHeapTestMiB, p);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(heap->RegionCount(), 2);
  EXPECT_EQ(heap->ReservedTotal(), 24 * kHeapTestMiB);
  EXPECT_EQ(heap->ReserveAllowance(), static_cast<int64_t>(8 * kHeapTestMiB));  // never reduced
  heap->Release();
}

TEST_F(MemHeapTest, DestructorClearsSlotAndUnlinksHelpers) {
  struct Helper : MemoryFreeOnDemandHelper {
    size_t FreeOneItem() override { return 0; }
    float Priority() const override { return 1; }
    RStringCT GetDebugName() const override { return RStringCT("helper"); }
    size_t MemoryControlled() const override { return 0; }
  } helper;
  MemHeap* slot = nullptr;
  slot = new MemHeapLocked("Slot", 4 * kHeapTestMiB, 16, &slot, &kFakeFunctions);
  slot->AddRef();
  InsertFreeOnDemandByPriority(slot->HeapFreeOnDemandList(), &helper);
  EXPECT_TRUE(helper.IsLinked());
  EXPECT_FALSE(fake_.committed.empty());
  slot->Release();
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(helper.IsLinked());
  EXPECT_TRUE(fake_.committed.empty());  // regions released
}

TEST_F(MemHeapTest, ReportsWriteFiguresAndRegions) {
  MemHeap* heap = MakeHeap(8 * kHeapTestMiB);
  ASSERT_NE(heap->AllocPages(2 * Page(), Page()), nullptr);
  EXPECT_TRUE(heap->IsAddressRangeFree(16 * kHeapTestMiB));
  EXPECT_TRUE(heap->IsAddressRangeFree(16 * kHeapTestMiB));  // from the cached address

  test_support::RecordingFrameFunctions recorder;
  heap->MemoryStatusReport(2);
  const std::vector<std::string> reports = recorder.Reports();
  ASSERT_GE(reports.size(), 9u);
  const char* const prefixes[] = {"Virtual memory total ", "Virtual memory free ", "Physical memory free ",
                                  "Page file free ", "Process working set ", "Process page file used "};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(reports[i].rfind(prefixes[i], 0), 0u) << reports[i];
  EXPECT_NE(reports[4].find(" MB ("), std::string::npos);
  auto has = [&](const std::string& text) {
    for (const auto& line : reports)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  // The heap's one region is its region 0.
  EXPECT_TRUE(has(",CommittedHeap PRIVATE"));
  EXPECT_TRUE(has(",ReservedHeap PRIVATE"));
  EXPECT_TRUE(has(",Free "));
  const size_t n = reports.size();
  EXPECT_EQ(reports[n - 3].rfind("Longest free VM region: ", 0), 0u);
  EXPECT_EQ(reports[n - 2].rfind("VM busy ", 0), 0u);
  EXPECT_EQ(reports[n - 1].rfind("Small mapped regions: ", 0), 0u);
  heap->Release();
}

TEST(PageStateMap, ChunkDropsItsArrayWhenUniformAgain) {
  std::vector<PageStateMap::Chunk> storage(2);
  PageStateMap map;
  map.Init(storage.data(), 2, kPageHeap);
  EXPECT_EQ(map.Pages(), 2 * PageStateMap::kChunkPages);
  EXPECT_TRUE(map.IsChunkUniform(0));

  map.Set(5, kPageHeap | kPageCommitted | kPageInUse);
  EXPECT_FALSE(map.IsChunkUniform(0));
  EXPECT_TRUE(map.IsChunkUniform(1));
  EXPECT_EQ(map.Get(5), kPageHeap | kPageCommitted | kPageInUse);
  EXPECT_EQ(map.Get(4), kPageHeap);
  map.Set(5, kPageHeap);
  EXPECT_TRUE(map.IsChunkUniform(0));
  EXPECT_EQ(map.Get(5), kPageHeap);

  // Walking a whole chunk to another state ends uniform in that state.
  const int first = PageStateMap::kChunkPages;
  for (int i = 0; i < PageStateMap::kChunkPages; ++i) {
    map.Set(first + i, kPageHeap | kPageCommitted);
    EXPECT_EQ(map.IsChunkUniform(1), i == PageStateMap::kChunkPages - 1) << i;
  }
  EXPECT_EQ(map.ChunkUniformState(1), kPageHeap | kPageCommitted);
  EXPECT_EQ(map.Get(first + 17), kPageHeap | kPageCommitted);
  EXPECT_EQ(map.Get(first - 1), kPageHeap);
}

}  // namespace
