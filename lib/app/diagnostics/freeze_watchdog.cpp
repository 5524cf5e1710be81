#include "app/diagnostics/freeze_watchdog.hpp"

#include <atomic>
#include <string>

#include "app/diagnostics/global_alive_implementation.hpp"
#include "app/report_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/strings/command_line_scan.hpp"
#include "platform/os/debugger.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"
#include "platform/os/thread_context.hpp"
#include "platform/os/time.hpp"

namespace {

constexpr int kLongestWait = 10000;     // ms: one period waits at most this long
constexpr int kQuietTimeout = 20000;    // ms: time-outs from here on never report
constexpr uint32_t kWaitSlice = 2000;   // ms: the thread looks at the time-out this often
constexpr uint32_t kCaptureTimeout = 2000;  // ms: the main thread must stop within this
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackSize = 1024 * 1024;  // instrumented frames are several times larger
#else
constexpr size_t kStackSize = 64 * 1024;
#endif

std::atomic<uint32_t> gLastAlive{0};

}  // namespace

int FreezeWaitLength(int timeout) {
  return timeout >= 0 && timeout <= kLongestWait ? timeout : kLongestWait;
}

bool FreezeReportable(int timeout, int enableCount) {
  // As an unsigned number, so -1 (never set) is quiet too.
  return static_cast<uint32_t>(timeout) < static_cast<uint32_t>(kQuietTimeout) && enableCount > 0;
}

uint32_t LastAliveTime() {
  return gLastAlive.load(std::memory_order_relaxed);
}

// The watchdog thread and what it shares with the main thread. Owned by FreezeWatchdog, which
// ends and joins the thread before deleting this.
class FreezeCheckThread {
public:
  explicit FreezeCheckThread(ReportFile* report)
      : report_(report), mainThreadId_(platform::CurrentThreadId()) {}

  bool Start() {
    platform::ThreadOptions options;
    options.stackSize = kStackSize;
    options.name = "FreezeCheck";
    options.createSuspended = true;
    if (!thread_.Start(&FreezeCheckThread::Entry, this, options)) return false;
    thread_.Resume();
    return true;
  }

  void Stop() {
    quit_.Set();
    thread_.Join();
  }

  // Returns the time-out before the change.
  int SetTimeout(int timeout) { return timeout_.exchange(timeout, std::memory_order_relaxed); }
  void AddEnableCount(int delta) { enableCount_.fetch_add(delta, std::memory_order_relaxed); }
  void SignalAlive() { alive_.Set(); }
  uint32_t FreezeCount() const { return freezes_.load(); }

private:
  static uint32_t Entry(void* self) {
    static_cast<FreezeCheckThread*>(self)->Run();
    return 0;
  }

  void Run() {
    platform::Waitable* const events[2] = {&quit_, &alive_};
    for (;;) {
      const uint32_t periodStart = platform::TickCountMs();
      int timeout;
      int enableCount;
      int waitLength;
      for (;;) {
        timeout = timeout_.load(std::memory_order_relaxed);
        enableCount = enableCount_.load(std::memory_order_relaxed);
        waitLength = FreezeWaitLength(timeout);
        const uint32_t elapsed = platform::TickCountMs() - periodStart;
        const uint32_t left = elapsed >= static_cast<uint32_t>(waitLength) ? 0 : waitLength - elapsed;
        const int which = platform::WaitForMultiple(events, 2, false, left < kWaitSlice ? left : kWaitSlice);
        if (which == 0) return;  // quit
        if (which == 1) break;   // alive: a new period
        // A time-out, or a failed wait, which counts as one.
        if (platform::TickCountMs() - periodStart < static_cast<uint32_t>(waitLength)) continue;
        if (FreezeReportable(timeout, enableCount)) ReportFreeze(waitLength);
        break;
      }
    }
  }

  void ReportFreeze(int waitLength) {
    ReportMessage("No alive in %d", waitLength);
    platform::ThreadContext context;
    if (!platform::SuspendThreadAndCapture(mainThreadId_, context, kCaptureTimeout)) return;
    ReportFile& report = report_ ? *report_ : GlobalReportFile();
    report.DumpContext("FROZEN", context, true);
    platform::ResumeSuspendedThread();
    freezes_.fetch_add(1);
  }

  ReportFile* report_;  // null: the process's report file
  const uint32_t mainThreadId_;
  // Plain atomics, no lock: the crash path sets the time-out from a signal handler.
  std::atomic<int> timeout_{-1};
  std::atomic<int> enableCount_{0};
  platform::Event quit_{false, false};
  platform::Event alive_{false, false};
  platform::Thread thread_;
  std::atomic<uint32_t> freezes_{0};
};

FreezeWatchdog::FreezeWatchdog() {
  // The process's own command line (the frame functions hand out the same text, but they may
  // not be installed yet when the first report line creates this object).
  const std::string commandLine = platform::CommandLine();
  Start(commandLine, platform::IsDebuggerPresent(), nullptr);
}

FreezeWatchdog::FreezeWatchdog(std::string_view commandLine, bool debuggerPresent, ReportFile* report) {
  Start(commandLine, debuggerPresent, report);
}

void FreezeWatchdog::Start(std::string_view commandLine, bool debuggerPresent, ReportFile* report) {
  bool noFreezeCheck = false;
  bool freezeCheck = false;
  bool hideDebugger = false;
  CommandLineTokenizer tokens(commandLine);
  std::string_view token;
  while (tokens.Next(token)) {
    if (MatchCommandLineSwitch(token, "nofreezecheck")) noFreezeCheck = true;
    if (MatchCommandLineSwitch(token, "freezecheck")) freezeCheck = true;
    if (MatchCommandLineSwitch(token, "hidedebugger")) hideDebugger = true;
  }
  debuggerAttached_ = debuggerPresent && !hideDebugger;
  enabled_ = !debuggerAttached_;
  if (noFreezeCheck) {
    enabled_ = false;
  } else if (freezeCheck) {
    enabled_ = true;
  }
  if (!enabled_) return;
  thread_ = new FreezeCheckThread(report);
  if (!thread_->Start()) {
    delete thread_;
    thread_ = nullptr;
  }
}

FreezeWatchdog::~FreezeWatchdog() { Stop(); }

void FreezeWatchdog::Stop() {
  if (!thread_) return;
  // The thread stops using the object before it is freed.
  thread_->Stop();
  delete thread_;
  thread_ = nullptr;
}

void FreezeWatchdog::Alive() {
  gLastAlive.store(platform::TickCountMs(), std::memory_order_relaxed);
  if (thread_) thread_->SignalAlive();
}

void FreezeWatchdog::SetTimeout(int milliseconds) {
  timeout_.store(milliseconds, std::memory_order_relaxed);
  if (!thread_) return;
  const int previous = thread_->SetTimeout(milliseconds);
  if (previous < 60000) {
    Alive();
  } else {
    thread_->SignalAlive();
  }
}

void FreezeWatchdog::SetTimeoutInSignalHandler(int milliseconds) {
  timeout_.store(milliseconds, std::memory_order_relaxed);
  if (thread_) thread_->SetTimeout(milliseconds);
}

int FreezeWatchdog::Timeout() const { return timeout_.load(std::memory_order_relaxed); }

void FreezeWatchdog::Disable() {
  if (thread_) thread_->AddEnableCount(-1);
}

void FreezeWatchdog::Enable() {
  if (!thread_) return;
  thread_->AddEnableCount(1);
  GlobalAlive();
}

uint32_t FreezeWatchdog::FreezeCount() const {
  return thread_ ? thread_->FreezeCount() : 0;
}

FreezeWatchdog& GlobalFreezeWatchdog() {
  // The alive interface comes with the watchdog it feeds.
  (void)GlobalAliveImplementationInstance();
  static FreezeWatchdog watchdog;
  return watchdog;
}
