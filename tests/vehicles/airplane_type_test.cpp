// The aeroplane type's keys, the speeds derived from the landing speed, the vtol rule, the lift
// of the wing and the stopping distance.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "support/recording_frame_functions.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// Every required key of the aeroplane but the landing speed and the top speed.
constexpr const char* kPlaneKeys =
    "gunAimDown = 0; minGunElev = -10; maxGunElev = 10; minGunTurn = -5; maxGunTurn = 5; gearRetracting = 1;"
    " cabinOpening = 0; vtol = 0; lightOnGear = 1; gearDownTime = 2; gearUpTime = 0; leftDustEffect = \"l\";"
    " rightDustEffect = \"r\"; damageEffect = \"d\"; dustEffect = \"u\"; waterEffect = \"w\";"
    " envelope[] = {0, 1, 2, 3}; aileronSensitivity = 1; elevatorSensitivity = 1; wheelSteeringSensitivity = 1;"
    " flapsFrictionCoef = 0.5; flaps = 1; airBrake = 1; landingAoa = 0.1; ejectDamageLimit = 0.5;"
    " ejectSpeed[] = {0, 40, 0};";

class AirplaneTypeTest : public ::testing::Test {
protected:
  Ref<AirplaneType> Load(const std::string& extra) {
    const std::string text = std::string("class Base {") + kPlaneKeys + "}; class Plane : Base {" + extra + "};";
    const ParamEntryPtr cls = Parse(text, "Plane");
    Ref<AirplaneType> type(new AirplaneType(cls));
    type->Load(cls);
    type->InitShape();
    return type;
  }
  ParamEntryPtr Parse(const std::string& text, const char* name) {
    files_.push_back(std::make_unique<ParamFile>());
    EXPECT_EQ(config_test::ParseText(*files_.back(), text.c_str()), 0);
    return files_.back()->FindEntry(name);
  }
  std::vector<std::unique_ptr<ParamFile>> files_;
  // The transport's keys the fixture leaves out are reported here, not printed.
  test_support::RecordingFrameFunctions quiet_;
};

TEST_F(AirplaneTypeTest, TheLandingSpeedGivesTheTakeOffAndStallSpeeds) {
  struct Case {
    const char* keys;
    float landing, takeOff, stall;
  };
  const Case cases[] = {
      // Without a landing speed: a share of the top speed, but at least 33.3 m/s.
      {"landingSpeed = 0; maxSpeed = 300;", 33.333336f, 33.333336f, 21.666668f},
      {"landingSpeed = 0; maxSpeed = 500;", 45.833336f, 45.833336f, 29.791668f},
      {"landingSpeed = 180; maxSpeed = 500;", 50.0f, 50.0f, 32.5f},
      {"landingSpeed = 270; maxSpeed = 500;", 75.0f, 65.0f, 48.75f},
      // A slow landing stalls at 0.87 of it.
      {"landingSpeed = 72; maxSpeed = 200;", 20.0f, 20.0f, 17.4f},
  };
  for (const Case& c : cases) {
    const Ref<AirplaneType> type = Load(c.keys);
    EXPECT_NEAR(type->landingSpeed, c.landing, 1e-3f) << c.keys;
    EXPECT_NEAR(type->takeOffSpeed, c.takeOff, 1e-3f) << c.keys;
    EXPECT_NEAR(type->stallSpeed, c.stall, 1e-3f) << c.keys;
  }
}

TEST_F(AirplaneTypeTest, KeysDefaultsAndTheVtolRule) {
  test_support::RecordingFrameFunctions frame;
  const Ref<AirplaneType> plane = Load("landingSpeed = 180; maxSpeed = 1000;");
  // The altitude band is optional: no error line for it.
  EXPECT_EQ(plane->altFullForce, 5000.0f);
  EXPECT_EQ(plane->altNoForce, 13000.0f);
  EXPECT_FALSE(frame.AnyContains("altFullForce"));
  EXPECT_FALSE(frame.AnyContains("altNoForce"));
  EXPECT_FLOAT_EQ(plane->gearDownRate, 0.5f);
  EXPECT_EQ(plane->gearUpRate, 0.0f);
  EXPECT_EQ(plane->gunDir, Vector3(0, 0, 1));
  EXPECT_EQ(plane->rocketDir, Vector3(0, 0, 1));
  EXPECT_NEAR(plane->maxGunElev, 0.17453292f, 1e-6f);
  EXPECT_EQ(plane->ejectSpeed[1], 40.0f);
  ASSERT_EQ(plane->cmPoints.Size(), 1);
  EXPECT_EQ(plane->cmDirPoints[0], Vector3(1, 0, 0));
  EXPECT_EQ(plane->hullHitPoint, -1);
  // 1000 km/h hovers (vtol 2); 1300 km/h is too fast and stays 1.
  EXPECT_EQ(Load("landingSpeed = 180; maxSpeed = 1000; vtol = 1;")->vtol, 2);
  EXPECT_EQ(Load("landingSpeed = 180; maxSpeed = 1300; vtol = 1;")->vtol, 1);
  EXPECT_EQ(Load("landingSpeed = 180; maxSpeed = 1000; vtol = 3;")->vtol, 3);
  // A missing required key is reported and reads as neutral.
  frame.Clear();
  std::string keys = kPlaneKeys;
  keys.erase(keys.find("flaps = 1;"), 10);
  const ParamEntryPtr cls = Parse("class Cut {" + keys + "landingSpeed = 180; maxSpeed = 500;};", "Cut");
  Ref<AirplaneType> cut(new AirplaneType(cls));
  cut->Load(cls);
  EXPECT_FALSE(cut->flaps);
  EXPECT_TRUE(frame.AnyContains("Cut.flaps'"));
}

TEST_F(AirplaneTypeTest, TheLiftCoefficientOverTheEnvelope) {
  const Ref<AirplaneType> type = Load("landingSpeed = 180; maxSpeed = 360;");
  const float V = 100.0f;
  // At or above V / 0.8 the second-to-last entry, whatever the angle of attack.
  EXPECT_EQ(type->GetLiftCoefficient(130.0f, 0.0f, V, 0.0f, 0.0f), 2.0f);
  EXPECT_EQ(type->GetLiftCoefficient(200.0f, 0.3f, V, 0.0f, 0.0f), 2.0f);
  // Halfway along the table: entry 1.5 of {0, 1, 2, 3}, times the angle (2 degrees here) x 3.183.
  const float mid = type->GetLiftCoefficient(62.5f, 0.0f, V, 0.0f, 0.0f);
  EXPECT_NEAR(mid, 1.5f * 0.0349065848f * 3.18309879f, 1e-5f);
  // Ground effect raises a positive lift.
  EXPECT_NEAR(type->GetLiftCoefficient(62.5f, 0.0f, V, 0.0f, 0.1f), mid * 1.1f, 1e-5f);
  // Past 18 degrees the lift falls again and is gone at 36.
  EXPECT_LT(type->GetLiftCoefficient(62.5f, 0.40f, V, 0.0f, 0.0f), type->GetLiftCoefficient(62.5f, 0.25f, V, 0.0f, 0.0f));
  EXPECT_NEAR(type->GetLiftCoefficient(62.5f, 0.6283185f - 0.0349066f, V, 0.0f, 0.0f), 0.0f, 1e-5f);
  // Above the altitude band the wing gives nothing.
  EXPECT_EQ(type->GetLift(Vector3(0, 0, 60), 1000.0f, 14000.0f, 0.0f, 0.0f).y, 0.0f);
  EXPECT_GT(type->GetLift(Vector3(0, 0, 60), 1000.0f, 100.0f, 0.0f, 0.0f).y, 0.0f);
  // A too-short envelope gives no lift and a report line.
  test_support::RecordingFrameFunctions frame;
  const Ref<AirplaneType> shortEnvelope = Load("landingSpeed = 180; maxSpeed = 360; envelope[] = {1};");
  EXPECT_EQ(shortEnvelope->GetLiftCoefficient(60.0f, 0.0f, V, 0.0f, 0.0f), 0.0f);
  bool reported = false;
  for (const std::string& line : frame.Logs()) reported = reported || line.find("envelope") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(AirplaneTypeTest, StoppingDistanceAndPlannerPrices) {
  const Ref<AirplaneType> fast = Load("landingSpeed = 180; maxSpeed = 1000;");
  // v = 208.33 m/s: the run is capped at 3000 m.
  EXPECT_EQ(fast->GetStopDistance(), 3000.0f);
  const Ref<AirplaneType> slow = Load("landingSpeed = 72; maxSpeed = 100;");
  // v is the larger of 20 m/s and 100 km/h x 0.2083.
  const float v = 100.0f * 0.20833334f;
  EXPECT_NEAR(slow->GetStopDistance(), v * 0.30900648f * v * 0.5f, 1e-3f);
  int remainder = 7;
  EXPECT_EQ(slow->TurnCost(0, remainder, false), 0.0f);
  EXPECT_NEAR(slow->TurnCost(-17, remainder, false), 0.17f * 0.8f, 1e-6f);
  EXPECT_EQ(remainder, 7);
  EXPECT_EQ(slow->SlopeCostFactor(-0.3f), 1.6f);
  EXPECT_NEAR(slow->TerrainCostFactor(0x1 | (7 << 2), false, true), 3.6f / 100.0f * 0.8f * 2.5f, 1e-6f);
  EXPECT_NEAR(slow->RoadCostFactor(0x10, 0), 0.952381f, 1e-6f);
}

}  // namespace
