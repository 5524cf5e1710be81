// The client under Xvfb on the sample mission as its player, on foot: "MoveForward" (W) held
// through the X server carries the soldier ahead along his heading over the terrain, and
// "Prone" (Z) lays him down. Each key is held or pressed until the window shows the state it
// is for: the forward view moved, then the view lowered and settled. Where he ended and in
// which move come from the client's report.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "drive_fixture.hpp"

namespace sample_walk_test {

using namespace program_fixture;

// The player's start in the sample mission and his azimuth (degrees).
constexpr float kStartX = 1215.0f, kStartZ = 870.0f, kAzimuth = 200.0f;
const char* const kWalkGolden = "tests/app/goldens/sample_walk_prone_640x360.png";
// Where the walk stops varies by a few metres with the moment the key comes up, which moves
// the far sea and sky little but shifts the sand's shading over the whole view: means of 1.3
// to 1.9 were seen (the higher on a loaded machine) with no pixel off. The off share is what
// tells the ground's view: the standing view at the same place differs by 1.5 % of the pixels
// off, beyond the share allowed here.
constexpr double kWalkMeanTolerance = 2.5;
constexpr double kWalkOffShare = 0.008;

using drive_fixture::DarkPixels;
using drive_fixture::SettledPicture;

TEST(SampleWalk, ThePlayerWalksAheadOverTheTerrainAndLiesDown) {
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
  ASSERT_TRUE(SettledPicture(program, display, &start, "the first view"));
  drive_fixture::KeepPicture(start, "walk_start");

  // W until the forward view has moved: the truck standing ahead on the right has passed out
  // of the picture (the sand, the sea and the sky stay as they were).
  ASSERT_GT(DarkPixels(start), 1000) << "the truck is not in the first view";
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "w", true));
  std::vector<uint32_t> walked;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        walked = drive_fixture::WindowPicture(display, program.Pid());
        return !walked.empty() && DarkPixels(walked) < 20;
      },
      "the view moved forward"));
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "w", false));
  ASSERT_TRUE(SettledPicture(program, display, &walked, "the view after the walk"));
  drive_fixture::KeepPicture(walked, "walk_walked");

  // Z: the eye comes down to the ground and the view settles there. The sand ahead is seen at
  // a flatter angle (about 1.5 % of the pixels change, a mean of about 2 levels), the sea's
  // line at the horizon sinks behind the beach.
  EXPECT_TRUE(x11_windows::PressKey(display, program.Pid(), "z"));
  std::vector<uint32_t> prone;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        prone = drive_fixture::WindowPicture(display, program.Pid());
        return !prone.empty() && drive_fixture::OffShare(walked, prone) > 0.01;
      },
      "the view lowered"));
  ASSERT_TRUE(SettledPicture(program, display, &prone, "the view from the ground"));
  drive_fixture::KeepPicture(prone, "walk_prone");

  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;

  // Ahead along his heading, on the ground, lying.
  std::string vehicle;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_TRUE(drive_fixture::EndPosition(report, &vehicle, &x, &y, &z)) << report;
  EXPECT_EQ(vehicle, "SampleSoldier");
  const float heading = kAzimuth * 0.017453293f;
  const float ahead = (x - kStartX) * std::sin(heading) + (z - kStartZ) * std::cos(heading);
  const float aside = (x - kStartX) * std::cos(heading) - (z - kStartZ) * std::sin(heading);
  EXPECT_GT(ahead, 1.0f) << report;
  EXPECT_LT(std::fabs(aside), 0.2f * ahead + 0.2f) << report;
  char move[64] = "";
  float above = 99.0f;
  const size_t foot = report.find("Player on foot in move ");
  ASSERT_NE(foot, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + foot, "Player on foot in move %63[^,], %f m above the ground", move, &above), 2)
      << report;
  EXPECT_LT(std::fabs(above), 0.3f) << report;
  std::printf("the player walked %.2f m ahead (%.2f m aside) and ended in %s\n", ahead, aside, move);

  // The view changed beyond the grass's sway, and the view from the ground is the golden's.
  EXPECT_GT(drive_fixture::OffShare(start, prone), 0.05);
  std::vector<uint8_t> rgba;
  for (uint32_t p : prone)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  const fs::path shot = dir.Path() / "walk_prone.png";
  WriteFile(shot, std::string(png.begin(), png.end()));
  screenshot_files::ExpectMatchesGolden(prone, shot, fs::path(SIM_SOURCE_DIR) / kWalkGolden, kWalkMeanTolerance,
                                        kWalkOffShare, 24);
  // Lying: the move is named after the prone posture of the sample graph.
  EXPECT_NE(std::string(move).find("Prone"), std::string::npos) << move;
}

}  // namespace sample_walk_test
