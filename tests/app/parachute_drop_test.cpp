// The client on the parachute test mission: the player starts under the open sample parachute
// from its flying start, 150 m over the quay, and comes down.

#include <string>

#include <gtest/gtest.h>

#include "tests/app/player_flight.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

TEST(ParachuteDrop, ThePlayerStartsHighUnderTheOpenCanopy) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;

  const player_flight::FlightRun run =
      player_flight::Fly(xvfb.Display(), "chuteflight.SampleIsland.tbo", "SampleParachute", {}, "chute");
  ASSERT_TRUE(run.view.found) << run.report;
  EXPECT_NE(run.report.find("Mission entity SampleParachute: ParachuteAuto"), std::string::npos) << run.report;
  EXPECT_NEAR(run.view.x, 1204.0f, 15.0f);  // the drift and the wind carry it
  EXPECT_NEAR(run.view.z, 862.0f, 15.0f);
  EXPECT_GT(run.view.y, 100.0f) << run.report;
  EXPECT_LT(run.view.y, 170.0f) << run.report;
  for (const char* text : {"No entry '", "Warning", "Error", "Bad animation"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }
  EXPECT_FALSE(run.pixels.empty());
}

}  // namespace
