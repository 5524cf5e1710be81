// The program started as a client under an X server of the test's own: the device engine opens
// its window, presents frames and saves a screenshot, and a stop signal ends it cleanly.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/recording_device.hpp"
#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/png_writer.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/client_run.hpp"
#include "tests/support/x11_windows.hpp"

namespace {

using namespace program_fixture;
using screenshot_files::DecodePng;
using screenshot_files::ComparePictures;
using screenshot_files::FindFile;
using screenshot_files::PictureDifference;
using test_support::RunClientOnBank;
namespace gpu = platform::gpu;

// The names of the process's threads (/proc/<pid>/task/<tid>/comm).
std::vector<std::string> ThreadNames(pid_t pid) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "task", error), end; !error && it != end;
       it.increment(error)) {
    std::string name = ReadAll(it->path() / "comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

// The processors this test process may run on (the client counts its own the same way).
int ProcessorsOfThisProcess() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// The repository's shader sources, which the renderer finds through the build's record of its
// own folder.
bool HaveShaderSources() { return fs::exists(fs::path(SIM_SOURCE_DIR) / "shaders" / "common.h"); }

const char* const kCacheFiles[] = {"PSShaders_Def.shdc", "VSShaders_Def.shdc", "PPShaders_Def.shdc"};

// Runs the program with -generateshaders in the run folder of `dir`: true when it ended with
// code 0.
bool GenerateShaders(const test_support::TempDir& dir, const std::string& display, const fs::path& profiles,
                     std::string* output) {
  Program program(dir);
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + display};
  program.Start({"-generateshaders", "-window", "-profiles=" + profiles.string()}, options);
  const int code = program.Wait();
  *output = program.Both() + ReadAll(profiles / "Vexa2Exp.RPT");
  return code == 0;
}

// The generate run over the sample content, whose "bin" bank carries the caches the build's own
// generate run wrote from these sources: their headers match, so every group replays its cache
// and nothing is compiled or written (compiling every shader is the build's run alone).
TEST(ClientWindow, GenerateShadersReplaysTheBanksCachesAndEndsWithoutWritingAny) {
  if (!HaveShaderSources()) GTEST_SKIP() << "the tree holds no shader sources";
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  std::string output;
  // No display: the generate run needs none.
  ASSERT_TRUE(GenerateShaders(dir, "", profiles, &output)) << output;
  EXPECT_EQ(output.find("ErrorMessage"), std::string::npos) << output;
  EXPECT_EQ(output.find("Error compiling"), std::string::npos) << output;
  for (const char* name : kCacheFiles) EXPECT_FALSE(fs::exists(dir.Path() / "run" / "bin" / name)) << name;
}

TEST(ClientWindow, ClientPresentsFramesInAWindowSavesAScreenshotAndStopsOnSigterm) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  // The caches of the sample content's "bin" bank: the start replays them.
  Program program(dir);
  test_support::ChildStartOptions options;
  // As in the other full client runs, no leak check at the exit: the leak checker's thread
  // stopper crashed now and then at the exit of a run on a loaded machine.
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  // Larger than 800 x 600 and inside the display's work area: the window keeps that size.
  program.Start({"-window", "-x=960", "-y=640", "-screenshot=client", "-profiles=" + profiles.string()}, options);
  // The engine writes the report line once the picture is in its file.
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Screenshot saved: ") != std::string::npos; },
      "screenshot"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  // With the default configuration on more than one processor the client runs the file
  // server on its own thread, reads texture levels on the job workers, and loads textures and
  // fills buffers on the "Visualize" thread while "Render" replays the recorded frames.
  if (ProcessorsOfThisProcess() > 1) {
    const std::vector<std::string> threads = ThreadNames(program.Pid());
    for (const char* name : {"FileServerAsync", "Render", "Visualize", "Job#1"})
      EXPECT_NE(std::find(threads.begin(), threads.end(), name), threads.end()) << name;
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("Error creating Direct3D 9 Graphical engine"), std::string::npos) << report;
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;

  // In the player's screenshot folder, of the window's client size.
  const fs::path shot = FindFile(profiles, "client.png");
  ASSERT_FALSE(shot.empty()) << report;
  EXPECT_EQ(shot.parent_path().filename(), "Screenshots");
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  EXPECT_EQ(width, 960u);
  EXPECT_EQ(height, 640u);
}

// The player's profile (Users/<player>/<player>.cfg below the profile folder); empty when none.
fs::path PlayerProfile(const fs::path& profiles) {
  std::error_code error;
  for (fs::directory_iterator it(profiles / "Users", error), end; !error && it != end; it.increment(error)) {
    const fs::path file = it->path() / (it->path().filename().string() + ".cfg");
    if (fs::exists(file)) return file;
  }
  return fs::path();
}

// One client run until its first picture is saved, ended by SIGTERM.
void RunClientOnce(const test_support::TempDir& dir, const std::string& display, const fs::path& profiles) {
  // The report of an earlier run would answer the wait at once.
  std::error_code ignored;
  fs::remove(profiles / "Vexa2Exp.RPT", ignored);
  Program program(dir);
  test_support::ChildStartOptions options;
  // No leak check at the exit, as for the other full client runs.
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-screenshot=run", "-profiles=" + profiles.string()}, options);
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Screenshot saved: ") != std::string::npos; },
      "screenshot"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
}

// What the scene and the engine keep in the player's profile survives a run: at its end the
// scene writes its settings, then the engine reads the profile again and adds its own; the
// engine's reading must see what the scene wrote a moment before (and not a length the file
// server kept from the start), and the next run starts with the settings as they were left.
TEST(ClientWindow, QualitySettingsInThePlayersProfileSurviveTheRun) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  RunClientOnce(dir, xvfb.Display(), profiles);
  const fs::path profile = PlayerProfile(profiles);
  ASSERT_FALSE(profile.empty());
  std::string text = ReadAll(profile);
  for (const char* key : {"sceneComplexity=", "shadingQuality=", "shadowQuality=", "viewDistance=", "terrainGrid=",
                          "TexQuality=", "anisoFilter=", "brightness="})
    EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;

  // Settings the player chose (the lowest level's shadows and detail) are read and kept.
  const std::pair<std::string, std::string> chosen[] = {{"shadowQuality=", "0"}, {"sceneComplexity=", "150000"},
                                                        {"viewDistance=", "700"}};
  for (const auto& [key, value] : chosen) {
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = text.find(';', at);
    text.replace(at + key.size(), end - at - key.size(), value);
  }
  WriteFile(profile, text);
  RunClientOnce(dir, xvfb.Display(), profiles);
  const std::string after = ReadAll(profile);
  for (const auto& [key, value] : chosen) EXPECT_NE(after.find(key + value + ";"), std::string::npos) << after;
}

// A user configuration asking for more than any device gives (multisampling 1000, a render
// size far above the window) is brought to what the device reports, with report lines, and a
// stop signal that arrives while the client is still starting ends it at once (between two steps
// of the start), in the shut-down order (exit code 0, the clamped settings stored).
TEST(ClientWindow, ExtremeSettingsAreClampedAndAStopWhileStartingEndsTheClientAtOnce) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path userConfig = dir.Path() / "extreme.cfg";
  WriteFile(userConfig, "FSAA=1000;\nRender_W=100000;\nRender_H=100000;\n");
  Program program(dir);
  test_support::ChildStartOptions options;
  // The exit-time leak check of the sanitizer build is not part of the answer to the signal.
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-cfg=" + userConfig.string(), "-profiles=" + profiles.string()},
                options);
  // The engine is choosing its device's settings: the start has far to go (world, mission).
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Render size ") != std::string::npos; },
      "the engine's settings"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  // The client's answer to the signal, measured from the moment it is sent to the moment its
  // end is seen (the wait sees the end through the process descriptor, at once).
  const auto signalled = std::chrono::steady_clock::now();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const auto answer = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  // "At once" is shown by the report below (the stop is taken between two steps of the start,
  // before the intro); the bound only catches a client that goes on loading its world and mission
  // first, which takes far longer, and leaves room for a loaded machine.
  EXPECT_LT(answer.count(), 15000) << "the client ended " << answer.count() << " ms after the stop signal";
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  // Taken between two steps of the start, not after the first frames.
  EXPECT_NE(report.find("Stop requested during the start: the client shuts down"), std::string::npos) << report;
  EXPECT_EQ(report.find("Cutscene intro"), std::string::npos) << report;
  EXPECT_NE(report.find("Render size 100000x100000 above the device's limit "), std::string::npos) << report;
  EXPECT_NE(report.find("FSAA 15 above what the device offers: "), std::string::npos) << report;
  const std::string stored = ReadAll(userConfig);
  EXPECT_EQ(stored.find("Render_W=100000;"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("FSAA=15;"), std::string::npos) << stored;
}

// The golden picture of the sample island's intro at 640 x 360. It is regenerated only by
// scripts/update-goldens, which runs this test with SIM_UPDATE_GOLDENS=1: the test then writes
// the new screenshot over the golden in the source tree (and still compares, so the run shows
// the change it made).
const char* const kIntroGolden = "tests/app/goldens/sample_intro_640x360.png";
// The sample mission bank's first view at 640 x 360, regenerated the same way.
const char* const kMissionGolden = "tests/app/goldens/sample_mission_640x360.png";

// The pale grey pixels (every channel above 170, the channels within 30 of each other) in the
// 80 x 40 window round the middle of a 640 x 360 view: the weapon cursor's.
int CrosshairPixels(const std::vector<uint32_t>& picture) {
  int count = 0;
  for (size_t y = 160; y < 200 && picture.size() == 640u * 360u; y++) {
    for (size_t x = 280; x < 360; x++) {
      const uint32_t p = picture[y * 640 + x];
      const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
      if (std::min({r, g, b}) > 170 && std::max({r, g, b}) - std::min({r, g, b}) < 30) count++;
    }
  }
  return count;
}

// How far a picture of llvmpipe may stray from the golden: the mean absolute difference over
// every colour channel of every pixel at most kMeanTolerance, and at most kOffShare of the
// pixels with a channel off by more than kPixelTolerance (edges of triangles may land a pixel
// aside; a missing object or a wrong colour moves thousands of pixels). The client saves the
// picture once the eye has adapted, so the exposure does not depend on how fast the first
// frames were drawn (the picture of the third frame did: a mean of 7 between a quiet and a
// loaded machine); a wrong exposure or a missing sky moves the mean by tens.
constexpr double kMeanTolerance = 1.5;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.005;
// The intro comes out the same on every run (twelve runs differ in at most a dozen pixels, where
// a truck stands a pixel aside): a house or a truck drawn black, about a thousand pixels and a
// mean of a third of a level, fails its tighter tolerance.
constexpr double kIntroMeanTolerance = 0.15;
constexpr double kIntroOffShare = 0.0005;
constexpr double kMissionMeanTolerance = 3.0;
constexpr double kMissionOffShare = 0.04;

// What a picture shows of a place: its distinct colours (texels counted in cubes of 32 levels a
// channel; a cube holding at least 0.1 % of the frame is one cluster) and the shares of the
// frame in the sea's, the sand's and the grass's colours. The sea is blue over green by 8 to 38
// levels (the sky is bluer, by about 50) and below 245 in blue; sand is yellowish (red at least
// green, green over blue by 20); grass green over red and blue by 10.
struct PlaceColours {
  int clusters = 0;
  double sea = 0.0, sand = 0.0, grass = 0.0;
};

PlaceColours MeasurePlace(const std::vector<uint32_t>& pixels) {
  PlaceColours p;
  std::vector<int> cubes(512, 0);
  size_t sea = 0, sand = 0, grass = 0;
  for (uint32_t c : pixels) {
    const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    cubes[size_t((r >> 5) << 6 | (g >> 5) << 3 | (b >> 5))]++;
    if (b > r + 25 && b >= g + 8 && b <= g + 38 && b < 245) {
      sea++;
    } else if (r >= g && g > b + 20 && r > 110) {
      sand++;
    } else if (g > r + 10 && g > b + 10) {
      grass++;
    }
  }
  for (int n : cubes)
    if (n > 0 && double(n) >= 0.001 * double(pixels.size())) p.clusters++;
  const double n = double(pixels.size());
  p.sea = double(sea) / n;
  p.sand = double(sand) / n;
  p.grass = double(grass) / n;
  return p;
}

// The far land and sea fade into the sky at the horizon: the fog takes the colour of the sky
// there, and the sky turns smoothly from it to the zenith's colour, so no band of another colour
// lies between them. In a column of a picture looking out to sea, the brightest row above the
// land (the upper two thirds) is the fog at the horizon. Answers the largest channel difference
// between two neighbouring rows from the top of the column down to that row (a band's edge is
// such a step; the sky's gradient changes by a level or two a row).
int HorizonBandStep(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, uint32_t x) {
  if (x >= width || height < 8 || pixels.size() != size_t(width) * height) return 255;
  auto channel = [&](uint32_t y, int shift) { return int((pixels[size_t(y) * width + x] >> shift) & 0xFF); };
  auto brightness = [&](uint32_t y) { return channel(y, 16) + channel(y, 8) + channel(y, 0); };
  uint32_t fog = 0;
  for (uint32_t y = 1; y < height * 2 / 3; ++y)
    if (brightness(y) > brightness(fog)) fog = y;
  int worst = 0;
  for (uint32_t y = 1; y <= fog; ++y)
    for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(channel(y - 1, shift) - channel(y, shift)));
  return worst;
}

// At most this many levels a channel between two rows of the sky down to the horizon: the white
// band the horizon once showed stood 54 levels above the sky over it, in one row.
constexpr int kHorizonTolerance = 8;

void ExpectNoBandAtTheHorizon(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                              const fs::path& picture) {
  for (uint32_t x : {width / 4, width / 2, width * 3 / 4})
    EXPECT_LE(HorizonBandStep(pixels, width, height, x), kHorizonTolerance) << picture << " column " << x;
}

// The picture against the golden (a path in the source tree) under the tolerances above.
void ExpectMatchesGolden(const std::vector<uint32_t>& pixels, const fs::path& shot, const char* goldenPath,
                         double meanTolerance = kMeanTolerance, double offShare = kOffShare) {
  screenshot_files::ExpectMatchesGolden(pixels, shot, fs::path(SIM_SOURCE_DIR) / goldenPath, meanTolerance, offShare,
                                        kPixelTolerance);
}

// The client started without a connect address plays the sample island's intro: the view from
// the observer on the lookout hill over the village, the beach and the bay, his squad beside him,
// two trucks on the lane below and the crewed tank before them. The picture is a place: many
// colours, and sea, sand and grass each on at least 3 % of the frame.
TEST(ClientWindow, ClientDrawsTheSampleIslandIntroAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  // The leak check of the sanitizer builds is off for this client: at its exit the checker
  // sometimes reads a stale dynamic-TLS entry of the unloaded GL driver and crashes (about one
  // run in eight). The other window tests keep the leak check of the client.
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-screenshot=intro", "-profiles=" + profiles.string()}, options);
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Screenshot saved: ") != std::string::npos; },
      "screenshot"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Cutscene intro started on SampleIsland"), std::string::npos) << report;
  // Every vehicle of the intro finds the hit points its model's animations read (the helicopter's
  // rotors and glass among them).
  EXPECT_EQ(report.find("class HitPoints::"), std::string::npos) << report;
  // The observer's head fits his body: both have the soldier's skeleton.
  EXPECT_EQ(report.find("Skeleton of the head"), std::string::npos) << report;
  // The tank's crew takes its seats at the start.
  for (const char* seat : {", driver of SampleTank", ", gunner of SampleTank", ", commander of SampleTank"})
    EXPECT_NE(report.find(seat), std::string::npos) << seat << "\n" << report;

  const fs::path shot = FindFile(profiles, "intro.png");
  ASSERT_FALSE(shot.empty()) << report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  const PlaceColours place = MeasurePlace(pixels);
  EXPECT_GT(place.clusters, 12) << shot;
  EXPECT_GE(place.sea, 0.03) << shot;
  EXPECT_GE(place.sand, 0.03) << shot;
  EXPECT_GE(place.grass, 0.03) << shot;
  ExpectNoBandAtTheHorizon(pixels, width, height, shot);
  const fs::path golden = fs::path(SIM_SOURCE_DIR) / kIntroGolden;
  std::vector<uint32_t> expected;
  screenshot_files::ReadGolden(shot, golden, &expected);
  if (HasFatalFailure()) return;
  // The golden is such a picture too (a golden regenerated from a picture without a place fails
  // here as well).
  const PlaceColours goldenPlace = MeasurePlace(expected);
  EXPECT_GT(goldenPlace.clusters, 12) << golden;
  EXPECT_GE(goldenPlace.sea, 0.03) << golden;
  EXPECT_GE(goldenPlace.sand, 0.03) << golden;
  EXPECT_GE(goldenPlace.grass, 0.03) << golden;
  ExpectNoBandAtTheHorizon(expected, width, height, golden);
  const PictureDifference d = ComparePictures(pixels, expected, kPixelTolerance);
  EXPECT_LE(d.mean, kIntroMeanTolerance) << "the screenshot " << shot << " differs from " << golden;
  EXPECT_LE(d.offShare, kIntroOffShare) << "the screenshot " << shot << " differs from " << golden;
  // The tank parked below the lookout, turret turned 45 degrees and gun raised 10, its commander
  // turned out in the cupola (his head and shoulders above the hatch): its gun is a few pixels
  // wide, so its box is held closer than the whole picture. A turret left straight or turned the
  // other way moves some 25 pixels of the box's 4,000, the commander missing or turned in some
  // 13; at most 6 may land aside.
  const auto tankBox = [width](const std::vector<uint32_t>& picture) {
    std::vector<uint32_t> box;
    for (uint32_t y = 270; y < 310; y++) {
      for (uint32_t x = 410; x < 510; x++) box.push_back(picture[y * width + x]);
    }
    return box;
  };
  const PictureDifference tank = ComparePictures(tankBox(pixels), tankBox(expected), kPixelTolerance);
  EXPECT_LE(tank.offShare, 6.0 / 4000.0) << "the tank in " << shot << " differs from " << golden;
  // The second truck at the lane's left end, placed at 0.4 health, wears its burnt paint: some
  // 160 dark brown pixels in its box (in its camouflage's olive it shows none).
  const auto burntPaint = [width](const std::vector<uint32_t>& picture) {
    int n = 0;
    for (uint32_t y = 248; y < 270; y++) {
      for (uint32_t x = 30; x < 70; x++) {
        const uint32_t c = picture[y * width + x];
        const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        n += r > g + 10 && r > b + 25 && r + g + b < 200;
      }
    }
    return n;
  };
  EXPECT_GE(burntPaint(pixels), 100) << "the damaged truck in " << shot;
  EXPECT_GE(burntPaint(expected), 100) << "the damaged truck in " << golden;
}

// The sample island's view without the intro ("skipintro") at 640 x 360, regenerated by
// scripts/update-goldens as the others.
const char* const kSkipIntroGolden = "tests/app/goldens/sample_skipintro_640x360.png";

// The most rows of one column whose pixel stands out from both neighbours in every channel (by
// more than 2 levels, the same way): a seam between two halves of a picture is such a column,
// a smooth sky has none, edges of objects give a few pixels per column.
int WorstSeamColumn(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
  int worst = 0;
  for (uint32_t x = 1; x + 1 < width; ++x) {
    int rows = 0;
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t* row = &pixels[size_t(y) * width];
      bool darker = true, lighter = true;
      for (int shift : {0, 8, 16}) {
        const int l = int((row[x - 1] >> shift) & 0xFF), c = int((row[x] >> shift) & 0xFF),
                  r = int((row[x + 1] >> shift) & 0xFF);
        darker = darker && c < l - 2 && c < r - 2;
        lighter = lighter && c > l + 2 && c > r + 2;
      }
      if (darker || lighter) rows++;
    }
    worst = std::max(worst, rows);
  }
  return worst;
}

// The share of the picture's lower half that shows the ground's own colours: the island's grass
// and sand are warmer than they are blue (red or green above blue), while the sky, the haze and a
// ground drawn with the bank's grey stand-in in place of its layers are bluish or grey.
double GroundColouredShareOfLowerHalf(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
  size_t ground = 0, all = 0;
  for (uint32_t y = height / 2; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
      if (std::max(r, g) > b + 8) ground++;
      all++;
    }
  }
  return all == 0 ? 0.0 : double(ground) / double(all);
}

// With "skipintro" no cutscene plays: the client shows the current world, the sample island,
// loaded into the landscape (before, the landscape stayed empty: a night sky with a seam down
// its middle over nothing), and stops with 0.
TEST(ClientWindow, ClientWithSkipIntroShowsTheIslandWithoutASeamAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  // The leak check is off for the reason the intro's golden test gives.
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-skipintro", "-screenshot=skip", "-profiles=" + profiles.string()},
                options);
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Screenshot saved: ") != std::string::npos; },
      "screenshot"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("Cutscene intro"), std::string::npos) << report;
  EXPECT_NE(report.find("World island\\sampleisland.wrp loaded"), std::string::npos) << report;

  const fs::path shot = FindFile(profiles, "skip.png");
  ASSERT_FALSE(shot.empty()) << report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  EXPECT_LE(WorstSeamColumn(pixels, width, height), 4) << shot;
  // The camera stands 20 m above the island's centre by day: the ground below the horizon shows
  // its grass and sand (before, the layers far enough away to want no level drew one flat grey).
  EXPECT_GE(GroundColouredShareOfLowerHalf(pixels, width, height), 0.6) << shot;
  ExpectMatchesGolden(pixels, shot, kSkipIntroGolden);
}

// A mission file with a player and one empty truck, in the file format's text form.
const char* const kSmallMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n"
    "   class Vehicles\n   {\n    items=1;\n    class Item0\n    {\n     position[]={1215,10,870};\n"
    "     id=0;\n     side=\"WEST\";\n     vehicle=\"SampleSoldier\";\n     player=\"PLAYER COMMANDER\";\n"
    "     leader=1;\n    };\n   };\n  };\n };\n"
    " class Vehicles\n {\n  items=1;\n  class Item0\n  {\n   position[]={1204,10,862};\n   id=1;\n"
    "   side=\"EMPTY\";\n   vehicle=\"SampleTruck\";\n  };\n };\n};\n";


// The sample mission bank on the command line: the mission starts on the sample island with its
// entities, the picture is the player's view on the harbour quay, and the quit key ends it with 0.
TEST(ClientWindow, ClientPlaysTheSampleMissionBankFromThePlayersViewAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  const test_support::ClientRun run = RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=mission"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission harbour.SampleIsland started on SampleIsland: 11 entities"), std::string::npos)
      << run.report;
  EXPECT_NE(run.report.find("Mission entity SampleTruck: Car"), std::string::npos) << run.report;
  // The squad's four in the west's uniform, the patrol's two in the east's.
  for (const auto& [line, count] : {std::pair{"Mission entity SampleSoldier: Soldier", 4},
                                    std::pair{"Mission entity SampleSoldierEast: Soldier", 2}}) {
    int found = 0;
    for (size_t at = run.report.find(line); at != std::string::npos; at = run.report.find(line, at + 1)) found++;
    EXPECT_EQ(found, count) << line << "\n" << run.report;
  }
  // The truck's plate from the sample island's plate keys (two letters, a dash, four digits).
  const size_t plate = run.report.find(", plate ", run.report.find("Mission entity SampleTruck"));
  ASSERT_NE(plate, std::string::npos) << run.report;
  const std::string text = run.report.substr(plate + 8, 7);
  EXPECT_TRUE(isupper(text[0]) && isupper(text[1]) && text[2] == '-' && isdigit(text[3]) && isdigit(text[6])) << text;
  EXPECT_EQ(run.report.find("Cutscene intro started"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;

  const fs::path shot = FindFile(dir.Path() / "profiles", "mission.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The player stands in the island's grass, whose blades sway with the wind from frame to
  // frame (about 1 % of the pixels off, a mean of about 1 between runs); a missing or moved
  // box, the houses or the truck, or another exposure moves far more.
  ExpectMatchesGolden(pixels, shot, kMissionGolden, kMissionMeanTolerance, kMissionOffShare);
  // The rifle's crosshair at the middle of the view, where his weapon points: some 130 pale
  // grey pixels in a window of 80 x 40 round the middle, where the sky and the sand are blue
  // and yellow (no such pixel without it).
  EXPECT_GE(CrosshairPixels(pixels), 60) << "no weapon cursor in the middle of the view";
}

// The sample mission with the player's init statement playing a sound of CfgSounds whose titles
// are forced on: the first title shows in the player's view once it has faded in, and the report
// names no missing sound.
const char* const kSoundTitlesGolden = "tests/app/goldens/sound_titles_640x360.png";
TEST(ClientWindow, ASoundPlayedByTheInitStatementShowsItsFirstTitle) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  // The sample mission with an init statement on its player.
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content" / "missions" / "harbour.SampleIsland" / "mission.sqm");
  const std::string player = "text=\"player1\";\n";
  const size_t at = mission.find(player);
  ASSERT_NE(at, std::string::npos);
  mission.insert(at + player.size(), "init=\"playSound 'SampleRadioCall'\";\n");
  const fs::path bank = dir.Path() / "banks" / "titles.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  // The picture waits for the title at its full strength ("@title"): the title fades in over a
  // second and holds for 20 s, and how many frames that takes follows the machine's speed.
  const test_support::ClientRun run =
      RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=titles@title"}, "titles.png");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission titles.SampleIsland started on SampleIsland"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  for (const char* missing : {"CfgSounds", "CfgSFX", "SampleRadioCall", "radio_call"}) {
    EXPECT_EQ(run.report.find(missing), std::string::npos) << missing << "\n" << run.report;
  }
  const fs::path shot = FindFile(dir.Path() / "profiles", "titles.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The title's white letters in the lower part of the picture (sand, boxes and sky hold no
  // white there); they are too few to fail the golden's tolerance on their own.
  int white = 0;
  for (uint32_t y = 250; y < 340; y++) {
    for (uint32_t x = 0; x < width; x++) {
      const uint32_t p = pixels[size_t(y) * width + x];
      if ((p >> 16 & 0xFF) > 220 && (p >> 8 & 0xFF) > 220 && (p & 0xFF) > 220) white++;
    }
  }
  std::printf("the title's letters: %d white pixels\n", white);
  EXPECT_GT(white, 150) << shot;
  ExpectMatchesGolden(pixels, shot, kSoundTitlesGolden, kMissionMeanTolerance, kMissionOffShare);
}

// The pixels of the horizon band left of the centre (rows 160-209, columns 40 to `right`) that
// differ from the sample mission's golden by more than 48 in a channel: a title's letters; -1
// when the golden cannot be read or has another size.
int TitleLetterPixels(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t right) {
  uint32_t missionWidth = 0, missionHeight = 0;
  std::vector<uint32_t> mission0;
  if (!DecodePng(fs::path(SIM_SOURCE_DIR) / kMissionGolden, &missionWidth, &missionHeight, &mission0) ||
      mission0.size() != pixels.size()) {
    return -1;
  }
  int letters = 0;
  for (uint32_t y = 160; y < 210; y++) {
    for (uint32_t x = 40; x < right; x++) {
      const uint32_t a = pixels[size_t(y) * width + x];
      const uint32_t b = mission0[size_t(y) * width + x];
      for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 48) {
          letters++;
          break;
        }
      }
    }
  }
  return letters;
}

// The sample mission with one more trigger around the player's start: anyone present activates
// it at its first check, and its title effect shows the text in the player's first view.
const char* const kTriggerTitleGolden = "tests/app/goldens/trigger_title_640x360.png";
TEST(ClientWindow, ATriggerAroundThePlayerShowsItsTitleText) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content" / "missions" / "harbour.SampleIsland" / "mission.sqm");
  const size_t sensors = mission.find("class Sensors");
  ASSERT_NE(sensors, std::string::npos);
  const size_t count = mission.find("items=1;", sensors);
  ASSERT_NE(count, std::string::npos);
  mission.replace(count, 8, "items=2;");
  const size_t markers = mission.find("\t};\n\tclass Markers", count);
  ASSERT_NE(markers, std::string::npos);
  mission.insert(markers,
                 "\t\tclass Item1\n\t\t{\n\t\t\tposition[]={1215,10,870};\n\t\t\ta=20;\n\t\t\tb=20;\n"
                 "\t\t\tactivationBy=\"ANY\";\n\t\t\tage=\"UNKNOWN\";\n\t\t\tclass Effects\n\t\t\t{\n"
                 "\t\t\t\ttitleType=\"TEXT\";\n\t\t\t\ttitle=\"The quay is quiet.\";\n\t\t\t};\n\t\t};\n");
  const fs::path bank = dir.Path() / "banks" / "trigger.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const test_support::ClientRun run = RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=trigger"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission trigger.SampleIsland started on SampleIsland"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  const fs::path shot = FindFile(dir.Path() / "profiles", "trigger.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The same view as the sample mission's, but for the title's letters left of the centre at
  // the horizon: there the picture differs from the mission's golden.
  EXPECT_GT(TitleLetterPixels(pixels, width, 260), 100) << shot;
  ExpectMatchesGolden(pixels, shot, kTriggerTitleGolden, kMissionMeanTolerance, kMissionOffShare);
}

// The harbour mission with waypoints for the player's squad, the sample squad's MOVE, MOVE and
// CYCLE: the first two at the player's start, the second with a title. A squad led by the
// player passes a MOVE as soon as one of its units is near, so the squad is past the first
// waypoint at once and the second one's title shows in the player's view, left of the centre at
// the horizon, as in the trigger's picture. The CYCLE takes the squad round again and again, so
// the title shows again and again once the machine has gone round; the picture waits for it.
const char* const kWaypointTitleGolden = "tests/app/goldens/waypoint_title_640x360.png";
TEST(ClientWindow, TheSquadsSecondWaypointShowsItsTitle) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content" / "missions" / "harbour.SampleIsland" / "mission.sqm");
  // After the squad's last unit (the rider), before the east group.
  const size_t rider = mission.find("special=\"CARGO\";");
  ASSERT_NE(rider, std::string::npos);
  const char* const vehiclesEnd = "\t\t\t};\n";
  const size_t groupEnd = mission.find(std::string(vehiclesEnd) + "\t\t};\n", rider);
  ASSERT_NE(groupEnd, std::string::npos);
  mission.insert(groupEnd + std::strlen(vehiclesEnd),
                 "\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=3;\n"
                 "\t\t\t\tclass Item0\n\t\t\t\t{\n\t\t\t\t\tposition[]={1215,10,870};\n"
                 "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n"
                 "\t\t\t\tclass Item1\n\t\t\t\t{\n\t\t\t\t\tposition[]={1216,10,871};\n"
                 "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t\ttitleType=\"TEXT\";\n"
                 "\t\t\t\t\t\ttitle=\"The squad is past its first waypoint.\";\n\t\t\t\t\t};\n\t\t\t\t};\n"
                 "\t\t\t\tclass Item2\n\t\t\t\t{\n\t\t\t\t\tposition[]={1215,10,870};\n"
                 "\t\t\t\t\ttype=\"CYCLE\";\n\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n"
                 "\t\t\t\t};\n\t\t\t};\n");
  const fs::path bank = dir.Path() / "banks" / "waypoint.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  // The picture waits for the title at its full strength ("@title").
  const test_support::ClientRun run =
      RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=waypoint@title"}, "waypoint.png");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission waypoint.SampleIsland started on SampleIsland"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  const fs::path shot = FindFile(dir.Path() / "profiles", "waypoint.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  EXPECT_GT(TitleLetterPixels(pixels, width, 320), 100) << "the picture does not show the waypoint's title\n"
                                                         << run.report;
  ExpectMatchesGolden(pixels, shot, kWaypointTitleGolden, kMissionMeanTolerance, kMissionOffShare);
}

// The sample tank class's "init" handler sets a variable when the mission places the tank
// (far behind the player, out of his view); a trigger that waits for nothing but that variable
// shows its title in the player's first view.
TEST(ClientWindow, TheSampleTanksInitHandlerLetsATriggerShowItsTitle) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content" / "missions" / "harbour.SampleIsland" / "mission.sqm");
  const size_t vehicles = mission.find("\tclass Vehicles\n\t{\n\t\titems=5;");
  ASSERT_NE(vehicles, std::string::npos);
  mission.replace(mission.find("items=5;", vehicles), 8, "items=6;");
  const size_t sensors = mission.find("\t};\n\tclass Sensors", vehicles);
  ASSERT_NE(sensors, std::string::npos);
  mission.insert(sensors, "\t\tclass Item5\n\t\t{\n\t\t\tposition[]={1480,20,1700};\n\t\t\tid=11;\n"
                          "\t\t\tside=\"EMPTY\";\n\t\t\tvehicle=\"SampleTank\";\n\t\t\ttext=\"tank1\";\n\t\t};\n");
  const size_t count = mission.find("items=1;", mission.find("class Sensors"));
  ASSERT_NE(count, std::string::npos);
  mission.replace(count, 8, "items=2;");
  const size_t markers = mission.find("\t};\n\tclass Markers", count);
  ASSERT_NE(markers, std::string::npos);
  mission.insert(markers,
                 "\t\tclass Item1\n\t\t{\n\t\t\tposition[]={1500,20,1500};\n\t\t\ta=5;\n\t\t\tb=5;\n"
                 "\t\t\tage=\"UNKNOWN\";\n\t\t\texpCond=\"!isNil \"\"sampleTankPlaced\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n"
                 "\t\t\t\ttitleType=\"TEXT\";\n\t\t\t\ttitle=\"The quay is quiet.\";\n\t\t\t};\n\t\t};\n");
  const fs::path bank = dir.Path() / "banks" / "tankinit.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const test_support::ClientRun run = RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=tankinit"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission entity SampleTank"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  const fs::path shot = FindFile(dir.Path() / "profiles", "tankinit.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // The title's letters left of the centre at the horizon, where the mission's picture has none.
  uint32_t missionWidth = 0, missionHeight = 0;
  std::vector<uint32_t> mission0;
  ASSERT_TRUE(DecodePng(fs::path(SIM_SOURCE_DIR) / kMissionGolden, &missionWidth, &missionHeight, &mission0));
  ASSERT_EQ(mission0.size(), pixels.size());
  int letters = 0;
  for (uint32_t y = 160; y < 210; y++) {
    for (uint32_t x = 40; x < 260; x++) {
      const uint32_t a = pixels[size_t(y) * width + x];
      const uint32_t b = mission0[size_t(y) * width + x];
      for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 48) {
          letters++;
          break;
        }
      }
    }
  }
  EXPECT_GT(letters, 100) << shot;
}

// Pixels of a box that pass the test.
template <class Test>
int CountPixels(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                Test test) {
  int n = 0;
  for (uint32_t y = y0; y < y1; y++) {
    for (uint32_t x = x0; x < x1; x++) {
      const uint32_t c = pixels[size_t(y) * width + x];
      if (test(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF))) n++;
    }
  }
  return n;
}

// The sample mission with the player turned round to the flag pole up the quay behind him: the
// pole's init statement gives it the sample flag, so its banner (the cloth's flag on the pole's
// flag proxy, wearing that texture) flies at the top of the pole, and the cloth moves it: a
// second picture 30 frames later shows the banner elsewhere.
const char* const kFlagGolden = "tests/app/goldens/harbour_flag_640x360.png";

TEST(ClientWindow, TheSampleMissionsFlagFliesOnItsPoleAsTheGoldenShowsItAndMoves) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content" / "missions" / "harbour.SampleIsland" / "mission.sqm");
  const size_t player = mission.find("azimut=200;");
  ASSERT_NE(player, std::string::npos);
  mission.replace(player, 11, "azimut=34;");
  const fs::path bank = dir.Path() / "banks" / "flag.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const test_support::ClientRun run =
      RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=flag,flaglater"}, "flaglater.png");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission entity SampleFlagPole: FlagCarrier"), std::string::npos) << run.report;
  for (const char* wrong : {"ErrorMessage", "No flag", "Flag texture", "setFlagTexture"}) {
    EXPECT_EQ(run.report.find(wrong), std::string::npos) << wrong << "\n" << run.report;
  }
  std::vector<uint32_t> pictures[2];
  fs::path shots[2];
  for (int i = 0; i < 2; i++) {
    shots[i] = FindFile(dir.Path() / "profiles", i == 0 ? "flag.png" : "flaglater.png");
    ASSERT_FALSE(shots[i].empty()) << run.report;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(DecodePng(shots[i], &width, &height, &pictures[i]));
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 360u);
  }
  constexpr uint32_t kWidth = 640;
  // The banner round the pole's top, against the sky: the sky there is light (red and green
  // above 150), the banner's cloth far darker and bluer than red, the olive pole not. It is too
  // small to fail the golden's tolerance on its own, so its box is counted apart (about 400
  // pixels flying, fewer where it hangs down the pole).
  const auto cloth = [](int r, int g, int b) { return r < 150 && g < 150 && b > r + 15; };
  for (int i = 0; i < 2; i++) {
    const int banner = CountPixels(pictures[i], kWidth, 310, 70, 380, 150, cloth);
    EXPECT_GT(banner, 150) << shots[i];
    std::printf("the banner in picture %d: %d pixels\n", i + 1, banner);
  }
  // The pixels round the pole's top that changed between the two pictures: the banner's cloth
  // moved (a banner drawn where the model has it, not where the cloth put it, changes none).
  int moved = 0;
  for (uint32_t y = 70; y < 150; y++) {
    for (uint32_t x = 310; x < 380; x++) {
      const uint32_t a = pictures[0][size_t(y) * kWidth + x], b = pictures[1][size_t(y) * kWidth + x];
      for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 48) {
          moved++;
          break;
        }
      }
    }
  }
  std::printf("the banner moved: %d pixels changed\n", moved);
  EXPECT_GT(moved, 40) << shots[0] << " " << shots[1];
  ExpectMatchesGolden(pictures[0], shots[0], kFlagGolden, kMissionMeanTolerance, kMissionOffShare);
}

// A mission with the player on the sand and, three metres ahead of him, a soldier of another
// group side on, facing the player's right: the client draws that soldier posed by his current
// move (standing, the forearms held forward to the rifle), not in the model's rest pose with the
// arms hanging, his face (nose and eyes forward, hair behind) on his head. His init holds him in
// the combat stand with his AI's animation control off, and his look straight ahead (no glance
// about, whoever he knows).
const char* const kPosedSoldierMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=2;\n"
    "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n"
    "  class Item1\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,873};\n     azimut=90;\n     id=1;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     leader=1;\n"
    "     init=\"this disableAI \"\"ANIM\"\"; this disableAI \"\"AUTOTARGET\"\"; this switchMove \"\"SdrCombat\"\"\";\n    };\n   };\n  };\n"
    " };\n};\n";

const char* const kPosedSoldierGolden = "tests/app/goldens/posed_soldier_640x360.png";
TEST(ClientWindow, TheClientDrawsASoldierPosedByHisMoveAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "posed.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", kPosedSoldierMission}}));
  const test_support::ClientRun run = RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=posed"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission posed.SampleIsland started on SampleIsland: 2 entities"), std::string::npos)
      << run.report;
  // Their heads are the sample head on the body's skeleton, drawn on the head proxy.
  for (const char* line : {"Bad file format", "Skeleton of the head", "Head model named", "SetFace error"}) {
    EXPECT_EQ(run.report.find(line), std::string::npos) << line << "\n" << run.report;
  }
  EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
  const fs::path shot = FindFile(dir.Path() / "profiles", "posed.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  ExpectMatchesGolden(pixels, shot, kPosedSoldierGolden, kMeanTolerance, kOffShare);
  // The soldier fills a small part of the frame: the arms hanging in the rest pose move about
  // 0.4 % of the frame's pixels, within the frame's tolerance, so the box round his body (the
  // neck to the picture's foot, the pack to the rifle's muzzle) is held to it on its own. He is
  // held still for the picture: his AI's animation control is off and his move is the combat
  // stand (standing's own pose, with no idle variants), and his automatic look is off (the head
  // and the rifle along his body), so neither a variant's swing of the arms nor his looking about
  // depends on the moment the picture is taken.
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(DecodePng(fs::path(SIM_SOURCE_DIR) / kPosedSoldierGolden, &goldenWidth, &goldenHeight, &expected));
  ASSERT_EQ(expected.size(), pixels.size());
  std::vector<uint32_t> box, goldenBox;
  for (uint32_t y = 202; y < height; y++) {
    for (uint32_t x = 250; x < 500; x++) {
      box.push_back(pixels[size_t(y) * width + x]);
      goldenBox.push_back(expected[size_t(y) * width + x]);
    }
  }
  // Arms left in the rest pose change about 2.3 % of the box.
  constexpr double kBoxOffShare = 0.005;
  const PictureDifference d = ComparePictures(box, goldenBox, kPixelTolerance);
  EXPECT_LE(d.offShare, kBoxOffShare) << "the soldier in " << shot << " differs from " << kPosedSoldierGolden;
  std::printf("the soldier's box: mean difference %.3f, %.4f of the pixels off\n", d.mean, d.offShare);
}

// A mission at night: the player on the lane looking north; ahead of him a sample truck facing
// east, and an empty truck standing in the way of its beams. With its AI driver the first
// truck's pilot light is on in the dark, so its headlights (made when it was placed, moved with
// it every frame) light the ground ahead and the flank of the second; left empty it shows the
// same place unlit.
std::string NightTruckMission(bool driven) {
  const std::string truck = "    class Item0\n    {\n     position[]={1203,10,885};\n     azimut=90;\n     id=1;\n";
  std::string groups = driven ? " class Groups\n {\n  items=2;\n" : " class Groups\n {\n  items=1;\n";
  groups +=
      "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
      "    class Item0\n    {\n     position[]={1212,10,866};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
      "     vehicle=\"SampleSoldier\";\n     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n";
  if (driven) {
    groups += "  class Item1\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n" + truck +
              "     side=\"WEST\";\n     vehicle=\"SampleTruck\";\n     leader=1;\n    };\n   };\n  };\n";
  }
  groups += " };\n";
  std::string empty = driven ? " class Vehicles\n {\n  items=1;\n" : " class Vehicles\n {\n  items=2;\n";
  empty += "  class Item0\n  {\n   position[]={1220,10,886};\n   azimut=0;\n   id=2;\n"
           "   side=\"EMPTY\";\n   vehicle=\"SampleTruck\";\n  };\n";
  if (!driven) {
    empty += "  class Item1\n  {\n   position[]={1203,10,885};\n   azimut=90;\n   id=1;\n"
             "   side=\"EMPTY\";\n   vehicle=\"SampleTruck\";\n  };\n";
  }
  empty += " };\n";
  return "version=11;\n"
         "class Mission\n{\n"
         " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=23;\n  minute=0;\n };\n" +
         groups + empty + "};\n";
}

const char* const kNightTruckGolden = "tests/app/goldens/night_truck_640x360.png";
TEST(ClientWindow, AtNightTheAIDrivenTruckShinesItsHeadlightsAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  // The mean brightness of a box of the picture.
  auto boxMean = [](const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x0, uint32_t y0, uint32_t x1,
                    uint32_t y1) {
    double sum = 0;
    for (uint32_t y = y0; y < y1; y++) {
      for (uint32_t x = x0; x < x1; x++) {
        const uint32_t c = pixels[size_t(y) * width + x];
        sum += double((c >> 16) & 0xFF) + double((c >> 8) & 0xFF) + double(c & 0xFF);
      }
    }
    return sum / (3.0 * double((x1 - x0) * (y1 - y0)));
  };
  struct Shot {
    double ground = 0, flank = 0, sky = 0;
  };
  auto night = [&](bool driven, Shot* shot) {
    SCOPED_TRACE(driven ? "driven" : "empty");
    test_support::TempDir dir;
    const fs::path bank = dir.Path() / "banks" / "night.SampleIsland.tbo";
    WriteFile(bank, bank_fixture::Bank({{"mission.sqm", NightTruckMission(driven)}}));
    const test_support::ClientRun run =
        RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=night"}, "Screenshot saved: ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.report.find("Mission entity SampleTruck: Car"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("Warning Message"), std::string::npos) << run.report;
    const fs::path file = FindFile(dir.Path() / "profiles", "night.png");
    ASSERT_FALSE(file.empty()) << run.report;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(DecodePng(file, &width, &height, &pixels));
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 360u);
    if (driven) ExpectMatchesGolden(pixels, file, kNightTruckGolden, kMeanTolerance, kOffShare);
    // The ground in the beams between the trucks (the empty truck's wheels at the right end) and
    // the empty truck's flank facing them.
    shot->ground = boxMean(pixels, width, 300, 203, 440, 218);
    shot->flank = boxMean(pixels, width, 470, 150, 570, 195);
    // The sky above the hills.
    shot->sky = boxMean(pixels, width, 0, 0, width, 120);
  };
  Shot lit, dark;
  night(true, &lit);
  night(false, &dark);
  std::printf("ground in the beams %.1f (unlit %.1f), the flank %.1f (unlit %.1f)\n", lit.ground, dark.ground,
              lit.flank, dark.flank);
  // The lamps light what lies in their cone: the ground goes from black to grey, the flank is
  // clearly brighter than under the night sky alone.
  EXPECT_GT(lit.ground, dark.ground + 20.0);
  EXPECT_GT(lit.flank, dark.flank + 8.0);
  // The night sky is dark (the day's is well over 150), a little lighter than the unlit land.
  std::printf("the night sky %.1f\n", lit.sky);
  EXPECT_LT(lit.sky, 60.0);
  EXPECT_GT(lit.sky, dark.ground);
}

// Whether the picture shows the world's message box: a dark panel across the middle (the
// intro's sky and sea are light there) holding light letters.
bool ShowsMessageBox(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
  size_t dark = 0, band = 0, letters = 0;
  for (uint32_t y = height * 2 / 5; y < height * 3 / 5; y++) {
    for (uint32_t x = width / 8; x < width * 7 / 8; x++) {
      const uint32_t p = pixels[size_t(y) * width + x];
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      band++;
      dark += r < 70 && g < 70 && b < 70;
      letters += r > 180 && g > 180 && b > 150;
    }
  }
  return dark * 10 >= band * 6 && letters >= 100;
}

// A mission whose player's init destroys the truck before him and lights the fireplace beside
// it: the wreck smokes and the fire burns in his first view. A trigger ends the mission after 6 s
// of game time, time enough for the smoke to rise into the sky over the truck.
const char* const kBurningWreckMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     azimut=230;\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     player=\"PLAYER COMMANDER\";\n     leader=1;\n"
    "     init=\"truck1 setDamage 1; fire1 inflame true\";\n    };\n   };\n  };\n };\n"
    " class Vehicles\n {\n  items=2;\n"
    "  class Item0\n  {\n   position[]={1204,10,862};\n   azimut=20;\n   id=1;\n   side=\"EMPTY\";\n"
    "   vehicle=\"SampleTruck\";\n   text=\"truck1\";\n  };\n"
    "  class Item1\n  {\n   position[]={1211,10,865};\n   id=2;\n   side=\"EMPTY\";\n"
    "   vehicle=\"SampleFireplace\";\n   text=\"fire1\";\n  };\n };\n"
    " class Sensors\n {\n  items=1;\n  class Item0\n  {\n   position[]={1215,10,870};\n   a=1;\n   b=1;\n"
    "   age=\"UNKNOWN\";\n   expCond=\"true\";\n   timeoutMin=6;\n   timeoutMid=6;\n   timeoutMax=6;\n"
    "   type=\"END1\";\n   class Effects\n   {\n   };\n  };\n };\n};\n";

// The flames and the smoke move at random from run to run, so the golden holds the view where
// they never reach (the ground below them, from row 320 on: the fireplace's falling sparks
// reach row 300 on a slow run) to the mission tolerance, and the
// effects are measured in their own boxes: flames (red well over green, green over blue) round
// the fireplace left of the centre, and the wreck's dark smoke in the sky over the truck, where
// the sky is pale without it.
const char* const kBurningWreckGolden = "tests/app/goldens/burning_wreck_640x360.png";
constexpr uint32_t kWreckGroundRow = 320;
TEST(ClientWindow, ADestroyedTruckSmokesBesideALitFireplace) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "wreck.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", kBurningWreckMission}}));
  // The picture is the window's when the trigger has ended the mission: the smoke has had its
  // game time to rise however slowly a loaded machine draws the frames.
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* ended = "Mission ended: END1";
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find(ended) != std::string::npos; }, ended))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  const bool captured = x11_windows::CaptureWindow(xvfb.Display(), program.Pid(), &width, &height, &pixels);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Mission wreck.SampleIsland started on SampleIsland: 3 entities"), std::string::npos) << report;
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("No entry"), std::string::npos) << report;
  // The wreck's engine is off: its gear box stays in neutral without a word.
  EXPECT_EQ(report.find("No neutral"), std::string::npos) << report;
  ASSERT_TRUE(captured) << report;
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  // Kept beside the run, for the failures below to name and the golden's update to copy.
  const fs::path shot = dir.Path() / "wreck.png";
  {
    std::vector<uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (uint32_t p : pixels)
      for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
    const std::vector<uint8_t> png = test_support::MakeRgbaPng(width, height, rgba);
    WriteFile(shot, std::string(png.begin(), png.end()));
  }
  const int flames = CountPixels(pixels, width, 150, 150, 320, 300,
                                 [](int r, int g, int b) { return r > 150 && r > g + 50 && g > b + 15; });
  // The flames flicker: loaded runs have caught them as low as 5 pixels; an unlit fire shows none.
  EXPECT_GT(flames, 0) << shot;
  const int smoke = CountPixels(pixels, width, 250, 0, 620, 120, [](int r, int g, int b) { return std::max({r, g, b}) < 90; });
  std::printf("flames %d, smoke %d\n", flames, smoke);
  EXPECT_GT(smoke, 370 * 120 / 10) << shot;
  if (std::getenv("SIM_UPDATE_GOLDENS")) {
    ExpectMatchesGolden(pixels, shot, kBurningWreckGolden, kMissionMeanTolerance, kMissionOffShare);
    return;
  }
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint32_t> golden;
  ASSERT_TRUE(DecodePng(fs::path(SIM_SOURCE_DIR) / kBurningWreckGolden, &goldenWidth, &goldenHeight, &golden));
  ASSERT_EQ(golden.size(), pixels.size());
  // Only the ground band is held to the golden: the smoke and flames move from run to run.
  const size_t first = size_t(kWreckGroundRow) * width;
  const PictureDifference ground =
      ComparePictures(std::vector<uint32_t>(pixels.begin() + ptrdiff_t(first), pixels.end()),
                      std::vector<uint32_t>(golden.begin() + ptrdiff_t(first), golden.end()), kPixelTolerance);
  // The sparks and the smoke's drift still touch the band now and then (a loaded run measured a
  // mean of 3.05): a third more room than the mission's tolerance.
  EXPECT_LE(ground.mean, kMissionMeanTolerance * 4 / 3) << shot;
  EXPECT_LE(ground.offShare, kMissionOffShare) << shot;
}

// A mission bank that cannot be played is named on standard error and in the report; with a
// window the player reads the reason in a message box over the intro, which closes with the
// player's key, and the client still stops with 0.
TEST(ClientWindow, AMissionBankThatCannotBePlayedIsReportedAndTheIntroPlaysInstead) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const std::string whole = bank_fixture::Bank({{"mission.sqm", kSmallMission}});
  const std::string damagedMission(kSmallMission, 120);
  struct Case {
    const char* bankName;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      // Cut in the middle of its data: the table points past the end. Found while the program
      // starts, before the world exists: the box opens with the world.
      {"cut.SampleIsland", whole.substr(0, whole.size() / 2), "Data file too short"},
      {"nomission.SampleIsland", bank_fixture::Bank({{"readme.txt", "no mission here"}}), "holds no mission"},
      {"damaged.SampleIsland", bank_fixture::Bank({{"mission.sqm", damagedMission}}), "mission.sqm does not load"},
      {"away.NoSuchIsland", whole, "unknown island NoSuchIsland"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bankName);
    test_support::TempDir dir;
    const fs::path bank = dir.Path() / "banks" / (std::string(c.bankName) + ".tbo");
    WriteFile(bank, c.bytes);
    const test_support::ClientRun run =
        RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=box"}, "Screenshot saved: ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t stderrAt = run.output.find("\nstderr:\n");
    ASSERT_NE(stderrAt, std::string::npos);
    EXPECT_NE(run.output.find(c.message, stderrAt), std::string::npos) << run.output;
    EXPECT_NE(run.report.find(c.message), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("Cutscene intro started on SampleIsland"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("Mission away"), std::string::npos) << run.report;
    const fs::path shot = FindFile(run.profiles, "box.png");
    ASSERT_FALSE(shot.empty()) << run.report;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
    EXPECT_TRUE(ShowsMessageBox(pixels, width, height)) << shot;
  }
}

// A window the user resizes while the intro draws: the engine takes the new client size before
// the next frame (the back buffer, the render resolution and the 2-D size follow it, through a
// device reset that every default-pool object, the bound shadow map too, lets go for), and the
// frames go on and fill the window: the picture saved afterwards has the new size, and its part
// outside the first size holds the scene as much as the rest (a crop of the old picture would
// leave it black).
TEST(ClientWindow, AResizedWindowIsDrawnWholeAtItsNewSize) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-screenshot=resized", "-profiles=" + profiles.string()}, options);
  // Once the intro draws (its frames leave the shadow map bound when the reset comes).
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(profiles / "Vexa2Exp.RPT").find("Cutscene intro started on SampleIsland") != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      "intro"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  // One window: the device presents into the program's main window, whose size the user sets.
  EXPECT_EQ(x11_windows::CountWindows(xvfb.Display(), program.Pid()), 1);
  ASSERT_TRUE(x11_windows::ResizeWindows(xvfb.Display(), program.Pid(), 800, 450));
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Screenshot saved: ") != std::string::npos; },
      "screenshot"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("reset failed"), std::string::npos) << report;
  const fs::path shot = FindFile(profiles, "resized.png");
  ASSERT_FALSE(shot.empty()) << report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 800u);
  ASSERT_EQ(height, 450u);
  // Mean brightness and the share of black pixels, inside the first size and outside it.
  double inside = 0, outside = 0;
  int insideCount = 0, outsideCount = 0, outsideBlack = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      const int sum = int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
      if (x < 640 && y < 360) {
        inside += sum;
        ++insideCount;
      } else {
        outside += sum;
        ++outsideCount;
        outsideBlack += sum < 8;
      }
    }
  inside /= insideCount;
  outside /= outsideCount;
  EXPECT_GT(inside, 24.0) << "the picture " << shot << " is dark";
  EXPECT_GT(outside, 0.5 * inside) << "the picture " << shot << " is a crop";
  EXPECT_LT(outsideBlack, outsideCount / 4) << "the picture " << shot << " is a crop";
}

// The ways a player leaves: closing the window, as a window manager's close button does, and
// the quit key of the default controls (Escape, the in-game pause action), from the intro and
// from the sample mission; and the window destroyed under the client, as a window manager's
// kill does. Each ends the client with status 0 and a clean report: no errors, and
// every link released before the landscape's check.
TEST(ClientWindow, ClosingTheWindowOrTheQuitKeyEndsTheClientCleanly) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  using test_support::ClientEnd;
  struct Way {
    const char* name;
    ClientEnd end;
    bool mission;  // the sample mission bank, else the intro
  };
  const Way ways[] = {
      {"closing the window in the intro", ClientEnd::kCloseWindow, false},
      {"the quit key in the intro", ClientEnd::kQuitKey, false},
      {"closing the window in the mission", ClientEnd::kCloseWindow, true},
      {"the window destroyed in the mission", ClientEnd::kDestroyWindow, true},
  };
  std::string closedEnd;  // the last report line of a close in the mission
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    test_support::XvfbServer xvfb;
    std::string why;
    ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
    test_support::TempDir dir;
    test_support::ClientRunOptions options;
    options.program = SIM_PROGRAM;
    options.contentDir = SIM_CONTENT_DIR;
    options.display = xvfb.Display();
    options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
    options.end = way.end;
    // The frames read the player's input once the intro or the mission runs (and the window is
    // up: the harness waits for it too).
    options.awaited = "Cutscene intro started on SampleIsland";
    if (way.mission) {
      options.arguments = {(fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo").string()};
      options.awaited = "Mission harbour.SampleIsland started on SampleIsland";
    }
    const test_support::ClientRun run = test_support::RunClient(dir, options);
    ASSERT_TRUE(run.reached) << run.output << run.report;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.report.find("not released"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
    // The report ends as a close's does (its last line less the first word, a time stamp where
    // lines carry one).
    std::string last = run.report.substr(0, run.report.find_last_not_of("\r\n") + 1);
    last = last.substr(last.find_last_of('\n') + 1);
    last = last.substr(std::min(last.find(' ') + 1, last.size()));
    // The idle move the player stands in when the client ends depends on the moment.
    last = std::regex_replace(last, std::regex("in move [^,]*,"), "in move (any),");
    if (way.end == ClientEnd::kCloseWindow && way.mission) closedEnd = last;
    if (way.end == ClientEnd::kDestroyWindow) {
      EXPECT_EQ(last, closedEnd) << run.report;
    }
  }
}

// A start that the machine cannot carry (no display, no OpenGL 4.5, a bank missing from the
// data) ends with exit code 1 and its reason on standard error, and leaves no stack file: those
// are for crashes, fatal signals and faults of the program.
TEST(ClientWindow, AStartTheMachineCannotCarryTellsWhyOnStandardErrorAndLeavesNoStackFile) {
  struct Case {
    const char* name;
    bool display;
    std::vector<std::string> environment;
    bool withoutBinBank;
    const char* reason;  // on standard error
  };
  const Case cases[] = {
      {"no display", false, {}, false,
       "Error creating Direct3D 9 Graphical engine: No display for the device's window"},
      {"no OpenGL 4.5", true, {"MESA_GL_VERSION_OVERRIDE=3.3"}, false, "Cannot create 3D device"},
      {"a missing bank", true, {}, true, "Shaders not valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.display && !test_support::HaveXvfb()) {
      std::printf("skipped \"%s\": Xvfb is not installed\n", c.name);
      continue;
    }
    test_support::XvfbServer xvfb;
    std::string why;
    if (c.display) {
      ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
    }
    test_support::TempDir dir;
    const fs::path profiles = dir.Path() / "profiles";
    Program program(dir);
    if (c.withoutBinBank) {
      // The data folder with every bank of the sample data but "bin".
      const fs::path data = program.RunFolder() / "dta";
      fs::remove(data);
      fs::create_directories(data);
      for (const auto& entry : fs::directory_iterator(fs::path(SIM_CONTENT_DIR) / "dta"))
        if (entry.path().filename() != "bin.tbo") fs::create_symlink(entry.path(), data / entry.path().filename());
    }
    test_support::ChildStartOptions options;
    options.environment = c.environment;
    options.environment.push_back("DISPLAY=" + (c.display ? xvfb.Display() : std::string()));
    program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string()}, options);
    EXPECT_EQ(program.Wait(), 1) << program.Both();
    EXPECT_NE(program.Errors().find(c.reason), std::string::npos) << program.Both();
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
      EXPECT_NE(entry.path().extension(), ".qxdmp") << entry.path();
  }
}


// The intro's scene with its tank crewed: the tank in a group of its own below the lookout, its
// driver, gunner and commander seated at the start; the commander's cupola cannot be closed, so
// he sits turned out and shows on his proxy in the hatch. The player stands 18 m south of the
// tank, looking north at its flank. Without its crew the same place shows an open hatch.
std::string CrewedTankMission(bool crewed) {
  const std::string tank = "    class Item0\n    {\n     position[]={733,20,1528};\n     azimut=270;\n     id=1;\n";
  std::string groups = crewed ? " class Groups\n {\n  items=2;\n" : " class Groups\n {\n  items=1;\n";
  groups +=
      "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
      "    class Item0\n    {\n     position[]={735,27,1519};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
      "     vehicle=\"SampleSoldier\";\n     player=\"PLAYER COMMANDER\";\n     leader=1;\n    };\n   };\n  };\n";
  if (crewed) {
    groups += "  class Item1\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n" + tank +
              "     side=\"WEST\";\n     vehicle=\"SampleTank\";\n     leader=1;\n    };\n   };\n  };\n";
  }
  groups += " };\n";
  std::string empty;
  if (!crewed) {
    empty = " class Vehicles\n {\n  items=1;\n  class Item0\n  {\n   position[]={733,20,1528};\n   azimut=270;\n"
            "   id=1;\n   side=\"EMPTY\";\n   vehicle=\"SampleTank\";\n  };\n };\n";
  }
  return "version=11;\n"
         "class Mission\n{\n"
         " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.2;\n  year=1985;\n  month=6;\n  day=21;\n"
         "  hour=10;\n  minute=30;\n };\n" +
         groups + empty + "};\n";
}

const char* const kCrewedTankGolden = "tests/app/goldens/crewed_tank_640x360.png";
TEST(ClientWindow, TheCrewedTanksCommanderShowsTurnedOutOnHisProxyAsTheGoldenShowsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  auto shoot = [&](bool crewed, std::vector<uint32_t>* pixels, fs::path* file) {
    SCOPED_TRACE(crewed ? "crewed" : "empty");
    test_support::TempDir dir;
    const fs::path bank = dir.Path() / "banks" / "crew.SampleIsland.tbo";
    WriteFile(bank, bank_fixture::Bank({{"mission.sqm", CrewedTankMission(crewed)}}));
    const test_support::ClientRun run = RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=crew"}, "Screenshot saved: ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.report.find("ErrorMessage"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("Warning Message"), std::string::npos) << run.report;
    if (crewed) {
      for (const char* seat : {", driver of SampleTank", ", gunner of SampleTank", ", commander of SampleTank"}) {
        EXPECT_NE(run.report.find(seat), std::string::npos) << seat << "\n" << run.report;
      }
    }
    const fs::path shot = FindFile(dir.Path() / "profiles", "crew.png");
    ASSERT_FALSE(shot.empty()) << run.report;
    // The picture is kept past the run's folder for the message of a failure.
    *file = fs::temp_directory_path() / (crewed ? "crewed_tank.png" : "empty_tank.png");
    fs::copy_file(shot, *file, fs::copy_options::overwrite_existing);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(DecodePng(shot, &width, &height, pixels));
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 360u);
  };
  std::vector<uint32_t> crewed, empty;
  fs::path crewedShot, emptyShot;
  shoot(true, &crewed, &crewedShot);
  if (HasFatalFailure()) return;
  shoot(false, &empty, &emptyShot);
  if (HasFatalFailure()) return;
  ExpectMatchesGolden(crewed, crewedShot, kCrewedTankGolden, kMeanTolerance, kOffShare);
  // The commander from the waist up in his cupola, which the turret has turned with it (about
  // 300 pixels, left of the middle, clear of the player's own rifle low on the right): the box
  // round him differs from the empty tank's in most of them.
  int changed = 0;
  for (uint32_t y = 222; y < 262; y++) {
    for (uint32_t x = 222; x < 258; x++) {
      const uint32_t a = crewed[size_t(y) * 640 + x], b = empty[size_t(y) * 640 + x];
      for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > kPixelTolerance) {
          changed++;
          break;
        }
      }
    }
  }
  std::printf("the commander's box: %d pixels differ from the empty tank's\n", changed);
  EXPECT_GE(changed, 200) << crewedShot << " against " << emptyShot;
}

}  // namespace
