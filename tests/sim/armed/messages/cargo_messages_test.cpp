// A container's cargo changes told to the session (40-45, 264-266): the owner's crate sends each
// added and removed weapon, magazine and backpack, and each clear; a copy kept elsewhere applies them, read back from
// bytes, only from the crate's owner; unknown names are refused, never made; a backpack change
// must name a backpack.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/cargo_messages.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Plays both ends of the cargo traffic in one process. As the installed network manager it keeps
// each outgoing message as encoded bytes; as the object finder handed to ReceiveCargoMessage it
// resolves ids and says which machine the message came from. The fixture installs it and fills
// crate {2, 1}, and Replay decodes recorded bytes and applies them. A test becomes the receiving
// machine by putting a non-local entity under the crate's id in the finder before it replays.
class CargoMachine : public INetworkManager, public NetworkObjectFinder {
public:
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  int SenderCreator() const override { return sender; }
  // Encoding at once fixes the message's content at the moment of the call, so later changes to
  // the crate cannot alter the record.
  void SendObjectRequest(const NetworkMessage& message) override { sent.push_back(EncodeEntityMessage(message)); }
  // Holds plain pointers without ownership: a test that swaps an entity must keep the new one
  // referenced elsewhere and replace its entry here.
  std::map<std::pair<int, int>, Entity*> known;
  // Equals the creator half of the crate's id {2, 1}, so messages count as the owner's until a
  // test changes it.
  int sender = 2;
  std::vector<std::vector<uint8_t>> sent;
};

class CargoMessages : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterCargoMessages();
    previous_ = SetNetworkManager(&machine_);
    crateType_ = new EntityAIType("CargoCrate");
    // The tests stay within these limits, holding at most 2 weapons, 2 magazines and 1 backpack at
    // a time.
    crateType_->_transportMaxWeapons = 5;
    crateType_->_transportMaxMagazines = 5;
    crateType_->_transportMaxBackpacks = 2;
    crate_ = new EntityAIFull(crateType_.GetRef());
    crate_->SetNetworkId(NetworkId{2, 1});
    machine_.known[{2, 1}] = crate_.GetRef();
    clip_ = MagazineTypes().New("CargoClip");
    clip_->count = 30;
    rifle_ = WeaponTypes().New("CargoRifle");
  }
  void TearDown() override {
    // Restored first, because machine_ dies with the fixture and must not stay installed.
    SetNetworkManager(previous_);
    crate_.Free();
    rifle_.Free();
    clip_.Free();
    // The banks outlive the fixture, so clearing them keeps CargoRifle and CargoClip out of the
    // next test.
    WeaponTypes().Clear();
    MagazineTypes().Clear();
  }
  std::vector<Ref<NetworkMessage>> Sent() const {
    std::vector<Ref<NetworkMessage>> out;
    // A message that fails to decode stays in the list as a null reference, so positions still
    // match the sends.
    for (const std::vector<uint8_t>& bytes : machine_.sent) out.push_back(DecodeEntityMessage(bytes.data(), bytes.size()));
    return out;
  }
  // Sends the crate's messages through the copy's receipt; the results.
  std::vector<bool> Replay(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<bool> results;
    for (const std::vector<uint8_t>& bytes : messages) {
      Ref<NetworkMessage> m = DecodeEntityMessage(bytes.data(), bytes.size());
      // False covers both bytes that do not decode and a message that was refused.
      results.push_back(m && ReceiveCargoMessage(*m, machine_));
    }
    return results;
  }

  CargoMachine machine_;
  INetworkManager* previous_ = nullptr;
  Ref<EntityAIType> crateType_;
  Ref<EntityAIFull> crate_;
  Ref<MagazineType> clip_;
  Ref<WeaponType> rifle_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(CargoMessages, TheOwnersChangesReachTheCopyInOrderAndOnlyFromTheOwner) {
  Ref<EntityAIType> bagType(new EntityAIType("CargoBag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  bag->SetNetworkId(NetworkId{2, 9});
  // The backpack messages name the bag by network id, so the replay needs this entry to find it; a
  // weapon travels by class name instead.
  machine_.known[{2, 9}] = bag.GetRef();

  crate_->AddWeaponCargo(rifle_.GetRef(), 1, false);
  Ref<Magazine> half(new Magazine(clip_.GetRef()));
  // 12 rounds against the clip's full 30 tells two magazines of the same class apart.
  half->SetAmmo(12);
  crate_->AddMagazineToCargo(half.GetRef(), false);
  crate_->AddMagazineCargo(clip_.GetRef(), 1, false);
  crate_->AddBackpackToCargo(bag.GetRef(), false, nullptr);
  crate_->RemoveMagazineCargo(half.GetRef());
  crate_->RemoveWeaponCargo(rifle_.GetRef());
  crate_->RemoveBackpackCargo(bag.GetRef());
  const std::vector<Ref<NetworkMessage>> sent = Sent();
  std::vector<int> types;
  for (const Ref<NetworkMessage>& m : sent) types.push_back(m ? m->GetNetworkMessageType() : -1);
  // One message per call, in call order: 40 weapon added, 42 for each magazine, 43 backpack added,
  // 45 magazine removed, 41 weapon removed, 44 backpack removed.
  ASSERT_EQ(types, (std::vector<int>{40, 42, 42, 43, 45, 41, 44}));
  auto* removed = dynamic_cast<NetworkMessageRemoveMagazineCargo*>(sent[4].GetRef());
  ASSERT_NE(removed, nullptr);
  EXPECT_STREQ(removed->type.CStr(), "CargoClip");
  EXPECT_EQ(removed->ammo, 12);

  // The copy: kept by machine 2, not here. It replays the first four, then the removals.
  const std::vector<std::vector<uint8_t>> messages = machine_.sent;
  // This drops the fixture's reference to the owner's crate, so the finder's entry has to be
  // repointed before anything is replayed.
  crate_ = new EntityAIFull(crateType_.GetRef());
  crate_->SetNetworkId(NetworkId{2, 1});
  crate_->SetLocal(false);
  machine_.known[{2, 1}] = crate_.GetRef();
  machine_.sent.clear();
  machine_.sender = 4;
  EXPECT_EQ(Replay({messages[0]}), std::vector<bool>{false}) << "not from the crate's owner";
  EXPECT_TRUE(crate_->GetWeaponCargo().empty());
  machine_.sender = 2;
  // The first four messages are the additions 40, 42, 42 and 43, which leave one rifle, magazines
  // of 12 and 30 rounds, and the bag.
  EXPECT_EQ(Replay({messages.begin(), messages.begin() + 4}), (std::vector<bool>{true, true, true, true}));
  ASSERT_EQ(crate_->GetWeaponCargo().size(), 1u);
  ASSERT_EQ(crate_->GetMagazineCargo().size(), 2u);
  EXPECT_EQ(crate_->GetMagazineCargo()[0]->GetAmmo(), 12);
  EXPECT_EQ(crate_->GetMagazineCargo()[1]->GetAmmo(), 30);
  ASSERT_EQ(crate_->GetBackpackCargo().size(), 1u);
  EXPECT_EQ(Replay({messages[3]}), std::vector<bool>{false}) << "a bag is held once";
  EXPECT_EQ(Replay({messages.begin() + 4, messages.end()}), (std::vector<bool>{true, true, true}));
  ASSERT_EQ(crate_->GetMagazineCargo().size(), 1u);
  // The removal carried 12 rounds, so the partly used magazine went and the full one stayed.
  EXPECT_EQ(crate_->GetMagazineCargo()[0]->GetAmmo(), 30);
  EXPECT_TRUE(crate_->GetWeaponCargo().empty());
  EXPECT_TRUE(crate_->GetBackpackCargo().empty());
  EXPECT_TRUE(machine_.sent.empty()) << "a copy tells nobody";

  // The owner's own crate takes no change from outside.
  crate_->SetLocal(true);
  // The sender is still 2 and this same message was accepted above, so only the local flag can
  // cause the refusal.
  EXPECT_EQ(Replay({messages[0]}), std::vector<bool>{false});
}

TEST_F(CargoMessages, AClearEmptiesThatKindHereAndOnTheCopy) {
  crate_->AddWeaponCargo(rifle_.GetRef(), 2, false);
  crate_->AddMagazineCargo(clip_.GetRef(), 2, false);
  // Drops the messages of the two additions, leaving the clear as the only one recorded.
  machine_.sent.clear();
  crate_->ClearCargoGlobal(EntityAI::kCargoWeapons);
  EXPECT_TRUE(crate_->GetWeaponCargo().empty());
  EXPECT_EQ(crate_->GetMagazineCargo().size(), 2u);
  ASSERT_EQ(machine_.sent.size(), 1u);
  const std::vector<std::vector<uint8_t>> clear = machine_.sent;
  Ref<NetworkMessage> sent = DecodeEntityMessage(clear[0].data(), clear[0].size());
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->GetNetworkMessageType(), NMTClearWeaponCargo);

  Ref<EntityAIFull> copy(new EntityAIFull(crateType_.GetRef()));
  copy->SetNetworkId(NetworkId{2, 1});
  copy->SetLocal(false);
  copy->AddWeaponCargo(rifle_.GetRef(), 2, true);
  // One magazine here against the owner's two: finding exactly one afterwards shows that the
  // copy's own magazines were left alone.
  copy->AddMagazineCargo(clip_.GetRef(), 1, true);
  // The owner's crate is still alive under the same id; without this the clear would reach that
  // local crate and not the copy.
  machine_.known[{2, 1}] = copy.GetRef();
  machine_.sent.clear();
  EXPECT_EQ(Replay(clear), std::vector<bool>{true});
  EXPECT_TRUE(copy->GetWeaponCargo().empty());
  EXPECT_EQ(copy->GetMagazineCargo().size(), 1u);
  EXPECT_TRUE(machine_.sent.empty());
}

TEST_F(CargoMessages, UnknownNamesAndThingsThatAreNoBagChangeNothing) {
  // A local crate refuses outside changes anyway, which would hide whether the names were checked.
  crate_->SetLocal(false);
  NetworkMessageWeaponCargo weapon(NMTAddWeaponCargo);
  weapon.vehicle = NetworkIdField{2, 1};
  weapon.weapon = RStringCT("NoSuchRifle");
  EXPECT_FALSE(ReceiveCargoMessage(weapon, machine_));
  // The refusal alone would not show that the bank gained no entry for the name.
  EXPECT_EQ(WeaponTypes().Peek("NoSuchRifle"), nullptr);
  NetworkMessageRemoveMagazineCargo magazine;
  magazine.vehicle = weapon.vehicle;
  magazine.type = RStringCT("NoSuchClip");
  EXPECT_FALSE(ReceiveCargoMessage(magazine, machine_));
  EXPECT_EQ(MagazineTypes().Peek("NoSuchClip"), nullptr);
  NetworkMessageAddMagazineCargo none;
  none.vehicle = weapon.vehicle;
  EXPECT_FALSE(ReceiveCargoMessage(none, machine_)) << "no magazine record";
  // The crate itself named as the bag would make it hold itself.
  NetworkMessageBackpackCargo self(NMTAddBackpackCargo);
  self.vehicle = weapon.vehicle;
  // The id resolves through the finder, so the refusal cannot come from a missing object; the
  // crate's type was never marked as a backpack.
  self.backpack = weapon.vehicle;
  EXPECT_FALSE(ReceiveCargoMessage(self, machine_));
  EXPECT_TRUE(crate_->GetWeaponCargo().empty());
  EXPECT_TRUE(crate_->GetMagazineCargo().empty());
  EXPECT_TRUE(crate_->GetBackpackCargo().empty());
}

// The byte form written out by hand: type and time, the crate's id as two 32-bit words, the
// class name after its 16-bit length, the rounds as a 32-bit integer.
TEST_F(CargoMessages, HandWrittenBytesOfAMagazineRemovalDecode) {
  std::vector<uint8_t> bytes;
  // Appends raw memory, so the numbers go in with the host's byte order and no padding between
  // fields.
  const auto put = [&bytes](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  // Message type, time 0, then creator 2 and id 1: 16 bytes.
  const int32_t head[] = {NMTRemoveMagazineCargo, 0, 2, 1};
  const uint16_t length = 9;
  const int32_t ammo = 7;
  put(head, sizeof(head));
  put(&length, 2);
  // Nine characters without the terminating zero, matching the length written before them.
  put("CargoClip", 9);
  put(&ammo, sizeof(ammo));
  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* removal = dynamic_cast<NetworkMessageRemoveMagazineCargo*>(decoded.GetRef());
  ASSERT_NE(removal, nullptr);
  EXPECT_EQ(removal->vehicle, (NetworkIdField{2, 1}));
  EXPECT_STREQ(removal->type.CStr(), "CargoClip");
  EXPECT_EQ(removal->ammo, 7);
  // The whole message is 16 + 2 + 9 + 4 = 31 bytes; with 30 the rounds are cut short, and decoding
  // must give null, not a partly filled message.
  EXPECT_EQ(DecodeEntityMessage(bytes.data(), bytes.size() - 1).GetRef(), nullptr);
}

}  // namespace
