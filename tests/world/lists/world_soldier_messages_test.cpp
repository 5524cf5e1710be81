// A soldier's copy on another machine of an in-process session takes the owner's body and
// position updates (98, 99); the same updates from a machine that does not own him are not
// applied. The same holds for the person's brain update (96), which names the remote player
// who controls him.

#include <gtest/gtest.h>

#include <string>

#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/soldier/soldier_messages.hpp"
#include "support/recording_frame_functions.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class SoldierOwnerWorld : public ReplicationServices {};

class WorldSoldierMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterSoldierEntityKinds();
    type_ = new ManType("NetMan");
    VehicleTypes().Add(type_.GetRef());
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<ManType> type_;
};

TEST_F(WorldSoldierMessagesTest, TheCopyFollowsItsOwnerAndNoOtherMachine) {
  SoldierOwnerWorld senderWorld;
  InProcessMachine owner(2, &senderWorld);
  InProcessMachine other(3, &GReplicationServices());
  InProcessMachine::Connect(owner, other);
  // The angles weigh 0.1 per radian.
  owner.SetThresholds(0.1f, 0.1f);

  Ref<Soldier> soldier(new Soldier(type_.GetRef(), 0));
  owner.CreateVehicle(soldier.GetRef(), 1, RStringCT("man1"), -1);
  EXPECT_EQ(owner.SentCount(NMTUpdateMan), 1);
  EXPECT_EQ(owner.SentCount(NMTUpdatePositionMan), 1);
  other.ProcessIncoming();
  auto* copy = DynCast<Soldier>(other.FindObject(soldier->GetNetworkId()));
  ASSERT_NE(copy, nullptr);

  soldier->nvg = true;
  soldier->ladderIndex = 4;
  soldier->headYRotWanted = 1.0f;
  soldier->leanZRotWanted = 0.5f;
  owner.SendUpdates(100);
  other.ProcessIncoming();
  EXPECT_TRUE(copy->nvg);
  EXPECT_EQ(copy->ladderIndex, 4);
  EXPECT_NEAR(copy->headYRotWanted, 1.0f, 3.1416f / 254);
  EXPECT_NEAR(copy->leanZRotWanted, 0.5f, 1.0f / 254);

  // The other machine sends updates of the owner's soldier: the owner takes neither.
  NetworkMessageUpdateMan forged;
  forged.objectCreator = soldier->GetNetworkId().creator;
  forged.objectId = soldier->GetNetworkId().id;
  forged.nvg = false;
  forged.ladderIndex = 9;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(forged);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  NetworkMessageUpdatePositionMan forgedPosition;
  forgedPosition.objectCreator = forged.objectCreator;
  forgedPosition.objectId = forged.objectId;
  forgedPosition.headYRotWanted = -2.0f;
  const std::vector<uint8_t> positionBytes = EncodeEntityMessage(forgedPosition);
  EXPECT_FALSE(owner.ReceiveBytes(positionBytes.data(), positionBytes.size()));
  EXPECT_TRUE(soldier->nvg);
  EXPECT_EQ(soldier->ladderIndex, 4);
  EXPECT_FLOAT_EQ(soldier->headYRotWanted, 1.0f);
}

// The brain update goes through the machines' receipt: the owner's reaches the copy, a forged
// one from the other machine (as 96 or inside 98) leaves the owner's soldier as he was.
TEST_F(WorldSoldierMessagesTest, OnlyTheOwnersBrainUpdateNamesTheRemotePlayer) {
  SoldierOwnerWorld senderWorld;
  InProcessMachine owner(2, &senderWorld);
  InProcessMachine other(3, &GReplicationServices());
  InProcessMachine::Connect(owner, other);
  Ref<Soldier> soldier(new Soldier(type_.GetRef(), 0));
  owner.CreateVehicle(soldier.GetRef(), 1, RStringCT("man1"), -1);
  other.ProcessIncoming();
  auto* copy = DynCast<Soldier>(other.FindObject(soldier->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetRemotePlayer(), Person::kNoRemotePlayer);

  NetworkMessageUpdateVehicleBrain brain;
  brain.objectCreator = soldier->GetNetworkId().creator;
  brain.objectId = soldier->GetNetworkId().id;
  brain.remotePlayer = 7;
  owner.SendMsg(brain);
  other.ProcessIncoming();
  EXPECT_EQ(copy->GetRemotePlayer(), 7);
  // The receiving world's entry of player 7 is his person.
  EXPECT_EQ(world_->FindPlayerListPerson(7), copy);

  test_support::RecordingFrameFunctions log;
  NetworkMessageUpdateVehicleBrain forged;
  forged.objectCreator = brain.objectCreator;
  forged.objectId = brain.objectId;
  forged.remotePlayer = 9;
  other.SendMsg(forged);
  NetworkMessageUpdateMan forgedMan;
  forgedMan.objectCreator = brain.objectCreator;
  forgedMan.objectId = brain.objectId;
  forgedMan.remotePlayer = 9;
  other.SendMsg(forgedMan);
  owner.ProcessIncoming();
  EXPECT_EQ(soldier->GetRemotePlayer(), Person::kNoRemotePlayer);
  EXPECT_FALSE(soldier->HasRemotePlayer());
  int refused = 0;
  for (const std::string& line : log.Logs()) refused += line.find("Update of unknown object") != std::string::npos ? 1 : 0;
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(copy->GetRemotePlayer(), 7);
  EXPECT_EQ(world_->FindPlayerListPerson(9), nullptr);
}

// A player's entry follows the person he was last given; "no player" (1) has no entry, and a
// person that is gone leaves his entry empty.
TEST_F(WorldSoldierMessagesTest, ThePlayerListPointsEachPlayerAtHisLatestPerson) {
  Ref<Soldier> first(new Soldier(type_.GetRef(), 0));
  Ref<Soldier> second(new Soldier(type_.GetRef(), 0));
  first->SetRemotePlayer(5);
  EXPECT_EQ(world_->FindPlayerListPerson(5), first.GetRef());
  second->SetRemotePlayer(6);
  second->SetRemotePlayer(5);
  first->SetRemotePlayer(Person::kNoRemotePlayer);
  EXPECT_EQ(world_->FindPlayerListPerson(5), second.GetRef());
  EXPECT_EQ(world_->FindPlayerListPerson(6), second.GetRef()) << "left as it was";
  ASSERT_EQ(world_->GetPlayerList().size(), 2u);
  EXPECT_EQ(world_->FindPlayerListPerson(Person::kNoRemotePlayer), nullptr);
  second = nullptr;
  EXPECT_EQ(world_->FindPlayerListPerson(5), nullptr);
}

}  // namespace
}  // namespace world_test
