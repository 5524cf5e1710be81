// The world as the receiving machine of an in-process session: an entity another machine
// announces is made by the world's type bank, given a world id, listed by its list type and
// named in the mission's namespace; later updates reach it.

#include <gtest/gtest.h>

#include "entity/network/replication_services.hpp"
#include "net/messages/entity_message_records.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// The announcing machine's own world keeps nothing: its entities are made by the test.
class SenderWorld : public ReplicationServices {};

class WorldReplicationTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new EntityType("NetCrate");
    VehicleTypes().Add(type_);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<EntityType> type_;
};

TEST_F(WorldReplicationTest, AnAnnouncedEntityIsListedInTheWorldAndFollowsItsUpdates) {
  SenderWorld senderWorld;
  InProcessMachine sender(2, &senderWorld);
  InProcessMachine receiver(3, &GReplicationServices());
  InProcessMachine::Connect(sender, receiver);
  sender.SetThresholds(0.5f, 0.5f);

  Ref<Entity> crate(new Entity(type_));
  crate->SetPosition(Vector3(30, 0, 40));
  sender.CreateVehicle(crate, 6, RStringCT("crate1"), -1);
  receiver.ProcessIncoming();
  Entity* copy = receiver.FindObject(crate->GetNetworkId());
  ASSERT_NE(copy, nullptr);
  // List type 6 is a simulated entity: SlowVehicles for an ordinary step.
  ASSERT_EQ(world_->GetSlowVehicles().SubList(0).Size(), 1);
  EXPECT_EQ(world_->GetSlowVehicles().SubList(0)[0], copy);
  EXPECT_GT(copy->GetObjectId().Value(), 0);
  EXPECT_EQ(world_->FindObjectLink(copy->GetObjectId()).GetLink(), copy);
  EXPECT_EQ(copy->GetEntityType(), type_.GetRef());
  EXPECT_EQ(copy->Position(), Vector3(30, 0, 40));
  GameValue named;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("crate1", named));

  crate->SetPosition(Vector3(35, 0, 40));
  sender.SendUpdates(100);
  receiver.ProcessIncoming();
  EXPECT_EQ(copy->Position(), Vector3(35, 0, 40));  // not in game: placed directly
}

// A dynamic sound source travels with its own creation record and its sound's name, and sends
// position updates only.
TEST_F(WorldReplicationTest, ADynamicSoundSourceArrivesWithItsSound) {
  SenderWorld senderWorld;
  InProcessMachine sender(2, &senderWorld);
  InProcessMachine receiver(3, &GReplicationServices());
  InProcessMachine::Connect(sender, receiver);
  const Ref<EntityType> type = VehicleTypes().New("#dynamicsound");
  ASSERT_TRUE(type.NotNull());
  Ref<Object> made(CreateObjectOfType(type.GetRef(), 0));
  Ref<DynSoundSource> source(DynCast<DynSoundSource>(made.GetRef()));
  ASSERT_TRUE(source);
  source->SetSimulationName(RStringCT("Birds"));
  source->SetPosition(Vector3(20, 0, 25));
  sender.CreateVehicle(source, 6, RStringCT(), -1);
  EXPECT_EQ(sender.SentCount(NMTCreateDynSoundSource), 1);
  EXPECT_EQ(sender.SentCount(NMTCreateVehicle), 0);
  EXPECT_EQ(sender.SentCount(NMTUpdateVehicle), 0);
  EXPECT_EQ(sender.SentCount(NMTUpdateDamageVehicle), 0);
  EXPECT_EQ(sender.SentCount(NMTUpdatePositionVehicle), 1);
  receiver.ProcessIncoming();
  auto* copy = DynCast<DynSoundSource>(receiver.FindObject(source->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetSimulationName().CStr(), "Birds");
  EXPECT_NE(copy->GetSound(), nullptr);
  EXPECT_EQ(copy->Position(), Vector3(20, 0, 25));
}

TEST_F(WorldReplicationTest, TheMissionsVehicleTableGrowsToTheIndexAndHoldsByLink) {
  Ref<Entity> truck(new Entity(type_));
  GReplicationServices().SetMissionVehicle(3, truck);
  EXPECT_EQ(world_->GetMissionVehicle(3), truck.GetRef());
  EXPECT_EQ(world_->GetMissionVehicle(2), nullptr);
  EXPECT_EQ(world_->GetMissionVehicle(4), nullptr);
  EXPECT_EQ(world_->GetMissionVehicle(-1), nullptr);
  // An entity that may not be stored grows the table and leaves what the slot holds.
  GReplicationServices().SetMissionVehicle(6, nullptr);
  EXPECT_EQ(world_->MissionVehicleCount(), 7);
  GReplicationServices().SetMissionVehicle(3, nullptr);
  EXPECT_EQ(world_->GetMissionVehicle(3), truck.GetRef());
  // An index a peer could use to size the table beyond reason is refused: the table holds
  // indices 0 to 4095.
  GReplicationServices().SetMissionVehicle(4096, truck);
  EXPECT_EQ(world_->GetMissionVehicle(4096), nullptr);
  EXPECT_EQ(world_->MissionVehicleCount(), 7);
  GReplicationServices().SetMissionVehicle(4095, truck);
  EXPECT_EQ(world_->GetMissionVehicle(4095), truck.GetRef());
  EXPECT_EQ(world_->MissionVehicleCount(), 4096);
  // The table does not keep its vehicles alive.
  truck.Free();
  EXPECT_EQ(world_->GetMissionVehicle(3), nullptr);
  EXPECT_EQ(world_->GetMissionVehicle(4095), nullptr);
}

}  // namespace
}  // namespace world_test
