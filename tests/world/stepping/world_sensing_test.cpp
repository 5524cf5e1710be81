#include <gtest/gtest.h>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// A vehicle shown in the scene (the plain entity has no model to be seen by).
class ShownVehicle : public EntityAI {
public:
  using EntityAI::EntityAI;
  bool IsPresentInScene() const override { return true; }
};

// An EAST and a WEST vehicle, 70 m apart on the world's 80 m landscape, each with a unit in a
// group of its side's centre; the EAST vehicle looks north at the WEST one.
class WorldSensingTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    landscape_->InitTerrainGrid(8, 10.0f);
    type_ = new EntityAIType("sensing");
    east = Place(TEast, Vector3(5, 0, 5));
    west = Place(TWest, Vector3(5, 0, 75));
  }

  struct Side {
    Ref<EntityAI> vehicle;
    Ref<AIGroup> group;
  };
  Side Place(int side, const Vector3& position) {
    Side s;
    s.vehicle = new ShownVehicle(type_.GetRef());
    s.vehicle->SetPosition(position);
    s.vehicle->SetTrueSide(side);
    world_->AddVehicle(s.vehicle);
    AICenter* centre = world_->CreateCenter(side);
    s.group = new AIGroup();
    centre->AddGroup(s.group);
    s.group->AddUnit(new AIBrain(s.vehicle));
    return s;
  }
  const TargetNormal* Knows(const Side& who, const Side& of) const {
    return who.group->GetTargets().Find(of.vehicle.GetRef());
  }

  Ref<EntityAIType> type_;
  Side east, west;
};

TEST_F(WorldSensingTest, GroupsSenseTheVehiclesBeforeTheyThink) {
  world_->ThinkGroups(0.1f);
  const TargetNormal* seen = Knows(east, west);
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->isKnown);
  // Seen once at accuracy 1: not well enough to tell its side.
  EXPECT_EQ(seen->side, TSideUnknown);
  // Seen in plain view at 70 m straight ahead: the position is known within 0.07 m.
  EXPECT_NEAR(seen->posAccuracy, 0.07f, 1e-4f);
  // Its own vehicle the group knows exactly.
  const TargetNormal* self = Knows(east, east);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->accuracy, 4.0f);
  EXPECT_EQ(self->idSensor.GetLink(), east.group->GetUnit(0));
}

TEST_F(WorldSensingTest, SensingLooksThroughTheLandscape) {
  // Behind a ridge the vehicle is only heard: its position is a guess 0.7 x 70 m wide.
  for (int x = 0; x <= 8; x++) landscape_->SetHeight(x, 4, 30.0f);
  // A standing vehicle with its engine off is heard at a tenth of its type's audible value.
  type_->audible = 10.0f;
  world_->ThinkGroups(0.1f);
  const TargetNormal* heard = Knows(east, west);
  ASSERT_NE(heard, nullptr);
  EXPECT_TRUE(heard->isKnown);
  EXPECT_NEAR(heard->posAccuracy, 49.0f, 1e-3f);
}

// A vehicle its unit observes through (its observer brain), as a soldier or a commanded
// vehicle is: the world's sensor matrix senses for that unit.
class ObservedVehicle : public ShownVehicle {
public:
  using ShownVehicle::ShownVehicle;
  AIBrain* EffectiveCommanderBrain() const override { return brain; }
  AIBrain* brain = nullptr;
};

TEST_F(WorldSensingTest, TheSensorMatrixSensesForAUnitThatObservesThroughItsVehicle) {
  // The matrix a mission start installs.
  world_->SetSensorList(new SensorList());
  Ref<ObservedVehicle> observed(new ObservedVehicle(type_.GetRef()));
  observed->SetPosition(Vector3(5, 0, 5));
  observed->SetTrueSide(TEast);
  world_->AddVehicle(observed);
  Ref<AIGroup> group(new AIGroup());
  world_->GetCenter(TEast)->AddGroup(group);
  Ref<AIBrain> unit(new AIBrain(observed));
  group->AddUnit(unit);
  observed->brain = unit;

  world_->ThinkGroups(0.1f);
  SensorList* matrix = world_->GetSensorList();
  ASSERT_GE(observed->GetSensorRowIndex(), 0);
  EXPECT_GT(matrix->Evaluated(), 0);
  EXPECT_LT(east.vehicle->GetSensorRowIndex(), 0);  // nobody observes through it
  // Both EAST units see the WEST vehicle alike, the one through the matrix, the other by its
  // group's own pass: in plain view at 70 m, the position within 0.07 m.
  const TargetNormal* viaMatrix = group->GetTargets().Find(west.vehicle.GetRef());
  const TargetNormal* viaPass = Knows(east, west);
  ASSERT_NE(viaMatrix, nullptr);
  ASSERT_NE(viaPass, nullptr);
  EXPECT_TRUE(viaMatrix->isKnown);
  EXPECT_NEAR(viaMatrix->posAccuracy, 0.07f, 1e-4f);
  EXPECT_EQ(viaMatrix->posAccuracy, viaPass->posAccuracy);
  EXPECT_EQ(viaMatrix->accuracy, viaPass->accuracy);
  EXPECT_EQ(group->GetTargets().Find(observed.GetRef())->accuracy, 4.0f);
}

}  // namespace
}  // namespace world_test
