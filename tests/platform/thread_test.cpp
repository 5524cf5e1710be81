/*
 * Runs small entry functions on new threads to check starting, suspending, joining, duplicated
 * handles, reported attributes and thread-local slots. An entry function gets one pointer to state
 * on the test's stack and answers through that state or its exit code, so the state must stay
 * alive until the thread is done with it. Threads that have to be observed while alive are parked
 * on an Event until the test sets it. Where a call is expected to be refused, OsLogCapture counts
 * the lines it logs.
 */
#include "platform/os/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/eventually.hpp"
#include "tests/platform/os_log_capture.hpp"

namespace {

using platform::Event;
using platform::INFINITE;
using platform::Thread;
using platform::ThreadOptions;
using platform::WaitResult;
using test_support::Eventually;

uint32_t SetFlag(void* argument) {
  static_cast<std::atomic<bool>*>(argument)->store(true);
  // Differs from the 0 that the test puts in exitCode beforehand, so a code that was never written
  // would be noticed.
  return 7;
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  Thread thread;
  ThreadOptions options;
  options.createSuspended = true;
  ASSERT_TRUE(thread.Start(&SetFlag, &ran, options));
  EXPECT_NE(thread.Id(), 0u);
  // Gives a thread that was not really held back time to set the flag. A suspended thread already
  // counts as running although its function has not been entered.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(thread.IsRunning());

  // Resume returns the suspend count from before the call: 1 for a thread created suspended, 0
  // once it is no longer suspended, and -1 for a handle without a thread.
  EXPECT_EQ(thread.Resume(), 1);
  ASSERT_TRUE(thread.Join(5000));
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(thread.IsRunning());
  uint32_t exitCode = 0;
  EXPECT_TRUE(thread.GetExitCode(exitCode));
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(thread.Resume(), 0);
  EXPECT_EQ(Thread().Resume(), -1);
}

uint32_t ReadMxcsr(void* argument) {
  *static_cast<uint32_t*>(argument) = platform::GetFpuState();
  return 0;
}

TEST(Thread, StartsWithTheCreatorsMxcsr) {
  const uint32_t saved = platform::GetFpuState();
  // Flush-to-zero, denormals-are-zero, round toward zero, all exceptions masked.
  const uint32_t unusual = 0x8000u | 0x0040u | 0x6000u | 0x1F80u;
  // The value adds up to 0xFFC0, bits 6 to 15, so the comparison below, which drops bits 0 to 5,
  // still covers each bit set here.
  platform::SetFpuState(unusual);
  uint32_t seen = 0;
  Thread thread;
  const bool started = thread.Start(&ReadMxcsr, &seen);
  // Restored before the first ASSERT, which would leave the test at once and let later tests run
  // with the changed rounding. The new thread may not have run yet, so it must get the value as it
  // was when Start was called.
  platform::SetFpuState(saved);
  ASSERT_TRUE(started);
  ASSERT_TRUE(thread.Join(5000));
  // Only the control bits are handed over; the sticky exception flags (bits 0..5) may differ.
  EXPECT_EQ(seen & ~0x3Fu, unusual & ~0x3Fu);
}

uint32_t WaitForEvent(void* argument) {
  // The exit code tells a wait that was signalled (1) from one that ended in another way (2).
  return platform::Wait(*static_cast<Event*>(argument), INFINITE) == WaitResult::Signalled ? 1 : 2;
}

TEST(Thread, HandleIsWaitableWithTimeout) {
  Event release(true, false);
  Thread thread;
  ASSERT_TRUE(thread.Start(&WaitForEvent, &release));
  EXPECT_EQ(platform::Wait(thread, 20), WaitResult::Timeout);
  uint32_t exitCode = 0;
  // There is no exit code to fetch while the thread is still parked on the event.
  EXPECT_FALSE(thread.GetExitCode(exitCode));

  Thread other = thread.Duplicate();
  platform::Waitable* objects[] = {&release, &other};
  release.Set();
  // Passing objects + 1 with a count of 1 leaves release out, so index 0 here means other. Once
  // the duplicate is signalled the original handle is too, as both refer to the same thread.
  EXPECT_EQ(platform::WaitForMultiple(objects + 1, 1, true, 5000), 0);
  EXPECT_EQ(platform::Wait(thread, 0), WaitResult::Signalled);  // stays signalled
  EXPECT_TRUE(thread.GetExitCode(exitCode));
  EXPECT_EQ(exitCode, 1u);
}

TEST(Thread, StartIsRefusedWhileTheThreadRuns) {
  // Created unset, and it stays set after a wait is satisfied. The second Start further down
  // relies on this: its thread passes the event without another Set.
  Event release(true, false);
  Thread thread;
  ASSERT_TRUE(thread.Start(&WaitForEvent, &release));
  const uint32_t firstId = thread.Id();
  {
    test_support::OsLogCapture log;
    EXPECT_FALSE(thread.Start(&WaitForEvent, &release));
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  // The refused Start must leave the handle on the first thread, or the Join below would wait for
  // the wrong one.
  EXPECT_EQ(thread.Id(), firstId);
  release.Set();
  ASSERT_TRUE(thread.Join(5000));
  // A finished thread's handle may be reused.
  ASSERT_TRUE(thread.Start(&WaitForEvent, &release));
  EXPECT_TRUE(thread.Join(5000));
}

// Lives on the test's stack but is used by a thread that nobody joins, so the test has to see done
// before it returns.
struct Survivor {
  Event release{true, false};
  std::atomic<uint32_t> id{0};
  std::atomic<bool> done{false};
};

uint32_t OutliveHandles(void* argument) {
  auto* survivor = static_cast<Survivor*>(argument);
  survivor->id = platform::CurrentThreadId();
  platform::Wait(survivor->release, INFINITE);
  survivor->done = true;
  return 0;
}

TEST(Thread, DroppingEveryHandleLetsTheThreadRunOn) {
  Survivor survivor;
  {
    Thread thread;
    ASSERT_TRUE(thread.Start(&OutliveHandles, &survivor));
    Thread copy = thread.Duplicate();
    thread.Close();
    // The thread is still blocked on release when both handles go away at the end of this block,
    // so it is certain to outlive them.
    EXPECT_TRUE(copy.IsRunning());
  }
  survivor.release.Set();
  EXPECT_TRUE(Eventually([&] { return survivor.done.load(); }));
  // The thread has ended once the system no longer lists it among the process's tasks.
  const std::string task = "/proc/self/task/" + std::to_string(survivor.id.load());
  EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(task); }));
}

struct Identity {
  Event release{true, false};
  // Needs no atomic: the thread writes it, and the test reads it only after Join.
  uint32_t seenId = 0;
};

uint32_t RecordIdThenWait(void* argument) {
  auto* identity = static_cast<Identity*>(argument);
  identity->seenId = platform::CurrentThreadId();
  platform::Wait(identity->release, INFINITE);
  return 0;
}

TEST(Thread, ReportsKernelIdAndShortName) {
  Identity identity;
  Thread thread;
  ThreadOptions options;
  options.name = "AVeryLongThreadNameIndeed";
  options.stackSize = 64 * 1024;
  options.priority = platform::ThreadPriority::Lowest;
  ASSERT_TRUE(thread.Start(&RecordIdThenWait, &identity, options));
  const uint32_t id = thread.Id();
  EXPECT_NE(id, platform::CurrentThreadId());

  // Read while the thread is parked, because its entry under /proc disappears when it ends.
  std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
  std::string name;
  std::getline(comm, name);
  // Linux keeps 15 characters of a thread name, so the 25 given here are cut after "Thread".
  EXPECT_EQ(name, "AVeryLongThread");
  EXPECT_EQ(thread.Priority(), platform::ThreadPriority::Lowest);

  identity.release.Set();
  ASSERT_TRUE(thread.Join(5000));
  EXPECT_EQ(identity.seenId, id);
}

TEST(Thread, ProcessorCountMatchesTheAffinityMask) {
  const uint32_t count = platform::ProcessorCountFromAffinity();
  EXPECT_GE(count, 1u);
  const uint64_t mask = platform::GetAffinityMask();
  // The mask has 64 bits, so the two can agree only up to 64 processors; with 6 usable processors,
  // six bits are set.
  if (count <= 64) {
    EXPECT_EQ(std::bitset<64>(mask).count(), count);
  }
}

struct TlsProbe {
  uint32_t slot;
  void* seenAtStart;
  int own;
  void* seenAfterSet;
};

uint32_t UseTlsSlot(void* argument) {
  auto* probe = static_cast<TlsProbe*>(argument);
  probe->seenAtStart = platform::TlsGet(probe->slot);
  platform::TlsSet(probe->slot, &probe->own);
  probe->seenAfterSet = platform::TlsGet(probe->slot);
  return 0;
}

TEST(Tls, SlotHoldsOneValuePerThread) {
  const uint32_t slot = platform::TlsAlloc();
  ASSERT_NE(slot, platform::kTlsInvalidIndex);
  int mine = 0;
  EXPECT_EQ(platform::TlsGet(slot), nullptr);
  ASSERT_TRUE(platform::TlsSet(slot, &mine));

  // seenAtStart begins as &mine, not null, so the null check below passes only if the thread
  // stored what it read from the slot.
  TlsProbe probe{slot, &mine, 0, nullptr};
  Thread thread;
  ASSERT_TRUE(thread.Start(&UseTlsSlot, &probe));
  ASSERT_TRUE(thread.Join(5000));
  EXPECT_EQ(probe.seenAtStart, nullptr);
  EXPECT_EQ(probe.seenAfterSet, &probe.own);
  // The thread's TlsSet on the same slot must not have touched this thread's value.
  EXPECT_EQ(platform::TlsGet(slot), &mine);

  EXPECT_TRUE(platform::TlsFree(slot));
  test_support::OsLogCapture log;
  EXPECT_FALSE(platform::TlsSet(slot, &mine));
  EXPECT_EQ(platform::TlsGet(slot), nullptr);
  EXPECT_FALSE(platform::TlsFree(slot));
  EXPECT_EQ(platform::TlsGet(platform::kTlsInvalidIndex), nullptr);
  // Four calls above use an index that is not valid, yet two lines are expected. The null from
  // TlsGet is also its normal answer for a slot that was never set.
  EXPECT_EQ(log.Lines().size(), 2u);
}

}  // namespace
