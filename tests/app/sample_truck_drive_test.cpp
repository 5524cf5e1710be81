// The client under Xvfb on the sample mission with the player at the wheel of the truck: the
// driving keys drive it away from where the mission put it and turn it, laying wheel marks
// (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_truck_drive_test {

TEST(SampleTruckDrive, TheDrivingKeysMoveThePlayersTruck) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  drive_fixture::DriveOutcome drive;
  // The truck, which fills most of the first view, drives out of it.
  drive_fixture::DriveForwardThenRight("SampleTruck", drive_fixture::DriveCourse(), 0.5, &drive);
  if (HasFatalFailure()) return;
  // The camera rides with the truck, so the wheel marks it laid are behind the eye: the drawn
  // marks are checked by the vehicle tests, and here only counted (dark stripes on the bright
  // sand of the lower third) for the log.
  std::printf("%d pixels of wheel marks\n", drive_fixture::DarkPixelsBelow(drive.after));
  EXPECT_EQ(drive.vehicle, "SampleTruck");
  EXPECT_GT(drive.moved, 5.0f) << drive.report;
  // Turned right: east of the line it set out on.
  EXPECT_GT(drive.aside, 1.0f) << drive.report;
  std::printf("the truck moved %.1f m, %.1f m right of its first line\n", drive.moved, drive.aside);
}

}  // namespace sample_truck_drive_test
