#include "core/memory/fast_alloc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/memory/mem_functions.hpp"
#include "core/memory/mem_heap.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

TEST(FastAlloc, BlockSizeIsRoundedToHoldTwoPointersAtPointerAlignment) {
  struct Case {
    size_t requested;
    size_t blockSize;
  };
  // A free block keeps two pointers, so 64-bit blocks are at least 16 bytes, aligned to 8.
  const Case cases[] = {{1, 16}, {3, 16}, {16, 16}, {17, 24}, {36, 40}, {40, 40}, {100, 104}};
  for (const Case& c : cases) {
    FastAlloc a(c.requested, "sizes");
    EXPECT_EQ(a.BlockSize(), c.blockSize) << c.requested;
    EXPECT_EQ(a.Alignment(), alignof(void*)) << c.requested;
  }
}

TEST(FastAlloc, ChunkGrowsUntilWasteIsAtMostFivePercent) {
  const size_t page = GMemFunctions->GetPageRecommendedSize();
  ASSERT_GT(page, 0u);
  for (size_t blockSize : {64u, 100u, 1000u, 2000u, 3000u, 5000u}) {
    FastAlloc a(blockSize, "geometry");
    const size_t chunk = a.ChunkSize();
    EXPECT_EQ(chunk & (chunk - 1), 0u) << blockSize;  // a power of two
    EXPECT_GE(chunk, page);
    const size_t blocks = static_cast<size_t>(a.BlocksPerChunk());
    EXPECT_EQ(blocks, (chunk - FastAlloc::HeaderSize() - a.FirstBlockOffset()) / a.BlockSize());
    EXPECT_LE(chunk - blocks * a.BlockSize(), chunk / 20) << blockSize;
    // The chunk before would have wasted more.
    if (chunk > page) {
      const size_t half = chunk / 2;
      const size_t halfBlocks = half > FastAlloc::HeaderSize() + a.FirstBlockOffset()
                                    ? (half - FastAlloc::HeaderSize() - a.FirstBlockOffset()) / a.BlockSize()
                                    : 0;
      EXPECT_GT(half - halfBlocks * a.BlockSize(), half / 20) << blockSize;
    }
  }
  // 1000-byte blocks: four in a 4 KiB page with 96 bytes to spare (no doubling).
  if (page == 4096) {
    FastAlloc a(1000, "page");
    EXPECT_EQ(a.ChunkSize(), 4096u);
    EXPECT_EQ(a.BlocksPerChunk(), 4);
  }
  // A given chunk size is kept even when it wastes more.
  FastAlloc given(3000, "given", 0, 8192);
  EXPECT_EQ(given.ChunkSize(), 8192u);
  EXPECT_EQ(given.BlocksPerChunk(), 2);
}

TEST(FastAlloc, BlocksComeFromAlignedChunksAndAreReused) {
  FastAlloc a(10000, "reuse");  // 128 KiB chunks: aligned beyond the allocation granularity
  const int perChunk = a.BlocksPerChunk();
  std::vector<void*> blocks;
  std::set<uintptr_t> chunks;
  for (int i = 0; i < perChunk + 1; ++i) {
    void* block = a.Alloc();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % a.Alignment(), 0u);
    EXPECT_EQ(IsFromHeap(block), 1);
    std::memset(block, 0xab, a.BlockSize());
    blocks.push_back(block);
    chunks.insert(reinterpret_cast<uintptr_t>(block) & ~(a.ChunkSize() - 1));
  }
  for (uintptr_t chunk : chunks) EXPECT_EQ(chunk % a.ChunkSize(), 0u);
  EXPECT_EQ(chunks.size(), 2u);
  EXPECT_EQ(a.FullChunks(), 1);
  EXPECT_EQ(a.PartlyUsedChunks(), 1);
  EXPECT_EQ(a.BlocksInUse(), perChunk + 1);
  EXPECT_EQ(a.MemoryHeld(), 2 * a.ChunkSize());

  // The last block freed is the next one handed out.
  a.Free(blocks[3]);
  EXPECT_EQ(a.FullChunks(), 0);
  EXPECT_EQ(a.PartlyUsedChunks(), 2);
  EXPECT_EQ(a.Alloc(), blocks[3]);
  for (void* block : blocks) a.Free(block);
  EXPECT_EQ(a.BlocksInUse(), 0);
}

TEST(FastAlloc, OnlyTheLastChunkWithRoomIsKeptWhenEmpty) {
  const size_t before = GMemFunctions->TotalAllocated();
  {
    FastAlloc a(1000, "keep");
    const int perChunk = a.BlocksPerChunk();
    void* first = a.Alloc();
    a.Free(first);
    // The only non-full chunk stays for the next block.
    EXPECT_EQ(a.EmptyChunks(), 1);
    EXPECT_EQ(a.MemoryHeld(), a.ChunkSize());

    std::vector<void*> blocks;
    for (int i = 0; i < perChunk + 1; ++i) blocks.push_back(a.Alloc());
    EXPECT_EQ(a.FullChunks(), 1);
    EXPECT_EQ(a.PartlyUsedChunks(), 1);
    // Emptying the second chunk while the first has room again: both empty chunks go back.
    a.Free(blocks[0]);
    a.Free(blocks.back());
    EXPECT_EQ(a.PartlyUsedChunks(), 1);
    EXPECT_EQ(a.EmptyChunks(), 0);
    for (int i = 1; i < perChunk; ++i) a.Free(blocks[i]);
    EXPECT_EQ(a.EmptyChunks(), 1);
    EXPECT_EQ(a.PartlyUsedChunks(), 0);
  }
  // The allocator's own count went with it: every page is back in the heap.
  EXPECT_EQ(GMemFunctions->TotalAllocated(), before);
}

TEST(FastAlloc, KeptEmptyChunksAreReusedInAddressOrderAndGivenBackOnRequest) {
  const size_t before = GMemFunctions->TotalAllocated();
  {
    FastAlloc a(1000, "kept");
    a.SetKeepEmpty(true);
    const int perChunk = a.BlocksPerChunk();
    std::vector<void*> blocks;
    for (int i = 0; i < 3 * perChunk; ++i) blocks.push_back(a.Alloc());
    EXPECT_EQ(a.FullChunks(), 3);
    // Freed in an order unlike the addresses: every chunk stays, empty.
    std::vector<void*> order(blocks.rbegin(), blocks.rend());
    std::rotate(order.begin(), order.begin() + perChunk / 2, order.end());
    for (void* block : order) a.Free(block);
    EXPECT_EQ(a.EmptyChunks(), 3);
    EXPECT_EQ(a.MemoryHeld(), 3 * a.ChunkSize());

    // A kept chunk taken again hands its blocks out from its start, in address order, as a
    // fresh chunk would.
    void* first = a.Alloc();
    auto* chunk = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(first) & ~(a.ChunkSize() - 1));
    EXPECT_EQ(static_cast<char*>(first), chunk + FastAlloc::HeaderSize() + a.FirstBlockOffset());
    std::vector<void*> again{first};
    for (int i = 1; i < perChunk; ++i) again.push_back(a.Alloc());
    for (int i = 1; i < perChunk; ++i) EXPECT_EQ(static_cast<char*>(again[i]) - static_cast<char*>(again[i - 1]), 1000);
    EXPECT_EQ(a.FullChunks(), 1);
    EXPECT_EQ(a.EmptyChunks(), 2);

    // Empty chunks go back one per call; chunks in use are never touched.
    EXPECT_EQ(a.FreeEmptyChunk(), a.ChunkSize());
    EXPECT_EQ(a.FreeEmptyChunk(), a.ChunkSize());
    EXPECT_EQ(a.FreeEmptyChunk(), 0u);
    EXPECT_EQ(a.MemoryHeld(), a.ChunkSize());
    for (void* block : again) a.Free(block);
    EXPECT_EQ(a.EmptyChunks(), 1);
  }
  EXPECT_EQ(GMemFunctions->TotalAllocated(), before);
}

TEST(FastAlloc, BlockOfCorruptedChunkIsReportedAndLeaked) {
  FastAlloc a(64, "corrupt");
  void* keep = a.Alloc();
  void* block = a.Alloc();
  ASSERT_TRUE(keep && block);
  auto* chunk = reinterpret_cast<FastAllocChunk*>(reinterpret_cast<uintptr_t>(block) & ~(a.ChunkSize() - 1));
  chunk->marker = 0x1234;
  test_support::RecordingFrameFunctions recorder;
  a.Free(block);
  EXPECT_EQ(recorder.Logs(), std::vector<std::string>{"FastAlloc chunk header corrupted."});
  ASSERT_EQ(recorder.Reports().size(), 1u);
  EXPECT_EQ(recorder.Reports()[0].rfind("Chunk ", 0), 0u);
  EXPECT_NE(recorder.Reports()[0].find(", null 1234"), std::string::npos);
  EXPECT_EQ(a.BlocksInUse(), 2);
  chunk->marker = 0;
  a.Free(block);
  a.Free(keep);
  EXPECT_EQ(a.BlocksInUse(), 0);
}

TEST(FastAlloc, AllocatorWithoutChunkMemoryGivesNull) {
  struct NoMemory : FastAlloc {
    NoMemory() : FastAlloc(32, "none") {}
    FastAllocChunk* NewChunkMemory() override { return nullptr; }
  } a;
  EXPECT_EQ(a.Alloc(), nullptr);
  EXPECT_EQ(a.BlocksInUse(), 0);
  a.Free(nullptr);
}

// The chunk list rules written out plainly: lists with their first chunk at the front, each
// chunk's free blocks as a stack of block numbers. Which block Alloc hands out and how many
// chunks each list holds follow from these rules alone.
class ChunkListModel {
public:
  explicit ChunkListModel(int perChunk) : perChunk_(perChunk) {}

  // The chunk and block number of the next Alloc; `fresh` is set when a new chunk is made.
  std::pair<int, int> Alloc(bool& fresh) {
    fresh = partly_.empty() && empty_.empty();
    if (fresh) {
      const int id = nextId_++;
      Chunk& c = chunks_[id];
      for (int i = perChunk_ - 1; i >= 0; --i) c.free.push_back(i);
      empty_.push_front(id);
    }
    std::deque<int>& from = partly_.empty() ? empty_ : partly_;
    const int id = from.front();
    Chunk& c = chunks_[id];
    const int block = c.free.back();
    c.free.pop_back();
    ++c.used;
    if (c.free.empty()) {
      Remove(from, id);
      full_.push_front(id);
    } else if (&from == &empty_) {
      Remove(empty_, id);
      partly_.push_front(id);
    }
    return {id, block};
  }

  void Free(int id, int block) {
    Chunk& c = chunks_[id];
    const bool wasFull = c.free.empty();
    c.free.push_back(block);
    --c.used;
    if (wasFull) {
      Remove(full_, id);
      (c.used == 0 ? empty_ : partly_).push_front(id);
    } else if (c.used == 0) {
      Remove(partly_, id);
      empty_.push_front(id);
    }
    if (!empty_.empty() && empty_.size() + partly_.size() > 1) {
      for (int e : empty_) chunks_.erase(e);
      empty_.clear();
    }
  }

  int Partly() const { return static_cast<int>(partly_.size()); }
  int Empty() const { return static_cast<int>(empty_.size()); }
  int Full() const { return static_cast<int>(full_.size()); }

private:
  struct Chunk {
    std::vector<int> free;
    int used = 0;
  };
  static void Remove(std::deque<int>& list, int id) { list.erase(std::find(list.begin(), list.end(), id)); }

  int perChunk_;
  int nextId_ = 0;
  std::map<int, Chunk> chunks_;
  std::deque<int> partly_, empty_, full_;
};

// Runs of alloc+free pairs (the hot chunk's inline path) mixed with random allocations and
// frees that fill, empty and give back chunks: every block handed out and every list count
// must be the one the plain list rules give.
TEST(FastAlloc, HotChunkKeepsTheListRulesResults) {
  FastAlloc a(1000, "model");  // 4 blocks per chunk: chunks fill and empty often
  const int perChunk = a.BlocksPerChunk();
  ChunkListModel model(perChunk);
  std::map<int, uintptr_t> bases;               // model chunk id -> chunk address
  std::vector<std::pair<void*, std::pair<int, int>>> live;
  uint32_t x = 7;
  auto next = [&](uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  auto alloc = [&] {
    bool fresh = false;
    const auto expected = model.Alloc(fresh);
    void* block = a.Alloc();
    ASSERT_NE(block, nullptr);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block) & ~(a.ChunkSize() - 1);
    if (fresh) bases[expected.first] = base;
    ASSERT_EQ(base, bases[expected.first]);
    const uintptr_t offset = FastAlloc::HeaderSize() + a.FirstBlockOffset() + expected.second * a.BlockSize();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block), base + offset);
    live.push_back({block, expected});
  };
  auto freeAt = [&](size_t i) {
    model.Free(live[i].second.first, live[i].second.second);
    a.Free(live[i].first);
    live[i] = live.back();
    live.pop_back();
  };
  for (int step = 0; step < 4000; ++step) {
    const uint32_t what = next(10);
    if (what < 3) {
      for (int k = 0; k < 3; ++k) {  // pairs
        alloc();
        freeAt(live.size() - 1);
      }
    } else if (what < 7 || live.empty()) {
      alloc();
    } else {
      freeAt(next(static_cast<uint32_t>(live.size())));
    }
    ASSERT_EQ(a.PartlyUsedChunks(), model.Partly()) << step;
    ASSERT_EQ(a.EmptyChunks(), model.Empty()) << step;
    ASSERT_EQ(a.FullChunks(), model.Full()) << step;
    ASSERT_EQ(a.BlocksInUse(), static_cast<int>(live.size())) << step;
    ASSERT_EQ(a.MemoryHeld(), static_cast<size_t>(model.Partly() + model.Empty() + model.Full()) * a.ChunkSize());
    if (live.size() > 40) {
      while (live.size() > 2) freeAt(next(static_cast<uint32_t>(live.size())));
    }
  }
  while (!live.empty()) freeAt(live.size() - 1);
  EXPECT_EQ(a.EmptyChunks(), model.Empty());
}

TEST(FastCAlloc, RegistryHoldsAtMost256Allocators) {
  test_support::RecordingFrameFunctions recorder;
  const int start = FastCAllocRegistryCount();
  std::vector<std::unique_ptr<FastCAlloc>> allocators;
  for (int i = start; i < FastCAlloc::kMaxRegistered; ++i) {
    allocators.push_back(std::make_unique<FastCAlloc>(16, "listed"));
  }
  EXPECT_EQ(FastCAllocRegistryCount(), FastCAlloc::kMaxRegistered);
  EXPECT_TRUE(recorder.Logs().empty());
  {
    FastCAlloc extra(16, "extra");
    EXPECT_FALSE(extra.IsListed());
    EXPECT_EQ(recorder.Logs(), std::vector<std::string>{"Out of FastCAlloc slots"});
  }
  EXPECT_EQ(recorder.Logs().back(), "FastCAlloc not listed?");

  // Removing one moves the later ones up.
  FastCAlloc* second = allocators.size() > 1 ? allocators[1].get() : nullptr;
  if (second) {
    allocators.erase(allocators.begin());
    EXPECT_EQ(FastCAllocRegistryItem(start), second);
  }
  allocators.clear();
  EXPECT_EQ(FastCAllocRegistryCount(), start);
}

TEST(FastCAlloc, StatisticsReportEachListedAllocator) {
  FastCAlloc a(48, "GameDataScalar");
  void* block = a.Alloc();
  test_support::RecordingFrameFunctions recorder;
  ReportFastCAllocStatistics();
  bool found = false;
  for (const std::string& line : recorder.Reports()) {
    if (line.rfind("FastCAlloc GameDataScalar: block 48 B, 1 blocks in use, 1 chunks of ", 0) == 0) found = true;
  }
  EXPECT_TRUE(found);
  a.Free(block);
}

// A class whose objects come from its own pool.
class PooledValue {
  SIM_USE_FAST_CALLOC(PooledValue)
public:
  explicit PooledValue(int v) : value(v) {}
  virtual ~PooledValue() = default;
  int value;
};
SIM_DEFINE_FAST_CALLOC(PooledValue)

TEST(FastCAlloc, ClassOperatorsUseThePool) {
  const int before = PooledValue::FastAllocator().BlocksInUse();
  auto* v = new PooledValue(7);
  EXPECT_EQ(PooledValue::FastAllocator().BlocksInUse(), before + 1);
  EXPECT_EQ(v->value, 7);
  delete v;
  EXPECT_EQ(PooledValue::FastAllocator().BlocksInUse(), before);
  EXPECT_STREQ(PooledValue::FastAllocator().Name(), "PooledValue");
}

TEST(RefCountSafe, LastReleaseDeletesTheObject) {
  static int destroyed = 0;
  struct Counted : RefCountSafe {
    ~Counted() override { ++destroyed; }
  };
  destroyed = 0;
  auto* object = new Counted;
  EXPECT_EQ(object->RefCounter(), 0);
  EXPECT_EQ(object->AddRef(), 1);
  EXPECT_EQ(object->AddRef(), 2);
  EXPECT_EQ(object->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
