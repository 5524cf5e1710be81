// The client on the helicopter test mission: the player flies the sample helicopter from its
// flying start, and the keys of the helicopter's pilot fly it forward and turn it.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/client_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

namespace fs = std::filesystem;

struct PlayerView {
  bool found = false;
  float x = 0, y = 0, z = 0, heading = 0;
};

// The report's "Player view from SampleHelicopter at x, y, z, heading h" line.
PlayerView ViewOf(const std::string& report) {
  PlayerView view;
  const std::string key = "Player view from SampleHelicopter at ";
  const size_t at = report.find(key);
  if (at == std::string::npos) return view;
  view.found = std::sscanf(report.c_str() + at + key.size(), "%f, %f, %f, heading %f", &view.x, &view.y, &view.z,
                           &view.heading) == 4;
  return view;
}

struct FlightRun {
  PlayerView view;
  std::vector<uint32_t> pixels;
  std::string report;
};

// The client on the test mission until its first picture, the keys held from the first frames.
FlightRun Fly(const std::string& display, const std::vector<std::string>& keys, const char* name) {
  test_support::TempDir dir;
  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = display;
  options.arguments = {std::string("-screenshot=") + name,
                       (fs::path(SIM_CONTENT_DIR) / "missions" / "heliflight.SampleIsland.tbo").string()};
  options.awaited = "Screenshot saved: ";
  options.heldKeys = keys;
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  const test_support::ClientRun run = test_support::RunClient(dir, options);
  FlightRun flight;
  flight.report = run.report;
  EXPECT_TRUE(run.reached) << run.output << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  flight.view = ViewOf(run.report);
  const fs::path shot = screenshot_files::FindFile(run.profiles, std::string(name) + ".png");
  uint32_t width = 0, height = 0;
  EXPECT_TRUE(!shot.empty() && screenshot_files::DecodePng(shot, &width, &height, &flight.pixels)) << run.report;
  return flight;
}

TEST(HelicopterFlight, TheForwardAndLeftKeysFlyTheHelicopterOnAndTurnIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;

  // Hands off: the helicopter hangs where its flying start put it, 50 m over the bay.
  const FlightRun still = Fly(xvfb.Display(), {}, "still");
  ASSERT_TRUE(still.view.found) << still.report;
  EXPECT_NE(still.report.find("Mission entity SampleHelicopter: HelicopterAuto"), std::string::npos) << still.report;
  EXPECT_NEAR(still.view.x, 1215.0f, 3.0f);
  EXPECT_NEAR(still.view.z, 870.0f, 3.0f);
  EXPECT_NEAR(still.view.heading, 200.0f, 3.0f);
  EXPECT_GT(still.view.y, 40.0f);
  for (const char* text : {"No entry '", "Warning", "Error", "envelope"}) {
    EXPECT_EQ(still.report.find(text), std::string::npos) << text << "\n" << still.report;
  }

  // W (forward cyclic) and A (left pedal), held from the first frames until the picture: the
  // helicopter leaves its place and its heading changes. Held that long, the full cyclic noses
  // it over into a dive and the pedal spins it, so only the change is asked, not how far.
  const FlightRun flown = Fly(xvfb.Display(), {"w", "a"}, "flown");
  ASSERT_TRUE(flown.view.found) << flown.report;
  const float dx = flown.view.x - still.view.x, dy = flown.view.y - still.view.y, dz = flown.view.z - still.view.z;
  EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.3f) << flown.report;
  float turn = flown.view.heading - still.view.heading;
  if (turn > 180.0f) turn -= 360.0f;
  if (turn < -180.0f) turn += 360.0f;
  EXPECT_GT(std::fabs(turn), 5.0f) << flown.report;
  // The view is the helicopter's own: it turned and pitched with it.
  ASSERT_EQ(flown.pixels.size(), still.pixels.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(flown.pixels, still.pixels, 24);
  EXPECT_GT(d.offShare, 0.2) << "the picture after the flight is the start's";
}

}  // namespace
