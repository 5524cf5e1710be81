// A vehicle a group owns is held by the group's list by reference. Once the world removes a
// deleted vehicle from its lists it leaves every group too, so it is gone for whoever only
// links to it (a mission's variable, a script's `isNull`), as a vehicle without a group is.

#include <gtest/gtest.h>

#include "core/containers/soft_link.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class WorldDeletedVehicleGroup : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new EntityAIType("GroupTruck");
  }
  void TearDown() override {
    world_.reset();
    WorldTest::TearDown();
  }
  Ref<EntityAIType> type_;
};

TEST_F(WorldDeletedVehicleGroup, ADeletedVehicleLeavesEveryGroupAndIsGone) {
  // Two sides' groups own vehicles; the deleted one of the second side's group goes, the
  // other vehicles stay where they are.
  Ref<AIGroup> west(new AIGroup()), east(new AIGroup());
  world_->CreateCenter(World::kSideWest)->AddGroup(west.GetRef());
  world_->CreateCenter(World::kSideEast)->AddGroup(east.GetRef());
  SoftLink<Entity> deleted;
  Ref<EntityAI> kept(new EntityAI(type_.GetRef()));
  kept->SetPosition(Vector3(20, 0, 20));
  world_->AddVehicle(kept.GetRef());
  west->AddVehicle(kept.GetRef());
  {
    Ref<EntityAI> vehicle(new EntityAI(type_.GetRef()));
    vehicle->SetPosition(Vector3(40, 0, 20));
    world_->AddVehicle(vehicle.GetRef());
    east->AddVehicle(vehicle.GetRef());
    deleted = SoftLink<Entity>(vehicle.GetRef());
  }
  ASSERT_EQ(east->VehicleCount(), 1);
  world_->SimulateEntities(0.1f);
  ASSERT_NE(deleted.GetLink(), nullptr) << "a vehicle not deleted went";
  static_cast<EntityAI*>(deleted.GetLink())->SetDelete();
  for (int i = 0; i < 3 && deleted.GetLink(); i++) world_->SimulateEntities(0.1f);
  EXPECT_EQ(deleted.GetLink(), nullptr) << "the group kept the deleted vehicle";
  EXPECT_EQ(east->VehicleCount(), 0);
  ASSERT_EQ(west->VehicleCount(), 1);
  EXPECT_EQ(west->GetVehicle(0), kept.GetRef());
}

}  // namespace
}  // namespace world_test
