// The file server's result holders: a holder released by a thread that is still running while
// the process ends (its static objects being destroyed) must still find the event pool.

#include "core/files/file_server_future.hpp"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// A result type of this test alone: its holders' event pool is made by this test.
struct LateResult {
  int value = 0;
};

FileServerFuture<LateResult>* gLateHolder = nullptr;

void ReleaseLateHolder() {
  gLateHolder->Release();
  gLateHolder = nullptr;
}

// Exit handlers and static objects go in the reverse order of their making. The handler is
// registered before the first holder of the type makes the pool, so it runs where a static
// pool would already be gone: the same order as a worker thread releasing a holder late.
int ReleaseHolderAfterExitOrder() {
  std::atexit(&ReleaseLateHolder);
  gLateHolder = new FileServerFuture<LateResult>;
  gLateHolder->AddRef();
  gLateHolder->Set(LateResult{7});
  return gLateHolder->Get().value == 7 && gLateHolder->IsSet() ? 0 : 2;
}

// Run in a child process started afresh, so that the pool is made there and this process is
// left as it was; the child fails (a sanitizer report, a crash) when the holder meets a
// destroyed pool.
TEST(FileServerFuture, HolderReleasedDuringExitFindsItsEventPool) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ReleaseHolderAfterExitOrder()), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
