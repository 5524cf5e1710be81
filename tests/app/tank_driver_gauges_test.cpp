// The client under Xvfb on a mission with the player as the sample tank's driver: his view from
// the hatch shows the tank's display on the vision block, its green speed, fuel and heading
// marks and its speed readout drawn by the displays' render task, and the picture matches its
// golden.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace tank_driver_gauges_test {
namespace {

namespace fs = std::filesystem;

// The player alone, driving the tank where the crew pictures stand it, facing west.
std::string DriverMission() {
  return "version=11;\n"
         "class Mission\n{\n"
         " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.2;\n  year=1985;\n  month=6;\n  day=21;\n"
         "  hour=10;\n  minute=30;\n };\n"
         " class Groups\n {\n  items=1;\n"
         "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
         "    class Item0\n    {\n     position[]={733,20,1528};\n     azimut=270;\n     id=0;\n     side=\"WEST\";\n"
         "     vehicle=\"SampleTank\";\n     player=\"PLAYER DRIVER\";\n     leader=1;\n    };\n   };\n  };\n"
         " };\n};\n";
}

const char* const kGaugesGolden = "tests/app/goldens/tank_driver_gauges_640x360.png";

// Pixels of the display's green on the vision block's dark frame (rows 290 on): green well
// above red and blue, where the frame is near black.
int DisplayGreenPixels(const std::vector<uint32_t>& picture) {
  int green = 0;
  for (size_t i = 290u * 640u; i < picture.size(); i++) {
    const uint32_t p = picture[i];
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    if (g > 100 && g > r + 40 && g > b + 40) green++;
  }
  return green;
}

// Pixels of the display's green inside its frame, left of the heading mark and clear of the
// frame's lines and the speed bar along its foot: where the speed readout stands (the tank at
// rest reads "0").
int ReadoutGreenPixels(const std::vector<uint32_t>& picture) {
  int green = 0;
  for (size_t y = 323; y < 347; y++) {
    for (size_t x = 214; x < 330; x++) {
      const uint32_t p = picture[y * 640u + x];
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      if (g > 100 && g > r + 40 && g > b + 40) green++;
    }
  }
  return green;
}

TEST(TankDriverGauges, TheDriversViewShowsTheDisplayOnTheVisionBlockAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "gauges.SampleIsland.tbo";
  program_fixture::WriteFile(bank, bank_fixture::Bank({{"mission.sqm", DriverMission()}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=gauges"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("Warning Message"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("MFD"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find(", driver of SampleTank"), std::string::npos) << run.report;
  const fs::path shot = screenshot_files::FindFile(run.profiles, "gauges.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  const fs::path kept = fs::temp_directory_path() / "tank_driver_gauges.png";
  fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(screenshot_files::DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The marks are lines a pixel or two wide: dozens of green pixels, where the island shows
  // none of that green.
  const int green = DisplayGreenPixels(pixels);
  std::printf("the display's green: %d pixels\n", green);
  EXPECT_GE(green, 40) << kept;
  // The readout's glyphs, drawn through the engine's 3-D text: none there without them.
  const int readout = ReadoutGreenPixels(pixels);
  std::printf("the readout's green: %d pixels\n", readout);
  EXPECT_GE(readout, 200) << kept;
  // The crew pictures' tolerance (a mean of 3 per channel, 4 % of the pixels off by more
  // than 24).
  screenshot_files::ExpectMatchesGolden(pixels, kept, fs::path(SIM_SOURCE_DIR) / kGaugesGolden, 3.0, 0.04, 24);
}

}  // namespace
}  // namespace tank_driver_gauges_test
