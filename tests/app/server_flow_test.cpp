// The dedicated server started as an operator starts it, on the shipped sample configuration,
// and the real client joining it with "-connect=": the server's session flow selects the
// cycle's first mission when the player arrives, assigns the roles, sends the mission bank,
// loads, briefs and plays it while its own world steps the mission.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/client_run.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

namespace fs = std::filesystem;
using program_fixture::Program;
using program_fixture::ReadAll;

// The most positions the server's report gave one group's leader.
size_t LeaderPositions(const std::string& report) {
  std::map<std::string, std::set<std::string>> positions;
  static const std::regex line("Server world: group (\\d+) leader at (\\[[^\\]]*\\])");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it) {
    positions[(*it)[1].str()].insert((*it)[2].str());
  }
  size_t most = 0;
  for (const auto& [group, seen] : positions) most = std::max(most, seen.size());
  return most;
}

TEST(ServerFlow, ARealClientJoinsTheDedicatedServerAndPlaysTheSampleMission) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;

  test_support::TempDir serverDir;
  Program server(serverDir);
  server.LinkSampleMissions();
  const int port = 30000 + static_cast<int>((getpid() * 7 + 3) % 9000);
  const fs::path profiles = serverDir.Path() / "profiles";
  server.Start({"-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                "-profiles=" + profiles.string(), "-port=" + std::to_string(port)});
  ASSERT_TRUE(server.WaitForOutput("Vexa 2 Ostrand Console version 1.60 : port " + std::to_string(port) + " - Sockets"))
      << server.Both();
  const fs::path serverReport = profiles / "Vexa2Exp.RPT";

  test_support::TempDir clientDir;
  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = xvfb.Display();
  options.arguments = {"-connect=127.0.0.1:" + std::to_string(port)};
  options.awaited = "Network client state: BRIEFING READ";
  // In the game until the server's world has moved the squad's leader.
  options.alsoAwaited = [&] { return LeaderPositions(ReadAll(serverReport)) >= 2; };
  options.end = test_support::ClientEnd::kQuitKey;
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  const test_support::ClientRun run = test_support::RunClient(clientDir, options);
  const std::string report = ReadAll(serverReport);
  ASSERT_TRUE(run.reached) << run.output << run.report << "\nserver:\n" << report;

  // The session's states in their order.
  size_t at = 0;
  for (const char* state : {"SELECTING MISSION", "ASSIGNING ROLES", "SENDING MISSION", "LOADING GAME", "BRIEFING",
                            "PLAYING"}) {
    const size_t found = report.find(std::string("Server: session state ") + state, at);
    ASSERT_NE(found, std::string::npos) << state << "\n" << report;
    at = found;
  }
  // The bank of the mission folder went whole: as many segments as its size asks for, and the
  // client mounted it and started the mission from it.
  std::smatch sent;
  ASSERT_TRUE(std::regex_search(report, sent, std::regex("mission bank (\\S+) sent in (\\d+) segments"))) << report;
  fs::path bank = sent[1].str();
  if (bank.is_relative()) bank = server.RunFolder() / bank;
  const uintmax_t size = fs::file_size(bank);
  EXPECT_EQ(std::stoul(sent[2].str()), (size + 461) / 462);
  EXPECT_NE(run.report.find("Network client state: MISSION RECEIVED"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("Network client: mission __CUR_MP.SampleIsland started on island SampleIsland"),
            std::string::npos)
      << run.report;
  EXPECT_GE(LeaderPositions(report), 2u) << report;

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
}

// A mission of one playable soldier whose end trigger fires five seconds into the game, its
// name holding a dot of its own.
constexpr const char* kQuickMission = R"(version=11;
class Mission
{
	class Intel { briefingName="Quick end"; year=1985; month=6; day=21; hour=12; };
	class Groups
	{
		items=1;
		class Item0
		{
			side="WEST";
			class Vehicles
			{
				items=1;
				class Item0 { position[]={1520,12,2210}; id=0; side="WEST"; vehicle="SampleSoldier"; player="PLAY CDG"; leader=1; };
			};
		};
	};
	class Sensors
	{
		items=1;
		class Item0 { position[]={1520,12,2210}; a=1; b=1; age="UNKNOWN"; type="END1"; expCond="true"; class Effects {}; };
	};
};
)";

constexpr const char* kQuickDescription = R"(respawn = "NONE";
class Header { gameType = "Coop"; minPlayers = 1; maxPlayers = 1; };
)";

constexpr const char* kQuickConfig = R"(hostname = "Quick end server";
maxPlayers = 4;
logFile = "server_console.log";
class Missions { class Quick { template = "quick.end.SampleIsland"; }; };
reportingIP = "noreport";
)";

// The player's unit is his on the server too: the mission runs until its end trigger fires,
// the server debriefs and, the debriefing's wait over, chooses the next mission, which takes
// the client back from the game.
TEST(ServerFlow, AMissionWhoseEndTriggerFiresEndsOnTheServerAndTheClientLeavesTheGame) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;

  test_support::TempDir serverDir;
  Program server(serverDir);
  const fs::path missionFolder = server.RunFolder() / "mpmissions" / "quick.end.SampleIsland";
  program_fixture::WriteFile(missionFolder / "mission.sqm", kQuickMission);
  program_fixture::WriteFile(missionFolder / "description.ext", kQuickDescription);
  const fs::path config = serverDir.Path() / "quick.cfg";
  program_fixture::WriteFile(config, kQuickConfig);
  const int port = 30000 + static_cast<int>((getpid() * 7 + 5) % 9000);
  const fs::path profiles = serverDir.Path() / "profiles";
  server.Start({"-server", "-config=" + config.string(), "-profiles=" + profiles.string(), "-port=" + std::to_string(port)});
  ASSERT_TRUE(server.WaitForOutput("Vexa 2 Ostrand Console version 1.60 : port " + std::to_string(port) + " - Sockets"))
      << server.Both();
  const fs::path serverReport = profiles / "Vexa2Exp.RPT";

  test_support::TempDir clientDir;
  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = xvfb.Display();
  options.arguments = {"-connect=127.0.0.1:" + std::to_string(port)};
  options.awaited = "Network client state: LOGGED IN after BRIEFING READ";
  options.until = [](const std::string& report) {
    const size_t played = report.find("Network client state: BRIEFING READ");
    return played != std::string::npos && report.find("Network client state: LOGGED IN", played) != std::string::npos;
  };
  options.end = test_support::ClientEnd::kQuitKey;
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  const test_support::ClientRun run = test_support::RunClient(clientDir, options);
  const std::string report = ReadAll(serverReport);
  ASSERT_TRUE(run.reached) << run.output << run.report << "\nserver:\n" << report;

  size_t at = report.find("Server: session state PLAYING");
  ASSERT_NE(at, std::string::npos) << report;
  at = report.find("Mission ended: END1", at);
  EXPECT_NE(at, std::string::npos) << report;
  for (const char* state : {"DEBRIEFING", "SELECTING MISSION"}) {
    at = report.find(std::string("Server: session state ") + state, at);
    ASSERT_NE(at, std::string::npos) << state << "\n" << report;
  }
  EXPECT_EQ(report.find("Server: session state MISSION ABORTED"), std::string::npos) << report;

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
}

}  // namespace
