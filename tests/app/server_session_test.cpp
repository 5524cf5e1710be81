// The dedicated server as an operator starts it: "-server" with a configuration and a port of
// the test's own. It listens on UDP 127.0.0.1 at that port (the banner names it); scripted
// clients connect as players: a wrong session password is refused, two players named "Bob"
// are told apart, and a client that reports a state for another player changes nothing.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/messages/session_message_records.hpp"
#include "session/session_names.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/session_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using program_fixture::kGuardSeconds;
using program_fixture::Program;
using program_fixture::ReadAll;

// Waits until the report holds `text` (false after the guard).
bool ReportShows(const fs::path& report, const std::string& text) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
  while (ReadAll(report).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ServerSession, TheServerListensOnItsPortAndTellsTwoBobsApart) {
  test_support::TempDir dir;
  Program server(dir);
  server.LinkSampleMissions();
  const int port = 42000 + static_cast<int>(getpid() % 9000) * 2;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "hostname = \"Bobs\";\npassword = \"secret\";\nmaxPlayers = 8;\n"
                                             "reportingIP = \"noreport\";\n";
  const fs::path profiles = dir.Path() / "profiles";
  server.Start({"-server", "-config=" + config.string(), "-profiles=" + profiles.string(),
                "-port=" + std::to_string(port)});
  ASSERT_TRUE(server.WaitForOutput("Vexa 2 Ostrand Console version 1.60 : port " + std::to_string(port) + " - Sockets"))
      << server.Both();
  const fs::path report = profiles / "Vexa2Exp.RPT";

  test_support::ScriptedSessionClient first, second;
  EXPECT_EQ(first.Connect("127.0.0.1", port, "wrong", "Bob"), 1);
  ASSERT_EQ(first.Connect("127.0.0.1", port, "secret", "Bob"), 0);
  ASSERT_TRUE(first.Login("Bob", "1001", 160));
  ASSERT_TRUE(ReportShows(report, "Player Bob connected (id=1001).")) << ReadAll(report);
  ASSERT_EQ(second.Connect("127.0.0.1", port, "secret", "Bob"), 0);
  ASSERT_TRUE(second.Login("Bob", "1002", 160));
  EXPECT_TRUE(ReportShows(report, "Player Bob (2) connected (id=1002).")) << ReadAll(report);

  // The second reports a state for the first: logged and ignored.
  ASSERT_NE(first.PlayerId(), 0);
  ASSERT_TRUE(second.SendPlayerClientState(first.PlayerId(), NCSDebriefingRead));
  EXPECT_TRUE(ReportShows(report, "of player " + std::to_string(first.PlayerId()) + " sent by player " +
                                      std::to_string(second.PlayerId()) + " ignored"))
      << ReadAll(report);

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
}

}  // namespace
