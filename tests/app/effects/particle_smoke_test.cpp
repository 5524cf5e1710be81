// The client under Xvfb on a mission whose init script makes smoke: one particle dropped with
// "drop" and a particle source made with "createVehicle", given its particles with
// "setParticleParams" and its rate with "setDropInterval". The picture shows the grey puffs in
// front of the player, where the sample mission's own view shows the quay.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../bank_fixture.hpp"
#include "../program_fixture.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/x11_windows.hpp"
#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/recording_device.hpp"
#include "tests/support/xvfb_server.hpp"

namespace particle_smoke_test {

using namespace program_fixture;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;
namespace gpu = platform::gpu;

// The player's view from (1215, 870) looks towards 200 degrees (his item's azimuth): the drop hangs 10 m ahead, the source's
// puffs 12 m ahead and 2.5 m to the right, both about eye high. Their particles neither fall nor
// rise (volume / weight x 1.275 = 1) and are opaque, so the picture does not depend on how many
// the source has made by the time of the screenshot. The source's first puff is made in the
// mission's first step, before the camera has come to the player: seen from afar it is made
// three times as large (4.5 m) and covers the later ones.
const char* const kSmokeInit = R"(; Smoke in front of the player.
drop ["samples\core\cloudletbasic", "", "Billboard", 0, 1000, [1212.5, 860.3, 1.2], [0, 0, 0], 0, 1, 0.784314, 0, [2], [[0.55, 0.55, 0.55, 1]], [0], 0, 0, "", "", ""]
smokeSource = "#particlesource" createVehicle [1208.6, 859.6, 0]
smokeSource setParticleParams ["samples\core\cloudletbasic", "", "Billboard", 0, 1000, [0, 0, 1.2], [0, 0, 0], 0, 1, 0.784314, 0, [1.5], [[0.35, 0.35, 0.35, 1]], [0], 0, 0, "", "", ""]
smokeSource setDropInterval 0.05
)";

// The sample mission's view without the smoke, and the smoke's own golden at 640 x 360.
const char* const kMissionGolden = "tests/app/goldens/sample_mission_640x360.png";
const char* const kSmokeGolden = "tests/app/goldens/particle_smoke_640x360.png";

// As for the sample mission's golden: its grass sways between runs (about 1 % of the pixels
// off, a mean of about 1); a missing puff moves the mean by several levels and thousands of
// pixels.
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;
// The puffs cover some 3 % of the frame: at least 1 % of the pixels must be grey and differ
// from the view without them.
constexpr double kSmokeShare = 0.01;

bool LoadGolden(const char* path, std::vector<uint32_t>* pixels) {
  uint32_t w = 0, h = 0;
  return DecodePng(fs::path(SIM_SOURCE_DIR) / path, &w, &h, pixels) && w == 640 && h == 360;
}

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

int WorstChannel(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
  return worst;
}

// The share of pixels that are grey (channels within 12 of each other) and differ from the view
// without the smoke by more than the pixel tolerance.
double GreyChangeShare(const std::vector<uint32_t>& picture, const std::vector<uint32_t>& without) {
  if (picture.size() != without.size() || picture.empty()) return 0.0;
  size_t n = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    const uint32_t c = picture[i];
    const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
    const bool grey = std::abs(r - g) <= 12 && std::abs(g - b) <= 12 && std::abs(r - b) <= 12;
    if (grey && WorstChannel(c, without[i]) > kPixelTolerance) n++;
  }
  return double(n) / double(picture.size());
}


TEST(ParticleSmoke, TheClientShowsTheDroppedParticleAndTheSourcesPuffs) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "smoke.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kSmokeInit}}));

  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), "-screenshot=smoke", bank.string()},
                options);
  const char* awaited = "Screenshot saved: ";
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find(awaited) != std::string::npos; },
      awaited))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Mission smoke.SampleIsland started on SampleIsland"), std::string::npos) << report;
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("cannot be used as a sprite"), std::string::npos) << report;

  const fs::path shot = FindFile(profiles, "smoke.png");
  ASSERT_FALSE(shot.empty()) << report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);

  // The smoke is there: grey where the view without it shows the quay.
  std::vector<uint32_t> without;
  ASSERT_TRUE(LoadGolden(kMissionGolden, &without));
  const double smoke = GreyChangeShare(pixels, without);
  EXPECT_GE(smoke, kSmokeShare) << "too little smoke in " << shot;

  // And the picture is the smoke's golden, under the mission golden's tolerances.
  const fs::path golden = fs::path(SIM_SOURCE_DIR) / kSmokeGolden;
  if (const char* update = std::getenv("SIM_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    fs::create_directories(golden.parent_path());
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  }
  std::vector<uint32_t> expected;
  ASSERT_TRUE(LoadGolden(kSmokeGolden, &expected)) << golden << " is missing: scripts/update-goldens writes it";
  uint64_t sum = 0;
  size_t off = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) sum += uint64_t(std::abs(Channel(pixels[i], shift) - Channel(expected[i], shift)));
    if (WorstChannel(pixels[i], expected[i]) > kPixelTolerance) off++;
  }
  const double mean = double(sum) / double(pixels.size() * 3);
  const double offShare = double(off) / double(pixels.size());
  EXPECT_LE(mean, kMeanTolerance) << shot << " differs from " << golden;
  EXPECT_LE(offShare, kOffShare) << shot << " differs from " << golden;
  std::printf("%s: mean difference %.3f, %.4f of the pixels off, %.4f grey smoke\n", kSmokeGolden, mean, offShare,
              smoke);
}

}  // namespace particle_smoke_test
