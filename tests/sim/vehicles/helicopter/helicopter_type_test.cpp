// The helicopter type's keys and the rotor's lift.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

constexpr const char* kHeliKeys =
    "enableSweep = 1; gearRetracting = 1; gearDownTime = 2; gearUpTime = 4; mainRotorSpeed = 1.5;"
    " backRotorSpeed = 3; minMainRotorDive = -10; maxMainRotorDive = 20; neutralMainRotorDive = 5;"
    " minBackRotorDive = 0; maxBackRotorDive = 0; neutralBackRotorDive = 0; dustEffect = \"d\";"
    " waterEffect = \"w\"; damageEffect = \"x\"; maxSpeed = 250;";

class HelicopterTypeTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string text = std::string("class Heli {") + kHeliKeys +
                             " altFullForce = 500.7; envelope[] = {0, 1, 2, 3};"
                             " memoryPointGun[] = {\"g1\", \"g2\", \"g3\"}; gunBeg[] = {\"a\", \"b\"};"
                             " gunEnd[] = {\"c\"}; };"
                             "class NoGearUp : Heli { gearUpTime = 0; };"
                             "class Short : Heli { envelope[] = {0.8}; };";
    ASSERT_EQ(config_test::ParseText(file_, text.c_str()), 0);
  }
  Ref<HelicopterType> Load(const char* name) {
    const ParamEntryPtr cls = file_.FindEntry(name);
    Ref<HelicopterType> type(new HelicopterType(cls));
    type->Load(cls);
    type->InitShape();
    return type;
  }
  ParamFile file_;
};

TEST_F(HelicopterTypeTest, LoadsTheKeys) {
  test_support::RecordingFrameFunctions frame;
  const Ref<HelicopterType> heli = Load("Heli");
  EXPECT_TRUE(heli->enableSweep);
  EXPECT_TRUE(heli->retractableGear);
  EXPECT_FLOAT_EQ(heli->gearDownSpeed, 0.5f);
  EXPECT_FLOAT_EQ(heli->gearUpSpeed, 0.25f);
  // An integer read (to the nearest whole metre), not 500.7; the absent bound takes its default.
  EXPECT_EQ(heli->altFullForce, 501.0f);
  EXPECT_EQ(heli->altNoForce, 3000.0f);
  EXPECT_NEAR(heli->maxMainRotorDive, 0.34906584f, 1e-6f);
  EXPECT_NEAR(heli->neutralMainRotorDive, 0.08726646f, 1e-6f);
  EXPECT_EQ(heli->envelope.Size(), 4);
  // Gun arrays of different lengths leave the three guns of "memoryPointGun".
  EXPECT_EQ(heli->gunPositions.Size(), 3);
  EXPECT_EQ(heli->gunDirections[2], Vector3(0, 0, 1));
  // No "memoryPointCMDir": one direction along x.
  ASSERT_EQ(heli->cmDirections.Size(), 1);
  EXPECT_EQ(heli->cmDirections[0], Vector3(1, 0, 0));
  for (const std::string& line : frame.Logs()) EXPECT_EQ(line.find("envelope"), std::string::npos) << line;
  EXPECT_EQ(Load("NoGearUp")->gearUpSpeed, 0.0f);
}

// A one-item envelope lifts by its item at any speed, an empty one by nothing; the climb's term
// w = max(v.y + 3 - 18 (c + 1) a, -5) damps in both: at a = 0.5, c = 0, w = -5 gives 40000.
TEST_F(HelicopterTypeTest, ATooShortEnvelopeIsReportedOnceAndLiftsByWhatItHas) {
  test_support::RecordingFrameFunctions frame;
  const Ref<HelicopterType> heli = Load("Short");
  const std::vector<std::string> logs = frame.Logs();
  const auto lines = std::count_if(logs.begin(), logs.end(),
                                   [](const std::string& l) { return l.find("envelope") != std::string::npos; });
  EXPECT_EQ(lines, 1);
  EXPECT_FLOAT_EQ(heli->GetLiftForce(Vector3(0, 0, 10), 0.5f, 0, 0).y, 4000.0f * 0.8f + 40000.0f);
  EXPECT_FLOAT_EQ(heli->GetLiftForce(Vector3(0, 0, 80), 0.5f, 0, 0).y, 4000.0f * 0.8f + 40000.0f);
  // Falling at 10 m/s with the rotor off: w = -7, raised to -5, so the lift still brakes the fall.
  EXPECT_FLOAT_EQ(heli->GetLiftForce(Vector3(0, -10, 0), 0.0f, 0, 0).y, 4000.0f * 0.8f + 40000.0f);
  Ref<HelicopterType> none = Load("Short");
  none->envelope.Resize(0);
  EXPECT_FLOAT_EQ(none->GetLiftForce(Vector3(0, 0, 10), 0.5f, 0, 0).y, 40000.0f);
  EXPECT_EQ(none->GetLiftForce(Vector3(0, 0, 10), 0.5f, 0, 0).x, 0.0f);
}

TEST_F(HelicopterTypeTest, Lift) {
  const Ref<HelicopterType> heli = Load("Heli");
  heli->altFullForce = 1000;
  heli->altNoForce = 3000;
  // Envelope 0, 1, 2, 3 over 0 .. 1.4 x 250 km/h: h = 3 x speed / 97.2222.
  const float scale = 1.4f * 250 * 0.2777778f;
  const struct {
    float speed, vy, thrust, y, ground, lift;
  } cases[] = {
      // At hover E = 0 (i = -1 is taken as 0, h - i = 0); g = 3 - 18 x 0.5 = -6 -> -5.
      {0, 0, 0.5f, 0, 0, 5 * (6000 + 2000)},
      // h = 1.5: i = round(1.0) = 1, E = 1 + 0.5 = 1.5; g = 3 - 1.8 = 1.2.
      {0.5f * scale, 0, 0.1f, 0, 0, 4000 * 1.5f - 1.2f * (6000 + 480)},
      // Past the table: E is the second-to-last value, 2 (not 3).
      {2 * scale, -3, 0, 0, 0, 4000 * 2},
      // Exactly at its end (h = 3) as well: 2, not the last value 3.
      {scale, -3, 0, 0, 0, 4000 * 2},
      // Ground effect 0.5 at thrust 0.1: g = 3 - 2.7 = 0.3.
      {0, 0, 0.1f, 0, 0.5f, -0.3f * (6000 + 120)},
      // The floor, and half the altitude factor at 2000 m.
      {0, 30, 0, 0, 0, -10000},
      {0, -3, 0, 2000, 0, 0.0f},
      {2 * scale, -3, 0, 2000, 0, 4000},
  };
  for (const auto& c : cases) {
    const Vector3 lift = heli->GetLiftForce(Vector3(0, c.vy, c.speed), c.thrust, c.y, c.ground);
    EXPECT_NEAR(lift.y, c.lift, 0.5f) << c.speed << " " << c.vy << " " << c.y;
    EXPECT_EQ(lift.x, 0.0f);
  }
}

}  // namespace
