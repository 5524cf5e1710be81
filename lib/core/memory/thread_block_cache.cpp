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

void TrimList(BlockList& list) {
  FreeList(list, list.count / 2);
}

void FlushThisThread() {
  if (ThreadMemoryRecord* record = tlsRecord) FlushRecord(record);
}

size_t CachedBlocksThisThread() {
  size_t blocks = 0;
  if (ThreadMemoryRecord* record = tlsRecord) {
    for (const BlockList& list : record->lists) blocks += list.count;
  }
  return blocks;
}

size_t CachedBytesThisThread() {
  size_t bytes = 0;
  if (ThreadMemoryRecord* record = tlsRecord) {
    for (const BlockList& list : record->lists) {
      for (CachedBlock* block = list.head; block; block = block->next) bytes += block->usable;
    }
  }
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
