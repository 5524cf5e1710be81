#pragma once

// The per-thread record behind the built-in low-level allocator: the thread's share of
// LowLevelBytes and its cache of freed small C runtime blocks.
//
// Requests of up to kMaxCachedSize bytes are rounded up to a size class before the C runtime
// is asked (16-byte steps up to 256 B, then eight classes per doubling, so at most 1/8 more),
// which makes every block of a class fit every later request of that class. A block freed
// through Delete whose usable size lies in a class goes onto the freeing thread's list of that
// class instead of back to the runtime, and the next New of that class on that thread takes it
// back without a runtime call. Each list holds a bounded number of blocks; a full list gives
// half of its blocks back first. The blocks stay C runtime blocks all along: any thread may free
// any block, a block is counted in LowLevelBytes exactly while it is handed out (by its usable
// size, as before), and a thread's cached blocks go back to the runtime when the thread ends or
// calls FlushCacheAll.
//
// Thread affinity: a record's lists are touched only by its own thread; its byte count is
// written only by its own thread and read by any thread under the record-list lock.
// Under AddressSanitizer cached blocks are poisoned (all but their first 16 bytes), so a use
// after Delete is still caught.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_BLOCK_CACHE_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SIM_BLOCK_CACHE_POISON)
#define SIM_BLOCK_CACHE_POISON 1
#endif
#ifdef SIM_BLOCK_CACHE_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace block_cache {

// Largest request served through the size classes.
constexpr size_t kMaxCachedSize = 4096;
constexpr int kClassCount = 16 + 4 * 8;
constexpr uint8_t kNoClass = 0xff;
// Usable sizes from kMaxCachedSize up to this bound still count as the top class.
constexpr size_t kMaxCachedUsable = kMaxCachedSize + kMaxCachedSize / 8;
// Bytes one list may hold, within kMinListBlocks..kMaxListBlocks blocks.
constexpr size_t kListBytes = 16 * 1024;
constexpr uint32_t kMinListBlocks = 8;
constexpr uint32_t kMaxListBlocks = 64;

struct SizeClassTable {
  uint32_t size[kClassCount] = {};              // bytes asked of the runtime for the class
  uint32_t capacity[kClassCount] = {};          // most blocks a thread keeps of the class
  uint8_t byRequest[kMaxCachedSize / 16 + 1] = {};   // [ceil(size / 16)]: smallest class >= size
  uint8_t byUsable[kMaxCachedUsable / 16] = {};      // [usable / 16]: largest class <= usable
};

constexpr SizeClassTable MakeSizeClassTable() {
  SizeClassTable t;
  int n = 0;
  for (uint32_t s = 16; s <= 256; s += 16) t.size[n++] = s;
  for (uint32_t octave = 256; octave < kMaxCachedSize; octave *= 2) {
    for (uint32_t s = octave + octave / 8; s <= octave * 2; s += octave / 8) t.size[n++] = s;
  }
  for (int c = 0; c < kClassCount; ++c) {
    uint32_t blocks = static_cast<uint32_t>(kListBytes / t.size[c]);
    t.capacity[c] = blocks < kMinListBlocks ? kMinListBlocks : blocks > kMaxListBlocks ? kMaxListBlocks : blocks;
  }
  for (size_t k = 0; k <= kMaxCachedSize / 16; ++k) {
    int c = 0;
    while (t.size[c] < k * 16) ++c;
    t.byRequest[k] = static_cast<uint8_t>(c);
  }
  for (size_t k = 0; k < kMaxCachedUsable / 16; ++k) {
    int c = kClassCount - 1;
    while (c >= 0 && t.size[c] > k * 16) --c;
    t.byUsable[k] = c < 0 ? kNoClass : static_cast<uint8_t>(c);
  }
  return t;
}

inline constexpr SizeClassTable kSizeClasses = MakeSizeClassTable();
static_assert(kSizeClasses.size[kClassCount - 1] == kMaxCachedSize);
static_assert(kSizeClasses.size[15] == 256 && kSizeClasses.size[16] == 288);

// The class whose blocks serve a request of `size` bytes, or kNoClass above kMaxCachedSize.
inline uint8_t ClassForRequest(size_t size) {
  return size <= kMaxCachedSize ? kSizeClasses.byRequest[(size + 15) >> 4] : kNoClass;
}
// The class a block of `usable` bytes belongs to, or kNoClass when it is outside the classes.
inline uint8_t ClassForUsable(size_t usable) {
  const size_t k = usable >> 4;
  return k < kMaxCachedUsable / 16 ? kSizeClasses.byUsable[k] : kNoClass;
}
// The size asked of the runtime for a request of `size` bytes.
inline size_t RoundedRequest(size_t size) {
  const uint8_t c = ClassForRequest(size);
  return c == kNoClass ? size : kSizeClasses.size[c];
}

// A cached block's first two words.
struct CachedBlock {
  CachedBlock* next;
  size_t usable;
};

// Every class holds at least the two link words.
static_assert(sizeof(CachedBlock) <= 16);

struct BlockList {
  CachedBlock* head = nullptr;
  uint32_t count = 0;
};

// One thread's record, linked into the list of live threads. Lives in a C runtime block, since
// it is made inside an allocation.
struct ThreadMemoryRecord {
  std::atomic<int64_t> bytes{0};  // LowLevelBytes share: handed-out usable bytes, plus minus
  ThreadMemoryRecord* next = nullptr;
  ThreadMemoryRecord* prev = nullptr;
  BlockList lists[kClassCount];
};

// The calling thread's record: null before its first count and after it ended.
extern constinit thread_local ThreadMemoryRecord* tlsRecord;

inline void AddBytes(ThreadMemoryRecord* record, int64_t bytes) {
  // Only this thread writes its record: a plain read and store, seen atomically by readers.
  record->bytes.store(record->bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

// Under AddressSanitizer a cached block is poisoned past its two link words: the leak checker
// ignores pointers held in poisoned memory, so the links stay readable to it.
inline void Unpoison(void* block, size_t usable) {
#ifdef SIM_BLOCK_CACHE_POISON
  ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(CachedBlock), usable - sizeof(CachedBlock));
#else
  (void)block;
  (void)usable;
#endif
}
// The link words of a block about to be kept. A freed block's first word may still be marked by
// the sanitizer: an array of a type with a destructor keeps its element count in front of its
// elements, and the instrumented new[] marks that word until the block goes back to the runtime
// (whose free clears it). The links are written over the count, so the mark goes first.
inline void UnpoisonLinks(void* block) {
#ifdef SIM_BLOCK_CACHE_POISON
  ASAN_UNPOISON_MEMORY_REGION(block, sizeof(CachedBlock));
#else
  (void)block;
#endif
}
inline void Poison(void* block, size_t usable) {
#ifdef SIM_BLOCK_CACHE_POISON
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(CachedBlock), usable - sizeof(CachedBlock));
#else
  (void)block;
  (void)usable;
#endif
}

// Takes a cached block of class `c`, or null; `usable` receives its usable size.
inline void* Take(ThreadMemoryRecord* record, uint8_t c, size_t& usable) {
  BlockList& list = record->lists[c];
  CachedBlock* block = list.head;
  if (!block) return nullptr;
  list.head = block->next;
  --list.count;
  usable = block->usable;
  Unpoison(block, usable);
  return block;
}

// Gives half of a full list back to the runtime.
void TrimList(BlockList& list);

// Keeps a freed block of class `c` (its usable size given) in the thread's cache.
inline void Keep(ThreadMemoryRecord* record, uint8_t c, void* block, size_t usable) {
  BlockList& list = record->lists[c];
  if (__builtin_expect(list.count >= kSizeClasses.capacity[c], 0)) TrimList(list);
  UnpoisonLinks(block);
  auto* cached = static_cast<CachedBlock*>(block);
  cached->next = list.head;
  cached->usable = usable;
  Poison(block, usable);
  list.head = cached;
  ++list.count;
}

// Gives every block cached by the calling thread back to the runtime.
void FlushThisThread();
// Blocks and bytes the calling thread holds in its cache.
size_t CachedBlocksThisThread();
size_t CachedBytesThisThread();

}  // namespace block_cache
