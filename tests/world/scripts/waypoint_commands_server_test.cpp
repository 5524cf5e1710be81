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

#include "tests/world/scripts/server_mission_run.hpp"

namespace waypoint_commands_server_test {
namespace {

namespace fs = std::filesystem;
using server_mission_run::ReportsUnder;
using server_mission_run::LineStarting;

TEST(WaypointCommandsServer, TheSquadWalksItsNewWaypointsIntoTheSynchronisedTrigger) {
  const server_mission_run::ServerRun run =
      server_mission_run::RunMissionUntil("cmdwaypoints.SampleIsland", "[\"cmdwaypoints fired\"", "the trigger's line");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& report = run.report;
  const bool fired = run.reached;

  // The template's own first waypoint and the two added, read back as set; the trigger's area
  // with its longer half axis first and the angle turned; the marker as made.
  EXPECT_EQ(LineStarting(report, "[\"cmdwaypoints made\""),
            "[\"cmdwaypoints made\",3,[1560,2170,0],[1710,2170,0],\"FULL\",\"AWARE\",\"MOVE\",[40,20,90,false],"
            "[\"WEST\",\"PRESENT\",false],\"RECTANGLE\",\"ColorRed\",[30,20],\"Goal\",[1710,2170,0]]")
      << report;
  ASSERT_TRUE(fired) << report << run.output;
  // The leader inside the trigger's area, the group at its last waypoint.
  const std::string line = LineStarting(report, "[\"cmdwaypoints fired\"");
  int distance = 0, current = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "[\"cmdwaypoints fired\",%d,%d,true]", &distance, &current), 2) << line;
  EXPECT_LE(distance, 40) << line;
  EXPECT_EQ(current, 2) << line;
}

}  // namespace
}  // namespace waypoint_commands_server_test
