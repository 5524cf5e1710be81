// The client under Xvfb on the sample mission with an init script that lays a mine through
// "createMine" beside the mission's parked truck (8 t, too light to set it off) and then brings a
// heavy vehicle (the sample tank, 40 t) within 6 m of it: the mine finds the tank at one of its
// checks and explodes, damaging the truck 4 m away, and is gone. A trigger of the test's mission
// copy ends the mission once the init script has seen both.

#include <gtest/gtest.h>

#include <string>

#include "../bank_fixture.hpp"
#include "../program_fixture.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace mine_explosion_test {

using namespace program_fixture;

// The truck stands at (1204, 862), ahead of the player at (1215, 870).
const char* const kInit = R"(; A mine beside the truck, and a heavy vehicle that sets it off.
mine1 = createMine ["SampleMineItem", [1204, 858, 0], [], 0]
tank1 = "SampleTank" createVehicle [1204, 855, 0]
@isNull mine1 && damage truck1 > 0
mineGone = true
)";

// The sample mission with a trigger that ends it once the init script has seen the mine gone
// and the truck damaged.
std::string MissionWithEndTrigger() {
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  const size_t sensors = mission.find("class Sensors");
  if (sensors == std::string::npos) return std::string();
  const size_t count = mission.find("items=1;", sensors);
  const size_t markers = mission.find("\t};\n\tclass Markers", sensors);
  if (count == std::string::npos || markers == std::string::npos) return std::string();
  mission.insert(markers,
                 "\t\tclass Item1\n\t\t{\n\t\t\tposition[]={1215,10,870};\n\t\t\ta=1;\n\t\t\tb=1;\n"
                 "\t\t\tage=\"UNKNOWN\";\n\t\t\ttype=\"END1\";\n"
                 "\t\t\texpCond=\"!isNil \"\"mineGone\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n");
  mission.replace(count, 8, "items=2;");
  return mission;
}

TEST(MineExplosion, AMineMadeByCreateMineGoesOffBesideAHeavyVehicleAndDamagesTheTruck) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = MissionWithEndTrigger();
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "mines.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kInit}}));

  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* ended = "Mission ended: END1";
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find(ended) != std::string::npos; },
      ended))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Mission mines.SampleIsland started on SampleIsland"), std::string::npos) << report;
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("Error in expression"), std::string::npos) << report;
  EXPECT_EQ(report.find("Unsupported ammo type"), std::string::npos) << report;
}

}  // namespace mine_explosion_test
