#pragma once

// The command ring between the recording threads and the thread that replays their commands
// on the device.
//
// - CommandArena: an 8 MiB byte ring that slot data is taken from by any recording thread
//   (one atomic add). Blocks are given back by count, in the order they were taken: the
//   limit a block must end below rises by the bytes a released slot gives back. A block that
//   would cross the limit, or is larger than the ring, comes from the heap instead.
// - RenderCBToPlay: one slot of the ring: the command bytes, the arena bytes its release gives
//   back, the pass it replays for and the segments of its recording.
// - WorkerThread<T, N, R>: N slots addressed by 32-bit counters masked with N - 1, the R
//   reader counters (played, released, release limit) and the writer's (written), the arena
//   and the replaying thread with its quit and work events.
//
// Threads: the main thread writes `written` and the release limit and releases played slots;
// recording jobs fill the slots the main thread reserved for them (before it publishes them);
// the replaying thread (the "Render" thread, or the main thread itself in threaded-rendering
// setting 1) only advances `played`. Every counter is stored with release order after its
// slot work and read with acquire order; differences are taken in signed 32-bit arithmetic.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

class CommandArena {
public:
  static constexpr uint32_t kSize = 8u << 20;
  static_assert((kSize & (kSize - 1)) == 0, "the arena is a power of two");

  CommandArena();
  ~CommandArena();
  CommandArena(const CommandArena&) = delete;
  CommandArena& operator=(const CommandArena&) = delete;

  // n bytes from the ring (any thread), or from the heap when the ring has no room; null for 0.
  uint8_t* Allocate(uint32_t n);
  bool Contains(const void* p) const { return p >= base_ && p < base_ + kSize; }
  // A heap block goes back to the heap; arena blocks are given back by count (GiveBack).
  void FreeBlock(void* p);
  // Main thread: the oldest `bytes` of the ring may be taken again.
  void GiveBack(uint32_t bytes);
  // Main thread: bytes taken since the mark; TakeSinceMark also moves the mark to the position.
  uint32_t SinceMark() const { return position_.load(std::memory_order_acquire) - mark_; }
  uint32_t TakeSinceMark();
  // Main thread, nothing recorded outstanding: position 0, limit = size; the bytes still out
  // count as given back.
  void Reset();
  uint32_t Position() const { return position_.load(std::memory_order_acquire); }
  uint32_t Limit() const { return limit_.load(std::memory_order_acquire); }
  uint32_t GivenBack() const { return givenBack_; }

private:
  uint8_t* base_;
  std::atomic<uint32_t> position_{0};
  std::atomic<uint32_t> limit_{kSize};
  uint32_t givenBack_ = 0;
  uint32_t mark_ = 0;
};

struct RenderCBToPlay {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t arenaBytes = 0;
  // -1 replays every segment, else only those whose mask has this bit.
  int32_t passIndex = -1;
  // Recorded for reuse: replayed without giving up references, its data kept on release.
  uint8_t keep = 0;
  AutoArray<uint32_t> segments;
};

// The ring and its replaying thread. The owner derives, replays one slot in Play and releases
// one in Release.
template <class T, int N, int R>
class WorkerThread {
public:
  static constexpr int kSlots = N;
  static_assert((N & (N - 1)) == 0 && R == 3, "N slots (a power of two), three reader counters");

  // Fatal "Win32 Error: Cannot create MT object." when the events cannot be made.
  WorkerThread();
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  T& Slot(int32_t counter) { return slots_[counter & (N - 1)]; }
  const T& Slot(int32_t counter) const { return slots_[counter & (N - 1)]; }
  int32_t Played() const { return played_.load(std::memory_order_acquire); }
  int32_t Released() const { return released_.load(std::memory_order_acquire); }
  int32_t ReleaseLimit() const { return limit_.load(std::memory_order_acquire); }
  int32_t Written() const { return written_.load(std::memory_order_acquire); }
  // Main thread: publishes slots up to `written` (after the slots are filled).
  void Publish(int32_t written) { written_.store(written, std::memory_order_release); }
  void SetReleaseLimit(int32_t limit) { limit_.store(limit, std::memory_order_release); }
  // Main thread, with the ring empty: every counter back to 0.
  void ResetCounters();
  // Slots free for writing.
  int32_t FreeSlots() const { return Released() - Written() + N; }
  bool Drained() const { return Played() == Written(); }
  CommandArena& Arena() { return arena_; }

  // The replaying thread's stack: it runs whole engine methods (post-processing, 2-D drawing)
  // and the device's shader translation.
  static constexpr size_t kThreadStackBytes = 8u << 20;
  // The replaying thread: "Render" (kThreadStackBytes of stack, thread kind 2, below normal
  // priority).
  bool StartThread(const char* name, int kind);
  // Quit, wait for the thread (it replays what is published first), close it.
  void StopThread();
  bool HasThread() const { return thread_.IsValid(); }
  // Whether the thread replays when woken (threaded-rendering setting 2; with 1 the main
  // thread replays itself).
  void SetThreadReplays(bool on) { threadReplays_.store(on, std::memory_order_release); }
  bool ThreadReplays() const { return threadReplays_.load(std::memory_order_acquire); }
  // Wakes the thread now, or leaves a pending wake for the next one.
  void Wake(bool now);
  void DeliverPendingWake();

  // Plays every published slot (one thread at a time: a second caller plays nothing); the
  // slots played.
  int ReplayPending();
  // Main thread: the played slots up to the release limit released, in order (with the main
  // thread replaying first when the thread does not); the count. Fatal "Internal error:
  // Rendering command buffer to small" (-1) when played slots wait behind an unmoved limit.
  int ReleasePlayed(bool replayFirst);
  // Main thread: waits until `n` slots are free, releasing played ones meanwhile (gives up
  // after the fatal error of ReleasePlayed).
  // While the replaying thread plays the slots it waits for, the caller sleeps (woken when the
  // slot that frees enough room has played, after a millisecond at most) instead of taking
  // a processor from the thread and the device's own workers.
  void WaitForSpace(int n, bool replayFirst, int processors);

protected:
  virtual void Play(T& slot) = 0;
  virtual void Release(T& slot) = 0;
  // Called between two failed tries of WaitForSpace.
  virtual void Idle() {}
  // The thread's hooks around each wake's replay (the device's context follows the replaying
  // thread where the device is bound to one thread).
  virtual void BeforeThreadReplay() {}
  virtual void AfterThreadReplay() {}
  // The thread's last call before it ends.
  virtual void ThreadExit() {}

private:
  static uint32_t ThreadMain(void* self);

  T slots_[N];
  std::atomic<int32_t> played_{0};
  std::atomic<int32_t> released_{0};
  std::atomic<int32_t> limit_{0};
  std::atomic<int32_t> written_{0};
  CommandArena arena_;
  platform::Event quitEvent_{false, false};
  platform::Event workEvent_{false, false};
  platform::Thread thread_;
  std::atomic<bool> threadReplays_{true};
  std::atomic<bool> replaying_{false};
  // A producer sleeping in WaitForSpace until `played` reaches playedTarget_: the replaying
  // thread sets playedEvent_ when it plays that slot.
  std::atomic<bool> playedWaiter_{false};
  std::atomic<int32_t> playedTarget_{0};
  platform::Event playedEvent_{false, false};
  uint8_t signalPending_ = 0;
};

extern template class WorkerThread<RenderCBToPlay, 8192, 3>;
using RenderCommandRing = WorkerThread<RenderCBToPlay, 8192, 3>;
