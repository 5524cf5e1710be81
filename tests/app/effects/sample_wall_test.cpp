// The client under Xvfb on a mission whose init script places the sample wall 12 m in front of
// the player with "createVehicle": the wall class loads its model without a report line and the
// picture shows the concrete where the sample mission's own view shows the quay.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../bank_fixture.hpp"
#include "../program_fixture.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_wall_test {

using namespace program_fixture;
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

bool LoadGolden(const char* path, std::vector<uint32_t>* pixels) {
  uint32_t w = 0, h = 0;
  return DecodePng(fs::path(SIM_SOURCE_DIR) / path, &w, &h, pixels) && w == 640 && h == 360;
}

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

int WorstChannel(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
  return worst;
}

// The share of pixels that differ from the other picture by more than the pixel tolerance.
double ChangedShare(const std::vector<uint32_t>& picture, const std::vector<uint32_t>& other) {
  if (picture.size() != other.size() || picture.empty()) return 1.0;
  size_t n = 0;
  for (size_t i = 0; i < picture.size(); ++i) n += WorstChannel(picture[i], other[i]) > kPixelTolerance;
  return double(n) / double(picture.size());
}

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

  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), "-screenshot=wall", bank.string()},
                options);
  const char* awaited = "Screenshot saved: ";
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find(awaited) != std::string::npos; },
      awaited))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  program.WaitUntil(
      [&](const std::string&) {
        x11_windows::PressKey(xvfb.Display(), program.Pid(), "Escape");
        return false;
      },
      "end");
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Mission wall.SampleIsland started on SampleIsland"), std::string::npos) << report;
  for (const char* text : {"ErrorMessage", "Cannot create", "Warning"}) {
    EXPECT_EQ(report.find(text), std::string::npos) << text << "\n" << report;
  }

  const fs::path shot = FindFile(profiles, "wall.png");
  ASSERT_FALSE(shot.empty()) << report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);

  std::vector<uint32_t> without;
  ASSERT_TRUE(LoadGolden(kMissionGolden, &without));
  const double wall = ChangedShare(pixels, without);
  EXPECT_GE(wall, kWallShare) << "no wall in " << shot;

  const fs::path golden = fs::path(SIM_SOURCE_DIR) / kWallGolden;
  if (const char* update = std::getenv("SIM_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    fs::create_directories(golden.parent_path());
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  }
  std::vector<uint32_t> expected;
  ASSERT_TRUE(LoadGolden(kWallGolden, &expected)) << golden << " is missing: scripts/update-goldens writes it";
  uint64_t sum = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) sum += uint64_t(std::abs(Channel(pixels[i], shift) - Channel(expected[i], shift)));
  }
  const double mean = double(sum) / double(pixels.size() * 3);
  EXPECT_LE(mean, kMeanTolerance) << shot << " differs from " << golden;
  EXPECT_LE(ChangedShare(pixels, expected), kOffShare) << shot << " differs from " << golden;
}

}  // namespace sample_wall_test
