// The aeroplane type's keys, the speeds derived from the landing speed, the vtol rule, the lift
// of the wing and the stopping distance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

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
  // A too-short envelope is reported; one item lifts by itself at every speed and angle.
  test_support::RecordingFrameFunctions frame;
  const Ref<AirplaneType> shortEnvelope = Load("landingSpeed = 180; maxSpeed = 360; envelope[] = {1};");
  EXPECT_EQ(shortEnvelope->GetLiftCoefficient(60.0f, 0.0f, V, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(shortEnvelope->GetLiftCoefficient(0.0f, 0.3f, V, 0.0f, 0.0f), 1.0f);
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

// The lift coefficient over speeds, angles, flaps and ground effect, for envelopes of 12, 2, 1
// and 0 items, against airplane_lift_table.py, which computes the same rules on its own in
// single precision: the stall mirror at 18 degrees, the end of the table without the angle
// factor, the flaps' weight falling off between a speed ratio of 0.22 and 0.4.
TEST(AirplaneLiftTable, MatchesTheIndependentScript) {
  const std::string command = std::string(SIM_PYTHON) + " " + SIM_LIFT_SCRIPT;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  std::map<std::string, Ref<AirplaneType>> types;
  const std::map<std::string, std::vector<float>> envelopes = {
      {"wing", {0.0f, 0.2f, 0.9f, 2.1f, 2.5f, 3.3f, 3.5f, 3.6f, 3.7f, 3.8f, 3.8f, 3.0f}},
      {"two", {0.5f, 2.0f}},
      {"one", {1.25f}},
      {"none", {}}};
  for (const auto& [name, values] : envelopes) {
    Ref<AirplaneType> type = new AirplaneType(name.c_str());
    type->envelope.Resize(0);
    for (float v : values) type->envelope.Add(v);
    types[name] = type;
  }
  char line[512];
  int rows = 0, stalled = 0, past = 0, flapped = 0;
  std::map<std::string, int> perEnvelope;
  while (fgets(line, sizeof line, pipe)) {
    char name[32];
    float s, angle, flaps, bonus, m, expected;
    ASSERT_EQ(sscanf(line, "%31s %f %f %f %f %f %f", name, &s, &angle, &flaps, &bonus, &m, &expected), 7) << line;
    ASSERT_EQ(types.count(name), 1u) << line;
    const float got = types[name]->GetLiftCoefficient(s, angle, m, flaps, bonus);
    EXPECT_NEAR(got, expected, 1e-5f + 1e-5f * std::fabs(expected)) << line;
    rows++;
    perEnvelope[name]++;
    if (angle + 0.0349f > 0.3142f) stalled++;
    if (0.8f * s / m >= 1.0f) past++;
    if (flaps > 0.0f) flapped++;
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  // Every envelope was covered, and the table reaches the stall, the end rule and the flaps.
  EXPECT_EQ(perEnvelope.size(), 4u);
  EXPECT_GT(rows, 300);
  EXPECT_GT(stalled, 0);
  EXPECT_GT(past, 0);
  EXPECT_GT(flapped, 0);
  // Standing still gives envelope[0] x 2/18; an effective 27 degrees lifts as 9; at the end of
  // the table the angle no longer matters.
  const AirplaneType& wing = *types["wing"];
  const AirplaneType& two = *types["two"];
  EXPECT_NEAR(two.GetLiftCoefficient(0.0f, 0.0f, 100.0f, 0.0f, 0.0f), 0.5f * 2.0f / 18.0f, 1e-5f);
  EXPECT_NEAR(wing.GetLiftCoefficient(62.5f, 0.43633231f, 100.0f, 0.0f, 0.0f),
              wing.GetLiftCoefficient(62.5f, 0.12217305f, 100.0f, 0.0f, 0.0f), 1e-5f);
  EXPECT_EQ(wing.GetLiftCoefficient(200.0f, -0.3f, 100.0f, 0.0f, 0.0f), 3.8f);
  // Exactly at the end (s = 125 at 100 m/s puts the table position on its last item), with an
  // even and a two-item envelope: the second-to-last value, whatever the angle.
  for (float angle : {-0.3f, 0.0f, 0.1f, 0.25f, 0.7f}) {
    EXPECT_EQ(wing.GetLiftCoefficient(125.0f, angle, 100.0f, 0.0f, 0.0f), 3.8f) << angle;
    EXPECT_EQ(two.GetLiftCoefficient(125.0f, angle, 100.0f, 0.0f, 0.0f), 0.5f) << angle;
  }
  EXPECT_EQ(types["none"]->GetLiftCoefficient(40.0f, 0.1f, 100.0f, 0.0f, 0.0f), 0.0f);
}
