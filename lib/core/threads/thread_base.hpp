#pragma once

// Thread objects: MultiThread::ThreadBase and the start hooks every such thread runs through.
//
// A ThreadBase thread starts in the hook entry, which hands the object to the newest
// registered ThreadHook; the system's one hook (ThreadBase_StartupClass) names the thread,
// stores the object in the CurrentThreadObject slot and runs Init, Run and Done. Waits made on
// such a thread go through the object's virtual Wait (blockers.hpp).
//
// Lifetime: an owner stops and waits for its thread before destroying the object; destroying
// the object of a running thread from another thread is a fatal error (reported, then the
// process is aborted).
//
// The one exception the system throws: TlsBaseExceptionEnum, when no thread-local storage slot
// can be allocated for CurrentThreadObject at start-up.

#include <cstddef>
#include <cstdint>

#include "core/threads/blockers.hpp"
#include "core/threads/thread_owner_lock.hpp"
#include "platform/os/thread.hpp"

namespace TollanLibs {

// Interface query of the object models of the libraries: null unless a class answers.
class IMultiInterface {
public:
  virtual void* GetInterface(int interfaceId) { return nullptr; }
  virtual ~IMultiInterface() = default;
};

}  // namespace TollanLibs

namespace MultiThread {

enum TlsBaseExceptionEnum { TlsBaseException = 0 };

class IRunnable {
public:
  virtual void* GetRunnableInterface(int interfaceId) { return nullptr; }
  virtual ~IRunnable() = default;
  virtual int Run() = 0;
};

// Priority classes of thread objects.
enum ThreadPriorityClass {
  PriorityIdle = 0,
  PriorityBelowNormal = 1,
  PriorityNormal = 2,
  PriorityAboveNormal = 3,
  PriorityHighest = 4,
  PriorityTimeCritical = 5,
};
// Any value outside 0..5 is normal.
platform::ThreadPriority ThreadPriorityForClass(int priorityClass);

// The blocker over a thread object's thread: signalled when the thread has ended.
class ThreadBase_InfoStruct : public IBlocker {
public:
  ThreadBase_InfoStruct() = default;
  ThreadBase_InfoStruct(const ThreadBase_InfoStruct&) = delete;
  ThreadBase_InfoStruct& operator=(const ThreadBase_InfoStruct&) = delete;

  // True without a thread, or when the thread has ended within the time-out.
  bool Wait(int timeout) override;
  void Release() override {}
  platform::Waitable* GetWaitable() override;

  virtual uint32_t GetThreadId() const { return threadId_; }
  virtual platform::Thread& GetThreadHandle() { return thread_; }

private:
  friend class ThreadBase;
  platform::Thread thread_;
  uint32_t threadId_ = 0;
};

class ThreadBase : public IRunnable, public TollanLibs::IMultiInterface {
public:
  explicit ThreadBase(int priorityClass = PriorityNormal, size_t stackSize = 0);
  // Fatal when the thread still runs and this is not the calling thread's own object.
  ~ThreadBase() override;
  ThreadBase(const ThreadBase&) = delete;
  ThreadBase& operator=(const ThreadBase&) = delete;

  int Run() override = 0;
  // Runs on the new thread before Run; false skips Run (the thread ends with -1).
  virtual bool Init() { return true; }
  // Runs on the thread last; initFailed tells that Init returned false.
  virtual void Done(bool initFailed) {}
  virtual ThreadBase* GetThreadBase() { return this; }
  // Every wait of this object's thread (blockers.hpp) arrives here; the default is the plain
  // system wait. Called on the object's own thread only.
  virtual bool Wait(WaitRequest& request, int timeout) { return PlainSystemWait(request, timeout); }

  // Creates the thread unless it is running already (false then).
  bool Start(bool startSuspended = false);
  // The suspend count before the call, -1 without a thread.
  int Resume();
  void SetPriority(int priorityClass);
  int GetPriority() const { return priorityClass_; }
  // Always true when asked from the thread itself.
  bool IsRunning();

  ThreadBase_InfoStruct& Info() { return info_; }
  uint32_t GetThreadId() const { return info_.GetThreadId(); }

private:
  ThreadBase_InfoStruct info_;
  ThreadOwnerLock startLock_;
  int priorityClass_;
  size_t stackSize_;  // bytes; 0 = the system default
};

// A start hook: the newest registered hook runs every new ThreadBase thread.
class ThreadHook {
public:
  ThreadHook() = default;
  // Unregisters the hook.
  virtual ~ThreadHook();
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;

  // Runs the thread object on its new thread; the result is the thread's exit code. Entered
  // with the hook chain's lock held: call LeaveThreadHookLock once the hook's data is read.
  virtual int Run(ThreadBase* object) = 0;

private:
  friend bool RegisterThreadHook(ThreadHook* hook);
  friend bool UnregisterThreadHook(ThreadHook* hook);
  friend uint32_t ThreadHookEntry(void* argument);
  ThreadHook* next_ = nullptr;
  bool registered_ = false;
};

// The system's hook: names the thread, sets CurrentThreadObject, runs Init, Run and Done.
class ThreadBase_StartupClass final : public ThreadHook {
public:
  int Run(ThreadBase* object) override;
};

// False when the hook is in a chain already.
bool RegisterThreadHook(ThreadHook* hook);
// Whether it was found and removed.
bool UnregisterThreadHook(ThreadHook* hook);
// Leaves the hook chain's lock when the calling thread holds it from the hook entry.
void LeaveThreadHookLock();
// The routine of every ThreadBase thread.
uint32_t ThreadHookEntry(void* argument);

// The thread object of the calling thread; null on threads not started through ThreadBase.
ThreadBase* GetCurrentThreadObject();

}  // namespace MultiThread
