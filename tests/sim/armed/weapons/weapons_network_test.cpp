// The weapons state in the weapons message (179) carried by the fully armed entity's update (95):
// the declared formats, sending and the two ways of receiving (replaced as sent, merged by
// identity for a local gunner), names found only in the banks, and the two error estimates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/armed/save_magazine_config.hpp"

namespace {

class StateManager : public INetworkManager {
public:
  explicit StateManager(int state) : state_(state) {}
  int GetClientState() const override { return state_; }
  // The session's objects: those the test announces by their network ids.
  Entity* FindNetworkObject(const NetworkId& id) const override {
    for (Entity* e : known) {
      if (e->GetNetworkId().creator == id.creator && e->GetNetworkId().id == id.id) return e;
    }
    return nullptr;
  }
  std::vector<Entity*> known;

private:
  int state_;
};

Ref<NetworkMessage> MagazineEntry(int creator, int id, int ammo, const char* type = "SaveMag") {
  Ref<NetworkMessageMagazine> m(new NetworkMessageMagazine());
  m->type = RStringCT(type);
  m->creator = creator;
  m->id = id;
  m->ammo = ammo;
  return Ref<NetworkMessage>(m.GetRef());
}

class WeaponsNetworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterArmedMessages();
    VehicleTypes().Clear();
    const std::string gun =
        "class CfgWeapons { class SaveGun { scope = 2; displayName = \"\"; model = \"\"; type = 1;"
        " muzzles[] = {\"this\"}; magazines[] = {\"SaveMag\"}; modes[] = {\"this\"}; primary = 10;"
        " showToPlayer = 1; }; };";
    std::string magazines = armed_test::kSaveMagazineConfig;
    // A second class of the same keys, which the gun's muzzle does not take.
    const size_t body = magazines.find("class SaveMag");
    const size_t end = magazines.rfind("};");
    std::string other = magazines.substr(body, end - body);
    other.replace(0, std::string("class SaveMag").size(), "class OtherMag");
    magazines.insert(end, other);
    ASSERT_EQ(config_test::ParseText(MainConfig(), magazines + gun), 0);
    previous_ = SetNetworkManager(&loaded_);
  }
  void TearDown() override {
    SetNetworkManager(previous_);
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // A gun with two magazines of its own type, the second (7 rounds) loaded.
  void Arm(WeaponsState& state) {
    ASSERT_GE(state.AddMagazineByName(nullptr, "SaveMag"), 0);
    ASSERT_GE(state.AddMagazineByName(nullptr, "SaveMag"), 0);
    state.magazines[1]->SetAmmo(7);
    ASSERT_EQ(state.AddWeaponByName(nullptr, "SaveGun", false, false), 0);
    state.magazineSlots[0].magazine = state.magazines[1];
    state.currentWeapon = 0;
  }
  // The owner's update of an entity holding `state`, as bytes through the session's codec and
  // read back.
  static Ref<NetworkMessageUpdateVehicleAIFull> OverTheWire(EntityAIFull& owner) {
    NetworkMessageUpdateVehicleAIFull sent;
    MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
    EXPECT_EQ(owner.TransferMsg(sending), TMOK);
    const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    EXPECT_TRUE(back);
    return Ref<NetworkMessageUpdateVehicleAIFull>(dynamic_cast<NetworkMessageUpdateVehicleAIFull*>(back.GetRef()));
  }
  static int Apply(WeaponsState& state, NetworkMessage& weapons, const Entity* gunner) {
    MessageTransferContext receiving(&weapons, NMCUpdateGeneric, false);
    return state.TransferMsg(receiving, nullptr, gunner);
  }

  StateManager loaded_{10};
  INetworkManager* previous_ = nullptr;
  test_support::RecordingFrameFunctions log_;
};

struct ItemRow {
  const char* name;
  int type;
  int compression;
  int defaultInt;
  int errorKind;
  float weight;
};

void ExpectItems(const NetworkMessageFormatBase& format, int first, const std::vector<ItemRow>& rows) {
  ASSERT_EQ(format.NItems(), first + static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); i++) {
    const int k = first + static_cast<int>(i);
    const NetworkMessageFormatItem& item = format.GetItem(k);
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(item.name.CStr(), rows[i].name);
    EXPECT_EQ(item.spec.type, rows[i].type);
    EXPECT_EQ(item.spec.compression, rows[i].compression);
    EXPECT_EQ(item.spec.defaultInt, rows[i].defaultInt);
    EXPECT_EQ(format.GetParams(k).errorKind, rows[i].errorKind);
    EXPECT_EQ(format.GetParams(k).errorCoefficient, rows[i].weight);
    EXPECT_GE(item.offset, 0);
  }
}

// Transcribed from the formats' tables: name, data type, compression, default (the nested type
// for nested items), error kind and weight.
TEST(ArmedMessageFormats, TheDeclaredItemsAreTheWireContract) {
  RegisterArmedMessages();
  ExpectItems(WeaponsMessageFormat(), 0,
              {{"initialUpdate", 0, 0, 0, 0, 0.0f},
               {"currentWeapon", 1, 2, 0, 1, 100.0f},
               {"weapons", 12, 2, 0, 1, 100.0f},
               {"magazines", 15, 0, 113, 6, 1.0f},
               {"magazineSlots", 10, 2, 0, 1, 100.0f},
               {"targetAimed", 3, 0, 0, 1, 100.0f},
               {"laserTargetOn", 0, 0, 0, 0, 0.0f},
               {"backpack", 17, 0, 0, 1, 100.0f}});
  NetworkMessageFormatBase entity;
  Entity::DeclareFormat(NMCUpdateGeneric, entity);
  const int base = entity.NItems();
  ExpectItems(VehicleAIUpdateFormat(), base,
              {{"pilotLight", 0, 0, 0, 1, 10.0f}, {"supply", 16, 0, 150, 2, 1.0f}, {"assembleTo", 17, 0, 0, 1, 100.0f}});
  ExpectItems(VehicleAIFullUpdateFormat(), base,
              {{"pilotLight", 0, 0, 0, 1, 10.0f},
               {"supply", 16, 0, 150, 2, 1.0f},
               {"assembleTo", 17, 0, 0, 1, 100.0f},
               {"fireTarget", 17, 0, 0, 1, 100.0f},
               {"weapons", 14, 0, 179, 2, 1.0f}});
  NetworkMessageFormatBase damage;
  Entity::DeclareFormat(NMCUpdateDamage, damage);
  ExpectItems(VehicleAIDamageFormat(), damage.NItems(), {{"isDead", 0, 0, 0, 1, 10000.0f}});
  EXPECT_EQ(EntityMessageClass(NMTUpdateDamageVehicleAI), NMCUpdateDamage);
  EXPECT_EQ(EntityMessageClass(NMTUpdateVehicleAIFull), NMCUpdateGeneric);
  EXPECT_EQ(EntityAIFull(nullptr).GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateVehicleAIFull);
  EXPECT_EQ(EntityAIFull(nullptr).GetNetworkMessageType(NMCUpdateDamage), NMTUpdateDamageVehicleAI);
}

TEST(ArmedDamageUpdate, TheDeathFlagTravelsAndWeighs10000) {
  RegisterArmedMessages();
  Ref<EntityAIFull> owner(new EntityAIFull(nullptr));
  owner->SetIsDead(true);
  NetworkMessageUpdateDamageVehicleAI sent;
  MessageTransferContext sending(&sent, NMCUpdateDamage, true);
  ASSERT_EQ(owner->TransferMsg(sending), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  Ref<EntityAIFull> replica(new EntityAIFull(nullptr));
  MessageTransferContext receiving(back.GetRef(), NMCUpdateDamage, false);
  ASSERT_EQ(replica->TransferMsg(receiving), TMOK);
  EXPECT_TRUE(replica->GetIsDead());
  NetworkMessageUpdateDamageVehicleAI alive;
  EXPECT_FLOAT_EQ(sent.CalculateError(alive), 10000.0f);
  EXPECT_FLOAT_EQ(owner->CalculateError(NMCUpdateDamage, alive, 0), 10000.0f);
}

TEST_F(WeaponsNetworkTest, AnUpdateCarriesTheWeaponsAndAReplicaWithoutLocalGunnerTakesThemAsSent) {
  Ref<EntityAIFull> owner(new EntityAIFull(nullptr));
  Arm(owner->GetWeapons());
  owner->SetPilotLight(true);
  const Ref<NetworkMessageUpdateVehicleAIFull> update = OverTheWire(*owner);
  ASSERT_TRUE(update);
  EXPECT_TRUE(update->pilotLight);
  const auto* weapons = dynamic_cast<NetworkMessageUpdateEntityAIWeapons*>(update->weapons.GetRef());
  ASSERT_NE(weapons, nullptr);
  ASSERT_EQ(weapons->weapons.Size(), 1);
  EXPECT_STREQ(weapons->weapons[0].CStr(), "SaveGun");
  ASSERT_EQ(weapons->magazines.Size(), 2);
  ASSERT_EQ(weapons->magazineSlots.Size(), 1);
  EXPECT_EQ(weapons->magazineSlots[0], 1);

  Ref<EntityAIFull> replica(new EntityAIFull(nullptr));
  MessageTransferContext receiving(update.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(replica->TransferMsg(receiving), TMOK);
  const WeaponsState& got = replica->GetWeapons();
  EXPECT_TRUE(replica->GetPilotLight());
  ASSERT_EQ(got.weapons.size(), 1u);
  ASSERT_EQ(got.magazines.size(), 2u);
  EXPECT_EQ(got.magazines[1]->GetAmmo(), 7);
  EXPECT_EQ(got.magazines[1]->id, owner->GetWeapons().magazines[1]->id);
  ASSERT_EQ(got.SlotCount(), 1);
  EXPECT_EQ(got.magazineSlots[0].magazine, got.magazines[1]);
  EXPECT_EQ(got.currentWeapon, 0);
  // Nothing the state holds differs from what was sent.
  EXPECT_EQ(got.CalculateError(*update->weapons), 0.0f);
}

TEST_F(WeaponsNetworkTest, ALocalGunnersLaterUpdateMergesByIdentityAndKeepsItsTimersAndSlots) {
  WeaponsState state;
  Arm(state);
  Ref<EntityAIFull> gunner(new EntityAIFull(nullptr));  // local: never announced by a peer
  Magazine* kept = state.magazines[1].GetRef();
  kept->reload = 0.4f;
  kept->reloadMagazine = 1.5f;
  state.magazineSlots[0].reloadState = 0.25f;

  // The owner's view: the loaded magazine fired 3 rounds, the slot names the other magazine,
  // a third magazine of an unknown class joins.
  NetworkMessageUpdateEntityAIWeapons message;
  message.currentWeapon = 0;
  message.weapons.Add(RStringCT("savegun"));  // names compare without case: no rebuild
  message.magazines.Add(MagazineEntry(state.magazines[1]->creator, state.magazines[1]->id, 4));
  message.magazines.Add(MagazineEntry(state.magazines[0]->creator, state.magazines[0]->id, 30));
  message.magazines.Add(MagazineEntry(9, 9, 5, "NoSuchMag"));
  message.magazineSlots.Add(1);
  const WeaponType* weaponBefore = state.weapons[0].GetRef();
  const int typesBefore = MagazineTypes().Size();
  ASSERT_EQ(Apply(state, message, gunner), TMOK);
  ASSERT_EQ(state.magazines.size(), 3u);
  EXPECT_EQ(state.magazines[0].GetRef(), kept);
  EXPECT_EQ(kept->GetAmmo(), 4);
  EXPECT_EQ(kept->reload, 0.4f);
  EXPECT_EQ(kept->reloadMagazine, 1.5f);
  EXPECT_FALSE(state.magazines[2]);  // found only, never made
  EXPECT_EQ(MagazineTypes().Size(), typesBefore);
  EXPECT_EQ(state.weapons[0].GetRef(), weaponBefore);
  // The local gunner's own slot assignment stays.
  EXPECT_EQ(state.magazineSlots[0].magazine.GetRef(), kept);
  EXPECT_EQ(state.magazineSlots[0].reloadState, 0.25f);
  // A negative count from the peer leaves the known magazine empty.
  NetworkMessageUpdateEntityAIWeapons negative = message;
  negative.magazines[0] = MagazineEntry(kept->creator, kept->id, -3);
  ASSERT_EQ(Apply(state, negative, gunner), TMOK);
  EXPECT_EQ(state.magazines[0].GetRef(), kept);
  EXPECT_EQ(kept->GetAmmo(), 0);

  // A receiver still loading the mission takes the list as sent, new magazines and slots.
  StateManager loading(7);
  SetNetworkManager(&loading);
  ASSERT_EQ(Apply(state, message, gunner), TMOK);
  SetNetworkManager(&loaded_);
  EXPECT_NE(state.magazines[0].GetRef(), kept);
  EXPECT_EQ(state.magazines[0]->GetAmmo(), 4);
  EXPECT_EQ(state.magazineSlots[0].magazine, state.magazines[1]);
  EXPECT_EQ(state.magazineSlots[0].reloadState, 0.0f);

  // A later update that no longer names the loaded magazine releases it from the slot too.
  NetworkMessageUpdateEntityAIWeapons fewer;
  fewer.weapons.Add(RStringCT("SaveGun"));
  fewer.magazines.Add(MagazineEntry(state.magazines[0]->creator, state.magazines[0]->id, 4));
  fewer.magazineSlots.Add(0);
  ASSERT_EQ(Apply(state, fewer, gunner), TMOK);
  ASSERT_EQ(state.magazines.size(), 1u);
  EXPECT_FALSE(state.magazineSlots[0].magazine);
}

TEST_F(WeaponsNetworkTest, AMagazineNewToALocalGunnerIsMadeWithEachTimerAsSent) {
  WeaponsState state;
  Arm(state);
  Ref<EntityAIFull> gunner(new EntityAIFull(nullptr));
  NetworkMessageUpdateEntityAIWeapons message;
  message.weapons.Add(RStringCT("SaveGun"));
  message.magazines.Add(MagazineEntry(state.magazines[0]->creator, state.magazines[0]->id, 30));
  Ref<NetworkMessage> fresh = MagazineEntry(9, 9, 5);
  auto* entry = static_cast<NetworkMessageMagazine*>(fresh.GetRef());
  // Distinct values, so that a field read into another shows.
  entry->reload = 0.25f, entry->reloadDuration = 1.75f, entry->reloadMagazine = 2.5f;
  entry->reloadMagazineTotal = 4.0f, entry->burstLeft = 2;
  message.magazines.Add(fresh);
  message.magazineSlots.Add(0);
  ASSERT_EQ(Apply(state, message, gunner), TMOK);
  ASSERT_EQ(state.magazines.size(), 2u);
  const Magazine* made = state.magazines[1].GetRef();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->creator, 9);
  EXPECT_EQ(made->id, 9);
  EXPECT_EQ(made->GetAmmo(), 5);
  EXPECT_EQ(made->reload, 0.25f);
  EXPECT_EQ(made->reloadDuration, 1.75f);
  EXPECT_EQ(made->reloadMagazine, 2.5f);
  EXPECT_EQ(made->reloadMagazineTotal, 4.0f);
  EXPECT_EQ(made->burstLeft, 2);
}

TEST_F(WeaponsNetworkTest, SlotEntriesOutOfRangeOrForAnotherMuzzleLeaveTheSlotEmpty) {
  ASSERT_TRUE(MagazineTypes().New("OtherMag"));
  struct Case {
    int entry;
    const char* type;
    bool reported;
  } cases[] = {{-1, "SaveMag", false}, {5, "SaveMag", false}, {0, "OtherMag", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    WeaponsState state;
    Arm(state);
    NetworkMessageUpdateEntityAIWeapons message;
    message.weapons.Add(RStringCT("SaveGun"));
    message.magazines.Add(MagazineEntry(1, 1, 3, c.type));
    message.magazineSlots.Add(c.entry);
    log_.Clear();
    ASSERT_EQ(Apply(state, message, nullptr), TMOK);
    EXPECT_FALSE(state.magazineSlots[0].magazine);
    EXPECT_EQ(log_.AnyContains("Cannot use magazine OtherMag in muzzle"), c.reported);
  }
}

TEST_F(WeaponsNetworkTest, TheCarriedBagTravelsByItsIdAndGoesWithTheReplica) {
  Ref<EntityAIType> bagType(new EntityAIType("bag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> owner(new EntityAIFull(nullptr)), bag(new EntityAIFull(bagType.GetRef()));
  Ref<EntityAIFull> replica(new EntityAIFull(nullptr));
  bag->SetNetworkId(NetworkId{2, 7});
  owner->GetWeapons().backpack = bag.GetRef();
  const Ref<NetworkMessageUpdateVehicleAIFull> update = OverTheWire(*owner);
  ASSERT_TRUE(update);
  auto* weapons = dynamic_cast<NetworkMessageUpdateEntityAIWeapons*>(update->weapons.GetRef());
  ASSERT_NE(weapons, nullptr);
  EXPECT_EQ(weapons->backpack, (NetworkIdField{2, 7}));
  EXPECT_EQ(owner->GetWeapons().CalculateError(*weapons), 0.0f);

  // Unknown here: no bag. Known: the replica carries it, and it hangs from nothing else.
  ASSERT_EQ(Apply(replica->GetWeapons(), *weapons, nullptr), TMOK);
  EXPECT_TRUE(replica->GetWeapons().backpack.IsNull());
  loaded_.known.push_back(bag.GetRef());
  Ref<EntityAIFull> post(new EntityAIFull(nullptr));
  bag->AttachTo(post.GetRef());
  MessageTransferContext receiving(update.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(replica->TransferMsg(receiving), TMOK);
  EXPECT_EQ(replica->GetWeapons().backpack.GetRef(), bag.GetRef());
  EXPECT_EQ(bag->GetContainer(), replica.GetRef());
  EXPECT_FALSE(bag->IsAttached());
  EXPECT_EQ(replica->GetWeapons().CalculateError(*weapons), 0.0f);

  // An update naming something that is no bag (another soldier, or the replica itself) leaves
  // the carried bag as it is, and nothing is hung in the replica.
  Ref<EntityAIFull> soldier(new EntityAIFull(nullptr));
  soldier->SetNetworkId(NetworkId{2, 8});
  replica->SetNetworkId(NetworkId{2, 9});
  loaded_.known.push_back(soldier.GetRef());
  loaded_.known.push_back(replica.GetRef());
  for (const NetworkIdField named : {NetworkIdField{2, 8}, NetworkIdField{2, 9}}) {
    NetworkMessageUpdateEntityAIWeapons forged = *weapons;
    forged.backpack = named;
    MessageTransferContext forgedReceipt(&forged, NMCUpdateGeneric, false);
    ASSERT_EQ(replica->GetWeapons().TransferMsg(forgedReceipt, replica.GetRef(), nullptr), TMOK);
    EXPECT_EQ(replica->GetWeapons().backpack.GetRef(), bag.GetRef());
    EXPECT_EQ(soldier->GetContainer(), nullptr);
    EXPECT_EQ(replica->GetContainer(), nullptr);
  }
  EXPECT_TRUE(log_.AnyContains("is no backpack"));
  loaded_.known.pop_back();
  loaded_.known.pop_back();

  // A bag dropped since weighs 100; a bag without a network id is logged and sent as none.
  owner->GetWeapons().backpack = nullptr;
  EXPECT_FLOAT_EQ(owner->GetWeapons().CalculateError(*weapons), 100.0f);
  owner->GetWeapons().backpack = post.GetRef();
  EXPECT_FLOAT_EQ(owner->GetWeapons().CalculateError(*weapons), 100.0f);
  NetworkMessageUpdateEntityAIWeapons unnamed;
  MessageTransferContext sending(&unnamed, NMCUpdateGeneric, true);
  ASSERT_EQ(owner->GetWeapons().TransferMsg(sending, owner, nullptr), TMOK);
  EXPECT_EQ(unnamed.backpack, NetworkIdField());
  EXPECT_TRUE(log_.AnyContains("Ref to nonnetwork object"));
  // A message without a bag takes the replica's away; another class is no bag either.
  ASSERT_EQ(Apply(replica->GetWeapons(), unnamed, nullptr), TMOK);
  EXPECT_TRUE(replica->GetWeapons().backpack.IsNull());
  loaded_.known.clear();
}

TEST_F(WeaponsNetworkTest, ASuppliersAmountsReservationAndHeldWeaponReachItsReplica) {
  Ref<EntityAIType> truckType(new EntityAIType("fuelTruck"));
  truckType->_transportFuel = 1000.0f;
  Ref<EntityAIFull> truck(new EntityAIFull(truckType.GetRef()));
  Ref<EntityAIFull> car(new EntityAIFull(nullptr)), gun(new EntityAIFull(nullptr));
  car->SetNetworkId(NetworkId{2, 9});
  gun->SetNetworkId(NetworkId{2, 11});
  loaded_.known = {car.GetRef(), gun.GetRef()};
  ASSERT_NE(truck->GetSupply(), nullptr);
  truck->GetSupply()->fuel = 640.0f;
  truck->GetSupply()->Reserve(car.GetRef());
  Ref<EntityAIFull> bag(new EntityAIFull(nullptr));
  const Ref<NetworkMessageUpdateVehicleAIFull> plain = OverTheWire(*bag);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->supply.IsNull());
  EXPECT_EQ(plain->assembleTo, NetworkIdField());

  const Ref<NetworkMessageUpdateVehicleAIFull> update = OverTheWire(*truck);
  ASSERT_TRUE(update);
  const auto* supply = dynamic_cast<const NetworkMessageUpdateSupply*>(update->supply.GetRef());
  ASSERT_NE(supply, nullptr);
  EXPECT_FLOAT_EQ(supply->fuelCargo, 640.0f);
  EXPECT_EQ(supply->alloc, (NetworkIdField{2, 9}));
  EXPECT_EQ(truck->CalculateError(NMCUpdateGeneric, *update, 0), 0.0f);

  // The replica takes the amounts and the reservation; an update without a supply takes it
  // away, and the next one makes it anew.
  Ref<EntityAIFull> replica(new EntityAIFull(truckType.GetRef(), nullptr, false));
  MessageTransferContext receiving(update.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(replica->TransferMsg(receiving), TMOK);
  EXPECT_FLOAT_EQ(replica->GetSupply()->fuel, 640.0f);
  EXPECT_EQ(replica->GetSupply()->GetReserved(), car.GetRef());
  MessageTransferContext withoutSupply(plain.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(replica->TransferMsg(withoutSupply), TMOK);
  EXPECT_EQ(replica->GetSupply(), nullptr);
  ASSERT_EQ(replica->TransferMsg(receiving), TMOK);
  ASSERT_NE(replica->GetSupply(), nullptr);
  EXPECT_FLOAT_EQ(replica->GetSupply()->fuel, 640.0f);

  // Errors: a thousandth of the amounts, 100 for another reservation or another held weapon.
  truck->GetSupply()->fuel = 600.0f;
  EXPECT_FLOAT_EQ(truck->CalculateError(NMCUpdateGeneric, *update, 0), 0.04f);
  truck->GetSupply()->Reserve(nullptr);
  EXPECT_FLOAT_EQ(truck->CalculateError(NMCUpdateGeneric, *update, 0), 100.04f);
  NetworkMessageUpdateVehicleAIFull held = *update;
  held.assembleTo = NetworkIdField{2, 11};
  EXPECT_FLOAT_EQ(update->CalculateError(held), 100.0f);

  // The held weapon: sent by id, taken in by the replica, out of the world and its place.
  MessageTransferContext receivingHeld(&held, NMCUpdateGeneric, false);
  gun->HoldPositionLock();
  ASSERT_EQ(replica->TransferMsg(receivingHeld), TMOK);
  EXPECT_EQ(replica->GetAssembledWeapon(), gun.GetRef());
  EXPECT_EQ(gun->GetContainer(), replica.GetRef());
  EXPECT_FALSE(gun->HoldsPositionLock());
  const Ref<NetworkMessageUpdateVehicleAIFull> back = OverTheWire(*replica);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->assembleTo, (NetworkIdField{2, 11}));
  EXPECT_EQ(replica->CalculateError(NMCUpdateGeneric, held, 0), 0.0f);
  ASSERT_EQ(replica->TransferMsg(withoutSupply), TMOK);
  EXPECT_EQ(replica->GetAssembledWeapon(), nullptr);
  loaded_.known.clear();
}

TEST_F(WeaponsNetworkTest, ErrorEstimatesWeighMagazinesAndLists) {
  WeaponsState state;
  Arm(state);
  Ref<EntityAIFull> owner(new EntityAIFull(nullptr));
  NetworkMessageUpdateEntityAIWeapons sent;
  MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
  ASSERT_EQ(state.TransferMsg(sending, owner, nullptr), TMOK);
  EXPECT_EQ(state.CalculateError(sent), 0.0f);
  // 30 rounds less in one magazine.
  state.magazines[0]->SetAmmo(0);
  EXPECT_FLOAT_EQ(state.CalculateError(sent), 3.0f);
  // The aimed value does not count against the state.
  state.targetAimed = 0.7f;
  EXPECT_FLOAT_EQ(state.CalculateError(sent), 3.0f);
  // Another slot assignment and another current weapon add 100 each.
  state.magazineSlots[0].magazine = state.magazines[0];
  state.currentWeapon = -1;
  EXPECT_FLOAT_EQ(state.CalculateError(sent), 203.0f);
  // Back as sent; then a slot entry at or past the list's end always mismatches, and -1 names
  // no magazine: a loaded slot differs, an empty one does not.
  state.magazines[0]->SetAmmo(30);
  state.currentWeapon = sent.currentWeapon;
  state.magazineSlots[0].magazine = state.magazines[1];
  ASSERT_EQ(state.CalculateError(sent), 0.0f);
  const struct {
    int entry, holds;  // the message's entry, the index of the magazine the slot holds (-1 none)
    float error;
  } slots[] = {{2, 1, 100.0f}, {5, 1, 100.0f}, {-1, 1, 100.0f}, {-1, -1, 0.0f},
               {1, 1, 0.0f},   {0, 0, 0.0f},   {0, 1, 100.0f}, {0, -1, 100.0f}};
  for (const auto& c : slots) {
    sent.magazineSlots[0] = c.entry;
    state.magazineSlots[0].magazine = c.holds >= 0 ? state.magazines[static_cast<size_t>(c.holds)] : Ref<Magazine>();
    EXPECT_FLOAT_EQ(state.CalculateError(sent), c.error) << c.entry << " " << c.holds;
  }

  // Message against message: counts off by 3 and 5 at equal identities; two swapped.
  AutoArray<Ref<NetworkMessage>> a, b, swapped;
  a.Add(MagazineEntry(1, 1, 10));
  a.Add(MagazineEntry(1, 2, 20));
  b.Add(MagazineEntry(1, 1, 13));
  b.Add(MagazineEntry(1, 2, 15));
  swapped.Add(a[1]);
  swapped.Add(a[0]);
  EXPECT_FLOAT_EQ(MagazineListError(a, b), 0.8f);
  EXPECT_FLOAT_EQ(MagazineListError(a, swapped), 100.0f);
  EXPECT_FLOAT_EQ(MagazineListError(AutoArray<Ref<NetworkMessage>>(), AutoArray<Ref<NetworkMessage>>()), 0.0f);
  AutoArray<RStringCT> names, other;
  EXPECT_EQ(NameListError(names, other), 0.0f);
  names.Add(RStringCT("Gun"));
  other.Add(RStringCT("GUN"));
  EXPECT_EQ(NameListError(names, other), 0.0f);
  other.Add(RStringCT("Launcher"));
  EXPECT_EQ(NameListError(names, other), 1.0f);

  // The message's own error counts the aimed value, which the state's leaves out.
  NetworkMessageUpdateEntityAIWeapons aimed;
  MessageTransferContext again(&aimed, NMCUpdateGeneric, true);
  ASSERT_EQ(state.TransferMsg(again, owner, nullptr), TMOK);
  NetworkMessageUpdateEntityAIWeapons unaimed;
  MessageTransferContext third(&unaimed, NMCUpdateGeneric, true);
  state.targetAimed = 0.0f;
  ASSERT_EQ(state.TransferMsg(third, owner, nullptr), TMOK);
  EXPECT_FLOAT_EQ(aimed.CalculateError(unaimed), 100.0f);

  // The fully armed entity's update: a fire target differing alone weighs 100 above the base.
  NetworkMessageUpdateVehicleAIFull u1, u2;
  u1.weapons = new NetworkMessageUpdateEntityAIWeapons();
  u2.weapons = new NetworkMessageUpdateEntityAIWeapons();
  u2.fireTarget = NetworkIdField{2, 5};
  EXPECT_FLOAT_EQ(u1.CalculateError(u2), 100.0f);
  u2.pilotLight = true;
  EXPECT_FLOAT_EQ(u1.CalculateError(u2), 110.0f);
}

}  // namespace

namespace {

// The view as the weapons receipt tells it: the player's weapon display and the equipment shown.
class NoticedView : public ArmedViewServices {
public:
  const Entity* PlayerPerson() const override { return player; }
  void PlayerWeaponsChanged() override { reselects++; }
  void EquipmentChanged(const Entity* entity) override { changed.push_back(entity); }
  const Entity* player = nullptr;
  int reselects = 0;
  std::vector<const Entity*> changed;
};

}  // namespace

TEST_F(WeaponsNetworkTest, AReceiptTellsTheDisplaysAndThePlayerWithoutAWeaponSelects) {
  NoticedView view;
  ArmedViewServices* before = SetArmedViewServices(&view);
  Ref<EntityAIFull> player(new EntityAIFull(nullptr));
  Ref<EntityAIFull> other(new EntityAIFull(nullptr));
  view.player = player.GetRef();
  NetworkMessageUpdateEntityAIWeapons none;
  none.currentWeapon = -1;
  const struct {
    const char* what;
    EntityAIFull* owner;
    const Entity* gunner;
    int current;
    int reselects;
  } cases[] = {
      {"the player's own weapons, none selected", player.GetRef(), player.GetRef(), -1, 1},
      {"a slot selected", player.GetRef(), player.GetRef(), 0, 0},
      {"another gunner", player.GetRef(), other.GetRef(), -1, 0},
      {"another entity's weapons", other.GetRef(), player.GetRef(), -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.reselects = 0;
    view.changed.clear();
    none.currentWeapon = c.current;
    MessageTransferContext receiving(&none, NMCUpdateGeneric, false);
    ASSERT_EQ(c.owner->GetWeapons().TransferMsg(receiving, c.owner, c.gunner), TMOK);
    EXPECT_EQ(view.reselects, c.reselects);
    ASSERT_EQ(view.changed.size(), 1u);
    EXPECT_EQ(view.changed[0], c.owner);
  }
  SetArmedViewServices(before);
}
