#pragma once

// The freeze watchdog: a background thread that watches the main thread. Code that makes
// progress calls GlobalAlive; when no alive signal arrives within the time-out while checking
// is armed, the watchdog writes "No alive in <ms>" to the report, stops the main thread, writes
// its stack file and the "FROZEN" register dump, and lets it run on. It goes on reporting once
// per time-out for as long as the main thread hangs.
//
// Armed means: enable count above 0 and a time-out of 0 .. 19,999 ms. The wait per period is
// the time-out when it lies in 0 .. 10,000 ms, else 10,000 ms.
//
// Thread safety: Alive, SetTimeout, Enable and Disable may be called from any thread; the
// time-out and enable count are atomics, the rest is guarded by the two events. Without a
// watchdog thread (disabled at start) every call does nothing. The object owns its thread:
// the destructor ends it and waits for it before freeing what the thread uses.

#include <atomic>
#include <cstdint>
#include <string_view>

class ReportFile;
class FreezeCheckThread;

class FreezeWatchdog {
public:
  // The process's watchdog: reads the command line and asks the system about a debugger. The
  // main thread is the constructing thread; dumps go to the process's report file.
  FreezeWatchdog();
  // With a given command line and debugger state; dumps go to `report` (tests, tools).
  FreezeWatchdog(std::string_view commandLine, bool debuggerPresent, ReportFile* report);
  ~FreezeWatchdog();
  FreezeWatchdog(const FreezeWatchdog&) = delete;
  FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;

  // The main thread made progress.
  void Alive();
  // Milliseconds without an alive signal that count as a freeze (see the class comment).
  void SetTimeout(int milliseconds);
  // The same without waking the watchdog thread (it sees the new time-out within its next wait
  // slice): takes no lock and signals no event, so a signal handler may call it even when the
  // thread it interrupted holds a lock of the waitable objects.
  void SetTimeoutInSignalHandler(int milliseconds);
  // The time-out last set (-1 before any), kept with or without a watchdog thread so that code
  // raising it for long work can put it back.
  int Timeout() const;
  // Bracket blocking work: Disable ... Enable. Enable signals alive afterwards.
  void Disable();
  void Enable();

  // Ends the watchdog thread (its quit event signalled, then joined); every later call does
  // nothing. Main thread only, on the way out (the fatal-error path): no other thread may be
  // calling the watchdog meanwhile.
  void Stop();

  // A debugger was attached at start and `hidedebugger` absent.
  bool DebuggerAttached() const { return debuggerAttached_; }
  // Freeze checking was allowed at start (a thread exists).
  bool IsEnabled() const { return thread_ != nullptr; }
  // Freeze dumps written so far (each after a "No alive" line).
  uint32_t FreezeCount() const;

private:
  void Start(std::string_view commandLine, bool debuggerPresent, ReportFile* report);

  bool debuggerAttached_ = false;
  bool enabled_ = false;
  std::atomic<int> timeout_{-1};
  FreezeCheckThread* thread_ = nullptr;
};

// The process's watchdog, created on first use (by the report file at the latest) and ended
// at exit.
FreezeWatchdog& GlobalFreezeWatchdog();

// The wait of one period for a time-out (ms).
int FreezeWaitLength(int timeout);
// Whether a period without alive signal is reported as a freeze.
bool FreezeReportable(int timeout, int enableCount);
// The tick (platform::TickCountMs) of the last alive signal of any watchdog.
uint32_t LastAliveTime();
