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

#include "tests/world/scripts/server_mission_run.hpp"

namespace group_commands_server_test {
namespace {

namespace fs = std::filesystem;
using server_mission_run::ReportsUnder;
using server_mission_run::LineStarting;

TEST(GroupCommandsServer, TheInitLineGroupsThePatrolAndSendsItEast) {
  const server_mission_run::ServerRun run =
      server_mission_run::RunMissionUntil("cmdgroups.SampleIsland", "[\"cmdgroups later\"", "the trigger's line");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& report = run.report;
  ASSERT_TRUE(run.reached) << report << run.output;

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
