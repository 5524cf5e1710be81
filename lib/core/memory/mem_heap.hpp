#pragma once

// The page heap behind the global allocator's NewPage and DeletePage: it reserves large ranges
// of address space, keeps one state byte per page of them, hands out runs of whole pages,
// commits pages only when they are handed out and decommits free pages again so that the
// committed total stays inside its budget. It also owns the heap and low-level free-on-demand
// lists and writes the memory status and address-space reports of the out-of-memory paths.
//
// Ordinary blocks (New) do not come from here; the low-level allocator's totals are only added
// to the statistics.
//
// Thread safety: every page, statistics and list operation runs under the heap lock (the
// recursive lock of MemHeapLocked; the plain MemHeap's Lock and Unlock do nothing). Callers
// take it through LockHeap/UnlockHeap or the free-on-demand enumerator.

#include <cstddef>
#include <cstdint>

#include "core/memory/memory_free_on_demand.hpp"
#include "core/containers/ref_count.hpp"
#include "platform/os/sync.hpp"

// Page state bits (one byte per page).
enum PageStateBits : uint8_t {
  kPageCommitted = 0x01,
  kPageInUse = 0x02,      // handed out, or holding the page-state map itself
  kPageCommitting = 0x04, // transient mark while committing (counted in use meanwhile)
  kPageHeap = 0x10,       // may be handed out
};

// The state bytes of one region, in chunks of kChunkPages pages. A chunk whose states are all
// equal keeps only its uniform byte; its array is filled on the first different write and
// dropped again when the states become equal. The chunk records live inside the region's first
// pages (the caller commits them); the map itself is only a view of them.
class PageStateMap {
public:
  static constexpr int kChunkPages = 1024;

  // One chunk record, laid out in the region's map pages.
  struct Chunk {
    uint8_t states[kChunkPages];
    uint8_t arrayInUse;      // 1 while `states` holds the chunk's states
    uint8_t* active;         // `states` while in use, null when the chunk is uniform
    int32_t differingPairs;  // adjacent page pairs whose states differ
    uint8_t uniform;         // the state of every page while the chunk is uniform
  };

  // Bytes the records of `chunks` chunks take.
  static size_t BytesFor(int chunks) { return static_cast<size_t>(chunks) * sizeof(Chunk); }

  // Builds `chunks` uniform chunks of `state` in `memory` (BytesFor(chunks) bytes).
  void Init(void* memory, int chunks, uint8_t state);
  void Clear() {
    chunks_ = nullptr;
    chunkCount_ = 0;
  }

  uint8_t Get(int page) const {
    const Chunk& c = chunks_[page / kChunkPages];
    return c.active ? c.active[page % kChunkPages] : c.uniform;
  }
  void Set(int page, uint8_t state);

  int Pages() const { return chunkCount_ * kChunkPages; }
  int ChunkCount() const { return chunkCount_; }
  bool IsChunkUniform(int chunk) const { return chunks_[chunk].active == nullptr; }
  // The uniform state of a chunk (meaningful while IsChunkUniform).
  uint8_t ChunkUniformState(int chunk) const { return chunks_[chunk].uniform; }

private:
  Chunk* chunks_ = nullptr;
  int chunkCount_ = 0;
};

// One reserved range of address space.
struct VirtualMemoryRegion {
  char* base = nullptr;
  size_t size = 0;  // bytes reserved
  PageStateMap map;
  // Two bits per tracked page, kept in step with the map by the heap: free pages (heap pages
  // not in use) and decommit candidates (free and committed). They let the run search and the
  // decommit walk skip 64 pages per word instead of reading every state byte. From the C
  // runtime, one block per region.
  uint64_t* freeBits = nullptr;
  uint64_t* candidateBits = nullptr;
};

// The system calls of a heap, replaceable so that tests can make reservations and commits
// fail. The defaults go to platform/os/vmem.
struct VirtualMemoryFunctions {
  void* (*reserve)(size_t size);
  bool (*commit)(void* address, size_t size);
  bool (*decommit)(void* address, size_t size);
  bool (*release)(void* address, size_t size);
};
const VirtualMemoryFunctions& DefaultVirtualMemoryFunctions();

class MemHeap : public RefCount, public IFreeOnDemandEnumerator {
public:
  static constexpr int kMaxRegions = 32;
  // The largest further region, and the cap of the first one.
  static constexpr size_t kReserveStep = 16u << 20;

  // Reserves the first region of min(size, 16 MiB). `alignment` is accepted and unused.
  // `rawPointerSlot`, when given, is nulled by the destructor. `system` null means the
  // platform's virtual memory.
  MemHeap(const char* name, size_t size, size_t alignment, MemHeap** rawPointerSlot,
          const VirtualMemoryFunctions* system = nullptr);
  ~MemHeap() override;

  // Page-granular blocks; the caller holds the lock. Null when no run can be had.
  void* AllocPages(size_t size, size_t alignment);
  void FreePages(void* address, size_t size);

  // Pages in use + extra bytes + LowLevelBytes.
  size_t TotalAllocated() const;
  // Extra bytes + committed pages + the low-level allocator's TotalCommitted.
  size_t TotalCommitted() const;
  // Sum of the region sizes.
  size_t ReservedTotal() const;
  // Decommits ceil(bytes / page) free committed pages, asking the low-level allocator's
  // FlushCache for what is still missing; the bytes released. Caller holds the lock.
  size_t DecommitFree(size_t bytes);
  // Whether `size` bytes of address space can still be reserved in one piece.
  bool IsAddressRangeFree(size_t size);
  // 1 when the address lies in one of the regions, else -1.
  int ContainsAddress(const void* address) const;
  // The heap index of the address-space report, under the heap's lock: the index of the region
  // that holds the address, regions past the fourth counting as the fourth (0 .. 3), else -1.
  int HeapIndexOf(const void* address);

  // Report lines of the memory figures; level > 0 adds the address-space report (with the
  // region list when level > 1).
  void MemoryStatusReport(int level);
  void AddressSpaceReport(bool detail);
  // The fatal report of NewPage: status report, page-file check and the fatal error.
  void PageOutOfMemoryReport(size_t requested);

  size_t PageSize() const { return pageSize_; }
  const char* Name() const { return name_; }
  int RegionCount() const { return regionCount_; }
  const VirtualMemoryRegion& Region(int index) const { return regions_[index]; }
  int64_t ReserveAllowance() const { return reserveAllowance_; }
  int64_t CommitBudget() const { return commitBudget_; }
  int CommittedPages() const { return committedPages_; }
  // Committed pages that the trim after FreePages leaves alone (0 unless set). Free pages below
  // the floor stay committed for reuse; DecommitFree, the memory-demand path, still takes them.
  int CommittedFloor() const { return committedFloor_; }
  void SetCommittedFloor(int pages) { committedFloor_ = pages > 0 ? pages : 0; }
  // Raises the trim floor to the peak of pages in use, up to `pages` (0, the default, for the
  // fixed floor alone): a heap whose users free and take back the same amount again and again
  // keeps those pages committed instead of decommitting and faulting them in each round. The
  // peak is the largest in-use count seen since the start or the last DecommitFree.
  int ReserveCap() const { return reserveCap_; }
  void SetReserveCap(int pages) { reserveCap_ = pages > 0 ? pages : 0; }
  int PagesInUse() const { return pagesInUse_; }
  // State byte of the page holding the address; 0 outside the tracked pages.
  uint8_t PageState(const void* address) const;

  // The start of the run that AllocPages would choose now for (size, alignment), or null when
  // no tracked run holds it. `plainScan` reads the state bytes page by page instead of the
  // free-page bits: both must always agree (tests compare them).
  void* FindFreeRunAddress(size_t size, size_t alignment, bool plainScan) const;

  FreeOnDemandList& HeapFreeOnDemandList() { return heapList_; }
  FreeOnDemandList& LowLevelFreeOnDemandList() { return lowLevelList_; }

  // IFreeOnDemandEnumerator; the plain heap has no lock.
  IMemoryFreeOnDemand* GetFirstFreeOnDemand() override { return heapList_.First(); }
  IMemoryFreeOnDemand* GetNextFreeOnDemand(IMemoryFreeOnDemand* current) override {
    return heapList_.Next(current);
  }
  IMemoryFreeOnDemand* GetFirstFreeOnDemandLowLevel() override { return lowLevelList_.First(); }
  IMemoryFreeOnDemand* GetNextFreeOnDemandLowLevel(IMemoryFreeOnDemand* current) override {
    return lowLevelList_.Next(current);
  }
  void Lock() override {}
  void Unlock() override {}

protected:
  // Reserves a region; an empty record (size 0) when nothing could be reserved.
  VirtualMemoryRegion* ReserveRegion(size_t size, size_t minimum, size_t budget);

private:
  // A run of pages of one region.
  struct Run {
    int region = -1;
    int first = 0;  // first usable page
    int end = 0;    // one past the last page of the block
  };

  bool FindFreeRun(size_t size, size_t alignment, Run& run) const;
  bool FindFreeRunByScan(size_t size, size_t alignment, Run& run) const;
  bool SearchFreeRuns(size_t size, size_t alignment, Run& run, bool plainScan) const;
  // Writes a page state and keeps the region's free and candidate bits in step.
  void SetPageState(VirtualMemoryRegion& region, int page, uint8_t state);
  // Decommits [first, first + count) of a region: one call for the whole run, page by page
  // (each failure logged) when that fails. Pages decommitted.
  int DecommitRun(VirtualMemoryRegion& region, int first, int count);
  bool CommitPages(int region, int first, int end, bool inUse, bool mayDecommit);
  int DecommitPages(int count);
  void TrimCommitted();
  int RegionOf(const void* address) const;

  // Fields in the order of the data model; 64-bit where a 32-bit figure could wrap.
  int64_t reserveAllowance_ = 0;   // heap size minus the first region
  size_t reserveStep_ = kReserveStep;
  VirtualMemoryRegion regions_[kMaxRegions];
  int regionCount_ = 0;
  int64_t commitBudget_ = 0;       // bytes
  size_t pageSize_ = 0;
  int pageShift_ = 0;
  size_t granularity_ = 0;
  int committedPages_ = 0;
  int pagesInUse_ = 0;
  int committedFloor_ = 0;         // pages never trimmed
  int reserveCap_ = 0;             // most pages the floor rises to while following the peak
  int peakInUse_ = 0;              // largest in-use count since start or the last DecommitFree
  size_t extraBytes_ = 0;
  char name_[32] = {};
  MemHeap** rawPointerSlot_ = nullptr;
  FreeOnDemandList heapList_;
  FreeOnDemandList lowLevelList_;
  void* cachedFreeAddress_ = nullptr;  // where the last address-space probe found room
  VirtualMemoryFunctions system_;
};

// The heap with its recursive lock; its enumerator operations take the lock.
class MemHeapLocked : public MemHeap {
public:
  MemHeapLocked(const char* name, size_t size, size_t alignment, MemHeap** rawPointerSlot,
                const VirtualMemoryFunctions* system = nullptr);
  ~MemHeapLocked() override;

  IMemoryFreeOnDemand* GetFirstFreeOnDemand() override;
  IMemoryFreeOnDemand* GetNextFreeOnDemand(IMemoryFreeOnDemand* current) override;
  IMemoryFreeOnDemand* GetFirstFreeOnDemandLowLevel() override;
  IMemoryFreeOnDemand* GetNextFreeOnDemandLowLevel(IMemoryFreeOnDemand* current) override;
  void Lock() override { lock_.Enter(); }
  void Unlock() override { lock_.Leave(); }

private:
  platform::CriticalSection lock_;
};

// The six report lines of the machine's and the process's memory figures (the first part of
// MemHeap::MemoryStatusReport; also written when no heap exists).
void MemoryStatusReportLines();

// The heap number of an address: 1 for the default heap, -1 for none.
int IsFromHeap(const void* address);

// The second, thread-safe heap beside the main one: null while there is none. A heap made for
// that role passes &SecondHeap as its raw pointer slot, so the slot empties when it dies.
extern MemHeap* SecondHeap;
// The heap index the address-space report gives an address: the index in `main` (0 .. 3),
// else, when a second heap other than `main` exists, its index + 4, else -1. Each heap is asked
// under its own lock.
int ReportHeapIndexOf(MemHeap& main, const void* address);

// Classes of the address-space report's regions: 0 free, 16 + h reserved and 32 + h committed
// in the heap with index h (0 .. 7), 48 reserved and 64 committed elsewhere.
int MemoryRegionClass(int heapIndex, bool committed, bool reserved);
// "Free", "ReservedHeap" .. "ReservedHeap+7", "CommittedHeap" .. "CommittedHeap+7",
// "ReservedOther", "CommittedOther"; "" for a value that is no class.
const char* MemoryRegionClassName(int regionClass);

// The region lines of the address-space report: consecutive regions of the same class and type
// where each starts at the end of the one before form one run, reported as one line
// "Region: <start>,<size> KB,<class> <type>" when a region that does not continue it comes, or
// at Flush.
class MemoryRegionRuns {
public:
  // `type` is "PRIVATE", "MAPPED", "IMAGE" or "" (a literal that outlives the runs).
  void Add(uintptr_t start, uintptr_t end, int regionClass, const char* type);
  void Flush();

private:
  uintptr_t start_ = 0;
  uintptr_t end_ = 0;
  int class_ = -1;  // -1 while there is no run
  const char* type_ = "";
};
