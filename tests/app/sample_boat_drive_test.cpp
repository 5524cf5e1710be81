// The client under Xvfb on the boat test mission with the player at the helm of the sample boat
// in the bay: the driving keys drive it away from where the mission put it and turn it, and it
// stays afloat (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_boat_drive_test {

TEST(SampleBoatDrive, TheDrivingKeysMoveAndTurnThePlayersBoatAfloat) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  // North from where the mission puts the boat, on the sea (which lies at 0). The ending comes
  // once it has been away and has turned right off the line it set out on: into the sea right
  // of the line at azimuth 10 degrees through the start (by 1 m or more, 1 km wide and 1.5 km
  // either way along it), where a boat driving a circle comes once its heading has turned by
  // 20 degrees, whether it turns on the spot or sweeps round a wide circle.
  drive_fixture::DriveCourse course;
  course.missionFolder = "boatdrive.SampleIsland";
  course.azimuth = 0.0f;
  course.start = {680.0f, 0.0f, 2250.0f};
  course.end = {1173.4f, 2163.0f, 500.0f, 1500.0f, 10.0f};
  // "CarForward" until the boat has driven out of the first view.
  drive_fixture::DriveOutcome drive;
  drive_fixture::DriveForwardThenRight("SampleBoat", course, 0.05, &drive);
  if (HasFatalFailure()) return;
  // Afloat: the hull at the sea's surface, neither sunk nor thrown up.
  EXPECT_GT(drive.height, -1.5f) << drive.report;
  EXPECT_LT(drive.height, 1.5f) << drive.report;
  // Moved and turned right: the ending saw the boat east of the line it set out on (due north
  // from the start) after it had been away. Where it is now says little more: it drove on and
  // turned on until the keys were released, and the tighter it turns, the sooner it comes back
  // west of that line.
  std::printf("the boat moved %.1f m, %.1f m east of its first line, at height %.2f\n", drive.moved, drive.aside,
              drive.height);
}

}  // namespace sample_boat_drive_test
