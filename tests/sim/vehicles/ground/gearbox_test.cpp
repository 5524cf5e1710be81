// The automatic gearbox: the load of its ratios and the timed gear choice.

#include <gtest/gtest.h>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/vehicles/ground/gearbox.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Reverse, neutral and three forward gears, in ratio per m/s of the engine's maximum.
Gearbox FiveGears() {
  const float ratios[] = {-0.1f, 0.0f, 0.1f, 0.05f, 0.025f};
  Gearbox box;
  box.LoadRatios(ratios, 5, 1.0f);
  return box;
}

TEST(Gearbox, ShortArrayGivesReverseNeutralForward) {
  test_support::RecordingFrameFunctions frame;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "one[] = {2}; good[] = {-4, 0, 4, 2};"), 0);
  Gearbox box;
  box.Load(*file.FindEntry("one"), 0.5f);
  ASSERT_EQ(box.GearCount(), 3);
  EXPECT_FLOAT_EQ(box.RatioAt(0), -2.0f);
  EXPECT_FLOAT_EQ(box.RatioAt(1), 0.0f);
  EXPECT_FLOAT_EQ(box.RatioAt(2), 2.0f);
  EXPECT_EQ(box.Gear(), 1);
  EXPECT_EQ(frame.Reports(), std::vector<std::string>{"Invalid gearbox, only 1 entry, at least 3 expected"});

  frame.Clear();
  box.Load(*file.FindEntry("good"), 0.001f);  // the scale is held at 0.01 at least
  ASSERT_EQ(box.GearCount(), 4);
  EXPECT_FLOAT_EQ(box.RatioAt(3), 200.0f);
  EXPECT_TRUE(frame.Reports().empty());
}

TEST(Gearbox, MisorderedOrNeutralLessBoxesAreReportedAndKept) {
  test_support::RecordingFrameFunctions frame;
  const float swapped[] = {0.0f, -1.0f, 1.0f};
  Gearbox box;
  box.LoadRatios(swapped, 3, 1.0f);
  EXPECT_EQ(frame.Reports(),
            std::vector<std::string>{"Invalid gearbox, first entries need to be reverse, neutral, forward"});
  EXPECT_FLOAT_EQ(box.RatioAt(1), -1.0f);
  EXPECT_EQ(box.Gear(), 0);  // gear 0 is the neutral one here
  const float none[] = {-1.0f, 0.5f, 1.0f};
  box.LoadRatios(none, 3, 1.0f);
  EXPECT_EQ(box.Gear(), 0);
  // A car with its engine off asks every step: the log hears of it once.
  for (int i = 0; i < 3; i++) EXPECT_FALSE(box.SetNeutral());
  EXPECT_EQ(frame.Logs(), std::vector<std::string>{"No neutral"});
  Gearbox empty;
  for (int i = 0; i < 3; i++) EXPECT_FALSE(empty.SetNeutral());
  EXPECT_EQ(frame.Logs(), (std::vector<std::string>{"No neutral", "No neutral"}));
}

TEST(Gearbox, FromNeutral) {
  const struct {
    float speed;
    bool changed;
    int gear;
  } cases[] = {{0.05f, false, 1}, {-0.05f, false, 1}, {0.2f, true, 2}, {-0.2f, true, 0}};
  for (const auto& c : cases) {
    Gearbox box = FiveGears();
    EXPECT_EQ(box.Change(c.speed, 1.0f, Time(5000)), c.changed) << c.speed;
    EXPECT_EQ(box.Gear(), c.gear) << c.speed;
  }
}

TEST(Gearbox, UpShiftWaitsLessTheFartherPastTheShiftPoint) {
  // In first gear (ratio 0.1): 10 m/s is rpm 1 at maxRpm 1, 15 m/s is rpm 1.5.
  const struct {
    float speed;
    int waitMs;
  } cases[] = {{10.0f, 1000}, {15.0f, 333}};
  const float ratios[] = {-0.1f, 0.0f, 0.1f, 0.07f};
  for (const auto& c : cases) {
    Gearbox box;
    box.LoadRatios(ratios, 4, 1.0f);
    ASSERT_TRUE(box.Change(0.2f, 1.0f, Time(0)));
    ASSERT_EQ(box.Gear(), 2);
    EXPECT_FALSE(box.Change(c.speed, 1.0f, Time(1000)));
    EXPECT_EQ(box.WantedGear(), 3) << c.speed;
    EXPECT_EQ(box.ChangeTime().Ms(), 1000 + c.waitMs) << c.speed;
    EXPECT_FALSE(box.Change(c.speed, 1.0f, Time(999 + c.waitMs)));
    EXPECT_TRUE(box.Change(c.speed, 1.0f, Time(1000 + c.waitMs)));
    EXPECT_EQ(box.Gear(), 3);
  }
}

TEST(Gearbox, HigherRequestReplacesLowerOneOthersOnlyHurry) {
  Gearbox box = FiveGears();
  box.ShiftUp(3, 2.0f, Time(0));
  box.ShiftUp(4, 5.0f, Time(0));  // higher: its own, later time
  EXPECT_EQ(box.WantedGear(), 4);
  EXPECT_EQ(box.ChangeTime().Ms(), 5000);
  box.ShiftUp(3, 1.0f, Time(0));  // lower: only the earlier time
  EXPECT_EQ(box.WantedGear(), 4);
  EXPECT_EQ(box.ChangeTime().Ms(), 1000);
  box.ShiftUp(4, 3.0f, Time(0));  // same gear, later: nothing
  EXPECT_EQ(box.ChangeTime().Ms(), 1000);
  box.ShiftUp(9, 3.0f, Time(0));  // clamped to the top gear
  EXPECT_EQ(box.WantedGear(), 4);
  box.ShiftDown(2, 4.0f, Time(0));
  EXPECT_EQ(box.WantedGear(), 2);
  EXPECT_EQ(box.ChangeTime().Ms(), 4000);
}

TEST(Gearbox, FirstGearIsLeftDownwardsOnlyForReverse) {
  Gearbox box = FiveGears();
  ASSERT_TRUE(box.Change(0.2f, 1.0f, Time(0)));
  EXPECT_FALSE(box.Change(0.0f, 1.0f, Time(10000)));
  EXPECT_EQ(box.Gear(), 2);
  // A down-shift from third at 2 m/s (rpm 0.1): x = 1.4, delay 1 / 2.6 s.
  box.ShiftUp(3, 0.0f, Time(0));
  ASSERT_TRUE(box.Change(2.0f, 1.0f, Time(10000)));
  EXPECT_EQ(box.Gear(), 3);
  EXPECT_FALSE(box.Change(2.0f, 1.0f, Time(11000)));
  EXPECT_EQ(box.WantedGear(), 2);
  EXPECT_EQ(box.ChangeTime().Ms(), 11000 + 385);
}

}  // namespace
