/*
 * Builds the waits on top of the platform's wait calls. Wait and WaitForMany pack their arguments
 * into a WaitRequest, and DispatchWait hands it to the calling thread's object or, without one, to
 * PlainSystemWait, which writes the result index back into the request. The handle functions at
 * the end go straight to the platform, so no thread object sees those waits.
 */
#include "core/threads/blockers.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/thread_base.hpp"

namespace MultiThread {

BlockerSimpleBase::~BlockerSimpleBase() {
  delete handle_;
}

bool BlockerSimpleBase::Wait(int timeout) {
  return MultiThread::Wait(*this, timeout);
}

namespace {

int ValidEventType(int type) {
  if (type >= 0 && type <= 3) return type;
  LogMessage("EventBlocker: unknown event type %d, using an auto-reset event", type);
  return 0;
}

}  // namespace

// Bit 1 of the checked type selects manual reset and bit 0 the initial signal: type 3 gives (true,
// true), type 1 gives (false, true).
EventBlocker::EventBlocker(int type)
    : BlockerSimpleBase(new platform::Event(ValidEventType(type) >= 2, (ValidEventType(type) & 1) != 0)) {}

void EventBlocker::Set() {
  GetEvent().Set();
}

void EventBlocker::Reset() {
  GetEvent().Reset();
}

SemaphoreBlocker::SemaphoreBlocker(int maximum, int initial)
    : BlockerSimpleBase(new platform::Semaphore(initial == -1 ? maximum : initial, maximum)) {}

void SemaphoreBlocker::Release() {
  GetSemaphore().Release(1);
}

bool PlainSystemWait(WaitRequest& request, int timeout) {
  const uint32_t platformTimeout = ToPlatformTimeout(timeout);
  if (request.count == 1 && request.blockers && request.blockers[0]) {
    platform::Waitable* object = request.blockers[0]->GetWaitable();
    request.index = 1;
    if (!object) return true;
    return platform::Wait(*object, platformTimeout) != platform::WaitResult::Timeout;
  }
  // A single null entry also gets here, since the short path above needs a blocker. A refusal
  // returns true with index 0, because false would reach the caller of WaitForMany as a time-out
  // (-1).
  if (!request.blockers || request.count < 1 ||
      request.count > static_cast<int>(platform::kMaxWaitObjects)) {
    LogMessage("WaitForMany: %d blockers refused (1..%u)", request.count, platform::kMaxWaitObjects);
    request.index = 0;
    return true;
  }
  platform::Waitable* objects[platform::kMaxWaitObjects];
  for (int i = 0; i < request.count; ++i) {
    objects[i] = request.blockers[i] ? request.blockers[i]->GetWaitable() : nullptr;
  }
  const int result = platform::WaitForMultiple(objects, static_cast<uint32_t>(request.count),
                                               request.waitAll, platformTimeout);
  if (result == platform::kWaitTimeout) return false;
  // The platform counts from 0 and the request from 1, so result 2 becomes index 3. That leaves 0
  // free to mean a failed wait.
  request.index = result >= 0 ? (request.waitAll ? 1 : result + 1) : 0;
  return true;
}

namespace {

bool DispatchWait(WaitRequest& request, int timeout) {
  ThreadBase* current = GetCurrentThreadObject();
  return current ? current->Wait(request, timeout) : PlainSystemWait(request, timeout);
}

}  // namespace

bool Wait(IBlocker& blocker, int timeout) {
  IBlocker* list[1] = {&blocker};
  WaitRequest request{list, 1, false, 0};
  return DispatchWait(request, timeout);
}

int WaitForMany(IBlocker* const* blockers, int count, bool waitAll, int timeout) {
  WaitRequest request{blockers, count, waitAll, 0};
  if (!DispatchWait(request, timeout)) return -1;
  return request.index;
}

}  // namespace MultiThread

int WaitForHandles(platform::Waitable* const* holders, int count, int timeout) {
  if (!holders || count < 1 || count > MultiThread::kMaxWaitHandles) {
    LogMessage("WaitForHandles: %d handles refused (1..%d)", count, MultiThread::kMaxWaitHandles);
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (!holders[i]) return -1;
  }
  const int result = platform::WaitForMultiple(holders, static_cast<uint32_t>(count), false,
                                               ToPlatformTimeout(timeout));
  // Time-out and failure both end as -1 here, and the index stays 0-based, unlike that of
  // WaitForMany.
  return result >= 0 ? result : -1;
}

bool IsSignalled(platform::Waitable* holder) {
  return holder && platform::Wait(*holder, 0) == platform::WaitResult::Signalled;
}

bool ReleaseSemaphore(platform::Semaphore* holder, int count) {
  if (!holder) return true;
  return holder->Release(count);
}
