// The program started as a user joins a session: "-connect=" with an address and
// "-password=". The client looks for the session at that address and waits for it; Escape
// ends the wait and the program goes on to its menus, a second Escape quits it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/net_logger.hpp"
#include "app/startup_options.hpp"
#include "app/tools/game_flow.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/transport_config.hpp"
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

// A host in this test's process: the transport server of a session with the password "right"
// on a port of the test's own, answering enumeration and connect requests on its peer's thread.
class TestHost {
public:
  explicit TestHost(int port)
      : savedConfig_(GTransportConfig), savedPort_(GStartupOptions.Port), netLog_(GlobalNetLogger().IsEnabled()) {
    // The network log stays off (it would write net.log into the current folder).
    GlobalNetLogger().SetEnabled(false);
    GStartupOptions.Port = port;
    server_ = CreateNetServer(nullptr);
    NetClientVersion version;
    version.version = static_cast<uint32_t>(kSessionVersion);
    version.requiredVersion = static_cast<uint32_t>(kSessionVersion);
    listening_ = server_ && server_->Init("test host", "right", 8, port, 0, 0, version, false, kSessionMagic);
  }
  ~TestHost() {
    delete server_;
    ShutdownTransport();
    GTransportConfig = savedConfig_;
    GStartupOptions.Port = savedPort_;
    GlobalNetLogger().SetEnabled(netLog_);
  }
  bool Listening() const { return listening_; }
  int Players() { return server_ ? server_->GetPlayerCount() : 0; }

private:
  TransportConfig savedConfig_;
  int savedPort_;
  bool netLog_;
  NetServer* server_ = nullptr;
  bool listening_ = false;
};

TEST(SessionJoin, AWrongPasswordFindsTheSessionAndShowsTheWrongPasswordText) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const int port = 20000 + static_cast<int>(getpid() % 10000);
  TestHost host(port);
  ASSERT_TRUE(host.Listening());
  test_support::TempDir dir;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // The shipped string table's text for a refused password.
  const std::string text = "Wrong password: the server refused the connection.";
  const test_support::ClientRun run =
      test_support::RunClient(dir, JoinOptions(xvfb.Display(), address, "wrong", "Warning Message: " + text));
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_NE(run.report.find("Waiting for a session at " + address), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("Waiting for a session cancelled"), std::string::npos) << run.report;
  // Refused: no player was made.
  EXPECT_EQ(host.Players(), 0);
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
