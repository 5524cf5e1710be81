#pragma once

// FileServerAsync: the asynchronous proxy that owns the file server on a thread of its own
// ("FileServerAsync", 64 KiB stack, normal priority). The proxy thread is the server's pumping
// thread; every other thread reaches the server through the proxy's QIFileServerFunctions
// face, which turns each call into a message for that thread and, where a result is needed,
// waits for its result holder. The main thread only runs the completion callbacks of thread
// index 0 (RunMainCallbacks, through the alive callback or UpdateFileServer).
//
// Range requests are shared: the proxy keeps, per read handle, an index of RequestCompletion
// records keyed by (handler, context, priority, range), so callers asking for a range that a
// record already covers get that record without crossing threads. Records age out: one that is
// done goes after 8 frames without use, any record after 80.
//
// Also here: the process-wide control functions that start, stop, restart and pump whichever
// configuration is active.
//
// Thread affinity: the public face may be called from any thread except the proxy thread
// itself (a call that waits for its own message would never return). Posting is lock-free;
// the request index has its own leaf lock.

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/files/file_server.hpp"
#include "core/files/file_server_deferred_release.hpp"
#include "core/files/file_server_future.hpp"
#include "platform/os/slist.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

class FileServerAsync;

// The proxy's request reference: the key of a RequestRange call and, once the proxy thread
// has served it, the server's request. `served` is stored (release) after `request`, `done`
// after both; callers read the flags first and the request only once `served` is set.
class RequestCompletion : public FileReqRef {
public:
  // A request still held is handed to the proxy's release list: requests are released on the
  // thread that owns the server.
  ~RequestCompletion() override;

  bool Contains(uint32_t rangeStart, uint32_t rangeSize) const {
    return start <= rangeStart && uint64_t{start} + size >= uint64_t{rangeStart} + rangeSize;
  }
  // Both null on the caller's side match any record; otherwise both must be equal.
  bool SameOwner(const RequestableObject* h, const void* c) const {
    return (!h && !c) || (h == handler && c == context);
  }

  RequestableObject* handler = nullptr;  // the message posted for the record holds a reference
  void* context = nullptr;
  int priority = 0;
  ReadHandleInfo* handle = nullptr;
  uint32_t start = 0;  // widened to pages and clipped to the file
  uint32_t size = 0;
  Ref<FileReqRef> request;         // written once by the proxy thread
  std::atomic<bool> served{false};
  std::atomic<bool> done{false};
  std::atomic<uint32_t> stamp{0};  // frame counter at creation or last reuse
};

// The records of one read handle. Any interval index answering "every record overlapping a
// range" serves; a handle rarely has more than a few live records, so a plain array is kept.
class FileRequests {
public:
  void Add(RequestCompletion* record) { records_.emplace_back(record); }
  void Remove(const RequestCompletion* record);
  // Appends every record whose range overlaps [start, start + size).
  void Query(uint32_t start, uint32_t size, std::vector<RequestCompletion*>& out) const;
  bool IsEmpty() const { return records_.empty(); }
  std::vector<Ref<RequestCompletion>>& Records() { return records_; }

private:
  std::vector<Ref<RequestCompletion>> records_;
};

class FileServerAsync : public QIFileServerFunctions {
public:
  explicit FileServerAsync(FileServerST* server);
  ~FileServerAsync() override;
  FileServerAsync(const FileServerAsync&) = delete;
  FileServerAsync& operator=(const FileServerAsync&) = delete;

  // Registers the alive callback (when an alive implementation exists) and starts the proxy
  // thread, which calls the server's Start.
  void Start();
  // Stops the thread; on its way out it serves the remaining messages, empties the request
  // index, then calls Stop and Clear of the server.
  void Stop();
  bool IsRunning() const { return started_; }
  // Runs the callbacks queued for the main thread (index 0) and releases the handler
  // references deferred to it. Main thread.
  void RunMainCallbacks();
  // Messages 12, 13 and 14: wait for a worker item, boost queued requests, restart the server.
  void WaitForWorkerItem(int timeoutMs);
  void BoostQueuedRequests();
  void Restart();

  bool FlushReadHandle(const char* name) override;
  bool RequestRange(Ref<FileReqRef>& request, RequestableObject* handler, void* context,
                    int priority, ReadHandleInfo* handle, uint32_t start, uint32_t size) override;
  FileBufferDescriptor ReadPage(ReadHandleInfo* handle, uint32_t offset, uint32_t size) override;
  // Answered on the calling thread from a done completion record; empty (zeros) otherwise.
  FileBufferDescriptor GetRequestBuffer(const FileReqRef* completion, uint32_t offset) override;
  FileRequestRange GetRequestRange(const FileReqRef* completion) override;
  ReadHandleInfo* OpenReadHandle(const char* name) override;
  void KeepReadHandle(ReadHandleInfo* handle) override { server_->KeepReadHandle(handle); }
  RStringCT GetReadHandleName(ReadHandleInfo* handle) override {
    return server_->GetReadHandleName(handle);
  }
  // Posted without waiting; the answer is always false (not known yet).
  bool CloseReadHandle(ReadHandleInfo* handle) override;
  bool CheckReadHandle(ReadHandleInfo* handle) override;
  int GetPageSize() override { return server_->GetPageSize(); }
  uint32_t GetFileTime(ReadHandleInfo* handle) override;
  void QueryFileTime(FileTimeResult* result, const char* name) override;
  // Queued straight on the server's worker (its queue is locked), without a message: the
  // answer never waits for the proxy thread.
  void RequestFileExists(FileExistsResult* result, const char* name) override;
  int GetFileSize(ReadHandleInfo* handle) override;
  int GetSystemHandle(ReadHandleInfo* handle) override;

  // Records in the request index (all handles).
  int IndexedRecords() const;
  // Index clean-ups finished by the proxy thread so far (each runs after a batch of messages).
  uint64_t CleanupRuns() const { return cleanupRuns_.load(std::memory_order_acquire); }

  // Longest file name a message carries (longer names are cut).
  static constexpr size_t kMaxName = 511;
  // Ageing of the request index, in frames of the free-on-demand frame counter.
  static constexpr uint32_t kDoneRecordFrames = 8;
  static constexpr uint32_t kAnyRecordFrames = 80;

  // Message types, as executed by the proxy thread.
  enum MessageType : int32_t {
    kOpenReadHandle = 0,
    kKeepReadHandle = 1,
    kCloseReadHandle = 2,
    kCheckReadHandle = 3,
    kGetReadHandleName = 4,
    kGetFileTime = 5,
    kGetFileSize = 6,
    kGetSystemHandle = 7,
    kFlushReadHandle = 8,
    kRequestCompletion = 9,
    kRequestRange = 10,
    kReadPage = 11,
    kWaitForWorkerItem = 12,
    kBoostQueuedRequests = 13,
    kRestart = 14,
  };

private:
  // One message of the lock-free list: the link first, then the type, the counted result
  // holder and the arguments.
  struct alignas(16) Message {
    platform::SListEntry link;
    int32_t type = 0;
    Ref<RefCount> result;  // a FileServerFuture of the type's result, or null
    char name[kMaxName + 1] = {0};
    ReadHandleInfo* handle = nullptr;
    Ref<RequestCompletion> completion;
    Ref<RequestableObject> handler;  // its last release is deferred to the main thread
    void* context = nullptr;
    int priority = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    int timeoutMs = 0;
  };

  static Message* NewMessage(int32_t type, const char* name = nullptr);
  void Post(Message* message);
  void Execute(Message& message);
  // Posts a message whose result is a future of T and waits for the value.
  template <class T>
  T Call(Message* message);
  static uint32_t ThreadMain(void* self);
  void Run();
  void ProcessMessages();
  void Cleanup();
  // Empties the request index (restart and stop).
  void ClearIndex();
  // The best record of the handle's set covering [start, start + size) for the owner; null
  // when none. Index lock held.
  RequestCompletion* FindRecord(FileRequests& set, RequestableObject* handler, void* context,
                                uint32_t start, uint32_t size) const;
  // The record's done flag, refreshed from its request when not yet set.
  bool RefreshDone(RequestCompletion* record) const;
  static void AliveCallback(void* self);

  FileServerST* server_;
  platform::SList messages_;                   // lock-free, newest first
  platform::Event messageEvent_{false, false};  // set after every push
  platform::Thread thread_;
  bool started_ = false;
  bool aliveRegistered_ = false;
  std::atomic<bool> quit_{false};
  mutable platform::CriticalSection indexLock_;                  // leaf lock
  std::unordered_map<const ReadHandleInfo*, FileRequests> index_;  // guarded by indexLock_
  std::atomic<uint64_t> cleanupRuns_{0};
  DeferredReleaseList mainReleases_;  // handler references, drained on the main thread
};

// The requests given up by destroyed completion records, drained by the proxy thread.
DeferredReleaseList& FileServerProxyReleaseList();

// Process-wide control of the file server (GetFileServer, file_server.hpp).
// StartFileServer decides: the proxy when IsExtThreadEnabled(1, more than one processor),
// else Start on the calling (main) thread. It also installs the disk-file seam that opens disk
// files through the server, under the bank layer's (the mounted banks answer first and are let
// go of before their files are written); StopFileServer puts back what was installed before.
void StartFileServer();
void StartFileServer(bool useProxy);
void StopFileServer();
void RestartFileServer();
void UpdateFileServer();
void WaitForFileServerWorker(int timeoutMs);
void BoostFileServerRequests();
// The running proxy, or null without one.
FileServerAsync* GetFileServerProxy();
