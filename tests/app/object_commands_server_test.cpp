// The dedicated server as an operator starts it on the shipped placement mission, with an
// `-init=` statement that creates a car before the mission (the server has no island loaded yet:
// open water) and moves it 100 m north; then the east soldier's init line moves him 100 m north, makes a soldier in the west squad and one in his own
// group, creates a car on the ground and one at a random one of two markers or its own spot; the
// truck's init line, run after it, writes where they stand to the report.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using program_fixture::kBanner;
using program_fixture::Program;
using program_fixture::ReadAll;

// The report's line that starts with `head`, without its line end; empty when there is none.
std::string LineStarting(const std::string& report, const std::string& head) {
  const size_t at = report.find(head);
  if (at == std::string::npos) return std::string();
  std::string line = report.substr(at, report.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(ObjectCommandsServer, TheInitOptionAndTheMissionsInitLinesMoveAndCreateUnits) {
  test_support::TempDir dir;
  Program program(dir, "server");
  program.LinkSampleMissions();
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "hostname=\"Placement\";\nclass Missions { class M { template=\"cmdplace.SampleIsland\"; }; };\n";
  const fs::path profiles = dir.Path() / "profiles";
  program.Start({"-server", "-config=" + config.string(), "-profiles=" + profiles.string(),
                 "-init=startCar = createVehicle ['SampleCar', [1950, 2600], [], 0, 'NONE']; "
                 "startCar setPos [1950, 2700]; diag_log ['start car', typeOf startCar, getPos startCar, "
                 "getPosATL startCar]"});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_NE(report.find("Mission cmdplace.SampleIsland started on island SampleIsland"), std::string::npos) << report;

  // The start-up statement ran before the mission, over the open water of the empty landscape:
  // its car floats at the new place, on the waves, and above the bottom.
  const std::string start = LineStarting(report, "[\"start car\"");
  float sx = 0, sy = 0, sz = 0, tx = 0, ty = 0, tz = 0;
  ASSERT_EQ(std::sscanf(start.c_str(), "[\"start car\",\"SampleCar\",[%f,%f,%f],[%f,%f,%f]]", &sx, &sy, &sz, &tx, &ty,
                        &tz),
            6)
      << report;
  EXPECT_NEAR(sx, 1950.0f, 0.5f) << start;
  EXPECT_NEAR(sy, 2700.0f, 0.5f) << start;
  EXPECT_NEAR(sz, 0.0f, 0.1f) << start;
  EXPECT_GT(tz, sz + 1.0f) << start;

  // East1 started at (1900, 2600): now 100 m north, standing on the terrain.
  const std::string east = LineStarting(report, "[\"cmdplace east1\"");
  float x = 0, y = 0, z = 0, ax = 0, ay = 0, az = 0;
  ASSERT_EQ(std::sscanf(east.c_str(), "[\"cmdplace east1\",[%f,%f,%f],[%f,%f,%f]]", &x, &y, &z, &ax, &ay, &az), 6)
      << report;
  EXPECT_NEAR(x, 1900.0f, 0.5f) << east;
  EXPECT_NEAR(y, 2700.0f, 0.5f) << east;
  EXPECT_NEAR(z, 0.0f, 0.1f) << east;
  EXPECT_NEAR(az, 0.0f, 0.3f) << east;
  // The STRING form's soldier is in the west squad, the GROUP form's in east1's group, on the
  // ground; the car stands on the ground at a marker or the given spot.
  EXPECT_EQ(LineStarting(report, "[\"cmdplace recruits\""), "[\"cmdplace recruits\",true,true,true]") << report;
  EXPECT_EQ(LineStarting(report, "[\"cmdplace car1\""), "[\"cmdplace car1\",true,true]") << report;
  // The second car, CAN_COLLIDE: exactly at a marker or at its own spot.
  const std::string second = LineStarting(report, "[\"cmdplace car2\"");
  float cx = 0, cy = 0;
  ASSERT_EQ(std::sscanf(second.c_str(), "[\"cmdplace car2\",%f,%f]", &cx, &cy), 2) << report;
  const bool atMarker = (cx == 1640.0f && cy == 2250.0f) || (cx == 1760.0f && cy == 2550.0f);
  EXPECT_TRUE(atMarker || (cx == 1700.0f && cy == 2450.0f)) << second;
}

}  // namespace
