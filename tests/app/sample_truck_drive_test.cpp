// The client under Xvfb on the sample mission with the player at the wheel of the truck: the
// driving keys of the default controls ("CarForward" on W, then "CarRight" on D as well), held
// through the X server as a user holds them, drive it away from where the mission put it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_truck_drive_test {

using namespace program_fixture;

constexpr float kStartX = 1215.0f, kStartZ = 870.0f;

// The sample mission with the player's group cut down to him alone, driving a truck where he
// stood, facing up the quay road.
std::string DrivingMission() {
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  const std::string from = "\t\t\tclass Vehicles\n\t\t\t{\n\t\t\t\titems=4;";
  const size_t group = mission.find(from);
  if (group == std::string::npos) return std::string();
  const size_t end = mission.find("\n\t\t\t};", group);
  if (end == std::string::npos) return std::string();
  const std::string player = R"(			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={1215,10,870};
					azimut=20;
					id=0;
					side="WEST";
					vehicle="SampleTruck";
					player="PLAYER DRIVER";
					leader=1;
					rank="SERGEANT";
					text="player1";
				};)";
  return mission.substr(0, group) + player + mission.substr(end);
}

// Reads "Player left in NAME at X, Y, Z"; false when the report has no such line.
bool EndPosition(const std::string& report, std::string* vehicle, float* x, float* z) {
  const size_t at = report.find("Player left in ");
  if (at == std::string::npos) return false;
  char name[64] = "";
  float y = 0.0f;
  return std::sscanf(report.c_str() + at, "Player left in %63s at %f, %f, %f", name, x, &y, z) == 4 &&
         (*vehicle = name, true);
}

// Holds a key for a while of the user's time: input, not a wait for the client's state. The
// checked build of the client runs well behind real time (with the key held 10 s the truck
// covered 16 m on an idle machine), so the keys are held longer than a player would need.
void HoldFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

TEST(SampleTruckDrive, TheDrivingKeysMoveThePlayersTruck) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = DrivingMission();
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "drive.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));

  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission drive.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(profiles / "Vexa2Exp.RPT").find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");

  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  HoldFor(8000);
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "d", true));
  HoldFor(2000);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "d", false);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", false);
  program.WaitUntil(
      [&](const std::string&) {
        x11_windows::PressKey(xvfb.Display(), program.Pid(), "Escape");
        return false;
      },
      "end");
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_NE(report.find(", driver of SampleTruck"), std::string::npos) << report;

  std::string vehicle;
  float x = 0.0f, z = 0.0f;
  ASSERT_TRUE(EndPosition(report, &vehicle, &x, &z)) << report;
  EXPECT_EQ(vehicle, "SampleTruck");
  const float moved = std::hypot(x - kStartX, z - kStartZ);
  EXPECT_GT(moved, 5.0f) << report;
  std::printf("the truck moved %.1f m\n", moved);
}

}  // namespace sample_truck_drive_test
