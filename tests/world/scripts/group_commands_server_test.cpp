// The dedicated server on the shipped group mission (the server child, with a player still
// joining so that the mission runs): the patrol's init line makes an east group of the two
// soldiers, sets it to COMBAT, RED and WEDGE and sends it 300 m east; a minute into the seeded
// run the mission's trigger writes how near the patrol has come.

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

namespace group_commands_server_test {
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

TEST(GroupCommandsServer, TheInitLineGroupsThePatrolAndSendsItEast) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions { class M { template = \"cmdgroups.SampleIsland\"; }; };\n";
  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  options.environment = {"SIM_PENDING_PLAYERS=1",
                         "SIM_RANDOM_SEED=" + std::to_string(world_init_test::FixedRandomSeed::kSeed)};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const fs::path root = dir.Path();
  const bool later = server.WaitUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("[\"cmdgroups later\"") != std::string::npos; },
      "the trigger's line");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(root);
  ASSERT_TRUE(later) << report << server.Both();

  // The new group is the east centre's second (the patrol's own emptied and gone), led by e1,
  // with the two soldiers, in the modes set, carrying out the move.
  const std::string made = LineStarting(report, "[\"cmdgroups made\"");
  float start = 0;
  ASSERT_EQ(std::sscanf(made.c_str(),
                        "[\"cmdgroups made\",\"Group 2\",0,true,2,EAST,\"COMBAT\",\"RED\",\"WEDGE\",\"MOVE\",%f]",
                        &start),
            1)
      << made << "\n" << report;
  EXPECT_NEAR(start, 300.0f, 5.0f) << made;
  // A minute later (the trigger's countdown) both soldiers have come well on towards the goal.
  const std::string moved = LineStarting(report, "[\"cmdgroups later\"");
  float toGoal = 0, fromStart = 0, secondToGoal = 0;
  ASSERT_EQ(std::sscanf(moved.c_str(), "[\"cmdgroups later\",%f,%f,%f]", &toGoal, &fromStart, &secondToGoal), 3)
      << moved;
  EXPECT_LT(toGoal, start - 50.0f) << moved;
  EXPECT_GT(fromStart, 50.0f) << moved;
  EXPECT_LT(secondToGoal, start - 50.0f) << moved;
}

}  // namespace
}  // namespace group_commands_server_test
