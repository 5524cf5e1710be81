// Gear put into a container kept by another machine of an in-process session: a mission's
// "action" has the soldier put his rifle into a body; his machine gives the rifle up and sends it
// to the body's owner, which stores it; once the soldier's copy stands far from the body, a
// return from his machine is refused.

#include <gtest/gtest.h>

#include <vector>

#include "entity/network/replication_services.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/messages/gear_transfer_messages.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/soldier/gear/gear_transfer_receipt.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/soldier/soldier_messages.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/scripts/object_init_statements.hpp"

namespace world_test {
namespace {

// The body owner's side: it makes copies as the world does and keeps them in no list.
class BodyOwnerWorld : public ReplicationServices {
public:
  explicit BodyOwnerWorld(ReplicationServices& maker) : maker_(maker) {}
  Entity* CreateNonAIVehicleWithID(const char* type, const char* shape) override {
    return maker_.CreateNonAIVehicleWithID(type, shape);
  }
  bool AddByListType(Entity*, int) override { return true; }

private:
  ReplicationServices& maker_;
};

class WorldGearMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterSoldierEntityKinds();
    RegisterGearTransferMessages();
    type_ = new ManType("GearNetMan");
    VehicleTypes().Add(type_.GetRef());
    rifle_ = WeaponTypes().New("GearNetRifle");
    rifle_->type = 1;
  }
  void TearDown() override {
    ClearPendingGearHandOvers();
    rifle_.Free();
    WeaponTypes().Clear();
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<ManType> type_;
  Ref<WeaponType> rifle_;
};

TEST_F(WorldGearMessagesTest, APutIntoABodyKeptElsewhereReachesItsOwnerAndAForgedReturnDoesNot) {
  BodyOwnerWorld ownerWorld(GReplicationServices());
  InProcessMachine owner(2, &ownerWorld);
  InProcessMachine client(3, &GReplicationServices());
  InProcessMachine::Connect(owner, client);
  owner.SetThresholds(0.01f, 0.01f);
  client.SetThresholds(0.01f, 0.01f);

  // The body is the owner's, the soldier beside it the client's; each machine has the other's copy.
  Ref<Soldier> body(new Soldier(type_.GetRef(), 0));
  body->SetPosition(Vector3(10.0f, 0.0f, 10.0f));
  owner.CreateVehicle(body.GetRef(), 1, RStringCT("body"), -1);
  client.ProcessIncoming();
  auto* bodyCopy = DynCast<Soldier>(client.FindObject(body->GetNetworkId()));
  ASSERT_NE(bodyCopy, nullptr);
  Ref<Soldier> man(new Soldier(type_.GetRef(), 0));
  man->SetBrain(new AIBrain(man.GetRef()));
  man->SetPosition(Vector3(10.5f, 0.0f, 10.0f));
  man->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  client.CreateVehicle(man.GetRef(), 1, RStringCT("man"), -1);
  owner.ProcessIncoming();
  ASSERT_NE(owner.FindObject(man->GetNetworkId()), nullptr);

  // The client's mission has his soldier put the rifle into the body's copy: his step performs
  // it, it leaves him, and the owner's body holds it once the owner has heard.
  INetworkManager* previous = SetNetworkManager(&client);
  GGameState().VarSet("body", ObjectScriptValue(bodyCopy), false, false, world_->GetMissionNamespace());
  world_->AddObjectInitStatement(man.GetRef(), RStringCT("this action [\"PutWeapon\", body, \"GearNetRifle\"]"));
  world_->RunObjectInitStatements();
  EXPECT_EQ(man->GetWeapons().weapons.size(), 1u) << "put at the action point";
  man->SimulateAI(0.05f, 0);
  SetNetworkManager(previous);
  GGameState().VarSet("body", GameValue(), false, false, world_->GetMissionNamespace());
  EXPECT_TRUE(man->GetWeapons().weapons.empty());
  EXPECT_EQ(client.SentCount(NMTReturnWeapon), 1);
  owner.ProcessIncoming();
  ASSERT_EQ(body->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(body->GetWeaponCargo()[0].GetRef(), rifle_.GetRef());

  // He walks off; the owner's copy follows. A return from his machine now adds nothing.
  man->SetPosition(Vector3(60.0f, 0.0f, 10.0f));
  client.SendUpdates(100);
  owner.ProcessIncoming();
  ASSERT_GT((owner.FindObject(man->GetNetworkId())->Position() - body->Position()).Size(), 40.0f);
  NetworkMessageReturnWeapon forged;
  forged.from = NetworkIdField{body->GetNetworkId().creator, body->GetNetworkId().id};
  forged.weapon = RStringCT("GearNetRifle");
  const std::vector<uint8_t> bytes = EncodeEntityMessage(forged);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(body->GetWeaponCargo().size(), 1u);
}

TEST_F(WorldGearMessagesTest, AHandOverStillPendingWhenTheMissionEndsTakesNoReturn) {
  for (const bool missionEnds : {false, true}) {
    SCOPED_TRACE(missionEnds ? "mission ended" : "mission goes on");
    Ref<Soldier> box(new Soldier(type_.GetRef(), 0));
    box->SetNetworkId(NetworkId{2, 10});
    Ref<Soldier> man(new Soldier(type_.GetRef(), 0));
    man->SetNetworkId(NetworkId{3, 11});
    Ref<Soldier> bag(new Soldier(type_.GetRef(), 0));
    bag->SetNetworkId(NetworkId{2, 12});
    // The box's machine hands the bag over to the soldier kept on machine 3.
    ReplaceBackpack(box.GetRef(), man.GetRef(), bag.GetRef());
    if (missionEnds) world_->Clear();
    EXPECT_EQ(TakeBackGearHandOver(NMTReturnBackpack, NetworkIdField{2, 10}, 3,
                                   GearReturnItem{RStringCT(), NetworkIdField{2, 12}, 0}),
              !missionEnds);
  }
}

}  // namespace
}  // namespace world_test
