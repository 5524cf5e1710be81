// The client on the aeroplane test mission: the player flies the sample aeroplane from its
// flying start, and the pilot's keys make it climb and turn.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/player_flight.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using player_flight::FlightRun;

// The aeroplane starts at 1215, 870 heading 200: along that line `forward` metres and `left`
// metres to its left, in the map.
player_flight::EndArea AreaOffTheStart(float forward, float left, float a, float b) {
  const float h = 200.0f * 0.017453293f;
  player_flight::EndArea area;
  area.x = 1215.0f + forward * std::sin(h) - left * std::cos(h);
  area.z = 870.0f + forward * std::cos(h) + left * std::sin(h);
  area.a = a;
  area.b = b;
  area.angle = 200.0f;
  return area;
}

FlightRun FlyPlane(const std::string& display, const std::vector<std::string>& keys, const player_flight::EndArea& end) {
  return player_flight::FlyToEnd(display, "planeflight.SampleIsland", "SamplePlane", keys, end);
}

TEST(AeroplaneFlight, TheUpBackAndLeftKeysClimbAndTurnTheAeroplane) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;

  // Hands off: the aeroplane flies on from its flying start over the bay, heading 200, until it
  // crosses a band 300 m ahead (150 m either side of its line).
  const FlightRun still = FlyPlane(xvfb.Display(), {}, AreaOffTheStart(300.0f, 0.0f, 150.0f, 40.0f));
  ASSERT_TRUE(still.view.found) << still.report;
  EXPECT_NE(still.report.find("Mission entity SamplePlane: AirplaneAuto"), std::string::npos) << still.report;
  EXPECT_GT(still.view.y, 40.0f);
  for (const char* text : {"No entry '", "Warning", "Error", "envelope"}) {
    EXPECT_EQ(still.report.find(text), std::string::npos) << text << "\n" << still.report;
  }

  // Q (thrust up), S (stick back) and A (turn left), held from the first frames until the
  // mission ends, which it does only once the aeroplane has turned off its line, 20 m or more
  // to the left of it (1 km either way along it): then the aeroplane is higher than hands off and
  // so the view has changed.
  const FlightRun flown = FlyPlane(xvfb.Display(), {"q", "s", "a"}, AreaOffTheStart(0.0f, 320.0f, 300.0f, 1000.0f));
  ASSERT_TRUE(flown.view.found) << flown.report;
  EXPECT_GT(flown.view.y, still.view.y + 1.0f) << flown.report;
  ASSERT_EQ(flown.pixels.size(), still.pixels.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(flown.pixels, still.pixels, 24);
  EXPECT_GT(d.offShare, 0.2) << "the picture after the flight is the start's";
  std::printf("hands off to %.1f, %.1f at height %.1f; flown to %.1f, %.1f at height %.1f; %.2f of the picture changed\n",
              still.view.x, still.view.z, still.view.y, flown.view.x, flown.view.z, flown.view.y, d.offShare);
}

}  // namespace
