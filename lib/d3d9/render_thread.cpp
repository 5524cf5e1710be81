/*
 * Carries work to the main thread in two ways: a ring of tasks to run there and two lists of
 * device objects to release there. Queue claims a slot by advancing the writer and then stores the
 * task; RunAll empties slots behind it and advances the reader. The release lists are plain arrays
 * under one mutex, filled one object at a time and emptied together by ReleaseAll.
 */
#include "d3d9/render_thread.hpp"

#include <thread>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/gpu/device.hpp"
#include "render_base/main_thread_task.hpp"

// ---- Main-thread tasks

MainThreadTaskRing::MainThreadTaskRing() {
  for (std::atomic<MainThreadTask*>& e : entries_) e.store(nullptr, std::memory_order_relaxed);
}

MainThreadTaskRing::~MainThreadTaskRing() {
  for (std::atomic<MainThreadTask*>& e : entries_) delete e.exchange(nullptr, std::memory_order_acq_rel);
}

void MainThreadTaskRing::Queue(MainThreadTask* task) {
  if (!task) return;
  uint32_t w = writer_.load(std::memory_order_acquire);
  for (;;) {
    // The difference is read as signed and stays right when the counters wrap: writer 5 and reader
    // 0xFFFFFFFF give 6 pending tasks.
    if (static_cast<int32_t>(w - reader_.load(std::memory_order_acquire)) >= kSize) {
      // Full: the task goes without running and the writer stays where it is.
      delete task;
      return;
    }
    // A failed exchange reloads w with the present writer, so the room is checked again before the
    // next try.
    if (writer_.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
  entries_[w & (kSize - 1)].store(task, std::memory_order_release);
}

int MainThreadTaskRing::RunAll(Engine& engine) {
  int ran = 0;
  uint32_t r = reader_.load(std::memory_order_relaxed);
  while (static_cast<int32_t>(writer_.load(std::memory_order_acquire) - r) > 0) {
    std::atomic<MainThreadTask*>& entry = entries_[r & (kSize - 1)];
    // A claimed entry is stored right after its claim.
    MainThreadTask* task = entry.exchange(nullptr, std::memory_order_acq_rel);
    while (!task) {
      std::this_thread::yield();
      task = entry.exchange(nullptr, std::memory_order_acq_rel);
    }
    task->Run(engine);
    delete task;
    ++ran;
    ++r;
    // Advanced only after the task has run, so its slot counts as occupied until then. Tasks
    // queued while it runs are picked up by the same loop.
    reader_.store(r, std::memory_order_release);
  }
  ResetWhenIdle();
  return ran;
}

void MainThreadTaskRing::ResetWhenIdle() {
  uint32_t r = reader_.load(std::memory_order_relaxed);
  // Only while no writer claimed an entry meanwhile; the reader follows (only this thread
  // advances it, writers compare with it and find the ring emptier than it is for a moment).
  if (writer_.compare_exchange_strong(r, 0, std::memory_order_acq_rel)) reader_.store(0, std::memory_order_release);
}

// ---- Deferred releases

void DeferredReleases::AddResource(platform::gpu::Unknown* object) {
  if (!object) return;
  std::lock_guard<std::mutex> hold(lock_);
  resources_.Add(object);
}

void DeferredReleases::AddTexture(platform::gpu::Unknown* object) {
  if (!object) return;
  std::lock_guard<std::mutex> hold(lock_);
  textures_.Add(object);
}

namespace {

void ReleaseList(AutoArray<platform::gpu::Unknown*>& list) {
  for (platform::gpu::Unknown* object : list) object->Release();
  const int count = list.Size();
  list.Resize(0);
  // Storage of 300 entries after 100 releases shrinks to 100; storage of 1000 after 600 stays,
  // being less than twice the count.
  if (list.MaxSize() > 2 * count && list.MaxSize() > 256) list.Realloc(count);
}

}  // namespace

void DeferredReleases::ReleaseAll(const char* caller) {
  // Only reports the overlap; it is the mutex below that makes the second caller wait.
  if (guard_.fetch_add(1, std::memory_order_acq_rel) != 0) LogMessage("MT safety broken in %s", caller);
  {
    std::lock_guard<std::mutex> hold(lock_);
    ReleaseList(resources_);
    ReleaseList(textures_);
  }
  guard_.fetch_sub(1, std::memory_order_acq_rel);
}

int DeferredReleases::Resources() const {
  std::lock_guard<std::mutex> hold(lock_);
  return resources_.Size();
}

int DeferredReleases::Textures() const {
  std::lock_guard<std::mutex> hold(lock_);
  return textures_.Size();
}
