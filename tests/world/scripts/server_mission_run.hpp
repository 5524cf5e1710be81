// The dedicated server on one of the shipped multiplayer missions, as the server-clock child
// runs it (a player still joining, so that the mission runs): started in a folder of its own
// with the content's banks and missions linked in, run until its reports hold a line, then
// stopped as an operator stops it.

#pragma once

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace server_mission_run {

// Every report written below the folder, one after another.
inline std::string ReportsUnder(const std::filesystem::path& folder) {
  std::string report;
  std::error_code ignored;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_regular_file() && entry.path().extension() == ".RPT") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return report;
}

// The first line of the report that holds `head`, from `head` on; empty when none does.
inline std::string LineStarting(const std::string& report, const std::string& head) {
  const size_t at = report.find(head);
  if (at == std::string::npos) return std::string();
  std::string line = report.substr(at, report.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The child's environment for a run drawn from the fixed random seed.
inline std::vector<std::string> FixedSeedEnvironment() {
  return {"SIM_PENDING_PLAYERS=1", "SIM_RANDOM_SEED=" + std::to_string(world_init_test::FixedRandomSeed::kSeed)};
}

struct ServerRun {
  bool started = false;
  bool reached = false;  // the awaited line was written
  int exitCode = -1;
  std::string report;
  std::string output;          // the child's standard output and error
  std::string standardOutput;  // its standard output alone
};

// Runs the mission (a folder name of content/mpmissions) until a report holds `awaited`.
inline ServerRun RunMissionUntil(const std::string& mission, const std::string& awaited, const std::string& what,
                                 const std::vector<std::string>& environment = FixedSeedEnvironment()) {
  namespace fs = std::filesystem;
  ServerRun result;
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions { class M { template = \"" << mission << "\"; }; };\n";
  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  options.environment = environment;
  result.started = server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                                 "-config=" + config.string()},
                                run.string(), (dir.Path() / "home").string(), options);
  if (!result.started) return result;
  const fs::path root = dir.Path();
  result.reached = server.WaitUntil(
      [&root, &awaited](const std::string&) { return ReportsUnder(root).find(awaited) != std::string::npos; }, what);
  server.Signal(SIGINT);
  result.exitCode = server.Wait();
  result.output = server.Both();
  result.standardOutput = server.Output();
  result.report = ReportsUnder(root);
  return result;
}

}  // namespace server_mission_run
