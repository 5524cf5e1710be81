// The client on the aeroplane test mission: the player flies the sample aeroplane from its
// flying start, and the pilot's keys make it climb and turn.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// The test mission with the aeroplane standing on the island's runway, at its south end heading
// north along it, in place of its flying start.
bool OnTheRunway(std::string& mission) {
  const std::string start = "position[]={1215,10,870};";
  const size_t at = mission.find(start), fly = mission.find("special=\"FLY\";");
  const size_t heading = mission.find("azimut=200;");
  if (at == std::string::npos || fly == std::string::npos || heading == std::string::npos) return false;
  mission.erase(fly, std::string("special=\"FLY\";").size());
  mission.replace(heading, std::string("azimut=200;").size(), "azimut=0;");
  mission.replace(mission.find(start), start.size(), "position[]={2350,0,1080};");
  return true;
}

// What the lower third of a picture of the given width shows, left and right of the propeller
// and the centre line: the share of its pixels that are concrete (a plain grey, neither bright
// nor tinted, as the runway is) and the share that are sky (clearly blue).
struct LowerThird {
  double concrete = 0.0;
  double sky = 0.0;
};

LowerThird LowerThirdOf(const std::vector<uint32_t>& pixels, int width) {
  LowerThird out;
  const int height = width > 0 ? static_cast<int>(pixels.size()) / width : 0;
  int counted = 0, concrete = 0, sky = 0;
  for (int y = height * 2 / 3; y < height; y++) {
    for (int x = 0; x < width; x++) {
      if (std::abs(x - width / 2) < width / 8) continue;
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const int high = std::max({r, g, b}), low = std::min({r, g, b});
      counted++;
      if (high - low < 16 && high < 140) concrete++;
      if (b - r > 30) sky++;
    }
  }
  if (counted > 0) {
    out.concrete = static_cast<double>(concrete) / counted;
    out.sky = static_cast<double>(sky) / counted;
  }
  return out;
}

// On the runway Q (thrust up) and S (stick back) held from the first frames: the aeroplane rolls
// down the runway, lifts off and climbs; 20 s into the mission it is more than 50 m over the
// runway (9 m above the sea), and the picture, the ground fallen away, is not the one it had
// standing there a second into the mission: then the runway's concrete filled the lower third of
// the cockpit view; now sky does.
TEST(AeroplaneFlight, HeldThrustAndStickTakeItOffTheRunwayAndClimbAboveFiftyMetres) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  player_flight::FlightOptions onRunway;
  onRunway.edit = OnTheRunway;
  player_flight::EndArea soon;
  soon.seconds = 1.0f;
  const FlightRun standing = player_flight::FlyToEnd(xvfb.Display(), "planeflight.SampleIsland", "SamplePlane", {}, soon,
                                                     onRunway);
  ASSERT_TRUE(standing.view.found) << standing.report;
  EXPECT_NEAR(standing.view.x, 2350.0f, 2.0f);
  EXPECT_NEAR(standing.view.z, 1080.0f, 2.0f);
  EXPECT_LT(standing.view.y, 12.0f) << standing.report;
  player_flight::EndArea later;
  later.seconds = 20.0f;
  const FlightRun climbed = player_flight::FlyToEnd(xvfb.Display(), "planeflight.SampleIsland", "SamplePlane", {"q", "s"},
                                                    later, onRunway);
  ASSERT_TRUE(climbed.view.found) << climbed.report;
  EXPECT_GT(climbed.view.y, standing.view.y + 50.0f) << climbed.report;
  EXPECT_GT(climbed.view.z, standing.view.z + 200.0f) << climbed.report;
  ASSERT_EQ(climbed.pixels.size(), standing.pixels.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(climbed.pixels, standing.pixels, 24);
  EXPECT_GT(d.offShare, 0.2) << "the picture after the climb is the runway's";
  // The window the flights open is 640 x 360.
  const int width = 640;
  ASSERT_EQ(standing.pixels.size(), static_cast<size_t>(width) * 360u);
  const LowerThird seenStanding = LowerThirdOf(standing.pixels, width), aloft = LowerThirdOf(climbed.pixels, width);
  EXPECT_GT(seenStanding.concrete, 0.6) << "the runway is not seen from the cockpit";
  EXPECT_LT(seenStanding.sky, 0.05);
  EXPECT_GT(aloft.sky, 0.6) << "the ground has not fallen away below the view";
  EXPECT_LT(aloft.concrete, 0.1);
  std::printf("lower third: %.2f concrete, %.2f sky on the runway; %.2f concrete, %.2f sky after the climb\n",
              seenStanding.concrete, seenStanding.sky, aloft.concrete, aloft.sky);
  std::printf("on the runway at %.1f, %.1f, height %.1f; 20 s later at %.1f, %.1f, height %.1f, up %.2f; %.2f of the "
              "picture changed\n",
              standing.view.x, standing.view.z, standing.view.y, climbed.view.x, climbed.view.z, climbed.view.y,
              climbed.view.up, d.offShare);
}

}  // namespace
