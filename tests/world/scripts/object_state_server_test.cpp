// The dedicated server on the shipped object state mission (the server child, with a player
// still joining so that the mission runs): the east soldier's init line gives him a "killed"
// handler and destroys him; the truck's turns the car, attaches it behind the truck, renames the
// truck and sends it north; half a minute in the trigger writes the soldier's life state and
// where the car rides.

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

namespace object_state_server_test {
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

TEST(ObjectStateServer, TheKilledHandlerRunsAndTheCarRidesBehindTheTruck) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions { class M { template = \"cmdstate.SampleIsland\"; }; };\n";
  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  options.environment = {"SIM_PENDING_PLAYERS=1",
                         "SIM_RANDOM_SEED=" + std::to_string(world_init_test::FixedRandomSeed::kSeed)};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const fs::path root = dir.Path();
  const bool later = server.WaitUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("[\"cmdstate later\"") != std::string::npos; },
      "the trigger's line");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(root);
  ASSERT_TRUE(later) << report << server.Both();

  // The handler ran once with [unit, killer], the unit his own killer and dead by then.
  const std::string killed = LineStarting(report, "[\"cmdstate killed\"");
  EXPECT_EQ(killed, "[\"cmdstate killed\",2,true,\"SampleSoldierEast\",false,\"DEAD\"]") << report;
  EXPECT_EQ(report.find("[\"cmdstate killed\"", report.find("[\"cmdstate killed\"") + 1), std::string::npos);
  // The init line: the heading of 450 degrees read back as 90, the new name, the soldier dead.
  const std::string init = LineStarting(report, "[\"cmdstate init\"");
  EXPECT_EQ(init, "[\"cmdstate init\",90,\"hauler\",false]") << report;
  // Half a minute on the dead soldier's unit has left him (no life state to read); the truck has
  // driven and the car still rides 9 m behind it.
  const std::string moved = LineStarting(report, "[\"cmdstate later\"");
  int driven = 0, behind = 0, apart = 0;
  ASSERT_EQ(std::sscanf(moved.c_str(), "[\"cmdstate later\",\"\",%d,%d,%d]", &driven, &behind, &apart), 3) << moved;
  EXPECT_GT(driven, 20) << moved;
  EXPECT_EQ(behind, -9) << moved;
  EXPECT_EQ(apart, 9) << moved;
}

}  // namespace
}  // namespace object_state_server_test
