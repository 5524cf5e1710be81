// The dedicated server on the shipped world commands mission (the server child, with a player
// still joining so that the mission runs): the truck's init line sets the date, skips six hours
// and sets the overcast at once, and writes what it reads back; the trigger on the game time
// past five seconds fires and writes the hour and the overcast again.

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

namespace environment_server_test {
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

TEST(EnvironmentCommandsServer, TheInitLineSetsDateAndWeatherAndTheTimeTriggerFires) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions { class M { template = \"cmdworld.SampleIsland\"; }; };\n";
  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  options.environment = {"SIM_PENDING_PLAYERS=1",
                         "SIM_RANDOM_SEED=" + std::to_string(world_init_test::FixedRandomSeed::kSeed)};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const fs::path root = dir.Path();
  const bool later = server.WaitUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("[\"cmdworld later\"") != std::string::npos; },
      "the time trigger's line");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(root);
  ASSERT_TRUE(later) << report << server.Both();

  // 15 June 2009 8:00 and six hours on: 14:00 (840 minutes of the day); the overcast at once,
  // its change due now.
  EXPECT_EQ(LineStarting(report, "[\"cmdworld init\""), "[\"cmdworld init\",[2009,6,15,14,0],840,0.75,0.75,0]")
      << report;
  EXPECT_EQ(LineStarting(report, "[\"cmdworld later\""), "[\"cmdworld later\",true,14,75]") << report;
}

}  // namespace
}  // namespace environment_server_test
