/*
 * Starts threads that belong to an object and runs them through a chain of hooks.
 * ThreadBase::Start creates the thread suspended on ThreadHookEntry, records its handle and id,
 * then lets it run; the entry calls the newest hook under the chain's lock, and the start-up hook
 * releases that lock, stores the object in a thread-local slot and calls Init, Run and Done. The
 * slot is how GetCurrentThreadObject later finds the object, which the destructor and IsRunning
 * rely on.
 */
#include "core/threads/thread_base.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/threads.hpp"

namespace MultiThread {

namespace {

// The hook chain, newest first. The lock is never destroyed: threads may start or end while
// exit-time destructors run.
struct HookChain {
  platform::CriticalSection lock;
  ThreadHook* first = nullptr;  // guarded by lock
};

HookChain& Chain() {
  static HookChain* chain = new HookChain;
  return *chain;
}

// Whether the calling thread holds the chain's lock from the hook entry.
thread_local bool tHoldsHookLock = false;

// The CurrentThreadObject slot, allocated before any other thread global.
struct CurrentThreadObjectSlot {
  uint32_t index;
  CurrentThreadObjectSlot() : index(platform::TlsAlloc()) {
    if (index == platform::kTlsInvalidIndex) throw TlsBaseExceptionEnum(TlsBaseException);
  }
  ~CurrentThreadObjectSlot() { platform::TlsFree(index); }
};

__attribute__((init_priority(110))) CurrentThreadObjectSlot GCurrentThreadObject;

// The system's start hook, registered right after the slot exists.
struct StartupHookRegistration {
  ThreadBase_StartupClass hook;
  StartupHookRegistration() { RegisterThreadHook(&hook); }
};

// Built after the slot and so destroyed before it: the hook leaves the chain while the slot is
// still allocated.
__attribute__((init_priority(111))) StartupHookRegistration GStartupHook;

// The object's class name without namespaces, for the thread name.
std::string ClassName(const ThreadBase& object) {
  // typeid gives the most derived class, so an object of class A::B::Worker names its thread
  // "Worker". If demangling fails, the mangled name is used.
  const char* mangled = typeid(object).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

platform::ThreadPriority ThreadPriorityForClass(int priorityClass) {
  using P = platform::ThreadPriority;
  switch (priorityClass) {
    case PriorityIdle: return P::Idle;
    case PriorityBelowNormal: return P::BelowNormal;
    case PriorityNormal: return P::Normal;
    case PriorityAboveNormal: return P::AboveNormal;
    case PriorityHighest: return P::Highest;
    case PriorityTimeCritical: return P::TimeCritical;
    default: return P::Normal;
  }
}

bool ThreadBase_InfoStruct::Wait(int timeout) {
  if (!thread_.IsValid()) return true;
  // The qualified name is needed: a plain Wait would find this class's own member instead of the
  // free function.
  return MultiThread::Wait(*this, timeout);
}

platform::Waitable* ThreadBase_InfoStruct::GetWaitable() {
  return thread_.IsValid() ? &thread_ : nullptr;
}

ThreadBase::ThreadBase(int priorityClass, size_t stackSize)
    : priorityClass_(priorityClass), stackSize_(stackSize) {}

ThreadBase::~ThreadBase() {
  // A thread may destroy its own object, for which IsRunning would still be true; only other
  // threads are stopped here.
  if (GetCurrentThreadObject() != this && info_.thread_.IsRunning()) {
    ReportMessage("Critical:Destroying running thread! Application aborted.");
    std::abort();
  }
  info_.thread_.Close();
}

bool ThreadBase::Start(bool startSuspended) {
  startLock_.TryLock(-1);
  bool started = false;
  if (!info_.thread_.IsRunning()) {
    // Drops the handle of a thread that has ended, so the same object can be started again.
    info_.thread_.Close();
    info_.threadId_ = 0;
    const std::string name = ClassName(*this);
    uint32_t id = 0;
    platform::Thread thread =
        StartThreadWithFpu(stackSize_, &ThreadHookEntry, this, 0,
                           ThreadPriorityForClass(priorityClass_), name.c_str(), &id, true);
    if (thread.IsValid()) {
      info_.thread_ = std::move(thread);
      info_.threadId_ = id;
      // Resumed only after handle and id are stored, so Init and Run can already read them through
      // Info().
      if (!startSuspended) info_.thread_.Resume();
      started = true;
    }
  }
  startLock_.Unlock();
  return started;
}

int ThreadBase::Resume() {
  return info_.thread_.IsValid() ? info_.thread_.Resume() : -1;
}

void ThreadBase::SetPriority(int priorityClass) {
  if (priorityClass == priorityClass_) return;
  priorityClass_ = priorityClass;
  if (info_.thread_.IsValid()) info_.thread_.SetPriority(ThreadPriorityForClass(priorityClass));
}

bool ThreadBase::IsRunning() {
  if (GetCurrentThreadObject() == this) return true;
  return info_.thread_.IsRunning();
}

ThreadHook::~ThreadHook() {
  UnregisterThreadHook(this);
}

bool RegisterThreadHook(ThreadHook* hook) {
  if (!hook) return false;
  HookChain& chain = Chain();
  platform::ScopedCriticalSection lock(chain.lock);
  // Linking a hook a second time would make the chain loop back on itself.
  if (hook->registered_) return false;
  hook->next_ = chain.first;
  hook->registered_ = true;
  chain.first = hook;
  return true;
}

bool UnregisterThreadHook(ThreadHook* hook) {
  if (!hook) return false;
  HookChain& chain = Chain();
  platform::ScopedCriticalSection lock(chain.lock);
  // Walking the links rather than the hooks lets the first hook be removed in the same way as a
  // later one.
  for (ThreadHook** link = &chain.first; *link; link = &(*link)->next_) {
    if (*link == hook) {
      *link = hook->next_;
      hook->next_ = nullptr;
      hook->registered_ = false;
      return true;
    }
  }
  return false;
}

void LeaveThreadHookLock() {
  if (!tHoldsHookLock) return;
  tHoldsHookLock = false;
  Chain().lock.Leave();
}

uint32_t ThreadHookEntry(void* argument) {
  auto* object = static_cast<ThreadBase*>(argument);
  HookChain& chain = Chain();
  // Held while the hook is looked up and entered, so another thread cannot unregister it in
  // between.
  chain.lock.Enter();
  tHoldsHookLock = true;
  int result = -1;
  if (chain.first) {
    result = chain.first->Run(object);
  } else {
    LogMessage("Thread object started without a start hook");
  }
  // Covers a hook that returned without leaving the lock, and the case without a hook; otherwise
  // it does nothing.
  LeaveThreadHookLock();
  return static_cast<uint32_t>(result);
}

int ThreadBase_StartupClass::Run(ThreadBase* object) {
  if (GetCurrentThreadObject()) return -1;
  // Left before Init and Run, or no other thread object could start and no hook could be
  // registered until this thread ended.
  LeaveThreadHookLock();
  SetThreadName(0xFFFFFFFFu, ClassName(*object).c_str());
  platform::TlsSet(GCurrentThreadObject.index, object);
  const bool ok = object->Init();
  const int result = ok ? object->Run() : -1;
  // The object is not touched after this call, neither here nor in the hook entry.
  object->Done(!ok);
  return result;
}

ThreadBase* GetCurrentThreadObject() {
  return static_cast<ThreadBase*>(platform::TlsGet(GCurrentThreadObject.index));
}

}  // namespace MultiThread
