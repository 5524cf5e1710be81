#pragma once

// MemoryStore: the file cache's backing store. One mapping object backed by the system's
// memory and swap, cut into pages of the system page size. Pages are handed out by index and
// are visible in the process only while mapped; mapping works one allocation-granularity
// block (a view) at a time, shared by every page of that block, so a large cache does not
// hold address space for data nobody reads.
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

#include "core/auto_array.hpp"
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
  // Gives back one MapPage of the page; the view goes when no page of its block is mapped.
  void UnmapPage(int index, void* address);

  // Pages in use times the page size (read by the free-on-demand budget check).
  size_t BytesInUse() const;

  int PageCount() const { return pageCount_; }
  size_t PageSize() const { return pageSize_; }
  size_t Granularity() const { return granularity_; }
  int PagesInUse() const;
  int MappedViews() const;
  // The next never-used page index.
  int NextNeverUsed() const;
  // The page's lock count; 0 for free pages and bad indices.
  int PageLockCount(int index) const;

private:
  struct ViewRecord {
    void* address;
    int useCount;
  };

  bool ValidIndex(int index, const char* what) const;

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
  int mappedViews_ = 0;              // guarded by viewLock_
  mutable platform::CriticalSection viewLock_;
  AutoArray<ViewRecord> views_;      // guarded by viewLock_, one per granularity block
};
