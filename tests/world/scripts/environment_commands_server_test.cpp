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

#include "tests/world/scripts/server_mission_run.hpp"

namespace environment_server_test {
namespace {

namespace fs = std::filesystem;
using server_mission_run::LineStarting;
using server_mission_run::ReportsUnder;

TEST(EnvironmentCommandsServer, TheInitLineSetsDateAndWeatherAndTheTimeTriggerFires) {
  const server_mission_run::ServerRun run =
      server_mission_run::RunMissionUntil("cmdworld.SampleIsland", "[\"cmdworld later\"", "the time trigger's line");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& report = run.report;
  ASSERT_TRUE(run.reached) << report << run.output;

  // 15 June 2009 8:00 and six hours on: 14:00 (840 minutes of the day); the overcast at once,
  // its change due now.
  EXPECT_EQ(LineStarting(report, "[\"cmdworld init\""), "[\"cmdworld init\",[2009,6,15,14,0],840,0.75,0.75,0]")
      << report;
  EXPECT_EQ(LineStarting(report, "[\"cmdworld later\""), "[\"cmdworld later\",true,14,75]") << report;
}

}  // namespace
}  // namespace environment_server_test
