#pragma once

// Starting threads, the thread registry, plain thread helpers and the processor figures.
//
// Every thread of the system is started through StartThreadWithFpu: the new thread calls
// GMemFunctions->ThreadAttach first and ThreadDetach last, computes with its creator's
// floating-point modes (x87 control word and MXCSR) and is listed in the thread registry
// {thread id, index, name} while it runs. The helpers for the network and voice threads
// (SimpleThread, StartThread, WaitThread) start their threads the same way.
//
// Failures: creation failures give an invalid handle or false; callers log. Priorities are
// best effort (Linux lets an ordinary user only lower them). Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/os/thread.hpp"

// Starts `routine(argument)` on a new thread with the caller's floating-point modes. The
// thread is created suspended, given `priority` and resumed unless `startSuspended` (the
// caller then resumes it through the handle). `index` and `name` go into the registry; the
// name (at most 15 characters reach the system) also names the thread for debuggers.
// threadId, when given, receives the kernel id. Returns an invalid handle on failure.
platform::Thread StartThreadWithFpu(size_t stackSize, platform::ThreadEntry routine, void* argument,
                                    int index, platform::ThreadPriority priority, const char* name,
                                    uint32_t* threadId, bool startSuspended = false);

// One registry record. The registry holds the threads started through StartThreadWithFpu
// that have not yet returned from their routine; an id already listed is not added again.
struct ThreadListEntry {
  uint32_t threadId = 0;
  int index = 0;
  std::string name;
};
// Looks a running thread up by kernel id; false when it is not listed.
bool FindRegisteredThread(uint32_t threadId, ThreadListEntry& entry);
// Threads listed now.
int RegisteredThreadCount();

// A plain thread {handle, id} of the network and voice code. Copying duplicates the handle;
// the thread runs on when every handle is gone.
class SimpleThread {
public:
  SimpleThread() = default;
  SimpleThread(const SimpleThread& src) : handle_(src.handle_.Duplicate()), id_(src.id_) {}
  SimpleThread& operator=(const SimpleThread& src) {
    if (this != &src) {
      handle_ = src.handle_.Duplicate();
      id_ = src.id_;
    }
    return *this;
  }

  platform::Thread& Handle() { return handle_; }
  const platform::Thread& Handle() const { return handle_; }
  uint32_t Id() const { return id_; }
  bool IsValid() const { return handle_.IsValid(); }

  // Takes over a handle (used by StartThread).
  void Assign(platform::Thread handle, uint32_t id) {
    handle_ = std::move(handle);
    id_ = id;
  }

private:
  platform::Thread handle_;
  uint32_t id_ = 0;
};

// Starts routine(argument) (stack size in bytes, negative = the system default). On success
// `out`, when given, receives a handle and the id.
bool StartThread(SimpleThread* out, int stackSize, platform::ThreadEntry routine, void* argument);
// Waits forever for the thread; with exitCode reads its exit code. False without a thread.
bool WaitThread(SimpleThread& thread, uint32_t* exitCode);
// Level -3..3 (clamped): idle, lowest, below normal, normal, above normal, highest, time
// critical.
void SetThreadPriorityLevel(SimpleThread& thread, int level);
platform::ThreadPriority ThreadPriorityForLevel(int level);

// Names a thread for debuggers. Linux can name only the calling thread: threadId -1 or the
// caller's own id names it, any other id is ignored.
void SetThreadName(uint32_t threadId, const char* name);

// The number of processors the pools are sized from: the `cpucount=` value when above 0,
// else the bits of the process affinity mask (halved at 8 or more); at most 31.
int GetProcessorCount();
// The `cpucount=` value (kept at most 31; 0 or less means "not set"). Read from the command
// line at start-up; callable again, from the main thread, before the pools are made.
void SetProcessorCount(int count);
// The rule of GetProcessorCount from its inputs.
int ProcessorCountFor(int configured, int affinityBits);

// Whether the thread switch `flag` of the `exthreads=` mask is on: `defaultValue` without the
// option, else mask AND flag. Flags: 1 asynchronous file server, 2 background texture
// loading, 4 threaded rendering.
bool IsExtThreadEnabled(int flag, bool defaultValue);
// The same rule for a given mask (-1 = option absent).
bool IsExtThreadEnabledFor(int mask, int flag, bool defaultValue);
