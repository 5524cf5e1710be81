// The client under Xvfb on the motorbike test mission with the player riding the sample
// motorbike at the foot of the quay road: the driving keys ride it away from where the mission
// put it and turn it, and it stays on its wheels (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_bike_ride_test {

TEST(SampleBikeRide, TheDrivingKeysRideAndTurnThePlayersMotorbikeOnItsWheels) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  // Up the quay road from where the mission puts the bike, which is the default course: the
  // ending comes once it has been away and has turned right off the line it set out on.
  drive_fixture::DriveCourse course;
  course.missionFolder = "bikeride.SampleIsland";
  // "CarForward" until the bike has ridden out of the first view.
  drive_fixture::DriveOutcome drive;
  drive_fixture::DriveForwardThenRight("SampleMotorbike", course, 0.05, &drive);
  if (HasFatalFailure()) return;
  // Moved and turned right: the ending saw the bike right of the line it set out on after it
  // had been away. Where it is now says little more: it rode on and turned on until the keys
  // were released.
  std::printf("the motorbike moved %.1f m, %.1f m right of its first line, at height %.2f\n", drive.moved, drive.aside,
              drive.height);
}

}  // namespace sample_bike_ride_test
