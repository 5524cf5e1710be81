#pragma once

// What the renderer's threads hand over to the main thread besides the command ring
// (command_buffer.hpp):
//
// - MainThreadTaskRing: 256 task pointers with a reader and a writer counter. Any thread
//   queues (the writer is claimed with a compare-and-exchange only while the ring has room, so
//   a claimed entry is always filled and a full ring drops the new task, deleting it, without
//   moving the writer); the main thread runs the tasks in queue order, waiting for an entry
//   that was claimed but not yet stored.
// - DeferredReleases: the device objects that replays gave up (one reference per entry), in
//   two lists (buffers and textures of the releasing replay; textures bound by it), released
//   together on the main thread. Entering the release while another is running is reported
//   ("MT safety broken in %s") and the second caller waits for the first, so the lists are
//   never changed by two threads at once.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/containers/auto_array.hpp"

class Engine;
class MainThreadTask;
namespace platform::gpu {
class Unknown;
}

class MainThreadTaskRing {
public:
  static constexpr int kSize = 256;

  MainThreadTaskRing();
  // Tasks still queued are deleted without running.
  ~MainThreadTaskRing();
  MainThreadTaskRing(const MainThreadTaskRing&) = delete;
  MainThreadTaskRing& operator=(const MainThreadTaskRing&) = delete;

  // Any thread. Null queues nothing; with 256 tasks pending the task is deleted at once.
  void Queue(MainThreadTask* task);
  // Main thread: runs and deletes every queued task in order; the count. Afterwards both
  // counters are 0 when nothing was queued meanwhile.
  int RunAll(Engine& engine);
  // Main thread: both counters back to 0 when the ring is empty.
  void ResetWhenIdle();
  int Pending() const {
    return static_cast<int32_t>(writer_.load(std::memory_order_acquire) - reader_.load(std::memory_order_acquire));
  }

private:
  std::atomic<MainThreadTask*> entries_[kSize];
  std::atomic<uint32_t> reader_{0};
  std::atomic<uint32_t> writer_{0};
};

class DeferredReleases {
public:
  DeferredReleases() = default;
  ~DeferredReleases() { ReleaseAll("~DeferredReleases"); }
  DeferredReleases(const DeferredReleases&) = delete;
  DeferredReleases& operator=(const DeferredReleases&) = delete;

  // The replaying thread: the reference passes to the list.
  void AddResource(platform::gpu::Unknown* object);
  void AddTexture(platform::gpu::Unknown* object);
  // Every entry of both lists released (BGReleaseResourcesAndTextures); storage above twice
  // the count and 256 entries shrinks to the count.
  void ReleaseAll(const char* caller);
  int Resources() const;
  int Textures() const;

private:
  // The guard counts callers inside ReleaseAll; the lock serialises the lists themselves.
  std::atomic<int32_t> guard_{0};
  mutable std::mutex lock_;
  AutoArray<platform::gpu::Unknown*> resources_;
  AutoArray<platform::gpu::Unknown*> textures_;
};
