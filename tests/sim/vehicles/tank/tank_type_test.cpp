// The tank type: its keys, the road-wheel dampers' phase and the path planner's prices for
// tracked vehicles.

#include <gtest/gtest.h>

#include <string>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

constexpr float kTankCostInf = 1e30f;

class TankTypeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_,
                                     "class Tank { canFloat = 0; leftDustEffect = \"a\"; rightDustEffect = \"b\";"
                                     " leftWaterEffect = \"c\"; rightWaterEffect = \"d\"; tracksSpeed = 2;"
                                     " gunnerHasFlares = 1; fireDustEffect = \"FireDust\"; maxSpeed = 60;"
                                     " gearBox[] = {-6, 0, 8, 5};"
                                     " class CargoLight { color[] = {1, 0.5, 0.25, 1}; ambient[] = {0.1, 0.1, 0.1, 1};"
                                     " brightness = 0.3; }; };"
                                     "class Amphibian : Tank { canFloat = 1; turnCoef = 0.6; };"),
              0);
  }
  Ref<TankType> Load(const char* name) {
    const ParamEntryPtr cls = file_.FindEntry(name);
    Ref<TankType> type(new TankType(cls));
    type->Load(cls);
    return type;
  }
  ParamFile file_;
};

TEST_F(TankTypeTest, LoadsTheTankKeysAndSteersWithOneWithoutATurnCoefficient) {
  test_support::RecordingFrameFunctions frame;
  const Ref<TankType> tank = Load("Tank");
  EXPECT_TRUE(tank->gunnerHasFlares);
  EXPECT_STREQ(tank->fireDustEffect.CStr(), "FireDust");
  EXPECT_FLOAT_EQ(tank->cargoLightColor[1], 0.5f);
  EXPECT_FLOAT_EQ(tank->cargoLightAmbient[0], 0.1f);
  EXPECT_FLOAT_EQ(tank->cargoLightBrightness, 0.3f);
  EXPECT_FLOAT_EQ(tank->turnCoef, 1.0f);
  EXPECT_EQ(tank->gearbox.GearCount(), 4);
  for (const char* key : {"turnCoef", "gunnerHasFlares", "fireDustEffect", "CargoLight", "brightness", "gearBox"}) {
    EXPECT_FALSE(frame.AnyContains((std::string(key) + "'").c_str())) << key;
  }
  // The coefficient is found through the bases too.
  EXPECT_FLOAT_EQ(Load("Amphibian")->turnCoef, 0.6f);
  // Each tank starts with the type's gear box.
  Ref<TankWithAI> made(static_cast<TankWithAI*>(tank->CreateEntity(0)));
  EXPECT_EQ(made->gearbox.GearCount(), 4);
  EXPECT_FLOAT_EQ(made->rpmWanted, 0.1f);
}

TEST_F(TankTypeTest, TheDamperAsksForOneDamperPerAnimationAndClampsItsPhase) {
  Ref<TankType> tank = Load("Tank");
  AnimationSource* a = tank->CreateAnimationSourceByName(nullptr, "Damper");
  AnimationSource* b = tank->CreateAnimationSourceByName(nullptr, "damper");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(tank->damperSources.Size(), 2);
  // Ground 0.5 m above the wheel pushes it up to the 0.3 m stop, 0.2 m below lets it drop
  // 0.1 m at most; a rough texture adds 1.5 x its bump.
  struct Case {
    float ground, wheel, bump, phase;
  };
  const Case cases[] = {{0.5f, 0.0f, 0.0f, 0.3f}, {-0.2f, 0.0f, 0.0f, -0.1f}, {0.1f, 0.0f, 0.0f, 0.1f},
                        {0.0f, 0.0f, 0.1f, 0.15f}, {0.0f, 0.0f, -1.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(AnimationSourceTankDamper::PhaseFor(c.ground, c.wheel, c.bump), c.phase) << c.ground;
  }
  // A damper still at its zero rest point answers 0 wherever it is drawn.
  const TankVisualState state(tank.GetRef());
  EXPECT_EQ(a->GetPhase(nullptr, state), 0.0f);
}

TEST_F(TankTypeTest, PathPrices) {
  const Ref<TankType> tank = Load("Tank");
  const Ref<TankType> amphibian = Load("Amphibian");
  const float base = 3.6f / 60.0f * 1.2f;
  // Deep water (class 2 or 3, no road): the floating tank pays 0.5, the other cannot go.
  EXPECT_FLOAT_EQ(amphibian->TerrainCostFactor(2 << 5, false, false), 0.5f);
  EXPECT_EQ(tank->TerrainCostFactor(3 << 5, false, false), kTankCostInf);
  EXPECT_FLOAT_EQ(tank->TerrainCostFactor((3 << 5) | 0x10, false, false), base);
  EXPECT_EQ(tank->TerrainCostFactor(0x4, false, false), kTankCostInf);
  EXPECT_FLOAT_EQ(tank->TerrainCostFactor((3 << 7) | (4 << 11), false, true), base * 1.4f * 2.0f);
  EXPECT_EQ(tank->TerrainCostFactor(6 << 11, false, true), kTankCostInf);
  EXPECT_FLOAT_EQ(tank->TerrainCostFactor(1 << 5, false, false), base + 0.16666667f);
  // The AI's own cost per metre of a field (the attack search, the field costs) is the same price.
  EXPECT_FLOAT_EQ(tank->GetBaseCost((3 << 7) | (4 << 11), false, true), base * 1.4f * 2.0f);
  EXPECT_FLOAT_EQ(tank->GetBaseCost(0, false, false), base);
  EXPECT_EQ(tank->SlopeCostFactor(-0.6f), kTankCostInf);
  EXPECT_FLOAT_EQ(tank->SlopeCostFactor(0.12f), 1.05f);
  EXPECT_FLOAT_EQ(tank->SlopeCostFactor(0.05f), 1.0f);
  int remainder = 3;
  EXPECT_EQ(tank->TurnCost(0, remainder, false), 0.0f);
  EXPECT_FLOAT_EQ(tank->TurnCost(17, remainder, true), 0.29f);
  EXPECT_FLOAT_EQ(tank->TurnCost(-17, remainder, false), 0.29f * 0.8f);
  EXPECT_EQ(remainder, 3);
  EXPECT_FLOAT_EQ(tank->RoadCostFactor(0x10 | (1 << 9) | (2 << 7), 2), 0.1f * 1.1f * 1.1f);
  EXPECT_FLOAT_EQ(tank->RoadCostFactor((3 << 9) | (3 << 7), 2), 4.0f * 1.5f);
  EXPECT_FLOAT_EQ(tank->FieldKindCost(8, 5).a, 15.0f);
  EXPECT_FLOAT_EQ(tank->FieldKindCost(6, 3).a, 0.75f);
  EXPECT_FLOAT_EQ(tank->FieldKindCost(9, 4).a, 1.5f);
  EXPECT_FLOAT_EQ(tank->FieldKindCost(9, 1).a, 10.0f);
  EXPECT_EQ(tank->FieldKindCost(4, 2).a, kTankCostInf);
  EXPECT_FLOAT_EQ(amphibian->FieldKindCost(4, 2).a, 2.0f);
}

}  // namespace
