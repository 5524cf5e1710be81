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

#include "tests/world/scripts/server_mission_run.hpp"

namespace object_state_server_test {
namespace {

namespace fs = std::filesystem;
using server_mission_run::ReportsUnder;
using server_mission_run::LineStarting;

TEST(ObjectStateServer, TheKilledHandlerRunsAndTheCarRidesBehindTheTruck) {
  const server_mission_run::ServerRun run =
      server_mission_run::RunMissionUntil("cmdstate.SampleIsland", "[\"cmdstate later\"", "the trigger's line");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& report = run.report;
  ASSERT_TRUE(run.reached) << report << run.output;

  // The handler ran once with [unit, killer], the unit his own killer and dead by then.
  const std::string killed = LineStarting(report, "[\"cmdstate killed\"");
  EXPECT_EQ(killed, "[\"cmdstate killed\",2,true,\"SampleSoldierEast\",false,\"DEAD\"]") << report;
  EXPECT_EQ(report.find("[\"cmdstate killed\"", report.find("[\"cmdstate killed\"") + 1), std::string::npos);
  // The init line: the heading of 450 degrees read back as 90, the new name, the soldier dead.
  const std::string init = LineStarting(report, "[\"cmdstate init\"");
  EXPECT_EQ(init, "[\"cmdstate init\",90,\"hauler\",false]") << report;
  // The dead soldier's unit leaves him (no life state to read) once his loss falls due half a
  // minute on, at his group's next think a second or two later; the truck has driven by then and
  // the car still rides 9 m behind it.
  const std::string moved = LineStarting(report, "[\"cmdstate later\"");
  int left = 0, driven = 0, behind = 0, apart = 0;
  ASSERT_EQ(std::sscanf(moved.c_str(), "[\"cmdstate later\",\"\",%d,%d,%d,%d]", &left, &driven, &behind, &apart),
            4)
      << moved;
  EXPECT_GE(left, 30) << moved;
  EXPECT_LE(left, 33) << moved;
  EXPECT_GT(driven, 20) << moved;
  EXPECT_EQ(behind, -9) << moved;
  EXPECT_EQ(apart, 9) << moved;
}

}  // namespace
}  // namespace object_state_server_test
