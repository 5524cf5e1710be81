#pragma once

// Background jobs: a queue ordered by due time and a pool of low-priority worker threads
// ("Job#%d") that run one job at a time each.
//
// A job is owned by its submitter, which must not destroy it while it is queued or running:
// CancelJob first. CancelJob returns only when the job will not run any more: a queued job
// leaves the queue, a running one is asked to stop (its Run checks IsRequested) and waited
// for. Interrupts (request 1) are set by the submitter; a job that returns false while one is
// pending ends interrupted (state 3) and may be submitted again to continue.
//
// Jobs leave the queue in due-time order, jobs due at the same time in the order they were
// queued; a worker does not wait for the due time itself.
//
// Locks: the queue lock is taken before a worker's lock, never the other way round; a worker
// takes a job from the queue and records it as its current job under the queue lock, so a
// cancel never sees a job that is neither queued nor recorded as running.

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

class Job {
public:
  enum State {
    StateNew = 0,
    StateQueued = 1,
    StateRunning = 2,
    StateInterrupted = 3,
    StateCancelled = 4,
    StateFinished = 5,
  };
  enum Request { RequestNone = 0, RequestInterrupt = 1, RequestCancel = 2 };

  Job() = default;
  virtual ~Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // The work; runs on a job worker. Should return early (false) when IsRequested.
  virtual bool Run() = 0;

  int GetState() const { return state_.load(); }
  int GetRequest() const { return request_.load(); }
  // The worker running the job, -1 when it is not running.
  int GetWorkerIndex() const { return workerIndex_.load(); }
  // Milliseconds of the application clock.
  int GetDueTime() const { return dueTime_; }
  bool IsRequested() const { return request_.load(std::memory_order_relaxed) != RequestNone; }
  // Asks a running job to stop and stay resumable; any thread.
  void Interrupt() { RaiseRequest(RequestInterrupt); }

private:
  friend class JobQueue;
  friend class JobManager;
  friend class JobManagerThread;

  void RaiseRequest(int request);

  std::atomic<int> state_{StateNew};
  std::atomic<int> request_{RequestNone};
  std::atomic<int> workerIndex_{-1};
  int dueTime_ = 0;  // written before the job is queued, under the queue lock
  // The queue's push count when the job was queued (under the queue lock): jobs due at the
  // same time leave the queue in the order they were queued.
  uint32_t queueOrder_ = 0;
};

// The jobs waiting to run: a binary min-heap keyed by due time, with a semaphore whose count
// equals the number of queued jobs and a "done" event signalled when a job finishes or is
// cancelled.
class JobQueue {
public:
  JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  void Push(Job* job);
  // The job due first, or null.
  Job* Pop();
  // Takes the job out (state 4) and consumes one semaphore count; false when it is not queued.
  bool Remove(Job* job);
  // Cancels every queued job.
  void Clear();
  int Size() const;

  platform::CriticalSection& Lock() { return lock_; }
  platform::Semaphore& GetSemaphore() { return semaphore_; }
  platform::Event& GetDoneEvent() { return done_; }

private:
  // Heap order: due time, then queueing order.
  static bool Before(const Job* a, const Job* b);
  // Caller holds lock_.
  void RemoveAt(int index);
  void SiftUp(int index);
  void SiftDown(int index);

  mutable platform::CriticalSection lock_;
  AutoArray<Job*> heap_;  // guarded by lock_
  uint32_t pushes_ = 0;   // guarded by lock_
  platform::Semaphore semaphore_;
  platform::Event done_;
};

// One job worker: its thread, its stop and cancel-acknowledge events and the job it runs.
class JobManagerThread : public RefCount {
public:
  JobManagerThread(int workerIndex, JobQueue* queue);
  ~JobManagerThread() override;

  bool Start();
  // Stops the thread: a running job is asked to cancel and waited for, then the thread.
  void Stop();

  int WorkerIndex() const { return workerIndex_; }

private:
  friend class JobManager;
  static uint32_t ThreadProc(void* argument);
  uint32_t Loop();
  // Caller holds lock_ and current_ is the job: raises its request to cancel.
  void RequestCancelLocked();

  int workerIndex_;
  platform::Thread thread_;
  platform::Event stop_;          // manual-reset
  platform::Event cancelAck_;     // auto-reset; one signal per cancel request seen
  JobQueue* queue_;
  Job* current_ = nullptr;        // guarded by lock_
  platform::CriticalSection lock_;
};

// The queue and its workers.
class JobManager {
public:
  JobManager() = default;
  ~JobManager();
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // Starts count workers ("Job#1"...); the number started.
  int CreateThreads(int count);
  // Cancels every queued job and stops the workers.
  void Stop();

  // Queues the job due `delay` ms from now on the application clock. A job that is queued or
  // running already is refused (logged).
  void Submit(Job* job, int delay);
  // Queues the job with the due time it has.
  void Submit(Job* job);
  // See the top of the file. Returns once the job no longer runs.
  void Cancel(Job* job);

  int WorkerCount() const { return workers_.Size(); }
  JobQueue& Queue() { return queue_; }

private:
  bool Enqueue(Job* job, bool setDueTime, int delay);

  JobQueue queue_;
  AutoArray<Ref<JobManagerThread>> workers_;
};
