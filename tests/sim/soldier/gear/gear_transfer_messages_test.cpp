// Gear handed between a soldier and a container kept by different machines (154-162), read back
// from bytes: a request is served by the container's machine from its cargo and answered to the
// soldier's; the hand-over arms the soldier; what he cannot take goes back; requests from a
// machine that does not own the soldier, hand-overs from one that does not own the container,
// unknown names and unknown objects change nothing; a return is taken only when it answers a
// hand-over or the sender has a soldier at the container.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/soldier/gear/gear_transfer_receipt.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/soldier/gear_fixture.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// The receiving machine: the objects it knows, the sender, and what it sends.
class GearMachine : public INetworkManager, public NetworkObjectFinder {
public:
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  Entity* FindNetworkObject(const NetworkId& id) const override { return FindObject(id); }
  int SenderCreator() const override { return sender; }
  void SenderObjects(std::vector<Entity*>& out) const override {
    for (const auto& [key, entity] : known) {
      if (key.first == sender) out.push_back(entity);
    }
  }
  void SendObjectRequest(const NetworkMessage& message) override {
    sent.push_back(EncodeEntityMessage(message));
  }
  std::map<std::pair<int, int>, Entity*> known;
  int sender = 3;
  std::vector<std::vector<uint8_t>> sent;
};

class GearTransferMessages : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    RegisterGearTransferMessages();
    type_->_weaponSlots = 0x1 | 0x2 | 0x4 | 0xC00 | 0x80;
    previous_ = SetNetworkManager(&machine_);
    clip_ = MagazineTypes().New("GearClip");
    clip_->type = 0x100;
    rifle_ = WeaponTypes().New("GearRifle");
    rifle_->type = 1;
    Ref<MuzzleType> muzzle(new MuzzleType("GearRifle"));
    muzzle->magazines.Add(clip_);
    muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("Single")));
    rifle_->muzzles.Add(muzzle);
    box_ = new Soldier(type_.GetRef(), 0);
    // The box is this machine's (2), the soldier another's (3).
    box_->SetNetworkId(NetworkId{2, 1});
    man_->SetNetworkId(NetworkId{3, 1});
    man_->SetLocal(false);
    machine_.known[{2, 1}] = box_.GetRef();
    machine_.known[{3, 1}] = man_.GetRef();
  }
  void TearDown() override {
    ClearPendingGearHandOvers();
    SetNetworkManager(previous_);
    box_.Free();
    rifle_.Free();
    clip_.Free();
    WeaponTypes().Clear();
    MagazineTypes().Clear();
    SoldierFixture::TearDown();
  }
  bool Receive(const NetworkMessage& message) {
    const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    return back && ReceiveGearTransfer(*back, machine_);
  }
  std::vector<int> SentTypes() const {
    std::vector<int> types;
    for (const std::vector<uint8_t>& bytes : machine_.sent) {
      Ref<NetworkMessage> m = DecodeEntityMessage(bytes.data(), bytes.size());
      types.push_back(m ? m->GetNetworkMessageType() : -1);
    }
    return types;
  }
  Ref<NetworkMessage> LastSent() const {
    if (machine_.sent.empty()) return Ref<NetworkMessage>();
    return DecodeEntityMessage(machine_.sent.back().data(), machine_.sent.back().size());
  }
  int Held(const WeaponType* weapon) const {
    int n = 0;
    for (const Ref<WeaponType>& w : man_->GetWeapons().weapons) n += w.GetRef() == weapon;
    return n;
  }

  GearMachine machine_;
  INetworkManager* previous_ = nullptr;
  Ref<MagazineType> clip_;
  Ref<WeaponType> rifle_;
  Ref<Soldier> box_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(GearTransferMessages, TheContainersMachineServesARequestFromItsCargoAndHandsItOver) {
  box_->AddWeaponCargoGlobal(rifle_.GetRef(), 1);
  // The box's own cargo change is told to the session too.
  EXPECT_EQ(SentTypes(), std::vector<int>{40});
  machine_.sent.clear();
  NetworkMessageAskWeapon ask;
  ask.from = NetworkIdField{2, 1};
  ask.to = NetworkIdField{3, 1};
  ask.weapon = RStringCT("gearrifle");
  ask.slots = 0x200;

  // Not from the soldier's machine, a weapon nobody knows, one the box does not hold: refused.
  machine_.sender = 4;
  EXPECT_FALSE(Receive(ask));
  machine_.sender = 3;
  ask.weapon = RStringCT("NoSuchRifle");
  EXPECT_FALSE(Receive(ask));
  EXPECT_EQ(WeaponTypes().Peek("NoSuchRifle"), nullptr);
  EXPECT_EQ(box_->GetWeaponCargo().size(), 1u);
  EXPECT_TRUE(machine_.sent.empty());

  ask.weapon = RStringCT("gearrifle");
  ASSERT_TRUE(Receive(ask));
  EXPECT_TRUE(box_->GetWeaponCargo().empty());
  EXPECT_EQ(SentTypes(), (std::vector<int>{41, 157}));
  Ref<NetworkMessage> answer = LastSent();
  auto* replace = dynamic_cast<NetworkMessageReplaceWeapon*>(answer.GetRef());
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->from, (NetworkIdField{2, 1}));
  EXPECT_EQ(replace->to, (NetworkIdField{3, 1}));
  EXPECT_STREQ(replace->weapon.CStr(), "GearRifle");
  // The box is empty now: a second request gets nothing.
  machine_.sent.clear();
  EXPECT_FALSE(Receive(ask));
  EXPECT_TRUE(machine_.sent.empty());

  // A magazine request hands over the fullest magazine of the type with its own rounds.
  Ref<Magazine> half(new Magazine(clip_.GetRef())), full(new Magazine(clip_.GetRef()));
  half->SetAmmo(4);
  full->SetAmmo(9);
  box_->AddMagazineToCargo(half.GetRef(), true);
  box_->AddMagazineToCargo(full.GetRef(), true);
  NetworkMessageAskMagazine askMagazine;
  askMagazine.from = ask.from;
  askMagazine.to = ask.to;
  askMagazine.type = RStringCT("GearClip");
  ASSERT_TRUE(Receive(askMagazine));
  answer = LastSent();
  auto* magazine = dynamic_cast<NetworkMessageReplaceMagazine*>(answer.GetRef());
  ASSERT_NE(magazine, nullptr);
  auto* record = dynamic_cast<NetworkMessageMagazine*>(magazine->magazine.GetRef());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ammo, 9);
  EXPECT_EQ(record->id, full->id);
  EXPECT_EQ(box_->GetMagazineCargo().size(), 1u);
}

TEST_F(GearTransferMessages, TheSoldiersMachineTakesTheHandOverOnlyFromTheContainersOwner) {
  // Here the soldier is kept and the box is machine 2's.
  man_->SetLocal(true);
  box_->SetLocal(false);
  machine_.sender = 2;
  NetworkMessageReplaceWeapon replace;
  replace.from = NetworkIdField{2, 1};
  replace.to = NetworkIdField{3, 1};
  replace.weapon = RStringCT("GearRifle");
  machine_.sender = 4;
  EXPECT_FALSE(Receive(replace));
  EXPECT_EQ(Held(rifle_.GetRef()), 0);
  machine_.sender = 2;
  ASSERT_TRUE(Receive(replace));
  EXPECT_EQ(Held(rifle_.GetRef()), 1);

  NetworkMessageReplaceMagazine magazine;
  magazine.from = replace.from;
  magazine.to = replace.to;
  Ref<NetworkMessageMagazine> record(new NetworkMessageMagazine());
  record->type = RStringCT("NoSuchClip");
  record->ammo = 7;
  magazine.magazine = Ref<NetworkMessage>(record.GetRef());
  EXPECT_FALSE(Receive(magazine));
  EXPECT_EQ(MagazineTypes().Peek("NoSuchClip"), nullptr);
  EXPECT_TRUE(man_->GetWeapons().magazines.empty());
  record->type = RStringCT("GearClip");
  ASSERT_TRUE(Receive(magazine));
  ASSERT_EQ(man_->GetWeapons().magazines.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().magazines[0]->GetAmmo(), 7);
  EXPECT_TRUE(machine_.sent.empty());

  // A weapon he has no slot for goes back to the box's machine.
  Ref<WeaponType> second = WeaponTypes().New("GearRifle2");
  second->type = 0x100000;
  replace.weapon = RStringCT("GearRifle2");
  EXPECT_FALSE(Receive(replace));
  Ref<NetworkMessage> back = LastSent();
  auto* returned = dynamic_cast<NetworkMessageReturnWeapon*>(back.GetRef());
  ASSERT_NE(returned, nullptr);
  EXPECT_STREQ(returned->weapon.CStr(), "GearRifle2");
  EXPECT_EQ(returned->from, (NetworkIdField{2, 1}));

  // A bag he may not carry goes back too.
  Ref<EntityAIType> bagType(new EntityAIType("GearBag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  bag->SetNetworkId(NetworkId{2, 7});
  machine_.known[{2, 7}] = bag.GetRef();
  NetworkMessageReplaceBackpack handed;
  handed.from = replace.from;
  handed.to = replace.to;
  handed.backpack = NetworkIdField{2, 7};
  machine_.sent.clear();
  EXPECT_FALSE(Receive(handed));
  EXPECT_TRUE(man_->GetWeapons().backpack.IsNull());
  ASSERT_EQ(SentTypes(), std::vector<int>{NMTReturnBackpack});
  back = LastSent();
  auto* bagBack = dynamic_cast<NetworkMessageReturnBackpack*>(back.GetRef());
  ASSERT_NE(bagBack, nullptr);
  EXPECT_EQ(bagBack->from, (NetworkIdField{2, 1}));
  EXPECT_EQ(bagBack->backpack, (NetworkIdField{2, 7}));
}

// The byte form written out by hand: type and time, then the items in the format's order (ids
// as two 32-bit words, a string after its 16-bit length, the nested magazine's items in place).
TEST_F(GearTransferMessages, HandWrittenBytesOfAMagazineHandOverDecode) {
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const int32_t head[] = {NMTReplaceMagazine, 0, 2, 1, 3, 1};
  const uint16_t length = 8;
  const int32_t counts[] = {9, 0};
  const float reloads[] = {0.0f, 1.0f, 0.0f, 0.0f};
  const int32_t identity[] = {2, 7};
  const uint8_t flags[] = {1, 0};
  put(head, sizeof(head));
  put(&length, 2);
  put("GearClip", 8);
  put(counts, sizeof(counts));
  put(reloads, sizeof(reloads));
  put(identity, sizeof(identity));
  put(flags, sizeof(flags));
  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* replace = dynamic_cast<NetworkMessageReplaceMagazine*>(decoded.GetRef());
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->to, (NetworkIdField{3, 1}));
  EXPECT_TRUE(replace->reload);
  EXPECT_FALSE(replace->useBackpack);
  auto* record = dynamic_cast<NetworkMessageMagazine*>(replace->magazine.GetRef());
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->type.CStr(), "GearClip");
  EXPECT_EQ(record->ammo, 9);
  EXPECT_EQ(record->id, 7);
  EXPECT_EQ(DecodeEntityMessage(bytes.data(), bytes.size() - 1).GetRef(), nullptr);
}

TEST_F(GearTransferMessages, AReturnGoesIntoALocalContainerOnly) {
  NetworkMessageReturnWeapon weapon;
  weapon.from = NetworkIdField{2, 1};
  weapon.weapon = RStringCT("GearRifle");
  ASSERT_TRUE(Receive(weapon));
  EXPECT_EQ(box_->GetWeaponCargo().size(), 1u);
  NetworkMessageReturnMagazine magazine;
  magazine.from = weapon.from;
  Ref<NetworkMessageMagazine> record(new NetworkMessageMagazine());
  record->type = RStringCT("GearClip");
  record->ammo = 3;
  magazine.magazine = Ref<NetworkMessage>(record.GetRef());
  ASSERT_TRUE(Receive(magazine));
  ASSERT_EQ(box_->GetMagazineCargo().size(), 1u);
  EXPECT_EQ(box_->GetMagazineCargo()[0]->GetAmmo(), 3);
  // A container kept elsewhere, or unknown, takes nothing.
  box_->SetLocal(false);
  EXPECT_FALSE(Receive(weapon));
  weapon.from = NetworkIdField{9, 9};
  box_->SetLocal(true);
  EXPECT_FALSE(Receive(weapon));
  EXPECT_EQ(box_->GetWeaponCargo().size(), 1u);
  // A backpack return naming what is no backpack (the box itself) is refused.
  NetworkMessageReturnBackpack notABag;
  notABag.from = NetworkIdField{2, 1};
  notABag.backpack = NetworkIdField{2, 1};
  EXPECT_FALSE(Receive(notABag));
  EXPECT_TRUE(box_->GetBackpackCargo().empty());
}

TEST_F(GearTransferMessages, ABackpackRequestHandsOverTheFirstBagOfTheClass) {
  Ref<EntityAIType> bagType(new EntityAIType("GearBag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  bag->SetNetworkId(NetworkId{2, 7});
  machine_.known[{2, 7}] = bag.GetRef();
  box_->AddBackpackCargo(bag.GetRef());
  machine_.sent.clear();
  NetworkMessageAskBackpack ask;
  ask.from = NetworkIdField{2, 1};
  ask.to = NetworkIdField{3, 1};
  ask.name = RStringCT("OtherBag");
  EXPECT_FALSE(Receive(ask)) << "none of that class";
  machine_.sender = 4;
  ask.name = RStringCT("gearbag");
  EXPECT_FALSE(Receive(ask)) << "not from the soldier's machine";
  EXPECT_EQ(box_->GetBackpackCargo().size(), 1u);
  EXPECT_TRUE(machine_.sent.empty());

  machine_.sender = 3;
  ASSERT_TRUE(Receive(ask));
  EXPECT_TRUE(box_->GetBackpackCargo().empty());
  // Handed over, then gone from the box's cargo.
  ASSERT_EQ(SentTypes(), (std::vector<int>{159, 44}));
  Ref<NetworkMessage> answer = DecodeEntityMessage(machine_.sent[0].data(), machine_.sent[0].size());
  auto* replace = dynamic_cast<NetworkMessageReplaceBackpack*>(answer.GetRef());
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->to, (NetworkIdField{3, 1}));
  EXPECT_EQ(replace->backpack, (NetworkIdField{2, 7}));

  // A soldier kept here takes it at once (when his type lets him carry one).
  type_->canCarryBackPack = true;
  man_->SetLocal(true);
  box_->AddBackpackCargo(bag.GetRef());
  machine_.sent.clear();
  ask.name = RStringCT("");
  ASSERT_TRUE(Receive(ask));
  EXPECT_EQ(man_->GetWeapons().backpack.GetRef(), bag.GetRef());
  EXPECT_TRUE(box_->GetBackpackCargo().empty());
  EXPECT_EQ(SentTypes(), std::vector<int>{44});

  // A returned bag goes into the cargo once; the same return again leaves it listed once.
  Ref<EntityAIFull> dropped(new EntityAIFull(bagType.GetRef()));
  dropped->SetNetworkId(NetworkId{3, 8});
  machine_.known[{3, 8}] = dropped.GetRef();
  NetworkMessageReturnBackpack back;
  back.from = NetworkIdField{2, 1};
  back.backpack = NetworkIdField{3, 8};
  ASSERT_TRUE(Receive(back));
  EXPECT_FALSE(Receive(back));
  EXPECT_EQ(box_->GetBackpackCargo().size(), 1u);
}

// The returns name no soldier: the box's machine takes one from a machine with a soldier standing
// at the box, else only as the answer to a hand-over it sent that machine, once.
TEST_F(GearTransferMessages, AReturnIsTakenOnlyFromASoldierAtTheContainerOrAsTheAnswerToAHandOver) {
  NetworkMessageReturnWeapon weapon;
  weapon.from = NetworkIdField{2, 1};
  weapon.weapon = RStringCT("GearRifle");
  struct Case {
    int sender;
    float distance;  // of the sender's soldier from the box
    bool taken;
  };
  const Case cases[] = {
      {3, 0.0f, true},     // the soldier at the box puts a rifle in
      {3, 2.5f, true},     // within reach and the copy's lag
      {3, 30.0f, false},   // his soldier is far off: a forged return
      {4, 0.0f, false},    // a machine that owns no soldier here
  };
  size_t held = 0;
  for (const Case& c : cases) {
    machine_.sender = c.sender;
    man_->SetPosition(Vector3(c.distance, 0.0f, 0.0f));
    EXPECT_EQ(Receive(weapon), c.taken) << c.sender << " at " << c.distance;
    held += c.taken;
    EXPECT_EQ(box_->GetWeaponCargo().size(), held);
  }
  EXPECT_NE(log_.Logs().back().find("Gear return 160 refused: machine 4 has no soldier at"), std::string::npos)
      << log_.Logs().back();

  // Far from the box, what the box handed over and he could not take comes back, once.
  man_->SetPosition(Vector3(30.0f, 0.0f, 0.0f));
  machine_.sender = 3;
  box_->AddWeaponCargoGlobal(rifle_.GetRef(), 1);
  NetworkMessageAskWeapon ask;
  ask.from = NetworkIdField{2, 1};
  ask.to = NetworkIdField{3, 1};
  ask.weapon = RStringCT("GearRifle");
  ASSERT_TRUE(Receive(ask));
  EXPECT_EQ(box_->GetWeaponCargo().size(), held);
  machine_.sender = 4;
  EXPECT_FALSE(Receive(weapon)) << "the hand-over went to machine 3";
  machine_.sender = 3;
  EXPECT_TRUE(Receive(weapon));
  EXPECT_FALSE(Receive(weapon)) << "one hand-over, one return";
  EXPECT_EQ(box_->GetWeaponCargo().size(), held + 1);

  // A magazine comes back as it left, with no more rounds.
  Ref<Magazine> clip(new Magazine(clip_.GetRef()));
  clip->SetAmmo(9);
  box_->AddMagazineToCargo(clip.GetRef(), true);
  NetworkMessageAskMagazine askMagazine;
  askMagazine.from = ask.from;
  askMagazine.to = ask.to;
  askMagazine.type = RStringCT("GearClip");
  ASSERT_TRUE(Receive(askMagazine));
  Ref<NetworkMessage> handed = LastSent();
  auto* replace = dynamic_cast<NetworkMessageReplaceMagazine*>(handed.GetRef());
  ASSERT_NE(replace, nullptr);
  NetworkMessageReturnMagazine magazine;
  magazine.from = ask.from;
  magazine.magazine = replace->magazine;
  auto& record = static_cast<NetworkMessageMagazine&>(*magazine.magazine);
  record.ammo = 30;
  EXPECT_FALSE(Receive(magazine));
  EXPECT_TRUE(box_->GetMagazineCargo().empty());
  record.ammo = 9;
  ASSERT_TRUE(Receive(magazine));
  ASSERT_EQ(box_->GetMagazineCargo().size(), 1u);
  EXPECT_EQ(box_->GetMagazineCargo()[0]->GetAmmo(), 9);

  // A bag: the one handed over comes back; another, named by a far soldier's machine, does not.
  Ref<EntityAIType> bagType(new EntityAIType("GearBag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef())), other(new EntityAIFull(bagType.GetRef()));
  bag->SetNetworkId(NetworkId{2, 7});
  other->SetNetworkId(NetworkId{3, 8});
  machine_.known[{2, 7}] = bag.GetRef();
  machine_.known[{3, 8}] = other.GetRef();
  box_->AddBackpackCargo(bag.GetRef());
  NetworkMessageAskBackpack askBag;
  askBag.from = ask.from;
  askBag.to = ask.to;
  ASSERT_TRUE(Receive(askBag));
  EXPECT_TRUE(box_->GetBackpackCargo().empty());
  NetworkMessageReturnBackpack bagBack;
  bagBack.from = ask.from;
  bagBack.backpack = NetworkIdField{3, 8};
  EXPECT_FALSE(Receive(bagBack));
  bagBack.backpack = NetworkIdField{2, 7};
  ASSERT_TRUE(Receive(bagBack));
  ASSERT_EQ(box_->GetBackpackCargo().size(), 1u);
  EXPECT_EQ(box_->GetBackpackCargo()[0].GetRef(), bag.GetRef());
  box_->RemoveBackpackCargo(bag.GetRef());
}

}  // namespace
