// The client under Xvfb on a mission whose init script places the sample wall 12 m in front of
// the player with "createVehicle": the wall class loads its model without a report line and the
// picture shows the concrete where the sample mission's own view shows the quay.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../bank_fixture.hpp"
#include "../program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_wall_test {

using namespace program_fixture;
using screenshot_files::ComparePictures;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;

// The player's view from (1215, 870) looks towards 200 degrees: 12 m ahead lies (1210.9, 858.7).
const char* const kWallInit = R"(; A wall in front of the player.
sampleWall = "SampleWall" createVehicle [1210.9, 858.7, 0]
)";

const char* const kMissionGolden = "tests/app/goldens/sample_mission_640x360.png";
const char* const kWallGolden = "tests/app/goldens/sample_wall_640x360.png";

// As for the sample mission's golden: its grass sways between runs (about 1 % of the pixels
// off, a mean of about 1); a missing wall moves the mean by tens of levels.
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;
// The wall covers a tenth of the frame or more: at least 5 % of the pixels must differ from the
// view without it.
constexpr double kWallShare = 0.05;

TEST(SampleWall, TheClientShowsTheWallTheInitScriptPlaces) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "wall.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kWallInit}}));

  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=wall"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission wall.SampleIsland started on SampleIsland"), std::string::npos) << run.report;
  for (const char* text : {"ErrorMessage", "Cannot create", "Warning"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }

  const fs::path shot = FindFile(run.profiles, "wall.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);

  std::vector<uint32_t> without;
  uint32_t withoutWidth = 0, withoutHeight = 0;
  ASSERT_TRUE(DecodePng(fs::path(SIM_SOURCE_DIR) / kMissionGolden, &withoutWidth, &withoutHeight, &without));
  EXPECT_GE(ComparePictures(pixels, without, kPixelTolerance).offShare, kWallShare) << "no wall in " << shot;

  screenshot_files::ExpectMatchesGolden(pixels, shot, fs::path(SIM_SOURCE_DIR) / kWallGolden, kMeanTolerance, kOffShare,
                                        kPixelTolerance);
}

}  // namespace sample_wall_test
