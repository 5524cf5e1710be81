#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/memory/mem_functions.hpp"
#include "core/memory/thread_block_cache.hpp"

namespace {

// Each test starts and ends with an empty cache on its thread.
class ThreadBlockReserveTest : public ::testing::Test {
protected:
  ThreadBlockReserveTest() { LowLevelAllocator.FlushCacheAll(); }
  ~ThreadBlockReserveTest() override { LowLevelAllocator.FlushCacheAll(); }
};

// Fills `blocks` with new blocks of `size` bytes (the vector itself is made by the caller
// first, so that it is not part of the counts compared).
void NewBlocks(std::vector<void*>& blocks, size_t size) {
  for (size_t i = 0; i < blocks.size(); i++) {
    blocks[i] = GMemFunctions->New(size);
    std::memset(blocks[i], static_cast<int>(i), size);
  }
}

// A whole set of small blocks freed at once comes back block for block from the thread's
// reserve: nothing is given to the runtime and asked of it again, and the counts stay exact.
TEST_F(ThreadBlockReserveTest, FreedTreeOfSmallBlocksServesTheNextOne) {
  constexpr size_t kBlocks = 5000;  // far more than one list holds
  std::vector<void*> first(kBlocks);
  std::vector<void*> second(kBlocks);
  const int64_t before = LowLevelBytes.load();
  NewBlocks(first, 40);
  const size_t cached = block_cache::CachedBlocksThisThread();
  for (void* b : first) GMemFunctions->Delete(b);
  EXPECT_EQ(LowLevelBytes.load(), before);
  EXPECT_EQ(block_cache::CachedBlocksThisThread(), cached + kBlocks);
  EXPECT_GE(block_cache::ReservedBytesThisThread(), (kBlocks - block_cache::kMaxListBlocks) * 48);
  EXPECT_GE(block_cache::ReservedBytesAllThreads(), block_cache::ReservedBytesThisThread());

  NewBlocks(second, 33);  // the same class (48 B)
  EXPECT_EQ(block_cache::CachedBlocksThisThread(), cached);
  std::sort(first.begin(), first.end());
  size_t reused = 0;
  for (void* b : second) reused += std::binary_search(first.begin(), first.end(), b);
  EXPECT_GE(reused, kBlocks - cached);
  for (void* b : second) GMemFunctions->Delete(b);
  EXPECT_EQ(LowLevelBytes.load(), before);

  LowLevelAllocator.FlushCacheAll();
  EXPECT_EQ(block_cache::CachedBlocksThisThread(), 0u);
  EXPECT_EQ(block_cache::ReservedBytesThisThread(), 0u);
}

// The reserve never holds more than its bound; the blocks beyond it go back to the runtime, and
// larger classes keep only their lists.
TEST_F(ThreadBlockReserveTest, ReserveStaysWithinItsBound) {
  constexpr size_t kSize = block_cache::kMaxReservedSize;
  std::vector<void*> blocks(block_cache::kReserveBytes / kSize + 3000);
  std::vector<void*> large(2000);
  const int64_t before = LowLevelBytes.load();
  NewBlocks(blocks, kSize);
  for (void* b : blocks) GMemFunctions->Delete(b);
  EXPECT_LE(block_cache::ReservedBytesThisThread(), block_cache::kReserveBytes);
  EXPECT_GT(block_cache::ReservedBytesThisThread(), block_cache::kReserveBytes / 2);
  const uint8_t c = block_cache::ClassForRequest(kSize);
  EXPECT_LE(block_cache::CachedBlocksThisThread(),
            block_cache::kReserveBytes / kSize + block_cache::kSizeClasses.capacity[c] + block_cache::kMaxListBlocks);
  EXPECT_EQ(LowLevelBytes.load(), before);
  LowLevelAllocator.FlushCacheAll();

  NewBlocks(large, block_cache::kMaxReservedSize + 1);
  for (void* b : large) GMemFunctions->Delete(b);
  EXPECT_EQ(block_cache::ReservedBytesThisThread(), 0u);
  EXPECT_LE(block_cache::CachedBlocksThisThread(), 2 * block_cache::kMaxListBlocks);
  EXPECT_EQ(LowLevelBytes.load(), before);
}

// A thread's reserve goes back to the runtime when the thread ends (a block left behind would be
// reported as a leak under the sanitizer build), and blocks it frees of other threads count out.
TEST_F(ThreadBlockReserveTest, ReserveGoesWithItsThread) {
  std::vector<void*> made(3000);
  const int64_t before = LowLevelBytes.load();
  NewBlocks(made, 24);
  size_t reserved = 0;
  std::thread freer([&] {
    for (void* b : made) GMemFunctions->Delete(b);
    std::vector<void*> own(3000);
    NewBlocks(own, 100);
    for (void* b : own) GMemFunctions->Delete(b);
    own.clear();
    own.shrink_to_fit();
    reserved = block_cache::ReservedBytesThisThread();
  });
  freer.join();
  EXPECT_GT(reserved, 0u);
  EXPECT_EQ(LowLevelBytes.load(), before);
}

}  // namespace
