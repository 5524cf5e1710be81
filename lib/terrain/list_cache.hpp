#pragma once

// CacheContainer: the free-on-demand cache of the landscape's per-cell lists (object lists and
// map-object lists) that nobody but the cache uses. Records wait in three age lists: list 0 the
// records cached in the current generation, list 1 those of the previous one, list 2 all older
// ones. Every frame the memory manager ages the cache (list 1 joins the back of list 2, list 0
// becomes list 1); under memory pressure it frees records from the front of the oldest non-empty
// list, so the record that waited longest without being used goes first. Counts and byte totals
// are kept cumulatively (entry k covers lists 0..k), so the manager reads them without a walk.
//
// Threads: the lists, the counts and the records belong to the main thread. The allocator may
// ask for memory from any thread that runs short; a request that arrives on another thread
// frees nothing there: it is remembered (atomically) and served on the main thread at the
// start of the next frame (NewUsagePeriod, which calls ServeDeferredFree). The
// byte totals are atomic so that such a thread may read them.
//
// Traits supply: kPriority, kName, MemorySize(const Record&) -> int, AddUse(Record&) (the cache
// takes a use on insertion) and ReleaseCacheUse(Record&) (the cache's use goes on removal).

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "terrain/cached_record.hpp"

template <class Record, class Traits>
class CacheContainer : public MemoryFreeOnDemandHelper, public RefCount {
public:
  static constexpr int kLists = 3;

  explicit CacheContainer(const Traits& traits) : generation_(static_cast<int32_t>(FreeOnDemandFrameID())), traits_(traits) {
    for (CachedRecord& s : lists_) s.cacheNext = s.cachePrev = &s;
    RegisterFreeOnDemandMemory(this);
  }
  ~CacheContainer() override {
    // Oldest list first, each record released as by Remove.
    for (int k = kLists - 1; k >= 0; k--) {
      while (lists_[k].cacheNext != &lists_[k]) Remove(static_cast<Record*>(lists_[k].cacheNext));
    }
  }

  // Appends the record behind list 0 and takes the cache's use; the size registered.
  size_t Insert(Record* record) {
    Link(record, traits_.MemorySize(*record));
    traits_.AddUse(*record);
    return static_cast<size_t>(record->cacheSize);
  }
  // Takes the record out and releases the cache's use (which may free the record's content, or
  // the record itself); the size it was registered with.
  size_t Remove(Record* record) {
    const size_t size = Detach(record);
    traits_.ReleaseCacheUse(*record);
    return size;
  }
  // Takes the record out keeping the cache's use with the caller (a user takes it over, or the
  // record is about to be destroyed). 0 for a record that is not cached.
  size_t Detach(Record* record) {
    if (!record->IsInCache()) return 0;
    const int k = ListOf(record);
    const size_t size = static_cast<size_t>(record->cacheSize);
    for (int i = k; i < kLists; i++) {
      count_[i]--;
      memory_[i].fetch_sub(size, std::memory_order_relaxed);
    }
    Unlink(record);
    record->cacheSize = 0;
    record->cacheGeneration = CachedRecord::kNotCached;
    return size;
  }
  // A record used again: to the back of list 0 with its current size and generation.
  void Touch(Record* record) {
    if (record->IsInCache() && record->cacheGeneration == generation_) {
      Unlink(record);
      Append(0, record);
      return;
    }
    Detach(record);
    Link(record, traits_.MemorySize(*record));
  }
  // Every frame (the memory manager's usage period): deferred requests are served, then list 1
  // joins the back of list 2, list 0 becomes list 1 and the generation advances.
  void NewUsagePeriod() override {
    ServeDeferredFree();
    Age();
  }
  void Age() {
    Splice(1, 2);
    Splice(0, 1);
    count_[1] = count_[0];
    memory_[1].store(memory_[0].load(std::memory_order_relaxed), std::memory_order_relaxed);
    count_[0] = 0;
    memory_[0].store(0, std::memory_order_relaxed);
    generation_++;
  }

  // ---- Free on demand
  size_t Free(size_t size) override {
    if (!IsMainThread()) return Defer(size);
    return MemoryFreeOnDemandHelper::Free(size);
  }
  // The front record of the oldest non-empty list; 0 when all are empty (or, off the main
  // thread, deferred).
  size_t FreeOneItem() override {
    if (!IsMainThread()) return Defer(1);
    for (int k = kLists - 1; k >= 0; k--) {
      if (lists_[k].cacheNext != &lists_[k]) {
        const size_t size = Remove(static_cast<Record*>(lists_[k].cacheNext));
        // A record registered at 0 bytes still counts as one item freed.
        return std::max<size_t>(size, 1);
      }
    }
    return 0;
  }
  // Main thread: frees what other threads asked for since the last call; the bytes freed.
  size_t ServeDeferredFree() {
    const size_t asked = deferred_.exchange(0, std::memory_order_acq_rel);
    return asked > 0 ? MemoryFreeOnDemandHelper::Free(asked) : 0;
  }
  size_t DeferredBytes() const { return deferred_.load(std::memory_order_acquire); }
  float Priority() const override { return Traits::kPriority; }
  RStringCT GetDebugName() const override { return RStringCT(Traits::kName); }
  size_t MemoryControlled() const override { return memory_[2].load(std::memory_order_relaxed); }
  size_t MemoryUsedRecently() const override { return memory_[1].load(std::memory_order_relaxed); }

  // ---- State
  // Records in lists 0..k; bytes likewise.
  int Count(int k) const { return count_[k]; }
  size_t Memory(int k) const { return memory_[k].load(std::memory_order_relaxed); }
  int32_t Generation() const { return generation_; }
  // The list a cached record lies in.
  int ListOf(const Record* record) const {
    const int64_t age = int64_t(generation_) - int64_t(record->cacheGeneration);
    return static_cast<int>(std::clamp<int64_t>(age, 0, kLists - 1));
  }
  // The record the next FreeOneItem takes; null when empty.
  Record* Oldest() const {
    for (int k = kLists - 1; k >= 0; k--) {
      if (lists_[k].cacheNext != &lists_[k]) return static_cast<Record*>(lists_[k].cacheNext);
    }
    return nullptr;
  }

private:
  size_t Defer(size_t size) {
    const size_t held = MemoryControlled();
    if (held == 0) return 0;
    size_t old = deferred_.load(std::memory_order_relaxed);
    while (!deferred_.compare_exchange_weak(old, std::max(old, std::min(std::max<size_t>(size, 1), held)),
                                            std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
    return 0;
  }
  void Link(Record* record, int size) {
    record->cacheSize = std::max(size, 0);
    record->cacheGeneration = generation_;
    Append(0, record);
    for (int i = 0; i < kLists; i++) {
      count_[i]++;
      memory_[i].fetch_add(static_cast<size_t>(record->cacheSize), std::memory_order_relaxed);
    }
  }
  void Append(int k, CachedRecord* record) {
    CachedRecord& s = lists_[k];
    record->cachePrev = s.cachePrev;
    record->cacheNext = &s;
    s.cachePrev->cacheNext = record;
    s.cachePrev = record;
  }
  static void Unlink(CachedRecord* record) {
    record->cachePrev->cacheNext = record->cacheNext;
    record->cacheNext->cachePrev = record->cachePrev;
    record->cacheNext = record->cachePrev = nullptr;
  }
  // Moves list `from` behind the last record of list `to`; `from` becomes empty.
  void Splice(int from, int to) {
    CachedRecord& f = lists_[from];
    CachedRecord& t = lists_[to];
    if (f.cacheNext == &f) return;
    f.cacheNext->cachePrev = t.cachePrev;
    t.cachePrev->cacheNext = f.cacheNext;
    f.cachePrev->cacheNext = &t;
    t.cachePrev = f.cachePrev;
    f.cacheNext = f.cachePrev = &f;
  }

  CachedRecord lists_[kLists];
  int count_[kLists] = {0, 0, 0};
  std::atomic<size_t> memory_[kLists] = {0, 0, 0};
  int32_t generation_;
  std::atomic<size_t> deferred_{0};
  Traits traits_;
};
