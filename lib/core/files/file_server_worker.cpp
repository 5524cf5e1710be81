/*
 * Runs file tasks one at a time on its own thread and hands finished ones back to the pumping
 * thread. Two indices under lock_ divide the queue: entries before next_ have finished, the one
 * between next_ and taken_ is running, and those from taken_ on may still change places.
 * SubmitTask adds, Run performs, and ProcessCompleted cuts off the finished front and calls
 * OnDone. When Perform returns false, the thread pauses until ProcessCompleted has called Retry.
 */
#include "core/files/file_server.hpp"

// The worker thread: its queue of tasks in execution order, urgent insertion and reordering,
// and the completion step run on the pumping thread.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/threads/threads.hpp"
#include "platform/os/time.hpp"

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
        // While the lock was open, an insertion may have put another task here or ProcessCompleted
        // may have shifted next_, so the entry is read afresh.
        task = queue_[next_];
        request = task->GetRequest();
      }
      // An urgent task taken without the wait leaves its urgent_ signal unspent: the count drops
      // from 0 to -1, and a later wait that takes the signal restores 0.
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
      // The task becomes movable again, so an urgent one may overtake it; the release below gives
      // back the count its first try used up.
      --taken_;
    }
    tasks_.Release();
  }
  if (GMemFunctions) GMemFunctions->ThreadDetach();
}

// Walks from pos towards the front and stops behind the first task this one depends on. With floor
// 2, pos 5 and a dependency on entry 3, the result is 4. The caller holds lock_.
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
      // The floor lies just past the last waiting priority-0 request, so a new urgent task never
      // overtakes one. With taken_ 1, such a request at 2 and the new task at 4, it is 3.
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

// Moves the request's waiting tasks up behind the leading priority-0 requests. Raising the floor
// after each move keeps their own order: with floor 2, independent tasks at 4 and 6 go to 2 and 3.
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
      // The failed task did not advance next_, so it is still the entry there. Retry must come
      // before retry_ lets the worker run it again.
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
  // OnDone runs with the lock released; done keeps the tasks alive after they leave the queue.
  for (auto& task : done) task->OnDone();
}

// Pumps completions itself, so it belongs on the pumping thread. A negative timeout waits without
// limit; zero makes one pass, then gives up.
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
    // Joining first means the last ProcessCompleted sees a queue the worker no longer changes.
    // Tasks that never ran stay queued without OnDone.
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
    // The returned reference is taken under the lock, so the task outlives its removal from the
    // queue.
    if (task.GetRef() != open && task->DependsOn(open) && task->GetRequest()) return task;
  }
  return nullptr;
}
