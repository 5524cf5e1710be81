// The client under Xvfb on the harbour mission with the player at the wheel of the truck: the
// get-out key ("GetOut", V in the default controls) gets him out of the standing truck through
// the vehicle's get-out action, the view leaves the driver's seat, and he ends the mission on
// foot on the ground beside the truck.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_truck_getout_test {

using namespace program_fixture;

// The view from the driver's seat: the dashboard's dark band across the lower middle.
bool FromTheSeat(const std::vector<uint32_t>& picture) {
  int dashboard = 0;
  for (uint32_t y = 300; y < 360 && picture.size() == 640u * 360u; y++) {
    for (uint32_t x = 200; x < 440; x++) {
      const uint32_t p = picture[size_t(y) * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 120) dashboard++;
    }
  }
  return dashboard > 60 * 240 / 2;
}

// The view from the truck's own origin, below its floor: the dark underside across the top.
bool FromUnderTheTruck(const std::vector<uint32_t>& picture) {
  int underside = 0;
  for (uint32_t y = 0; y < 40 && picture.size() == 640u * 360u; y++) {
    for (uint32_t x = 200; x < 440; x++) {
      const uint32_t p = picture[size_t(y) * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 120) underside++;
    }
  }
  return underside > 40 * 240 / 2;
}

TEST(SampleTruckGetOut, TheGetOutKeyTakesThePlayerOutOfTheTruck) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  drive_fixture::DriveCourse course;
  const std::string mission = drive_fixture::DrivingMission("SampleTruck", course);
  ASSERT_FALSE(mission.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "getout.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);

  // The first settled view from the driver's seat.
  std::vector<uint32_t> seat, previous;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        previous = seat;
        seat = drive_fixture::WindowPicture(xvfb.Display(), program.Pid());
        return !seat.empty() && previous.size() == seat.size() && drive_fixture::OffShare(previous, seat) < 0.01 &&
               drive_fixture::OffShare(std::vector<uint32_t>(seat.size(), 0xFF000000u), seat) > 0.5 &&
               FromTheSeat(seat);
      },
      "the view from the driver's seat"))
      << program.Both() << ReadAll(rpt);
  drive_fixture::KeepPicture(seat, "getout_seat");

  // V down, held until the view is no longer the seat's and has settled (the fade to black and
  // back is over).
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "v", true));
  std::vector<uint32_t> outside;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        previous = outside;
        outside = drive_fixture::WindowPicture(xvfb.Display(), program.Pid());
        return !outside.empty() && previous.size() == outside.size() &&
               drive_fixture::OffShare(previous, outside) < 0.01 &&
               drive_fixture::OffShare(std::vector<uint32_t>(outside.size(), 0xFF000000u), outside) > 0.5 &&
               !FromTheSeat(outside);
      },
      "the view out of the truck"))
      << ReadAll(rpt);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "v", false);
  drive_fixture::KeepPicture(outside, "getout_outside");
  // The camera went out with him: his own eyes, not the truck's origin under its floor.
  EXPECT_FALSE(FromUnderTheTruck(outside));
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();

  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("Unknown action"), std::string::npos) << report;
  EXPECT_NE(report.find(", driver of SampleTruck"), std::string::npos) << report;
  // He ended on foot, next to where the truck stands.
  std::string where;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_TRUE(drive_fixture::EndPosition(report, &where, &x, &y, &z)) << report;
  EXPECT_NE(where, "SampleTruck") << report;
  // On the ground, not where the fallback get-out place lies above it.
  char move[64] = "";
  float above = 99.0f;
  const size_t foot = report.find("Player on foot in move ");
  ASSERT_NE(foot, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + foot, "Player on foot in move %63[^,], %f m above the ground", move, &above), 2)
      << report;
  EXPECT_LT(std::fabs(above), 0.3f) << report;
  EXPECT_LT(std::hypot(x - course.start.x, z - course.start.z), 10.0f) << report;
  const size_t line = report.find("Player left in ");
  std::printf("%s\n", report.substr(line, report.find('\n', line) - line).c_str());
}

}  // namespace sample_truck_getout_test
