// The client under Xvfb on a test mission of the sample island with the player as the commander
// of the crewed sample tank: his "CarForward" key ("w") becomes a KEY UP order over the
// intercom, the AI driver drives off on it, and a trigger ends the mission once the tank has left
// the place where it stood.

#include <string>

#include <gtest/gtest.h>

#include "drive_fixture.hpp"

namespace tank_commander_keys_test {

using namespace program_fixture;

// The tank faces north-east; nobody of the west within 6 m of where it stood sets
// "vehicleAway", which ends the mission.
const char* const kCommanderMission = R"(version=11;
class Mission
{
	randomSeed=4117;
	class Intel
	{
		briefingName="Tank commander";
		startWeather=0.2;
		forecastWeather=0.2;
		year=1985;
		month=6;
		day=21;
		hour=11;
		minute=0;
	};
	class Groups
	{
		items=1;
		class Item0
		{
			side="WEST";
			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={1400,12,2050};
					azimut=45;
					id=0;
					side="WEST";
					vehicle="SampleTank";
					player="PLAYER COMMANDER";
					leader=1;
					text="tank1";
				};
			};
		};
	};
	class Sensors
	{
		items=2;
		class Item0
		{
			position[]={1400,12,2050};
			a=6;
			b=6;
			activationBy="WEST";
			activationType="NOT PRESENT";
			age="UNKNOWN";
			expActiv="vehicleAway = true";
			class Effects
			{
			};
		};
		class Item1
		{
			position[]={1400,12,2050};
			a=1;
			b=1;
			age="UNKNOWN";
			type="END1";
			expCond="!isNil ""vehicleAway""";
			class Effects
			{
			};
		};
	};
};
)";

TEST(TankCommanderKeys, TheCommandersForwardKeySendsTheAIDriverOff) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "tankcommand.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", kCommanderMission}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path report = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission tankcommand.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(report).find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(report);
  // The tank stands until the commander orders it on.
  EXPECT_EQ(ReadAll(report).find("Mission ended: END1"), std::string::npos) << ReadAll(report);
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(report).find("Mission ended: END1") != std::string::npos; },
      "the tank away"))
      << ReadAll(report);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", false);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string text = ReadAll(report);
  for (const char* seat : {", driver of SampleTank", ", commander of SampleTank"}) {
    EXPECT_NE(text.find(seat), std::string::npos) << seat << "\n" << text;
  }
  EXPECT_EQ(text.find("ErrorMessage"), std::string::npos) << text;
}

}  // namespace tank_commander_keys_test
