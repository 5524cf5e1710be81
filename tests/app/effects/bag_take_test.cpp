// The client under Xvfb on a mission whose init script lays the sample backpack on the ground in
// front of the player: it lies there as the golden shows, and once the player takes it through
// his "TakeBag" action (he bends down for it, and has it as he stands up again) it is gone from
// the ground.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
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

// The pictures a taken run may save (the client draws 30 frames between two of a list): the run
// ends at the first one saved once he is on his feet again, well before the last.
constexpr int kTakenPictures = 12;

// The name of the first picture saved after the report shows the player back on his feet from
// bending down (the bag is his as the put-down move ends); empty when it never does.
std::string FirstPictureOnHisFeetAgain(const std::string& report) {
  std::istringstream lines(report);
  std::string line;
  bool bent = false, up = false;
  while (std::getline(lines, line)) {
    if (line.find("Player on foot at") != std::string::npos) {
      const bool bending = line.find("PutDown") != std::string::npos;
      bent = bent || bending;
      up = up || (bent && !bending);
      continue;
    }
    const size_t saved = line.find("Screenshot saved: ");
    if (!up || saved == std::string::npos) continue;
    return fs::path(line.substr(saved + 18)).stem().string();
  }
  return std::string();
}

std::vector<uint32_t> Shot(const test_support::TempDir& dir, const std::string& display, const char* init,
                           const char* name, int pictures, fs::path* file) {
  const std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  EXPECT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / (std::string(name) + ".SampleIsland.tbo");
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", init}}));
  std::string list, last = name;
  for (int i = 0; i < pictures; i++) {
    last = pictures > 1 ? std::string(name) + std::to_string(i) : std::string(name);
    list += (i ? "," : "") + last;
  }
  const auto upAgain = [pictures](const std::string& report) {
    return pictures > 1 && !FirstPictureOnHisFeetAgain(report).empty();
  };
  const test_support::ClientRun run =
      pictures > 1 ? test_support::RunClientOnBank(dir, display, bank, {"-screenshot=" + list},
                                                   "a picture once he is on his feet again",
                                                   test_support::ClientEnd::kQuitKey, upAgain)
                   : test_support::RunClientOnBank(dir, display, bank, {"-screenshot=" + list}, (last + ".png").c_str());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* text : {"ErrorMessage", "Error in expression", "Cannot create", "Warning", "Bad vehicle type", "Unknown action"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }
  const std::string picture = pictures > 1 ? FirstPictureOnHisFeetAgain(run.report) : std::string(name);
  EXPECT_FALSE(picture.empty()) << "he never stood up again from taking the bag\n" << run.report;
  const fs::path shot = picture.empty() ? fs::path() : FindFile(run.profiles, picture + ".png");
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
  const std::vector<uint32_t> lying = Shot(lyingDir, xvfb.Display(), kBagInit, "bag", 1, &lyingShot);
  ASSERT_FALSE(lying.empty());
  const std::vector<uint32_t> taken = Shot(takenDir, xvfb.Display(), kTakenInit, "taken", kTakenPictures, &takenShot);
  ASSERT_FALSE(taken.empty());
  EXPECT_GE(ComparePictures(lying, taken, kPixelTolerance).offShare, kBagShare) << "the bag still lies there";
  screenshot_files::ExpectMatchesGolden(lying, lyingShot, fs::path(SIM_SOURCE_DIR) / kGolden, kMeanTolerance,
                                        kOffShare, kPixelTolerance);
}

}  // namespace bag_take_test
