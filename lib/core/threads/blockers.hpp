#pragma once

// Waitable blockers (events, semaphores, threads) and the waits over them.
//
// A blocker owns one waitable object of the platform layer. Waits made by a thread that was
// started through MultiThread::ThreadBase go through that thread object's virtual Wait, so a
// thread class can watch or wrap every wait it makes; other threads use the plain wait.
// Time-outs are milliseconds; a negative time-out waits forever.
//
// Blockers may be shared between threads freely; a blocker must outlive every wait on it.
// Nothing here throws.

#include <cstdint>

#include "platform/os/sync.hpp"

namespace MultiThread {

class IBlocker {
public:
  // Waits for the blocker and takes its signal; false on time-out.
  virtual bool Wait(int timeout) = 0;
  // Gives the blocker's resource back (a semaphore count); nothing for other kinds.
  virtual void Release() = 0;
  virtual ~IBlocker() = default;
  // The waitable object behind the blocker; null when there is nothing to wait on.
  virtual platform::Waitable* GetWaitable() = 0;
};

// A blocker over one owned platform object, destroyed with the blocker.
class BlockerSimpleBase : public IBlocker {
public:
  ~BlockerSimpleBase() override;
  BlockerSimpleBase(const BlockerSimpleBase&) = delete;
  BlockerSimpleBase& operator=(const BlockerSimpleBase&) = delete;

  bool Wait(int timeout) override;
  platform::Waitable* GetWaitable() override { return handle_; }

protected:
  explicit BlockerSimpleBase(platform::Waitable* handle) : handle_(handle) {}
  platform::Waitable* handle_;
};

// An event. Type 0 auto-reset and not signalled, 1 auto-reset and signalled, 2 manual-reset
// and not signalled, 3 manual-reset and signalled; other types are logged and taken as 0.
class EventBlocker final : public BlockerSimpleBase {
public:
  explicit EventBlocker(int type = 0);

  void Release() override {}
  void Set();
  void Reset();
  platform::Event& GetEvent() { return *static_cast<platform::Event*>(handle_); }
};

// A counting semaphore; an initial count of -1 means the maximum.
class SemaphoreBlocker final : public BlockerSimpleBase {
public:
  explicit SemaphoreBlocker(int maximum, int initial = -1);

  // Adds one count (refused, and logged by the platform, at the maximum).
  void Release() override;
  platform::Semaphore& GetSemaphore() { return *static_cast<platform::Semaphore*>(handle_); }
};

// One wait as handed to a thread object's virtual Wait. `index` is the result of a wait for
// several blockers: the 1-based index of the signalled one (1 when waiting for all), 0 when
// the system wait failed.
struct WaitRequest {
  IBlocker* const* blockers;
  int count;
  bool waitAll;
  int index;
};

// The plain system wait: for one blocker true unless it timed out (a blocker without an
// object counts as signalled); for several, false on time-out, otherwise true with `index`
// set.
bool PlainSystemWait(WaitRequest& request, int timeout);

// Waits for one blocker through the calling thread's thread object, when it has one.
bool Wait(IBlocker& blocker, int timeout);
// The 1-based index of the signalled blocker (1 when waiting for all), 0 when the wait failed,
// -1 on time-out.
int WaitForMany(IBlocker* const* blockers, int count, bool waitAll, int timeout);

// Most handles WaitForHandles accepts.
constexpr int kMaxWaitHandles = 32;

}  // namespace MultiThread

// Waits for any of up to 32 objects (negative time-out = forever): the 0-based index of the
// signalled one, -1 on time-out or failure, and -1 at once when any entry is null.
int WaitForHandles(platform::Waitable* const* holders, int count, int timeout);
// A holder exists and a wait on it with time-out 0 succeeds (taking its signal).
bool IsSignalled(platform::Waitable* holder);
// Adds count to the semaphore; true when there is no semaphore.
bool ReleaseSemaphore(platform::Semaphore* holder, int count);

// A time-out in the platform's form: negative means forever.
inline uint32_t ToPlatformTimeout(int timeout) {
  return timeout < 0 ? platform::INFINITE : static_cast<uint32_t>(timeout);
}
