// The client under Xvfb on a mission with the crewed tank and the truck with its driver beside
// it: every seat is taken at the start, the tank's commander shows turned out on his proxy in
// the cupola while the gunner and the driver are turned in, and the picture matches its golden.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace crew_proxies_test {
namespace {

namespace fs = std::filesystem;

// One vehicle leading a group of its own (its crew made by the mission), as a mission item.
std::string VehicleGroup(int item, const char* vehicle, const char* position, int azimut, int id) {
  return "  class Item" + std::to_string(item) + "\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n" +
         "    class Item0\n    {\n     position[]={" + position + "};\n     azimut=" + std::to_string(azimut) +
         ";\n     id=" + std::to_string(id) + ";\n     side=\"WEST\";\n     vehicle=\"" + vehicle +
         "\";\n     leader=1;\n    };\n   };\n  };\n";
}

// The player 9 m south of the tank's flank, looking north; the tank faces west, the truck
// stands left of it farther off, facing east.
std::string CrewMission() {
  return "version=11;\n"
         "class Mission\n{\n"
         " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.2;\n  year=1985;\n  month=6;\n  day=21;\n"
         "  hour=10;\n  minute=30;\n };\n"
         " class Groups\n {\n  items=3;\n"
         "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
         "    class Item0\n    {\n     position[]={731,27,1519};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
         "     vehicle=\"SampleSoldier\";\n     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n" +
         VehicleGroup(1, "SampleTank", "733,20,1528", 270, 1) + VehicleGroup(2, "SampleTruck", "722,20,1542", 90, 2) +
         " };\n};\n";
}

const char* const kCrewGolden = "tests/app/goldens/crew_proxies_640x360.png";

TEST(CrewProxies, TheTanksCrewAndTheTrucksDriverTakeTheirSeatsAndTheCrewShowsAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "crewproxies.SampleIsland.tbo";
  program_fixture::WriteFile(bank, bank_fixture::Bank({{"mission.sqm", CrewMission()}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=crew"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("Warning Message"), std::string::npos) << run.report;
  for (const char* seat : {", driver of SampleTank", ", gunner of SampleTank", ", commander of SampleTank",
                           ", driver of SampleTruck"}) {
    EXPECT_NE(run.report.find(seat), std::string::npos) << seat << "\n" << run.report;
  }
  const fs::path shot = screenshot_files::FindFile(run.profiles, "crew.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  // The picture is kept past the run's folder for the message of a failure.
  const fs::path kept = fs::temp_directory_path() / "crew_proxies.png";
  fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(screenshot_files::DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The truck tests' tolerance (a mean of 3 per channel, 4 % of the pixels off by more than
  // 24): the truck settles on its dampers with its engine running, so its edges move by a
  // pixel or two between runs.
  const fs::path golden = fs::path(SIM_SOURCE_DIR) / kCrewGolden;
  screenshot_files::ExpectMatchesGolden(pixels, kept, golden, 3.0, 0.04, 24);
  // The commander from the waist up in his cupola (turned with the turret) is too small a share
  // of the picture for the whole picture's tolerance: the box round him must match the golden's
  // on its own.
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(screenshot_files::DecodePng(golden, &goldenWidth, &goldenHeight, &expected));
  ASSERT_EQ(expected.size(), pixels.size());
  std::vector<uint32_t> box, goldenBox;
  for (uint32_t y = 228; y < 265; y++) {
    for (uint32_t x = 400; x < 435; x++) {
      box.push_back(pixels[size_t(y) * width + x]);
      goldenBox.push_back(expected[size_t(y) * width + x]);
    }
  }
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(box, goldenBox, 24);
  std::printf("the commander's box: mean difference %.3f, %.4f of the pixels off\n", d.mean, d.offShare);
  EXPECT_LE(d.offShare, 0.05) << "the commander in " << kept << " differs from " << golden;
}

}  // namespace
}  // namespace crew_proxies_test
