// The client on the helicopter test mission: the player flies the sample helicopter from its
// flying start, and the keys of the helicopter's pilot fly it forward along its nose and turn it.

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
                        const player_flight::EndArea& end,
                        const player_flight::FlightOptions& more = player_flight::FlightOptions()) {
  return player_flight::FlyToEnd(display, "heliflight.SampleIsland", "SampleHelicopter", keys, end, more);
}

TEST(HelicopterFlight, TheForwardKeyFliesTheHelicopterAlongItsNoseAndTheLeftKeyTurnsIt) {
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

  // W (forward cyclic) held from the first frames until the helicopter has flown out of a square
  // 5 m either side of its start, when the mission ends: the cyclic has tipped the nose down and
  // the helicopter flies forward, along its nose, its heading kept; the view, its own, pitched
  // with it.
  const FlightRun forward = FlyHelicopter(xvfb.Display(), {"w"}, AreaRoundTheStart(5.0f, true));
  ASSERT_TRUE(forward.view.found) << forward.report;
  const float fx = forward.view.x - still.view.x, fz = forward.view.z - still.view.z;
  EXPECT_GT(std::sqrt(fx * fx + fz * fz), 4.5f) << forward.report;
  const float track = std::atan2(fx, fz) * 57.29578f;
  EXPECT_LT(std::fabs(player_flight::Turn(still.view.heading, track)), 30.0f) << forward.report;
  EXPECT_LT(std::fabs(player_flight::Turn(still.view.heading, forward.view.heading)), 20.0f) << forward.report;
  EXPECT_GT(forward.view.y, 40.0f) << forward.report;
  ASSERT_EQ(forward.pixels.size(), still.pixels.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(forward.pixels, still.pixels, 24);
  EXPECT_GT(d.offShare, 0.2) << "the picture after the flight is the start's";

  // W and A (left pedal) together: the pedal turns it off its start's heading as it flies out.
  const FlightRun turned = FlyHelicopter(xvfb.Display(), {"w", "a"}, AreaRoundTheStart(5.0f, true));
  ASSERT_TRUE(turned.view.found) << turned.report;
  const float turn = player_flight::Turn(still.view.heading, turned.view.heading);
  EXPECT_GT(std::fabs(turn), 5.0f) << turned.report;
  std::printf("hands off at %.1f, %.1f, height %.1f, heading %.1f; flown forward to %.1f, %.1f, height %.1f, "
              "heading %.1f, track %.1f; with the pedal turned %.1f; %.2f of the picture changed\n",
              still.view.x, still.view.z, still.view.y, still.view.heading, forward.view.x, forward.view.z,
              forward.view.y, forward.view.heading, track, turn, d.offShare);
}

// H (the "AutoHover" key) tapped as the mission starts switches the hover autopilot on, and W
// held from then on asks it for 10.5 m/s along the nose: half a minute on the helicopter has
// flown on along its heading, upright and high over the bay, no farther than the autopilot's
// pace takes it (the cyclic held without the autopilot would have it flying ever faster, or
// turned over).
TEST(HelicopterFlight, WithTheHoverKeyTappedTheForwardKeyFliesItOnUprightForHalfAMinute) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  player_flight::EndArea end;
  end.seconds = 30.0f;
  player_flight::FlightOptions more;
  more.tapped = {"h"};
  const FlightRun run = FlyHelicopter(xvfb.Display(), {"w"}, end, more);
  ASSERT_TRUE(run.view.found) << run.report;
  const float fx = run.view.x - 1215.0f, fz = run.view.z - 870.0f;
  const float flown = std::sqrt(fx * fx + fz * fz);
  EXPECT_GT(flown, 200.0f) << run.report;
  EXPECT_LT(flown, 330.0f) << run.report;
  EXPECT_LT(std::fabs(player_flight::Turn(200.0f, std::atan2(fx, fz) * 57.29578f)), 20.0f) << run.report;
  EXPECT_GT(run.view.up, 0.7f) << run.report;
  EXPECT_GT(run.view.y, 20.0f) << run.report;
  std::printf("30 s with the hover autopilot: %.0f m flown, track %.1f, heading %.1f, height %.1f, up %.2f\n", flown,
              std::atan2(fx, fz) * 57.29578f, run.view.heading, run.view.y, run.view.up);
}

}  // namespace
