// The client under Xvfb with the player looking at two empty trucks from behind: the whole
// one wears the camouflage paint of its "camo" selection, the one placed at 0.4 health (damage
// 0.6, past the wound set's half damage) the burnt paint of its wound set, as the golden shows
// them.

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

namespace truck_camo_test {
namespace {

namespace fs = std::filesystem;

// The player facing north; 12 m ahead of him the two trucks stand 6 m apart, facing north too,
// the damaged one on the right.
const char* const kCamoMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=12;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n"
    "   class Vehicles\n   {\n    items=1;\n    class Item0\n    {\n     position[]={1212,10,866};\n"
    "     azimut=0;\n     id=0;\n     side=\"WEST\";\n     vehicle=\"SampleSoldier\";\n"
    "     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n };\n"
    " class Vehicles\n {\n  items=2;\n"
    "  class Item0\n  {\n   position[]={1209,10,878};\n   azimut=0;\n   id=1;\n"
    "   side=\"EMPTY\";\n   vehicle=\"SampleTruck\";\n  };\n"
    "  class Item1\n  {\n   position[]={1215,10,878};\n   azimut=0;\n   id=2;\n"
    "   side=\"EMPTY\";\n   vehicle=\"SampleTruck\";\n   health=0.4;\n  };\n };\n};\n";

const char* const kCamoGolden = "tests/app/goldens/truck_camo_640x360.png";

// The boxes of the two trucks' backs (above their wheels) and how many of a box's pixels must
// show its truck's paint, and how few may show the other one.
constexpr uint32_t kLeftX0 = 110, kLeftX1 = 200, kRightX0 = 440, kRightX1 = 530, kBoxY0 = 120, kBoxY1 = 230;
constexpr int kMinPaint = 2000, kMaxOther = 100;

// The pixels of a box in the camouflage's olive (green above red and blue, dark) and in the
// burnt paint's brown (red well above green and blue, darker than the sand around).
struct Paint {
  int olive = 0, brown = 0;
};

Paint CountPaint(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x0, uint32_t x1, uint32_t y0,
                 uint32_t y1) {
  Paint p;
  for (uint32_t y = y0; y < y1; y++) {
    for (uint32_t x = x0; x < x1; x++) {
      const uint32_t c = pixels[size_t(y) * width + x];
      const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
      p.olive += g > r && g > b + 10 && r + g + b < 300;
      p.brown += r > g + 15 && r > b + 30 && r + g + b < 330;
    }
  }
  return p;
}

TEST(TruckCamo, TheWholeTruckWearsItsCamouflageAndTheDamagedOneItsBurntPaint) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "camo.SampleIsland.tbo";
  program_fixture::WriteFile(bank, bank_fixture::Bank({{"mission.sqm", kCamoMission}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=camo"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  const fs::path shot = screenshot_files::FindFile(run.profiles, "camo.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(screenshot_files::DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The trucks' backs: the whole one left of the middle, the damaged one right of it. The olive
  // is what the "camo" selection is given (given the burnt paint instead, the selection shows
  // brown here); the model's own paint is an olive of nearly the same shade, so which of the
  // two textures it is is held by the in-process intro test, which names it.
  const Paint whole = CountPaint(pixels, width, kLeftX0, kLeftX1, kBoxY0, kBoxY1);
  const Paint damaged = CountPaint(pixels, width, kRightX0, kRightX1, kBoxY0, kBoxY1);
  std::printf("the whole truck: %d olive, %d brown; the damaged one: %d olive, %d brown\n", whole.olive, whole.brown,
              damaged.olive, damaged.brown);
  EXPECT_GE(whole.olive, kMinPaint);
  EXPECT_LE(whole.brown, kMaxOther);
  EXPECT_GE(damaged.brown, kMinPaint);
  EXPECT_LE(damaged.olive, kMaxOther);

  // The whole picture as the golden has it (a mean of 3, 4 % of the pixels off by more than 24
  // allow for far grass and filtering on a loaded machine).
  screenshot_files::ExpectMatchesGolden(pixels, shot, fs::path(SIM_SOURCE_DIR) / kCamoGolden, 3.0, 0.04, 24);
}

}  // namespace
}  // namespace truck_camo_test
