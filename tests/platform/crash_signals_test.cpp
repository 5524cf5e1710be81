#include "platform/os/crash_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

namespace {

// A worker thread that takes the crash handler's alternate stack and then ends: the stack is the
// kernel's mapping for the thread, which the runtime may unmap as the thread goes (under the
// address sanitizer a heap block there aborted the whole program at the thread's end).
TEST(CrashAltStack, AWorkerThatTakesTheStackEndsCleanlyAndKeepsItsOwnStackWhileItRuns) {
  size_t size = 0;
  bool enabled = false;
  std::thread worker([&] {
    platform::EnsureCrashAltStack();
    stack_t first;
    ASSERT_EQ(sigaltstack(nullptr, &first), 0);
    platform::EnsureCrashAltStack();  // a second call keeps the stack it has
    stack_t second;
    ASSERT_EQ(sigaltstack(nullptr, &second), 0);
    EXPECT_EQ(first.ss_sp, second.ss_sp);
    enabled = !(second.ss_flags & SS_DISABLE);
    size = second.ss_size;
  });
  worker.join();
  EXPECT_TRUE(enabled);
  EXPECT_GE(size, size_t(256 * 1024));
}

}  // namespace
