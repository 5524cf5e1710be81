// The car type: its keys and the path planner's prices for cars; the ground-vehicle base's
// look-ahead factor, brake lights and countermeasure points.

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

constexpr float kInf = 1e30f;

class CarTypeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_,
                                     "class Car { canFloat = 0; leftDustEffect = \"a\"; rightDustEffect = \"b\";"
                                     " leftWaterEffect = \"c\"; rightWaterEffect = \"d\"; tracksSpeed = 2;"
                                     " wheelCircumference = 2.5; turnCoef = 40; terrainCoef = 3; damperSize = 0.2;"
                                     " damperForce = 2; damperDamping = 1; holdOffroadFormation = 1;"
                                     " inputTurnCurve[] = {{0, {0, 0, 1, 1}}, {20, {0, 0, 1, 0.3}}};"
                                     " maxSpeed = 80; gearBox[] = {-8, 0, 16, 8}; soundGear[] = {\"Gear\", 0.5, 1.2};"
                                     " };"
                                     "class Boat : Car { canFloat = 1; waterSpeedFactor = 0.6; turnCoef = 0.001; };"
                                     "class Bare { maxSpeed = 80; };"),
              0);
  }
  Ref<CarType> Load(const char* name) {
    const ParamEntryPtr cls = file_.FindEntry(name);
    Ref<CarType> type(new CarType(cls));
    type->Load(cls);
    return type;
  }
  ParamFile file_;
};

TEST_F(CarTypeTest, LoadsTheGroundAndCarKeys) {
  test_support::RecordingFrameFunctions frame;
  const Ref<CarType> car = Load("Car");
  EXPECT_FALSE(car->canFloat);
  EXPECT_FLOAT_EQ(car->tracksSpeed, 2.0f);
  EXPECT_STREQ(car->rightWaterEffect.CStr(), "d");
  EXPECT_FLOAT_EQ(car->waterSpeedFactor, 0.2f);  // not given
  EXPECT_FLOAT_EQ(car->wheelCircumference, 2.5f);
  EXPECT_TRUE(car->holdOffroadFormation);
  EXPECT_FLOAT_EQ(car->dampers.RestPosition(), -0.1f);
  EXPECT_NEAR(car->inputTurnCurve.Evaluate(10, 1), 0.65f, 1e-6f);
  // 50 m grid (no landscape): 50 / 32 x 40 x 0.64 = 40.
  EXPECT_EQ(car->maxTurnSteps, 40);
  const Ref<CarType> boat = Load("Boat");
  EXPECT_TRUE(boat->canFloat);
  EXPECT_FLOAT_EQ(boat->waterSpeedFactor, 0.6f);
  EXPECT_EQ(boat->maxTurnSteps, 1);
  EXPECT_FALSE(frame.AnyContains("No entry 'canFloat'"));
}

TEST_F(CarTypeTest, EachCarStartsInNeutralWithTheTypesGearBox) {
  test_support::RecordingFrameFunctions frame;
  const Ref<CarType> type = Load("Car");
  Ref<Car> car(static_cast<Car*>(type->CreateEntity(0)));
  ASSERT_EQ(car->gearbox.GearCount(), 4);
  EXPECT_FLOAT_EQ(car->gearbox.RatioAt(0), -0.1f);  // scaled by 1 / maxSpeed
  EXPECT_FLOAT_EQ(car->gearbox.RatioAt(3), 0.1f);
  EXPECT_EQ(car->gearbox.Gear(), 1);
  EXPECT_FALSE(frame.AnyContains("gearbox"));

  // A class without the array is reported once, at the type's load, and its cars still get
  // reverse, neutral and one forward gear.
  const Ref<CarType> bare = Load("Bare");
  Ref<Car> first(static_cast<Car*>(bare->CreateEntity(0)));
  Ref<Car> second(static_cast<Car*>(bare->CreateEntity(0)));
  EXPECT_EQ(second->gearbox.GearCount(), 3);
  EXPECT_TRUE(frame.AnyContains("gearBox"));
  const std::vector<std::string> reports = frame.Reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), std::string("Invalid gearbox, only 0 entry, at least 3 expected")),
            1);
}

TEST(CarTypeTurnSteps, StayWithinOneAnd127) {
  const struct {
    float grid, coef, factor;
    int steps;
  } cases[] = {{50, 40, 0.64f, 40}, {50, 0.001f, 0.64f, 1}, {50, -5, 0.64f, 1}, {100, 1000, 0.8f, 127}, {50, 1e30f, 1, 127}};
  for (const auto& c : cases) EXPECT_EQ(CarType::TurnStepsFor(c.grid, c.coef, c.factor), c.steps) << c.coef;
  EXPECT_EQ(CarType::TurnStepsFor(50, std::nanf(""), 1), 1);
}

TEST_F(CarTypeTest, SlopeCosts) {
  const Ref<CarType> car = Load("Car");
  const std::pair<float, float> cases[] = {{0.6f, kInf}, {-0.6f, kInf}, {0.59f, 3},   {0.4f, 3},    {0.3f, 2},
                                           {0.15f, 1.1f}, {0.1f, 1.05f}, {0.05f, 1.02f}, {0.049f, 1}, {0, 1}};
  for (const auto& [g, cost] : cases) EXPECT_FLOAT_EQ(car->SlopeCostFactor(g), cost) << g;
}

TEST_F(CarTypeTest, TerrainCosts) {
  const Ref<CarType> car = Load("Car");
  const Ref<CarType> boat = Load("Boat");
  car->_invMaxSpeed = boat->_invMaxSpeed = 0.05f;
  const int deep = 2 | (1 << 5);     // W 2, V 1
  const int shallow = 1 | (1 << 5);  // W 1, V 1
  const struct {
    const char* what;
    int flags;
    bool strict, withC;
    float car, boat;
  } cases[] = {
      {"dry", 0, false, false, 0.1f, 0.1f},
      {"deep water", deep, false, false, kInf, 0.5f},
      {"shallow water", shallow, false, false, 2.0f, 0.16666667f},
      {"shallow water, strict", shallow, true, false, kInf, 0.5f},
      {"deep water on a road", deep | 0x10, false, false, 0.1f, 0.1f},
      {"blocked", 4, false, false, kInf, kInf},
      {"class A 3", 3 << 7, false, false, 0.14f, 0.14f},
      {"class C 5", 5 << 11, false, true, 0.3f, 0.3f},
      {"class C 6", 6 << 11, false, true, kInf, kInf},
      {"class C 6 not asked", 6 << 11, false, false, 0.1f, 0.1f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(car->TerrainCostFactor(c.flags, c.strict, c.withC), c.car) << c.what;
    EXPECT_FLOAT_EQ(boat->TerrainCostFactor(c.flags, c.strict, c.withC), c.boat) << c.what;
  }
  EXPECT_FLOAT_EQ(car->RoadCostFactor(0x10 | (2 << 7), 0), 0.25f * 1.2f);
  EXPECT_FLOAT_EQ(car->RoadCostFactor(0x10, 9), 1.2f);
  EXPECT_FLOAT_EQ(car->RoadCostFactor(3 << 7, 3), 2.0f);
  EXPECT_FLOAT_EQ(car->FieldCost(1 << 7, 10), 1.1f * 0.05f * 10);
  EXPECT_FLOAT_EQ(boat->FieldKindCost(4, 1).a, 2.0f);
  EXPECT_FLOAT_EQ(car->FieldKindCost(4, 1).a, kInf);
  EXPECT_FLOAT_EQ(car->FieldKindCost(8, 2).a, kInf);  // no model: too light
  EXPECT_FLOAT_EQ(car->FieldKindCost(7, 2).a, 3.0f);
  EXPECT_FLOAT_EQ(car->FieldKindCost(7, 3).a, 1.0f);
  EXPECT_FLOAT_EQ(car->FieldKindCost(6, 5).a, 0.5f);
}

// The interpolated turn table at i (knots every 16 steps).
float T(int i) {
  const float knots[] = {0, 0.5f, 1, 5, 10, 15, 20, 25, 30, 39.375f, 50, 61.875f, 75, 89.375f, 105, 121.875f, 140};
  const int k = std::min(i / 16, 15);
  return knots[k] + (knots[k + 1] - knots[k]) * static_cast<float>(i - 16 * k) / 16.0f;
}

TEST_F(CarTypeTest, TurnCosts) {
  Ref<CarType> car = Load("Car");
  car->maxTurnSteps = 10;
  // 40 steps on a fresh remainder: the excess over 32 at once, 32 kept.
  int remainder = 0;
  EXPECT_FLOAT_EQ(car->TurnCost(40, remainder, false), T(40) - T(32));
  EXPECT_EQ(remainder, 32);
  // The next field pays up to maxTurnSteps of the kept steps.
  EXPECT_FLOAT_EQ(car->TurnCost(0, remainder, false), T(32) - T(22));
  EXPECT_EQ(remainder, 22);
  // A turn the other way pays nothing of the remainder and takes it back.
  EXPECT_FLOAT_EQ(car->TurnCost(-30, remainder, false), 0.0f * 0.8f);
  EXPECT_EQ(remainder, -8);
  // Left turns cost 0.8 of right ones.
  remainder = -8;
  EXPECT_FLOAT_EQ(car->TurnCost(-4, remainder, false), 0.8f * (T(8) - T(0)));
  EXPECT_EQ(remainder, -4);
  // Reset: the whole table entry; huge requests stay on the table.
  remainder = 5;
  EXPECT_FLOAT_EQ(car->TurnCost(11, remainder, true), T(16));
  EXPECT_EQ(remainder, 0);
  remainder = 0;
  EXPECT_FLOAT_EQ(car->TurnCost(-100000, remainder, true), 0.8f * 140.0f);
  remainder = 0;
  EXPECT_FLOAT_EQ(car->TurnCost(100000, remainder, false), 140.0f - T(32));
  EXPECT_EQ(remainder, 32);  // A remainder handed in beyond the table (or the most negative int) is read at its end.
  for (const int handed : {1000, INT_MIN}) {
    remainder = handed;
    const float paid = T(256) - T(246) + 140.0f - T(32);
    EXPECT_FLOAT_EQ(car->TurnCost(0, remainder, false), handed < 0 ? 0.8f * paid : paid) << handed;
    EXPECT_EQ(remainder, handed < 0 ? -32 : 32) << handed;
  }
}

TEST(TankOrCarType, LookAheadByMass) {
  const std::pair<float, float> cases[] = {{0, 1}, {1999, 1}, {2000, 1}, {6000, 2}, {10000, 3}, {20000, 3}};
  for (const auto& [m, f] : cases) EXPECT_FLOAT_EQ(TankOrCarType::LookAheadMassFactor(m), f) << m;
}

TEST_F(CarTypeTest, BrakeLightsAndCountermeasures) {
  Ref<CarType> type = Load("Car");
  type->InitShape();  // no model: the fallback points
  EXPECT_STREQ(type->gearSound.name.CStr(), "gear.wss");
  EXPECT_FLOAT_EQ(type->gearSound.vol, 0.5f);
  EXPECT_FLOAT_EQ(type->gearSound.freq, 1.2f);
  Ref<Object> object(type->CreateEntity(0));
  auto* car = DynCast<TankOrCar>(object.GetRef());
  ASSERT_NE(car, nullptr);
  car->pilotBrake = true;
  EXPECT_FALSE(car->UpdateBrakeLights(Time(1000), false));  // engine off
  EXPECT_TRUE(car->UpdateBrakeLights(Time(2000), true));
  car->pilotBrake = false;
  EXPECT_TRUE(car->UpdateBrakeLights(Time(2399), true));
  EXPECT_FALSE(car->UpdateBrakeLights(Time(2400), true));
  Vector3 pos, dir;
  car->NextCountermeasure(pos, dir);
  EXPECT_EQ(pos.SquareSize(), 0.0f);
  EXPECT_FLOAT_EQ(dir.x, 1.0f);
  // Three launch points, two direction points: the third uses the last direction point.
  type->cmPoints.Resize(0);
  type->cmDirPoints.Resize(0);
  type->cmPoints.Add(Vector3(0, 0, 0));
  type->cmPoints.Add(Vector3(1, 0, 0));
  type->cmPoints.Add(Vector3(2, 0, 0));
  type->cmDirPoints.Add(Vector3(0, 1, 0));
  type->cmDirPoints.Add(Vector3(1, 0, 1));
  const struct {
    float px, dx, dy, dz;
  } shots[] = {{1, 0, 0, 1}, {2, -0.7071068f, 0, 0.7071068f}, {0, 0, 1, 0}};  // points 1, 2, 0
  for (const auto& s : shots) {
    car->NextCountermeasure(pos, dir);
    EXPECT_FLOAT_EQ(pos.x, s.px);
    EXPECT_NEAR(dir.x, s.dx, 1e-6f) << s.px;
    EXPECT_NEAR(dir.y, s.dy, 1e-6f) << s.px;
    EXPECT_NEAR(dir.z, s.dz, 1e-6f) << s.px;
  }
}

}  // namespace
