// The client on the helicopter test mission: the player flies the sample helicopter from its
// flying start, and the keys of the helicopter's pilot fly it forward and turn it.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/player_flight.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using player_flight::FlightRun;

FlightRun Fly(const std::string& display, const std::vector<std::string>& keys, const char* name) {
  return player_flight::Fly(display, "heliflight.SampleIsland.tbo", "SampleHelicopter", keys, name);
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
  const float turn = player_flight::Turn(still.view.heading, flown.view.heading);
  EXPECT_GT(std::fabs(turn), 5.0f) << flown.report;
  // The view is the helicopter's own: it turned and pitched with it.
  ASSERT_EQ(flown.pixels.size(), still.pixels.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(flown.pixels, still.pixels, 24);
  EXPECT_GT(d.offShare, 0.2) << "the picture after the flight is the start's";
}

}  // namespace
