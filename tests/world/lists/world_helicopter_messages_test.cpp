// A helicopter's copy on another machine of an in-process session: made from the server's
// creation message (126) with the drawn rotor speed, following the owner's updates (108, 109),
// the first of which sets the drawn rotor speed; updates from a machine that does not own it and
// a creation from a machine that is not the server are not applied.

#include <gtest/gtest.h>

#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/helicopter/helicopter_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class HeliOwnerWorld : public ReplicationServices {};

class WorldHelicopterMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new HelicopterType("NetHeli");
    VehicleTypes().Add(type_.GetRef());
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<HelicopterType> type_;
};

TEST_F(WorldHelicopterMessagesTest, TheCopyFollowsItsOwnerAndNoOtherMachine) {
  HeliOwnerWorld senderWorld;
  InProcessMachine owner(2, &senderWorld);
  InProcessMachine other(3, &GReplicationServices());
  InProcessMachine::Connect(owner, other);
  owner.SetServer(true);
  owner.SetThresholds(0.5f, 0.5f);

  Ref<HelicopterAuto> heli(new HelicopterAuto(type_.GetRef(), nullptr, 1));
  heli->HeliState()->rotorSpeed = 0.5f;
  heli->rotorSpeedWanted = 1.0f;
  heli->state = HelicopterAutopilotState::ALIGN;
  heli->stopPosition = Vector3(10, 0, 20);
  owner.CreateVehicle(heli.GetRef(), 6, RStringCT("heli1"), -1);
  EXPECT_EQ(owner.SentCount(NMTCreateHelicopter), 1);
  EXPECT_EQ(owner.SentCount(NMTUpdateHelicopter), 1);
  EXPECT_EQ(owner.SentCount(NMTUpdatePositionHelicopter), 1);
  other.ProcessIncoming();
  auto* copy = DynCast<HelicopterAuto>(other.FindObject(heli->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  // The first general update shows the rotor at the wanted speed at once.
  EXPECT_EQ(copy->HeliState()->rotorSpeed, 1.0f);
  EXPECT_EQ(copy->rotorSpeedWanted, 1.0f);
  EXPECT_EQ(copy->state, HelicopterAutopilotState::ALIGN);
  EXPECT_EQ(copy->stopPosition, Vector3(10, 0, 20));

  heli->cyclicForwardWanted = 0.5f;
  heli->pilotHeading = 1.25f;
  owner.SendUpdates(100);
  other.ProcessIncoming();
  EXPECT_EQ(copy->cyclicForwardWanted, 0.5f);
  EXPECT_NEAR(copy->pilotHeading, 1.25f, 0.01f);

  // The other machine sends updates of the owner's helicopter: the owner takes neither.
  NetworkMessageUpdatePositionHelicopter forged;
  forged.objectCreator = heli->GetNetworkId().creator;
  forged.objectId = heli->GetNetworkId().id;
  forged.position = Vector3(500, 0, 500);
  forged.cyclicForwardWanted = -1.0f;
  std::vector<uint8_t> bytes = EncodeEntityMessage(forged);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  NetworkMessageUpdateHelicopter forgedUpdate;
  forgedUpdate.objectCreator = heli->GetNetworkId().creator;
  forgedUpdate.objectId = heli->GetNetworkId().id;
  forgedUpdate.hoveringAutopilot = true;
  bytes = EncodeEntityMessage(forgedUpdate);
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(heli->cyclicForwardWanted, 0.5f);
  EXPECT_FALSE(heli->hoveringAutopilot);
  EXPECT_NE(heli->Position(), Vector3(500, 0, 500));

  // A creation from a machine that is not the server makes nothing.
  NetworkMessageCreateHelicopter create;
  create.type = RStringCT("NetHeli");
  create.objectCreator = 3;
  create.objectId = 77;
  bytes = EncodeEntityMessage(create);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(owner.FindObject(NetworkId{3, 77}), nullptr);
}

}  // namespace
}  // namespace world_test
