#include "core/memory/thread_block_cache.hpp"

#include <new>

#include "core/memory/mem_functions.hpp"
#include "platform/os/crt_heap.hpp"

namespace block_cache {

constinit thread_local ThreadMemoryRecord* tlsRecord = nullptr;

namespace {

// Guards the record list and the exited threads' total. A spin lock: it is held for a few
// instructions, and it must work before any static constructor has run.
constinit std::atomic_flag GRecordListLock = ATOMIC_FLAG_INIT;
constinit ThreadMemoryRecord* GRecords = nullptr;
constinit std::atomic<int64_t> GExitedThreadBytes{0};

struct RecordListLock {
  RecordListLock() {
    while (GRecordListLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~RecordListLock() { GRecordListLock.clear(std::memory_order_release); }
};

// Set once this thread's record went away at thread exit; later counts go to the shared total
// and freed blocks straight back to the runtime.
constinit thread_local bool tlsRecordGone = false;

void FreeList(BlockList& list, uint32_t keep) {
  while (list.count > keep) {
    CachedBlock* block = list.head;
    list.head = block->next;
    --list.count;
    platform::CrtFree(block);
  }
}

void FlushRecord(ThreadMemoryRecord* record) {
  for (BlockList& list : record->lists) FreeList(list, 0);
  for (BatchStack& stack : record->reserve) {
    for (uint32_t i = 0; i < stack.size; ++i) FreeList(stack.batches[i], 0);
    platform::CrtFree(stack.batches);
    stack = BatchStack();
  }
  record->reserveBytes.store(0, std::memory_order_relaxed);
}

// Gives the thread's cached blocks back, folds its count into the shared total and drops its
// record when the thread ends.
struct ThreadRecordOwner {
  ~ThreadRecordOwner() {
    ThreadMemoryRecord* record = tlsRecord;
    if (!record) return;
    tlsRecord = nullptr;
    tlsRecordGone = true;
    FlushRecord(record);
    {
      RecordListLock lock;
      GExitedThreadBytes.fetch_add(record->bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
      if (record->prev)
        record->prev->next = record->next;
      else
        GRecords = record->next;
      if (record->next) record->next->prev = record->prev;
    }
    record->~ThreadMemoryRecord();
    platform::CrtFree(record);
  }
};

__attribute__((noinline)) void AddBytesSlow(int64_t bytes) {
  if (!tlsRecordGone) {
    if (void* raw = platform::CrtAlloc16(sizeof(ThreadMemoryRecord))) {
      auto* record = new (raw) ThreadMemoryRecord;
      record->bytes.store(bytes, std::memory_order_relaxed);
      {
        RecordListLock lock;
        record->next = GRecords;
        if (GRecords) GRecords->prev = record;
        GRecords = record;
      }
      tlsRecord = record;
      // Registers the exit-time flush of this thread.
      static thread_local ThreadRecordOwner owner;
      (void)owner;
      return;
    }
  }
  GExitedThreadBytes.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace

static_assert(kSizeClasses.size[kReservedClasses - 1] == kMaxReservedSize);

void SpillList(ThreadMemoryRecord* record, uint8_t c) {
  BlockList& list = record->lists[c];
  if (c < kReservedClasses) {
    const size_t bytes = static_cast<size_t>(list.count) * kSizeClasses.size[c];
    const size_t reserved = record->reserveBytes.load(std::memory_order_relaxed);
    BatchStack& stack = record->reserve[c];
    if (reserved + bytes <= kReserveBytes) {
      if (stack.size == stack.capacity) {
        const uint32_t capacity = stack.capacity ? stack.capacity * 2 : 16;
        auto* grown = static_cast<BlockList*>(platform::CrtAlloc16(sizeof(BlockList) * capacity));
        if (grown) {
          for (uint32_t i = 0; i < stack.size; ++i) grown[i] = stack.batches[i];
          platform::CrtFree(stack.batches);
          stack.batches = grown;
          stack.capacity = capacity;
        }
      }
      if (stack.size < stack.capacity) {
        stack.batches[stack.size++] = list;
        list = BlockList();
        record->reserveBytes.store(reserved + bytes, std::memory_order_relaxed);
        return;
      }
    }
  }
  FreeList(list, list.count / 2);
}

bool RefillFromReserve(ThreadMemoryRecord* record, uint8_t c) {
  BatchStack& stack = record->reserve[c];
  if (!stack.size) return false;
  BlockList& list = record->lists[c];
  list = stack.batches[--stack.size];
  const size_t bytes = static_cast<size_t>(list.count) * kSizeClasses.size[c];
  record->reserveBytes.store(record->reserveBytes.load(std::memory_order_relaxed) - bytes, std::memory_order_relaxed);
  return list.head != nullptr;
}

size_t FlushThisThread() {
  ThreadMemoryRecord* record = tlsRecord;
  if (!record) return 0;
  const size_t blocks = CachedBlocksThisThread();
  FlushRecord(record);
  return blocks;
}

size_t CachedBlocksThisThread() {
  size_t blocks = 0;
  if (ThreadMemoryRecord* record = tlsRecord) {
    for (const BlockList& list : record->lists) blocks += list.count;
    for (const BatchStack& stack : record->reserve) {
      for (uint32_t i = 0; i < stack.size; ++i) blocks += stack.batches[i].count;
    }
  }
  return blocks;
}

namespace {

size_t ChainBytes(const BlockList& list) {
  size_t bytes = 0;
  for (CachedBlock* block = list.head; block; block = block->next) bytes += block->usable;
  return bytes;
}

}  // namespace

size_t CachedBytesThisThread() {
  size_t bytes = 0;
  if (ThreadMemoryRecord* record = tlsRecord) {
    for (const BlockList& list : record->lists) bytes += ChainBytes(list);
    for (const BatchStack& stack : record->reserve) {
      for (uint32_t i = 0; i < stack.size; ++i) bytes += ChainBytes(stack.batches[i]);
    }
  }
  return bytes;
}

size_t ReservedBytesThisThread() {
  ThreadMemoryRecord* record = tlsRecord;
  return record ? record->reserveBytes.load(std::memory_order_relaxed) : 0;
}

size_t ReservedBytesAllThreads() {
  RecordListLock lock;
  size_t bytes = 0;
  for (const ThreadMemoryRecord* r = GRecords; r; r = r->next) bytes += r->reserveBytes.load(std::memory_order_relaxed);
  return bytes;
}

}  // namespace block_cache

void LowLevelByteCounter::Add(int64_t bytes) {
  if (block_cache::ThreadMemoryRecord* record = block_cache::tlsRecord) {
    block_cache::AddBytes(record, bytes);
    return;
  }
  block_cache::AddBytesSlow(bytes);
}

int64_t LowLevelByteCounter::load(std::memory_order) const {
  block_cache::RecordListLock lock;
  int64_t total = block_cache::GExitedThreadBytes.load(std::memory_order_relaxed);
  for (const block_cache::ThreadMemoryRecord* r = block_cache::GRecords; r; r = r->next) {
    total += r->bytes.load(std::memory_order_relaxed);
  }
  return total;
}
