// The client under Xvfb on the boat test mission with the player at the helm of the sample boat
// in the bay: the driving keys of the default controls ("CarForward" on W, then "CarRight" on D
// as well), held through the X server as a user holds them, drive it away from where the mission
// put it and turn it, and it stays afloat. The keys stay held until the client shows the state
// they are for: the window's picture changes as the boat drives out of the first view, and a
// trigger of the test's mission copy ends the mission once the boat has been away and has
// turned right.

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

namespace sample_boat_drive_test {

using namespace program_fixture;

constexpr float kStartX = 680.0f, kStartZ = 2250.0f;

// The boat mission with two triggers: the boat away from its start (nobody of the west within
// 6 m of it) sets a variable; the ending comes once it has been away and has turned right off
// the line it set out on (north): into the sea right of the line at azimuth 10 degrees through
// the start (by 1 m or more, 1 km wide and 1.5 km either way along it), where a boat driving a
// circle comes once its heading has turned by 20 degrees, whether it turns on the spot or
// sweeps round a wide circle.
std::string BoatMission() {
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/boatdrive.SampleIsland/mission.sqm");
  const size_t end = mission.rfind("};");
  if (end == std::string::npos) return std::string();
  mission.insert(end,
                 "\tclass Sensors\n\t{\n\t\titems=2;\n"
                 "\t\tclass Item0\n\t\t{\n\t\t\tposition[]={680,0,2250};\n\t\t\ta=6;\n\t\t\tb=6;\n"
                 "\t\t\tactivationBy=\"WEST\";\n\t\t\tactivationType=\"NOT PRESENT\";\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\texpActiv=\"boatAway = true\";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n"
                 "\t\tclass Item1\n\t\t{\n\t\t\tposition[]={1173.4,0,2163};\n\t\t\ta=500;\n\t\t\tb=1500;\n"
                 "\t\t\tangle=10;\n"
                 "\t\t\trectangular=1;\n\t\t\tactivationBy=\"WEST\";\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\ttype=\"END1\";\n\t\t\texpCond=\"this && !isNil \"\"boatAway\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  return mission;
}

// Reads "Player left in NAME at X, Y, Z"; false when the report has no such line.
bool BoatEndPosition(const std::string& report, std::string* vehicle, float* x, float* y, float* z) {
  const size_t at = report.find("Player left in ");
  if (at == std::string::npos) return false;
  char name[64] = "";
  return std::sscanf(report.c_str() + at, "Player left in %63s at %f, %f, %f", name, x, y, z) == 4 &&
         (*vehicle = name, true);
}

// The window's picture as the X server shows it; empty when it cannot be read.
std::vector<uint32_t> BoatWindowPicture(const std::string& display, pid_t pid) {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!x11_windows::CaptureWindow(display, pid, &width, &height, &pixels) || width != 640 || height != 360) return {};
  return pixels;
}

double BoatOffShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  return screenshot_files::ComparePictures(a, b).offShare;
}

TEST(SampleBoatDrive, TheDrivingKeysMoveAndTurnThePlayersBoatAfloat) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = BoatMission();
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "boat.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));

  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission boat.SampleIsland started";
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
        start = BoatWindowPicture(xvfb.Display(), program.Pid());
        return !start.empty() && previous.size() == start.size() && BoatOffShare(previous, start) < 0.01 &&
               BoatOffShare(std::vector<uint32_t>(start.size(), 0xFF000000u), start) > 0.5;
      },
      "the first view"));

  // "CarForward" until the boat has driven out of the first view.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        const std::vector<uint32_t> now = BoatWindowPicture(xvfb.Display(), program.Pid());
        return !now.empty() && BoatOffShare(start, now) > 0.05;
      },
      "the boat out of the first view"));
  // "CarRight" as well until the mission's trigger sees the boat turned.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "d", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Mission ended: END1") != std::string::npos; },
      "the boat turned"))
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
  EXPECT_NE(report.find(", driver of SampleBoat"), std::string::npos) << report;
  // The boat's class holds every key its type reads.
  EXPECT_EQ(report.find("not found in SampleBoat"), std::string::npos) << report;

  // Moved and turned right: the ending above saw the boat east of the line it set out on (due
  // north from the start) after it had been away. Where it is now says little more: it drove on
  // and turned on until the keys were released, and the tighter it turns, the sooner it comes
  // back west of that line.
  std::string vehicle;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_TRUE(BoatEndPosition(report, &vehicle, &x, &y, &z)) << report;
  EXPECT_EQ(vehicle, "SampleBoat");
  const float moved = std::hypot(x - kStartX, z - kStartZ);
  // Afloat: the hull at the sea's surface (the sea lies at 0), neither sunk nor thrown up.
  EXPECT_GT(y, -1.5f) << report;
  EXPECT_LT(y, 1.5f) << report;
  std::printf("the boat moved %.1f m, %.1f m east of its first line, at height %.2f\n", moved, x - kStartX, y);
}

}  // namespace sample_boat_drive_test
