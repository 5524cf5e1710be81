#pragma once

// MemoryStore: the file cache's backing store. One mapping object backed by the system's
// memory and swap, cut into pages of the system page size. Pages are handed out by index and
// are visible in the process only while mapped; mapping works one allocation-granularity
// block (a view) at a time, shared by every page of that block, so a large cache does not
// hold address space for data nobody reads.
//
// A view whose last page is unmapped stays mapped, idle, in a view cache (least recently used
// first out, up to a budget of address space), so that pages read again soon do not pay for
// mapping, page faults and the TLB shootdowns of unmapping. ReleaseIdleViews gives the idle
// views back (the file server does so on Stop and Clear), and a map that fails gives them all
// back and tries once more.
//
// This departs from mapping a view strictly while one of its pages is in use, which a 32-bit
// process needs to keep its address space free. Here address space is plentiful (128 TiB) and
// what an idle view costs is one kernel mapping and the page tables of the pages it touched.
// The default budget, 512 MiB, is 8192 views of 64 KiB: it covers the whole page cache of the
// usual configurations (128 MiB until the cache limit is set, MemoryLimit - 448 MiB after), so
// a page read again never maps afresh, while staying well below the system's default limit of
// 65530 mappings per process, which the heap, thread stacks and libraries share.
//
// Pages are reused last-in first-out, and the next never-used index shrinks back when the
// highest page is freed, so a lightly used store touches few pages.
//
// Failures: a mapping that cannot be created is a fatal error; a full store gives -1; a view
// that cannot be mapped is reported with the memory figures and gives null. Bad indices and
// lock-count misuse are logged and refused, leaving the tables untouched.
//
// Thread-safe: the page tables and the view table have a lock each (the view lock is a leaf
// lock).

#include <cstddef>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "platform/os/page_file.hpp"
#include "platform/os/sync.hpp"

class MemoryStore {
public:
  MemoryStore() = default;
  ~MemoryStore();
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  // Creates the mapping of `size` bytes and the tables. False (after the fatal report, when
  // the error handler returns) when the mapping cannot be made, the size is 0, the page count
  // passes 2^31 - 1 or the store was initialised already.
  bool Init(uint64_t size);

  // A free page with lock count 1, or -1 when the store is full.
  int AllocPage();
  // Raises the lock count (at most 255).
  void AddRefPage(int index);
  // Lowers the lock count; at 0 the page is free.
  void ReleasePage(int index);

  // The page's address inside its block's view (mapped on first use), or null.
  void* MapPage(int index);
  // Gives back one MapPage of the page; when no page of its block is mapped any more the view
  // joins the idle views (the least recently used idle view is unmapped past the budget).
  void UnmapPage(int index, void* address);
  // Unmaps idle views, least recently used first, until at most `keep` remain.
  void ReleaseIdleViews(int keep = 0);
  // Address space that idle views may keep mapped; 0 unmaps every view at its last unmap.
  // Default 512 MiB (see above).
  void SetViewCacheBudget(size_t bytes);
  // Makes the next `count` view maps fail as they would with the address space full, so that
  // tests reach the recovery path; 0 ends it.
  void FailNextViewMaps(int count);

  // Pages in use times the page size (read by the free-on-demand budget check).
  size_t BytesInUse() const;

  int PageCount() const { return pageCount_; }
  size_t PageSize() const { return pageSize_; }
  size_t Granularity() const { return granularity_; }
  int PagesInUse() const;
  // Views that some mapped page uses, and idle views kept mapped by the view cache.
  int MappedViews() const;
  int IdleViews() const;
  // The next never-used page index.
  int NextNeverUsed() const;
  // The page's lock count; 0 for free pages and bad indices.
  int PageLockCount(int index) const;

private:
  struct ViewRecord {
    void* address;
    int useCount;
    int idlePrev;  // idle list links (block indices, -1 at the ends); viewLock_
    int idleNext;
  };

  bool ValidIndex(int index, const char* what) const;
  // Idle list operations; viewLock_ held.
  void IdleUnlink(int block);
  void IdleAppend(int block);
  void UnmapBlock(int block);
  void* MapViewLocked(uint64_t offset, size_t length);
  void TrimIdleLocked(int keep);

  mutable platform::CriticalSection tableLock_;
  AutoArray<int32_t> freePages_;     // guarded by tableLock_
  AutoArray<uint8_t> lockCounts_;    // guarded by tableLock_
  int nextNeverUsed_ = 0;            // guarded by tableLock_
  platform::PageFileMapping mapping_;
  size_t pageSize_ = 0;
  size_t granularity_ = 0;
  uint64_t size_ = 0;                // bytes of the mapping
  int pageCount_ = 0;
  int pagesInUse_ = 0;               // guarded by tableLock_
  int mappedViews_ = 0;              // guarded by viewLock_: views with users
  int idleViews_ = 0;                // guarded by viewLock_
  int idleFirst_ = -1;               // least recently used idle view
  int idleLast_ = -1;
  int maxIdleViews_ = -1;            // -1 until Init or SetViewCacheBudget
  size_t viewBudget_ = size_t{512} << 20;
  int failViewMaps_ = 0;             // guarded by viewLock_
  mutable platform::CriticalSection viewLock_;
  AutoArray<ViewRecord> views_;      // guarded by viewLock_, one per granularity block
};
