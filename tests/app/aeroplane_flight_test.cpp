// The client on the aeroplane test mission: the player flies the sample aeroplane from its
// flying start, and the pilot's keys make it climb and turn.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/player_flight.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using player_flight::FlightRun;

FlightRun FlyPlane(const std::string& display, const std::vector<std::string>& keys, const char* name) {
  return player_flight::Fly(display, "planeflight.SampleIsland.tbo", "SamplePlane", keys, name);
}

TEST(AeroplaneFlight, TheUpBackAndLeftKeysClimbAndTurnTheAeroplane) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;

  // Hands off: the aeroplane flies on from its flying start over the bay, heading 200.
  const FlightRun still = FlyPlane(xvfb.Display(), {}, "still");
  ASSERT_TRUE(still.view.found) << still.report;
  EXPECT_NE(still.report.find("Mission entity SamplePlane: AirplaneAuto"), std::string::npos) << still.report;
  EXPECT_GT(still.view.y, 40.0f);
  for (const char* text : {"No entry '", "Warning", "Error", "envelope"}) {
    EXPECT_EQ(still.report.find(text), std::string::npos) << text << "\n" << still.report;
  }

  // Q (thrust up), S (stick back) and A (turn left), held from the first frames until the
  // picture: the aeroplane ends higher than hands off, its heading has changed, and so has the
  // view.
  const FlightRun flown = FlyPlane(xvfb.Display(), {"q", "s", "a"}, "flown");
  ASSERT_TRUE(flown.view.found) << flown.report;
  EXPECT_GT(flown.view.y, still.view.y + 1.0f) << flown.report;
  const float turn = player_flight::Turn(still.view.heading, flown.view.heading);
  EXPECT_GT(std::fabs(turn), 3.0f) << flown.report;
  ASSERT_EQ(flown.pixels.size(), still.pixels.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(flown.pixels, still.pixels, 24);
  EXPECT_GT(d.offShare, 0.2) << "the picture after the flight is the start's";
}

}  // namespace
