/*
 * Runs the file server on a thread of its own and lets callers use it through messages. A caller's
 * operation becomes a Message pushed on a lock-free list. The proxy thread in Run takes the
 * messages in posting order, executes them on the FileServerST and pumps that server between
 * batches. Blocking operations wait on a future that Execute fills, while range requests return at
 * once with a RequestCompletion record whose flags are polled. Records are shared through an index
 * per read handle, guarded by indexLock_, and age out by frame. The free functions at the end
 * start, stop and drive either this proxy or the plain server.
 */
#include "core/files/file_server_async.hpp"

#include <algorithm>
#include <cstring>

#include "core/files/file_bank.hpp"
#include "core/files/file_buffer_loading.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/threads/threads.hpp"

// Requests whose completion records have died wait here until the list is drained, which Run,
// Cleanup, a flush and a restart do on the proxy thread. The destructor drains it once more after
// that thread has ended.
DeferredReleaseList& FileServerProxyReleaseList() {
  static DeferredReleaseList list;
  return list;
}

// A record can lose its last reference on a caller's thread. The server request it holds is
// therefore handed to the release list instead of being dropped on the spot.
RequestCompletion::~RequestCompletion() {
  if (request) FileServerProxyReleaseList().Push(request);
}

// ---------------------------------------------------------------- request index

void FileRequests::Remove(const RequestCompletion* record) {
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].GetRef() != record) continue;
    records_.erase(records_.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
}

// Collects the records that overlap [start, start + size). Sums are 64-bit so that a range ending
// near 4 GiB does not wrap. The pointers handed out carry no reference and stay good only while
// the set is unchanged.
void FileRequests::Query(uint32_t start, uint32_t size,
                         std::vector<RequestCompletion*>& out) const {
  const uint64_t end = uint64_t{start} + size;
  for (const auto& r : records_) {
    // An empty query range still finds the records that contain its position.
    const uint64_t recordEnd = uint64_t{r->start} + r->size;
    // Touching ends do not count as overlap: for the query [4096, 8192) a record [0, 4096) fails
    // recordEnd > start, and a record starting at 8192 fails r->start < end. An empty query at
    // 8192 finds [8192, 12288) but not [4096, 8192).
    if (r->start <= end && recordEnd >= start && (r->start < end || size == 0) &&
        (recordEnd > start || r->size == 0)) {
      out.push_back(r);
    }
  }
}

// ---------------------------------------------------------------- proxy

FileServerAsync::FileServerAsync(FileServerST* server) : server_(server) {}

// The thread has to be joined first, because it still pushes to both lists while it runs. What
// remains in them afterwards is released on the destroying thread.
FileServerAsync::~FileServerAsync() {
  Stop();
  FileServerProxyReleaseList().Drain();
  mainReleases_.Drain();
}

void FileServerAsync::AliveCallback(void* self) {
  static_cast<FileServerAsync*>(self)->RunMainCallbacks();
}

void FileServerAsync::RunMainCallbacks() {
  server_->RunCallbacks(0);
  mainReleases_.Drain();
}

// The alive callback is registered before the started_ test, so a second call can still register
// it when the alive implementation appeared only after the first.
void FileServerAsync::Start() {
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

// quit_ is set before the event so that the woken loop sees it. Join returns only after Run has
// answered the last messages and stopped the server. Repeated calls do nothing, since both halves
// test their own flag.
void FileServerAsync::Stop() {
  if (started_) {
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

// The body of the proxy thread. StartOnThread makes this thread the one that pumps the server, so
// the server's bookkeeping and completion steps run here.
void FileServerAsync::Run() {
  server_->StartOnThread(false);
  for (;;) {
    platform::Waitable* objects[2] = {&messageEvent_, &server_->GetCompletionEvent()};
    const int r = platform::WaitForMultiple(objects, 2, false, 100);
    // Result 0 means that messages were posted. A finished worker task or the 100 ms time-out
    // skips straight to Update, which runs on each turn in any case.
    if (r == 0) {
      ProcessMessages();
      Cleanup();
    }
    server_->Update();
    if (quit_) {
      quit_ = false;
      break;
    }
  }
  // Messages posted before the end are still executed, so their callers do not wait forever on a
  // future. Clearing the index then sends the records' requests to the release list, and the drain
  // lets go of them before the server stops and clears its cache.
  ProcessMessages();
  ClearIndex();
  FileServerProxyReleaseList().Drain();
  server_->Stop();
  server_->Clear();
}

FileServerAsync::Message* FileServerAsync::NewMessage(int32_t type, const char* name) {
  auto* m = new Message;
  m->link.next = nullptr;
  m->type = type;
  if (name) {
    // At most 511 characters, always terminated.
    std::strncpy(m->name, name, kMaxName);
    m->name[kMaxName] = '\0';
  }
  return m;
}

// The message is pushed before the event is set, so that the woken thread finds it. From here on
// the list owns it, and ProcessMessages deletes it after execution.
void FileServerAsync::Post(Message* message) {
  messages_.Push(&message->link);
  messageEvent_.Set();
}

template <class T>
T FileServerAsync::Call(Message* message) {
  // Must not be called on the proxy thread: only that thread executes messages, so it would wait
  // for itself. The local reference keeps the future alive after the message that shares it has
  // been deleted.
  Ref<FileServerFuture<T>> future = new FileServerFuture<T>;
  message->result = future.GetRef();
  Post(message);
  return future->Get();
}

// Flushes again until the list is empty, so messages posted while others execute are handled
// before it returns. Posting A, B, C yields the chain C, B, A, which the first inner loop turns
// back into A, B, C.
void FileServerAsync::ProcessMessages() {
  for (;;) {
    platform::SListEntry* entry = messages_.Flush();
    if (!entry) return;
    // The list gives the newest first: reverse it so that messages run in posting order.
    platform::SListEntry* ordered = nullptr;
    while (entry) {
      platform::SListEntry* next = entry->next;
      entry->next = ordered;
      ordered = entry;
      entry = next;
    }
    while (ordered) {
      auto* m = reinterpret_cast<Message*>(ordered);
      // The chain moves on before the message executes, because the link lies inside the message
      // that is deleted below.
      ordered = ordered->next;
      Execute(*m);
      // The handler's last reference goes on the main thread.
      if (m->handler) mainReleases_.Push(m->handler);
      delete m;
    }
  }
}

namespace {
// Messages posted without a result holder pass through with no effect. The cast is unchecked, so T
// has to match the type of the holder the poster stored in the message.
template <class T>
void Deliver(const Ref<RefCount>& result, const T& value) {
  if (auto* future = static_cast<FileServerFuture<T>*>(result.GetRef())) future->Set(value);
}
}  // namespace

void FileServerAsync::Execute(Message& m) {
  switch (m.type) {
    case kOpenReadHandle:
      Deliver<ReadHandleInfo*>(m.result, server_->OpenReadHandle(m.name));
      break;
    case kKeepReadHandle:
      server_->KeepReadHandle(m.handle);
      break;
    case kCloseReadHandle:
      server_->CloseReadHandle(m.handle);
      break;
    case kCheckReadHandle:
      Deliver<bool>(m.result, server_->CheckReadHandle(m.handle));
      break;
    case kGetReadHandleName:
      Deliver<RStringCT>(m.result, server_->GetReadHandleName(m.handle));
      break;
    case kGetFileTime:
      Deliver<uint32_t>(m.result, server_->GetFileTime(m.handle));
      break;
    case kGetFileSize:
      Deliver<int>(m.result, server_->GetFileSize(m.handle));
      break;
    case kGetSystemHandle:
      Deliver<int>(m.result, server_->GetSystemHandle(m.handle));
      break;
    case kFlushReadHandle:
      // FlushReadHandle has just dropped the file's records. Their requests must be let go before
      // the server tries to remove the pages and close the handle.
      FileServerProxyReleaseList().Drain();
      Deliver<bool>(m.result, server_->FlushCachedHandle(m.name));
      break;
    case kRequestCompletion: {
      RequestCompletion* c = m.completion;
      Ref<FileReqRef> request;
      const bool ready = server_->RequestRange(request, c->handler, c->context, c->priority,
                                               c->handle, c->start, c->size);
      // The request is stored before served is set with release order. A thread that reads served
      // as true with acquire order therefore also sees the request. done is written last, and
      // covers both a range that was ready at once and one completed meanwhile.
      c->request = request;
      c->served.store(true, std::memory_order_release);
      c->done.store(ready || server_->IsRequestComplete(static_cast<FileRequest*>(request.GetRef())),
                    std::memory_order_release);
      break;
    }
    case kRequestRange: {
      Ref<FileReqRef> request;
      Deliver<bool>(m.result, server_->RequestRange(request, m.handler, m.context, m.priority,
                                                    m.handle, m.start, m.size));
      break;
    }
    case kReadPage:
      Deliver<FileBufferDescriptor>(m.result, server_->ReadPage(m.handle, m.start, m.size));
      break;
    case kWaitForWorkerItem:
      server_->WaitForWorkerItem(m.timeoutMs);
      Deliver<bool>(m.result, true);
      break;
    case kBoostQueuedRequests:
      server_->BoostQueuedRequests();
      Deliver<bool>(m.result, true);
      break;
    case kRestart:
      // The same release order as at the end of Run, except that the server's cache is not cleared
      // and the thread goes on pumping the restarted server.
      ClearIndex();
      FileServerProxyReleaseList().Drain();
      server_->Stop();
      server_->StartOnThread(false);
      Deliver<bool>(m.result, true);
      break;
    default:
      LogMessage("File server proxy: message of unknown type %d ignored", m.type);
      break;
  }
}

// Answers from the done flag when it is set, otherwise asks the server and remembers a positive
// answer. The request field is not touched until served shows that the proxy thread has stored it.
bool FileServerAsync::RefreshDone(RequestCompletion* record) const {
  if (record->done.load(std::memory_order_acquire)) return true;
  if (!record->served.load(std::memory_order_acquire)) return false;
  if (!server_->IsRequestComplete(static_cast<FileRequest*>(record->request.GetRef()))) {
    return false;
  }
  record->done.store(true, std::memory_order_release);
  return true;
}

// Drops index entries that no caller has asked for lately. Callers that still hold such a record
// keep it alive; it merely can no longer be found. Requests of records that die here enter the
// release list after this pass has drained it, so a later drain frees them.
void FileServerAsync::Cleanup() {
  FileServerProxyReleaseList().Drain();
  const uint32_t frame = FreeOnDemandFrameID();
  std::vector<Ref<RequestCompletion>> dropped;  // released after the lock
  platform::ScopedCriticalSection guard(indexLock_);
  for (auto it = index_.begin(); it != index_.end();) {
    auto& records = it->second.Records();
    for (size_t i = 0; i < records.size();) {
      RequestCompletion* r = records[i];
      const bool done = RefreshDone(r);
      // Unsigned subtraction stays right when the frame counter wraps: frame 2 minus stamp
      // 0xFFFFFFFE gives an age of 4.
      const uint32_t age = frame - r->stamp.load(std::memory_order_relaxed);
      if ((age > kDoneRecordFrames && done) || age > kAnyRecordFrames) {
        dropped.push_back(std::move(records[i]));
        records.erase(records.begin() + static_cast<ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    it = records.empty() ? index_.erase(it) : std::next(it);
  }
  cleanupRuns_.fetch_add(1, std::memory_order_release);
}

// The swap keeps the locked part short: the records are destroyed with the local map, after the
// lock has been released.
void FileServerAsync::ClearIndex() {
  std::unordered_map<const ReadHandleInfo*, FileRequests> old;
  {
    platform::ScopedCriticalSection guard(indexLock_);
    old.swap(index_);
  }
}

int FileServerAsync::IndexedRecords() const {
  platform::ScopedCriticalSection guard(indexLock_);
  int n = 0;
  for (auto& kv : index_) n += static_cast<int>(const_cast<FileRequests&>(kv.second).Records().size());
  return n;
}

// Picks a record of the same handler and context that contains the whole range. An exact match
// wins at once; otherwise the smallest priority number wins, then the smallest size. The caller
// holds indexLock_ and must take its own reference before releasing it, as the result is a bare
// pointer.
RequestCompletion* FileServerAsync::FindRecord(FileRequests& set, RequestableObject* handler,
                                               void* context, uint32_t start,
                                               uint32_t size) const {
  std::vector<RequestCompletion*> overlapping;
  set.Query(start, size, overlapping);
  RequestCompletion* best = nullptr;
  for (RequestCompletion* r : overlapping) {
    if (!r->SameOwner(handler, context) || !r->Contains(start, size)) continue;
    if (r->start == start && r->size == size) return r;
    if (!best || r->priority < best->priority ||
        (r->priority == best->priority && r->size < best->size)) {
      best = r;
    }
  }
  return best;
}

bool FileServerAsync::RequestRange(Ref<FileReqRef>& ref, RequestableObject* handler,
                                   void* context, int priority, ReadHandleInfo* handle,
                                   uint32_t start, uint32_t size) {
  const uint32_t frame = FreeOnDemandFrameID();
  // The reference may hold a request of another kind, such as one given out by the server's own
  // face. The cast then yields null and the reference is replaced below. A fitting record is
  // reused without lock or message, unless the caller is now more urgent.
  auto* previous = dynamic_cast<RequestCompletion*>(ref.GetRef());
  if (previous && previous->SameOwner(handler, context) && priority >= previous->priority &&
      previous->handle == handle && previous->Contains(start, size)) {
    previous->stamp.store(frame, std::memory_order_relaxed);
    return RefreshDone(previous);
  }

  // The range widened to whole pages and clipped to the file, as the server does.
  const uint32_t fileSize = static_cast<uint32_t>(std::max(0, server_->GetFileSize(handle)));
  const uint32_t page = static_cast<uint32_t>(server_->GetPageSize());
  uint32_t f = 0;
  uint32_t g = 0;
  if (size > 0 && start < fileSize) {
    // With 4096-byte pages, a file of 10000 bytes and a request for 4000 bytes at 5000, f is 4096
    // and end is 9000. The 4904 bytes between them round up to 8192, which the file's end cuts to
    // 5904, giving the range [4096, 10000).
    f = start / page * page;
    const uint64_t end = std::min<uint64_t>(uint64_t{start} + size, fileSize);
    g = static_cast<uint32_t>(
        std::min<uint64_t>((end - f + page - 1) / page * page, uint64_t{fileSize} - f));
  }

  Ref<RequestCompletion> record;
  Ref<RequestCompletion> removed;  // released after the lock
  {
    platform::ScopedCriticalSection guard(indexLock_);
    FileRequests& set = index_[handle];
    RequestCompletion* found = g > 0 ? FindRecord(set, handler, context, f, g) : nullptr;
    if (found) {
      // FindRecord only gives records of the same owner that contain the range.
      if (priority >= found->priority || RefreshDone(found)) {
        record = found;
      } else if (found->start == f && found->size == g) {
        // A more urgent caller replaces the record of exactly this range.
        removed = found;
        set.Remove(found);
      }
    }
    if (record) {
      record->stamp.store(frame, std::memory_order_relaxed);
    } else {
      record = new RequestCompletion;
      record->handler = handler;
      record->context = context;
      record->priority = priority;
      record->handle = handle;
      record->start = g > 0 ? f : start;
      record->size = g;
      record->stamp.store(frame, std::memory_order_relaxed);
      // Empty ranges are not indexed, so each gets a record of its own, but the server is still
      // asked so that the record becomes served.
      if (g > 0) set.Add(record);
      Message* m = NewMessage(kRequestCompletion);
      m->completion = record;
      m->handler = handler;
      // Posted while the index lock is held: whoever finds the record in the index can rely on its
      // message being in the list already, ahead of any message posted afterwards.
      Post(m);
    }
    // The lookup above created a set for this handle if there was none. It is removed again when
    // nothing was added to it.
    if (set.IsEmpty()) index_.erase(handle);
  }
  ref = record.GetRef();
  return RefreshDone(record);
}

// Tries to serve the page from a record requested without handler or context, which avoids a trip
// to the proxy thread. Otherwise it posts the read and blocks until the server has answered.
FileBufferDescriptor FileServerAsync::ReadPage(ReadHandleInfo* handle, uint32_t offset,
                                               uint32_t size) {
  Ref<RequestCompletion> record;
  {
    platform::ScopedCriticalSection guard(indexLock_);
    auto it = index_.find(handle);
    if (it != index_.end()) {
      record = FindRecord(it->second, nullptr, nullptr, offset, size);
    }
  }
  if (record) {
    if (RefreshDone(record)) {
      FileBufferDescriptor d = server_->GetRequestBuffer(
          static_cast<FileRequest*>(record->request.GetRef()), offset);
      if (!d.IsEmpty()) {
        record->stamp.store(FreeOnDemandFrameID(), std::memory_order_relaxed);
        return d;
      }
    } else if (record->start == offset && record->size == size) {
      // The synchronous read below brings exactly the record's range.
      record->done.store(true, std::memory_order_release);
    }
  }
  Message* m = NewMessage(kReadPage);
  m->handle = handle;
  m->start = offset;
  m->size = size;
  return Call<FileBufferDescriptor>(m);
}

// Testing done alone would not be enough, because ReadPage may set it on a record that the proxy
// thread has not served yet.
FileBufferDescriptor FileServerAsync::GetRequestBuffer(const FileReqRef* ref, uint32_t offset) {
  auto* record = const_cast<RequestCompletion*>(dynamic_cast<const RequestCompletion*>(ref));
  // The request is read only once the proxy thread has stored it.
  if (!record || !RefreshDone(record) || !record->served.load(std::memory_order_acquire)) {
    return {};
  }
  return server_->GetRequestBuffer(static_cast<const FileRequest*>(record->request.GetRef()),
                                   offset);
}

FileRequestRange FileServerAsync::GetRequestRange(const FileReqRef* ref) {
  auto* record = const_cast<RequestCompletion*>(dynamic_cast<const RequestCompletion*>(ref));
  // The request is read only once the proxy thread has stored it.
  if (!record || !RefreshDone(record) || !record->served.load(std::memory_order_acquire)) {
    return {};
  }
  return server_->GetRequestRange(record->request.GetRef());
}

ReadHandleInfo* FileServerAsync::OpenReadHandle(const char* name) {
  return Call<ReadHandleInfo*>(NewMessage(kOpenReadHandle, name ? name : ""));
}

// Does not wait, so false says nothing about whether the file was closed. Messages run in posting
// order, so operations already posted for the handle come first.
bool FileServerAsync::CloseReadHandle(ReadHandleInfo* handle) {
  Message* m = NewMessage(kCloseReadHandle);
  m->handle = handle;
  Post(m);
  return false;
}

bool FileServerAsync::CheckReadHandle(ReadHandleInfo* handle) {
  Message* m = NewMessage(kCheckReadHandle);
  m->handle = handle;
  return Call<bool>(m);
}

uint32_t FileServerAsync::GetFileTime(ReadHandleInfo* handle) {
  Message* m = NewMessage(kGetFileTime);
  m->handle = handle;
  return Call<uint32_t>(m);
}

// Opening blocks the caller, but the time arrives later in the holder. The close is posted after
// the query, which keeps the handle open until the time has been read.
void FileServerAsync::QueryFileTime(FileTimeResult* result, const char* name) {
  if (!result) return;
  ReadHandleInfo* handle = OpenReadHandle(name);
  Message* m = NewMessage(kGetFileTime);
  m->handle = handle;
  m->result = result;
  Post(m);
  CloseReadHandle(handle);
}

void FileServerAsync::RequestFileExists(FileExistsResult* result, const char* name) {
  server_->RequestFileExists(result, name);
}

int FileServerAsync::GetFileSize(ReadHandleInfo* handle) {
  Message* m = NewMessage(kGetFileSize);
  m->handle = handle;
  return Call<int>(m);
}

int FileServerAsync::GetSystemHandle(ReadHandleInfo* handle) {
  Message* m = NewMessage(kGetSystemHandle);
  m->handle = handle;
  return Call<int>(m);
}

bool FileServerAsync::FlushReadHandle(const char* name) {
  const char* wanted = name ? name : "";
  // The banks are told here, on the caller's thread: they belong to the main thread, and the
  // server's own flush runs on the proxy thread.
  GetQFBankFunctions()->ReleaseBankFile(wanted);
  std::vector<FileRequests> dropped;  // released after the lock
  {
    platform::ScopedCriticalSection guard(indexLock_);
    for (auto it = index_.begin(); it != index_.end();) {
      // Letter case matters here, unlike in the handle cache's own lookup.
      const RStringCT handleName = server_->GetReadHandleName(const_cast<ReadHandleInfo*>(it->first));
      if (std::strncmp(handleName.CStr(), wanted, kMaxName) == 0) {
        dropped.push_back(std::move(it->second));
        it = index_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The records have to die before the message is posted: their requests then lie in the release
  // list when the proxy thread drains it ahead of the flush.
  dropped.clear();
  return Call<bool>(NewMessage(kFlushReadHandle, wanted));
}

// The wait itself takes place on the proxy thread, so messages posted in the meantime are executed
// only after it ends.
void FileServerAsync::WaitForWorkerItem(int timeoutMs) {
  Message* m = NewMessage(kWaitForWorkerItem);
  m->timeoutMs = timeoutMs;
  Call<bool>(m);
}

void FileServerAsync::BoostQueuedRequests() { Post(NewMessage(kBoostQueuedRequests)); }

void FileServerAsync::Restart() { Call<bool>(NewMessage(kRestart)); }

// ---------------------------------------------------------------- control functions

namespace {
FileServerAsync* gProxy = nullptr;  // main thread (start-up and shut-down)
// The disk functions found at start-up, which StopFileServer puts back.
DiskFileFunctions* gPreviousDisk = nullptr;

// The disk functions of a running server: the mounted banks first, then the server's own.
// Never destroyed (exit-time streams may still find it installed).
DiskFileFunctions* RunningServerDiskFunctions() {
  static DiskFileFunctions* const functions = new BankDiskFileFunctions(GetFileServerDiskFunctions());
  return functions;
}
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
  DiskFileFunctions* previous = SetDiskFileFunctions(RunningServerDiskFunctions());
  // Started twice: keep what was installed before the first start.
  if (previous != RunningServerDiskFunctions()) gPreviousDisk = previous;
}

void StopFileServer() {
  FileServerST* server = GetFileServer();
  if (!server) return;
  // The proxy's thread stops and clears the server itself before it ends, so this branch does not
  // repeat those calls. The function table returns to the server's own face once the proxy is
  // gone.
  if (gProxy && GetFileServerFunctions() == gProxy) {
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

// With the proxy, the server is pumped on the proxy thread, and the caller only runs the callbacks
// and handler releases left for the main thread. Without it, this call is what pumps the server.
void UpdateFileServer() {
  if (gProxy && GetFileServerFunctions() == gProxy) {
    gProxy->RunMainCallbacks();
  } else if (FileServerST* server = GetFileServer()) {
    server->Update();
  }
}

void WaitForFileServerWorker(int timeoutMs) {
  if (gProxy && GetFileServerFunctions() == gProxy) {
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
