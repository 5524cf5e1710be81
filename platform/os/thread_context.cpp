#include "platform/os/thread_context.hpp"

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

uint16_t ReadSegment(int which) {
  uint16_t value = 0;
  switch (which) {
    case 0: __asm__ volatile("mov %%ds, %0" : "=r"(value)); break;
    case 1: __asm__ volatile("mov %%es, %0" : "=r"(value)); break;
    default: break;
  }
  return value;
}

// The sampling handshake. Idle -> Requested (sampler) -> Capturing -> Stopped (handler, which
// then waits for the resume semaphore) -> Idle (handler, once resumed).
enum SampleState : int { kIdle, kRequested, kCapturing, kStopped };
std::atomic<int> gSampleState{kIdle};
ThreadContext gSample;
sem_t gCaptured;
sem_t gResume;
std::mutex gSamplerMutex;  // one sample at a time; held from Suspend to Resume
bool gSamplerReady = false;

int SampleSignal() { return SIGRTMIN + 6; }

void SampleHandler(int, siginfo_t*, void* ucontext) {
  int expected = kRequested;
  if (!gSampleState.compare_exchange_strong(expected, kCapturing)) return;  // a late signal
  const int savedErrno = errno;
  ContextFromSignalFrame(ucontext, gSample);
  gSampleState.store(kStopped, std::memory_order_release);
  sem_post(&gCaptured);
  while (sem_wait(&gResume) != 0 && errno == EINTR) {
  }
  gSampleState.store(kIdle, std::memory_order_release);
  errno = savedErrno;
}

bool PrepareSampler() {
  if (gSamplerReady) return true;
  if (sem_init(&gCaptured, 0, 0) != 0 || sem_init(&gResume, 0, 0) != 0) return false;
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = SampleHandler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SampleSignal(), &action, nullptr) != 0) return false;
  gSamplerReady = true;
  return true;
}

bool WaitCaptured(uint32_t timeoutMs) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  for (;;) {
    if (sem_timedwait(&gCaptured, &deadline) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

void ContextFromSignalFrame(const void* ucontext, ThreadContext& context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
  const greg_t* g = uc->uc_mcontext.gregs;
  context.flags = kContextControl | kContextInteger | kContextSegments;
  context.rip = static_cast<uint64_t>(g[REG_RIP]);
  context.rsp = static_cast<uint64_t>(g[REG_RSP]);
  context.rbp = static_cast<uint64_t>(g[REG_RBP]);
  context.rflags = static_cast<uint64_t>(g[REG_EFL]);
  context.rax = static_cast<uint64_t>(g[REG_RAX]);
  context.rbx = static_cast<uint64_t>(g[REG_RBX]);
  context.rcx = static_cast<uint64_t>(g[REG_RCX]);
  context.rdx = static_cast<uint64_t>(g[REG_RDX]);
  context.rsi = static_cast<uint64_t>(g[REG_RSI]);
  context.rdi = static_cast<uint64_t>(g[REG_RDI]);
  context.r8 = static_cast<uint64_t>(g[REG_R8]);
  context.r9 = static_cast<uint64_t>(g[REG_R9]);
  context.r10 = static_cast<uint64_t>(g[REG_R10]);
  context.r11 = static_cast<uint64_t>(g[REG_R11]);
  context.r12 = static_cast<uint64_t>(g[REG_R12]);
  context.r13 = static_cast<uint64_t>(g[REG_R13]);
  context.r14 = static_cast<uint64_t>(g[REG_R14]);
  context.r15 = static_cast<uint64_t>(g[REG_R15]);
  // CSGSFS packs cs, gs, fs and (on kernels that save it) ss in 16-bit pieces.
  const uint64_t csgsfs = static_cast<uint64_t>(g[REG_CSGSFS]);
  context.cs = static_cast<uint16_t>(csgsfs);
  context.gs = static_cast<uint16_t>(csgsfs >> 16);
  context.fs = static_cast<uint16_t>(csgsfs >> 32);
  context.ss = static_cast<uint16_t>(csgsfs >> 48);
  // ds and es are not saved per thread in 64-bit mode; they are the same for every thread.
  context.ds = ReadSegment(0);
  context.es = ReadSegment(1);
  if (uc->uc_mcontext.fpregs) {
    static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof(context.fxsave), "FXSAVE image");
    std::memcpy(context.fxsave, uc->uc_mcontext.fpregs, sizeof(context.fxsave));
    context.flags |= kContextFloatingPoint;
  } else {
    std::memset(context.fxsave, 0, sizeof(context.fxsave));
  }
}

__attribute__((noinline)) void CaptureCurrentContext(ThreadContext& context) {
  ucontext_t uc;
  getcontext(&uc);
  ContextFromSignalFrame(&uc, context);
  // getcontext records its own return point in this function; the caller wants its frame.
  context.rip = reinterpret_cast<uint64_t>(__builtin_return_address(0));
  context.rsp = reinterpret_cast<uint64_t>(__builtin_frame_address(0)) + 16;
}

bool SuspendThreadAndCapture(uint32_t threadId, ThreadContext& context, uint32_t timeoutMs) {
  gSamplerMutex.lock();
  if (!PrepareSampler() || threadId == static_cast<uint32_t>(syscall(SYS_gettid))) {
    gSamplerMutex.unlock();
    return false;
  }
  // The handler of the previous sample may still be on its way out.
  while (gSampleState.load(std::memory_order_acquire) != kIdle) sched_yield();
  gSampleState.store(kRequested, std::memory_order_release);
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(threadId), SampleSignal()) != 0) {
    gSampleState.store(kIdle);
    gSamplerMutex.unlock();
    return false;
  }
  if (!WaitCaptured(timeoutMs)) {
    int expected = kRequested;
    if (gSampleState.compare_exchange_strong(expected, kIdle)) {
      gSamplerMutex.unlock();
      return false;
    }
    // The handler started just now: its capture is a few instructions away.
    while (sem_wait(&gCaptured) != 0 && errno == EINTR) {
    }
  }
  context = gSample;
  return true;  // gSamplerMutex stays held until ResumeSuspendedThread
}

void ResumeSuspendedThread() {
  sem_post(&gResume);
  gSamplerMutex.unlock();
}

}  // namespace platform
