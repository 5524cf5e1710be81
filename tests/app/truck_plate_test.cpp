// The client under Xvfb with the player standing behind an empty truck: its number plate shows
// the mission's plate text once, in the plate's dark colour over the grey plate, and the truck
// stands on its wheels at the dampers' rest as the golden shows it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace truck_plate_test {
namespace {

namespace fs = std::filesystem;

// The player 3 m behind the truck's tail, both facing north: the truck's back and its plate
// fill the middle of his view.
const char* const kPlateMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=12;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n"
    "   class Vehicles\n   {\n    items=1;\n    class Item0\n    {\n     position[]={1212,10,866};\n"
    "     azimut=0;\n     id=0;\n     side=\"WEST\";\n     vehicle=\"SampleSoldier\";\n"
    "     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n };\n"
    " class Vehicles\n {\n  items=1;\n  class Item0\n  {\n   position[]={1212,10,873};\n   azimut=0;\n   id=1;\n"
    "   side=\"EMPTY\";\n   vehicle=\"SampleTruck\";\n  };\n };\n};\n";

const char* const kPlateGolden = "tests/app/goldens/truck_plate_640x360.png";

TEST(TruckPlate, ThePlateShowsItsTextInThePlatesColourAndTheWheelsStandAtTheDampersRest) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "plate.SampleIsland.tbo";
  program_fixture::WriteFile(bank, bank_fixture::Bank({{"mission.sqm", kPlateMission}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=plate"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("Mission entity SampleTruck: Car"), std::string::npos) << run.report;
  const fs::path shot = screenshot_files::FindFile(run.profiles, "plate.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(screenshot_files::DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The plate stands below the middle of the picture (x 284 to 358, y 270 to 282), a grey a
  // little lighter than the body; its letters are darker than it, and nothing there is tinted
  // red (the text is black at 0.75 over the plate).
  int dark = 0, grey = 0, reddish = 0;
  for (uint32_t y = 270; y < 282; y++) {
    for (uint32_t x = 284; x < 358; x++) {
      const uint32_t c = pixels[size_t(y) * width + x];
      const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
      dark += r + g + b < 135;
      grey += r + g + b >= 160;
      reddish += r > g + 20 && r > b + 20;
    }
  }
  std::printf("the plate: %d dark, %d grey, %d reddish pixels\n", dark, grey, reddish);
  EXPECT_GE(dark, 20);
  EXPECT_GE(grey, 200);
  EXPECT_EQ(reddish, 0);

  // The whole picture as the golden has it: sky, sand and the truck hold still (a mean of 3,
  // 4 % of the pixels off by more than 24 allow for far grass and filtering on a loaded
  // machine).
  const fs::path golden = fs::path(SIM_SOURCE_DIR) / kPlateGolden;
  screenshot_files::ExpectMatchesGolden(pixels, shot, golden, 3.0, 0.04, 24);
  // The band of the wheels and the body's lower edge: the wheels stand 5 cm lower against the
  // body at the dampers' rest than at phase 0, which moves the edges of both wheels by a few
  // pixels (about 5 % of the band); the band must match to within 1 %.
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(screenshot_files::DecodePng(golden, &goldenWidth, &goldenHeight, &expected));
  ASSERT_EQ(expected.size(), pixels.size());
  std::vector<uint32_t> band, goldenBand;
  for (uint32_t y = 230; y < 320; y++) {
    for (uint32_t x = 160; x < 480; x++) {
      band.push_back(pixels[size_t(y) * width + x]);
      goldenBand.push_back(expected[size_t(y) * width + x]);
    }
  }
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(band, goldenBand, 24);
  std::printf("the wheels' band: mean difference %.3f, %.4f of the pixels off\n", d.mean, d.offShare);
  EXPECT_LE(d.offShare, 0.01) << "the wheels in " << shot << " differ from " << golden;
}

}  // namespace
}  // namespace truck_plate_test
