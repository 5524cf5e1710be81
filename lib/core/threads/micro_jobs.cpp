/*
 * Runs a batch of jobs on the caller and the helper threads together, through one shared batch_
 * that is refilled for each parallel batch. ProcessMicroJobs builds the helper contexts, fills the
 * ranges, raises the active flag and sets the start events; Loop then enters RunParticipant, which
 * draws jobs from TakeMicroJob until none is left. The caller does the same, lowers the flag,
 * waits for the helpers to leave and only then resets the batch and merges the contexts.
 */
#include "core/threads/micro_jobs.hpp"

#include <algorithm>
#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/blockers.hpp"
#include "core/memory/scratch_stack.hpp"
#include "core/threads/threads.hpp"

namespace {

constexpr size_t kMicroJobThreadStack = 512 * 1024;
// Threads beside the caller in one batch.
constexpr int kMaxAssistants = kMaxMicroJobParticipants - 1;

void Pause() {
  __builtin_ia32_pause();
}

void RunParticipant(MicroJobBatch& batch, int participant, IMicroJobContext* context) {
  int jobIndex;
  while (TakeMicroJob(batch, participant, jobIndex)) {
    batch.jobs[jobIndex]->Run(context, participant);
  }
}

}  // namespace

void SplitMicroJobs(int count, int participants, int* sizes) {
  // Guards the division below. For 10 jobs and 4 participants, each = 2 and extra = 2 give sizes
  // 3, 3, 2, 2; 2 jobs give 1, 1, 0, 0.
  if (participants < 1) return;
  const int each = count / participants;
  const int extra = count % participants;
  for (int i = 0; i < participants; ++i) sizes[i] = each + (i < extra ? 1 : 0);
}

bool TakeMicroJob(MicroJobBatch& batch, int participant, int& jobIndex) {
  const int own = batch.currentRange[participant];
  MicroJobRange& range = batch.ranges[own];
  // The increment itself claims the job, so two participants on one range never get the same
  // index. A range from 3 to 6 (end excluded) starts with cursor 2, and its first claim gives 3.
  int next = range.cursor.fetch_add(1) + 1;
  if (next < range.end.load(std::memory_order_relaxed)) {
    jobIndex = next;
    return true;
  }
  const int n = batch.rangeCount;
  for (int k = 1; k < n; ++k) {
    // Starting at the next neighbour spreads idle participants over different ranges: with n = 4,
    // participant 2 tries 3, 0, 1. Its own first range is left out because it is used up before
    // the participant moves on.
    const int r = (participant + k) % n;
    MicroJobRange& other = batch.ranges[r];
    // A look before the increment keeps finished ranges' cursors from counting up for nothing.
    if (other.cursor.load(std::memory_order_relaxed) + 1 >= other.end.load(std::memory_order_relaxed)) {
      continue;
    }
    next = other.cursor.fetch_add(1) + 1;
    if (next < other.end.load(std::memory_order_relaxed)) {
      batch.currentRange[participant] = r;
      jobIndex = next;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// MicroJobsThread

MicroJobsThread::MicroJobsThread(int index, MicroJobBatch* batch)
    : index_(index), batch_(batch), stop_(true, false) {}

MicroJobsThread::~MicroJobsThread() {
  Stop();
}

bool MicroJobsThread::Start() {
  char name[16];
  std::snprintf(name, sizeof(name), "MJob#%d", index_);
  thread_ = StartThreadWithFpu(kMicroJobThreadStack, &ThreadProc, this, index_,
                               platform::ThreadPriority::Normal, name, nullptr);
  return thread_.IsValid();
}

void MicroJobsThread::Stop() {
  if (!thread_.IsValid()) return;
  stop_.Set();
  thread_.Join(platform::INFINITE);
  thread_.Close();
}

uint32_t MicroJobsThread::ThreadProc(void* argument) {
  return static_cast<MicroJobsThread*>(argument)->Loop();
}

uint32_t MicroJobsThread::Loop() {
  MicroJobBatch& batch = *batch_;
  for (;;) {
    // Result 0 is the stop event and 1 a batch; the helper with index 3 waits on startEvents[2].
    platform::Waitable* handles[2] = {&stop_, batch.startEvents[index_ - 1]};
    const int signalled = WaitForHandles(handles, 2, -1);
    if (signalled != 1) {
      if (signalled < 0) LogMessage("Micro-job thread %d: wait failed, thread ends", index_);
      return signalled == 0 ? 0 : 1;
    }
    // Counted in before looking at the flag: the caller resets the batch only once the count
    // is 0 after it cleared the flag, so a thread counted in sees either the whole batch or
    // no batch.
    batch.busy.fetch_add(1);
    if (batch.active.load()) RunParticipant(batch, index_, context_);
    batch.busy.fetch_sub(1);
  }
}

// ---------------------------------------------------------------------------------------------
// MicroJobManager

MicroJobManager::MicroJobManager() {
  for (platform::Event*& event : batch_.startEvents) event = new platform::Event(false, false);
}

MicroJobManager::~MicroJobManager() {
  // The threads wait on these events, so they must have ended before the events are deleted.
  Stop();
  for (platform::Event*& event : batch_.startEvents) {
    delete event;
    event = nullptr;
  }
}

int MicroJobManager::CreateThreads(int count) {
  int created = 0;
  for (int i = 0; i < count && threads_.Size() < kMaxAssistants; ++i) {
    // Indices stay dense when a creation fails, so every start event has its thread.
    Ref<MicroJobsThread> thread = new MicroJobsThread(threads_.Size() + 1, &batch_);
    if (!thread->Start()) {
      ReportMessage("Cannot create micro jobs thread");
      continue;
    }
    threads_.Add(thread);
    ++created;
  }
  return created;
}

void MicroJobManager::Stop() {
  for (Ref<MicroJobsThread>& thread : threads_) thread->Stop();
  threads_.Clear();
}

void MicroJobManager::ProcessMicroJobs(IMicroJobContext* context, int contextSize,
                                       IMicroJob* const* jobs, int count) {
  if (!jobs || count <= 0) return;
  bool idle = false;
  // The exchange comes last, so a batch that is serial for another reason never claims inBatch_
  // and the early return has nothing to give back. If it fails, a running batch owns batch_.
  const bool serial = threads_.Size() == 0 || count <= 1 || !inBatch_.compare_exchange_strong(idle, true);
  if (serial) {
    for (int i = 0; i < count; ++i) jobs[i]->Run(context, 0);
    return;
  }

  const int assistants = std::min(threads_.Size(), kMaxAssistants);
  const int participants = assistants + 1;

  ScratchReservation scratch;
  const bool threadContexts = context && contextSize > 0 &&
                              static_cast<int64_t>(contextSize) * assistants <= 0x7FFFFFFF;
  if (context && !threadContexts) {
    LogMessage("ProcessMicroJobs: context size %d refused, helper threads get no context", contextSize);
  }
  if (threadContexts) {
    // Sizes are rounded to 16 bytes so every context is aligned like the block.
    const int stride = (contextSize + 15) & ~15;
    scratch = ScratchStack::Alloc(stride * assistants, 16);
    for (int k = 0; k < assistants; ++k) {
      // Without a block the helpers run with a null context, so jobs have to cope with one.
      void* memory = scratch.block ? static_cast<char*>(scratch.block) + k * stride : nullptr;
      threads_[k]->SetContext(memory ? context->CreateThreadContext(memory) : nullptr);
    }
  }

  int sizes[kMaxMicroJobParticipants];
  SplitMicroJobs(count, participants, sizes);
  batch_.jobs = jobs;
  batch_.jobCount = count;
  batch_.rangeCount = participants;
  int start = 0;
  for (int i = 0; i < participants; ++i) {
    batch_.ranges[i].start.store(start, std::memory_order_relaxed);
    batch_.ranges[i].end.store(start + sizes[i], std::memory_order_relaxed);
    batch_.ranges[i].cursor.store(start - 1, std::memory_order_relaxed);
    batch_.currentRange[i] = i;
    start += sizes[i];
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Everything above must be in place by now: a helper still awake from an earlier start event can
  // enter as soon as the flag is set.
  batch_.active.store(true);
  for (int t = 1; t <= assistants; ++t) batch_.startEvents[t - 1]->Set();

  RunParticipant(batch_, 0, context);

  // By now each job has been handed out, but some may still be running on helpers. A helper
  // arriving after this store does no work, so a busy count of 0 means the jobs have finished.
  batch_.active.store(false);
  while (batch_.busy.load() != 0) {
    for (int i = 0; i < 4; ++i) Pause();
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  batch_.jobs = nullptr;
  batch_.jobCount = 0;
  for (MicroJobRange& range : batch_.ranges) {
    range.start.store(0, std::memory_order_relaxed);
    range.end.store(0, std::memory_order_relaxed);
    range.cursor.store(0x3FFFFFFF, std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);

  if (threadContexts) {
    for (int k = 0; k < assistants; ++k) {
      IMicroJobContext* threadContext = threads_[k]->Context();
      // Cleared so that a later batch without contexts does not hand out a pointer into released
      // memory.
      threads_[k]->SetContext(nullptr);
      if (!threadContext) continue;
      context->MergeThreadContext(threadContext);
      threadContext->~IMicroJobContext();
    }
    ScratchStack::Release(scratch);
  }
  // Given back last, so a call made during the merge still runs serially and leaves the helpers'
  // contexts alone.
  inBatch_.store(false);
}
