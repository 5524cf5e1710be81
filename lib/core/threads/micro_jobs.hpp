#pragma once

// Micro-jobs: short per-frame tasks (drawing preparation) that the main thread fans out to the
// micro-job threads ("MJob#%d") and works on itself, returning when the whole batch has run.
//
// A batch of n jobs over p participants (the caller is participant 0, thread t is
// participant t) is cut into p consecutive ranges, the first n mod p of them one job longer,
// so each thread walks neighbouring work; a participant whose range is done takes single jobs
// from the others' ranges (atomic cursors, no locks). Between batches the threads sleep on
// auto-reset start events; the caller spins only until the last thread has left the batch.
//
// Thread affinity: batches come from one thread (the main thread) and are not nested; a call
// made while a batch is running (from a micro-job, say) runs its jobs serially on the calling
// thread. Jobs of one batch run concurrently and must be safe to do so.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

// Per-thread state of a batch (output lists, statistics). The caller's object serves
// participant 0 and makes one for every helping thread.
class IMicroJobContext {
public:
  virtual ~IMicroJobContext() = default;
  // Constructs a thread's context in `memory` (placement new; contextSize bytes, 16-byte
  // aligned) and returns it. The pool destroys it in place after MergeThreadContext.
  virtual IMicroJobContext* CreateThreadContext(void* memory) = 0;
  // Folds a thread's context into this one; called on the caller's thread, in thread order,
  // once every job has run.
  virtual void MergeThreadContext(IMicroJobContext* context) = 0;
};

class IMicroJob {
public:
  // threadIndex: 0 for the calling thread, else the micro-job thread's index (1-based).
  virtual void Run(IMicroJobContext* context, int threadIndex) = 0;
  virtual ~IMicroJob() = default;
};

// Most participants of one batch (the caller and 30 threads).
constexpr int kMaxMicroJobParticipants = 31;

// Cuts count jobs into `participants` consecutive range sizes (count / participants each, the
// first count mod participants one more).
void SplitMicroJobs(int count, int participants, int* sizes);

struct MicroJobRange {
  std::atomic<int> start{0};
  std::atomic<int> end{0};
  std::atomic<int> cursor{0x3FFFFFFF};  // the last job index handed out
};

// The batch shared by the caller and the threads. Set up by the caller while no thread is
// inside (busy count 0) and published through the active flag.
struct MicroJobBatch {
  std::atomic<bool> active{false};
  IMicroJob* const* jobs = nullptr;
  int jobCount = 0;
  int rangeCount = 0;
  MicroJobRange ranges[kMaxMicroJobParticipants];
  // Range each participant works on; entry p is written only by participant p while active.
  int currentRange[kMaxMicroJobParticipants + 1] = {};
  std::atomic<int> busy{0};  // threads inside the batch
  // Auto-reset start events, entry t - 1 for thread index t.
  platform::Event* startEvents[kMaxMicroJobParticipants] = {};
};

class MicroJobsThread : public RefCount {
public:
  MicroJobsThread(int index, MicroJobBatch* batch);
  ~MicroJobsThread() override;

  bool Start();
  void Stop();

  int Index() const { return index_; }
  // The thread's context of the batch being set up; written by the caller only while no
  // thread is inside a batch.
  void SetContext(IMicroJobContext* context) { context_ = context; }
  IMicroJobContext* Context() const { return context_; }

private:
  static uint32_t ThreadProc(void* argument);
  uint32_t Loop();

  int index_;  // 1-based
  platform::Thread thread_;
  MicroJobBatch* batch_;
  IMicroJobContext* context_ = nullptr;
  platform::Event stop_;  // manual-reset
};

// The micro-job threads and their batch.
class MicroJobManager {
public:
  MicroJobManager();
  ~MicroJobManager();
  MicroJobManager(const MicroJobManager&) = delete;
  MicroJobManager& operator=(const MicroJobManager&) = delete;

  // Starts count threads ("MJob#1"...; at most 30 are used by a batch); the number started.
  int CreateThreads(int count);
  void Stop();

  // Runs jobs[0 .. count - 1]; returns when every one has run. contextSize is the byte size
  // of a thread context (see IMicroJobContext); context may be null.
  void ProcessMicroJobs(IMicroJobContext* context, int contextSize, IMicroJob* const* jobs, int count);

  int ThreadCount() const { return threads_.Size(); }

private:
  AutoArray<Ref<MicroJobsThread>> threads_;
  MicroJobBatch batch_;
  std::atomic<bool> inBatch_{false};
};

// Takes the next job for participant p; false when no range has work left.
bool TakeMicroJob(MicroJobBatch& batch, int participant, int& jobIndex);
