/*
 * Runs the file server from the pumping thread and gives callers its reading interface. Requests
 * are queued, dispatched to the worker and completed in Update, which then runs callbacks and
 * trims the cache; ReadPage uses the same path but waits for the result. The cache, the queue and
 * the page lists are shared under lock_. Process-wide pointers select the server and the function
 * table in use, falling back to a server built on first need.
 */
#include "core/files/file_server.hpp"

// The server object: the process-wide pointers, the game's error report, construction and
// shutdown, the pumping entry points and the face that streams and banks call. The page cache
// is in file_server_page_cache.cpp, requests and their queue in file_server_requests.cpp, the
// life of a dispatched read in file_server_reads.cpp, the worker thread and its tasks in
// file_server_worker.cpp and file_server_tasks.cpp, the LRU in file_cache_lru.cpp.

#include <algorithm>
#include <new>
#include <climits>
#include <cstdio>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/files/file_bank.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/threads/threads.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/vmem.hpp"

namespace {
// Null in either pointer means that nothing is installed: the table then falls back to the server,
// and the server to the process's own.
std::atomic<QIFileServerFunctions*> gFunctions{nullptr};
std::atomic<FileServerST*> gServer{nullptr};

// Rounds up to a multiple of unit, which must not be 0: 5000 with unit 4096 gives 8192.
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
  // The text lookup reads the thread's last error, so the code is placed there briefly and the
  // caller's value is put back afterwards.
  platform::SetLastError(static_cast<platform::OsError>(error));
  std::string text = platform::LastErrorText();
  platform::SetLastError(saved);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  ErrorMessage("%s", text.empty() ? FallbackErrorText() : text.c_str());
}

namespace {
FileServerGameFunctions gDefaultGameFunctions;
std::atomic<FileServerGameFunctions*> gGameFunctions{&gDefaultGameFunctions};
}  // namespace

FileServerGameFunctions* GetFileServerGameFunctions() { return gGameFunctions.load(); }
FileServerGameFunctions* SetFileServerGameFunctions(FileServerGameFunctions* f) {
  // Null restores the default object, so the pointer that GetFileServerGameFunctions returns is
  // never null.
  return gGameFunctions.exchange(f ? f : &gDefaultGameFunctions);
}

namespace {
// The process's own server once it is built; null before.
std::atomic<FileServerST*> gProcessServer{nullptr};

// The budget check's source: the store of the server in use, 0 while none is built.
size_t CurrentServerStoreBytes() {
  // Reads the pointers directly, because GetFileServer would build a server merely to report its
  // size.
  FileServerST* server = gServer.load();
  if (!server) server = gProcessServer.load();
  return server ? server->Store().BytesInUse() : 0;
}

// The static server object. Its storage is static and it is never destroyed: its worker thread
// waits idle when the process ends, and nothing that still holds a handle or a stream buffer
// of it at exit can outlive it.
FileServerST* ProcessFileServer() {
  static FileServerST* const server = [] {
    alignas(FileServerST) static unsigned char storage[sizeof(FileServerST)];
    FileServerST* built = new (storage) FileServerST();
    // Published only after the constructor has finished, so a size query during construction does
    // not reach a half-built server.
    gProcessServer.store(built);
    SetFileCacheStoreBytesSource(CurrentServerStoreBytes);
    return built;
  }();
  return server;
}
}  // namespace

QIFileServerFunctions* GetFileServerFunctions() {
  QIFileServerFunctions* functions = gFunctions.load();
  return functions ? functions : GetFileServer();
}
// Never returns null: if nothing was installed, the result is the server itself, which may be
// built by this call.
QIFileServerFunctions* SetFileServerFunctions(QIFileServerFunctions* f) {
  QIFileServerFunctions* previous = gFunctions.exchange(f);
  return previous ? previous : GetFileServer();
}
FileServerST* GetFileServer() {
  FileServerST* server = gServer.load();
  return server ? server : ProcessFileServer();
}
// Null removes the installed server, and the process's own is used again. The size source is set
// here too, since the process's server may not have been built yet.
FileServerST* SetFileServer(FileServerST* s) {
  SetFileCacheStoreBytesSource(CurrentServerStoreBytes);
  FileServerST* previous = gServer.exchange(s);
  return previous ? previous : ProcessFileServer();
}

// ---------------------------------------------------------------- server

FileServerST::FileServerST() {
  systemPageSize_ = platform::PageSize();
  pageSize_ = GMemFunctions ? GMemFunctions->GetPageRecommendedSize() : systemPageSize_;
  if (pageSize_ != systemPageSize_) {
    // The memory store works in system pages; cache pages must match them.
    pageSize_ = systemPageSize_;
  }
  lru_.SetFrame(static_cast<int32_t>(FreeOnDemandFrameID()));
  index_.reserve(15);
  // Registration hands out this object, so it comes after the page size, frame and index are set.
  RegisterFreeOnDemandMemory(this);
}

FileServerST::~FileServerST() {
  Shutdown();
  {
    platform::ScopedCriticalSection guard(lock_);
    // The pages are collected first because RemovePage changes the index being walked; the
    // references also keep each page alive during its removal.
    std::vector<Ref<FileInCache>> pages;
    for (auto& kv : index_) pages.push_back(kv.second);
    for (auto& p : pages) RemovePage(p);
    lru_.Clear();
  }
  handles_.RemoveIdle(true);
  // Nothing of this server can hold a handler any more.
  RunCallbacks(0);
}

void FileServerST::AliveUpdate(void* self) { static_cast<FileServerST*>(self)->Update(); }

void FileServerST::Start() { StartOnThread(IsMainThread()); }

void FileServerST::StartOnThread(bool callerIsMain) {
  if (started_) return;
  started_ = true;
  // The thread role is recorded at the first start only and survives Stop, so a later start from
  // another thread does not change it.
  if (!threadRecorded_) {
    threadRecorded_ = true;
    serverIsMain_ = callerIsMain;
  }
  // The alive callback is registered only if both the server and the caller belong to the main
  // thread; otherwise the pumping thread has to call Update itself.
  if (serverIsMain_ && IsMainThread() && GetGlobalAliveImplementation()) {
    RegisterAliveCallback(&AliveUpdate, this);
    aliveRegistered_ = true;
  }
}

// The order matters: reads are started, finished ones are stored, their callbacks run, and only
// then is the cache trimmed.
void FileServerST::Update() {
  DispatchRequests(INT_MAX, INT_MAX, false);
  worker_.ProcessCompleted();
  RunCallbacks(-1);
  if (serverIsMain_) RunCallbacks(0);
  TrimCache();
}

// Must be called where requests may be dispatched and completed, since this loop does both itself.
// It ends when neither the queue nor the worker holds anything, and the last Update delivers the
// callbacks.
void FileServerST::WaitForAll() {
  while (QueuedRequests() > 0 || !worker_.IsEmpty()) {
    DispatchRequests(INT_MAX, INT_MAX, true);
    worker_.ProcessCompleted();
    // The wait is bounded, so the loop comes round again to dispatch requests queued in the
    // meantime.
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
      // Pages that someone waits for or has locked stay, as do those of handles marked by
      // KeepReadHandle.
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
  // Allows Start to be called again; unlike Shutdown, stopping is not final.
  started_ = false;
}

// The fuller of two measures, with 1.0 at 20 requests or 8 MiB: 6 requests with 2 MiB pending give
// max(0.25, 0.30) = 0.30.
float FileServerST::GetLoadFactor() {
  uint64_t bytes = 0;
  const int count = GetPendingRequests(&bytes);
  if (count >= 20 || bytes >= 0x800000) return 1.0f;
  return std::max(static_cast<float>(bytes) / 8388608.0f, static_cast<float>(count) * 0.05f);
}

int FileServerST::GetPendingRequests(uint64_t* bytes) {
  platform::ScopedCriticalSection guard(lock_);
  // Both figures cover waiting requests and those already with the worker; bytes may be null when
  // only the count is wanted.
  if (bytes) *bytes = queuedBytes_ + bytesInFlight_;
  return static_cast<int>(heap_.size()) + worker_.QueueSize();
}

void FileServerST::FailQueued() {
  std::vector<Ref<FileRequest>> queued;
  {
    platform::ScopedCriticalSection guard(lock_);
    // Works on a copy because FinishRead is called without the lock and may change the queue; the
    // references keep the requests alive meanwhile.
    queued = heap_;
  }
  // A request that never started stores its pages as failures: they leave the cache.
  for (auto& r : queued) FinishRead(r, 0, 0);
}

// Drops queued requests instead of reading them, waits for the reads already under way, and then
// frees pages until FreeOneCachePage reports 0.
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

// Final and done once; the destructor calls it again without effect. Reads already with the worker
// are completed, but queued ones are not dispatched any more: they are failed after the worker has
// stopped, and the callbacks run last.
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

void FileServerST::QueryFileTime(FileTimeResult* result, const char* name) {
  if (!result) return;
  // A null name is passed on as an empty one, so the result is still answered by a task and not
  // here.
  worker_.SubmitTask(new OverlappedGetFileTime(name ? name : "", result), false);
}

void FileServerST::RequestFileExists(FileExistsResult* result, const char* name) {
  if (!result) return;
  // An empty name needs no disk access and gets its answer before the call returns.
  if (!name || !*name) {
    result->Set(false);
    return;
  }
  worker_.SubmitTask(new OverlappedFileExists(name, result), false);
}

// Gives an empty descriptor while any part of the request is pending or when the offset lies
// outside it.
FileBufferDescriptor FileServerST::GetRequestBuffer(const FileRequest* request, uint32_t offset) {
  if (!request || request->pending != 0 || offset < request->start ||
      offset >= request->start + request->size) {
    return {};
  }
  platform::ScopedCriticalSection guard(lock_);
  // Pages are stored in file order from the request's start: with 4096-byte pages and start 8192,
  // offset 20480 is entry 3.
  return DescriptorOf(request->pages[(offset - request->start) / pageSize_]);
}

// Returns a cached page at once or waits for a read. The lock is released before waiting, because
// completing the read needs it. An empty descriptor means that the request, its own page and the
// cache all failed to supply the data.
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
      // A miss reads at least 32 KiB, so neighbouring pages arrive with the one asked for.
      const uint32_t d = RoundUp(std::max<uint32_t>(32768, s), s);
      request = SubmitRequest(nullptr, nullptr, 1, handle, offset, std::max(d, size));
      // Reads the next block ahead at a lower priority. With offset 0 and a block of 32768 bytes
      // it starts at 32768, if the file reaches that far; the 64-bit sum cannot wrap near 4 GiB.
      if (uint64_t{offset} + d < handle->GetSize()) {
        SubmitRequest(nullptr, nullptr, 2, handle, offset + d, d);
      }
    } else {
      // The page is already being read; this request gives the call something to wait for and
      // starts no read-ahead.
      request = SubmitRequest(nullptr, nullptr, 1, handle, offset, size);
    }
  }
  WaitForRequest(request, -1);
  platform::ScopedCriticalSection guard(lock_);
  if (request) {
    // GetRequestBuffer enters lock_ again while it is held here, so the lock must be recursive.
    FileBufferDescriptor d = GetRequestBuffer(request.GetRef(), offset);
    if (!d.IsEmpty()) return d;
    const RStringCT name = request->handle->GetName();
    const RStringCT inBank = FileNameForRange(request->handle, request->start,
                                              int64_t{request->start} + request->size);
    char description[600];
    std::snprintf(description, sizeof(description), "(P%d) %x:%x:%s/%s", request->priority.load(),
                  request->start, request->size, name.CStr(), inBank.CStr());
    LogMessage("Result not found in the request %s", description);
    // The request as a whole may still be pending although the one page needed has arrived, so
    // that page is tested by itself.
    if (offset >= request->start && offset < request->start + request->size) {
      FileInCache* own = request->pages[(offset - request->start) / pageSize_];
      if (own && !own->IsPending()) return DescriptorOf(own);
    }
  }
  // Another request may have stored the page in the meantime, so the cache is searched once more.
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
  // The cast is unchecked: ref must be a request made by this server, or null.
  const auto* request = static_cast<const FileRequest*>(ref);
  if (!request) return {};
  return FileRequestRange{request->handle.GetRef(), request->start, request->size};
}

// Keeps the request in ref if it covers the range on the same handle, and otherwise replaces it. A
// request for bytes 0 to 65535 also serves 4096 bytes at 16384. Returns whether the data is ready
// now.
bool FileServerST::RequestRange(Ref<FileReqRef>& ref, RequestableObject* handler, void* context,
                                int priority, ReadHandleInfo* handle, uint32_t start,
                                uint32_t size) {
  auto* request = static_cast<FileRequest*>(ref.GetRef());
  if (request && request->handle.GetRef() == handle && request->start <= start &&
      uint64_t{request->start} + request->size >= uint64_t{start} + size) {
    // A smaller number is more urgent, and reuse never makes a request less urgent. If it is still
    // queued, the heap has to be rebuilt, as its order depends on this value.
    if (priority < request->priority) {
      platform::ScopedCriticalSection guard(lock_);
      request->priority = priority;
      if (request->queued) HeapRebuild();
    }
    bool present = false;
    // The same handler and context are attached only once, so repeated preloads do not add further
    // notifications.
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
  // The bank's answer is not needed: a bank that keeps the file keeps a use of its handle, and
  // the flush then reports the file as still open.
  GetQFBankFunctions()->ReleaseBankFile(name);
  return FlushCachedHandle(name);
}

// Flushes the cached handle without asking the bank to let go of it, which FlushReadHandle does
// first.
bool FileServerST::FlushCachedHandle(const char* name) {
  ReadHandleInfo* handle = handles_.GetReadHandle(name, true);
  return handles_.FlushHandle(handle);
}

void FileServerST::KeepReadHandle(ReadHandleInfo* handle) {
  // Stop then leaves the pages of this handle in the cache.
  if (handle) handle->keep = true;
}

RStringCT FileServerST::GetReadHandleName(ReadHandleInfo* handle) {
  return handle ? handle->GetName() : RStringCT();
}

// Gives back one use, as taken by OpenReadHandle; other holders of the same handle keep theirs.
bool FileServerST::CloseReadHandle(ReadHandleInfo* handle) {
  if (!handle || !handle->IsOpen()) return false;
  return handles_.ReleaseUse(handle, false);
}

bool FileServerST::CheckReadHandle(ReadHandleInfo* handle) { return handle && handle->IsOpen(); }

// Gives 0 when the handle is unusable or its time cannot be read, so 0 means unknown.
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

// A failed open is not reported separately: the caller has to test the returned handle, which it
// then owns.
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
