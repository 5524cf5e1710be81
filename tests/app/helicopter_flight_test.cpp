// The client on the helicopter test mission: the player flies the sample helicopter from its
// flying start, and the keys of the helicopter's pilot fly it forward and turn it.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/player_flight.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using player_flight::FlightRun;

// A square of half size `half` round the helicopter's start (1215, 870, heading 200) that ends
// the mission when the helicopter is in it or, when `left`, once it has flown out of it.
player_flight::EndArea AreaRoundTheStart(float half, bool left) {
  player_flight::EndArea area;
  area.x = 1215.0f;
  area.z = 870.0f;
  area.a = half;
  area.b = half;
  area.angle = 200.0f;
  area.left = left;
  return area;
}

FlightRun FlyHelicopter(const std::string& display, const std::vector<std::string>& keys,
                        const player_flight::EndArea& end) {
  return player_flight::FlyToEnd(display, "heliflight.SampleIsland", "SampleHelicopter", keys, end);
}

TEST(HelicopterFlight, TheForwardAndLeftKeysFlyTheHelicopterOnAndTurnIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;

  // Hands off: the helicopter hangs where its flying start put it, 50 m over the bay, and the
  // mission ends at once, the helicopter being in the area round its start.
  const FlightRun still = FlyHelicopter(xvfb.Display(), {}, AreaRoundTheStart(20.0f, false));
  ASSERT_TRUE(still.view.found) << still.report;
  EXPECT_NE(still.report.find("Mission entity SampleHelicopter: HelicopterAuto"), std::string::npos) << still.report;
  EXPECT_NEAR(still.view.x, 1215.0f, 3.0f);
  EXPECT_NEAR(still.view.z, 870.0f, 3.0f);
  EXPECT_NEAR(still.view.heading, 200.0f, 3.0f);
  EXPECT_GT(still.view.y, 40.0f);
  for (const char* text : {"No entry '", "Warning", "Error", "envelope"}) {
    EXPECT_EQ(still.report.find(text), std::string::npos) << text << "\n" << still.report;
  }

  // W (forward cyclic) and A (left pedal), held from the first frames until the helicopter has
  // flown out of a square 10 m either side of its start, when the mission ends: by then the
  // pedal has turned it, and the view, the helicopter's own, turned and pitched with it.
  const FlightRun flown = FlyHelicopter(xvfb.Display(), {"w", "a"}, AreaRoundTheStart(10.0f, true));
  ASSERT_TRUE(flown.view.found) << flown.report;
  const float dx = flown.view.x - still.view.x, dz = flown.view.z - still.view.z;
  EXPECT_GT(std::sqrt(dx * dx + dz * dz), 9.0f) << flown.report;
  const float turn = player_flight::Turn(still.view.heading, flown.view.heading);
  EXPECT_GT(std::fabs(turn), 5.0f) << flown.report;
  // The forward cyclic alone noses it over so far that its heading flips, yet it flies out along
  // its start's line; it is the pedal that takes it off that line.
  const float track = std::atan2(dx, dz) * 57.29578f;
  EXPECT_GT(std::fabs(player_flight::Turn(still.view.heading, track)), 20.0f) << flown.report;
  ASSERT_EQ(flown.pixels.size(), still.pixels.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(flown.pixels, still.pixels, 24);
  EXPECT_GT(d.offShare, 0.2) << "the picture after the flight is the start's";
  std::printf("hands off at %.1f, %.1f, height %.1f, heading %.1f; flown to %.1f, %.1f, height %.1f, turned %.1f; "
              "%.2f of the picture changed\n",
              still.view.x, still.view.z, still.view.y, still.view.heading, flown.view.x, flown.view.z, flown.view.y,
              turn, d.offShare);
}

}  // namespace
