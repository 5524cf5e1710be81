// The dedicated server as an operator starts it on the shipped group mission: the patrol's init
// line makes an east group of the two soldiers, sets it to COMBAT, RED and WEDGE and sends it
// 300 m east; a minute into the seeded run its trigger writes how near the patrol has come.

#include <signal.h>

#include <cstdio>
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

std::string LineStarting(const std::string& report, const std::string& head) {
  const size_t at = report.find(head);
  if (at == std::string::npos) return std::string();
  std::string line = report.substr(at, report.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(GroupCommandsServer, TheInitLineGroupsThePatrolAndSendsItEast) {
  test_support::TempDir dir;
  Program program(dir, "server");
  program.LinkSampleMissions();
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "hostname=\"Groups\";\nclass Missions { class M { template=\"cmdgroups.SampleIsland\"; }; };\n";
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path reportFile = profiles / "Vexa2Exp.RPT";
  program.Start({"-server", "-config=" + config.string(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  const bool later = program.WaitUntil(
      [&](const std::string&) { return ReadAll(reportFile).find("[\"cmdgroups later\"") != std::string::npos; },
      "the trigger's line");
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(reportFile);
  ASSERT_TRUE(later) << report;

  // The new group is the east centre's second (the patrol's own emptied and gone), led by e1,
  // with the two soldiers, in the modes set, carrying out the move.
  const std::string made = LineStarting(report, "[\"cmdgroups made\"");
  float start = 0;
  ASSERT_EQ(std::sscanf(made.c_str(),
                        "[\"cmdgroups made\",\"Group 2\",0,true,2,EAST,\"COMBAT\",\"RED\",\"WEDGE\",\"MOVE\",%f]",
                        &start),
            1)
      << made << "\n" << report;
  EXPECT_NEAR(start, 300.0f, 1.0f) << made;
  // A minute later the leader has come well on from his start towards the goal.
  const std::string moved = LineStarting(report, "[\"cmdgroups later\"");
  float t = 0, toGoal = 0, fromStart = 0, secondToGoal = 0;
  ASSERT_EQ(std::sscanf(moved.c_str(), "[\"cmdgroups later\",%f,%f,%f,%f]", &t, &toGoal, &fromStart, &secondToGoal), 4)
      << moved;
  EXPECT_GE(t, 60.0f);
  EXPECT_LT(toGoal, start - 50.0f) << moved;
  EXPECT_GT(fromStart, 50.0f) << moved;
  EXPECT_LT(secondToGoal, start) << moved;
}

}  // namespace
