// The dedicated server on the shipped crew mission (the server child, with a player still
// joining so that the mission runs): the truck's init line seats three soldiers of the group in
// it by the moveIn commands, locks its driver's seat and writes the seats; half a minute in the
// trigger writes them again.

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

namespace crew_server_test {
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

TEST(CrewCommandsServer, TheInitLineSeatsTheSoldiersAndTheyStay) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions { class M { template = \"cmdcrew.SampleIsland\"; }; };\n";
  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  options.environment = {"SIM_PENDING_PLAYERS=1",
                         "SIM_RANDOM_SEED=" + std::to_string(world_init_test::FixedRandomSeed::kSeed)};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const fs::path root = dir.Path();
  const bool later = server.WaitUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("[\"cmdcrew later\"") != std::string::npos; },
      "the trigger's line");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(root);
  ASSERT_TRUE(later) << report << server.Both();

  // The driver, three crew with the fourth soldier last, the cargo soldier inside, the roles of
  // the driver and of the soldier seated by index, the driver's seat locked, no cargo seat left.
  EXPECT_EQ(LineStarting(report, "[\"cmdcrew init\""),
            "[\"cmdcrew init\",true,3,true,true,[\"Driver\"],[\"Cargo\"],true,0]")
      << report;
  // Half a minute on they all still sit where they were put; the leader walks.
  EXPECT_EQ(LineStarting(report, "[\"cmdcrew later\""), "[\"cmdcrew later\",true,3,true,[\"Cargo\"],false]")
      << report;
  EXPECT_EQ(report.find("MoveIn: Soldier"), std::string::npos) << report;
}

}  // namespace
}  // namespace crew_server_test
