// The client under Xvfb on a clear night: the player on the lane looks north, and over the
// hills the sky shows the world's stars as small bright specks on its dark blue. At noon the
// same place has none.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace night_sky_test {

using namespace program_fixture;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;

// The player alone on the lane north of the village at the given hour, under a clear sky.
std::string LaneMission(int hour) {
  return "version=11;\n"
         "class Mission\n{\n"
         " class Intel\n {\n  startWeather=0;\n  forecastWeather=0;\n  hour=" +
         std::to_string(hour) +
         ";\n  minute=0;\n };\n"
         " class Groups\n {\n  items=1;\n"
         "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
         "    class Item0\n    {\n     position[]={1212,10,866};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
         "     vehicle=\"SampleSoldier\";\n     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n"
         " };\n"
         "};\n";
}

uint32_t Brightness(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

struct SkyCount {
  int specks = 0;        // small patches clearly brighter than the sky round them
  double level = 0.0;    // the sky's median brightness (sum of the three channels over 3)
};

// Counts the specks in the rows [0, rows) of the picture: 4-connected patches of at most 30
// pixels, each pixel more than 30 (in the sum of its channels) over the sky's median. A patch
// larger than that is not a star (a cloud's edge, a hill's rim).
SkyCount CountSpecks(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t rows) {
  SkyCount count;
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < width * rows; i++) values.push_back(Brightness(pixels[i]));
  std::vector<uint32_t> sorted = values;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const uint32_t median = sorted[sorted.size() / 2];
  count.level = double(median) / 3.0;
  std::vector<char> seen(values.size(), 0);
  std::vector<uint32_t> stack;
  for (uint32_t start = 0; start < values.size(); start++) {
    if (seen[start] || values[start] <= median + 30) continue;
    size_t size = 0;
    stack.assign(1, start);
    seen[start] = 1;
    while (!stack.empty()) {
      const uint32_t p = stack.back();
      stack.pop_back();
      size++;
      const uint32_t x = p % width, y = p / width;
      const uint32_t next[4] = {x > 0 ? p - 1 : p, x + 1 < width ? p + 1 : p, y > 0 ? p - width : p,
                                y + 1 < rows ? p + width : p};
      for (uint32_t q : next) {
        if (!seen[q] && values[q] > median + 30) {
          seen[q] = 1;
          stack.push_back(q);
        }
      }
    }
    if (size <= 30) count.specks++;
  }
  return count;
}

TEST(NightSky, OnAClearNightTheSkyShowsStarsThatTheDayHides) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  auto shoot = [&](int hour, SkyCount* count) {
    SCOPED_TRACE("hour " + std::to_string(hour));
    test_support::TempDir dir;
    const fs::path bank = dir.Path() / "banks" / "lane.SampleIsland.tbo";
    WriteFile(bank, bank_fixture::Bank({{"mission.sqm", LaneMission(hour)}}));
    const test_support::ClientRun run =
        RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=sky"}, "Screenshot saved: ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("Cannot load"), std::string::npos) << run.report;
    const fs::path file = FindFile(dir.Path() / "profiles", "sky.png");
    ASSERT_FALSE(file.empty()) << run.report;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(DecodePng(file, &width, &height, &pixels));
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 360u);
    // The sky above the hills (the night-truck picture's sky box).
    *count = CountSpecks(pixels, width, 110);
    std::printf("hour %d: %d specks over a sky of %.1f (%s)\n", hour, count->specks, count->level,
                file.string().c_str());
  };
  // Two nights: the star field turns with the time between the start and the screenshot, so the
  // count varies a little from run to run; each must show a sky full of stars.
  for (int run = 0; run < 2; run++) {
    SkyCount night;
    shoot(23, &night);
    EXPECT_LT(night.level, 60.0);
    EXPECT_GE(night.specks, 20);
    EXPECT_LE(night.specks, 400);
  }
  SkyCount day;
  shoot(12, &day);
  EXPECT_GT(day.level, 100.0);
  EXPECT_EQ(day.specks, 0);
}

}  // namespace night_sky_test
