// A tank's weapons and crew state over an in-process session: the copy takes the owner's weapons
// and magazines with the first update, a later magazine change passes the threshold alone, and
// an update of the tank from the machine that does not own it changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "config/main/main_config.hpp"
#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/vehicles/tank/tank_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/turrets/turret_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class WeaponsOwnerWorld : public ReplicationServices {};

class WorldWeaponsMessagesTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterTankMessages();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(
                  MainConfig(),
                  "class CfgMagazines { class NetMag { scope = 2; picture = \"\"; displayName = \"\";"
                  " displayNameShort = \"\"; nameSound = \"\"; class Library { libTextDesc = \"\"; }; type = 256;"
                  " count = 40; maxLeadSpeed = 0; initSpeed = 900; reloadAction = \"\"; modelSpecial = \"\";"
                  " ammo = \"\"; }; };"
                  "class CfgWeapons { class NetGun { scope = 2; displayName = \"\"; model = \"\"; type = 1;"
                  " muzzles[] = {\"this\"}; magazines[] = {\"NetMag\"}; modes[] = {\"this\"}; primary = 10;"
                  " showToPlayer = 1; }; };"),
              0);
    type_ = new TankType("NetTank");
    VehicleTypes().Add(type_.GetRef());
  }
  void TearDown() override {
    // The world's copies hold types of the configuration: they go first.
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  Ref<TankType> type_;
};

TEST_F(WorldWeaponsMessagesTest, TheCopyTakesTheOwnersWeaponsAndOnlyFromTheOwner) {
  WeaponsOwnerWorld ownerWorld;
  InProcessMachine owner(2, &ownerWorld);
  InProcessMachine client(3, &GReplicationServices());
  InProcessMachine::Connect(owner, client);
  owner.SetThresholds(1.5f, 1.5f);

  Ref<TankWithAI> tank(new TankWithAI(type_.GetRef(), 0, 1));
  WeaponsState& weapons = tank->GetWeapons();
  ASSERT_GE(weapons.AddMagazineByName(tank, "NetMag"), 0);
  ASSERT_GE(weapons.AddMagazineByName(tank, "NetMag"), 0);
  ASSERT_EQ(weapons.AddWeaponByName(tank, "NetGun", false, false), 0);
  weapons.magazineSlots[0].magazine = weapons.magazines[0];
  tank->lock = Transport::kLocked;
  owner.CreateVehicle(tank.GetRef(), 6, RStringCT("tank1"), -1);
  client.ProcessIncoming();
  auto* copy = DynCast<TankWithAI>(client.FindObject(tank->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  const WeaponsState& got = copy->GetWeapons();
  ASSERT_EQ(got.weapons.size(), 1u);
  ASSERT_EQ(got.magazines.size(), 2u);
  EXPECT_EQ(got.magazines[0]->GetAmmo(), 40);
  ASSERT_EQ(got.SlotCount(), 1);
  EXPECT_EQ(got.magazineSlots[0].magazine, got.magazines[0]);
  EXPECT_EQ(copy->lock, Transport::kLocked);

  // Nothing changed: nothing goes out. Ten rounds fired weigh 1.0 (and the message's age a
  // little): below the threshold; twenty weigh 2.0: sent.
  const int sentBefore = owner.SentCount(NMTUpdateTank);
  owner.SendUpdates(100);
  EXPECT_EQ(owner.SentCount(NMTUpdateTank), sentBefore);
  weapons.magazines[0]->SetAmmo(30);
  owner.SendUpdates(200);
  EXPECT_EQ(owner.SentCount(NMTUpdateTank), sentBefore);
  weapons.magazines[0]->SetAmmo(20);
  owner.SendUpdates(300);
  EXPECT_EQ(owner.SentCount(NMTUpdateTank), sentBefore + 1);
  client.ProcessIncoming();
  EXPECT_EQ(got.magazines[0]->GetAmmo(), 20);

  // The client sends an update of the owner's tank: the owner keeps its own state.
  NetworkMessageUpdateTank forged;
  MessageTransferContext sending(&forged, NMCUpdateGeneric, true);
  ASSERT_EQ(copy->TransferMsg(sending), TMOK);
  forged.objectCreator = tank->GetNetworkId().creator;
  forged.objectId = tank->GetNetworkId().id;
  forged.lock = Transport::kUnlocked;
  auto* forgedWeapons = dynamic_cast<NetworkMessageUpdateEntityAIWeapons*>(forged.weapons.GetRef());
  ASSERT_NE(forgedWeapons, nullptr);
  forgedWeapons->magazines.Resize(0);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(forged);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(owner.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(tank->lock, Transport::kLocked);
  EXPECT_EQ(weapons.magazines.size(), 2u);
}

// The owner's turret becomes a network object of its own with the tank's announcement: the copy's
// turret takes the owner's identity, then its lock and aim as they change; a machine below state
// 7 announces no turrets.
TEST_F(WorldWeaponsMessagesTest, TheTurretTravelsApartFromItsTank) {
  type_->turretTypes = {new TurretType(true)};
  WeaponsOwnerWorld ownerWorld;
  InProcessMachine owner(2, &ownerWorld);
  InProcessMachine client(3, &GReplicationServices());
  InProcessMachine::Connect(owner, client);

  Ref<TankWithAI> early(new TankWithAI(type_.GetRef(), 0, 1));
  ASSERT_EQ(early->Turrets().size(), 1u);
  owner.SetClientState(6);
  owner.CreateVehicle(early.GetRef(), 6, RStringCT("early"), -1);
  EXPECT_EQ(owner.SentCount(NMTCreateTurret), 0);
  EXPECT_TRUE(early->Turrets()[0]->GetNetworkId().IsNull());

  owner.SetClientState(7);
  Ref<TankWithAI> tank(new TankWithAI(type_.GetRef(), 0, 1));
  owner.CreateVehicle(tank.GetRef(), 6, RStringCT("tank1"), -1);
  EXPECT_EQ(owner.SentCount(NMTCreateTurret), 1);
  client.ProcessIncoming();
  auto* copy = DynCast<TankWithAI>(client.FindObject(tank->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  Turret& mine = *tank->Turrets()[0];
  Turret& theirs = *copy->Turrets()[0];
  EXPECT_FALSE(mine.GetNetworkId().IsNull());
  EXPECT_EQ(theirs.GetNetworkId(), mine.GetNetworkId());
  EXPECT_TRUE(mine.IsLocal());
  EXPECT_FALSE(theirs.IsLocal());

  // Nothing changed: no turret update goes out; the lock and the aim do.
  const int updates = owner.SentCount(NMTUpdateTurret), positions = owner.SentCount(NMTUpdatePositionTurret);
  owner.SendUpdates(100);
  EXPECT_EQ(owner.SentCount(NMTUpdateTurret), updates);
  EXPECT_EQ(owner.SentCount(NMTUpdatePositionTurret), positions);
  mine.locked = true;
  mine.yRotWanted = 0.5f;
  owner.SendUpdates(200);
  EXPECT_EQ(owner.SentCount(NMTUpdateTurret), updates + 1);
  EXPECT_EQ(owner.SentCount(NMTUpdatePositionTurret), positions + 1);
  client.ProcessIncoming();
  EXPECT_TRUE(theirs.locked);
  EXPECT_FLOAT_EQ(theirs.yRotWanted, 0.5f);

  // The client's copy changed by hand is not sent back: only local turrets send.
  theirs.locked = false;
  client.SendUpdates(300);
  EXPECT_EQ(client.SentCount(NMTUpdateTurret), 0);
}

}  // namespace
}  // namespace world_test
