// The client under Xvfb on the motorbike test mission with the player riding the sample
// motorbike at the foot of the quay road: "CarForward" and "CarLeft" ride it away from where the
// mission put it and turn it left, leaning into the turn, and it stays on its wheels
// (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_bike_ride_test {

TEST(SampleBikeRide, TheDrivingKeysRideAndTurnThePlayersMotorbikeOnItsWheels) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  // Up the quay road from where the mission puts the bike (the default start, azimuth 20): the
  // ending comes once it has been away and is 1 m or more left of the line at azimuth 10
  // through the start, where a bike riding a circle comes once it has turned left by 20 degrees
  // (the default course's box mirrored about the line it sets out on).
  drive_fixture::DriveCourse course;
  course.missionFolder = "bikeride.SampleIsland";
  course.turnKey = "a";
  course.end = {721.6f, 957.0f, 500.0f, 1000.0f, 10.0f};
  // "CarForward" until the bike has ridden out of the first view.
  drive_fixture::DriveOutcome drive;
  drive_fixture::DriveForwardThenRight("SampleMotorbike", course, 0.05, &drive);
  if (HasFatalFailure()) return;
  // Moved and turned left (the ending saw it left of the line), the picture no longer the
  // first, and still on its wheels where the keys let go.
  EXPECT_GT(drive.moved, 5.0f);
  EXPECT_LT(drive.aside, 0.0f) << "left of the line it set out on";
  EXPECT_GT(drive_fixture::OffShare(drive.start, drive.after), 0.05);
  EXPECT_GT(drive.up, 0.5f) << "the bike's up axis";
  // The rider looks out from his seat over the bike: nothing dark stands before his eyes above
  // the horizon (seen from the bike's middle, its front wheel rose there as a black column of
  // some 20,000 pixels).
  int darkAbove = 0;
  for (size_t y = 0; y < 160 && drive.start.size() == 640u * 360u; y++) {
    for (size_t x = 0; x < 640; x++) {
      const uint32_t p = drive.start[y * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) darkAbove++;
    }
  }
  EXPECT_LT(darkAbove, 500) << "dark pixels above the horizon of the rider's first view";
  std::printf("the motorbike moved %.1f m, %.1f m left of its first line, at height %.2f, up %.2f\n", drive.moved,
              -drive.aside, drive.height, drive.up);
}

}  // namespace sample_bike_ride_test
