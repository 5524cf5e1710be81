// The client under Xvfb on the sample mission with the player at the wheel of the truck, seeing
// from the driver's seat: the driving keys of the default controls ("CarForward" on W, then
// "CarRight" on D as well), held through the X server as a user holds them, drive it away from
// where the mission put it and turn it, laying wheel marks. The keys stay held until the client
// shows the state they are for: the window's picture changes as the truck drives at what lies
// ahead, and a trigger of the test's mission copy ends the mission once the truck has been away
// and has turned right.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/png_writer.hpp"
#include "tests/support/screenshots.hpp"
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
  mission = mission.substr(0, group) + player + mission.substr(end);
  // The truck away from its start (nobody of the west within 6 m of it) sets a variable; the
  // first ending comes once it has been away and the truck has turned right off the line it set
  // out on, into the area east of it.
  const size_t sensors = mission.find("class Sensors");
  if (sensors == std::string::npos) return std::string();
  const size_t count = mission.find("items=1;", sensors);
  const size_t markers = mission.find("\t};\n\tclass Markers", sensors);
  if (count == std::string::npos || markers == std::string::npos) return std::string();
  mission.insert(markers,
                 "\t\tclass Item1\n\t\t{\n\t\t\tposition[]={1215,10,870};\n\t\t\ta=6;\n\t\t\tb=6;\n"
                 "\t\t\tactivationBy=\"WEST\";\n\t\t\tactivationType=\"NOT PRESENT\";\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\texpActiv=\"truckAway = true\";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n"
                 "\t\tclass Item2\n\t\t{\n\t\t\tposition[]={1263,10,870};\n\t\t\ta=37;\n\t\t\tb=30;\n"
                 "\t\t\trectangular=1;\n\t\t\tactivationBy=\"WEST\";\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\ttype=\"END1\";\n\t\t\texpCond=\"this && !isNil \"\"truckAway\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n");
  mission.replace(count, 8, "items=3;");
  return mission;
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

// The window's picture as the X server shows it; empty when it cannot be read.
std::vector<uint32_t> WindowPicture(const std::string& display, pid_t pid) {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!x11_windows::CaptureWindow(display, pid, &width, &height, &pixels) || width != 640 || height != 360) return {};
  return pixels;
}

// With SIM_KEEP_PICTURES naming a folder, the picture goes there as NAME.png to be looked at.
void KeepPicture(const std::vector<uint32_t>& pixels, const char* name) {
  const char* folder = std::getenv("SIM_KEEP_PICTURES");
  if (!folder || pixels.size() != 640u * 360u) return;
  std::vector<uint8_t> rgba;
  rgba.reserve(pixels.size() * 4);
  for (uint32_t p : pixels)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  WriteFile(fs::path(folder) / (std::string(name) + ".png"), std::string(png.begin(), png.end()));
}

// The share of pixels of b off from a (by more than the screenshots' pixel tolerance).
double OffShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  return screenshot_files::ComparePictures(a, b).offShare;
}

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

  // The first view, once the mission's fade-in is over: two pictures in a row alike.
  std::vector<uint32_t> start, previous;
  const bool firstView = program.WaitUntil(
      [&](const std::string&) {
        previous = start;
        start = WindowPicture(xvfb.Display(), program.Pid());
        return !start.empty() && previous.size() == start.size() && OffShare(previous, start) < 0.01 &&
               OffShare(std::vector<uint32_t>(start.size(), 0xFF000000u), start) > 0.5;
      },
      "the first view");
  KeepPicture(start, "drive_start");
  ASSERT_TRUE(firstView);

  // The driver sees from his seat: the cab round the view, the quay through the windscreen.
  // Its dashboard's dark band lies across the lower middle of the picture.
  int dashboard = 0;
  for (uint32_t y = 300; y < 360 && start.size() == 640u * 360u; y++) {
    for (uint32_t x = 200; x < 440; x++) {
      const uint32_t p = start[size_t(y) * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 120) dashboard++;
    }
  }
  EXPECT_GT(dashboard, 60 * 240 / 2) << "the first view is not from the driver's seat";

  // "CarForward" until the view through the windscreen has changed (the flag pole and the car
  // ahead grow as the truck drives at them; the cab stays where it is).
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  std::vector<uint32_t> after;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        after = WindowPicture(xvfb.Display(), program.Pid());
        return !after.empty() && OffShare(start, after) > 0.04;
      },
      "the view ahead changed"));
  // "CarRight" as well until the mission's trigger sees the truck turned.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "d", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Mission ended: END1") != std::string::npos; },
      "the truck turned"))
      << ReadAll(profiles / "Vexa2Exp.RPT");
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "d", false);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", false);
  // The camera rides with the truck, so the wheel marks it laid are behind the eye: the drawn
  // marks are checked by the vehicle tests, and here only counted (dark stripes on the bright
  // sand of the lower third) for the log.
  after = WindowPicture(xvfb.Display(), program.Pid());
  KeepPicture(after, "drive_after");
  int marked = 0;
  for (uint32_t y = 240; y < 360 && after.size() == 640u * 360u; y++) {
    for (uint32_t x = 0; x < 600; x++) {
      const uint32_t p = after[size_t(y) * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300) marked++;
    }
  }
  std::printf("%d pixels of wheel marks\n", marked);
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
  // Turned right: east of the line it set out on (azimuth 20 degrees from the start).
  const float aside = (x - kStartX) * std::cos(0.349f) - (z - kStartZ) * std::sin(0.349f);
  EXPECT_GT(aside, 1.0f) << report;
  std::printf("the truck moved %.1f m, %.1f m right of its first line\n", moved, aside);
}

}  // namespace sample_truck_drive_test
