// The client under Xvfb on the sample mission as its player, on foot, with keys sent through
// the X server: "Crouch" (C) lowers his view, keypad + ("ZoomIn") held narrows it to a closer
// look that widens again on release, and "MoveLeft" (Q) held turns him on the spot. Each key
// is held until the client's report or the window shows the state it is for. The crouched close look is
// the golden's; where he ended, his heading and his move come from the client's report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "drive_fixture.hpp"

namespace sample_view_test {

using namespace program_fixture;

// The player's start in the sample mission and his azimuth (degrees).
constexpr float kStartX = 1215.0f, kStartZ = 870.0f, kAzimuth = 200.0f;
const char* const kZoomGolden = "tests/app/goldens/sample_view_zoom_640x360.png";
// The crouched close look stands where the mission put him and is the same from run to run
// but for the grass's sway and the sea's waves.
constexpr double kZoomMeanTolerance = 2.5;
constexpr double kZoomOffShare = 0.01;

using drive_fixture::DarkPixels;
using drive_fixture::SettledPicture;

// The mean row of the dark pixels right of x 480 (the truck's) within `rows` of the lowest one
// above row 300: its wheels, which rise towards the horizon as the eye comes down (by 10 px from
// standing to crouching; they stand near row 225); -1 when there are none. The rows below are
// left out: the crouched player's own weapon shows at the picture's foot.
double WheelsRow(const std::vector<uint32_t>& shown, int rows = 20) {
  // His own rifle, low on the right, is not the truck.
  const std::vector<uint32_t> picture = drive_fixture::WithoutHeldRifle(shown);
  const auto dark = [&](size_t i) {
    const uint32_t p = picture[i];
    return i % 640 >= 480 && i / 640 < 300 && ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150;
  };
  int lowest = -1;
  for (size_t i = 0; i < picture.size(); i++)
    if (dark(i)) lowest = int(i / 640);
  if (lowest < 0) return -1.0;
  double sum = 0.0;
  int n = 0;
  for (size_t i = size_t(std::max(0, lowest - rows)) * 640; i < picture.size(); i++)
    if (dark(i)) sum += double(i / 640), n++;
  return sum / n;
}

// The move of the report's last line "Player on foot at game time T s: X, Y, Z, move M" (the
// client writes one each time the player's move changes); empty before the first.
std::string LastFootMove(const std::string& report) {
  const size_t at = report.rfind("Player on foot at game time ");
  if (at == std::string::npos) return "";
  const size_t move = report.find(", move ", at);
  const size_t end = report.find_first_of("\r\n", at);
  if (move == std::string::npos || (end != std::string::npos && move > end)) return "";
  return report.substr(move + 7, end == std::string::npos ? std::string::npos : end - move - 7);
}

// The window's picture once `done` holds for it.
bool PictureWhere(Program& program, const std::string& display, const std::function<bool(const std::vector<uint32_t>&)>& done,
                  std::vector<uint32_t>* picture, const char* what) {
  return program.WaitUntil(
      [&](const std::string&) {
        *picture = drive_fixture::WindowPicture(display, program.Pid());
        return !picture->empty() && done(*picture);
      },
      what);
}

TEST(SampleView, ThePlayerCrouchesLooksCloserAndTurnsOnTheSpot) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const std::string display = xvfb.Display();
  test_support::TempDir dir;
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission harbour.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(profiles / "Vexa2Exp.RPT").find(started) != std::string::npos &&
               x11_windows::CountWindows(display, program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");

  std::vector<uint32_t> start;
  ASSERT_TRUE(drive_fixture::MissionViewShown(program, profiles / "Vexa2Exp.RPT")) << ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_TRUE(SettledPicture(program, display, &start, "the first view"));
  drive_fixture::KeepPicture(start, "view_start");

  // The truck standing ahead on the right tells the view's width and heading.
  // The dark pixels of the scene, his own rifle left out.
  const auto sceneDark = [](const std::vector<uint32_t>& p) { return DarkPixels(drive_fixture::WithoutHeldRifle(p)); };
  ASSERT_GT(sceneDark(start), 1000) << "the truck is not in the first view";
  const auto truckGone = [&](const std::vector<uint32_t>& p) { return sceneDark(p) < 100; };
  const auto truckSeen = [&](const std::vector<uint32_t>& p) { return sceneDark(p) > 1000; };

  // C, held until the eye has come down (the truck's wheels risen by half the crouch's 10 px),
  // and the view settles there. The crouch changes only 1.1 % of the pixels: a share of them
  // would not tell it from the view's own changes.
  const double standingWheels = WheelsRow(start);
  const auto lowered = [&](const std::vector<uint32_t>& p) {
    const double row = WheelsRow(p);
    return row >= 0.0 && row < standingWheels - 5.0;
  };
  // The key is held until the report says the player has reached the crouch: a press that
  // ended before the client read it, or a crouch the posture change had not yet taken, would
  // leave him standing.
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "c", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return LastFootMove(ReadAll(profiles / "Vexa2Exp.RPT")) == "SdrCrouch"; },
      "the player in SdrCrouch"))
      << ReadAll(profiles / "Vexa2Exp.RPT");
  std::vector<uint32_t> crouched;
  EXPECT_TRUE(PictureWhere(program, display, lowered, &crouched, "the view lowered"));
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "c", false));
  ASSERT_TRUE(SettledPicture(program, display, &crouched, "the crouched view"));
  drive_fixture::KeepPicture(crouched, "view_crouched");
  EXPECT_TRUE(lowered(crouched)) << "the wheels' row " << WheelsRow(crouched) << " standing " << standingWheels;
  ASSERT_TRUE(truckSeen(crouched));

  // Keypad + held: a quarter of the field of view, the truck beyond its edge; the close look is
  // the golden's.
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "KP_Add", true));
  std::vector<uint32_t> zoomed;
  EXPECT_TRUE(PictureWhere(program, display, truckGone, &zoomed, "the view narrowed"));
  ASSERT_TRUE(SettledPicture(program, display, &zoomed, "the close look"));
  drive_fixture::KeepPicture(zoomed, "view_zoomed");
  EXPECT_TRUE(truckGone(zoomed));
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "KP_Add", false));
  // Released, the view widens back to what it was.
  std::vector<uint32_t> widened;
  EXPECT_TRUE(PictureWhere(program, display, truckSeen, &widened, "the view widened"));
  ASSERT_TRUE(SettledPicture(program, display, &widened, "the crouched view again"));
  EXPECT_LT(drive_fixture::OffShare(drive_fixture::WithoutHeldRifle(crouched), drive_fixture::WithoutHeldRifle(widened)),
            0.05);

  // Q held until most of the truck has passed out of the view on the right: he turns left (his
  // own weapon may show at the bottom edge once he faces elsewhere).
  const int truck = sceneDark(widened);
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "q", true));
  std::vector<uint32_t> turned;
  EXPECT_TRUE(PictureWhere(
      program, display, [&](const std::vector<uint32_t>& p) { return sceneDark(p) < truck / 4; }, &turned,
      "the view turned"));
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "q", false));
  ASSERT_TRUE(SettledPicture(program, display, &turned, "the turned view"));
  drive_fixture::KeepPicture(turned, "view_turned");
  // Sand, sea and sky look alike in every direction: the truck tells that the view turned.
  EXPECT_LT(sceneDark(turned), truck / 4);

  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;

  // Where he stood, turned to his left, crouching.
  const size_t left = report.find("Player left in ");
  ASSERT_NE(left, std::string::npos) << report;
  char vehicle[64] = "";
  float x = 0.0f, y = 0.0f, z = 0.0f, heading = 0.0f;
  ASSERT_EQ(std::sscanf(report.c_str() + left, "Player left in %63s at %f, %f, %f, heading %f", vehicle, &x, &y, &z,
                        &heading),
            5)
      << report;
  EXPECT_STREQ(vehicle, "SampleSoldier");
  EXPECT_LT(std::hypot(x - kStartX, z - kStartZ), 1.0f) << report;
  float turnedBy = heading - kAzimuth;
  if (turnedBy < -180.0f) turnedBy += 360.0f;
  if (turnedBy > 180.0f) turnedBy -= 360.0f;
  EXPECT_LT(turnedBy, -5.0f) << report;  // to his left
  EXPECT_GT(turnedBy, -120.0f) << report;
  char move[64] = "";
  float above = 99.0f;
  const size_t foot = report.find("Player on foot in move ");
  ASSERT_NE(foot, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + foot, "Player on foot in move %63[^,], %f m above the ground", move, &above), 2)
      << report;
  EXPECT_NE(std::string(move).find("Crouch"), std::string::npos) << move;
  std::printf("the player turned by %.1f degrees and ended in %s\n", turnedBy, move);

  // The close look is the golden's.
  std::vector<uint8_t> rgba;
  for (uint32_t p : zoomed)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  const fs::path shot = dir.Path() / "view_zoom.png";
  WriteFile(shot, std::string(png.begin(), png.end()));
  screenshot_files::ExpectMatchesGolden(zoomed, shot, fs::path(SIM_SOURCE_DIR) / kZoomGolden, kZoomMeanTolerance,
                                        kZoomOffShare, 24);
}

}  // namespace sample_view_test
