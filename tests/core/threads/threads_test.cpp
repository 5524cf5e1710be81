/*
 * Checks the thread layer from plain starts up to thread objects: what a new thread inherits, the
 * registry of running threads, processor counts, blockers and waits, hooks, locks and the event
 * pool. Threads are mostly held and released through events, so the test knows where they stand
 * when it looks. Short timeouts show that something does not happen, while the long ones only
 * bound a broken run. Floating-point modes and registered hooks would outlast a test, so the tests
 * that change them also undo it.
 */
#include "core/threads/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/threads/blockers.hpp"
#include "core/threads/event_pool.hpp"
#include "core/threads/optional_critical_section.hpp"
#include "core/threads/thread_base.hpp"
#include "core/threads/thread_owner_lock.hpp"
#include "platform/os/time.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using MultiThread::EventBlocker;
using MultiThread::IBlocker;
using MultiThread::SemaphoreBlocker;
using MultiThread::ThreadBase;

// MXCSR: all exceptions masked (0x1F80) plus round toward zero (0x6000) and flush-to-zero
// (0x8000), a mode no thread has by default.
constexpr uint32_t kUnusualMxcsr = 0x1F80u | 0x6000u | 0x8000u;

uint32_t ReadMxcsr(void* out) {
  *static_cast<uint32_t*>(out) = platform::GetFpuState();
  // An arbitrary value that the test looks for as the exit code.
  return 7;
}

TEST(StartThreadWithFpu, ThreadComputesWithTheCreatorsFloatingPointModes) {
  const uint32_t saved = platform::GetFpuState();
  platform::SetFpuState(kUnusualMxcsr);
  uint32_t seen = 0;
  platform::Thread thread = StartThreadWithFpu(0, &ReadMxcsr, &seen, 3,
                                               platform::ThreadPriority::Normal, "FpuProbe", nullptr);
  // Restored before the first ASSERT, which returns from the test on failure and would leave the
  // odd modes to later tests. The new thread may not have run yet, so its modes must already have
  // been captured at creation.
  platform::SetFpuState(saved);
  ASSERT_TRUE(thread.IsValid());
  ASSERT_TRUE(thread.Join(5000));
  uint32_t exitCode = 0;
  EXPECT_TRUE(thread.GetExitCode(exitCode));
  EXPECT_EQ(exitCode, 7u);
  // The exception flag bits (0..5) may differ; the modes must not.
  EXPECT_EQ(seen & ~0x3Fu, kUnusualMxcsr & ~0x3Fu);
}

struct Gate {
  platform::Event go{true, false};
  // 0 means that the thread has not reached the gate yet.
  std::atomic<uint32_t> id{0};
};

uint32_t WaitAtGate(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  gate->id = platform::CurrentThreadId();
  platform::Wait(gate->go, platform::INFINITE);
  return 0;
}

TEST(StartThreadWithFpu, ListsTheThreadInTheRegistryWhileItRuns) {
  Gate gate;
  uint32_t id = 0;
  platform::Thread thread = StartThreadWithFpu(64 * 1024, &WaitAtGate, &gate, 5,
                                               platform::ThreadPriority::Lowest, "Job#9", &id);
  ASSERT_TRUE(thread.IsValid());
  ASSERT_NE(id, 0u);
  while (gate.id == 0) platform::SleepMs(1);
  EXPECT_EQ(gate.id.load(), id);
  ThreadListEntry entry;
  // The thread is held at the gate during the lookup; without that it might have ended and left
  // the registry already.
  ASSERT_TRUE(FindRegisteredThread(id, entry));
  EXPECT_EQ(entry.index, 5);
  EXPECT_EQ(entry.name, "Job#9");
  gate.go.Set();
  ASSERT_TRUE(thread.Join(5000));
  // Once Join has returned, the entry must be gone too.
  EXPECT_FALSE(FindRegisteredThread(id, entry));
}

TEST(StartThreadWithFpu, SuspendedThreadWaitsForResume) {
  Gate gate;
  // The gate is open from the start, so only the suspension can hold the thread back; the id still
  // being 0 shows that its function was not entered.
  gate.go.Set();
  platform::Thread thread = StartThreadWithFpu(0, &WaitAtGate, &gate, 0,
                                               platform::ThreadPriority::Normal, nullptr, nullptr, true);
  ASSERT_TRUE(thread.IsValid());
  EXPECT_FALSE(thread.Join(30));
  EXPECT_EQ(gate.id.load(), 0u);
  EXPECT_EQ(thread.Resume(), 1);
  EXPECT_TRUE(thread.Join(5000));
}

uint32_t ReturnArgument(void* argument) {
  // The pointer carries the number itself and is never dereferenced.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
}

TEST(SimpleThread, StartAndWaitGiveTheExitCodeThroughEveryCopy) {
  SimpleThread thread;
  ASSERT_TRUE(StartThread(&thread, -5, &ReturnArgument, reinterpret_cast<void*>(uintptr_t(42))));
  EXPECT_NE(thread.Id(), 0u);
  SimpleThread copy;
  // The copy refers to the same thread: waiting on it gives the exit code, and the original can
  // still be waited on afterwards.
  copy = thread;
  uint32_t exitCode = 0;
  EXPECT_TRUE(WaitThread(copy, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  EXPECT_TRUE(WaitThread(thread, nullptr));
  SimpleThread empty;
  // An object that was never started has nothing to wait for, which counts as failure.
  EXPECT_FALSE(WaitThread(empty, &exitCode));
}

TEST(ThreadPriorities, LevelsAndClassesMapToSystemPriorities) {
  using P = platform::ThreadPriority;
  // Levels beyond the ends saturate, 7 to the highest priority and -9 to the lowest, whereas the
  // unknown class 9 below falls back to Normal.
  EXPECT_EQ(ThreadPriorityForLevel(7), P::TimeCritical);
  EXPECT_EQ(ThreadPriorityForLevel(-9), P::Idle);
  EXPECT_EQ(ThreadPriorityForLevel(-2), P::Lowest);
  EXPECT_EQ(ThreadPriorityForLevel(0), P::Normal);
  EXPECT_EQ(MultiThread::ThreadPriorityForClass(0), P::Idle);
  EXPECT_EQ(MultiThread::ThreadPriorityForClass(1), P::BelowNormal);
  EXPECT_EQ(MultiThread::ThreadPriorityForClass(5), P::TimeCritical);
  EXPECT_EQ(MultiThread::ThreadPriorityForClass(9), P::Normal);
}

TEST(ProcessorCount, FollowsOptionAndAffinityRules) {
  struct Case {
    // A positive option wins over the affinity count and is capped at 31, even where the affinity
    // is smaller: 40 with 4 bits gives 31. Otherwise the affinity count decides, halved from 8 up:
    // 7 stays 7, 8 gives 4, and 64 gives 32, capped to 31.
    int configured, affinityBits, expected;
  } cases[] = {{0, 16, 8}, {0, 6, 6}, {0, 8, 4}, {0, 7, 7}, {40, 4, 31}, {3, 16, 3},
               {0, 0, 0},  {0, 64, 31}, {-1, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessorCountFor(c.configured, c.affinityBits), c.expected)
        << c.configured << " / " << c.affinityBits;
  }
}

TEST(ProcessorCount, SetterCapsTheOptionAt31) {
  SetProcessorCount(40);
  EXPECT_EQ(GetProcessorCount(), 31);
  SetProcessorCount(2);
  EXPECT_EQ(GetProcessorCount(), 2);
  // 0 drops the option again, so the count follows the affinity here and in later tests.
  SetProcessorCount(0);
  EXPECT_EQ(GetProcessorCount(), ProcessorCountFor(0, int(platform::ProcessorCountFromAffinity())));
}

TEST(ExtThreads, MaskOrDefaultDecides) {
  // -1 means no mask, and the default in the last argument decides. Any other value is a bit mask
  // that overrides the default: 3 & 4 is 0, so off, and 3 & 2 is 2, so on.
  EXPECT_TRUE(IsExtThreadEnabledFor(-1, 4, true));
  EXPECT_FALSE(IsExtThreadEnabledFor(-1, 4, false));
  EXPECT_FALSE(IsExtThreadEnabledFor(3, 4, true));
  EXPECT_TRUE(IsExtThreadEnabledFor(3, 2, false));
  EXPECT_FALSE(IsExtThreadEnabledFor(0, 1, true));
}

// ---------------------------------------------------------------------------------------------
// Blockers and waits

TEST(EventBlocker, TypesGiveResetRuleAndInitialState) {
  // In the type, bit 1 selects manual reset and bit 0 the initial signal, so 3 is manual-reset and
  // signalled.
  EventBlocker autoOff(0), autoOn(1), manualOff(2), manualOn(3);
  EXPECT_FALSE(autoOff.Wait(0));
  EXPECT_TRUE(autoOn.Wait(0));
  EXPECT_FALSE(autoOn.Wait(0));  // auto-reset: the wait took the signal
  EXPECT_FALSE(manualOff.Wait(0));
  EXPECT_TRUE(manualOn.Wait(0));
  EXPECT_TRUE(manualOn.Wait(0));  // manual-reset stays signalled
  manualOn.Reset();
  EXPECT_FALSE(manualOn.Wait(0));
}

TEST(EventBlocker, WaitWithTimeoutEndsWhenAnotherThreadSets) {
  EventBlocker event(0);
  const uint32_t start = platform::TickCountMs();
  EXPECT_FALSE(event.Wait(30));
  // The limit is 25 and not 30 to leave room for a coarse tick counter; the unsigned difference
  // stays right when the counter wraps.
  EXPECT_GE(platform::TickCountMs() - start, 25u);
  std::thread setter([&] {
    platform::SleepMs(10);
    event.Set();
  });
  EXPECT_TRUE(event.Wait(5000));
  setter.join();
}

TEST(SemaphoreBlocker, CountsReleasesAndStartsAtMaximumForMinusOne) {
  // With only a maximum given, the count starts there: two waits succeed and the third times out.
  SemaphoreBlocker full(2);
  EXPECT_TRUE(full.Wait(0));
  EXPECT_TRUE(full.Wait(0));
  EXPECT_FALSE(full.Wait(10));
  SemaphoreBlocker empty(5, 0);
  EXPECT_FALSE(empty.Wait(0));
  empty.Release();
  EXPECT_TRUE(empty.Wait(0));
  EXPECT_FALSE(empty.Wait(0));
}

TEST(WaitForMany, ReportsOneBasedIndexTimeoutAndWaitAll) {
  EventBlocker a(2), b(2);
  SemaphoreBlocker s(3, 0);
  IBlocker* blockers[3] = {&a, &b, &s};
  EXPECT_EQ(MultiThread::WaitForMany(blockers, 3, false, 10), -1);
  b.Set();
  EXPECT_EQ(MultiThread::WaitForMany(blockers, 3, false, 0), 2);
  // Only b is signalled, so the wait for all times out. b is manual-reset and stays set, which is
  // why a and s are all that is missing for the next one.
  EXPECT_EQ(MultiThread::WaitForMany(blockers, 3, true, 10), -1);
  a.Set();
  s.Release();
  EXPECT_EQ(MultiThread::WaitForMany(blockers, 3, true, 0), 1);
  // The wait for all took the semaphore's count.
  EXPECT_EQ(s.GetSemaphore().Count(), 0);
  test_support::RecordingFrameFunctions log;
  // With no blockers the result is 0, distinct from a timeout (-1) and from the indices, which
  // start at 1.
  EXPECT_EQ(MultiThread::WaitForMany(blockers, 0, false, 0), 0);
}

TEST(WaitForHandles, GivesZeroBasedIndexAndRefusesNulls) {
  platform::Event a(true, false), b(true, true);
  platform::Waitable* handles[2] = {&a, &b};
  // Indices start at 0 here, unlike in WaitForMany, so b is 1.
  EXPECT_EQ(WaitForHandles(handles, 2, 0), 1);
  b.Reset();
  EXPECT_EQ(WaitForHandles(handles, 2, 10), -1);
  a.Set();
  EXPECT_EQ(WaitForHandles(handles, 2, -1), 0);
  platform::Waitable* withNull[2] = {&a, nullptr};
  // a is signalled, yet the null entry fails the whole call, with the same -1 as a timeout.
  EXPECT_EQ(WaitForHandles(withNull, 2, 0), -1);
  EXPECT_TRUE(IsSignalled(&a));
  EXPECT_FALSE(IsSignalled(nullptr));
  EXPECT_TRUE(ReleaseSemaphore(nullptr, 1));
  platform::Semaphore semaphore(0, 1);
  EXPECT_TRUE(ReleaseSemaphore(&semaphore, 1));
  // The count already stands at its maximum of 1, so another release is refused.
  EXPECT_FALSE(ReleaseSemaphore(&semaphore, 1));
}

// ---------------------------------------------------------------------------------------------
// Thread objects

class GatedThread : public ThreadBase {
public:
  explicit GatedThread(bool initResult = true) : initResult_(initResult) {}
  // The wait belongs in this destructor: the members below, which Run uses, are destroyed before
  // the base destructor gets its turn.
  ~GatedThread() override { Info().Wait(-1); }

  bool Init() override { return initResult_; }
  int Run() override {
    sawSelf = MultiThread::GetCurrentThreadObject() == this && IsRunning();
    // Waits made here go through this object's Wait.
    gate.Wait(-1);
    return 11;
  }
  void Done(bool initFailed) override { doneWithFailure = initFailed ? 1 : 0; }
  // Counts each wait and passes it on, which lets the test prove that waits made inside Run came
  // through the object.
  bool Wait(MultiThread::WaitRequest& request, int timeout) override {
    ++waitsSeen;
    return ThreadBase::Wait(request, timeout);
  }

  EventBlocker gate{2};
  std::atomic<bool> sawSelf{false};
  // -1 means that Done has not run, so both 0 and 1 prove that it did.
  std::atomic<int> doneWithFailure{-1};
  std::atomic<int> waitsSeen{0};

private:
  bool initResult_;
};

TEST(ThreadBase, RunsInitRunDoneAndRoutesWaitsThroughTheObject) {
  GatedThread thread;
  EXPECT_FALSE(thread.IsRunning());
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.Start());  // running already: nothing is created
  // The gate is still closed, so the thread cannot have ended.
  EXPECT_FALSE(thread.Info().Wait(20));
  thread.gate.Set();
  ASSERT_TRUE(thread.Info().Wait(5000));
  EXPECT_FALSE(thread.IsRunning());
  uint32_t exitCode = 0;
  // The handle still gives the exit code after the thread has ended.
  ASSERT_TRUE(thread.Info().GetThreadHandle().GetExitCode(exitCode));
  EXPECT_EQ(exitCode, 11u);
  EXPECT_TRUE(thread.sawSelf);
  EXPECT_EQ(thread.doneWithFailure.load(), 0);
  EXPECT_GE(thread.waitsSeen.load(), 1);
  EXPECT_EQ(MultiThread::GetCurrentThreadObject(), nullptr);
}

TEST(ThreadBase, FailedInitSkipsRunAndEndsWithMinusOne) {
  GatedThread thread(false);
  // Start succeeds although Init will fail; the failure shows only in the exit code and in the
  // flag given to Done.
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Info().Wait(5000));
  uint32_t exitCode = 0;
  ASSERT_TRUE(thread.Info().GetThreadHandle().GetExitCode(exitCode));
  // Exit codes are unsigned, so -1 arrives as 0xFFFFFFFF and has to be cast back.
  EXPECT_EQ(static_cast<int32_t>(exitCode), -1);
  EXPECT_EQ(thread.doneWithFailure.load(), 1);
  EXPECT_FALSE(thread.sawSelf);
}

TEST(ThreadBase, StartsSuspendedAndRestartsAfterItEnded) {
  GatedThread thread;
  // The gate is manual-reset, so opening it once lets both runs below pass.
  thread.gate.Set();
  ASSERT_TRUE(thread.Start(true));
  EXPECT_FALSE(thread.Info().Wait(20));
  EXPECT_EQ(thread.Resume(), 1);
  ASSERT_TRUE(thread.Info().Wait(5000));
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Info().Wait(5000));
}

TEST(ThreadHook, RegistersOnceAndUnregistersOnDestruction) {
  struct CountingHook : MultiThread::ThreadHook {
    int Run(ThreadBase*) override {
      // The hook gives up the hook lock itself. Its result, 5, cannot be mistaken for the 11 that
      // GatedThread returns.
      MultiThread::LeaveThreadHookLock();
      return 5;
    }
  };
  GatedThread thread;
  {
    CountingHook hook;
    EXPECT_TRUE(MultiThread::RegisterThreadHook(&hook));
    EXPECT_FALSE(MultiThread::RegisterThreadHook(&hook));
    // The newest hook runs the thread instead of the start hook.
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Info().Wait(5000));
    uint32_t exitCode = 0;
    thread.Info().GetThreadHandle().GetExitCode(exitCode);
    EXPECT_EQ(exitCode, 5u);
  }
  CountingHook other;
  EXPECT_FALSE(MultiThread::UnregisterThreadHook(&other));
  // The first run never reached the gate, because the hook ran in place of the thread's own Run.
  // With the hook gone, the gate must be open for the thread to end.
  thread.gate.Set();
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Info().Wait(5000));
  uint32_t exitCode = 0;
  thread.Info().GetThreadHandle().GetExitCode(exitCode);
  EXPECT_EQ(exitCode, 11u);
}

// ---------------------------------------------------------------------------------------------
// Locks and the event pool

TEST(ThreadOwnerLock, ExcludesOtherThreadsAndTimesOut) {
  ThreadOwnerLock lock;
  ASSERT_TRUE(lock.TryLock(0));
  EXPECT_EQ(lock.Owner(), platform::CurrentThreadId());
  std::thread other([&] {
    EXPECT_FALSE(lock.TryLock(0));
    const uint32_t start = platform::TickCountMs();
    EXPECT_FALSE(lock.TryLock(30));
    EXPECT_GE(platform::TickCountMs() - start, 25u);
  });
  other.join();
  // Blocks without a limit until the Unlock below. The pause makes it likely that the waiter is
  // already waiting by then, but the result is the same if it is not.
  std::thread waiter([&] { EXPECT_TRUE(lock.TryLock(-1)); lock.Unlock(); });
  platform::SleepMs(10);
  lock.Unlock();
  waiter.join();
  // 0 stands for a lock that nobody holds.
  EXPECT_EQ(lock.Owner(), 0u);
}

TEST(ThreadOwnerLock, KeepsCountsExactUnderContention) {
  ThreadOwnerLock lock;
  // Deliberately not atomic: only the lock protects it, so two holders at once could lose an
  // increment and miss 4 * 2000 = 8000.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(lock.TryLock(-1));
        ++counter;
        lock.Unlock();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

TEST(ThreadOwnerLock, RefusesUnlockByAnotherThread) {
  test_support::RecordingFrameFunctions log;
  ThreadOwnerLock lock;
  ASSERT_TRUE(lock.TryLock(0));
  std::thread other([&] { lock.Unlock(); });
  other.join();
  // The refused unlock is logged and leaves the owner in place, so the real owner can still unlock
  // at the end.
  EXPECT_NE(lock.Owner(), 0u);
  EXPECT_TRUE(log.AnyContains("ThreadOwnerLock"));
  lock.Unlock();
}

TEST(EventPool, HandsOutResetEventsAndReusesReturnedOnes) {
  EventPool pool;
  platform::Event* first = pool.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsSet());
  // Handed back while set, so the check after the next Get shows that the pool resets events.
  first->Set();
  pool.Put(first);
  EXPECT_EQ(pool.CachedCount(), 1);
  platform::Event* again = pool.Get();
  EXPECT_EQ(again, first);
  EXPECT_FALSE(again->IsSet());
  // Manual reset: a wait does not take the signal.
  again->Set();
  EXPECT_EQ(platform::Wait(*again, 0), platform::WaitResult::Signalled);
  EXPECT_TRUE(again->IsSet());
  pool.Put(again);
}

TEST(EventPool, ClosesEventsBeyondItsSlots) {
  EventPool pool;
  // Put takes ownership, even of events that the pool did not hand out.
  for (int i = 0; i < EventPool::kSlots + 1; ++i) pool.Put(new platform::Event(true, false));
  // The 257th was destroyed (the sanitizer build would report it as leaked otherwise).
  EXPECT_EQ(pool.CachedCount(), EventPool::kSlots);
  std::vector<platform::Event*> taken;
  for (int i = 0; i < EventPool::kSlots; ++i) taken.push_back(pool.Get());
  EXPECT_EQ(pool.CachedCount(), 0);
  // Get passed ownership to the test; putting the events back leaves it to the pool to destroy
  // them.
  for (platform::Event* event : taken) pool.Put(event);
}

TEST(OptionalCriticalSection, DisabledDoesNothingEnabledIsRecursive) {
  // Disabled, a lock held here does not keep another thread out (the limit only ends a broken
  // run, which would otherwise wait for ever).
  OptionalCriticalSection off(false);
  EXPECT_FALSE(off.IsEnabled());
  off.Lock();
  platform::Event passed{true, false};
  std::thread through([&] {
    off.Lock();
    passed.Set();
    off.Unlock();
  });
  // The result is only stored here, so that the lock is released and the thread joined before
  // anything is checked.
  const bool wasLetThrough = platform::Wait(passed, 10000) == platform::WaitResult::Signalled;
  off.Unlock();
  through.join();
  EXPECT_TRUE(wasLetThrough);
  off.Unlock();  // unlocking what was never locked does nothing either
  OptionalCriticalSection on(true);
  on.Lock();
  // A second lock by the same thread must not block, and it takes two unlocks to let the other
  // thread in.
  on.Lock();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    on.Lock();
    entered = true;
    on.Unlock();
  });
  platform::SleepMs(10);
  // The pause gives the other thread time to try; a slow start could only hide a fault here, never
  // cause a false failure.
  EXPECT_FALSE(entered);
  on.Unlock();
  on.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

}  // namespace
