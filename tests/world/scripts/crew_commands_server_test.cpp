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

#include "tests/world/scripts/server_mission_run.hpp"

namespace crew_server_test {
namespace {

namespace fs = std::filesystem;
using server_mission_run::LineStarting;
using server_mission_run::ReportsUnder;

TEST(CrewCommandsServer, TheInitLineSeatsTheSoldiersAndTheyStay) {
  const server_mission_run::ServerRun run =
      server_mission_run::RunMissionUntil("cmdcrew.SampleIsland", "[\"cmdcrew later\"", "the trigger's line");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& report = run.report;
  ASSERT_TRUE(run.reached) << report << run.output;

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
