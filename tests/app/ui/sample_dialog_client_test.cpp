// The client under Xvfb on the dialog test mission, whose init script opens "RscSampleDialog"
// with "createDialog": the dialog's background, title bar, text, picture and frame are drawn
// over the scene by the world's top-level display, and the picture matches its golden.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_dialog_client_test {

using namespace program_fixture;
using screenshot_files::ComparePictures;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;

const char* const kMissionGolden = "tests/app/goldens/sample_mission_640x360.png";
const char* const kDialogGolden = "tests/app/goldens/sample_dialog_640x360.png";

// As for the sample mission's golden: the grass around the dialog sways between runs (about 1 %
// of the pixels off, a mean of about 1); a missing dialog moves the mean by tens of levels.
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;
// The dialog covers over a quarter of the frame: at least 20 % of the pixels must differ
// from the view without it.
constexpr double kDialogShare = 0.2;

TEST(SampleDialogClient, TheInitScriptsDialogIsDrawnOverTheScene) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "dialog.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;

  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=dialog"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission dialog.SampleIsland started on SampleIsland"), std::string::npos) << run.report;
  for (const char* text : {"ErrorMessage", "Warning", "not available", "not found"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }

  const fs::path shot = FindFile(run.profiles, "dialog.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);

  std::vector<uint32_t> without;
  uint32_t withoutWidth = 0, withoutHeight = 0;
  ASSERT_TRUE(DecodePng(fs::path(SIM_SOURCE_DIR) / kMissionGolden, &withoutWidth, &withoutHeight, &without));
  EXPECT_GE(ComparePictures(pixels, without, kPixelTolerance).offShare, kDialogShare) << "no dialog in " << shot;

  screenshot_files::ExpectMatchesGolden(pixels, shot, fs::path(SIM_SOURCE_DIR) / kDialogGolden, kMeanTolerance,
                                        kOffShare, kPixelTolerance);
}

}  // namespace sample_dialog_client_test
