// The client under Xvfb on the sample mission with the player as the tank's driver: the
// driving keys ("CarForward", then "CarRight" as well) drive the tracks, which move the tank
// away from where the mission put it, turn it and lay their marks on the ground
// (drive_fixture.hpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "drive_fixture.hpp"

namespace sample_tank_drive_test {

// The marks of "Marks on the ground: N finished, M being laid" in a report; 0 without the line.
int MarksOnTheGround(const std::string& report) {
  const size_t at = report.find("Marks on the ground: ");
  int finished = 0, laying = 0;
  if (at == std::string::npos ||
      std::sscanf(report.c_str() + at, "Marks on the ground: %d finished, %d being laid", &finished, &laying) != 2) {
    return 0;
  }
  return finished + laying;
}

// The pixels of a picture's rows [y0, y1) and columns [x0, x1) whose channels add up to less
// than `below`.
int DarkPixelsIn(const std::vector<uint32_t>& picture, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                 uint32_t below) {
  int dark = 0;
  for (uint32_t y = y0; y < y1 && picture.size() == 640u * 360u; y++) {
    for (uint32_t x = x0; x < x1; x++) {
      const uint32_t p = picture[size_t(y) * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < below) dark++;
    }
  }
  return dark;
}

TEST(SampleTankDrive, TheDrivingKeysMoveAndTurnThePlayersTankOnItsTracks) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  drive_fixture::DriveOutcome drive;
  // Northwards with "CarRight" held from the start as well (the driver's view of the tank
  // changes little as it drives): the tank, turning on its tracks far tighter than the truck,
  // drives a circle east of its first line, through the box that ends the mission.
  drive_fixture::DriveCourse course;
  course.azimuth = 0.0f;
  course.end = {1240.0f, 885.0f, 22.0f, 30.0f};
  course.turnAtOnce = true;
  // The driver looks out of his hatch: the vision block's dark frame lies across the lower
  // middle of the first picture, the sky over the land fills its top (from under the hull
  // there is neither).
  course.seatView = [](const std::vector<uint32_t>& picture) {
    return DarkPixelsIn(picture, 200, 440, 300, 360, 120) > 60 * 240 / 2 && DarkPixelsIn(picture, 0, 640, 0, 40, 300) == 0;
  };
  drive_fixture::DriveForwardThenRight("SampleTank", course, 0.0, &drive);
  if (HasFatalFailure()) return;
  EXPECT_GT(DarkPixelsIn(drive.start, 200, 440, 300, 360, 120), 60 * 240 / 2) << "the first view is not from the driver's seat";
  EXPECT_EQ(DarkPixelsIn(drive.start, 0, 640, 0, 40, 300), 0) << "no sky over the driver's view";
  EXPECT_GT(drive.moved, 5.0f) << drive.report;
  // Turned right: east of the line it set out on.
  EXPECT_GT(drive.aside, 1.0f) << drive.report;
  // The tracks' marks lie on the ground behind it.
  EXPECT_GT(MarksOnTheGround(drive.report), 0) << drive.report;
  std::printf("the tank moved %.1f m, %.1f m right of its first line, leaving %d marks\n", drive.moved, drive.aside,
              MarksOnTheGround(drive.report));
}

}  // namespace sample_tank_drive_test
