#include "core/memory/memory_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/vmem.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Two allocation-granularity blocks.
class MemoryStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Init(2 * platform::AllocationGranularity()));
    pagesPerBlock = static_cast<int>(store.Granularity() / store.PageSize());
  }

  MemoryStore store;
  int pagesPerBlock = 0;
};

TEST_F(MemoryStoreTest, HandsOutEveryPageThenReportsFull) {
  ASSERT_EQ(store.PageCount(), 2 * pagesPerBlock);
  for (int i = 0; i < store.PageCount(); ++i) ASSERT_EQ(store.AllocPage(), i);
  EXPECT_EQ(store.AllocPage(), -1);
  EXPECT_EQ(store.BytesInUse(), static_cast<size_t>(store.PageCount()) * store.PageSize());
  EXPECT_EQ(store.PageLockCount(0), 1);
}

TEST_F(MemoryStoreTest, ReusesFreedPagesLastInFirstOut) {
  for (int i = 0; i < 5; ++i) store.AllocPage();
  // The top page lowers the never-used index instead of going on the free stack.
  store.ReleasePage(4);
  EXPECT_EQ(store.NextNeverUsed(), 4);
  store.ReleasePage(1);
  store.ReleasePage(2);
  EXPECT_EQ(store.NextNeverUsed(), 4);
  EXPECT_EQ(store.PagesInUse(), 2);
  EXPECT_EQ(store.AllocPage(), 2);
  EXPECT_EQ(store.AllocPage(), 1);
  EXPECT_EQ(store.AllocPage(), 4);
  EXPECT_EQ(store.NextNeverUsed(), 5);
}

TEST_F(MemoryStoreTest, PageReferencedTwiceNeedsTwoMoreReleases) {
  const int page = store.AllocPage();
  store.AddRefPage(page);
  store.AddRefPage(page);
  EXPECT_EQ(store.PageLockCount(page), 3);
  store.ReleasePage(page);
  store.ReleasePage(page);
  EXPECT_EQ(store.PagesInUse(), 1);
  store.ReleasePage(page);
  EXPECT_EQ(store.PagesInUse(), 0);
  EXPECT_EQ(store.PageLockCount(page), 0);
}

TEST_F(MemoryStoreTest, PagesOfOneBlockShareAView) {
  const int first = store.AllocPage();
  const int second = store.AllocPage();
  auto* a = static_cast<char*>(store.MapPage(first));
  auto* b = static_cast<char*>(store.MapPage(second));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b - a, static_cast<ptrdiff_t>(store.PageSize()));
  EXPECT_EQ(store.MappedViews(), 1);
  store.UnmapPage(first, a);
  EXPECT_EQ(store.MappedViews(), 1);
  b[0] = 'x';
  store.UnmapPage(second, b);
  EXPECT_EQ(store.MappedViews(), 0);
}

TEST_F(MemoryStoreTest, DataSurvivesUnmappingAndPagesOfTheSecondBlockMapApart) {
  std::vector<int> pages;
  for (int i = 0; i < store.PageCount(); ++i) pages.push_back(store.AllocPage());
  const int last = pages.back();
  auto* data = static_cast<char*>(store.MapPage(last));
  ASSERT_NE(data, nullptr);
  std::memset(data, 0x5A, store.PageSize());
  auto* low = static_cast<char*>(store.MapPage(0));
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(store.MappedViews(), 2);
  store.UnmapPage(last, data);
  store.UnmapPage(0, low);
  EXPECT_EQ(store.MappedViews(), 0);
  auto* again = static_cast<char*>(store.MapPage(last));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[store.PageSize() - 1], 0x5A);
  store.UnmapPage(last, again);
}

TEST_F(MemoryStoreTest, RefusesBadIndicesAndMisuseWithALogLine) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(store.MapPage(-1), nullptr);
  EXPECT_EQ(store.MapPage(store.PageCount()), nullptr);
  store.ReleasePage(0);  // free page
  store.AddRefPage(3);   // free page
  store.UnmapPage(0, nullptr);  // not mapped
  EXPECT_EQ(store.PagesInUse(), 0);
  EXPECT_EQ(store.PageLockCount(3), 0);
  EXPECT_EQ(log.Logs().size(), 5u);
  EXPECT_FALSE(store.Init(1 << 20));
}

TEST(MemoryStore, RefusesEmptySizeAndMapsAShortLastBlock) {
  test_support::RecordingFrameFunctions log;
  MemoryStore empty;
  EXPECT_FALSE(empty.Init(0));
  EXPECT_EQ(empty.AllocPage(), -1);
  EXPECT_TRUE(log.AnyContains("Memory store"));

  // One and a half blocks: the pages of the short block still map.
  MemoryStore store;
  const uint64_t size = platform::AllocationGranularity() * 3 / 2;
  ASSERT_TRUE(store.Init(size));
  ASSERT_EQ(store.PageCount(), static_cast<int>(size / store.PageSize()));
  int page = -1;
  for (int i = 0; i < store.PageCount(); ++i) page = store.AllocPage();
  auto* data = static_cast<char*>(store.MapPage(page));
  ASSERT_NE(data, nullptr);
  data[store.PageSize() - 1] = 1;
  store.UnmapPage(page, data);
}

// The idle-view cache: a view whose last page is unmapped stays mapped, up to the budget.
class MemoryStoreViewCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Init(3 * platform::AllocationGranularity()));
    pagesPerBlock = static_cast<int>(store.Granularity() / store.PageSize());
    for (int i = 0; i < store.PageCount(); ++i) ASSERT_EQ(store.AllocPage(), i);
  }
  // Maps and unmaps the first page of a block, leaving its view idle; the view's address.
  char* Touch(int block) {
    auto* data = static_cast<char*>(store.MapPage(block * pagesPerBlock));
    EXPECT_NE(data, nullptr);
    if (data) store.UnmapPage(block * pagesPerBlock, data);
    return data;
  }
  // Maps the first page of a block and reports how the idle views changed.
  int IdleDropOnMap(int block, char** address) {
    const int before = store.IdleViews();
    *address = static_cast<char*>(store.MapPage(block * pagesPerBlock));
    return before - store.IdleViews();
  }

  MemoryStore store;
  int pagesPerBlock = 0;
};

TEST_F(MemoryStoreViewCacheTest, ViewStaysMappedWhileIdleAndComesBackWithItsData) {
  auto* data = static_cast<char*>(store.MapPage(1));
  ASSERT_NE(data, nullptr);
  data[0] = 7;
  store.UnmapPage(1, data);
  EXPECT_EQ(store.MappedViews(), 0);
  EXPECT_EQ(store.IdleViews(), 1);

  // Mapping again takes the idle view back (no new mapping) with the data in place.
  char* again = nullptr;
  EXPECT_EQ(IdleDropOnMap(0, &again), 1);
  ASSERT_EQ(again + store.PageSize(), data);
  EXPECT_EQ(store.MappedViews(), 1);
  EXPECT_EQ(data[0], 7);
  store.UnmapPage(0, again);

  store.ReleaseIdleViews();
  EXPECT_EQ(store.IdleViews(), 0);
  EXPECT_EQ(store.MappedViews(), 0);
}

TEST_F(MemoryStoreViewCacheTest, OverTheBudgetTheLeastRecentlyUsedViewGoesFirst) {
  store.SetViewCacheBudget(2 * store.Granularity());
  Touch(0);
  Touch(1);
  Touch(0);  // block 0 is now the most recent
  Touch(2);  // one too many: block 1, the oldest, is unmapped
  EXPECT_EQ(store.IdleViews(), 2);
  char* address = nullptr;
  EXPECT_EQ(IdleDropOnMap(1, &address), 0);  // mapped afresh
  ASSERT_NE(address, nullptr);
  store.UnmapPage(pagesPerBlock, address);   // idle again; block 0 is the oldest now
  EXPECT_EQ(IdleDropOnMap(2, &address), 1);
  store.UnmapPage(2 * pagesPerBlock, address);
  EXPECT_EQ(IdleDropOnMap(0, &address), 0);
  store.UnmapPage(0, address);

  // A smaller budget trims at once, oldest first; 0 keeps no idle view.
  store.SetViewCacheBudget(store.Granularity());
  EXPECT_EQ(store.IdleViews(), 1);
  EXPECT_EQ(IdleDropOnMap(0, &address), 1);  // the most recent one stayed
  store.UnmapPage(0, address);
  store.SetViewCacheBudget(0);
  EXPECT_EQ(store.IdleViews(), 0);
  Touch(1);
  EXPECT_EQ(store.IdleViews(), 0);
  EXPECT_EQ(store.MappedViews(), 0);
}

TEST_F(MemoryStoreViewCacheTest, FailingMapGivesTheIdleViewsBackAndTriesOnce) {
  test_support::RecordingFrameFunctions log;
  Touch(0);
  Touch(1);
  ASSERT_EQ(store.IdleViews(), 2);

  // One failure: the idle views are unmapped and the second attempt succeeds.
  store.FailNextViewMaps(1);
  auto* data = static_cast<char*>(store.MapPage(2 * pagesPerBlock));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(store.IdleViews(), 0);
  EXPECT_EQ(store.MappedViews(), 1);
  store.UnmapPage(2 * pagesPerBlock, data);
  EXPECT_FALSE(log.AnyContains("Failed mapping"));

  // Two failures: nothing more to give back, the map fails with the memory figures reported.
  Touch(0);
  store.FailNextViewMaps(2);
  EXPECT_EQ(store.MapPage(pagesPerBlock), nullptr);
  EXPECT_EQ(store.IdleViews(), 0);
  EXPECT_EQ(store.MappedViews(), 0);
  EXPECT_TRUE(log.AnyContains("Memory store: Failed mapping"));

  // Without idle views a failure is not retried.
  store.FailNextViewMaps(1);
  EXPECT_EQ(store.MapPage(0), nullptr);
  data = static_cast<char*>(store.MapPage(0));
  ASSERT_NE(data, nullptr);
  store.UnmapPage(0, data);
}

}  // namespace
