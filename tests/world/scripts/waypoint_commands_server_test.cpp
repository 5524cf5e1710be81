// The dedicated server on the shipped waypoint mission (the server child, with a player still
// joining so that the mission runs): the squad's init line gives it two waypoints, a trigger on
// the second synchronised with it and a marker there, and writes what the getters read back;
// the squad walks its new waypoints and the trigger writes where its leader stands as it fires.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace waypoint_commands_server_test {
namespace {

namespace fs = std::filesystem;

std::string ReportsUnder(const fs::path& folder) {
  std::string report;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_regular_file() && entry.path().extension() == ".RPT") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return report;
}

std::string LineStarting(const std::string& report, const std::string& head) {
  const size_t at = report.find(head);
  if (at == std::string::npos) return std::string();
  std::string line = report.substr(at, report.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(WaypointCommandsServer, TheSquadWalksItsNewWaypointsIntoTheSynchronisedTrigger) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "class Missions { class M { template = \"cmdwaypoints.SampleIsland\"; }; };\n";
  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  options.environment = {"SIM_PENDING_PLAYERS=1",
                         "SIM_RANDOM_SEED=" + std::to_string(world_init_test::FixedRandomSeed::kSeed)};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const fs::path root = dir.Path();
  const bool fired = server.WaitUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("[\"cmdwaypoints fired\"") != std::string::npos; },
      "the trigger's line");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(root);

  // The template's own first waypoint and the two added, read back as set; the trigger's area
  // with its longer half axis first and the angle turned; the marker as made.
  EXPECT_EQ(LineStarting(report, "[\"cmdwaypoints made\""),
            "[\"cmdwaypoints made\",3,[1560,2170,0],[1710,2170,0],\"FULL\",\"AWARE\",\"MOVE\",[40,20,90,false],"
            "[\"WEST\",\"PRESENT\",false],\"RECTANGLE\",\"ColorRed\",[30,20],\"Goal\",[1710,2170,0]]")
      << report;
  ASSERT_TRUE(fired) << report << server.Both();
  // The leader inside the trigger's area, the group at its last waypoint.
  const std::string line = LineStarting(report, "[\"cmdwaypoints fired\"");
  int distance = 0, current = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "[\"cmdwaypoints fired\",%d,%d,true]", &distance, &current), 2) << line;
  EXPECT_LE(distance, 40) << line;
  EXPECT_EQ(current, 2) << line;
}

}  // namespace
}  // namespace waypoint_commands_server_test
