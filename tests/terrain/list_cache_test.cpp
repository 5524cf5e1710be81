// The free-on-demand cache of the landscape's lists: records age through three lists, the
// cumulative counts and byte totals follow every insert, touch, removal and aging, memory is
// freed oldest first, and a demand from another thread is served on the main thread.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "terrain/list_cache.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

struct TestRecord : CachedRecord {
  int size = 0;
  int used = 0;
  int releases = 0;
};

struct TestTraits {
  static constexpr float kPriority = 0.5f;
  static constexpr const char* kName = "Test lists";
  static int MemorySize(const TestRecord& r) { return r.size; }
  static void AddUse(TestRecord& r) { r.used++; }
  static void ReleaseCacheUse(TestRecord& r) {
    r.used--;
    r.releases++;
  }
};

using TestCache = CacheContainer<TestRecord, TestTraits>;

// Counts and bytes of lists 0..k, k = 0, 1, 2.
void ExpectTotals(const TestCache& c, std::vector<int> counts, std::vector<size_t> bytes) {
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(c.Count(k), counts[size_t(k)]) << "count " << k;
    EXPECT_EQ(c.Memory(k), bytes[size_t(k)]) << "memory " << k;
  }
}

TEST(ListCache, RecordsAgeThroughTheListsAndTheTotalsFollow) {
  TestRecord a, b, c;  // (outlive the cache, which releases what it holds)
  TestCache cache{TestTraits{}};
  a.size = 100;
  b.size = 20;
  c.size = 3;
  EXPECT_EQ(cache.Insert(&a), 100u);
  EXPECT_EQ(a.used, 1);
  cache.NewUsagePeriod();
  cache.Insert(&b);
  ExpectTotals(cache, {1, 2, 2}, {20, 120, 120});
  cache.NewUsagePeriod();
  cache.NewUsagePeriod();
  cache.Insert(&c);
  // a and b in list 2: still controlled, no longer recent.
  EXPECT_EQ(cache.ListOf(&a), 2);
  EXPECT_EQ(cache.ListOf(&b), 2);
  EXPECT_EQ(cache.MemoryControlled(), 123u);
  EXPECT_EQ(cache.MemoryUsedRecently(), 3u);
  // A record of list 2 leaves count[2] and memory[2] only.
  EXPECT_EQ(cache.Detach(&b), 20u);
  ExpectTotals(cache, {1, 1, 2}, {3, 3, 103});
  EXPECT_FALSE(b.IsInCache());
  EXPECT_EQ(b.cacheSize, 0);
  // Touching an old record brings it back to list 0 with its size now.
  a.size = 50;
  cache.Touch(&a);
  EXPECT_EQ(cache.ListOf(&a), 0);
  ExpectTotals(cache, {2, 2, 2}, {53, 53, 53});
  EXPECT_EQ(a.used, 1);  // touching takes no second use
  EXPECT_EQ(a.releases, 0);
}

TEST(ListCache, MemoryIsFreedOldestFirstUntilTheDemandIsMet) {
  TestRecord r[4];
  TestCache cache{TestTraits{}};
  for (int i = 0; i < 4; i++) {
    r[i].size = 10 * (i + 1);
    cache.Insert(&r[i]);
    cache.NewUsagePeriod();
  }
  // Used again: r[0] moves behind the others.
  cache.Touch(&r[0]);
  EXPECT_EQ(cache.Oldest(), &r[1]);
  // 25 bytes asked: r[1] (20) and r[2] (30) go.
  EXPECT_EQ(cache.Free(25), 50u);
  EXPECT_EQ(r[1].releases, 1);
  EXPECT_EQ(r[2].releases, 1);
  EXPECT_EQ(r[3].releases, 0);
  EXPECT_EQ(cache.FreeAll(), 50u);
  EXPECT_EQ(cache.Count(2), 0);
  // Nothing left: no item, and a demand stops at once.
  EXPECT_EQ(cache.FreeOneItem(), 0u);
  EXPECT_EQ(cache.Free(1000), 0u);
  EXPECT_EQ(cache.GetDebugName(), RStringCT("Test lists"));
}

// The frame functions of a program whose main thread is the test's thread.
class MainIsThisThread : public test_support::RecordingFrameFunctions {
public:
  bool IsMainThreadOrUnset() override { return std::this_thread::get_id() == main_; }

private:
  std::thread::id main_ = std::this_thread::get_id();
};

TEST(ListCache, ADemandFromAnotherThreadIsServedOnTheMainThread) {
  MainIsThisThread frames;
  TestRecord a, b;
  TestCache cache{TestTraits{}};
  a.size = 40;
  b.size = 40;
  cache.Insert(&a);
  cache.Insert(&b);
  size_t freedThere = 1;
  size_t readThere = 0;
  std::thread worker([&] {
    readThere = cache.MemoryControlled();
    freedThere = cache.Free(30);
  });
  worker.join();
  // The worker read the totals but freed nothing: the lists are the main thread's.
  EXPECT_EQ(readThere, 80u);
  EXPECT_EQ(freedThere, 0u);
  EXPECT_EQ(a.releases, 0);
  EXPECT_EQ(cache.DeferredBytes(), 30u);
  // The next frame serves it: one record of 40 bytes covers the 30 asked.
  cache.NewUsagePeriod();
  EXPECT_EQ(a.releases, 1);
  EXPECT_EQ(b.releases, 0);
  EXPECT_EQ(cache.DeferredBytes(), 0u);
  EXPECT_EQ(cache.MemoryControlled(), 40u);
}

}  // namespace
