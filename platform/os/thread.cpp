#include "platform/os/thread.hpp"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/os/os_log.hpp"

namespace platform {
namespace detail {

// The state of one thread, shared by its handles and by the thread itself, so it stays valid
// when every handle is dropped while the thread runs.
struct ThreadCore final : Waitable {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  uint32_t mxcsr = 0;     // the creator's SSE modes
  uint16_t x87Control = 0;  // the creator's x87 control word
  char name[16] = {};
  std::atomic<int> priority{int(ThreadPriority::Normal)};

  // Start hand-over: the creator waits until the thread has published its id; a suspended
  // thread waits here until Resume.
  std::mutex startLock;
  std::condition_variable startChanged;
  uint32_t tid = 0;       // guarded by startLock
  int suspendCount = 0;   // guarded by startLock

  bool finished = false;  // guarded by StateLock
  uint32_t exitCode = 0;  // guarded by StateLock

  using Waitable::StateLock;
  using Waitable::WakeWaitersLocked;

protected:
  bool IsSignalledLocked() const override { return finished; }
  void AcquireLocked() override {}
};

}  // namespace detail

namespace {

using detail::ThreadCore;

// Nice values for the priorities. Linux lets an unprivileged thread raise its nice value but
// not lower it again, so anything above Normal usually fails and is ignored.
int NiceFor(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Idle: return 19;
    case ThreadPriority::Lowest: return 10;
    case ThreadPriority::BelowNormal: return 5;
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::AboveNormal: return -5;
    case ThreadPriority::Highest: return -10;
    case ThreadPriority::TimeCritical: return -20;
  }
  return 0;
}

void ApplyPriority(uint32_t tid, ThreadPriority priority) {
  // On Linux PRIO_PROCESS with a thread id changes that one thread.
  setpriority(PRIO_PROCESS, id_t(tid), NiceFor(priority));
}

uint16_t GetX87Control() {
  uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

void SetX87Control(uint16_t control) {
  asm volatile("fldcw %0" : : "m"(control));
}

// Threads of a sanitizer build need far more stack than the small sizes workers ask for.
size_t EffectiveStackSize(size_t requested) {
  if (requested == 0) return 0;
#if defined(__SANITIZE_ADDRESS__)
  requested = std::max<size_t>(requested * 4, size_t(1) << 20);
#endif
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  size_t size = std::max<size_t>(requested, PTHREAD_STACK_MIN);
  return (size + page - 1) / page * page;
}

void* ThreadTrampoline(void* argument) {
  auto* holder = static_cast<std::shared_ptr<ThreadCore>*>(argument);
  std::shared_ptr<ThreadCore> core = std::move(*holder);
  delete holder;

  SetX87Control(core->x87Control);
  SetFpuState(core->mxcsr);
  if (core->name[0]) pthread_setname_np(pthread_self(), core->name);
  const uint32_t tid = CurrentThreadId();
  ApplyPriority(tid, ThreadPriority(core->priority.load()));
  {
    std::unique_lock<std::mutex> lock(core->startLock);
    core->tid = tid;
    core->startChanged.notify_all();
    core->startChanged.wait(lock, [&] { return core->suspendCount == 0; });
  }

  const uint32_t exitCode = core->entry(core->argument);

  std::lock_guard<std::mutex> lock(ThreadCore::StateLock());
  core->exitCode = exitCode;
  core->finished = true;
  core->WakeWaitersLocked();
  return nullptr;
}

// Allocation flags of the TLS slots, so calls with an index we never handed out are refused
// instead of reaching the C library.
constexpr uint32_t kTlsSlots = PTHREAD_KEYS_MAX;
std::atomic<bool> g_tlsAllocated[kTlsSlots];

bool ValidTlsIndex(uint32_t index, const char* what) {
  if (index < kTlsSlots && g_tlsAllocated[index].load(std::memory_order_acquire)) return true;
  OsLog("%s: TLS index %u is not allocated", what, index);
  return false;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept : Waitable(), core_(std::move(other.core_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  core_ = std::move(other.core_);
  return *this;
}

Thread::~Thread() = default;

bool Thread::Start(ThreadEntry entry, void* argument, const ThreadOptions& options) {
  if (!entry) {
    OsLog("Thread start refused: no entry function");
    return false;
  }
  if (IsRunning()) {
    OsLog("Thread start refused: the handle names a running thread (id %u)", Id());
    return false;
  }
  auto core = std::make_shared<ThreadCore>();
  core->entry = entry;
  core->argument = argument;
  core->mxcsr = GetFpuState();
  core->x87Control = GetX87Control();
  if (options.name) std::strncpy(core->name, options.name, sizeof(core->name) - 1);
  core->priority = int(options.priority);
  core->suspendCount = options.createSuspended ? 1 : 0;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nobody joins: waits use the finished flag, and the thread frees its own resources.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  const size_t stackSize = EffectiveStackSize(options.stackSize);
  if (stackSize) pthread_attr_setstacksize(&attributes, stackSize);

  auto* holder = new std::shared_ptr<ThreadCore>(core);
  pthread_t handle;
  const int error = pthread_create(&handle, &attributes, &ThreadTrampoline, holder);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete holder;
    OsLog("Cannot create thread \"%s\" (stack %zu B): %s", core->name, stackSize,
          std::strerror(error));
    return false;
  }
  {
    std::unique_lock<std::mutex> lock(core->startLock);
    core->startChanged.wait(lock, [&] { return core->tid != 0; });
  }
  core_ = std::move(core);
  return true;
}

int Thread::Resume() {
  if (!core_) return -1;
  std::lock_guard<std::mutex> lock(core_->startLock);
  const int previous = core_->suspendCount;
  if (previous > 0 && --core_->suspendCount == 0) core_->startChanged.notify_all();
  return previous;
}

Thread Thread::Duplicate() const {
  return Thread(core_);
}

void Thread::Close() {
  core_.reset();
}

bool Thread::IsRunning() const {
  if (!core_) return false;
  std::lock_guard<std::mutex> lock(StateLock());
  return !core_->finished;
}

bool Thread::Join(uint32_t timeoutMs) {
  if (!core_) return false;
  return Wait(*this, timeoutMs) == WaitResult::Signalled;
}

bool Thread::GetExitCode(uint32_t& exitCode) const {
  if (!core_) return false;
  std::lock_guard<std::mutex> lock(StateLock());
  if (!core_->finished) return false;
  exitCode = core_->exitCode;
  return true;
}

uint32_t Thread::Id() const {
  if (!core_) return 0;
  std::lock_guard<std::mutex> lock(core_->startLock);
  return core_->tid;
}

void Thread::SetPriority(ThreadPriority priority) {
  if (!core_) return;
  core_->priority = int(priority);
  if (IsRunning()) ApplyPriority(Id(), priority);
}

ThreadPriority Thread::Priority() const {
  return core_ ? ThreadPriority(core_->priority.load()) : ThreadPriority::Normal;
}

Waitable* Thread::Target() {
  return core_.get();
}

uint32_t CurrentThreadId() {
  // Cached per thread: the id never changes during a thread's life (the process never forks
  // into our own code; children are spawned).
  static thread_local uint32_t id = 0;
  if (id == 0) id = uint32_t(gettid());
  return id;
}

void SetCurrentThreadPriority(ThreadPriority priority) {
  ApplyPriority(CurrentThreadId(), priority);
}

void SetCurrentThreadName(const char* name) {
  if (!name) return;
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof(shortName) - 1);
  pthread_setname_np(pthread_self(), shortName);
}

uint32_t ProcessorCountFromAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  return uint32_t(CPU_COUNT(&set));
}

uint64_t GetAffinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t(1) << cpu;
  return mask;
}

void SleepMs(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void YieldThread() {
  sched_yield();
}

uint32_t GetFpuState() {
  return _mm_getcsr();
}

void SetFpuState(uint32_t mxcsr) {
  _mm_setcsr(mxcsr);
}

uint32_t TlsAlloc() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) {
    OsLog("TlsAlloc: no thread-local storage slot left");
    return kTlsInvalidIndex;
  }
  if (key >= kTlsSlots) {
    pthread_key_delete(key);
    OsLog("TlsAlloc: slot %u beyond the tracked range", unsigned(key));
    return kTlsInvalidIndex;
  }
  g_tlsAllocated[key].store(true, std::memory_order_release);
  return uint32_t(key);
}

bool TlsFree(uint32_t index) {
  if (!ValidTlsIndex(index, "TlsFree")) return false;
  g_tlsAllocated[index].store(false, std::memory_order_release);
  return pthread_key_delete(pthread_key_t(index)) == 0;
}

bool TlsSet(uint32_t index, void* value) {
  if (!ValidTlsIndex(index, "TlsSet")) return false;
  return pthread_setspecific(pthread_key_t(index), value) == 0;
}

void* TlsGet(uint32_t index) {
  // Hot path: no log line, an unknown slot simply reads as null.
  if (index >= kTlsSlots || !g_tlsAllocated[index].load(std::memory_order_acquire)) return nullptr;
  return pthread_getspecific(pthread_key_t(index));
}

}  // namespace platform
