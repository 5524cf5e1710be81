#pragma once

// FileServerAsync: the asynchronous proxy that owns the file server on a thread of its own
// ("FileServerAsync", 64 KiB stack, normal priority). The proxy thread is the server's pumping
// thread; every other thread reaches the server through the proxy's QIFileServerFunctions
// face, which turns each call into a message for that thread and, where a result is needed,
// waits for it. The main thread only runs the completion callbacks of thread index 0
// (RunMainCallbacks, through the alive callback or UpdateFileServer).
//
// Also here: the process-wide control functions that start, stop, restart and pump whichever
// configuration is active.
//
// Thread affinity: the public face may be called from any thread except the proxy thread
// itself (a call that waits for its own message would never return). Posting takes a leaf
// lock; completion records are guarded by another leaf lock.

#include <atomic>
#include <functional>
#include <vector>

#include "core/file_server.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

class FileServerAsync;

// The proxy's request reference: the key of a RequestRange call and, once the proxy thread
// has served it, the server's request. `done` is written after `request`, with release order.
class RequestCompletion : public FileReqRef {
public:
  ~RequestCompletion() override;

  RequestableObject* handler = nullptr;
  void* context = nullptr;
  int priority = 0;
  ReadHandleInfo* handle = nullptr;
  uint32_t start = 0;
  uint32_t size = 0;
  Ref<FileReqRef> request;  // proxy thread only
  std::atomic<bool> done{false};
  FileServerAsync* proxy = nullptr;
};

class FileServerAsync : public QIFileServerFunctions {
public:
  explicit FileServerAsync(FileServerST* server);
  ~FileServerAsync() override;
  FileServerAsync(const FileServerAsync&) = delete;
  FileServerAsync& operator=(const FileServerAsync&) = delete;

  // Starts the proxy thread (which calls the server's Start); registers the alive callback
  // when an alive implementation exists.
  void Start();
  // Stops the thread; on its way out it serves the remaining messages, then Stop and Clear of
  // the server.
  void Stop();
  bool IsRunning() const { return started_; }
  // Runs the callbacks queued for the main thread (index 0).
  void RunMainCallbacks();
  // Messages 12, 13 and 14: wait for a worker item, boost queued requests, restart the server.
  void WaitForWorkerItem(int timeoutMs);
  void BoostQueuedRequests();
  void Restart();

  bool FlushReadHandle(const char* name) override;
  bool RequestRange(Ref<FileReqRef>& request, RequestableObject* handler, void* context,
                    int priority, ReadHandleInfo* handle, uint32_t start, uint32_t size) override;
  FileBufferDescriptor ReadPage(ReadHandleInfo* handle, uint32_t offset, uint32_t size) override;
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
  int GetFileSize(ReadHandleInfo* handle) override;
  int GetSystemHandle(ReadHandleInfo* handle) override;

  // Gives a request reference back to the proxy thread (completion records die anywhere).
  void ReleaseLater(Ref<FileReqRef> request);

  // Longest file name a message carries (longer names are cut).
  static constexpr size_t kMaxName = 511;

private:
  using Message = std::function<void()>;
  void Post(Message message);
  // Posts and waits for the proxy thread to have run the message.
  void Call(const Message& message);
  static uint32_t ThreadMain(void* self);
  void Run();
  void ProcessMessages();
  void Cleanup();
  static void AliveCallback(void* self);

  FileServerST* server_;
  platform::CriticalSection messageLock_;  // leaf lock
  std::vector<Message> messages_;          // guarded by messageLock_
  platform::Event messageEvent_{false, false};
  platform::Thread thread_;
  bool started_ = false;
  bool aliveRegistered_ = false;
  std::atomic<bool> quit_{false};
  platform::CriticalSection recordLock_;             // leaf lock
  std::vector<Ref<FileReqRef>> releaseList_;         // guarded by recordLock_
  std::vector<Ref<RequestCompletion>> open_;         // proxy thread only: records not yet done
};

// Process-wide control of the file server held by SetFileServer (file_server.hpp).
// StartFileServer decides: the proxy when IsExtThreadEnabled(1, more than one processor),
// else Start on the calling (main) thread. It also installs the disk-file seam that opens disk
// files through the server.
void StartFileServer();
void StartFileServer(bool useProxy);
void StopFileServer();
void RestartFileServer();
void UpdateFileServer();
void WaitForFileServerWorker(int timeoutMs);
void BoostFileServerRequests();
// The running proxy, or null without one.
FileServerAsync* GetFileServerProxy();
