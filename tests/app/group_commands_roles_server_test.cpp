// The dedicated server as an operator starts it on the shipped group mission: the patrol
// soldier's init line offers him as playable, and the session's server takes him as a role, so
// that he is among the playable units; nobody plays east.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using program_fixture::kBanner;
using program_fixture::Program;
using program_fixture::ReadAll;

// The report's line that starts with `head`, without its line end; empty when there is none.
std::string RoleLineStarting(const std::string& report, const std::string& head) {
  const size_t at = report.find(head);
  if (at == std::string::npos) return std::string();
  std::string line = report.substr(at, report.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(GroupCommandsRolesServer, TheServerTakesAUnitOfferedAsPlayable) {
  test_support::TempDir dir;
  Program program(dir, "server");
  program.LinkSampleMissions();
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "hostname=\"Groups\";\nclass Missions { class M { template=\"cmdgroups.SampleIsland\"; }; };\n";
  const fs::path profiles = dir.Path() / "profiles";
  program.Start({"-server", "-config=" + config.string(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_NE(report.find("Mission cmdgroups.SampleIsland started on island SampleIsland"), std::string::npos) << report;
  EXPECT_EQ(RoleLineStarting(report, "[\"cmdgroups playable\""), "[\"cmdgroups playable\",true,false,0]") << report;
}

}  // namespace
