#include "core/memory/memory_store.hpp"

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/memory_status.hpp"
#include "platform/os/vmem.hpp"

namespace {

// The memory figures of the failure report are 32-bit in the report's format.
unsigned ClampToU32(uint64_t value) {
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(value);
}

}  // namespace

MemoryStore::~MemoryStore() {
  ReleaseIdleViews(0);
  mapping_.Close();
}

bool MemoryStore::Init(uint64_t size) {
  if (mapping_.IsOpen()) {
    LogMessage("Memory store: already initialised");
    return false;
  }
  const size_t pageSize = platform::PageSize();
  const size_t granularity = platform::AllocationGranularity();
  const uint64_t pages = size / pageSize;
  if (pages == 0 || pages > 0x7FFFFFFFull) {
    LogMessage("Memory store: size %llu B refused (1 to 2^31 - 1 pages of %zu B)",
               static_cast<unsigned long long>(size), pageSize);
    return false;
  }
  const uint64_t blocks = (size + granularity - 1) / granularity;
  if (!mapping_.Create(size)) {
    ErrorMessage("Not enough physical memory / swap file space for %d KB",
                 static_cast<int>(std::min<uint64_t>(size / 1024, 0x7FFFFFFF)));
    return false;
  }

  pageSize_ = pageSize;
  granularity_ = granularity;
  size_ = size;
  pageCount_ = static_cast<int>(pages);
  {
    platform::ScopedCriticalSection lock(tableLock_);
    lockCounts_.Resize(pageCount_);
    for (uint8_t& count : lockCounts_) count = 0;
    freePages_.Clear();
    freePages_.Reserve(pageCount_);
    nextNeverUsed_ = 0;
    pagesInUse_ = 0;
  }
  {
    platform::ScopedCriticalSection lock(viewLock_);
    // A size that is not a multiple of the granularity leaves a shorter last block, which is
    // mapped with the length that remains.
    views_.Resize(static_cast<int>(blocks));
    for (ViewRecord& view : views_) view = ViewRecord{nullptr, 0, -1, -1};
    mappedViews_ = 0;
    idleViews_ = 0;
    idleFirst_ = idleLast_ = -1;
    maxIdleViews_ = static_cast<int>(std::min<size_t>(viewBudget_ / granularity, 0x7FFFFFFF));
  }
  return true;
}

bool MemoryStore::ValidIndex(int index, const char* what) const {
  if (index >= 0 && index < pageCount_) return true;
  LogMessage("Memory store: %s of page %d refused (%d pages)", what, index, pageCount_);
  return false;
}

int MemoryStore::AllocPage() {
  platform::ScopedCriticalSection lock(tableLock_);
  int index;
  if (freePages_.Size() == 0) {
    if (nextNeverUsed_ >= pageCount_) return -1;
    index = nextNeverUsed_++;
  } else {
    index = freePages_.Last();
    freePages_.Resize(freePages_.Size() - 1);
  }
  lockCounts_[index] = 1;
  ++pagesInUse_;
  return index;
}

void MemoryStore::AddRefPage(int index) {
  if (!ValidIndex(index, "reference")) return;
  platform::ScopedCriticalSection lock(tableLock_);
  uint8_t& count = lockCounts_[index];
  if (count == 0 || count == 0xFF) {
    LogMessage("Memory store: reference of page %d with lock count %d refused", index, count);
    return;
  }
  ++count;
}

void MemoryStore::ReleasePage(int index) {
  if (!ValidIndex(index, "release")) return;
  platform::ScopedCriticalSection lock(tableLock_);
  uint8_t& count = lockCounts_[index];
  if (count == 0) {
    LogMessage("Memory store: release of free page %d refused", index);
    return;
  }
  if (--count > 0) return;
  if (index == nextNeverUsed_ - 1) {
    --nextNeverUsed_;
  } else {
    freePages_.Add(index);
  }
  --pagesInUse_;
}

void MemoryStore::IdleUnlink(int block) {
  ViewRecord& v = views_[block];
  (v.idlePrev >= 0 ? views_[v.idlePrev].idleNext : idleFirst_) = v.idleNext;
  (v.idleNext >= 0 ? views_[v.idleNext].idlePrev : idleLast_) = v.idlePrev;
  v.idlePrev = v.idleNext = -1;
  --idleViews_;
}

void MemoryStore::IdleAppend(int block) {
  ViewRecord& v = views_[block];
  v.idlePrev = idleLast_;
  v.idleNext = -1;
  (idleLast_ >= 0 ? views_[idleLast_].idleNext : idleFirst_) = block;
  idleLast_ = block;
  ++idleViews_;
}

void MemoryStore::UnmapBlock(int block) {
  ViewRecord& v = views_[block];
  mapping_.UnmapView(v.address);
  v = ViewRecord{nullptr, 0, -1, -1};
}

void MemoryStore::TrimIdleLocked(int keep) {
  while (idleViews_ > std::max(keep, 0) && idleFirst_ >= 0) {
    const int block = idleFirst_;
    IdleUnlink(block);
    UnmapBlock(block);
  }
}

void MemoryStore::ReleaseIdleViews(int keep) {
  platform::ScopedCriticalSection lock(viewLock_);
  TrimIdleLocked(keep);
}

void MemoryStore::SetViewCacheBudget(size_t bytes) {
  platform::ScopedCriticalSection lock(viewLock_);
  viewBudget_ = bytes;
  if (granularity_ == 0) return;  // applied by Init
  maxIdleViews_ = static_cast<int>(std::min<size_t>(bytes / granularity_, 0x7FFFFFFF));
  TrimIdleLocked(maxIdleViews_);
}

void MemoryStore::FailNextViewMaps(int count) {
  platform::ScopedCriticalSection lock(viewLock_);
  failViewMaps_ = std::max(count, 0);
}

void* MemoryStore::MapViewLocked(uint64_t offset, size_t length) {
  if (failViewMaps_ > 0) {
    --failViewMaps_;
    platform::SetLastError(platform::OsError::NotEnoughMemory);
    return nullptr;
  }
  return mapping_.MapView(offset, length);
}

void* MemoryStore::MapPage(int index) {
  if (!ValidIndex(index, "mapping")) return nullptr;
  const uint64_t offset = static_cast<uint64_t>(index) * pageSize_;
  const uint64_t viewStart = offset / granularity_ * granularity_;
  const int block = static_cast<int>(offset / granularity_);
  platform::ScopedCriticalSection lock(viewLock_);
  ViewRecord& view = views_[block];
  if (view.address) {
    if (view.useCount == 0) {
      IdleUnlink(block);  // back in use
      ++mappedViews_;
    }
    ++view.useCount;
    return static_cast<char*>(view.address) + (offset - viewStart);
  }
  const size_t length = static_cast<size_t>(std::min<uint64_t>(granularity_, size_ - viewStart));
  void* address = MapViewLocked(viewStart, length);
  if (!address && idleViews_ > 0) {
    // Idle views hold address space nobody uses: give it back and try once more.
    TrimIdleLocked(0);
    address = MapViewLocked(viewStart, length);
  }
  if (!address) {
    ReportMessage("Memory store: Failed mapping, already mapped %d KB, error %x",
                  static_cast<int>(static_cast<uint64_t>(mappedViews_) * granularity_ / 1024),
                  static_cast<unsigned>(platform::LastError()));
    platform::MemoryStatus status{};
    platform::GetMemoryStatus(status);
    ReportMessage("Virtual free %u B, page free %u B, physical free %u B",
                  ClampToU32(status.availVirtual), ClampToU32(status.availPageFile),
                  ClampToU32(status.availPhys));
    return nullptr;
  }
  ++mappedViews_;
  view = ViewRecord{address, 1, -1, -1};
  return static_cast<char*>(address) + (offset - viewStart);
}

void MemoryStore::UnmapPage(int index, void* address) {
  if (!ValidIndex(index, "unmapping")) return;
  const int block = static_cast<int>(static_cast<uint64_t>(index) * pageSize_ / granularity_);
  platform::ScopedCriticalSection lock(viewLock_);
  ViewRecord& view = views_[block];
  if (!view.address || view.useCount <= 0) {
    LogMessage("Memory store: unmapping of page %d refused, its block is not mapped", index);
    return;
  }
  if (--view.useCount > 0) return;
  --mappedViews_;
  if (maxIdleViews_ <= 0) {
    UnmapBlock(block);
    return;
  }
  TrimIdleLocked(maxIdleViews_ - 1);
  IdleAppend(block);
}

size_t MemoryStore::BytesInUse() const {
  platform::ScopedCriticalSection lock(tableLock_);
  return static_cast<size_t>(pagesInUse_) * pageSize_;
}

int MemoryStore::PagesInUse() const {
  platform::ScopedCriticalSection lock(tableLock_);
  return pagesInUse_;
}

int MemoryStore::MappedViews() const {
  platform::ScopedCriticalSection lock(viewLock_);
  return mappedViews_;
}

int MemoryStore::IdleViews() const {
  platform::ScopedCriticalSection lock(viewLock_);
  return idleViews_;
}

int MemoryStore::NextNeverUsed() const {
  platform::ScopedCriticalSection lock(tableLock_);
  return nextNeverUsed_;
}

int MemoryStore::PageLockCount(int index) const {
  if (index < 0 || index >= pageCount_) return 0;
  platform::ScopedCriticalSection lock(tableLock_);
  return lockCounts_[index];
}
