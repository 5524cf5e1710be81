// The client under Xvfb on a mission whose init script lays the sample backpack on the ground in
// front of the player: it lies there as the golden shows, and once the player takes it through
// his "TakeBag" action it is gone from the ground.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../bank_fixture.hpp"
#include "../program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace bag_take_test {

using namespace program_fixture;
using screenshot_files::ComparePictures;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;

// The player ("player1") at (1215, 870) looks towards 200 degrees: the bag lies 4 m ahead of him.
const char* const kBagInit = R"(; The sample backpack on the ground ahead.
bag = "SampleBackpack" createVehicle [1213.6, 866.2, 0]
)";
const char* const kTakenInit = R"(; The same backpack, taken by the player.
bag = "SampleBackpack" createVehicle [1213.6, 866.2, 0]
player1 action ["TakeBag", bag]
)";

const char* const kGolden = "tests/app/goldens/bag_on_ground_640x360.png";

// As for the crate's golden: the grass sways between runs.
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;
// The bag covers a few hundred pixels: with it gone at least 0.05 % of them differ.
constexpr double kBagShare = 0.0005;

std::vector<uint32_t> Shot(const test_support::TempDir& dir, const std::string& display, const char* init,
                           const char* name, fs::path* file) {
  const std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  EXPECT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / (std::string(name) + ".SampleIsland.tbo");
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", init}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, display, bank, {std::string("-screenshot=") + name}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* text : {"ErrorMessage", "Error in expression", "Cannot create", "Warning", "Bad vehicle type", "Unknown action"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }
  const fs::path shot = FindFile(run.profiles, std::string(name) + ".png");
  EXPECT_FALSE(shot.empty()) << run.report;
  *file = shot;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (shot.empty() || !DecodePng(shot, &width, &height, &pixels) || width != 640u || height != 360u) pixels.clear();
  return pixels;
}

TEST(BagTake, TheBagOnTheGroundIsGoneOnceThePlayerTakesIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir lyingDir, takenDir;
  fs::path lyingShot, takenShot;
  const std::vector<uint32_t> lying = Shot(lyingDir, xvfb.Display(), kBagInit, "bag", &lyingShot);
  ASSERT_FALSE(lying.empty());
  const std::vector<uint32_t> taken = Shot(takenDir, xvfb.Display(), kTakenInit, "taken", &takenShot);
  ASSERT_FALSE(taken.empty());
  EXPECT_GE(ComparePictures(lying, taken, kPixelTolerance).offShare, kBagShare) << "the bag still lies there";
  screenshot_files::ExpectMatchesGolden(lying, lyingShot, fs::path(SIM_SOURCE_DIR) / kGolden, kMeanTolerance,
                                        kOffShare, kPixelTolerance);
}

}  // namespace bag_take_test
