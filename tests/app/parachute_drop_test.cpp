// The client on a copy of the parachute test mission: the player starts under the open sample
// parachute from its flying start, 150 m over the quay, and comes down. The copy's init script
// follows the parachute through a location attached to it and a trigger ends the mission once
// it has come down 10 m from where the script first saw it; the report gives the player's view
// at that ending, so the run waits for the state and not for the machine's speed.

#include <string>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/player_flight.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/client_run.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using namespace program_fixture;

const char* const kChuteInit = R"(; The parachute's height over the ground, followed through a location attached to it.
chuteAt = createLocation ["Mount", [1204, 862], 1, 1]
chuteAt attachObject chute1
startHeight = (getPos chuteAt) select 2
@((getPos chuteAt) select 2) < startHeight - 10
descended = true
)";

// The parachute mission with a trigger that ends it once the init script has seen the
// parachute come down.
std::string ChuteMissionWithEndTrigger() {
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/chuteflight.SampleIsland/mission.sqm");
  const size_t end = mission.rfind("};");
  if (end == std::string::npos) return std::string();
  mission.insert(end,
                 "\tclass Sensors\n\t{\n\t\titems=1;\n\t\tclass Item0\n\t\t{\n\t\t\tposition[]={1204,10,862};\n"
                 "\t\t\ta=1;\n\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\ttype=\"END1\";\n"
                 "\t\t\texpCond=\"!isNil \"\"descended\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  return mission;
}

TEST(ParachuteDrop, ThePlayerStartsHighUnderTheOpenCanopy) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = ChuteMissionWithEndTrigger();
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "chutedrop.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kChuteInit}}));

  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = xvfb.Display();
  options.arguments = {bank.string()};
  // Logged after the ending's own line, in the frame the mission ends.
  options.awaited = "Player view from SampleParachute at ";
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  const test_support::ClientRun run = test_support::RunClient(dir, options);
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const size_t ending = run.report.find("Mission ended: END1");
  ASSERT_NE(ending, std::string::npos) << run.report;
  // The view logged at the ending: 10 m below where the parachute was first seen, still high.
  const player_flight::PlayerView view = player_flight::ViewOf(run.report.substr(ending), "SampleParachute");
  ASSERT_TRUE(view.found) << run.report;
  EXPECT_NE(run.report.find("Mission entity SampleParachute: ParachuteAuto"), std::string::npos) << run.report;
  // The canopy drifts up to 3 m/s each way, a new random drift every 2 s, and the wind adds
  // to it; runs here ended up to 15 m from the start, so the bound leaves twice that.
  EXPECT_NEAR(view.x, 1204.0f, 30.0f);
  EXPECT_NEAR(view.z, 862.0f, 30.0f);
  EXPECT_GT(view.y, 100.0f) << run.report;
  EXPECT_LT(view.y, 170.0f) << run.report;
  for (const char* text : {"No entry '", "Warning", "Error", "Bad animation", "not found or empty"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }
}

}  // namespace
