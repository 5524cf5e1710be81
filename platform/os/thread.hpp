#pragma once

// Threads, thread-local storage slots, floating-point modes and processor figures.
//
// A thread started here inherits its creator's floating-point modes (MXCSR and the x87 control
// word, captured in Start) before its entry function runs, so every thread computes with the
// same rounding, denormal and exception rules. A thread object is a handle: it can be waited on
// (signalled when the entry function has returned), duplicated, and dropped while the thread
// runs on (the thread then keeps its own state alive until it ends).
//
// Failures: Start returns false (and logs) when the system cannot create the thread or the
// object already holds a running one. Priorities are best effort: Linux lets an ordinary user
// only lower a thread's priority, so refused changes are ignored. TLS calls return false or the
// invalid index; nothing throws.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/os/sync.hpp"

namespace platform {

// The entry function of a thread; its result is the thread's exit code.
using ThreadEntry = uint32_t (*)(void* argument);

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

struct ThreadOptions {
  size_t stackSize = 0;                              // bytes; 0 = the system default
  const char* name = nullptr;                        // shown by debuggers; cut to 15 characters
  ThreadPriority priority = ThreadPriority::Normal;  // best effort
  bool createSuspended = false;                      // the entry waits for Resume
};

namespace detail {
struct ThreadCore;
}

// Handle of one thread. Not thread-safe itself: one handle is used by one thread at a time
// (duplicate it for others); the thread it names may be waited on from any thread.
class Thread final : public Waitable {
public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  // Dropping the handle does not stop the thread.
  ~Thread() override;

  // Starts the entry on a new thread. Refused while this handle names a running thread; a
  // handle of a finished thread is replaced. Returns once the thread exists (and, unless
  // suspended, may already be running).
  bool Start(ThreadEntry entry, void* argument, const ThreadOptions& options = {});
  // Lets a thread started suspended run. Returns the suspend count before the call (1 when it
  // was suspended, 0 when it was running already) or -1 without a thread.
  int Resume();
  // Another handle of the same thread.
  Thread Duplicate() const;
  // Drops the handle (the thread runs on).
  void Close();

  bool IsValid() const { return core_ != nullptr; }
  // True while the handle names a thread whose entry has not returned.
  bool IsRunning() const;
  // Waits for the entry to return: true when it has (within the time-out).
  bool Join(uint32_t timeoutMs = INFINITE);
  // False while the thread runs or without a thread.
  bool GetExitCode(uint32_t& exitCode) const;
  // Kernel thread id; 0 without a thread.
  uint32_t Id() const;
  // Best effort; the value is kept even when the system refuses it.
  void SetPriority(ThreadPriority priority);
  ThreadPriority Priority() const;

protected:
  bool IsSignalledLocked() const override { return false; }
  void AcquireLocked() override {}
  Waitable* Target() override;

private:
  explicit Thread(std::shared_ptr<detail::ThreadCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::ThreadCore> core_;
};

// Kernel id of the calling thread (never 0).
uint32_t CurrentThreadId();
// Best effort priority of the calling thread.
void SetCurrentThreadPriority(ThreadPriority priority);
// Names the calling thread (cut to 15 characters).
void SetCurrentThreadName(const char* name);

// Number of processors the process may run on (bits of its affinity mask); 0 when unknown.
uint32_t ProcessorCountFromAffinity();
// The process affinity mask for the first 64 processors; 0 when it cannot be read.
uint64_t GetAffinityMask();

// Sleeps at least the given milliseconds; 0 gives up the rest of the time slice.
void SleepMs(uint32_t milliseconds);
void YieldThread();

// The SSE control and status register of the calling thread.
uint32_t GetFpuState();
void SetFpuState(uint32_t mxcsr);

// Thread-local storage slots: each slot holds one pointer per thread, null at first.
constexpr uint32_t kTlsInvalidIndex = 0xFFFFFFFFu;
// kTlsInvalidIndex when the system has no slot left.
uint32_t TlsAlloc();
bool TlsFree(uint32_t index);
bool TlsSet(uint32_t index, void* value);
// Null for a slot that is not allocated.
void* TlsGet(uint32_t index);

}  // namespace platform
