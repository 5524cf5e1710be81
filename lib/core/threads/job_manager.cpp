/*
 * Runs submitted jobs on worker threads that share one heap. Enqueue stamps a job and pushes it,
 * which raises the semaphore; a worker's Loop wakes on that count, pops the job, records it as
 * current, runs it without holding a lock and then writes its final state. Cancel takes a queued
 * job out of the heap, or raises the request of a running one and waits for its worker's
 * acknowledgement. State changes are made under the queue lock or the worker's lock.
 */
#include "core/threads/job_manager.hpp"

#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/blockers.hpp"
#include "core/threads/threads.hpp"

namespace {

// Due times are application-clock milliseconds, which wrap: compare by difference. Equal due
// times keep the queueing order (a binary heap alone would not).
bool DueBefore(const Job* a, const Job* b, uint32_t orderA, uint32_t orderB) {
  // The signed difference survives the wrap: due times 0xFFFFFFF0 and 0x00000010 differ by -32, so
  // the first is earlier. This holds while the two lie less than 2^31 ms (about 24 days) apart.
  const int32_t due = static_cast<int32_t>(static_cast<uint32_t>(a->GetDueTime()) - static_cast<uint32_t>(b->GetDueTime()));
  if (due != 0) return due < 0;
  return static_cast<int32_t>(orderA - orderB) < 0;
}

constexpr size_t kJobThreadStack = 64 * 1024;

}  // namespace

// Requests only go up here: an Interrupt (1) that arrives after a cancel (2) leaves the cancel
// standing. A failed exchange reloads current and the test is made again.
void Job::RaiseRequest(int request) {
  int current = request_.load();
  while (current < request && !request_.compare_exchange_weak(current, request)) {
  }
}

// ---------------------------------------------------------------------------------------------
// JobQueue

JobQueue::JobQueue() : semaphore_(0, 0x7fffffff), done_(false, false) {}

bool JobQueue::Before(const Job* a, const Job* b) { return DueBefore(a, b, a->queueOrder_, b->queueOrder_); }

// Enqueue calls this with the queue lock already held, so the lock has to allow a second entry by
// the same thread.
void JobQueue::Push(Job* job) {
  platform::ScopedCriticalSection lock(lock_);
  job->queueOrder_ = pushes_++;
  heap_.Add(job);
  SiftUp(heap_.Size() - 1);
  semaphore_.Release(1);
}

// Leaves the semaphore alone: the worker has already taken one count by waking up.
Job* JobQueue::Pop() {
  platform::ScopedCriticalSection lock(lock_);
  if (heap_.Size() == 0) return nullptr;
  Job* job = heap_[0];
  RemoveAt(0);
  return job;
}

bool JobQueue::Remove(Job* job) {
  platform::ScopedCriticalSection lock(lock_);
  const int index = heap_.Find(job);
  if (index < 0) return false;
  // The job's count goes with it, so no worker wakes for it. A worker that took the count
  // already finds the queue short by one and goes back to sleep.
  platform::Wait(semaphore_, 0);
  job->state_ = Job::StateCancelled;
  RemoveAt(index);
  return true;
}

void JobQueue::Clear() {
  platform::ScopedCriticalSection lock(lock_);
  for (Job* job : heap_) {
    platform::Wait(semaphore_, 0);
    job->state_ = Job::StateCancelled;
  }
  heap_.Clear();
}

int JobQueue::Size() const {
  platform::ScopedCriticalSection lock(lock_);
  return heap_.Size();
}

void JobQueue::RemoveAt(int index) {
  const int last = heap_.Size() - 1;
  if (index != last) {
    // The last element fills the gap, which keeps the heap free of holes. It may come from another
    // branch, so it can be due earlier than its new parent.
    heap_[index] = heap_[last];
    heap_.Resize(last);
    // The moved element may belong above or below its new place.
    if (index > 0 && Before(heap_[index], heap_[(index - 1) / 2])) {
      SiftUp(index);
    } else {
      SiftDown(index);
    }
  } else {
    heap_.Resize(last);
  }
}

void JobQueue::SiftUp(int index) {
  while (index > 0) {
    const int parent = (index - 1) / 2;
    if (!Before(heap_[index], heap_[parent])) break;
    std::swap(heap_[index], heap_[parent]);
    index = parent;
  }
}

void JobQueue::SiftDown(int index) {
  const int n = heap_.Size();
  for (;;) {
    const int left = 2 * index + 1;
    if (left >= n) break;
    int child = left;
    // Swapping with the earlier of the two children keeps the heap order between them; the later
    // one could not stand above its sibling.
    if (left + 1 < n && Before(heap_[left + 1], heap_[left])) child = left + 1;
    if (!Before(heap_[child], heap_[index])) break;
    std::swap(heap_[index], heap_[child]);
    index = child;
  }
}

// ---------------------------------------------------------------------------------------------
// JobManagerThread

JobManagerThread::JobManagerThread(int workerIndex, JobQueue* queue)
    : workerIndex_(workerIndex), stop_(true, false), cancelAck_(false, false), queue_(queue) {}

JobManagerThread::~JobManagerThread() {
  Stop();
}

bool JobManagerThread::Start() {
  char name[16];
  std::snprintf(name, sizeof(name), "Job#%d", workerIndex_ + 1);
  thread_ = StartThreadWithFpu(kJobThreadStack, &ThreadProc, this, workerIndex_,
                               platform::ThreadPriority::Lowest, name, nullptr);
  return thread_.IsValid();
}

void JobManagerThread::RequestCancelLocked() {
  current_->RaiseRequest(Job::RequestCancel);
}

void JobManagerThread::Stop() {
  if (!thread_.IsValid()) return;
  stop_.Set();
  bool running;
  {
    platform::ScopedCriticalSection lock(lock_);
    running = current_ != nullptr;
    if (running) RequestCancelLocked();
  }
  // Waits only if a job was current when the request was raised; otherwise no acknowledgement
  // would come. The lock is released first, because Loop needs it to finish the job before it sets
  // the event.
  if (running) platform::Wait(cancelAck_, platform::INFINITE);
  thread_.Join(platform::INFINITE);
  thread_.Close();
}

uint32_t JobManagerThread::ThreadProc(void* argument) {
  return static_cast<JobManagerThread*>(argument)->Loop();
}

uint32_t JobManagerThread::Loop() {
  for (;;) {
    platform::Waitable* handles[2] = {&stop_, &queue_->GetSemaphore()};
    const int signalled = WaitForHandles(handles, 2, -1);
    if (signalled == 0) return 0;
    if (signalled < 0) {
      LogMessage("Job worker %d: wait failed, worker ends", workerIndex_);
      return 1;
    }

    Job* job;
    {
      // Taken and recorded under the queue lock: a cancel either finds it queued or running.
      platform::ScopedCriticalSection queueLock(queue_->Lock());
      job = queue_->Pop();
      if (!job) continue;
      job->state_ = Job::StateRunning;
      job->workerIndex_ = workerIndex_;
      platform::ScopedCriticalSection lock(lock_);
      current_ = job;
    }

    // No lock is held during the run, so other threads can queue jobs or raise this job's request
    // meanwhile.
    const bool ok = job->Run();

    int request;
    {
      // The final state is written under the lock too: once a cancel finds the job no longer
      // current, the worker touches it no more and its owner may free it.
      platform::ScopedCriticalSection lock(lock_);
      current_ = nullptr;
      // A job that completed in spite of an interrupt counts as finished: true with request 1
      // gives StateFinished, false gives StateInterrupted. A cancel is kept whatever Run returned,
      // since the canceller waits for its acknowledgement.
      if (ok && job->request_ == Job::RequestInterrupt) job->request_ = Job::RequestNone;
      job->workerIndex_ = -1;
      request = job->request_;
      switch (request) {
        case Job::RequestNone: job->state_ = Job::StateFinished; break;
        case Job::RequestInterrupt:
          job->request_ = Job::RequestNone;
          job->state_ = Job::StateInterrupted;
          break;
        default:
          job->request_ = Job::RequestNone;
          job->state_ = Job::StateCancelled;
          break;
      }
    }
    // Works from the copied request, as the job may be gone by now. An interrupted job signals
    // neither event.
    if (request == Job::RequestNone) {
      queue_->GetDoneEvent().Set();
    } else if (request == Job::RequestCancel) {
      cancelAck_.Set();
      queue_->GetDoneEvent().Set();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// JobManager

JobManager::~JobManager() {
  Stop();
}

int JobManager::CreateThreads(int count) {
  int created = 0;
  for (int i = 0; i < count; ++i) {
    Ref<JobManagerThread> worker = new JobManagerThread(i, &queue_);
    if (!worker->Start()) {
      ReportMessage("Cannot create job manager thread");
      // A worker that fails to start is skipped and its number stays unused: if the second of
      // three fails, Job#1 and Job#3 remain.
      continue;
    }
    workers_.Add(worker);
    ++created;
  }
  return created;
}

void JobManager::Stop() {
  // The queue is emptied first, so that workers do not go on to waiting jobs while they are being
  // stopped.
  queue_.Clear();
  for (Ref<JobManagerThread>& worker : workers_) worker->Stop();
  workers_.Clear();
}

bool JobManager::Enqueue(Job* job, bool setDueTime, int delay) {
  if (!job) return false;
  {
    // Held from the state check to the push, so two threads submitting the same job cannot both
    // pass the check.
    platform::ScopedCriticalSection lock(queue_.Lock());
    const int state = job->GetState();
    if (state == Job::StateQueued || state == Job::StateRunning) {
      LogMessage("SubmitJob: job already %s, refused", state == Job::StateQueued ? "queued" : "running");
      return false;
    }
    // A request left from an earlier run would stop the new one at once.
    job->request_ = Job::RequestNone;
    if (setDueTime) job->dueTime_ = static_cast<int>(AppTickCount() + static_cast<uint32_t>(delay));
    job->state_ = Job::StateQueued;
    queue_.Push(job);
  }
  return true;
}

void JobManager::Submit(Job* job, int delay) {
  Enqueue(job, true, delay);
}

void JobManager::Submit(Job* job) {
  Enqueue(job, false, 0);
}

// Must not be called from the job's own Run, which would then wait for itself.
void JobManager::Cancel(Job* job) {
  if (!job) return;
  JobManagerThread* worker = nullptr;
  {
    platform::ScopedCriticalSection queueLock(queue_.Lock());
    switch (job->GetState()) {
      case Job::StateQueued:
        if (queue_.Remove(job)) return;
        break;
      case Job::StateRunning: break;
      // An interrupted job is in no queue and on no worker, so changing its state is enough.
      case Job::StateInterrupted: job->state_ = Job::StateCancelled; return;
      default: return;
    }
    // Running: a worker recorded it under the queue lock, so it is found unless it has ended.
    for (Ref<JobManagerThread>& candidate : workers_) {
      platform::ScopedCriticalSection lock(candidate->lock_);
      if (candidate->current_ == job) {
        candidate->RequestCancelLocked();
        worker = candidate.GetRef();
        break;
      }
    }
  }
  // Both locks are released by now; the worker needs its own to end the job and acknowledge.
  if (worker) platform::Wait(worker->cancelAck_, platform::INFINITE);
}
