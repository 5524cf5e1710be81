// The client under Xvfb with the player standing on the sample island and a soldier of another
// group beside him, out of his view: on the shipped default difficulty the player's view marks
// that soldier with a faint cue at the screen's edge on his side, in the interface's friendly
// colour (a unit commanded from another group counts as civilian). The same mission with the
// soldier on the other side is the picture without the cue there.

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

namespace peripheral_cue_test {
namespace {

namespace fs = std::filesystem;

// The player faces north; the other group's soldier stands 30 m to his side (x) and 12 m ahead.
std::string CueMission(int soldierX) {
  return "version=11;\n"
         "class Mission\n{\n"
         " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=12;\n  minute=0;\n };\n"
         " class Groups\n {\n  items=2;\n"
         "  class Item0\n  {\n   side=\"WEST\";\n"
         "   class Vehicles\n   {\n    items=1;\n    class Item0\n    {\n     position[]={1212,10,866};\n"
         "     azimut=0;\n     id=0;\n     side=\"WEST\";\n     vehicle=\"SampleSoldier\";\n"
         "     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n"
         "  class Item1\n  {\n   side=\"WEST\";\n"
         "   class Vehicles\n   {\n    items=1;\n    class Item0\n    {\n     position[]={" +
         std::to_string(soldierX) +
         ",10,878};\n     azimut=0;\n     id=1;\n     side=\"WEST\";\n     vehicle=\"SampleSoldier\";\n"
         "     leader=1;\n    };\n   };\n  };\n"
         " };\n};\n";
}

// Green minus red over a band at the screen's left or right edge (30 pixels wide, the rows
// around the horizon where the mark of a unit on the ground ahead-aside lands), per pixel.
struct EdgeGreen {
  double left = 0, right = 0;
};

EdgeGreen RunAndMeasure(int soldierX, const char* tag) {
  EdgeGreen out;
  test_support::XvfbServer xvfb;
  std::string why;
  EXPECT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "cue.SampleIsland.tbo";
  program_fixture::WriteFile(bank, bank_fixture::Bank({{"mission.sqm", CueMission(soldierX)}}));
  // The second picture, 30 frames after the first: the player's group knows the soldier then.
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=first,cue"}, "cue.png");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  const fs::path shot = screenshot_files::FindFile(run.profiles, "cue.png");
  EXPECT_FALSE(shot.empty()) << run.report;
  if (shot.empty()) return out;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(screenshot_files::DecodePng(shot, &width, &height, &pixels));
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 360u);
  if (width != 640u || height != 360u) return out;
  auto band = [&](uint32_t x0) {
    double sum = 0;
    int n = 0;
    for (uint32_t y = 200; y < 230; y++)
      for (uint32_t x = x0; x < x0 + 30; x++) {
        const uint32_t c = pixels[size_t(y) * width + x];
        sum += int(c >> 8 & 0xFF) - int(c >> 16 & 0xFF);
        n++;
      }
    return sum / n;
  };
  out.left = band(0);
  out.right = band(610);
  std::printf("soldier %s: green - red at the left edge %.2f, at the right edge %.2f (%s)\n", tag, out.left,
              out.right, shot.c_str());
  return out;
}

// The cue is faint (a standing soldier 32 m away: alpha about 0.06), so the edge it lands on
// is greener than in the picture without it by a few levels, and the other edge is as it was.
TEST(PeripheralCue, ASoldierOutOfViewIsMarkedFaintlyAtTheScreensEdgeOnHisSide) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const EdgeGreen left = RunAndMeasure(1182, "on the left");
  const EdgeGreen right = RunAndMeasure(1242, "on the right");
  EXPECT_GT(left.left - right.left, 1.5);
  EXPECT_GT(right.right - left.right, 1.5);
  // Faint: a cue at alpha 0.3 or more over the sand would add over 40 levels.
  EXPECT_LT(left.left - right.left, 20.0);
  EXPECT_LT(right.right - left.right, 20.0);
}

}  // namespace
}  // namespace peripheral_cue_test
