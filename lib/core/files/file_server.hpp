#pragma once

// The file server: the one place through which the program reads disk files. Callers open a
// read handle (read_handle_cache.hpp), ask for byte ranges and get stream buffers over cached
// pages. The server keeps a cache of fixed-size file pages held in its MemoryStore (not in the
// address space: a page is mapped only while it is read into or a buffer views it), a heap of
// read requests ordered by priority (smaller is more urgent: 0 needed now, 1 synchronous page
// read, 2 read-ahead, above 10000 background) and a worker thread that performs the blocking
// calls (open, scatter read) one after another.
//
// Thread affinity: bookkeeping (storing pages, waking requests, completion handlers) runs on
// the thread that pumps the server: the thread that called Start (the main thread, or the
// asynchronous thread of file_server_async.hpp). The server lock guards the page index, the
// LRU, the request heap, page lock counts and waiting lists; it is also taken by memory
// releases from any allocating thread (the default heap's lock is taken before it).
//
// Reads count the bytes really transferred: a file that shrank after it was opened gives a
// failed read of the missing pages (reported, handlers told reason 1), never stale bytes.

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/files/file_server_deferred_release.hpp"
#include "core/files/file_server_future.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/memory/memory_store.hpp"
#include "core/io/qi_stream_buffer.hpp"
#include "core/files/read_handle_cache.hpp"
#include "core/containers/ref_count.hpp"
#include "platform/os/file.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

class FileServerST;
class FileServerWorkerThread;
class FileInCache;
class QFBank;

// How the game reports file errors. The default writes "Error %x reading file '%s'" to the
// report and, when fatal, ends the program through ErrorMessage with the system's text for the
// code (or FallbackErrorText when the system has none).
class FileServerGameFunctions {
public:
  virtual ~FileServerGameFunctions() = default;
  virtual void ReportFileError(uint32_t error, const char* name, bool fatal);
  virtual const char* FallbackErrorText() const { return "Error reading a file."; }
};
// The process-wide object (never null); Set returns the previous one (null restores the
// default). Set at start-up.
FileServerGameFunctions* GetFileServerGameFunctions();
FileServerGameFunctions* SetFileServerGameFunctions(FileServerGameFunctions* functions);

// The worker's blocking reads, replaceable so that tests can inject read failures and
// resource shortages. Called on the worker thread only. Both return the bytes read or -1 with
// LastError set.
class FileReadFunctions {
public:
  virtual ~FileReadFunctions() = default;
  virtual int64_t ReadScatter(platform::FileHandle& file, uint64_t offset,
                              const platform::FileSegment* segments, size_t count);
  virtual int64_t ReadAt(platform::FileHandle& file, uint64_t offset, void* data, size_t size);
};
// Never null; Set returns the previous object (null restores the platform's reads). Set only
// while no read is in flight.
FileReadFunctions* GetFileReadFunctions();
FileReadFunctions* SetFileReadFunctions(FileReadFunctions* functions);

// Any request reference handed to callers (a FileRequest, or a completion record of the
// asynchronous proxy).
class FileReqRef : public RefCount {};

// A read-only stream buffer over one MemoryStore page: holds a page reference and a mapping
// for its life.
class QIStreamBufferMapped : public QIStreamBuffer {
public:
  QIStreamBufferMapped(MemoryStore* store, int page, uint32_t size);
  ~QIStreamBufferMapped() override;
  double GetMemoryUsed() const override { return 0.0; }

private:
  MemoryStore* store_;
  int page_;
};

// The result of page reads: {buffer, file offset of its first byte, offset inside (0),
// length}. Empty when the buffer is null.
struct FileBufferDescriptor {
  Ref<QIStreamBuffer> buffer;
  uint32_t fileOffset = 0;
  uint32_t offsetInBuffer = 0;
  uint32_t length = 0;
  bool IsEmpty() const { return buffer.IsNull(); }
};

// The widened range of a request: {handle, start, size}; zeros for none.
struct FileRequestRange {
  ReadHandleInfo* handle = nullptr;
  uint32_t start = 0;
  uint32_t size = 0;
};

// A blocking call packaged for the worker thread.
class IOverlapped : public RefCount {
public:
  // The position after the previous read: sequential reads are not delayed.
  struct LastPosition {
    int handle = -1;
    uint64_t end = 0;
  };
  // The system handle the task works on (-1 when none), the file's name and a short text for
  // diagnostics.
  virtual int GetSystemHandle() const { return -1; }
  virtual RStringCT GetFileName() const = 0;
  virtual RStringCT GetDebugText() const = 0;
  virtual FileRequest* GetRequest() const { return nullptr; }
  // Called on the pumping thread before a task that reported a resource shortage runs again.
  virtual void Retry() {}
  virtual bool IsDone() const { return done_.load(std::memory_order_acquire); }
  virtual bool DependsOn(const IOverlapped* other) const { return other == this; }
  // Runs on the worker; false only when the system lacks resources and the task must retry.
  virtual bool Perform(LastPosition& last) = 0;
  // Runs on the pumping thread.
  virtual void OnDone() {}
  virtual bool IsSequential(const LastPosition&) const { return false; }

  FileServerWorkerThread* owner = nullptr;

protected:
  void SetDone() { done_.store(true, std::memory_order_release); }

private:
  std::atomic<bool> done_{false};
};

// Opens a file for reading; owns the resulting handle.
class OverlappedOpen : public IOverlapped {
public:
  explicit OverlappedOpen(const char* name) : name_(name) {}
  int GetSystemHandle() const override { return file_.SystemHandle(); }
  RStringCT GetFileName() const override { return name_; }
  RStringCT GetDebugText() const override;
  bool Perform(LastPosition& last) override;
  void OnDone() override;
  const platform::FileHandle& File() const { return file_; }
  platform::FileHandle& File() { return file_; }
  int64_t OpenedSize() const { return size_; }
  uint32_t Error() const { return error_; }
  const char* Name() const { return name_.CStr(); }

private:
  RStringCT name_;
  platform::FileHandle file_;
  int64_t size_ = 0;
  uint32_t error_ = 0;
};

// Reads the pages of one request with one scatter read (preadv).
class OverlappedReadScatter : public IOverlapped {
public:
  OverlappedReadScatter(Ref<OverlappedOpen> open, FileRequest* request);
  ~OverlappedReadScatter() override;
  int GetSystemHandle() const override { return open_->GetSystemHandle(); }
  RStringCT GetFileName() const override { return open_->GetFileName(); }
  RStringCT GetDebugText() const override { return open_->GetFileName(); }
  FileRequest* GetRequest() const override { return request_; }
  bool DependsOn(const IOverlapped* other) const override {
    return other == this || other == open_.GetRef();
  }
  bool Perform(LastPosition& last) override;
  void OnDone() override;
  bool IsSequential(const LastPosition& last) const override;
  int64_t BytesRead() const { return bytesRead_; }

  uint32_t Error() const { return error_; }

  // Windows-style codes a read may fail with besides those of platform::OsError.
  static constexpr uint32_t kErrorIoIncomplete = 996;
  static constexpr uint32_t kErrorNoAccess = 998;
  static constexpr uint32_t kErrorOutOfMemory = 14;
  static constexpr uint32_t kErrorNoSystemResources = 1450;
  static constexpr uint32_t kErrorNoNonPagedResources = 1451;
  static constexpr uint32_t kErrorNoPagedResources = 1452;
  static constexpr uint32_t kResultOutOfMemory = 0x8007000E;

private:
  // Reads the units one by one after a failed scatter read; records the outcome.
  void Recover(uint32_t firstError);
  // One line per segment: what the system knows of the memory at its address.
  void ReportSegmentMemory() const;

  Ref<OverlappedOpen> open_;
  Ref<FileRequest> request_;
  std::vector<platform::FileSegment> segments_;  // one per system page (unit)
  int64_t bytesRead_ = 0;
  uint32_t error_ = 0;
};

// Reads a file's last-write time by name and delivers it (seconds since 1970, 0 when the file
// cannot be opened) to its result holder.
class OverlappedGetFileTime : public IOverlapped {
public:
  OverlappedGetFileTime(const char* name, Ref<FileTimeResult> result)
      : name_(name), result_(std::move(result)) {}
  RStringCT GetFileName() const override { return name_; }
  RStringCT GetDebugText() const override;
  bool Perform(LastPosition& last) override;

private:
  RStringCT name_;
  Ref<FileTimeResult> result_;
};

// Asks the disk whether a file exists (DiskFileExists, any thread) and delivers the answer to its
// result holder.
class OverlappedFileExists : public IOverlapped {
public:
  OverlappedFileExists(const char* name, Ref<FileExistsResult> result)
      : name_(name), result_(std::move(result)) {}
  RStringCT GetFileName() const override { return name_; }
  RStringCT GetDebugText() const override;
  bool Perform(LastPosition& last) override;

private:
  RStringCT name_;
  Ref<FileExistsResult> result_;
};

// Performs the server's blocking calls one after another on its own thread (above normal
// priority, 64 KiB of stack: enough for the system's scatter read and for the formatting of
// log lines, which run on it). The queue holds tasks in execution order; tasks before `next_` have finished their call
// but not yet their completion step, which ProcessCompleted runs on the pumping thread.
class FileServerWorkerThread {
public:
  FileServerWorkerThread();
  ~FileServerWorkerThread();
  FileServerWorkerThread(const FileServerWorkerThread&) = delete;
  FileServerWorkerThread& operator=(const FileServerWorkerThread&) = delete;

  // Urgent tasks go to the front of the not-yet-started part, never ahead of a task they
  // depend on, nor ahead of tasks whose request has priority 0.
  void SubmitTask(IOverlapped* task, bool urgent);
  // Runs OnDone of every finished task, in queue order, on the calling thread.
  void ProcessCompleted();
  // Waits for one task; false on time-out (negative: no limit).
  bool WaitForTask(IOverlapped* task, int timeoutMs);
  // Moves the not-yet-started tasks of the request forward (a caller waits for it).
  void Reorder(FileRequest* request);
  void Stop();
  bool CheckOwners();
  // Tasks queued and not yet completed.
  int QueueSize() const;
  bool IsEmpty() const { return QueueSize() == 0; }
  // True while the worker waits for the pumping thread to let it retry a task.
  bool IsStuck() const { return stuck_.IsSet(); }
  // The first task (from the front) whose call has not completed, or null.
  Ref<IOverlapped> FirstUnfinished() const;
  // A queued task that reads through `open`, or null.
  Ref<IOverlapped> FindReadOf(const OverlappedOpen* open) const;
  platform::Event& CompletionEvent() { return completion_; }

private:
  static uint32_t ThreadMain(void* self);
  void Run();
  // Position for an urgent task currently at `pos`: after the last priority-0 task from
  // `taken_` on, and after the nearest task it depends on. Queue lock held.
  size_t UrgentPosition(size_t pos, size_t floor) const;

  mutable platform::CriticalSection lock_;
  std::vector<Ref<IOverlapped>> queue_;  // guarded by lock_
  size_t next_ = 0;                      // guarded by lock_
  size_t taken_ = 0;                     // guarded by lock_
  int urgentTokens_ = 0;                 // guarded by lock_: urgent arrivals not yet served
  platform::Semaphore tasks_{0, 0x7FFFFFFF};    // one count per queued task
  platform::Semaphore urgent_{0, 0x7FFFFFFF};   // one count per urgent task
  platform::Event terminate_{true, false};
  platform::Event stuck_{true, false};   // the worker lacks resources and waits for retry_
  platform::Event retry_{false, false};
  platform::Event completion_{false, false};
  platform::Thread thread_;
  IOverlapped::LastPosition last_;  // worker thread only
  bool stopped_ = false;
};

// One cached page. Pending (storePage -1) until a read stores its data.
class FileInCache : public RefCount {
public:
  Ref<ReadHandleInfo> handle;
  uint32_t offset = 0;
  uint32_t size = 0;
  int storePage = -1;
  std::vector<Ref<FileRequest>> waiting;  // server lock
  std::atomic<int> lockCount{0};
  // LRU fields (server lock).
  FileInCache* lruPrev = nullptr;
  FileInCache* lruNext = nullptr;
  int32_t stamp = 0;
  size_t counted = 0;
  bool inLru = false;
  bool IsPending() const { return storePage < 0; }
};

// The page LRU in three age levels: 0 used this frame, 1 the previous one, 2 older. Figures
// are cumulative: level i covers levels 0 to i. The LRU holds one reference per entry.
class FileCacheLru {
public:
  ~FileCacheLru() { Clear(); }
  void InsertMostRecent(FileInCache* entry, size_t use);
  void Touch(FileInCache* entry);
  size_t Remove(FileInCache* entry);
  void Age();
  void Clear();
  FileInCache* First() const;
  FileInCache* Next(FileInCache* entry) const;
  size_t Bytes(int level) const { return bytes_[level]; }
  int Count(int level) const { return count_[level]; }
  int32_t Frame() const { return frame_; }
  void SetFrame(int32_t frame) { frame_ = frame; }

private:
  int LevelOf(const FileInCache* entry) const;
  void Append(int level, FileInCache* entry);
  void Unlink(int level, FileInCache* entry);

  FileInCache* head_[3] = {nullptr, nullptr, nullptr};
  FileInCache* tail_[3] = {nullptr, nullptr, nullptr};
  int count_[3] = {0, 0, 0};
  size_t bytes_[3] = {0, 0, 0};
  int32_t frame_ = 0;
};

class FileRequest : public FileReqRef {
public:
  ~FileRequest() override;

  Ref<ReadHandleInfo> handle;
  uint32_t start = 0;  // widened range [start, start + size)
  uint32_t size = 0;
  uint32_t readOffset = 0;
  uint32_t bytesToRead = 0;
  // Read by the worker to order its queue while the pumping thread may raise it.
  std::atomic<int> priority{0};
  uint32_t created = 0;  // monotonic milliseconds (platform::TickCountMs)
  std::vector<Ref<FileInCache>> pages;
  // Pages still being read; read by proxy callers (IsRequestComplete) from other threads.
  std::atomic<int> pending{0};
  std::vector<std::pair<Ref<RequestableObject>, void*>> handlers;
  std::vector<Ref<FileRequest>> dependencies;
  std::vector<int> targets;  // store pages read into (one per page of the read range)
  bool queued = false;
  bool started = false;
  bool finished = false;
  bool locked = false;  // pages locked for the request's life
  bool failed = false;  // a page of it could not be read
  Ref<OverlappedReadScatter> task;
  FileServerST* server = nullptr;
};

// The table through which streams and banks reach the file server: the server's own face, or
// the asynchronous proxy's (file_server_async.hpp).
class QIFileServerFunctions {
public:
  virtual ~QIFileServerFunctions() = default;
  virtual bool FlushReadHandle(const char* name) = 0;
  // Keeps `request` when it already covers the range with the same handle (lowering its
  // priority number when asked), else replaces it; true when the range is ready.
  virtual bool RequestRange(Ref<FileReqRef>& request, RequestableObject* handler, void* context,
                            int priority, ReadHandleInfo* handle, uint32_t start,
                            uint32_t size) = 0;
  virtual FileBufferDescriptor ReadPage(ReadHandleInfo* handle, uint32_t offset,
                                        uint32_t size) = 0;
  // The page holding `offset` of a request given by RequestRange once it is complete; an
  // empty descriptor otherwise.
  virtual FileBufferDescriptor GetRequestBuffer(const FileReqRef* request, uint32_t offset) = 0;
  // The widened range of a request given by RequestRange; zeros for null (and, with the
  // proxy, while the request is not done).
  virtual FileRequestRange GetRequestRange(const FileReqRef* request) = 0;
  virtual ReadHandleInfo* OpenReadHandle(const char* name) = 0;
  virtual void KeepReadHandle(ReadHandleInfo* handle) = 0;
  virtual RStringCT GetReadHandleName(ReadHandleInfo* handle) = 0;
  virtual bool CloseReadHandle(ReadHandleInfo* handle) = 0;
  virtual bool CheckReadHandle(ReadHandleInfo* handle) = 0;
  virtual int GetPageSize() = 0;
  virtual uint32_t GetFileTime(ReadHandleInfo* handle) = 0;
  // The holder receives the file's last-write time (seconds since 1970) once read.
  virtual void QueryFileTime(FileTimeResult* result, const char* name) = 0;
  // The holder receives whether the disk file exists once the disk has answered; the caller
  // polls it (IsSet) and asks again later. The server queues the question on its worker.
  virtual void RequestFileExists(FileExistsResult* result, const char* name) = 0;
  virtual int GetFileSize(ReadHandleInfo* handle) = 0;
  virtual int GetSystemHandle(ReadHandleInfo* handle) = 0;
};

// The process-wide server and function table. The server is a static object of this library,
// built on first use (safe from any thread and any static initialiser) and never destroyed, so
// that banks, streams and exit-time code may hold its handles to the end; built, it also lets
// the memory budget check count its store's bytes. GetFileServer answers it unless another
// server was set (tests); SetFileServer(null) puts it back. The function table is the current
// server's own face unless another table (the asynchronous proxy) is set;
// SetFileServerFunctions(null) returns to that face. Neither getter answers null.
QIFileServerFunctions* GetFileServerFunctions();
QIFileServerFunctions* SetFileServerFunctions(QIFileServerFunctions* functions);
FileServerST* GetFileServer();
FileServerST* SetFileServer(FileServerST* server);

class FileServerST : public QIFileServerFunctions, public MemoryFreeOnDemandHelper {
public:
  FileServerST();
  ~FileServerST() override;

  // --- FileServer face
  bool PrefetchRange(int priority, ReadHandleInfo* handle, uint32_t start, uint32_t size);
  bool PrefetchFileRange(int priority, const char* name, uint32_t start, uint32_t size);
  Ref<FileRequest> SubmitRequest(RequestableObject* handler, void* context, int priority,
                                 ReadHandleInfo* handle, uint32_t start, uint32_t size);
  Ref<FileRequest> SubmitFileRequest(int priority, const char* name, uint32_t start,
                                     uint32_t size);
  bool WaitForRequest(FileRequest* request, int timeoutMs);
  bool IsRequestReady(FileRequest* request);
  bool IsRequestComplete(const FileRequest* request) const;
  void WaitForWorkerItem(int timeoutMs);
  void BoostQueuedRequests();
  platform::Event& GetCompletionEvent() { return worker_.CompletionEvent(); }
  void AttachHandler(FileRequest* request, RequestableObject* handler, void* context);
  void Start();
  // No list format is defined: start-up passes "preload.ini" and "dvd.ini", nothing is read.
  void LoadPreloadList(const char*) {}
  void LoadMediaList(const char*) {}
  // Start with the caller's identity given: the asynchronous proxy's thread is never the main
  // thread, even while no main thread has been recorded.
  void StartOnThread(bool callerIsMain);
  void Stop();
  void Update();
  void WaitForAll();
  void RunCallbacks(int threadIndex);
  float GetLoadFactor();
  int GetPendingRequests(uint64_t* bytes = nullptr);
  void SetCacheLimit(uint32_t bytes);
  void Clear();
  void Shutdown();
  // Drops every cached page read through the bank's file.
  void FlushBankPages(const QFBank& bank);
  // Queues a read of the file's last-write time on the worker; the holder receives it.
  void QueryFileTime(FileTimeResult* result, const char* name) override;
  // Queues an existence test of the disk file on the worker; the holder receives the answer.
  void RequestFileExists(FileExistsResult* result, const char* name) override;
  bool CheckWorkerQueue() { return worker_.CheckOwners(); }
  FileBufferDescriptor GetRequestBuffer(const FileRequest* request, uint32_t offset);

  // --- QIFileServerFunctions face
  // Tells the bank layer that the file is being released (a mounted bank unloads it when only
  // the bank holds it), then drops the file's cached handle and pages (FlushCachedHandle).
  bool FlushReadHandle(const char* name) override;
  // The handle part alone: waits for the reads of the file's handle, removes its pages and
  // closes it when unused; true when nothing of it remained open. The asynchronous proxy runs
  // this on its thread after telling the banks on the caller's (banks are main-thread objects).
  bool FlushCachedHandle(const char* name);
  bool RequestRange(Ref<FileReqRef>& request, RequestableObject* handler, void* context,
                    int priority, ReadHandleInfo* handle, uint32_t start, uint32_t size) override;
  FileBufferDescriptor ReadPage(ReadHandleInfo* handle, uint32_t offset, uint32_t size) override;
  FileBufferDescriptor GetRequestBuffer(const FileReqRef* request, uint32_t offset) override {
    return GetRequestBuffer(static_cast<const FileRequest*>(request), offset);
  }
  FileRequestRange GetRequestRange(const FileReqRef* request) override;
  ReadHandleInfo* OpenReadHandle(const char* name) override;
  void KeepReadHandle(ReadHandleInfo* handle) override;
  RStringCT GetReadHandleName(ReadHandleInfo* handle) override;
  bool CloseReadHandle(ReadHandleInfo* handle) override;
  bool CheckReadHandle(ReadHandleInfo* handle) override;
  int GetPageSize() override { return static_cast<int>(pageSize_); }
  uint32_t GetFileTime(ReadHandleInfo* handle) override;
  int GetFileSize(ReadHandleInfo* handle) override;
  int GetSystemHandle(ReadHandleInfo* handle) override;

  // --- free-on-demand face ("File cache")
  float Priority() const override { return 0.92f; }
  RStringCT GetDebugName() const override { return RStringCT("File cache"); }
  size_t MemoryControlled() const override;
  bool UsesAddressSpace() const override { return false; }
  size_t MemoryUsedRecently() const override;
  void NewUsagePeriod() override;
  size_t FreeOneItem() override { return FreeOneCachePage(); }

  // --- internals used by the handle cache, the worker tasks and tests
  FileServerWorkerThread& Worker() { return worker_; }
  ReadHandleCache& Handles() { return handles_; }
  MemoryStore& Store() { return store_; }
  void FinishRead(FileRequest* request, int64_t bytesRead, uint32_t error);
  void RemoveHandlePages(ReadHandleInfo* handle);
  size_t FreeOneCachePage();
  void TrimCache();
  bool IsStarted() const { return started_; }
  bool ServerIsMainThread() const { return serverIsMain_; }
  size_t CachedPages() const;
  uint32_t CacheLimit() const { return cacheLimit_; }
  bool IsPageCached(ReadHandleInfo* handle, uint32_t offset) const;
  int QueuedRequests() const;
  // A request in the heap that reads through the handle, or null.
  Ref<FileRequest> FindQueuedRequestOf(const ReadHandleInfo* handle) const;

private:
  struct PageKey {
    const ReadHandleInfo* handle;
    uint32_t offset;
    bool operator==(const PageKey& o) const { return handle == o.handle && offset == o.offset; }
  };
  struct PageKeyHash {
    size_t operator()(const PageKey& k) const {
      return (static_cast<size_t>(k.offset) >> 12) + reinterpret_cast<uintptr_t>(k.handle);
    }
  };
  struct HeapLess;
  struct Callback {
    Ref<RequestableObject> handler;
    void* context;
    int reason;
  };

  FileInCache* FindPage(const ReadHandleInfo* handle, uint32_t offset) const;
  // Queues the part of the request between the leading and trailing cached pages
  // [front, back); may hand back an existing request that already reads the range.
  Ref<FileRequest> QueueRequest(FileRequest* request, RequestableObject* handler, void* context,
                                uint32_t front, uint32_t back);
  void WaitOnPage(FileRequest* request, FileInCache* page);
  void FailQueued();
  FileBufferDescriptor DescriptorOf(FileInCache* page);
  void DispatchRequests(int priorityLimit, int maxCount, bool force);
  void StartRead(FileRequest* request, bool urgent);
  // True when the page took the target store page as its data.
  bool StorePage(FileInCache* page, int targetPage, bool success, FileRequest* finishing);
  void RemovePage(FileInCache* page);
  void LockPages(FileRequest* request);
  void CallHandler(bool inlineAllowed, void* context, RequestableObject* handler, bool success);
  void CallHandlers(FileRequest* request);
  void HeapPush(FileRequest* request);
  void HeapRemove(FileRequest* request);
  void HeapRebuild();
  void EnsureStore();
  static void AliveUpdate(void* self);

  ReadHandleCache handles_{this};
  mutable platform::CriticalSection lock_;
  FileServerWorkerThread worker_;
  platform::CriticalSection callbackLock_;  // leaf lock of the deferred callback lists
  std::vector<Callback> callbacks_[8];      // thread index -1 to 6
  bool started_ = false;
  bool serverIsMain_ = false;
  bool threadRecorded_ = false;
  bool aliveRegistered_ = false;
  bool shutdown_ = false;
  size_t systemPageSize_ = 4096;
  size_t pageSize_ = 4096;
  uint32_t cacheLimit_ = 0x8000000;
  MemoryStore store_;
  bool storeReady_ = false;
  FileCacheLru lru_;
  std::unordered_map<PageKey, Ref<FileInCache>, PageKeyHash> index_;
  std::vector<Ref<FileRequest>> heap_;
  int inFlight_ = 0;
  uint64_t bytesInFlight_ = 0;
  uint64_t queuedBytes_ = 0;
};

// Writing: opens for write (create-always) or append; the caller owns the handle.
platform::FileHandle OpenForWrite(const char* name);
platform::FileHandle OpenForAppend(const char* name);
// CreatePath (every folder along a path) lives in file_helpers.hpp.
