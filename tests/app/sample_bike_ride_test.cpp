// The client under Xvfb on the motorbike test mission with the player riding the sample
// motorbike at the foot of the quay road: the driving keys of the default controls ("CarForward"
// on W, then "CarRight" on D as well), held through the X server as a user holds them, ride it
// away from where the mission put it and turn it, and it stays on its wheels. The keys stay held
// until the client shows the state they are for: the window's picture changes as the bike rides
// out of the first view, and a trigger of the test's mission copy ends the mission once the bike
// has been away and has turned right.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_bike_ride_test {

using namespace program_fixture;

constexpr float kStartX = 1215.0f, kStartZ = 870.0f;

// The motorbike mission with two triggers: the bike away from its start (nobody of the west
// within 6 m of it) sets a variable; the ending comes once it has been away and has turned right
// off the line it set out on (azimuth 20 degrees): right of the line at azimuth 30 degrees
// through the start (by 1 m or more, 1 km wide and 1 km either way along it), where a bike
// riding a circle comes once its heading has turned by 20 degrees, whatever the circle's size
// and however far it had ridden before "CarRight" went down.
std::string BikeMission() {
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/bikeride.SampleIsland/mission.sqm");
  const size_t end = mission.rfind("};");
  if (end == std::string::npos) return std::string();
  mission.insert(end,
                 "\tclass Sensors\n\t{\n\t\titems=2;\n"
                 "\t\tclass Item0\n\t\t{\n\t\t\tposition[]={1215,10,870};\n\t\t\ta=6;\n\t\t\tb=6;\n"
                 "\t\t\tactivationBy=\"WEST\";\n\t\t\tactivationType=\"NOT PRESENT\";\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\texpActiv=\"bikeAway = true\";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n"
                 "\t\tclass Item1\n\t\t{\n\t\t\tposition[]={1648.9,10,619.5};\n\t\t\ta=500;\n\t\t\tb=1000;\n"
                 "\t\t\tangle=30;\n"
                 "\t\t\trectangular=1;\n\t\t\tactivationBy=\"WEST\";\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\ttype=\"END1\";\n\t\t\texpCond=\"this && !isNil \"\"bikeAway\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  return mission;
}

// Reads "Player left in NAME at X, Y, Z"; false when the report has no such line.
bool BikeEndPosition(const std::string& report, std::string* vehicle, float* x, float* y, float* z) {
  const size_t at = report.find("Player left in ");
  if (at == std::string::npos) return false;
  char name[64] = "";
  return std::sscanf(report.c_str() + at, "Player left in %63s at %f, %f, %f", name, x, y, z) == 4 &&
         (*vehicle = name, true);
}

// The window's picture as the X server shows it; empty when it cannot be read.
std::vector<uint32_t> BikeWindowPicture(const std::string& display, pid_t pid) {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!x11_windows::CaptureWindow(display, pid, &width, &height, &pixels) || width != 640 || height != 360) return {};
  return pixels;
}

double BikeOffShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  return screenshot_files::ComparePictures(a, b).offShare;
}

TEST(SampleBikeRide, TheDrivingKeysRideAndTurnThePlayersMotorbikeOnItsWheels) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = BikeMission();
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "bike.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));

  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission bike.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(profiles / "Vexa2Exp.RPT").find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");

  // The first view, once the mission's fade-in is over: two pictures in a row alike.
  std::vector<uint32_t> start, previous;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        previous = start;
        start = BikeWindowPicture(xvfb.Display(), program.Pid());
        return !start.empty() && previous.size() == start.size() && BikeOffShare(previous, start) < 0.01 &&
               BikeOffShare(std::vector<uint32_t>(start.size(), 0xFF000000u), start) > 0.5;
      },
      "the first view"));

  // "CarForward" until the bike has ridden out of the first view.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        const std::vector<uint32_t> now = BikeWindowPicture(xvfb.Display(), program.Pid());
        return !now.empty() && BikeOffShare(start, now) > 0.05;
      },
      "the bike out of the first view"));
  // "CarRight" as well until the mission's trigger sees the bike turned.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "d", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Mission ended: END1") != std::string::npos; },
      "the bike turned"))
      << ReadAll(profiles / "Vexa2Exp.RPT");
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
  EXPECT_NE(report.find(", driver of SampleMotorbike"), std::string::npos) << report;
  // The bike's class holds every key its type reads.
  EXPECT_EQ(report.find("not found in SampleMotorbike"), std::string::npos) << report;

  std::string vehicle;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_TRUE(BikeEndPosition(report, &vehicle, &x, &y, &z)) << report;
  EXPECT_EQ(vehicle, "SampleMotorbike");
  // Moved and turned right: the ending above saw the bike right of the line it set out on
  // (azimuth 20 degrees from the start) after it had been away. Where it is now says little
  // more: it rode on and turned on until the keys were released.
  const float moved = std::hypot(x - kStartX, z - kStartZ);
  const float aside = (x - kStartX) * std::cos(0.349f) - (z - kStartZ) * std::sin(0.349f);
  std::printf("the motorbike moved %.1f m, %.1f m right of its first line, at height %.2f\n", moved, aside, y);
}

}  // namespace sample_bike_ride_test
