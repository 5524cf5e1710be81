/*
 * Tests events, semaphores, waits on several objects and the recursive critical section. Most
 * tests start threads that block, signal from the main thread and then compare both the wait
 * result and the state left in the objects, since a successful wait consumes an auto-reset event
 * or one semaphore count. Short sleeps give threads time to block, but the expected results do not
 * depend on that. Tests of bad arguments count the diagnostic lines.
 */
#include "platform/os/sync.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/thread.hpp"
#include "support/eventually.hpp"
#include "tests/platform/os_log_capture.hpp"

namespace {

using platform::Event;
using platform::INFINITE;
using platform::Semaphore;
using platform::Waitable;
using platform::WaitForMultiple;
using platform::WaitResult;

using test_support::Eventually;

TEST(Sync, WaitAnyWakesOnTheObjectThatWasSignalled) {
  Event event(false, false);
  Semaphore semaphore(0, 5);
  Waitable* objects[] = {&event, &semaphore};

  EXPECT_EQ(WaitForMultiple(objects, 2, false, 20), platform::kWaitTimeout);

  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    semaphore.Release();
  });
  // The result is the index of the object that ended the wait, here 1 for the semaphore.
  EXPECT_EQ(WaitForMultiple(objects, 2, false, INFINITE), 1);
  releaser.join();
  // The wait took the released count; otherwise the next wait would return 1 again instead of
  // waiting for the event.
  EXPECT_EQ(semaphore.Count(), 0);

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    event.Set();
  });
  EXPECT_EQ(WaitForMultiple(objects, 2, false, 5000), 0);
  setter.join();
  EXPECT_FALSE(event.IsSet());  // auto-reset: the wait took the signal
}

TEST(Sync, WaitAnyTakesOnlyTheLowestSignalledObject) {
  Event event(false, true);
  Semaphore semaphore(1, 5);
  Waitable* objects[] = {&event, &semaphore};

  // Both objects are signalled, yet only index 0 is taken and the semaphore keeps its count for
  // the next wait.
  EXPECT_EQ(WaitForMultiple(objects, 2, false, 0), 0);
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(semaphore.Count(), 1);
  EXPECT_EQ(WaitForMultiple(objects, 2, false, 0), 1);
  EXPECT_EQ(semaphore.Count(), 0);
  EXPECT_EQ(WaitForMultiple(objects, 2, false, 0), platform::kWaitTimeout);
}

TEST(Sync, AutoResetEventReleasesOneWaiterPerSet) {
  Event event(false, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (platform::Wait(event, INFINITE) == WaitResult::Signalled) ++woken;
    });

  // No need to wait until the threads block: an event that is set stays set until one waiter takes
  // it.
  event.Set();
  ASSERT_TRUE(Eventually([&] { return woken.load() == 1; }));
  // Leaves time for a second waiter to wake wrongly before the count is checked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(woken.load(), 1);
  EXPECT_FALSE(event.IsSet());

  for (int i = 0; i < 3; ++i) {
    event.Set();
    // Each signal must be consumed before the next Set, because setting an event that is already
    // set adds nothing. The count climbs 2, 3, 4.
    ASSERT_TRUE(Eventually([&] { return woken.load() == i + 2; }));
  }
  for (auto& waiter : waiters) waiter.join();
}

TEST(Sync, ManualResetEventWakesEveryWaiterAndStaysSet) {
  Event event(true, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (platform::Wait(event, INFINITE) == WaitResult::Signalled) ++woken;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  event.Set();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken.load(), 4);
  EXPECT_TRUE(event.IsSet());
  // A manual-reset event is not consumed by waiting, so only Reset turns the next wait into a
  // timeout.
  EXPECT_EQ(platform::Wait(event, 0), WaitResult::Signalled);
  event.Reset();
  EXPECT_EQ(platform::Wait(event, 0), WaitResult::Timeout);
}

TEST(Sync, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
  Event event(false, true);
  Semaphore semaphore(0, 1);
  Waitable* objects[] = {&event, &semaphore};

  EXPECT_EQ(WaitForMultiple(objects, 2, true, 0), platform::kWaitTimeout);
  EXPECT_TRUE(event.IsSet());  // not taken by the failed wait for all

  // 99 marks a wait that has not returned yet; a completed wait for all gives 0.
  std::atomic<int> result{99};
  std::thread waiter([&] { result = WaitForMultiple(objects, 2, true, INFINITE); });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(result.load(), 99);
  semaphore.Release();
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  // Both signals are taken together once the semaphore is released.
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(semaphore.Count(), 0);
}

TEST(Sync, PendingWaitAllHoldsNoSignal) {
  // While a wait for all blocks on b, the signal of a stays available to everyone else.
  Semaphore a(1, 1), b(0, 1);
  Waitable* both[] = {&a, &b};
  std::atomic<int> allResult{99};
  std::thread allWaiter([&] { allResult = WaitForMultiple(both, 2, true, INFINITE); });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Takes the only count of a from under the pending wait, which must not have reserved it.
  EXPECT_EQ(platform::Wait(a, 0), WaitResult::Signalled);
  EXPECT_EQ(allResult.load(), 99);
  // Gives the count back, as the waiter needs a and b signalled at the same moment. With a maximum
  // of 1 this release fits only because the count was taken before.
  a.Release();
  b.Release();
  allWaiter.join();
  EXPECT_EQ(allResult.load(), 0);
  EXPECT_EQ(a.Count() + b.Count(), 0);
}

TEST(Sync, SemaphoreRefusesReleasePastItsMaximum) {
  Semaphore semaphore(1, 2);
  int32_t previous = -1;
  EXPECT_TRUE(semaphore.Release(1, &previous));
  EXPECT_EQ(previous, 1);
  // Reset so that the next check can tell a refused release, which leaves it alone, from one that
  // writes the old count.
  previous = -1;
  EXPECT_FALSE(semaphore.Release(1, &previous));
  EXPECT_EQ(previous, -1);
  // Releasing nothing is refused as well, and the count stays at 2.
  EXPECT_FALSE(semaphore.Release(0));
  EXPECT_EQ(semaphore.Count(), 2);
  EXPECT_EQ(platform::Wait(semaphore, 0), WaitResult::Signalled);
  EXPECT_EQ(platform::Wait(semaphore, 0), WaitResult::Signalled);
  EXPECT_EQ(platform::Wait(semaphore, 0), WaitResult::Timeout);
}

TEST(Sync, SemaphoreClampsBadCountsAndLogs) {
  test_support::OsLogCapture log;
  // The maximum 0 is raised to 1 and the start count 7 cut down to it, so the semaphore begins
  // full and the release below has no room.
  Semaphore semaphore(7, 0);
  EXPECT_EQ(semaphore.Count(), 1);
  EXPECT_FALSE(semaphore.Release());
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(Sync, WaitForMultipleRefusesBadArguments) {
  test_support::OsLogCapture log;
  Event event(true, true);
  Waitable* one[] = {&event};
  Waitable* twice[] = {&event, &event};
  Waitable* withNull[] = {&event, nullptr};
  // One entry past the limit; the same array with exactly kMaxWaitObjects entries is accepted
  // further down.
  std::vector<Waitable*> tooMany(platform::kMaxWaitObjects + 1, &event);

  EXPECT_EQ(WaitForMultiple(one, 0, false, 0), platform::kWaitFailed);
  EXPECT_EQ(WaitForMultiple(tooMany.data(), uint32_t(tooMany.size()), false, 0), platform::kWaitFailed);
  EXPECT_EQ(WaitForMultiple(withNull, 2, false, 0), platform::kWaitFailed);
  // Waiting for all cannot use one object twice, unlike waiting for any.
  EXPECT_EQ(WaitForMultiple(twice, 2, true, 0), platform::kWaitFailed);
  EXPECT_EQ(log.Lines().size(), 4u);
  EXPECT_EQ(WaitForMultiple(twice, 2, false, 0), 0);  // a repeated object is fine in a wait for any
  EXPECT_EQ(WaitForMultiple(tooMany.data(), platform::kMaxWaitObjects, false, 0), 0);

  platform::Thread noThread;
  // A Thread object that was never started has nothing to wait for, so the wait fails instead of
  // timing out.
  EXPECT_EQ(platform::Wait(noThread, 0), WaitResult::Failed);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  platform::CriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  // Starts as true so that a false below can only come from TryEnter.
  bool otherGot = true;
  // The attempt needs another thread, since the owner would simply enter again; the join makes
  // otherGot ready to read.
  std::thread([&] { otherGot = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGot);
  // Entered twice, so the first Leave only brings the depth from 2 to 1.
  section.Leave();
  std::thread([&] { otherGot = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGot);  // still entered once
  section.Leave();
  std::thread([&] {
    otherGot = section.TryEnter();
    // The thread that entered has to leave, before it ends and the section is destroyed.
    if (otherGot) section.Leave();
  }).join();
  EXPECT_TRUE(otherGot);
}

}  // namespace
