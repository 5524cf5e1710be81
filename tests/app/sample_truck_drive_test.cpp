// The client under Xvfb on the sample mission with the player at the wheel of the truck: the
// driving keys drive it away from where the mission put it and turn it, laying wheel marks
// (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_truck_drive_test {

TEST(SampleTruckDrive, TheDrivingKeysMoveThePlayersTruck) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  drive_fixture::DriveOutcome drive;
  // The driver sees from his seat: the cab round the view, the quay through the windscreen, and
  // the dashboard's dark band across the lower middle of the picture.
  const auto fromTheSeat = [](const std::vector<uint32_t>& picture) {
    int dashboard = 0;
    for (uint32_t y = 300; y < 360 && picture.size() == 640u * 360u; y++) {
      for (uint32_t x = 200; x < 440; x++) {
        const uint32_t p = picture[size_t(y) * 640 + x];
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 120) dashboard++;
      }
    }
    return dashboard > 60 * 240 / 2;
  };
  drive_fixture::DriveCourse course;
  course.seatView = fromTheSeat;
  // "CarForward" is held until the view through the windscreen has changed (the flag pole and
  // the car ahead grow; the cab stays where it is).
  drive_fixture::DriveForwardThenRight("SampleTruck", course, 0.04, &drive);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(fromTheSeat(drive.start)) << "the first view is not from the driver's seat";
  // The camera rides with the truck, so the wheel marks it laid are behind the eye: the drawn
  // marks are checked by the vehicle tests, and here only counted (dark stripes on the bright
  // sand of the lower third) for the log.
  std::printf("%d pixels of wheel marks\n", drive_fixture::DarkPixelsBelow(drive.after));
  EXPECT_GT(drive.moved, 5.0f) << drive.report;
  // Turned right: east of the line it set out on.
  EXPECT_GT(drive.aside, 1.0f) << drive.report;
  std::printf("the truck moved %.1f m, %.1f m right of its first line\n", drive.moved, drive.aside);
}

}  // namespace sample_truck_drive_test
