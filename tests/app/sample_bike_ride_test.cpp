// The client under Xvfb on the motorbike test mission with the player riding the sample
// motorbike at the foot of the quay road: the driving keys ride it away from where the mission
// put it and turn it, and it stays on its wheels (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_bike_ride_test {

TEST(SampleBikeRide, TheDrivingKeysRideAndTurnThePlayersMotorbikeOnItsWheels) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  // Up the quay road (azimuth 20 degrees) from where the mission puts the bike. The ending comes
  // once it has been away and has turned right off the line it set out on: right of the line
  // at azimuth 30 degrees through the start (by 1 m or more, 1 km wide and 1 km either way
  // along it), where a bike riding a circle comes once its heading has turned by 20 degrees,
  // whatever the circle's size and however far it had ridden before "CarRight" went down.
  drive_fixture::DriveCourse course;
  course.missionFolder = "bikeride.SampleIsland";
  course.end = {1648.9f, 619.5f, 500.0f, 1000.0f, 30.0f};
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
