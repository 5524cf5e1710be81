// The client under Xvfb on the sample mission with the player at the wheel of the truck: the
// driving keys drive it away from where the mission put it and turn it, laying wheel marks
// (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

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
  EXPECT_GT(drive_fixture::OffShare(drive.start, drive.after), 0.04) << "the view did not change";
  EXPECT_GT(drive.moved, 5.0f) << drive.report;
  // Turned right: east of the line it set out on.
  EXPECT_GT(drive.aside, 1.0f) << drive.report;
  std::printf("the truck moved %.1f m, %.1f m right of its first line\n", drive.moved, drive.aside);

  // The camera rides with the truck, so the wheel marks it laid are behind the eye; the report
  // lists where they run. They lie on its way: ahead of where it set out (along its first
  // heading), none further ahead of where it stopped than its front wheels (along its last
  // heading), and a trail of them well behind it.
  float endX = 0.0f, endY = 0.0f, endZ = 0.0f, heading = 0.0f;
  const size_t left = drive.report.find("Player left in ");
  ASSERT_NE(left, std::string::npos);
  char vehicle[64] = "";
  ASSERT_EQ(std::sscanf(drive.report.c_str() + left, "Player left in %63s at %f, %f, %f, heading %f", vehicle, &endX,
                        &endY, &endZ, &heading),
            5);
  const float a0 = course.azimuth * 0.017453293f, a1 = heading * 0.017453293f;
  int points = 0;
  float furthestBehind = 0.0f;
  for (size_t at = drive.report.find("Mark from "); at != std::string::npos;
       at = drive.report.find("Mark from ", at + 1)) {
    float x[2], z[2];
    ASSERT_EQ(std::sscanf(drive.report.c_str() + at, "Mark from %f, %f to %f, %f", &x[0], &z[0], &x[1], &z[1]), 4);
    for (int i = 0; i < 2; i++) {
      points++;
      const float fromStart =
          (x[i] - course.start.x) * std::sin(a0) + (z[i] - course.start.z) * std::cos(a0);
      const float beforeEnd = (endX - x[i]) * std::sin(a1) + (endZ - z[i]) * std::cos(a1);
      EXPECT_GT(fromStart, -2.0f) << "a mark behind the start at " << x[i] << ", " << z[i];
      EXPECT_GT(beforeEnd, -4.0f) << "a mark ahead of the truck at " << x[i] << ", " << z[i];
      furthestBehind = std::max(furthestBehind, beforeEnd);
    }
  }
  EXPECT_GT(points, 0) << drive.report;
  EXPECT_GT(furthestBehind, 3.0f) << drive.report;
  std::printf("%d mark ends, the furthest %.1f m behind the truck\n", points, furthestBehind);
}

}  // namespace sample_truck_drive_test
