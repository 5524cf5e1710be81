#pragma once

// The background queue of the "Visualize" thread: jobs that fill vertex and index buffers,
// load texture headers, run the texture bank's per-frame loading step and signal fences off
// the main thread.
//
// Producers push on a lock-free list (any thread; a compare-and-swap with release order); the
// consumer takes the whole list at once (an exchange with acquire order: the list is only ever
// taken whole, so no entry is unlinked under a producer), reverses it and runs the jobs in the
// order they were pushed, repeating while new jobs came in meanwhile. The consumer is the queue's own thread once started, else whoever calls Drain
// (the producer itself in threaded-rendering mode 1). A job owns what it points at.

#include <atomic>
#include <cstdint>

#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

class RefCount;

// A heap-allocatable fill op (the run is the virtual after the destructor).
class VirtDelegate0 {
public:
  virtual ~VirtDelegate0() = default;
  virtual void operator()() = 0;
};

class BackgroundQueue {
public:
  // A fence (kind 0) runs an optional step before it signals.
  enum JobKind : int32_t { JobFence = 0, JobTexture = 1, JobOp = 2 };

  BackgroundQueue();
  // Stops the thread; jobs still queued are run first.
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  // Queues an op (the queue deletes it after its run).
  void PushOp(VirtDelegate0* op);
  // Queues a fence: the event is set when every job pushed before it has run.
  void PushFence(platform::Event* event);
  // Queues a header load of the texture; the job takes one reference, which its run hands to
  // the renderer's stored references (released on the main thread).
  void PushTextureHeaders(class TextureD3D9* texture);
  // Queues the texture bank's per-frame loading step, then sets the event (the step's
  // completion; null: none).
  void PushTextureStep(VirtDelegate0* step, platform::Event* done);
  // Runs every queued job on the calling thread, in push order; the jobs run.
  int Drain();

  // The "Visualize" thread: waits on its work and quit events and drains.
  bool StartThread();
  // Quits after one last drain and joins.
  void StopThread();
  bool HasThread() const { return threadRunning_; }
  // The thread's id once it runs (0 before).
  uint32_t ThreadId() const { return threadId_.load(std::memory_order_acquire); }
  // Set to 0 by every push; the drain sets it to 1 when it found nothing more to do.
  int32_t IdleMark() const { return idle_.load(std::memory_order_acquire); }
  uint32_t Queued() const { return depth_.load(std::memory_order_acquire); }

private:
  struct Job {
    Job* next = nullptr;
    int32_t kind = JobOp;
    void* pointer = nullptr;
    // A fence's step (run before the event is set).
    VirtDelegate0* step = nullptr;
  };
  static uint32_t ThreadMain(void* self);
  void Push(Job* job);
  static void Run(Job* job);

  std::atomic<Job*> head_{nullptr};
  std::atomic<uint32_t> depth_{0};
  std::atomic<int32_t> idle_{1};
  std::atomic<uint32_t> threadId_{0};
  platform::Event workEvent_;
  platform::Event quitEvent_;
  platform::Thread thread_;
  bool threadRunning_ = false;
};
