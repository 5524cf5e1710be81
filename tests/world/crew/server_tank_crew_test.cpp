// The dedicated server on the tank test mission: the crewed sample tank, 1000 m from an east
// truck kept from damage (beyond its machine gun's reach, within its cannon's), is told of it
// by the truck's init statement and keeps seeing it from there. The tank's AI commander is not
// its gunner, so the cannon fires only on his FIRE order once it has been spoken over the
// intercom, once per reload; the tank's "fired" handler counts the cannon's shots and a trigger
// ends the mission after the third: the server's report shows the end.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace server_tank_crew_test {

namespace fs = std::filesystem;

const char* const kTankCrewMission = R"(version=11;
class Mission
{
	randomSeed=4117;
	class Intel
	{
		startWeather=0;
		forecastWeather=0;
		hour=11;
		minute=0;
	};
	class Groups
	{
		items=2;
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
					leader=1;
					text="tank1";
					init="cannonShots = 0; this addEventHandler [""fired"", {if ((_this select 1) == ""SampleTankGun"") then {cannonShots = cannonShots + 1; if (cannonShots >= 3) then {fired = true}}}]";
				};
			};
		};
		class Item1
		{
			side="EAST";
			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={2107.1,12,2757.1};
					azimut=225;
					id=1;
					side="EAST";
					vehicle="SampleTruck";
					leader=1;
					text="truck1";
					init="this allowDamage false; tank1 reveal [this, 4]";
				};
			};
		};
	};
	class Sensors
	{
		items=1;
		class Item0
		{
			position[]={1400,12,2050};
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

// The reports the server wrote anywhere under `folder`.
std::string ReportsUnder(const fs::path& folder) {
  std::string report;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_regular_file() && entry.path().extension() == ".RPT") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return report;
}

TEST(ServerTankCrew, TheAICommandersFireOrderMakesTheGunnerFireAndTheTriggerEndsTheMission) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  const fs::path mission = run / "mpmissions" / "tankcrew.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << kTankCrewMission;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass TankCrew\n\t{\n\t\ttemplate = "
                                             "\"tankcrew.SampleIsland\";\n\t};\n};\n";

  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  // A player still joining keeps the mission from being lost for want of players.
  options.environment = {"SIM_PENDING_PLAYERS=1"};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const fs::path root = dir.Path();
  server.WaitUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("Mission ended: ") != std::string::npos; },
      "the mission's end");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(root);
  EXPECT_NE(report.find("Mission tankcrew.SampleIsland started"), std::string::npos) << report << server.Both();
  // The tank's crew is seated: driver, gunner and a commander of his own.
  for (const char* seat : {", driver of SampleTank", ", gunner of SampleTank", ", commander of SampleTank"}) {
    EXPECT_NE(report.find(seat), std::string::npos) << seat << "\n" << report;
  }
  EXPECT_NE(report.find("Mission ended: END1"), std::string::npos) << report << server.Both();
}

}  // namespace server_tank_crew_test
