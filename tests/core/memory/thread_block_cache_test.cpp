#include "core/memory/thread_block_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/memory/mem_functions.hpp"

namespace {

using block_cache::kSizeClasses;

// Each test starts and ends with an empty cache on its thread.
class ThreadBlockCacheTest : public ::testing::Test {
protected:
  ThreadBlockCacheTest() { LowLevelAllocator.FlushCacheAll(); }
  ~ThreadBlockCacheTest() override { LowLevelAllocator.FlushCacheAll(); }
};

TEST(ThreadBlockCacheClasses, EveryRequestFitsItsClassWithinAnEighth) {
  for (size_t size = 0; size <= block_cache::kMaxCachedSize; ++size) {
    const uint8_t c = block_cache::ClassForRequest(size);
    ASSERT_NE(c, block_cache::kNoClass) << size;
    const size_t classSize = kSizeClasses.size[c];
    ASSERT_GE(classSize, size) << size;
    // The next smaller class would not do, and the class wastes at most 1/8 above 256 B.
    if (c > 0) { ASSERT_LT(kSizeClasses.size[c - 1], size) << size; }
    if (size > 256) { ASSERT_LE(classSize - size, size / 8) << size; }
    // A block of exactly the class size, or a few bytes more, goes back to the same class.
    ASSERT_EQ(block_cache::ClassForUsable(classSize), c) << size;
    ASSERT_EQ(block_cache::ClassForUsable(classSize + 15), c) << size;
  }
  EXPECT_EQ(block_cache::ClassForRequest(block_cache::kMaxCachedSize + 1), block_cache::kNoClass);
  EXPECT_EQ(block_cache::ClassForUsable(8), block_cache::kNoClass);
  EXPECT_EQ(block_cache::ClassForUsable(block_cache::kMaxCachedUsable), block_cache::kNoClass);
}

TEST_F(ThreadBlockCacheTest, FreedBlockServesTheNextRequestOfItsClass) {
  const int64_t before = LowLevelBytes.load();
  void* block = GMemFunctions->New(100);
  const size_t usable = LowLevelAllocator.Size(block);
  GMemFunctions->Delete(block);
  const int64_t afterDelete = LowLevelBytes.load();
  const size_t cached = block_cache::CachedBlocksThisThread();
  void* again = GMemFunctions->New(97);  // the same class (112 B)
  const int64_t afterNew = LowLevelBytes.load();
  const size_t usableAgain = LowLevelAllocator.Size(again);
  GMemFunctions->Delete(again);

  EXPECT_GE(usable, 112u);  // rounded up to the class
  EXPECT_EQ(afterDelete, before);
  EXPECT_EQ(cached, 1u);
  EXPECT_EQ(again, block);
  EXPECT_EQ(usableAgain, usable);
  EXPECT_EQ(afterNew - before, static_cast<int64_t>(usable));
  EXPECT_EQ(LowLevelBytes.load(), before);
}

TEST_F(ThreadBlockCacheTest, LargeBlocksAndOtherAllocatorsBypassTheCache) {
  GMemFunctions->Delete(GMemFunctions->New(block_cache::kMaxCachedSize + 1000));
  EXPECT_EQ(block_cache::CachedBlocksThisThread(), 0u);

  // With another low-level allocator installed, New and Delete use its functions alone.
  static std::atomic<int> frees{0};
  LowLevelAllocatorFunctions saved = LowLevelAllocator;
  LowLevelAllocator.Free = [](void* block) {
    ++frees;
    DefaultLowLevelAllocator().Free(block);
  };
  frees = 0;
  GMemFunctions->Delete(GMemFunctions->New(64));
  LowLevelAllocator = saved;
  EXPECT_EQ(frees.load(), 1);
  EXPECT_EQ(block_cache::CachedBlocksThisThread(), 0u);
}

TEST_F(ThreadBlockCacheTest, FullListGivesHalfBackAndFlushEmptiesTheCache) {
  const uint8_t c = block_cache::ClassForRequest(block_cache::kMaxCachedSize);
  const uint32_t capacity = kSizeClasses.capacity[c];
  std::vector<void*> blocks(capacity + 1);
  const int64_t before = LowLevelBytes.load();
  for (void*& b : blocks) {
    b = GMemFunctions->New(block_cache::kMaxCachedSize);
    std::memset(b, 0x5a, block_cache::kMaxCachedSize);
  }
  for (void* b : blocks) GMemFunctions->Delete(b);
  // The last Delete found the list full: half of it went back before the block was kept.
  EXPECT_EQ(block_cache::CachedBlocksThisThread(), capacity / 2 + 1);
  EXPECT_GE(block_cache::CachedBytesThisThread(), (capacity / 2 + 1) * block_cache::kMaxCachedSize);
  EXPECT_EQ(LowLevelBytes.load(), before);

  LowLevelAllocator.FlushCacheAll();
  EXPECT_EQ(block_cache::CachedBlocksThisThread(), 0u);
  EXPECT_EQ(LowLevelBytes.load(), before);  // cached blocks were never counted
}

// An array of a type with a destructor holds its element count in front of the elements (under
// the sanitizer build that word is marked as the count). Freed with delete[], its block goes into
// the cache, takes the cache's links over that word and serves the next array of its class.
TEST_F(ThreadBlockCacheTest, ArraysOfTypesWithDestructorsGoThroughTheCache) {
  const int64_t before = LowLevelBytes.load();
  auto* arrays = new AutoArray<int>[3];
  for (int i = 0; i < 3; ++i) arrays[i].Add(i);
  delete[] arrays;  // the elements' own blocks first, then the array's
  EXPECT_GT(block_cache::CachedBlocksThisThread(), 0u);
  auto* again = new AutoArray<int>[3];
  EXPECT_EQ(again, arrays);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again[i].Size(), 0);
  delete[] again;
  LowLevelAllocator.FlushCacheAll();
  EXPECT_EQ(LowLevelBytes.load(), before);
}

// A block allocated on one thread and freed on another: the freeing thread counts it out and
// keeps it, serves its own next request of the class with it, and gives its cache back when it
// ends (a block left behind would be reported as a leak under the sanitizer build).
TEST_F(ThreadBlockCacheTest, BlocksFreedOnAnotherThreadAreCountedOutAndReused) {
  constexpr int kBlocks = 200;
  std::vector<void*> blocks(kBlocks);
  const int64_t before = LowLevelBytes.load();
  std::thread producer([&] {
    for (int i = 0; i < kBlocks; ++i) {
      blocks[i] = GMemFunctions->New(static_cast<size_t>(16 + i * 16));
      std::memset(blocks[i], i, 16);
    }
  });
  producer.join();
  bool reused = false;
  size_t cachedBeforeExit = 0;
  std::thread consumer([&] {
    for (void* b : blocks) GMemFunctions->Delete(b);
    void* last = blocks[kBlocks - 1];
    void* again = GMemFunctions->New(16 + (kBlocks - 1) * 16);
    reused = again == last;
    GMemFunctions->Delete(again);
    cachedBeforeExit = block_cache::CachedBlocksThisThread();
  });
  consumer.join();
  EXPECT_TRUE(reused);
  EXPECT_GT(cachedBeforeExit, 0u);
  EXPECT_EQ(LowLevelBytes.load(), before);
}

// Four threads allocate mixed sizes and hand every block to the next thread, which frees it:
// counts stay exact while the caches fill, overflow and go away with their threads.
TEST_F(ThreadBlockCacheTest, ThreadsFreeingEachOthersBlocksKeepExactCounts) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  struct Mailbox {
    std::mutex lock;
    std::condition_variable ready;
    std::vector<void*> blocks;
    bool closed = false;
  };
  std::vector<Mailbox> boxes(kThreads);
  for (Mailbox& box : boxes) box.blocks.reserve(kPerThread);  // never grows: counts stay comparable
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  const int64_t before = LowLevelBytes.load();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Mailbox& out = boxes[(t + 1) % kThreads];
      Mailbox& in = boxes[t];
      uint32_t x = 1234u + static_cast<uint32_t>(t);
      std::vector<void*> mine;
      mine.reserve(64);
      for (int i = 0; i < kPerThread; ++i) {
        x = x * 1664525u + 1013904223u;
        const size_t size = 1 + (x >> 8) % 6000;
        auto* block = static_cast<unsigned char*>(GMemFunctions->New(size));
        block[0] = static_cast<unsigned char>(t);
        block[size - 1] = static_cast<unsigned char>(i);
        // Some blocks die on their own thread, the rest on the next one.
        if (i % 3 == 0) {
          mine.push_back(block);
          if (mine.size() == 64) {
            for (void* b : mine) GMemFunctions->Delete(b);
            mine.clear();
          }
          continue;
        }
        std::lock_guard<std::mutex> guard(out.lock);
        out.blocks.push_back(block);
        out.ready.notify_one();
      }
      for (void* b : mine) GMemFunctions->Delete(b);
      {
        std::lock_guard<std::mutex> guard(out.lock);
        out.closed = true;
        out.ready.notify_one();
      }
      // Free what the previous thread sent until it is done.
      std::vector<void*> batch;
      for (;;) {
        {
          std::unique_lock<std::mutex> guard(in.lock);
          in.ready.wait(guard, [&] { return !in.blocks.empty() || in.closed; });
          batch.assign(in.blocks.begin(), in.blocks.end());
          in.blocks.clear();
          if (batch.empty() && in.closed) break;
        }
        for (void* b : batch) GMemFunctions->Delete(b);
        batch.clear();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(LowLevelBytes.load(), before);
}

}  // namespace
