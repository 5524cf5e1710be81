#include "app/diagnostics/freeze_watchdog.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/global_alive_implementation.hpp"
#include "app/ksd_frame_functions.hpp"
#include "app/report_file.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace {

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FreezeWatchdog, StartOptionsAndDebugger) {
  struct {
    const char* commandLine;
    bool debugger;
    bool enabled;
    bool attached;
  } const cases[] = {
      {"game", false, true, false},
      {"game -nofreezecheck", false, false, false},
      {"game", true, false, true},                        // a debugger turns checking off
      {"game -freezecheck", true, true, true},             // ... unless asked for
      {"game -hidedebugger", true, true, false},           // the debugger is ignored
      {"game -freezecheck -nofreezecheck", false, false, false},
      {"game /NoFreezeCheck -freezecheck", true, false, true},
      {"game -freezecheckx -hidedebuggers", true, false, true},  // exact names only
  };
  for (const auto& c : cases) {
    FreezeWatchdog watchdog(c.commandLine, c.debugger, nullptr);
    EXPECT_EQ(watchdog.IsEnabled(), c.enabled) << c.commandLine;
    EXPECT_EQ(watchdog.DebuggerAttached(), c.attached) << c.commandLine;
    // Without a thread every call does nothing; with one they only reach the thread.
    watchdog.SetTimeout(10000);
    watchdog.Disable();
    watchdog.Alive();
    EXPECT_EQ(watchdog.FreezeCount(), 0u);
  }
}

TEST(FreezeWatchdog, WaitLengthAndWhenAFreezeIsReported) {
  struct {
    int timeout;
    int enableCount;
    int wait;
    bool reported;
  } const cases[] = {
      {-1, 1, 10000, false},     {0, 1, 0, true},          {50, 1, 50, true},
      {10000, 1, 10000, true},   {10001, 1, 10000, true},  {19999, 1, 10000, true},
      {20000, 1, 10000, false},  {900000, 5, 10000, false}, {2147483647, 1, 10000, false},
      {10000, 0, 10000, false},  {10000, -1, 10000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FreezeWaitLength(c.timeout), c.wait) << c.timeout;
    EXPECT_EQ(FreezeReportable(c.timeout, c.enableCount), c.reported) << c.timeout << " " << c.enableCount;
  }
}

TEST(GlobalAlive, CallbacksRunInOrderThenTheWatchdogHears) {
  // The shell's implementation is the one installed from start-up.
  ASSERT_EQ(GetGlobalAliveImplementation(), &GlobalAliveImplementationInstance());
  static std::vector<int> calls;
  calls.clear();
  auto a = [](void* c) { calls.push_back(*static_cast<int*>(c)); };
  int one = 1, two = 2, three = 3;
  RegisterAliveCallback(a, &one);
  RegisterAliveCallback(a, &two);
  RegisterAliveCallback(a, &one);  // present already
  RegisterAliveCallback(a, &three);
  UnregisterAliveCallback(a, &two);
  FreezeWatchdog watchdog("game", false, nullptr);
  FreezeWatchdog* previous = GlobalAliveImplementationInstance().SetWatchdog(&watchdog);
  const uint32_t before = LastAliveTime();
  platform::SleepMs(2);
  GlobalAlive();
  GlobalAliveImplementationInstance().SetWatchdog(previous);
  UnregisterAliveCallback(a, &one);
  UnregisterAliveCallback(a, &three);
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  EXPECT_NE(LastAliveTime(), before);
}

// The test thread is the main thread of its watchdog; it stops signalling alive until two
// freezes have been dumped.
TEST(FreezeWatchdog, SilentMainThreadIsReportedWithItsRegistersUntilItIsAliveAgain) {
  test_support::TempDir dir;
  const std::string path = (dir.Path() / "game.RPT").string();
  ReportFile file(path.c_str());
  file.SetHeaderCommandLine("game");
  KSDApplicationInfoFunctions info;
  KSDFrameFunctions frame(file);
  AppFrameFunctions* previousFrame = GFrameFunctions;
  ApplicationInfoFunctions* previousInfo = GApplicationInfoFunctions;
  GFrameFunctions = &frame;
  GApplicationInfoFunctions = &info;
  {
    FreezeWatchdog watchdog("game", false, &file);
    ASSERT_TRUE(watchdog.IsEnabled());
    FreezeWatchdog* previousWatchdog = GlobalAliveImplementationInstance().SetWatchdog(&watchdog);
    watchdog.SetTimeout(50);
    watchdog.Enable();
    while (watchdog.FreezeCount() < 2) platform::SleepMs(1);  // no alive signal meanwhile
    watchdog.Disable();
    GlobalAliveImplementationInstance().SetWatchdog(previousWatchdog);
  }  // the watchdog thread ends before its object goes
  GFrameFunctions = previousFrame;
  GApplicationInfoFunctions = previousInfo;

  const std::string text = dir.ReadFile("game.RPT");
  EXPECT_GE(CountOf(text, "No alive in 50\r\n"), 2u);
  EXPECT_GE(CountOf(text, "===FROZEN====>>>>>>BEG\r\n"), 2u);
  const size_t begin = text.find("===FROZEN====>>>>>>BEG\r\n");
  const size_t end = text.find("===FROZEN====>>>>>>END\r\n", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string dump = text.substr(begin, end - begin);
  for (const char* line : {"Version 1.60.88251\r\n", "Fault address:  ", "\r\nRegisters:\r\nRAX:", "CS:RIP:",
                           "SS:RSP:", "Flags:"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line;
  }
  EXPECT_LT(text.find("No alive in 50\r\n"), begin);
  const std::string stack = dir.ReadFile("game.qxdmp");
  ASSERT_GT(stack.size(), 21u);
  EXPECT_EQ(stack.substr(0, 5), std::string("STK7\0", 5));
}

// The lock every waitable object's state is kept under.
struct WaitableStateLock : platform::Waitable {
  static std::mutex& Get() { return StateLock(); }
};

// The crash filter raises the time-out on the crashed thread, which may have been stopped while
// it held that lock (inside an event's Set): the crash-time call takes no lock.
TEST(FreezeWatchdog, TheCrashTimeTimeoutTakesNoLock) {
  FreezeWatchdog watchdog("game -freezecheck", false, nullptr);
  ASSERT_TRUE(watchdog.IsEnabled());
  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  bool releasedByGuard = false;
  std::thread holder([&] {
    std::lock_guard<std::mutex> lock(WaitableStateLock::Get());
    held = true;
    releasedByGuard = !test_support::Eventually([&] { return done.load(); });
  });
  while (!held) std::this_thread::yield();
  watchdog.SetTimeoutInSignalHandler(INT_MAX);
  done = true;
  holder.join();
  EXPECT_FALSE(releasedByGuard);
  EXPECT_EQ(watchdog.Timeout(), INT_MAX);
}

}  // namespace
