#pragma once

// The registers of one thread (x86-64), as the crash report and the freeze dump record them,
// and the two ways of taking them: from the calling thread, and from another thread of the
// process that is stopped while its registers are read.
//
// Stopping another thread: SuspendThreadAndCapture sends the thread a private real-time signal;
// its handler copies the interrupted registers and then waits inside the handler until
// ResumeSuspendedThread, so the thread stays stopped while the caller reads its stack. One
// thread is stopped at a time process-wide (later callers wait). The stopped thread may hold
// any lock (even the allocator's), so the code between the two calls should take none that
// other threads also take. A thread that does not answer within the time-out (it blocks the
// signal, or it is stuck in the kernel) is not stopped: the call returns false and a late
// handler returns at once.

#include <cstdint>

namespace platform {

// Which parts of a ThreadContext hold values.
constexpr uint32_t kContextControl = 0x1;   // rip, rsp, rbp, rflags, cs, ss
constexpr uint32_t kContextInteger = 0x2;   // rax .. r15
constexpr uint32_t kContextSegments = 0x4;  // ds, es, fs, gs
constexpr uint32_t kContextFloatingPoint = 0x8;

struct ThreadContext {
  uint32_t flags = 0;  // kContext... bits of the parts that were read
  uint64_t rip = 0, rsp = 0, rbp = 0, rflags = 0;
  uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
  uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
  // The FXSAVE image: x87 control, status and registers, MXCSR, XMM0..XMM15.
  uint8_t fxsave[512] = {};
};

// Fills `context` from a signal handler's third argument (a ucontext_t).
void ContextFromSignalFrame(const void* ucontext, ThreadContext& context);

// The calling thread's registers; the instruction pointer is the return address of this call
// in its caller. Does not allocate.
void CaptureCurrentContext(ThreadContext& context);

// Stops the thread with kernel id `threadId` (a thread of this process, not the caller) and
// reads its registers. True when the thread is stopped: the caller must then call
// ResumeSuspendedThread. False (nothing stopped) when the thread did not answer in time.
bool SuspendThreadAndCapture(uint32_t threadId, ThreadContext& context, uint32_t timeoutMs);
// Lets the thread stopped by the last successful SuspendThreadAndCapture run on.
void ResumeSuspendedThread();

}  // namespace platform
