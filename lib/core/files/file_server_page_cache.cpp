#include "core/files/file_server.hpp"

// The page cache: the index of pages, their store pages, the cache limit and the free-on-demand
// face through which the memory manager takes pages back. All of it runs under the server lock.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"

namespace {
constexpr uint32_t kStoreExtra = 0x4000000;  // 64 MiB of store room beyond the cache limit
}  // namespace

QIStreamBufferMapped::QIStreamBufferMapped(MemoryStore* store, int page, uint32_t size)
    : store_(store), page_(page) {
  store_->AddRefPage(page_);
  data_ = static_cast<uint8_t*>(store_->MapPage(page_));
  size_ = data_ ? size : 0;
}

QIStreamBufferMapped::~QIStreamBufferMapped() {
  if (data_) store_->UnmapPage(page_, data_);
  store_->ReleasePage(page_);
  data_ = nullptr;  // not ours to free
  size_ = 0;
}

void FileServerST::EnsureStore() {
  if (storeReady_) return;
  storeReady_ = true;
  store_.Init(std::min<uint64_t>(uint64_t{cacheLimit_} + kStoreExtra, 0xFFFFFFFFu));
}

FileInCache* FileServerST::FindPage(const ReadHandleInfo* handle, uint32_t offset) const {
  auto it = index_.find(PageKey{handle, offset});
  return it == index_.end() ? nullptr : it->second.GetRef();
}

bool FileServerST::IsPageCached(ReadHandleInfo* handle, uint32_t offset) const {
  platform::ScopedCriticalSection guard(lock_);
  const FileInCache* page = FindPage(handle, offset);
  return page && !page->IsPending();
}

size_t FileServerST::CachedPages() const {
  platform::ScopedCriticalSection guard(lock_);
  return index_.size();
}

void FileServerST::LockPages(FileRequest* request) {
  if (request->locked) return;
  request->locked = true;
  for (auto& page : request->pages) {
    if (page) ++page->lockCount;
  }
}

bool FileServerST::StorePage(FileInCache* page, int target, bool success, FileRequest*) {
  Ref<FileInCache> hold(page);
  bool consumed = false;
  const bool wasPending = page->IsPending();
  if (wasPending && success && target >= 0 && !page->inLru &&
      !FindPage(page->handle, page->offset)) {
    // The page left the cache while it was being read (its file's pages were flushed): the
    // data that arrived is kept, so the requests waiting for it still succeed.
    LogMessage("Item should be already created");
    index_.emplace(PageKey{page->handle, page->offset}, page);
    lru_.InsertMostRecent(page, sizeof(FileInCache));
    handles_.AddUse(page->handle, true);
  }
  if (wasPending && success && target >= 0 && page->inLru) {
    page->storePage = target;
    consumed = true;
    // Counted again with its data, so that the cache limit sees it.
    lru_.Remove(page);
    lru_.InsertMostRecent(page, sizeof(FileInCache) + pageSize_);
  } else if (!wasPending) {
    lru_.Touch(page);
  }
  std::vector<Ref<FileRequest>> waiting;
  waiting.swap(page->waiting);
  const bool failed = wasPending && !consumed;
  for (auto& w : waiting) {
    if (failed) w->failed = true;
    if (--w->pending == 0) CallHandlers(w);
  }
  if (failed && page->inLru) RemovePage(page);
  return consumed;
}

void FileServerST::RemovePage(FileInCache* page) {
  Ref<FileInCache> hold(page);
  index_.erase(PageKey{page->handle, page->offset});
  if (page->inLru) {
    lru_.Remove(page);
    handles_.ReleaseUse(page->handle, true);
  }
  if (page->storePage >= 0) {
    store_.ReleasePage(page->storePage);
    page->storePage = -1;
  }
}

void FileServerST::SetCacheLimit(uint32_t bytes) {
  const uint64_t storeSize = std::min<uint64_t>(uint64_t{bytes} + kStoreExtra, 0xFFFFFFFFu);
  if (!storeReady_) {
    storeReady_ = true;
    store_.Init(storeSize);
  }
  // The store is sized once; a later, larger limit is held to the store's size.
  const uint64_t storeBytes = uint64_t(store_.PageCount()) * store_.PageSize();
  cacheLimit_ = static_cast<uint32_t>(std::min<uint64_t>(bytes, storeBytes ? storeBytes : storeSize));
  TrimCache();
}

void FileServerST::TrimCache() {
  platform::ScopedCriticalSection guard(lock_);
  while (lru_.Bytes(2) > cacheLimit_ && lru_.Count(2) > 1) {
    if (FreeOneCachePage() == 0) break;
  }
}

size_t FileServerST::FreeOneCachePage() {
  platform::ScopedCriticalSection guard(lock_);
  for (FileInCache* e = lru_.First(); e; e = lru_.Next(e)) {
    if (!e->waiting.empty() || e->lockCount > 0 || e->IsPending()) continue;
    const size_t use = e->counted;
    RemovePage(e);
    return use;
  }
  return 0;
}

size_t FileServerST::MemoryControlled() const {
  platform::ScopedCriticalSection guard(lock_);
  return lru_.Bytes(2);
}

size_t FileServerST::MemoryUsedRecently() const {
  platform::ScopedCriticalSection guard(lock_);
  return lru_.Bytes(1);
}

void FileServerST::NewUsagePeriod() {
  platform::ScopedCriticalSection guard(lock_);
  lru_.Age();
}

void FileServerST::RemoveHandlePages(ReadHandleInfo* handle) {
  platform::ScopedCriticalSection guard(lock_);
  std::vector<Ref<FileInCache>> pages;
  for (auto& kv : index_) {
    if (kv.second->handle.GetRef() == handle) pages.push_back(kv.second);
  }
  for (auto& p : pages) RemovePage(p);
}

void FileServerST::FlushBankPages(const QFBank& bank) {
  if (ReadHandleInfo* handle = bank.GetFileHandle()) RemoveHandlePages(handle);
}

FileBufferDescriptor FileServerST::DescriptorOf(FileInCache* page) {
  FileBufferDescriptor d;
  if (!page || page->IsPending()) return d;
  d.buffer = new QIStreamBufferMapped(&store_, page->storePage, page->size);
  if (d.buffer->GetSize() == 0) {
    LogMessage("Accessing buffer which is not allocated");
    d.buffer.Free();
    return d;
  }
  d.fileOffset = page->offset;
  d.length = page->size;
  return d;
}
