#include "d3d9/background_queue.hpp"

#include <thread>

#include "core/threads/threads.hpp"
#include "d3d9/texture_d3d9.hpp"
#include "render_base/engine_stored_refs.hpp"

BackgroundQueue::BackgroundQueue() : workEvent_(false, false), quitEvent_(true, false) {}

BackgroundQueue::~BackgroundQueue() {
  StopThread();
  Drain();
}

void BackgroundQueue::Push(Job* job) {
  depth_.fetch_add(1, std::memory_order_relaxed);
  job->next = head_.load(std::memory_order_relaxed);
  while (!head_.compare_exchange_weak(job->next, job, std::memory_order_release, std::memory_order_relaxed)) {
  }
  idle_.store(0, std::memory_order_release);
  workEvent_.Set();
}

void BackgroundQueue::PushOp(VirtDelegate0* op) {
  Job* job = new Job;
  job->kind = JobOp;
  job->pointer = op;
  Push(job);
}

void BackgroundQueue::PushFence(platform::Event* event) {
  Job* job = new Job;
  job->kind = JobFence;
  job->pointer = event;
  Push(job);
}

void BackgroundQueue::PushTextureHeaders(TextureD3D9* texture) {
  if (!texture) return;
  texture->AddRef();
  Job* job = new Job;
  job->kind = JobTexture;
  job->pointer = texture;
  Push(job);
}

void BackgroundQueue::PushTextureStep(VirtDelegate0* step, platform::Event* done) {
  Job* job = new Job;
  job->kind = JobFence;
  job->pointer = done;
  job->step = step;
  Push(job);
}

void BackgroundQueue::Run(Job* job) {
  switch (job->kind) {
    case JobOp: {
      auto* op = static_cast<VirtDelegate0*>(job->pointer);
      (*op)();
      delete op;
      break;
    }
    case JobFence:
      if (job->step) {
        (*job->step)();
        delete job->step;
      }
      if (job->pointer) static_cast<platform::Event*>(job->pointer)->Set();
      break;
    case JobTexture: {
      // The headers are read here only when this thread owns the bank; elsewhere the request
      // goes to the bank, whose owner reads it at its next loading step (this thread owns the
      // bank only during a step, so a request left to it alone might never be served, and the
      // texture would draw as its substitute, black, for good). The reference ends on the main
      // thread.
      auto* texture = static_cast<TextureD3D9*>(job->pointer);
      if (!texture->HeadersLoaded() && !texture->LoadHeadersNow()) texture->KeepHeaderRequestForOwner();
      EngineStoredRefs().DeferRelease(texture);
      break;
    }
    default:
      break;
  }
  delete job;
}

int BackgroundQueue::Drain() {
  int ran = 0;
  for (;;) {
    Job* taken = head_.exchange(nullptr, std::memory_order_acquire);
    if (!taken) break;
    // The list gives the most recent first: reversed, the jobs run in push order.
    Job* ordered = nullptr;
    while (taken) {
      Job* next = taken->next;
      taken->next = ordered;
      ordered = taken;
      taken = next;
    }
    while (ordered) {
      Job* next = ordered->next;
      Run(ordered);
      depth_.fetch_sub(1, std::memory_order_release);
      ++ran;
      ordered = next;
    }
  }
  idle_.store(1, std::memory_order_release);
  return ran;
}

uint32_t BackgroundQueue::ThreadMain(void* self) {
  auto* queue = static_cast<BackgroundQueue*>(self);
  queue->threadId_.store(platform::CurrentThreadId(), std::memory_order_release);
  platform::Waitable* events[2] = {&queue->quitEvent_, &queue->workEvent_};
  for (;;) {
    const int which = platform::WaitForMultiple(events, 2, false, platform::INFINITE);
    queue->Drain();
    if (which != 1) break;
  }
  return 0;
}

bool BackgroundQueue::StartThread() {
  if (threadRunning_) return true;
  quitEvent_.Reset();
  thread_ = StartThreadWithFpu(64 * 1024, &BackgroundQueue::ThreadMain, this, 4, platform::ThreadPriority::BelowNormal,
                               "Visualize", nullptr);
  threadRunning_ = thread_.IsValid();
  // The thread's id is known before anything is handed to it (the texture bank's owner).
  while (threadRunning_ && threadId_.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  return threadRunning_;
}

void BackgroundQueue::StopThread() {
  if (!threadRunning_) return;
  quitEvent_.Set();
  thread_.Join();
  thread_.Close();
  threadRunning_ = false;
  threadId_.store(0, std::memory_order_release);
}
