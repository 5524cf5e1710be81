/*
 * Runs the file server on a dedicated thread and turns calls from other threads into queued
 * messages. Post only queues, while Call also waits for the result. Range requests return at once
 * with a completion record, which the proxy thread marks done when the server has the data, and
 * the caller learns this by repeating the request. The control functions at the end choose between
 * this proxy and direct use of the server, and swap the installed file-server and disk-file
 * functions to match.
 */
#include "core/file_server_async.hpp"

#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "core/file_buffer_loading.hpp"
#include "core/global_alive.hpp"
#include "core/threads.hpp"

RequestCompletion::~RequestCompletion() {
  // The last reference may go on any thread, so the server's request is handed back rather than
  // released here.
  if (request && proxy) proxy->ReleaseLater(std::move(request));
}

FileServerAsync::FileServerAsync(FileServerST* server) : server_(server) {}

FileServerAsync::~FileServerAsync() { Stop(); }

void FileServerAsync::AliveCallback(void* self) {
  static_cast<FileServerAsync*>(self)->RunMainCallbacks();
}

void FileServerAsync::RunMainCallbacks() { server_->RunCallbacks(0); }

void FileServerAsync::Start() {
  // Kept apart from started_, so a later Start can still register the callback if the alive
  // implementation appeared after the thread was running.
  if (GetGlobalAliveImplementation() && !aliveRegistered_) {
    RegisterAliveCallback(&AliveCallback, this);
    aliveRegistered_ = true;
  }
  if (started_) return;
  started_ = true;
  quit_ = false;
  uint32_t id = 0;
  thread_ = StartThreadWithFpu(0x10000, &ThreadMain, this, 1, platform::ThreadPriority::Normal,
                               "FileServerAsync", &id);
}

void FileServerAsync::Stop() {
  if (started_) {
    // The flag is set before the event, so the woken thread finds it at the end of the same pass.
    quit_ = true;
    messageEvent_.Set();
    thread_.Join();
    thread_ = platform::Thread();
    started_ = false;
  }
  if (aliveRegistered_) {
    UnregisterAliveCallback(&AliveCallback, this);
    aliveRegistered_ = false;
  }
}

uint32_t FileServerAsync::ThreadMain(void* self) {
  static_cast<FileServerAsync*>(self)->Run();
  return 0;
}

void FileServerAsync::Run() {
  server_->StartOnThread(false);
  for (;;) {
    platform::Waitable* objects[2] = {&messageEvent_, &server_->GetCompletionEvent()};
    // The 100 ms limit makes Cleanup and Update run regularly even when neither event is
    // signalled.
    const int r = platform::WaitForMultiple(objects, 2, false, 100);
    if (r == 0) ProcessMessages();
    Cleanup();
    server_->Update();
    if (quit_) break;
  }
  // A message may arrive after the last pass and before the quit test; without this call its
  // sender would wait forever in Call. Dropping the open records then puts the requests of those
  // nobody else holds on the release list, and Cleanup frees them while the server is still
  // running.
  ProcessMessages();
  open_.clear();
  Cleanup();
  server_->Stop();
  server_->Clear();
}

void FileServerAsync::Post(Message message) {
  {
    platform::ScopedCriticalSection guard(messageLock_);
    messages_.push_back(std::move(message));
  }
  // Set comes after the lock is released, so the woken thread does not run straight into it.
  messageEvent_.Set();
}

void FileServerAsync::Call(const Message& message) {
  // Shared ownership keeps the promise alive until set_value has returned, even if the waiting
  // caller has already left. It also makes the lambda copyable, as std::function requires.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> future = done->get_future();
  Post([message, done]() {
    message();
    done->set_value();
  });
  future.wait();
}

void FileServerAsync::ProcessMessages() {
  for (;;) {
    std::vector<Message> batch;
    {
      platform::ScopedCriticalSection guard(messageLock_);
      // Swapping the queue out lets messages run without the lock, so other threads can post
      // meanwhile. The loop repeats until a swap finds nothing, which also picks up messages
      // posted during the batch.
      batch.swap(messages_);
    }
    if (batch.empty()) return;
    for (auto& m : batch) m();  // in the order they were posted
  }
}

void FileServerAsync::ReleaseLater(Ref<FileReqRef> request) {
  platform::ScopedCriticalSection guard(recordLock_);
  releaseList_.push_back(std::move(request));
}

void FileServerAsync::Cleanup() {
  std::vector<Ref<FileReqRef>> release;
  {
    platform::ScopedCriticalSection guard(recordLock_);
    // The list is emptied under the lock but released outside it, so no request destructor runs
    // while recordLock_ is held.
    release.swap(releaseList_);
  }
  release.clear();  // the requests go on the thread that owns the server
  for (size_t i = 0; i < open_.size();) {
    RequestCompletion* c = open_[i];
    if (server_->IsRequestComplete(static_cast<FileRequest*>(c->request.GetRef()))) {
      // done is set while open_ still holds a reference, because removing the entry may destroy
      // the record. The last entry then fills the gap, and i stays put so that the moved entry is
      // tested too.
      c->done.store(true, std::memory_order_release);
      open_[i] = open_.back();
      open_.pop_back();
    } else {
      ++i;
    }
  }
}

ReadHandleInfo* FileServerAsync::OpenReadHandle(const char* name) {
  std::string copy(name ? name : "");
  if (copy.size() > kMaxName) copy.resize(kMaxName);
  ReadHandleInfo* result = nullptr;
  // Capturing locals by reference is valid because Call does not return before the message has
  // run.
  Call([&]() { result = server_->OpenReadHandle(copy.c_str()); });
  return result;
}

bool FileServerAsync::CloseReadHandle(ReadHandleInfo* handle) {
  // The queue keeps posting order, so the close runs after calls this thread made earlier with the
  // same handle.
  Post([this, handle]() { server_->CloseReadHandle(handle); });
  return false;
}

bool FileServerAsync::CheckReadHandle(ReadHandleInfo* handle) {
  bool result = false;
  Call([&]() { result = server_->CheckReadHandle(handle); });
  return result;
}

uint32_t FileServerAsync::GetFileTime(ReadHandleInfo* handle) {
  uint32_t result = 0;
  Call([&]() { result = server_->GetFileTime(handle); });
  return result;
}

int FileServerAsync::GetFileSize(ReadHandleInfo* handle) {
  int result = 0;
  Call([&]() { result = server_->GetFileSize(handle); });
  return result;
}

int FileServerAsync::GetSystemHandle(ReadHandleInfo* handle) {
  int result = -1;
  Call([&]() { result = server_->GetSystemHandle(handle); });
  return result;
}

bool FileServerAsync::FlushReadHandle(const char* name) {
  std::string copy(name ? name : "");
  if (copy.size() > kMaxName) copy.resize(kMaxName);
  bool result = false;
  Call([&]() {
    // Requests already given back are dropped first, so the release list no longer holds them when
    // the server flushes the file.
    Cleanup();
    result = server_->FlushReadHandle(copy.c_str());
  });
  return result;
}

FileBufferDescriptor FileServerAsync::ReadPage(ReadHandleInfo* handle, uint32_t offset,
                                               uint32_t size) {
  FileBufferDescriptor result;
  Call([&]() { result = server_->ReadPage(handle, offset, size); });
  return result;
}

bool FileServerAsync::RequestRange(Ref<FileReqRef>& ref, RequestableObject* handler,
                                   void* context, int priority, ReadHandleInfo* handle,
                                   uint32_t start, uint32_t size) {
  // The cast requires ref to be null or a reference that this proxy filled in earlier.
  auto* previous = static_cast<RequestCompletion*>(ref.GetRef());
  // A record is reused when it covers the wanted range: one with start 4096 and size 8192 ends at
  // 12288 and so serves start 8192, size 4096. The ends are added in 64 bits so that they cannot
  // wrap. A lower priority value than the recorded one leads to a new request.
  if (previous && previous->handler == handler && previous->context == context &&
      priority >= previous->priority && previous->handle == handle && previous->start <= start &&
      uint64_t{previous->start} + previous->size >= uint64_t{start} + size) {
    return previous->done.load(std::memory_order_acquire);
  }
  Ref<RequestCompletion> record = new RequestCompletion;
  record->proxy = this;
  record->handler = handler;
  record->context = context;
  record->priority = priority;
  record->handle = handle;
  record->start = start;
  record->size = size;
  // The record holds only a plain pointer to the handler; this reference keeps the handler alive
  // until the message has run.
  Ref<RequestableObject> keepHandler(handler);
  Post([this, record, keepHandler]() {
    const bool ready =
        server_->RequestRange(record->request, record->handler, record->context, record->priority,
                              record->handle, record->start, record->size);
    if (ready) {
      record->done.store(true, std::memory_order_release);
    } else {
      // Cleanup polls the records in open_ and marks each one done when its request completes.
      open_.push_back(record);
    }
  });
  // Replacing the reference may destroy the previous record, whose request then goes to the
  // release list. The result is false even if the message has already run; the next identical call
  // reads done.
  ref = record.GetRef();
  return false;
}

void FileServerAsync::WaitForWorkerItem(int timeoutMs) {
  Call([&]() { server_->WaitForWorkerItem(timeoutMs); });
}

void FileServerAsync::BoostQueuedRequests() {
  Post([this]() { server_->BoostQueuedRequests(); });
}

void FileServerAsync::Restart() {
  Call([&]() {
    open_.clear();
    Cleanup();
    server_->Stop();
    server_->StartOnThread(false);
  });
}

// ---------------------------------------------------------------- control functions

namespace {
FileServerAsync* gProxy = nullptr;  // main thread (start-up and shut-down)
DiskFileFunctions* gPreviousDisk = nullptr;
}  // namespace

FileServerAsync* GetFileServerProxy() { return gProxy; }

void StartFileServer() { StartFileServer(IsExtThreadEnabled(1, GetProcessorCount() > 1)); }

void StartFileServer(bool useProxy) {
  FileServerST* server = GetFileServer();
  if (!server) return;
  if (useProxy) {
    if (!gProxy) gProxy = new FileServerAsync(server);
    SetFileServerFunctions(gProxy);
    gProxy->Start();
  } else {
    SetFileServerFunctions(server);
    server->Start();
  }
  gPreviousDisk = SetDiskFileFunctions(GetFileServerDiskFunctions());
}

void StopFileServer() {
  FileServerST* server = GetFileServer();
  if (!server) return;
  if (gProxy && GetFileServerFunctions() == gProxy) {
    // The proxy thread runs the server's Stop and Clear on its way out, so this branch does not
    // repeat them.
    gProxy->Stop();
    delete gProxy;
    gProxy = nullptr;
    SetFileServerFunctions(server);
  } else {
    server->Stop();
    server->Clear();
  }
  SetDiskFileFunctions(gPreviousDisk);
  gPreviousDisk = nullptr;
}

void RestartFileServer() {
  if (gProxy && GetFileServerFunctions() == gProxy) {
    gProxy->Restart();
  } else if (FileServerST* server = GetFileServer()) {
    server->Stop();
    server->Start();
  }
}

void UpdateFileServer() {
  // With the proxy, the main thread must not pump the server and only runs its own callbacks.
  if (gProxy && GetFileServerFunctions() == gProxy) {
    gProxy->RunMainCallbacks();
  } else if (FileServerST* server = GetFileServer()) {
    server->Update();
  }
}

void WaitForFileServerWorker(int timeoutMs) {
  if (gProxy && GetFileServerFunctions() == gProxy) {
    // The wait takes place on the proxy thread while the caller blocks, so messages posted
    // meanwhile are served only after it ends.
    gProxy->WaitForWorkerItem(timeoutMs);
  } else if (FileServerST* server = GetFileServer()) {
    server->WaitForWorkerItem(timeoutMs);
  }
}

void BoostFileServerRequests() {
  if (gProxy && GetFileServerFunctions() == gProxy) {
    gProxy->BoostQueuedRequests();
  } else if (FileServerST* server = GetFileServer()) {
    server->BoostQueuedRequests();
  }
}
