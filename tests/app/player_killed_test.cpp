// The client under Xvfb on the harbour mission as a player starts it, with the east patrol
// standing 150 m behind him and facing him (the mission puts it 900 m away, where it would wait
// for him): he stands where the mission put him until the patrol has shot him. The mission ends as KILLED; the camera
// leaves his body for the view from outside, the end screen tells him he is dead and how to
// leave, and Escape (the pause key of the shipped controls) ends the client with exit code 0.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bank_fixture.hpp"
#include "drive_fixture.hpp"

namespace player_killed_test {

using namespace program_fixture;

const char* const kEndGolden = "tests/app/goldens/player_killed_640x360.png";
// The body lies where the shots threw him, and the grass sways and the sea moves behind the
// veil: the end screen is compared loosely, its title and way out exactly below.
constexpr double kEndMeanTolerance = 6.0;
constexpr double kEndOffShare = 0.10;

// The white pixels in the rows of the end screen's title and its way out (the middle of
// the screen): the texts' strokes.
int TextPixels(const std::vector<uint32_t>& picture, int firstRow, int lastRow, bool besideCursor = false) {
  int white = 0;
  for (int y = firstRow; y <= lastRow; y++) {
    for (int x = 0; x < 640; x++) {
      // The weapon cursor's pale cross (the 80 x 40 pixels round the middle), when asked.
      if (besideCursor && x >= 280 && x < 360 && y >= 160 && y < 200) continue;
      const uint32_t p = picture[size_t(y) * 640 + size_t(x)];
      if (((p >> 16) & 0xFF) > 235 && ((p >> 8) & 0xFF) > 235 && (p & 0xFF) > 235) white++;
    }
  }
  return white;
}

TEST(PlayerKilled, ThePatrolKillsThePlayerTheEndScreenSaysSoAndEscapeLeaves) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const std::string display = xvfb.Display();
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"position[]={1480,20,1750};", "position[]={1230,20,1020};azimut=186;"},
        {"position[]={1486,20,1756};", "position[]={1236,20,1026};azimut=186;"},
        // The player alone: his soldiers would shoot the patrol first on a slow machine.
        {"items=4;", "items=1;"}}) {
    const size_t at = mission.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    mission.replace(at, from.size(), to);
  }
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "killed.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission killed.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(rpt).find(started) != std::string::npos && x11_windows::CountWindows(display, program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(rpt);
  std::vector<uint32_t> alive;
  ASSERT_TRUE(drive_fixture::MissionViewShown(program, rpt)) << ReadAll(rpt);
  ASSERT_TRUE(drive_fixture::SettledPicture(program, display, &alive, "the first view"));
  drive_fixture::KeepPicture(alive, "killed_alive");
  // No end screen while he lives (his weapon cursor, some 50 pale pixels by where his aim sways,
  // left out).
  EXPECT_LT(TextPixels(alive, 140, 200, true), 50);

  const char* killed = "Mission ended: KILLED";
  ASSERT_TRUE(program.WaitUntil([&](const std::string&) { return ReadAll(rpt).find(killed) != std::string::npos; },
                                killed))
      << program.Both() << ReadAll(rpt);
  const char* outside = "The camera leaves the dead player1";
  EXPECT_TRUE(program.WaitUntil([&](const std::string&) { return ReadAll(rpt).find(outside) != std::string::npos; },
                                outside));
  // The end screen once the camera has left the body and the picture stands still.
  std::vector<uint32_t> end;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return drive_fixture::SettledPicture(program, display, &end, "the end screen") &&
               TextPixels(end, 140, 200) > 300;
      },
      "the end screen's text"));
  drive_fixture::KeepPicture(end, "killed_end");
  // The title ("You are dead") and, below it, the way out.
  EXPECT_GT(TextPixels(end, 140, 170), 300);
  EXPECT_GT(TextPixels(end, 185, 200), 100);

  // Escape leaves: the client ends as a close does.
  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  // The sample content holds what the program looks up for its soldiers, car, truck and mine,
  // and the soldiers' move graph takes the skeleton their model brings.
  for (const char* missing : {"No face", "No glasses", "class HitPoints::", "No shape for ammo type",
                              "No controller scheme found", "Controller scheme ", "Obsolete CfgSkeletons"}) {
    EXPECT_EQ(report.find(missing), std::string::npos) << missing << "\n" << report;
  }

  std::vector<uint8_t> rgba;
  for (uint32_t p : end)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  const fs::path shot = dir.Path() / "killed_end.png";
  WriteFile(shot, std::string(png.begin(), png.end()));
  screenshot_files::ExpectMatchesGolden(end, shot, fs::path(SIM_SOURCE_DIR) / kEndGolden, kEndMeanTolerance,
                                        kEndOffShare, 24);
}

}  // namespace player_killed_test
