// An aeroplane's copy on another machine of an in-process session follows its owner's general
// (106) and position (107) updates; the same updates from a machine that does not own it are
// not applied.

#include <gtest/gtest.h>

#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/airplane/airplane_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// Adds nothing to its base; it only gives the owner services separate from the global ones that
// the other machine uses.
class PlaneOwnerWorld : public ReplicationServices {};

// Both machines run in one process and share the global type bank, so registering the type once
// serves the two of them. The bank is emptied before the world is torn down.
class WorldAirplaneMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new AirplaneType("NetPlane");
    VehicleTypes().Add(type_.GetRef());
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<AirplaneType> type_;
};

TEST_F(WorldAirplaneMessagesTest, TheCopyFollowsItsOwnerAndNoOtherMachine) {
  PlaneOwnerWorld senderWorld;
  InProcessMachine owner(2, &senderWorld);
  InProcessMachine other(3, &GReplicationServices());
  InProcessMachine::Connect(owner, other);
  owner.SetServer(true);
  owner.SetThresholds(0.5f, 0.5f);

  Ref<AirplaneAuto> plane(new AirplaneAuto(type_.GetRef(), nullptr, 1));
  // These values are set before CreateVehicle because that call already sends the first update of
  // each kind, as the counts of 1 below show; no SendUpdates has run yet.
  plane->planeState = 2;
  plane->pilotFlaps = 1;
  plane->stopPosition = Vector3(10, 0, 20);
  plane->thrustWanted = 0.75f;
  owner.CreateVehicle(plane.GetRef(), 6, RStringCT("plane1"), -1);
  EXPECT_EQ(owner.SentCount(NMTUpdateAirplane), 1);
  EXPECT_EQ(owner.SentCount(NMTUpdatePositionAirplane), 1);
  // Messages wait until the receiver processes them, so the copy can be looked up only after this
  // call.
  other.ProcessIncoming();
  auto* copy = DynCast<AirplaneAuto>(other.FindObject(plane->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->planeState, 2);
  EXPECT_EQ(copy->pilotFlaps, 1);
  EXPECT_EQ(copy->stopPosition, Vector3(10, 0, 20));
  // The tolerance leaves room for rounding on the way; pilotSpeed further down has to arrive
  // exactly.
  EXPECT_NEAR(copy->thrustWanted, 0.75f, 0.01f);

  plane->elevatorWanted = 0.5f;
  plane->pilotSpeed = 90.0f;
  owner.SendUpdates(100);
  other.ProcessIncoming();
  EXPECT_NEAR(copy->elevatorWanted, 0.5f, 0.01f);
  EXPECT_EQ(copy->pilotSpeed, 90.0f);

  // The other machine sends updates of the owner's aeroplane: the owner takes neither.
  NetworkMessageUpdatePositionAirplane forged;
  // The message names the plane's real network id and is checked to have encoded to something, so
  // neither an unknown object nor empty bytes can explain the refusal.
  forged.objectCreator = plane->GetNetworkId().creator;
  forged.objectId = plane->GetNetworkId().id;
  forged.position = Vector3(500, 0, 500);
  forged.elevatorWanted = -1.0f;
  std::vector<uint8_t> bytes = EncodeEntityMessage(forged);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  NetworkMessageUpdateAirplane forgedUpdate;
  forgedUpdate.objectCreator = plane->GetNetworkId().creator;
  forgedUpdate.objectId = plane->GetNetworkId().id;
  forgedUpdate.planeState = 10;
  forgedUpdate.vtolMode = true;
  bytes = EncodeEntityMessage(forgedUpdate);
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  // Each value sent differs from the plane's own: -1 against 0.5, state 10 against 2, VTOL on
  // against off. A refusal that still applied part of a message would show here.
  EXPECT_EQ(plane->elevatorWanted, 0.5f);
  EXPECT_EQ(plane->planeState, 2);
  EXPECT_FALSE(plane->vtolMode);
  EXPECT_NE(plane->Position(), Vector3(500, 0, 500));

}

}  // namespace
}  // namespace world_test
