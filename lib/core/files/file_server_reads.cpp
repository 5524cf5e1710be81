/*
 * A dispatched request gets store pages and a worker task in StartRead; when the task is done,
 * FinishRead turns its byte count and error into a verdict for each page, and each target page is
 * either taken over by the cache or released. A request is complete when its pending count, one
 * for each page it still awaits, reaches zero. Its handlers then run inline or are queued for
 * their thread until RunCallbacks is called for it. Request and cache state is changed under
 * lock_; the callback queues have their own lock, which is released before queued handlers run.
 */
#include "core/files/file_server.hpp"

// The life of a dispatched read: store pages taken for it, its task handed to the worker, its
// pages stored or failed when the task completes, the handlers told, and callers waiting.

#include <algorithm>
#include <climits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_server_deferred_release.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/time.hpp"

void FileServerST::StartRead(FileRequest* request, bool urgent) {
  // DispatchRequests has already popped the request and subtracted its queuedBytes_. With the flag
  // cleared, FinishRead does not do either a second time when the allocation below fails.
  request->queued = false;
  if (request->bytesToRead == 0) return;
  EnsureStore();
  const uint32_t p = static_cast<uint32_t>(pageSize_);
  // Rounds up to whole pages: 10000 bytes with 4096-byte pages need 3.
  const uint32_t n = (request->bytesToRead + p - 1) / p;
  // Makes room in advance with at most n evictions. It stops early when each cached page is
  // locked, awaited or still pending, because FreeOneCachePage then returns 0.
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
      // The pages were just released, so the list must be empty before FinishRead, which would
      // otherwise release them again.
      request->targets.clear();
      // started is still false, so FinishRead leaves the in-flight counts alone, reports no file
      // error and fails the pages of the read.
      FinishRead(request, 0, 8);
      return;
    }
    request->targets.push_back(page);
  }
  request->handle->OnReadStarted(request);
  request->started = true;
  ++inFlight_;
  bytesInFlight_ += request->bytesToRead;
  // The task's constructor maps the pages in targets, so the list has to be complete by now.
  request->task = new OverlappedReadScatter(request->handle->GetOpenTask(), request);
  worker_.SubmitTask(request->task, urgent);
}

void FileServerST::FinishRead(FileRequest* request, int64_t bytesRead, uint32_t error) {
  // Completing pages drops the references held in their waiting lists, so this one keeps the
  // request alive to the end.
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
  // Pages before readOffset were present or awaited from other reads and are not touched here.
  // With start 0, readOffset 8192 and 4096-byte pages, the first index is 2.
  const size_t firstIndex = (request->readOffset - request->start) / p;
  const uint32_t readEnd = request->readOffset + request->bytesToRead;
  size_t t = 0;
  for (uint32_t offset = request->readOffset; offset < readEnd; offset += p, ++t) {
    const uint32_t length = std::min(p, readEnd - offset);
    // A page succeeds only if the transfer covers it completely. Of 10000 bytes wanted with 5000
    // read, page 0 (needs 4096) succeeds, while page 1 (needs 8192) and the short page 2 (needs
    // 10000) fail.
    const bool ok = wasStarted && error == 0 &&
                    bytesRead >= static_cast<int64_t>(offset - request->readOffset) + length;
    const int target = t < request->targets.size() ? request->targets[t] : -1;
    FileInCache* page = request->pages[firstIndex + t];
    const bool consumed = page && StorePage(page, target, ok, request);
    // StorePage returns true when the cache page took the target over. Otherwise, as for a failed
    // page or one that already had data, the target is still owned here.
    if (target >= 0 && !consumed) store_.ReleasePage(target);
  }
  request->targets.clear();
  request->task.Free();
  // Usually StorePage has told the handlers already, and the emptied list makes this call do
  // nothing. If pending is not zero, another request's read will complete this one.
  if (request->pending == 0) CallHandlers(request);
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
  // A handler that completes anywhere runs on the calling thread even when inlining is not
  // allowed. From FinishRead that means with lock_ held.
  if ((inlineAllowed && (t == -1 || (t == 0 && serverIsMain_))) || handler->CompletesAnywhere()) {
    handler->RequestDone(context, success ? 0 : 1);
    return;
  }
  // The record's reference is paired with one released on the main thread.
  FileServerReleaseList().Push(handler);
  platform::ScopedCriticalSection guard(callbackLock_);
  // Thread -1 uses slot 0 and thread 6 uses slot 7, which is why the index is shifted by one.
  callbacks_[t + 1].push_back(Callback{handler, context, success ? 0 : 1});
}

void FileServerST::RunCallbacks(int threadIndex) {
  if (threadIndex < -1 || threadIndex > 6) return;
  std::vector<Callback> list;
  {
    platform::ScopedCriticalSection guard(callbackLock_);
    // Taking the whole list lets handlers queue new callbacks without callbackLock_ being held;
    // those wait for the next call.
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

bool FileServerST::IsRequestComplete(const FileRequest* request) const {
  // Null counts as complete because SubmitRequest returns null when there is nothing to wait for.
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
    // Priority 0 is what makes a request pass the in-flight limits in DispatchRequests.
    // Dependencies need it too, since their reads bring pages this request waits for.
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
    // The unsigned subtraction stays right when the tick count wraps. With a timeout of 100, 30 ms
    // gone leaves 70 and 130 ms gone leaves 0; a negative timeout waits without limit.
    return std::max(0, timeoutMs - static_cast<int>(platform::TickCountMs() - begin));
  };
  while (request->pending > 0) {
    // The reference keeps the task alive during the wait, although FinishRead drops the request's
    // own.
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
      // With no task to wait on, the loop wakes at least every 10 ms to dispatch and check again.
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
