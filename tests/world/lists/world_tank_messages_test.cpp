// A tank's copy on another machine of an in-process session follows the owner's updates of the
// tank's kinds (101, 102); the same updates from a machine that does not own the tank are not
// applied.

#include <gtest/gtest.h>

#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/tank/tank_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class TankOwnerWorld : public ReplicationServices {};

class WorldTankMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new TankType("NetTank");
    VehicleTypes().Add(type_.GetRef());
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<TankType> type_;
};

TEST_F(WorldTankMessagesTest, TheCopyFollowsItsOwnerAndNoOtherMachine) {
  TankOwnerWorld senderWorld;
  InProcessMachine owner(2, &senderWorld);
  InProcessMachine other(3, &GReplicationServices());
  InProcessMachine::Connect(owner, other);
  owner.SetThresholds(0.5f, 0.5f);

  Ref<TankWithAI> tank(new TankWithAI(type_.GetRef(), 0, 1));
  owner.CreateVehicle(tank.GetRef(), 6, RStringCT("tank1"), -1);
  EXPECT_EQ(owner.SentCount(NMTUpdateTank), 1);
  EXPECT_EQ(owner.SentCount(NMTUpdatePositionTank), 1);
  other.ProcessIncoming();
  auto* copy = DynCast<TankWithAI>(other.FindObject(tank->GetNetworkId()));
  ASSERT_NE(copy, nullptr);

  tank->thrustLWanted = 0.5f;
  tank->thrustRWanted = -0.25f;
  tank->rpmWanted = 1.0f;
  owner.SendUpdates(100);
  other.ProcessIncoming();
  EXPECT_NEAR(copy->thrustLWanted, 0.5f, 0.01f);
  EXPECT_NEAR(copy->thrustRWanted, -0.25f, 0.01f);
  EXPECT_NEAR(copy->rpmWanted, 1.0f, 0.01f);

  // The other machine sends a position update of the owner's tank: the owner does not take it.
  NetworkMessageUpdatePositionTank forged;
  forged.objectCreator = tank->GetNetworkId().creator;
  forged.objectId = tank->GetNetworkId().id;
  forged.position = Vector3(500, 0, 500);
  forged.thrustLWanted = -1.0f;
  forged.thrustRWanted = 1.0f;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(forged);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(tank->thrustLWanted, 0.5f);
  EXPECT_EQ(tank->thrustRWanted, -0.25f);
  EXPECT_NE(tank->Position(), Vector3(500, 0, 500));
}

}  // namespace
}  // namespace world_test
