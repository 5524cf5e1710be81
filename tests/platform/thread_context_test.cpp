/*
 * Stops a spinning thread from outside, reads its captured registers while it is held, then lets
 * it go on; the calling thread's own registers and waits on groups of child processes are checked
 * as well. The spinner publishes its id, the address of one of its locals and a running count
 * through atomics, which tell the test where its stack lies and whether it moves.
 * ResumeSuspendedThread has to come before the stop flag and Join, because a held thread cannot
 * see the flag.
 */
#include "platform/os/thread_context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "platform/os/process.hpp"
#include "platform/os/thread.hpp"

namespace {

struct Spinner {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> turns{0};
  std::atomic<uint32_t> id{0};
  std::atomic<uintptr_t> local{0};
};

uint32_t Spin(void* argument) {
  Spinner* s = static_cast<Spinner*>(argument);
  int onStack = 0;
  s->local.store(reinterpret_cast<uintptr_t>(&onStack));
  // Stored after the address of the local, so once the test sees a nonzero id, local is already
  // filled in.
  s->id.store(platform::CurrentThreadId());
  while (!s->stop.load()) s->turns.fetch_add(1);
  return 0;
}

TEST(ThreadContext, StoppedThreadMakesNoProgressUntilResumed) {
  Spinner spinner;
  platform::Thread thread;
  ASSERT_TRUE(thread.Start(Spin, &spinner));
  while (spinner.id.load() == 0 || spinner.turns.load() == 0) platform::YieldThread();

  platform::ThreadContext context;
  ASSERT_TRUE(platform::SuspendThreadAndCapture(spinner.id.load(), context, 5000));
  // Read only after the capture has succeeded; a count taken earlier could still grow before the
  // thread came to a halt.
  const uint64_t stopped = spinner.turns.load();
  platform::SleepMs(20);
  EXPECT_EQ(spinner.turns.load(), stopped) << "the thread ran while stopped";
  EXPECT_EQ(context.flags & 0x7u, 0x7u);
  EXPECT_NE(context.rip, 0u);
  // Its stack pointer lies just below the spinning frame's locals.
  const uintptr_t local = spinner.local.load();
  // The 64 bytes of slack allow for a frame that keeps its local slightly below rsp. The other
  // bound leaves calls made from the loop up to 64 KiB of stack.
  EXPECT_LE(context.rsp, local + 64);
  EXPECT_GT(context.rsp + 64 * 1024, local);
  platform::ResumeSuspendedThread();

  while (spinner.turns.load() == stopped) platform::YieldThread();
  spinner.stop.store(true);
  thread.Join();
}

TEST(ThreadContext, CallerRegistersAndNoStoppingOfItself) {
  int local = 0;
  platform::ThreadContext context;
  platform::CaptureCurrentContext(context);
  EXPECT_EQ(context.flags & 0xFu, 0xFu);
  const uintptr_t at = reinterpret_cast<uintptr_t>(&local);
  EXPECT_LT(context.rsp > at ? context.rsp - at : at - context.rsp, 4096u);

  // The caller cannot stop itself.
  EXPECT_FALSE(platform::SuspendThreadAndCapture(platform::CurrentThreadId(), context, 100));
}

TEST(ChildProcess, WaitForAnyChildReturnsTheOneThatEnded) {
  platform::ChildProcess sleeper, quick, never;
  // "exec" makes the shell the sleeper itself: killing it leaves no orphan holding the test
  // runner's output open.
  ASSERT_TRUE(sleeper.Start("/bin/sh", {"-c", "exec sleep 30"}));
  ASSERT_TRUE(quick.Start("/bin/sh", {"-c", "exit 4"}));
  // The child that was never started still takes up a place, so the result is an index into this
  // array: 2 means quick.
  platform::ChildProcess* children[] = {&sleeper, &never, &quick};
  EXPECT_EQ(platform::WaitForAnyChild(children, 3), 2);
  EXPECT_EQ(quick.ExitCode(), 4);
  // An ended child stays ended for later waits; the others are waited for as before.
  EXPECT_EQ(platform::WaitForAnyChild(children, 3), 2);
  ASSERT_TRUE(sleeper.Kill());
  platform::ChildProcess* rest[] = {&sleeper, &never};
  EXPECT_EQ(platform::WaitForAnyChild(rest, 2), 0);
  platform::ChildProcess* none[] = {&never};
  // With no started child in the list there is nothing to wait for, so the answer is -1 at once
  // instead of a block.
  EXPECT_EQ(platform::WaitForAnyChild(none, 1), -1);
}

}  // namespace
