// The console's stop requests: the signals a terminal or a service manager sends are recorded,
// and one the process was started with ignored (as `nohup` and a shell's background jobs start
// it) stays ignored.

#include <signal.h>

#include <gtest/gtest.h>

#include "platform/os/console.hpp"

namespace {

// Starts each test from the default dispositions of the stop signals, whatever this process was
// started with (`nohup` and a shell's background jobs start it with some ignored), and puts
// back what it found afterwards.
class StopSignals : public ::testing::Test {
protected:
  void SetUp() override {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &standard, &saved_[i]);
  }
  void TearDown() override {
    platform::RemoveStopRequestHandler();
    platform::ClearStopRequest();
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  static void Ignore(int signal) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal, &ignore, nullptr);
  }
  static bool Ignored(int signal) {
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler == SIG_IGN;
  }

  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved_[3] = {};
};

TEST_F(StopSignals, ASignalStartedIgnoredStaysIgnoredAndTheOthersAreRecorded) {
  Ignore(SIGHUP);
  platform::ClearStopRequest();
  ASSERT_TRUE(platform::InstallStopRequestHandler());
  EXPECT_TRUE(Ignored(SIGHUP));
  raise(SIGHUP);  // delivered before raise returns: it would be recorded by now
  EXPECT_FALSE(platform::StopRequested());

  EXPECT_FALSE(Ignored(SIGTERM));
  raise(SIGTERM);
  EXPECT_TRUE(platform::StopRequested());
  platform::ClearStopRequest();
  raise(SIGINT);
  EXPECT_TRUE(platform::StopRequested());

  // Removing the handler leaves the ignored signal as it was found.
  platform::RemoveStopRequestHandler();
  EXPECT_TRUE(Ignored(SIGHUP));
}

}  // namespace
