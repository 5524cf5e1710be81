/*
 * SubmitRequest widens a byte range to cache pages, pins those already present and passes the gap
 * to QueueRequest. That either joins a request already reading the range, waits on pages other
 * requests are reading, or creates pending pages and queues one contiguous read. DispatchRequests
 * pops the heap in order of urgency and hands each read to StartRead, within limits on reads in
 * flight. A lower priority number is more urgent, and a changed priority of a queued request must
 * be followed by HeapRebuild.
 */
#include "core/files/file_server.hpp"

// Requests: widening a range to whole pages, reusing what is cached or already being read,
// the heap of queued requests ordered by priority, and dispatch to the worker.

#include <algorithm>
#include <climits>

#include "platform/os/time.hpp"

namespace {
// Tested before each dispatch, so the read that crosses the limit is still sent.
constexpr uint32_t kMaxInFlightBytes = 0x80000;

uint32_t RequestRoundUp(uint64_t value, uint64_t unit) {
  return static_cast<uint32_t>((value + unit - 1) / unit * unit);
}
}  // namespace

FileRequest::~FileRequest() {
  // Undoes LockPages, and the use released below is the one SubmitRequest added. Cached pages can
  // be evicted again once no request locks them.
  if (locked) {
    for (auto& page : pages) {
      if (page) --page->lockCount;
    }
  }
  if (server) server->Handles().ReleaseUse(handle, false);
}

struct FileServerST::HeapLess {
  // std heap functions build a max-heap: "less urgent" compares as smaller.
  bool operator()(const Ref<FileRequest>& a, const Ref<FileRequest>& b) const {
    // Of priorities 0 and 100, 100 compares as smaller, so 0 reaches the front. Ties are grouped
    // by file and then by ascending offset, so one file's reads leave the heap in sequence.
    if (a->priority != b->priority) return a->priority > b->priority;
    if (a->handle.GetRef() != b->handle.GetRef()) return a->handle.GetRef() > b->handle.GetRef();
    return a->readOffset > b->readOffset;
  }
};

int FileServerST::QueuedRequests() const {
  platform::ScopedCriticalSection guard(lock_);
  return static_cast<int>(heap_.size());
}

Ref<FileRequest> FileServerST::FindQueuedRequestOf(const ReadHandleInfo* handle) const {
  platform::ScopedCriticalSection guard(lock_);
  for (auto& r : heap_) {
    // The scan follows the heap's storage order, so the request found need not be the most urgent
    // one of this handle.
    if (r->handle.GetRef() == handle) return r;
  }
  return nullptr;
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
  // Erasing from the middle breaks the heap order that push_heap and pop_heap rely on.
  HeapRebuild();
}

void FileServerST::HeapRebuild() { std::make_heap(heap_.begin(), heap_.end(), HeapLess()); }

Ref<FileRequest> FileServerST::SubmitRequest(RequestableObject* handler, void* context,
                                             int priority, ReadHandleInfo* handle,
                                             uint32_t start, uint32_t size) {
  const uint32_t fileSize = handle ? handle->GetSize() : 0;
  // An empty range, a start at or past the end, or a null handle counts as success: the handler is
  // told and no request is made.
  if (size == 0 || start >= fileSize) {
    CallHandler(true, context, handler, true);
    return nullptr;
  }
  const uint32_t p = static_cast<uint32_t>(pageSize_);
  const uint32_t f = start / p * p;
  const uint64_t end = std::min<uint64_t>(uint64_t{start} + size, fileSize);
  // The range ends on a page boundary or at the end of the file. For a 10000-byte file, 4096-byte
  // pages, start 5000 and size 4000, f is 4096, the 4904 bytes up to 9000 round to 8192, and the
  // file's end cuts g to 5904, which is two pages.
  const uint32_t g = static_cast<uint32_t>(std::min<uint64_t>(RequestRoundUp(end - f, p), fileSize - f));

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

  // Temporary locks: QueueRequest may dispatch at once, and StartRead evicts unlocked pages to
  // make room. They are dropped at the end, after LockPages has taken the request's own.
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
  // Trims present pages from the far end as well. With 6 pages of which 0, 1 and 5 are cached,
  // front is 2 and back is 5, so pages 2 to 4 are left to QueueRequest.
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
    // On a main-thread server the request dies on return and unlocks its pages. Otherwise the
    // caller's reference keeps them locked.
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
    // Requests already waiting on the page include the one reading it. WaitForRequest uses this
    // list to hurry them.
    if (!listed) request->dependencies.push_back(other);
  }
  page->waiting.push_back(request);
  // Paired with the decrement in StorePage when the page arrives or fails.
  ++request->pending;
}

Ref<FileRequest> FileServerST::QueueRequest(FileRequest* request, RequestableObject* handler,
                                            void* context, uint32_t front, uint32_t back) {
  // SubmitRequest already holds lock_, so the critical section must allow nesting on one thread.
  platform::ScopedCriticalSection guard(lock_);
  const uint32_t p = static_cast<uint32_t>(pageSize_);
  const size_t n = request->pages.size();
  auto offsetOf = [&](size_t i) { return request->start + static_cast<uint32_t>(i) * p; };
  // The last page may be short: with start 4096 and size 5904, page 1 starts at 8192 and holds
  // 1808 bytes.
  auto lengthOf = [&](size_t i) { return std::min(p, request->start + request->size - offsetOf(i)); };

  // The first and last pages not in the index at all.
  size_t firstMissing = n;
  size_t lastMissing = 0;
  // One read spans from the first to the last missing page. If 3 and 5 are missing, page 4 is read
  // again too, and FinishRead releases the extra copy.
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
            // The reused request takes the more urgent of the two priorities. The new request is
            // then dropped, and its destructor releases its use of the handle.
            reuse->priority = request->priority.load();
            if (reuse->queued) HeapRebuild();
          }
          AttachHandler(reuse, handler, context);
          return reuse;
        }
      }
    }
    // No single request covers the range, so this one waits on each pending page. It has no read
    // of its own and is never queued.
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
      // Indexed before it has data, so a later request for this page waits on this read instead of
      // starting another.
      index_.emplace(PageKey{request->handle, created->offset}, created);
      lru_.InsertMostRecent(created, sizeof(FileInCache));
      handles_.AddUse(request->handle, true);
      page = created;
    }
    request->pages[i] = page;
    if (page->IsPending()) WaitOnPage(request, page);
  }
  // Each page entry must be set before this call: the destructor unlocks all non-null entries, so
  // one added later would be unlocked without having been locked.
  LockPages(request);
  AttachHandler(request, handler, context);
  // Pushed last, since the dispatch below may pop and start the request immediately.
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
    // A limit of 0 bypasses both caps, so a blocking wait is not held up by background reads. As
    // the test is "greater than", a limit of 2 lets a third read start.
    if (priorityLimit != 0 && (inFlight_ > inFlightLimit || bytesInFlight_ > kMaxInFlightBytes)) {
      break;
    }
    if (--maxCount < 0) break;
    if (heap_.empty()) break;
    Ref<FileRequest> top = heap_.front();
    if (top->priority > priorityLimit) break;
    // Reads with a priority number above 10000 stay queued for their first second unless forced.
    // Stopping here is enough, as nothing behind the top is more urgent.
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

bool FileServerST::PrefetchRange(int priority, ReadHandleInfo* handle, uint32_t start,
                                 uint32_t size) {
  Ref<FileRequest> r = SubmitRequest(nullptr, nullptr, priority, handle, start, size);
  // The request outlives this local reference while the heap or a page's waiting list holds it.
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
  // A start past the end is clamped to it: 12000 in a 10000-byte file gives start 10000 and size
  // 0, so no request results.
  size = std::min(size, handle->GetSize() - start);
  Ref<FileRequest> r = SubmitRequest(nullptr, nullptr, priority, handle, start, size);
  handles_.ReleaseUse(handle, false);
  return r;
}

void FileServerST::BoostQueuedRequests() {
  {
    platform::ScopedCriticalSection guard(lock_);
    // Whatever priority a request had, it becomes 100, so the order left is by file and offset.
    // Those above 10000 also lose their one-second hold.
    for (auto& r : heap_) r->priority = 100;
    HeapRebuild();
  }
  if (serverIsMain_) DispatchRequests(INT_MAX, INT_MAX, true);
}
