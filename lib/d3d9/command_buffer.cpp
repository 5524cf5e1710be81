/*
 * Carries recorded slots from the main thread to a replay and back again as free space. Publish
 * raises `written`, a wake brings the thread into ReplayPending, which raises `played`, and
 * ReleasePlayed then raises `released` up to the release limit. WaitForSpace drives that last step
 * until enough slots are free. The counters run on without being masked, so released <= played <=
 * written holds as signed differences, and a slot may be refilled only after `released` has passed
 * it. The arena applies the same scheme to bytes, with a position and a limit.
 */
#include "d3d9/command_buffer.hpp"

#include <cstdlib>
#include <thread>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/threads.hpp"

// ---- Arena

CommandArena::CommandArena() : base_(static_cast<uint8_t*>(std::malloc(kSize))) {}

CommandArena::~CommandArena() { std::free(base_); }

// The position advances even on a try that ends on the heap, so TakeSinceMark counts those bytes
// too; giving the same count back keeps position and limit in step.
uint8_t* CommandArena::Allocate(uint32_t n) {
  if (n == 0) return nullptr;
  if (base_ && n <= kSize) {
    for (;;) {
      const uint32_t old = position_.fetch_add(n, std::memory_order_acq_rel);
      const uint32_t end = old + n;
      // The block must end at or below the limit (the bytes before it were given back).
      if (static_cast<int32_t>(limit_.load(std::memory_order_acquire) - end) < 0) break;
      // With room below the limit, 16 bytes asked for at kSize - 8 would cross the end; the second
      // try starts at kSize + 8 and returns offset 8, so the request used up 32 bytes.
      const uint32_t offset = old & (kSize - 1);
      if (offset + n <= kSize) return base_ + offset;
      // It would wrap: the tail stays unused (it is given back with the rest) and the next
      // try starts at the ring's beginning.
    }
  }
  return static_cast<uint8_t*>(std::malloc(n));
}

void CommandArena::FreeBlock(void* p) {
  if (p && !Contains(p)) std::free(p);
}

void CommandArena::GiveBack(uint32_t bytes) {
  if (bytes == 0) return;
  givenBack_ += bytes;
  limit_.fetch_add(bytes, std::memory_order_acq_rel);
}

uint32_t CommandArena::TakeSinceMark() {
  const uint32_t position = position_.load(std::memory_order_acquire);
  // Unsigned subtraction stays right when the position wraps: mark 4294967290 and position 10 give
  // 16.
  const uint32_t taken = position - mark_;
  mark_ = position;
  return taken;
}

void CommandArena::Reset() {
  const uint32_t position = position_.load(std::memory_order_acquire);
  // limit - kSize is what came back since the last reset: position 1000 with limit kSize + 600
  // leaves 400 outstanding.
  const uint32_t outstanding = position - (limit_.load(std::memory_order_acquire) - kSize);
  givenBack_ += outstanding;
  // The mark moves back with the position, so that nothing counted before is counted again.
  mark_ -= position;
  position_.store(0, std::memory_order_release);
  limit_.store(kSize, std::memory_order_release);
}

// ---- Ring

template <class T, int N, int R>
WorkerThread<T, N, R>::WorkerThread() = default;

template <class T, int N, int R>
WorkerThread<T, N, R>::~WorkerThread() {
  StopThread();
}

template <class T, int N, int R>
void WorkerThread<T, N, R>::ResetCounters() {
  played_.store(0, std::memory_order_release);
  released_.store(0, std::memory_order_release);
  limit_.store(0, std::memory_order_release);
  written_.store(0, std::memory_order_release);
}

template <class T, int N, int R>
bool WorkerThread<T, N, R>::StartThread(const char* name, int kind) {
  if (thread_.IsValid()) return true;
  // Not the 64 KiB a Direct3D replay needs: the GL device translates a shader pair the first
  // time it draws with it, on the drawing thread, and the translator recurses deeply.
  thread_ = StartThreadWithFpu(kThreadStackBytes, &WorkerThread::ThreadMain, this, kind,
                               platform::ThreadPriority::BelowNormal, name, nullptr);
  if (!thread_.IsValid()) {
    ErrorMessage("Win32 Error: Cannot create MT object.");
    return false;
  }
  return true;
}

template <class T, int N, int R>
void WorkerThread<T, N, R>::StopThread() {
  if (!thread_.IsValid()) return;
  quitEvent_.Set();
  thread_.Join();
  thread_.Close();
}

template <class T, int N, int R>
uint32_t WorkerThread<T, N, R>::ThreadMain(void* self) {
  auto* ring = static_cast<WorkerThread*>(self);
  platform::Waitable* events[2] = {&ring->quitEvent_, &ring->workEvent_};
  for (;;) {
    const int which = platform::WaitForMultiple(events, 2, false, platform::INFINITE);
    // Index 1 is the work event; any other result, quit included, leaves the loop.
    if (which != 1) break;
    if (ring->ThreadReplays()) {
      ring->BeforeThreadReplay();
      ring->ReplayPending();
    }
    ring->AfterThreadReplay();
  }
  // What was published before the quit is still played.
  if (ring->ThreadReplays()) {
    ring->BeforeThreadReplay();
    ring->ReplayPending();
  }
  ring->AfterThreadReplay();
  ring->ThreadExit();
  return 0;
}

template <class T, int N, int R>
void WorkerThread<T, N, R>::Wake(bool now) {
  // A postponed wake only sets a flag, so several of them collapse into one event when
  // DeliverPendingWake runs.
  if (!now) {
    signalPending_ = 1;
    return;
  }
  signalPending_ = 0;
  workEvent_.Set();
}

template <class T, int N, int R>
void WorkerThread<T, N, R>::DeliverPendingWake() {
  if (signalPending_) Wake(true);
}

template <class T, int N, int R>
int WorkerThread<T, N, R>::ReplayPending() {
  bool expected = false;
  // Winning this flag makes the caller the sole writer of `played`, which is why the relaxed load
  // below is enough.
  if (!replaying_.compare_exchange_strong(expected, true, std::memory_order_acquire)) return 0;
  int count = 0;
  for (;;) {
    const int32_t played = played_.load(std::memory_order_relaxed);
    if (static_cast<int32_t>(written_.load(std::memory_order_acquire) - played) <= 0) break;
    T& slot = Slot(played);
    // An empty slot is not played but still counts, otherwise the ring would stop at it.
    if (slot.length > 0) Play(slot);
    // Sequentially consistent with the waiter's flag: either it sees this count or this
    // thread sees it waiting.
    played_.store(played + 1, std::memory_order_seq_cst);
    if (playedWaiter_.load(std::memory_order_seq_cst) &&
        static_cast<int32_t>(played + 1 - playedTarget_.load(std::memory_order_relaxed)) >= 0)
      playedEvent_.Set();
    ++count;
  }
  replaying_.store(false, std::memory_order_release);
  return count;
}

template <class T, int N, int R>
int WorkerThread<T, N, R>::ReleasePlayed(bool replayFirst) {
  if (replayFirst) ReplayPending();
  const int32_t released = released_.load(std::memory_order_relaxed);
  int32_t n = played_.load(std::memory_order_acquire) - released;
  if (n <= 0) return 0;
  // With released 10, played 14 and limit 12, slots 10 and 11 are released and 2 is returned; with
  // limit 10 the error path is taken.
  const int32_t cap = limit_.load(std::memory_order_acquire) - released;
  if (cap <= 0) {
    ErrorMessage("Internal error: Rendering command buffer to small");
    return -1;
  }
  if (n > cap) n = cap;
  for (int32_t i = 0; i < n; ++i) {
    Release(Slot(released + i));
    // Stored only after Release has finished with the slot, since this count lets the slot be
    // written again.
    released_.store(released + i + 1, std::memory_order_release);
  }
  return n;
}

template <class T, int N, int R>
void WorkerThread<T, N, R>::WaitForSpace(int n, bool replayFirst, int processors) {
  int failed = 0;
  platform::ThreadPriority lowered = platform::ThreadPriority::Normal;
  while (FreeSlots() < n) {
    const int releasedNow = ReleasePlayed(replayFirst);
    if (releasedNow < 0) break;
    if (releasedNow > 0) continue;
    ++failed;
    // A wake still held back would leave the thread asleep while this loop waits for it.
    DeliverPendingWake();
    const int32_t written = Written();
    if (!replayFirst && HasThread() && ThreadReplays() && static_cast<int32_t>(written - Played()) > 0) {
      // The slot whose release frees the n-th slot (at most the last one written).
      int32_t target = written - N + n;
      if (static_cast<int32_t>(target - written) > 0) target = written;
      playedTarget_.store(target, std::memory_order_relaxed);
      // The flag goes up before `played` is read again, so a slot finished in between is noticed
      // here or sets the event.
      playedWaiter_.store(true, std::memory_order_seq_cst);
      if (static_cast<int32_t>(played_.load(std::memory_order_seq_cst) - target) < 0) platform::Wait(playedEvent_, 1);
      playedWaiter_.store(false, std::memory_order_relaxed);
    } else {
      std::this_thread::yield();
    }
    Idle();
    // `failed` counts every fruitless try of the call and is not cleared by progress. Priority
    // drops at 1000, then again at 201000 with several processors or 21000 with one.
    if (failed == 1000) {
      lowered = platform::ThreadPriority::Lowest;
      platform::SetCurrentThreadPriority(lowered);
    } else if (failed == 1000 + (processors > 1 ? 200000 : 20000)) {
      lowered = platform::ThreadPriority::Idle;
      platform::SetCurrentThreadPriority(lowered);
    }
  }
  if (lowered != platform::ThreadPriority::Normal) platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
}

// The member bodies exist only here and the header declares this instance extern, so another slot
// type or size needs its own line.
template class WorkerThread<RenderCBToPlay, 8192, 3>;
