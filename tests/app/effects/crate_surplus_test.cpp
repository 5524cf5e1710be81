// The client under Xvfb on a mission whose init script places the sample ammunition crate in
// front of the player and puts three rifles into it through "addWeaponCargoGlobal": the crate
// holds two, and the third lies beside it in a weapon holder at its supply point, as the golden
// shows (the view without the holder differs from it).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../bank_fixture.hpp"
#include "../program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace crate_surplus_test {

using namespace program_fixture;
using screenshot_files::ComparePictures;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;

// The player at (1215, 870) looks towards 200 degrees; the crate stands 6 m ahead, its supply
// point (where the surplus goes) 1.4 m to its east.
const char* const kCrateInit = R"(; A crate filled past its two weapon places.
crate = "SampleAmmoCrate" createVehicle [1213, 864.4, 0]
crate addWeaponCargoGlobal ["SampleRifle", 3]
)";
const char* const kCrateOnlyInit = R"(; The same crate filled to its two weapon places.
crate = "SampleAmmoCrate" createVehicle [1213, 864.4, 0]
crate addWeaponCargoGlobal ["SampleRifle", 2]
)";

const char* const kGolden = "tests/app/goldens/crate_surplus_640x360.png";

// As for the sample mission's golden: its grass sways between runs (about 1 % of the pixels
// off, a mean of about 1).
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;
// The holder covers a few hundred pixels: without it at least 0.05 % of them differ.
constexpr double kHolderShare = 0.0005;

// The screenshot of a run on the harbour mission with the init script; its file stays in `dir`.
std::vector<uint32_t> Shot(const test_support::TempDir& dir, const std::string& display, const char* init,
                           const char* name, fs::path* file) {
  const std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  EXPECT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / (std::string(name) + ".SampleIsland.tbo");
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", init}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, display, bank, {std::string("-screenshot=") + name}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* text : {"ErrorMessage", "Cannot create", "Warning", "Bad vehicle type"}) {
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

TEST(CrateSurplus, TheRifleACrateCannotHoldLiesBesideItInAWeaponHolder) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir surplusDir, crateDir;
  fs::path surplusShot, crateShot;
  const std::vector<uint32_t> full = Shot(surplusDir, xvfb.Display(), kCrateInit, "surplus", &surplusShot);
  ASSERT_FALSE(full.empty());
  const std::vector<uint32_t> without = Shot(crateDir, xvfb.Display(), kCrateOnlyInit, "crate", &crateShot);
  ASSERT_FALSE(without.empty());
  EXPECT_GE(ComparePictures(full, without, kPixelTolerance).offShare, kHolderShare) << "no weapon holder";
  screenshot_files::ExpectMatchesGolden(full, surplusShot, fs::path(SIM_SOURCE_DIR) / kGolden, kMeanTolerance,
                                        kOffShare, kPixelTolerance);
}

}  // namespace crate_surplus_test
