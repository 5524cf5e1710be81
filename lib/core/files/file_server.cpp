#include "core/files/file_server.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/threads/threads.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/time.hpp"
#include "platform/os/vmem.hpp"

namespace {
std::atomic<QIFileServerFunctions*> gFunctions{nullptr};
std::atomic<FileServerST*> gServer{nullptr};
constexpr uint32_t kStoreExtra = 0x4000000;  // 64 MiB of store room beyond the cache limit
constexpr uint32_t kMaxInFlightBytes = 0x80000;

uint32_t RoundUp(uint64_t value, uint64_t unit) {
  return static_cast<uint32_t>((value + unit - 1) / unit * unit);
}
}  // namespace

// ---------------------------------------------------------------- seams

void FileServerGameFunctions::ReportFileError(uint32_t error, const char* name, bool fatal) {
  ReportMessage("Error %x reading file '%s'", error, name ? name : "");
  if (!fatal) return;
  // The system's text for the code, trailing line breaks removed.
  const platform::OsError saved = platform::LastError();
  platform::SetLastError(static_cast<platform::OsError>(error));
  std::string text = platform::LastErrorText();
  platform::SetLastError(saved);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  ErrorMessage("%s", text.empty() ? FallbackErrorText() : text.c_str());
}

namespace {
FileServerGameFunctions gDefaultGameFunctions;
std::atomic<FileServerGameFunctions*> gGameFunctions{&gDefaultGameFunctions};
FileReadFunctions gDefaultReadFunctions;
std::atomic<FileReadFunctions*> gReadFunctions{&gDefaultReadFunctions};
}  // namespace

FileServerGameFunctions* GetFileServerGameFunctions() { return gGameFunctions.load(); }
FileServerGameFunctions* SetFileServerGameFunctions(FileServerGameFunctions* f) {
  return gGameFunctions.exchange(f ? f : &gDefaultGameFunctions);
}

int64_t FileReadFunctions::ReadScatter(platform::FileHandle& file, uint64_t offset,
                                       const platform::FileSegment* segments, size_t count) {
  return file.ReadScatter(offset, segments, count);
}

int64_t FileReadFunctions::ReadAt(platform::FileHandle& file, uint64_t offset, void* data,
                                  size_t size) {
  return file.ReadAt(offset, data, size);
}

FileReadFunctions* GetFileReadFunctions() { return gReadFunctions.load(); }
FileReadFunctions* SetFileReadFunctions(FileReadFunctions* f) {
  return gReadFunctions.exchange(f ? f : &gDefaultReadFunctions);
}

QIFileServerFunctions* GetFileServerFunctions() { return gFunctions.load(); }
QIFileServerFunctions* SetFileServerFunctions(QIFileServerFunctions* f) {
  return gFunctions.exchange(f);
}
FileServerST* GetFileServer() { return gServer.load(); }
FileServerST* SetFileServer(FileServerST* s) { return gServer.exchange(s); }

// ---------------------------------------------------------------- buffers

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

// ---------------------------------------------------------------- tasks

bool OverlappedOpen::Perform(LastPosition&) {
  if (file_.Open(name_.CStr(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                 platform::FileShareRead)) {
    size_ = file_.Size();
  } else {
    error_ = static_cast<uint32_t>(platform::LastError());
  }
  SetDone();
  return true;
}

RStringCT OverlappedOpen::GetDebugText() const {
  return RStringCT((std::string("open ") + name_.CStr()).c_str());
}

RStringCT OverlappedGetFileTime::GetDebugText() const {
  return RStringCT((std::string("time ") + name_.CStr()).c_str());
}

void OverlappedOpen::OnDone() {
  if (!file_.IsOpen() && error_ != 2 && error_ != 3 && error_ != 123) {
    GetFileServerGameFunctions()->ReportFileError(error_, name_.CStr(), false);
  }
}

bool OverlappedGetFileTime::Perform(LastPosition&) {
  uint32_t seconds = 0;
  platform::FileHandle file;
  if (file.Open(name_.CStr(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                platform::FileShareRead)) {
    platform::FileWriteTime time;
    if (file.GetWriteTime(&time)) seconds = FileTimeToSeconds1970(time.fileTime);
  }
  result_->Set(seconds);
  SetDone();
  return true;
}

OverlappedReadScatter::OverlappedReadScatter(Ref<OverlappedOpen> open, FileRequest* request)
    : open_(std::move(open)), request_(request) {
  MemoryStore& store = request->server->Store();
  const uint32_t pageSize = static_cast<uint32_t>(request->server->GetPageSize());
  uint32_t left = RoundUp(request->bytesToRead, pageSize);
  segments_.reserve(request->targets.size());
  for (int target : request->targets) {
    // Cache pages are system pages: one unit of the scatter read per target page.
    void* address = store.MapPage(target);
    const uint32_t n = std::min(left, pageSize);
    segments_.push_back({address, n});
    left -= n;
  }
}

OverlappedReadScatter::~OverlappedReadScatter() {
  if (!request_) return;
  MemoryStore& store = request_->server->Store();
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].data) store.UnmapPage(request_->targets[i], segments_[i].data);
  }
}

bool OverlappedReadScatter::Perform(LastPosition& last) {
  for (const auto& s : segments_) {
    if (!s.data) {  // a target could not be mapped: nothing can be read into it
      error_ = static_cast<uint32_t>(platform::OsError::NotEnoughMemory);
      SetDone();
      return true;
    }
  }
  FileReadFunctions* reads = GetFileReadFunctions();
  const int64_t n =
      reads->ReadScatter(open_->File(), request_->readOffset, segments_.data(), segments_.size());
  if (n >= 0) {
    last.handle = open_->File().SystemHandle();
    last.end = uint64_t{request_->readOffset} + request_->bytesToRead;
    // Only what was really transferred counts; a short read leaves the rest unfilled.
    bytesRead_ = std::min<int64_t>(n, request_->bytesToRead);
    error_ = 0;
    SetDone();
    return true;
  }
  const uint32_t e = static_cast<uint32_t>(platform::LastError());
  switch (e) {
    case static_cast<uint32_t>(platform::OsError::NotEnoughMemory):
    case kErrorOutOfMemory:
    case kErrorNoSystemResources:
    case kErrorNoNonPagedResources:
    case kErrorNoPagedResources:
    case kResultOutOfMemory:
      return false;  // not done: the worker waits until the pumping thread lets it retry
    case static_cast<uint32_t>(platform::OsError::HandleEof):
      bytesRead_ = 0;  // nothing was transferred; the pages past the end fail
      SetDone();
      return true;
    case static_cast<uint32_t>(platform::OsError::InvalidParameter):
      ReportMessage("File read error: %s,ERROR_INVALID_PARAMETER", open_->Name());
      break;
    case kErrorIoIncomplete:
      LogMessage("Not completed, but reported it has completed.");
      error_ = kErrorIoIncomplete;
      bytesRead_ = 0;
      SetDone();
      return true;
    case kErrorNoAccess:
      LogMessage("File read error: %s,ERROR_NOACCESS", open_->Name());
      ReportSegmentMemory();
      break;
    default:
      LogMessage("File read error: %s,%x", open_->Name(), e);
      break;
  }
  Recover(e);
  last.handle = open_->File().SystemHandle();
  last.end = uint64_t{request_->readOffset} + request_->bytesToRead;
  SetDone();
  return true;
}

void OverlappedReadScatter::Recover(uint32_t firstError) {
  FileReadFunctions* reads = GetFileReadFunctions();
  uint64_t offset = request_->readOffset;
  int64_t total = 0;
  uint32_t newError = 0;
  for (const platform::FileSegment& s : segments_) {
    const int64_t n = reads->ReadAt(open_->File(), offset, s.data, s.size);
    if (n < 0) {
      newError = static_cast<uint32_t>(platform::LastError());
      LogMessage("  ReadFile error %x, offset %x, address %p", newError,
                 static_cast<unsigned>(offset), s.data);
      break;
    }
    total += n;
    if (static_cast<size_t>(n) < s.size) break;  // the file ends here
    offset += s.size;
  }
  if (newError != 0) {
    LogMessage("  File read recovery from error %x has failed with error %x", firstError,
               newError);
    error_ = newError;
    bytesRead_ = 0;
    return;
  }
  error_ = 0;
  bytesRead_ = std::min<int64_t>(total, request_->bytesToRead);
}

void OverlappedReadScatter::ReportSegmentMemory() const {
  // Appends words into a 128-character buffer, keeping at most 127 of them.
  struct Words {
    char text[128] = {0};
    void Add(const char* word) {
      const size_t used = std::strlen(text);
      std::snprintf(text + used, sizeof(text) - used, "%s", word);
    }
  };
  for (const platform::FileSegment& s : segments_) {
    platform::VirtualRegion region{};
    if (!platform::VirtualQuery(s.data, region)) {
      LogMessage(" at %p: VirtualQuery failed, error %x", s.data,
                 static_cast<unsigned>(platform::LastError()));
      continue;
    }
    Words state, protect, type;
    switch (region.state) {
      case platform::VirtualState::Free: state.Add(" FREE"); break;
      case platform::VirtualState::Reserved: state.Add(" RESERVE"); break;
      case platform::VirtualState::Committed: state.Add(" COMMIT"); break;
    }
    // The platform does not report page protection; committed memory it describes is
    // accessible, which is all the report has to show.
    if (region.state == platform::VirtualState::Committed) {
      switch (region.type) {
        case platform::VirtualType::Image: type.Add(" IMAGE"); break;
        case platform::VirtualType::Mapped: type.Add(" MAPPED"); break;
        case platform::VirtualType::Private: type.Add(" PRIVATE"); break;
        case platform::VirtualType::None: break;
      }
    }
    LogMessage(" at %p: base %p, size %5zx, state%s, protect%s, type%s", s.data, region.base,
               region.size, state.text, protect.text, type.text);
  }
}

void OverlappedReadScatter::OnDone() {
  MemoryStore& store = request_->server->Store();
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].data) store.UnmapPage(request_->targets[i], segments_[i].data);
    segments_[i].data = nullptr;
  }
  Ref<FileRequest> request = request_;
  request->server->FinishRead(request, bytesRead_, error_);
}

bool OverlappedReadScatter::IsSequential(const LastPosition& last) const {
  return last.handle == open_->File().SystemHandle() && last.end == request_->readOffset;
}

// ---------------------------------------------------------------- worker

FileServerWorkerThread::FileServerWorkerThread() {
  uint32_t id = 0;
  thread_ = StartThreadWithFpu(0x10000, &ThreadMain, this, 7, platform::ThreadPriority::AboveNormal,
                               "FileServerWork", &id);
}

FileServerWorkerThread::~FileServerWorkerThread() { Stop(); }

uint32_t FileServerWorkerThread::ThreadMain(void* self) {
  static_cast<FileServerWorkerThread*>(self)->Run();
  return 0;
}

void FileServerWorkerThread::Run() {
  for (;;) {
    platform::Waitable* objects[2] = {&tasks_, &terminate_};
    const int r = platform::WaitForMultiple(objects, 2, false, platform::INFINITE);
    if (r != 0) break;
    Ref<IOverlapped> task;
    {
      platform::ScopedCriticalSection guard(lock_);
      if (next_ >= queue_.size()) continue;
      task = queue_[next_];
      const FileRequest* request = task->GetRequest();
      if (urgentTokens_ <= 0 && !task->IsSequential(last_) && request && request->priority > 0) {
        // Before a non-urgent task that breaks a sequential run, give an urgent one that is
        // about to arrive 2 ms to do so.
        lock_.Leave();
        const bool urgentCame = platform::Wait(urgent_, 2) == platform::WaitResult::Signalled;
        lock_.Enter();
        if (urgentCame) ++urgentTokens_;
        task = queue_[next_];
        request = task->GetRequest();
      }
      if (!request || request->priority == 0) --urgentTokens_;  // may go below 0
      ++taken_;
    }
    const bool ok = task->Perform(last_);
    if (!ok) stuck_.Set();  // before the completion signal, so the pump sees it
    completion_.Set();
    if (ok) {
      platform::ScopedCriticalSection guard(lock_);
      ++next_;
      continue;
    }
    // Resource shortage: wait until the pumping thread lets the same task run again.
    platform::Waitable* resume[2] = {&retry_, &terminate_};
    const int w = platform::WaitForMultiple(resume, 2, false, platform::INFINITE);
    if (w != 0) break;
    {
      platform::ScopedCriticalSection guard(lock_);
      --taken_;
    }
    tasks_.Release();
  }
  if (GMemFunctions) GMemFunctions->ThreadDetach();
}

size_t FileServerWorkerThread::UrgentPosition(size_t pos, size_t floor) const {
  const IOverlapped* task = queue_[pos];
  size_t p = pos;
  while (p > floor) {
    if (task->DependsOn(queue_[p - 1])) break;
    --p;
  }
  return p;
}

void FileServerWorkerThread::SubmitTask(IOverlapped* task, bool urgent) {
  task->owner = this;
  {
    platform::ScopedCriticalSection guard(lock_);
    queue_.push_back(task);
    if (urgent) {
      size_t a = taken_;
      for (size_t i = taken_; i + 1 < queue_.size(); ++i) {
        const FileRequest* r = queue_[i]->GetRequest();
        if (r && r->priority == 0) a = i + 1;
      }
      const size_t pos = queue_.size() - 1;
      const size_t target = UrgentPosition(pos, a);
      if (target != pos) {
        Ref<IOverlapped> moved = queue_[pos];
        queue_.erase(queue_.begin() + static_cast<ptrdiff_t>(pos));
        queue_.insert(queue_.begin() + static_cast<ptrdiff_t>(target), moved);
      }
    }
  }
  if (urgent) urgent_.Release();
  tasks_.Release();
}

void FileServerWorkerThread::Reorder(FileRequest* request) {
  platform::ScopedCriticalSection guard(lock_);
  size_t a = taken_;
  for (size_t i = taken_; i < queue_.size(); ++i) {
    const FileRequest* r = queue_[i]->GetRequest();
    if (!r) continue;
    if (r->priority != 0) break;
    a = i + 1;
  }
  for (size_t i = a; i < queue_.size(); ++i) {
    if (queue_[i]->GetRequest() != request) continue;
    const size_t target = UrgentPosition(i, a);
    if (target != i) {
      Ref<IOverlapped> moved = queue_[i];
      queue_.erase(queue_.begin() + static_cast<ptrdiff_t>(i));
      queue_.insert(queue_.begin() + static_cast<ptrdiff_t>(target), moved);
    }
    a = target + 1;
  }
}

void FileServerWorkerThread::ProcessCompleted() {
  if (stuck_.IsSet()) {
    stuck_.Reset();
    {
      platform::ScopedCriticalSection guard(lock_);
      if (next_ < queue_.size()) queue_[next_]->Retry();
    }
    retry_.Set();
  }
  std::vector<Ref<IOverlapped>> done;
  {
    platform::ScopedCriticalSection guard(lock_);
    if (next_ == 0) return;
    done.assign(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(next_));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(next_));
    taken_ -= next_;
    next_ = 0;
  }
  for (auto& task : done) task->OnDone();
}

bool FileServerWorkerThread::WaitForTask(IOverlapped* task, int timeoutMs) {
  Ref<IOverlapped> hold(task);
  const uint32_t begin = platform::TickCountMs();
  while (!task->IsDone()) {
    ProcessCompleted();
    if (task->IsDone()) break;
    int remaining = 10;
    if (timeoutMs >= 0) {
      const int spent = static_cast<int>(platform::TickCountMs() - begin);
      if (spent >= timeoutMs) return false;
      remaining = std::min(10, timeoutMs - spent);
    }
    // Short slices: the completion event is shared with other waiters.
    platform::Wait(completion_, static_cast<uint32_t>(remaining));
  }
  ProcessCompleted();
  return true;
}

void FileServerWorkerThread::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (thread_.IsValid()) {
    terminate_.Set();
    thread_.Join();
  }
  ProcessCompleted();
}

bool FileServerWorkerThread::CheckOwners() {
  platform::ScopedCriticalSection guard(lock_);
  for (auto& task : queue_) {
    if (task->owner != this) {
      ReportMessage("Corrupt owner for %p", static_cast<void*>(task.GetRef()));
      return false;
    }
  }
  return true;
}

int FileServerWorkerThread::QueueSize() const {
  platform::ScopedCriticalSection guard(lock_);
  return static_cast<int>(queue_.size());
}

Ref<IOverlapped> FileServerWorkerThread::FirstUnfinished() const {
  platform::ScopedCriticalSection guard(lock_);
  for (auto& task : queue_) {
    if (!task->IsDone()) return task;
  }
  return nullptr;
}

Ref<IOverlapped> FileServerWorkerThread::FindReadOf(const OverlappedOpen* open) const {
  platform::ScopedCriticalSection guard(lock_);
  for (auto& task : queue_) {
    if (task.GetRef() != open && task->DependsOn(open) && task->GetRequest()) return task;
  }
  return nullptr;
}

// ---------------------------------------------------------------- LRU

int FileCacheLru::LevelOf(const FileInCache* e) const {
  return std::min<int32_t>(2, frame_ - e->stamp);
}

void FileCacheLru::Append(int level, FileInCache* e) {
  e->lruPrev = tail_[level];
  e->lruNext = nullptr;
  (tail_[level] ? tail_[level]->lruNext : head_[level]) = e;
  tail_[level] = e;
}

void FileCacheLru::Unlink(int level, FileInCache* e) {
  (e->lruPrev ? e->lruPrev->lruNext : head_[level]) = e->lruNext;
  (e->lruNext ? e->lruNext->lruPrev : tail_[level]) = e->lruPrev;
  e->lruPrev = e->lruNext = nullptr;
}

void FileCacheLru::InsertMostRecent(FileInCache* e, size_t use) {
  e->AddRef();
  e->inLru = true;
  e->stamp = frame_;
  e->counted = use;
  Append(0, e);
  for (int l = 0; l < 3; ++l) {
    ++count_[l];
    bytes_[l] += use;
  }
}

void FileCacheLru::Touch(FileInCache* e) {
  if (!e->inLru) return;
  if (e->stamp == frame_) {
    Unlink(0, e);
    Append(0, e);
    return;
  }
  const int level = LevelOf(e);
  Unlink(level, e);
  for (int l = level; l < 3; ++l) {
    --count_[l];
    bytes_[l] -= e->counted;
  }
  e->stamp = frame_;
  Append(0, e);
  for (int l = 0; l < 3; ++l) {
    ++count_[l];
    bytes_[l] += e->counted;
  }
}

size_t FileCacheLru::Remove(FileInCache* e) {
  if (!e->inLru) return 0;
  const int level = LevelOf(e);
  Unlink(level, e);
  for (int l = level; l < 3; ++l) {
    --count_[l];
    bytes_[l] -= e->counted;
  }
  const size_t use = e->counted;
  e->stamp = static_cast<int32_t>(0x80000000u);
  e->counted = 0;
  e->inLru = false;
  e->Release();
  return use;
}

void FileCacheLru::Age() {
  // Level 1 joins the end of level 2; level 0 becomes level 1.
  if (head_[1]) {
    head_[1]->lruPrev = tail_[2];
    (tail_[2] ? tail_[2]->lruNext : head_[2]) = head_[1];
    tail_[2] = tail_[1];
  }
  head_[1] = head_[0];
  tail_[1] = tail_[0];
  head_[0] = tail_[0] = nullptr;
  count_[1] = count_[0];
  bytes_[1] = bytes_[0];
  count_[0] = 0;
  bytes_[0] = 0;
  ++frame_;
}

void FileCacheLru::Clear() {
  while (FileInCache* e = First()) Remove(e);
}

FileInCache* FileCacheLru::First() const {
  for (int l = 2; l >= 0; --l) {
    if (head_[l]) return head_[l];
  }
  return nullptr;
}

FileInCache* FileCacheLru::Next(FileInCache* e) const {
  if (e->lruNext) return e->lruNext;
  for (int l = LevelOf(e) - 1; l >= 0; --l) {
    if (head_[l]) return head_[l];
  }
  return nullptr;
}

// ---------------------------------------------------------------- requests

FileRequest::~FileRequest() {
  if (locked) {
    for (auto& page : pages) {
      if (page) --page->lockCount;
    }
  }
  if (server) server->Handles().ReleaseUse(handle, false);
}

// ---------------------------------------------------------------- server

struct FileServerST::HeapLess {
  // std heap functions build a max-heap: "less urgent" compares as smaller.
  bool operator()(const Ref<FileRequest>& a, const Ref<FileRequest>& b) const {
    if (a->priority != b->priority) return a->priority > b->priority;
    if (a->handle.GetRef() != b->handle.GetRef()) return a->handle.GetRef() > b->handle.GetRef();
    return a->readOffset > b->readOffset;
  }
};

FileServerST::FileServerST() {
  systemPageSize_ = platform::PageSize();
  pageSize_ = GMemFunctions ? GMemFunctions->GetPageRecommendedSize() : systemPageSize_;
  if (pageSize_ != systemPageSize_) {
    // The memory store works in system pages; cache pages must match them.
    pageSize_ = systemPageSize_;
  }
  lru_.SetFrame(static_cast<int32_t>(FreeOnDemandFrameID()));
  index_.reserve(15);
  RegisterFreeOnDemandMemory(this);
}

FileServerST::~FileServerST() {
  Shutdown();
  {
    platform::ScopedCriticalSection guard(lock_);
    std::vector<Ref<FileInCache>> pages;
    for (auto& kv : index_) pages.push_back(kv.second);
    for (auto& p : pages) RemovePage(p);
    lru_.Clear();
  }
  handles_.RemoveIdle(true);
  // Nothing of this server can hold a handler any more.
  RunCallbacks(0);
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

int FileServerST::QueuedRequests() const {
  platform::ScopedCriticalSection guard(lock_);
  return static_cast<int>(heap_.size());
}

Ref<FileRequest> FileServerST::FindQueuedRequestOf(const ReadHandleInfo* handle) const {
  platform::ScopedCriticalSection guard(lock_);
  for (auto& r : heap_) {
    if (r->handle.GetRef() == handle) return r;
  }
  return nullptr;
}

void FileServerST::LockPages(FileRequest* request) {
  if (request->locked) return;
  request->locked = true;
  for (auto& page : request->pages) {
    if (page) ++page->lockCount;
  }
}

void FileServerST::HeapPush(FileRequest* request) {
  heap_.push_back(request);
  std::push_heap(heap_.begin(), heap_.end(), HeapLess());
}

void FileServerST::HeapRemove(FileRequest* request) {
  auto it = std::find_if(heap_.begin(), heap_.end(),
                         [&](const Ref<FileRequest>& r) { return r.GetRef() == request; });
  if (it == heap_.end()) return;
  heap_.erase(it);
  HeapRebuild();
}

void FileServerST::HeapRebuild() { std::make_heap(heap_.begin(), heap_.end(), HeapLess()); }

Ref<FileRequest> FileServerST::SubmitRequest(RequestableObject* handler, void* context,
                                             int priority, ReadHandleInfo* handle,
                                             uint32_t start, uint32_t size) {
  const uint32_t fileSize = handle ? handle->GetSize() : 0;
  if (size == 0 || start >= fileSize) {
    CallHandler(true, context, handler, true);
    return nullptr;
  }
  const uint32_t p = static_cast<uint32_t>(pageSize_);
  const uint32_t f = start / p * p;
  const uint64_t end = std::min<uint64_t>(uint64_t{start} + size, fileSize);
  const uint32_t g = static_cast<uint32_t>(std::min<uint64_t>(RoundUp(end - f, p), fileSize - f));

  Ref<FileRequest> request = new FileRequest;
  request->server = this;
  request->handle = handle;
  request->start = f;
  request->size = g;
  request->priority = priority;
  request->created = platform::TickCountMs();
  const size_t n = (g + p - 1) / p;
  request->pages.resize(n);
  handles_.AddUse(handle, false);

  std::vector<FileInCache*> tempLocked;
  platform::ScopedCriticalSection guard(lock_);
  size_t front = 0;
  for (; front < n; ++front) {
    FileInCache* page = FindPage(handle, f + static_cast<uint32_t>(front) * p);
    if (!page || page->IsPending()) break;
    ++page->lockCount;
    tempLocked.push_back(page);
    request->pages[front] = page;
    lru_.Touch(page);
  }
  size_t back = n;
  while (back > front) {
    FileInCache* page = FindPage(handle, f + static_cast<uint32_t>(back - 1) * p);
    if (!page || page->IsPending()) break;
    ++page->lockCount;
    tempLocked.push_back(page);
    request->pages[back - 1] = page;
    lru_.Touch(page);
    --back;
  }
  Ref<FileRequest> result;
  if (front == n) {
    LockPages(request);
    CallHandler(true, context, handler, true);
    if (!serverIsMain_) result = request;
  } else {
    result = QueueRequest(request, handler, context, static_cast<uint32_t>(front),
                          static_cast<uint32_t>(back));
  }
  for (FileInCache* page : tempLocked) --page->lockCount;
  return result;
}

void FileServerST::WaitOnPage(FileRequest* request, FileInCache* page) {
  for (auto& other : page->waiting) {
    if (other.GetRef() == request) continue;
    bool listed = false;
    for (auto& d : request->dependencies) listed |= d.GetRef() == other.GetRef();
    if (!listed) request->dependencies.push_back(other);
  }
  page->waiting.push_back(request);
  ++request->pending;
}

Ref<FileRequest> FileServerST::QueueRequest(FileRequest* request, RequestableObject* handler,
                                            void* context, uint32_t front, uint32_t back) {
  platform::ScopedCriticalSection guard(lock_);
  const uint32_t p = static_cast<uint32_t>(pageSize_);
  const size_t n = request->pages.size();
  auto offsetOf = [&](size_t i) { return request->start + static_cast<uint32_t>(i) * p; };
  auto lengthOf = [&](size_t i) { return std::min(p, request->start + request->size - offsetOf(i)); };

  // The first and last pages not in the index at all.
  size_t firstMissing = n;
  size_t lastMissing = 0;
  for (size_t i = front; i < back; ++i) {
    if (!FindPage(request->handle, offsetOf(i))) {
      if (firstMissing == n) firstMissing = i;
      lastMissing = i;
    }
  }

  if (firstMissing == n) {
    // Everything is cached or being read: reuse a request already reading this range.
    for (size_t i = front; i < back; ++i) {
      FileInCache* page = FindPage(request->handle, offsetOf(i));
      for (auto& w : page->waiting) {
        if (w->handle == request->handle && w->start <= request->start &&
            w->start + w->size >= request->start + request->size) {
          Ref<FileRequest> reuse = w;
          if (request->priority < reuse->priority) {
            reuse->priority = request->priority.load();
            if (reuse->queued) HeapRebuild();
          }
          AttachHandler(reuse, handler, context);
          return reuse;
        }
      }
    }
    for (size_t i = front; i < back; ++i) {
      FileInCache* page = FindPage(request->handle, offsetOf(i));
      request->pages[i] = page;
      if (page->IsPending()) WaitOnPage(request, page);
    }
    LockPages(request);
    AttachHandler(request, handler, context);
    return request;
  }

  // Pages outside the read range that are present: attach, waiting for pending ones.
  for (size_t i = front; i < back; ++i) {
    if (i >= firstMissing && i <= lastMissing) continue;
    FileInCache* page = FindPage(request->handle, offsetOf(i));
    request->pages[i] = page;
    if (page->IsPending()) WaitOnPage(request, page);
  }
  request->readOffset = offsetOf(firstMissing);
  request->bytesToRead = offsetOf(lastMissing) + lengthOf(lastMissing) - request->readOffset;
  request->queued = true;
  for (size_t i = firstMissing; i <= lastMissing; ++i) {
    FileInCache* page = FindPage(request->handle, offsetOf(i));
    if (!page) {
      Ref<FileInCache> created = new FileInCache;
      created->handle = request->handle;
      created->offset = offsetOf(i);
      created->size = lengthOf(i);
      index_.emplace(PageKey{request->handle, created->offset}, created);
      lru_.InsertMostRecent(created, sizeof(FileInCache));
      handles_.AddUse(request->handle, true);
      page = created;
    }
    request->pages[i] = page;
    if (page->IsPending()) WaitOnPage(request, page);
  }
  LockPages(request);
  AttachHandler(request, handler, context);
  HeapPush(request);
  queuedBytes_ += request->bytesToRead;
  request->handle->OnRequestQueued(request);
  if (heap_.size() > 50 || request->priority <= 0) DispatchRequests(500, INT_MAX, false);
  return request;
}

void FileServerST::DispatchRequests(int priorityLimit, int maxCount, bool force) {
  worker_.ProcessCompleted();
  platform::ScopedCriticalSection guard(lock_);
  const int inFlightLimit = serverIsMain_ ? 64 : 2;
  for (;;) {
    if (priorityLimit != 0 && (inFlight_ > inFlightLimit || bytesInFlight_ > kMaxInFlightBytes)) {
      break;
    }
    if (--maxCount < 0) break;
    if (heap_.empty()) break;
    Ref<FileRequest> top = heap_.front();
    if (top->priority > priorityLimit) break;
    if (!force && top->priority > 10000 &&
        static_cast<int32_t>(platform::TickCountMs() - top->created) < 1000) {
      break;
    }
    std::pop_heap(heap_.begin(), heap_.end(), HeapLess());
    heap_.pop_back();
    queuedBytes_ -= top->bytesToRead;
    StartRead(top, top->priority == 0);
  }
}

void FileServerST::StartRead(FileRequest* request, bool urgent) {
  request->queued = false;
  if (request->bytesToRead == 0) return;
  EnsureStore();
  const uint32_t p = static_cast<uint32_t>(pageSize_);
  const uint32_t n = (request->bytesToRead + p - 1) / p;
  for (uint32_t missing = 0;
       store_.PageCount() - store_.PagesInUse() < static_cast<int>(n) && missing < n; ++missing) {
    if (FreeOneCachePage() == 0) break;
  }
  for (uint32_t i = 0; i < n; ++i) {
    int page = store_.AllocPage();
    while (page < 0) {
      if (FreeOneCachePage() == 0) break;
      page = store_.AllocPage();
    }
    if (page < 0) {
      ErrorMessage("Fatal error: Out of memory in the file operation");
      // When the fatal handler returns (tests), the request fails instead of reading.
      for (int t : request->targets) store_.ReleasePage(t);
      request->targets.clear();
      FinishRead(request, 0, 8);
      return;
    }
    request->targets.push_back(page);
  }
  request->handle->OnReadStarted(request);
  request->started = true;
  ++inFlight_;
  bytesInFlight_ += request->bytesToRead;
  request->task = new OverlappedReadScatter(request->handle->GetOpenTask(), request);
  worker_.SubmitTask(request->task, urgent);
}

void FileServerST::FinishRead(FileRequest* request, int64_t bytesRead, uint32_t error) {
  Ref<FileRequest> hold(request);
  platform::ScopedCriticalSection guard(lock_);
  const bool wasStarted = request->started;
  if (request->queued) {
    HeapRemove(request);
    queuedBytes_ -= request->bytesToRead;
    request->queued = false;
  } else if (wasStarted) {
    --inFlight_;
    bytesInFlight_ -= request->bytesToRead;
  }
  request->finished = true;
  if (wasStarted && error != 0) {
    // The worker's unit-by-unit recovery failed too. Fatal in the game; when the error handler
    // returns (tests), the pages of the read fail.
    GetFileServerGameFunctions()->ReportFileError(error, request->handle->GetName().CStr(), true);
  } else if (wasStarted && bytesRead < request->bytesToRead) {
    // The file shrank after it was opened: the pages past the end were not read.
    GetFileServerGameFunctions()->ReportFileError(
        static_cast<uint32_t>(platform::OsError::HandleEof), request->handle->GetName().CStr(),
        false);
  }
  const uint32_t p = static_cast<uint32_t>(pageSize_);
  const size_t firstIndex = (request->readOffset - request->start) / p;
  const uint32_t readEnd = request->readOffset + request->bytesToRead;
  size_t t = 0;
  for (uint32_t offset = request->readOffset; offset < readEnd; offset += p, ++t) {
    const uint32_t length = std::min(p, readEnd - offset);
    const bool ok = wasStarted && error == 0 &&
                    bytesRead >= static_cast<int64_t>(offset - request->readOffset) + length;
    const int target = t < request->targets.size() ? request->targets[t] : -1;
    FileInCache* page = request->pages[firstIndex + t];
    const bool consumed = page && StorePage(page, target, ok, request);
    if (target >= 0 && !consumed) store_.ReleasePage(target);
  }
  request->targets.clear();
  request->task.Free();
  if (request->pending == 0) CallHandlers(request);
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

void FileServerST::CallHandlers(FileRequest* request) {
  std::vector<std::pair<Ref<RequestableObject>, void*>> handlers;
  handlers.swap(request->handlers);  // each attached handler is told once
  for (auto& h : handlers) CallHandler(false, h.second, h.first, !request->failed);
}

void FileServerST::CallHandler(bool inlineAllowed, void* context, RequestableObject* handler,
                               bool success) {
  if (!handler) return;
  const int t = std::clamp(handler->GetCompletionThread(), -1, 6);
  if ((inlineAllowed && (t == -1 || (t == 0 && serverIsMain_))) || handler->CompletesAnywhere()) {
    handler->RequestDone(context, success ? 0 : 1);
    return;
  }
  // The record's reference is paired with one released on the main thread.
  FileServerReleaseList().Push(handler);
  platform::ScopedCriticalSection guard(callbackLock_);
  callbacks_[t + 1].push_back(Callback{handler, context, success ? 0 : 1});
}

void FileServerST::RunCallbacks(int threadIndex) {
  if (threadIndex < -1 || threadIndex > 6) return;
  std::vector<Callback> list;
  {
    platform::ScopedCriticalSection guard(callbackLock_);
    list.swap(callbacks_[threadIndex + 1]);
  }
  for (auto& c : list) c.handler->RequestDone(c.context, c.reason);
  list.clear();
  if (threadIndex == 0) FileServerReleaseList().Drain();
}

void FileServerST::AttachHandler(FileRequest* request, RequestableObject* handler, void* context) {
  if (!request) {
    LogMessage("No handler can be attached to a NULL request");
    return;
  }
  if (!handler) return;
  if (request->pending == 0 && !request->queued && !request->started) {
    // Nothing left to wait for: the handler is told at once.
    CallHandler(true, context, handler, !request->failed);
    return;
  }
  if (request->finished && request->pending == 0) {
    CallHandler(true, context, handler, !request->failed);
    return;
  }
  request->handlers.emplace_back(handler, context);
  FileServerReleaseList().Push(handler);  // the last release happens on the main thread
}

bool FileServerST::PrefetchRange(int priority, ReadHandleInfo* handle, uint32_t start,
                                 uint32_t size) {
  Ref<FileRequest> r = SubmitRequest(nullptr, nullptr, priority, handle, start, size);
  return IsRequestReady(r);
}

bool FileServerST::PrefetchFileRange(int priority, const char* name, uint32_t start,
                                     uint32_t size) {
  Ref<FileRequest> r = SubmitFileRequest(priority, name, start, size);
  return IsRequestReady(r);
}

Ref<FileRequest> FileServerST::SubmitFileRequest(int priority, const char* name, uint32_t start,
                                                 uint32_t size) {
  ReadHandleInfo* handle = handles_.OpenReadHandle(name);
  if (!handle->IsOpen()) return nullptr;
  Ref<ReadHandleInfo> hold(handle);
  start = std::min(start, handle->GetSize());
  size = std::min(size, handle->GetSize() - start);
  Ref<FileRequest> r = SubmitRequest(nullptr, nullptr, priority, handle, start, size);
  handles_.ReleaseUse(handle, false);
  return r;
}

bool FileServerST::IsRequestComplete(const FileRequest* request) const {
  return !request || request->pending == 0;
}

bool FileServerST::IsRequestReady(FileRequest* request) {
  if (!request) return true;
  if (request->queued) {
    DispatchRequests(INT_MAX, INT_MAX, false);
    if (request->queued) return false;
  }
  worker_.ProcessCompleted();
  if (request->task && !request->task->IsDone()) return false;
  if (request->pending == 0) return true;
  DispatchRequests(INT_MAX, INT_MAX, false);
  return false;
}

bool FileServerST::WaitForRequest(FileRequest* request, int timeoutMs) {
  if (!request) return true;
  Ref<FileRequest> hold(request);
  {
    platform::ScopedCriticalSection guard(lock_);
    bool reheap = false;
    auto urge = [&](FileRequest* r) {
      if (r->priority != 0) {
        r->priority = 0;
        if (r->queued) reheap = true;
      }
    };
    urge(request);
    for (auto& d : request->dependencies) urge(d);
    if (reheap) HeapRebuild();
  }
  worker_.Reorder(request);
  for (auto& d : request->dependencies) worker_.Reorder(d);
  DispatchRequests(0, INT_MAX, false);

  const uint32_t begin = platform::TickCountMs();
  auto remaining = [&]() -> int {
    if (timeoutMs < 0) return -1;
    return std::max(0, timeoutMs - static_cast<int>(platform::TickCountMs() - begin));
  };
  while (request->pending > 0) {
    Ref<IOverlapped> task = request->task.GetRef();
    if (!task) {
      for (auto& d : request->dependencies) {
        if (d->task && !d->task->IsDone()) {
          task = d->task.GetRef();
          break;
        }
      }
    }
    if (task) {
      if (!worker_.WaitForTask(task, remaining())) return false;
    } else {
      DispatchRequests(0, INT_MAX, true);
      worker_.ProcessCompleted();
      if (request->pending == 0) break;
      if (timeoutMs >= 0 && remaining() == 0) return false;
      platform::Wait(worker_.CompletionEvent(), 10);
    }
  }
  return true;
}

void FileServerST::WaitForWorkerItem(int timeoutMs) {
  DispatchRequests(INT_MAX, INT_MAX, false);
  Ref<IOverlapped> task = worker_.FirstUnfinished();
  if (task && task->GetRequest()) WaitForRequest(task->GetRequest(), timeoutMs);
}

void FileServerST::BoostQueuedRequests() {
  {
    platform::ScopedCriticalSection guard(lock_);
    for (auto& r : heap_) r->priority = 100;
    HeapRebuild();
  }
  if (serverIsMain_) DispatchRequests(INT_MAX, INT_MAX, true);
}

void FileServerST::AliveUpdate(void* self) { static_cast<FileServerST*>(self)->Update(); }

void FileServerST::Start() { StartOnThread(IsMainThread()); }

void FileServerST::StartOnThread(bool callerIsMain) {
  if (started_) return;
  started_ = true;
  if (!threadRecorded_) {
    threadRecorded_ = true;
    serverIsMain_ = callerIsMain;
  }
  if (serverIsMain_ && IsMainThread() && GetGlobalAliveImplementation()) {
    RegisterAliveCallback(&AliveUpdate, this);
    aliveRegistered_ = true;
  }
}

void FileServerST::Update() {
  DispatchRequests(INT_MAX, INT_MAX, false);
  worker_.ProcessCompleted();
  RunCallbacks(-1);
  if (serverIsMain_) RunCallbacks(0);
  TrimCache();
}

void FileServerST::WaitForAll() {
  while (QueuedRequests() > 0 || !worker_.IsEmpty()) {
    DispatchRequests(INT_MAX, INT_MAX, true);
    worker_.ProcessCompleted();
    if (!worker_.IsEmpty()) platform::Wait(worker_.CompletionEvent(), 10);
  }
  Update();
}

void FileServerST::Stop() {
  WaitForAll();
  {
    platform::ScopedCriticalSection guard(lock_);
    std::vector<Ref<FileInCache>> pages;
    for (auto& kv : index_) {
      FileInCache* p = kv.second;
      if (p->waiting.empty() && p->lockCount == 0 && !p->handle->keep) pages.push_back(p);
    }
    for (auto& p : pages) RemovePage(p);
  }
  handles_.RemoveIdle(false);
  store_.ReleaseIdleViews(0);
  if (aliveRegistered_) {
    UnregisterAliveCallback(&AliveUpdate, this);
    aliveRegistered_ = false;
  }
  started_ = false;
}

float FileServerST::GetLoadFactor() {
  uint64_t bytes = 0;
  const int count = GetPendingRequests(&bytes);
  if (count >= 20 || bytes >= 0x800000) return 1.0f;
  return std::max(static_cast<float>(bytes) / 8388608.0f, static_cast<float>(count) * 0.05f);
}

int FileServerST::GetPendingRequests(uint64_t* bytes) {
  platform::ScopedCriticalSection guard(lock_);
  if (bytes) *bytes = queuedBytes_ + bytesInFlight_;
  return static_cast<int>(heap_.size()) + worker_.QueueSize();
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

void FileServerST::FailQueued() {
  std::vector<Ref<FileRequest>> queued;
  {
    platform::ScopedCriticalSection guard(lock_);
    queued = heap_;
  }
  // A request that never started stores its pages as failures: they leave the cache.
  for (auto& r : queued) FinishRead(r, 0, 0);
}

void FileServerST::Clear() {
  FailQueued();
  WaitForAll();
  {
    platform::ScopedCriticalSection guard(lock_);
    while (FreeOneCachePage() != 0) {
    }
  }
  handles_.RemoveIdle(true);
  store_.ReleaseIdleViews(0);
}

void FileServerST::Shutdown() {
  if (shutdown_) return;
  shutdown_ = true;
  while (!worker_.IsEmpty()) {
    worker_.ProcessCompleted();
    if (!worker_.IsEmpty()) platform::Wait(worker_.CompletionEvent(), 10);
  }
  worker_.Stop();
  FailQueued();
  RunCallbacks(-1);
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

void FileServerST::QueryFileTime(FileTimeResult* result, const char* name) {
  if (!result) return;
  worker_.SubmitTask(new OverlappedGetFileTime(name ? name : "", result), false);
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

FileBufferDescriptor FileServerST::GetRequestBuffer(const FileRequest* request, uint32_t offset) {
  if (!request || request->pending != 0 || offset < request->start ||
      offset >= request->start + request->size) {
    return {};
  }
  platform::ScopedCriticalSection guard(lock_);
  return DescriptorOf(request->pages[(offset - request->start) / pageSize_]);
}

FileBufferDescriptor FileServerST::ReadPage(ReadHandleInfo* handle, uint32_t offset,
                                            uint32_t size) {
  if (!handle) return {};
  Ref<FileRequest> request;
  {
    platform::ScopedCriticalSection guard(lock_);
    FileInCache* page = FindPage(handle, offset);
    if (page && !page->IsPending()) {
      lru_.Touch(page);
      return DescriptorOf(page);
    }
    if (!page) {
      const uint32_t s = static_cast<uint32_t>(systemPageSize_);
      const uint32_t d = RoundUp(std::max<uint32_t>(32768, s), s);
      request = SubmitRequest(nullptr, nullptr, 1, handle, offset, std::max(d, size));
      if (uint64_t{offset} + d < handle->GetSize()) {
        SubmitRequest(nullptr, nullptr, 2, handle, offset + d, d);
      }
    } else {
      request = SubmitRequest(nullptr, nullptr, 1, handle, offset, size);
    }
  }
  WaitForRequest(request, -1);
  platform::ScopedCriticalSection guard(lock_);
  if (request) {
    FileBufferDescriptor d = GetRequestBuffer(request.GetRef(), offset);
    if (!d.IsEmpty()) return d;
    const RStringCT name = request->handle->GetName();
    const RStringCT inBank = FileNameForRange(request->handle, request->start,
                                              int64_t{request->start} + request->size);
    char description[600];
    std::snprintf(description, sizeof(description), "(P%d) %x:%x:%s/%s", request->priority.load(),
                  request->start, request->size, name.CStr(), inBank.CStr());
    LogMessage("Result not found in the request %s", description);
    if (offset >= request->start && offset < request->start + request->size) {
      FileInCache* own = request->pages[(offset - request->start) / pageSize_];
      if (own && !own->IsPending()) return DescriptorOf(own);
    }
  }
  FileInCache* page = FindPage(handle, offset);
  if (page && !page->IsPending()) {
    lru_.Touch(page);
    return DescriptorOf(page);
  }
  if (request) LogMessage("Request not satisfied");
  LogMessage("Request failed, attempting New fallback");
  return {};
}

FileRequestRange FileServerST::GetRequestRange(const FileReqRef* ref) {
  const auto* request = static_cast<const FileRequest*>(ref);
  if (!request) return {};
  return FileRequestRange{request->handle.GetRef(), request->start, request->size};
}

bool FileServerST::RequestRange(Ref<FileReqRef>& ref, RequestableObject* handler, void* context,
                                int priority, ReadHandleInfo* handle, uint32_t start,
                                uint32_t size) {
  auto* request = static_cast<FileRequest*>(ref.GetRef());
  if (request && request->handle.GetRef() == handle && request->start <= start &&
      uint64_t{request->start} + request->size >= uint64_t{start} + size) {
    if (priority < request->priority) {
      platform::ScopedCriticalSection guard(lock_);
      request->priority = priority;
      if (request->queued) HeapRebuild();
    }
    bool present = false;
    for (auto& h : request->handlers) present |= h.first.GetRef() == handler && h.second == context;
    if (handler && !present) AttachHandler(request, handler, context);
    return IsRequestReady(request);
  }
  Ref<FileRequest> fresh = SubmitRequest(handler, context, priority, handle, start, size);
  ref = fresh.GetRef();
  return IsRequestReady(fresh);
}

ReadHandleInfo* FileServerST::OpenReadHandle(const char* name) {
  return handles_.OpenReadHandle(name);
}

bool FileServerST::FlushReadHandle(const char* name) {
  ReadHandleInfo* handle = handles_.GetReadHandle(name, true);
  return handles_.FlushHandle(handle);
}

void FileServerST::KeepReadHandle(ReadHandleInfo* handle) {
  if (handle) handle->keep = true;
}

RStringCT FileServerST::GetReadHandleName(ReadHandleInfo* handle) {
  return handle ? handle->GetName() : RStringCT();
}

bool FileServerST::CloseReadHandle(ReadHandleInfo* handle) {
  if (!handle || !handle->IsOpen()) return false;
  return handles_.ReleaseUse(handle, false);
}

bool FileServerST::CheckReadHandle(ReadHandleInfo* handle) { return handle && handle->IsOpen(); }

uint32_t FileServerST::GetFileTime(ReadHandleInfo* handle) {
  uint64_t time = 0;
  if (!handle || !handle->IsOpen() || !handle->GetFileTime(&time)) return 0;
  return FileTimeToSeconds1970(time);
}

int FileServerST::GetFileSize(ReadHandleInfo* handle) {
  return handle && handle->IsOpen() ? static_cast<int>(handle->GetSize()) : 0;
}

int FileServerST::GetSystemHandle(ReadHandleInfo* handle) {
  return handle && handle->IsOpen() ? handle->GetSystemHandle() : -1;
}

platform::FileHandle OpenForWrite(const char* name) {
  platform::FileHandle file;
  file.OpenForWrite(name);
  return file;
}

platform::FileHandle OpenForAppend(const char* name) {
  platform::FileHandle file;
  file.OpenForAppend(name);
  return file;
}
