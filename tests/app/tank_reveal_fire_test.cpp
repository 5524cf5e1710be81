// The client on a test mission of the sample island: the crewed sample tank, 100 m from an east
// truck kept from damage (its init statement), is told of it by the mission's init script
// ("reveal"); its gunner turns onto it and fires, the tank's "fired" handler (its init statement)
// counts the shots, and a trigger ends the mission after the third: the report shows the end.

#include <string>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/client_run.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using namespace program_fixture;

// The player watches from 40 m behind the tank, which faces north-east; the east truck stands
// 100 m ahead of it, facing it. One shell would destroy the truck: it is kept from damage so the
// gunner keeps firing at it.
const char* const kTankFireMission = R"(version=11;
class Mission
{
	randomSeed=4117;
	class Intel
	{
		briefingName="Tank fire";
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
		items=3;
		class Item0
		{
			side="WEST";
			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={1372,12,2022};
					azimut=45;
					id=0;
					side="WEST";
					vehicle="SampleSoldier";
					player="PLAYER COMMANDER";
					leader=1;
					text="watcher";
				};
			};
		};
		class Item1
		{
			side="WEST";
			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={1400,12,2050};
					azimut=45;
					id=1;
					side="WEST";
					vehicle="SampleTank";
					leader=1;
					text="tank1";
					init="shots = 0; this addEventHandler [""fired"", {shots = shots + 1; if (shots >= 3) then {fired = true}}]";
				};
			};
		};
		class Item2
		{
			side="EAST";
			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={1470.7,12,2120.7};
					azimut=225;
					id=2;
					side="EAST";
					vehicle="SampleTruck";
					leader=1;
					text="truck1";
					init="this allowDamage false";
				};
			};
		};
	};
	class Sensors
	{
		items=1;
		class Item0
		{
			position[]={1372,12,2022};
			a=1;
			b=1;
			age="UNKNOWN";
			type="END1";
			expCond="!isNil ""fired""";
			class Effects
			{
			};
		};
	};
};
)";

const char* const kTankFireInit = R"(; The tank's crew learns of the east truck at once.
tank1 reveal [truck1, 4]
)";

TEST(TankRevealFire, TheTanksGunnerFiresThreeTimesAtTheRevealedTruckAndTheTriggerEndsTheMission) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "tankfire.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", kTankFireMission}, {"init.sqs", kTankFireInit}}));

  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = xvfb.Display();
  options.arguments = {bank.string()};
  // Logged after the ending's own line, in the frame the mission ends.
  options.awaited = "Player view from SampleSoldier at ";
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  const test_support::ClientRun run = test_support::RunClient(dir, options);
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The tank's crew is seated, the mission ends by the trigger, and nothing went wrong on the way.
  for (const char* seat : {", driver of SampleTank", ", gunner of SampleTank", ", commander of SampleTank"}) {
    EXPECT_NE(run.report.find(seat), std::string::npos) << seat << "\n" << run.report;
  }
  EXPECT_NE(run.report.find("Mission ended: END1"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find(", driver of SampleTruck"), std::string::npos) << run.report;
  for (const char* text : {"No entry '", "Warning", "Error", "Bad animation"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }
}

}  // namespace
