// The program started as a user joins a session: "-connect=" with an address and
// "-password=". The client looks for the session at that address and waits for it; Escape
// ends the wait and the program goes on to its menus, a second Escape quits it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/client_run.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

test_support::ClientRunOptions JoinOptions(const std::string& display, const std::string& address,
                                           const std::string& password, const std::string& awaited) {
  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = display;
  options.arguments = {"-connect=" + address, "-password=" + password};
  options.awaited = awaited;
  options.end = test_support::ClientEnd::kQuitKey;
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  return options;
}

TEST(SessionJoin, WithNothingListeningTheClientWaitsForASessionUntilEscapeEndsTheWait) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  // A port of this test's own: nothing answers on it.
  const int port = 40000 + static_cast<int>(getpid() % 20000);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const test_support::ClientRun run =
      test_support::RunClient(dir, JoinOptions(xvfb.Display(), address, "wrong", "Waiting for a session at " + address));
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_NE(run.report.find("Waiting for a session cancelled"), std::string::npos) << run.report;
  // Nothing was joined: no connect error was shown.
  EXPECT_EQ(run.report.find("Warning Message:"), std::string::npos) << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
