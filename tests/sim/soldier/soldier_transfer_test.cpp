// A soldier receiving gear from a container: a second primary weapon sends the first and the
// magazines only it could use into the container; the free slots left for a weapon he takes;
// taking from a crate through its take action (the magazines the free slots hold come with
// the weapon, those he gives up keep their rounds), a launcher sending his bag into the crate,
// a body giving its magazines and bag; what he lets go of into a weapon holder in deep water;
// what a dead soldier's body offers a taker and the take performed on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entity/damage/damage_services.hpp"
#include "gear_fixture.hpp"
#include "net/network_manager.hpp"
#include "render_base/texture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "soldier_fixture.hpp"

namespace {

using gear_test::MagazineOfSlots;
using gear_test::SlottedWeapon;
using soldier_test::SoldierFixture;

class SoldierTransfer : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    type_->_weaponSlots = 0x1 | 0x2 | 0x4 | 0xC00 | 0x80;
  }
  void Give(WeaponType* weapon) { man_->GetWeapons().AddWeapon(man_.GetRef(), weapon, false, true); }
  void Carry(MagazineType* type, int count) {
    for (int i = 0; i < count; i++) {
      Ref<Magazine> magazine(new Magazine(type));
      magazine->SetAmmo(10);
      man_->GetWeapons().magazines.push_back(magazine);
    }
  }
  int Carried(const MagazineType* type) const {
    int n = 0;
    for (const Ref<Magazine>& m : man_->GetWeapons().magazines) n += m && m->GetType() == type;
    return n;
  }
};

TEST_F(SoldierTransfer, ASecondPrimaryWeaponSendsTheFirstWithItsOnlyMagazinesToTheBox) {
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x100), shared = MagazineOfSlots("Shared", 0x100);
  Ref<MagazineType> pistolClip = MagazineOfSlots("PistolClip", 0x10), newClip = MagazineOfSlots("NewClip", 0x100);
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef(), shared.GetRef()});
  Ref<WeaponType> pistol = SlottedWeapon("Pistol", 2, {pistolClip.GetRef(), shared.GetRef()});
  Ref<WeaponType> other = SlottedWeapon("OtherRifle", 1, {newClip.GetRef()});
  Give(rifle.GetRef());
  Give(pistol.GetRef());
  Carry(clip.GetRef(), 3);
  Carry(shared.GetRef(), 2);
  Carry(pistolClip.GetRef(), 2);
  Ref<Soldier> box = new Soldier(type_.GetRef(), 0);

  // With the rifle gone the pistol's magazines stay: 12 - 2 of 0x100 units, 8 - 2 of 0x10.
  EXPECT_EQ(man_->FreeMagazineSlotsTaking({rifle}), 0xA00 + 0x60);

  ASSERT_TRUE(man_->ReceiveWeapon(box.GetRef(), other.GetRef()));
  ASSERT_EQ(box->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(box->GetWeaponCargo()[0].GetRef(), rifle.GetRef());
  EXPECT_EQ(Carried(clip.GetRef()), 0);
  EXPECT_EQ(box->GetMagazineCargo().size(), 3u);
  EXPECT_EQ(Carried(shared.GetRef()), 2) << "the pistol still takes them";
  EXPECT_EQ(Carried(pistolClip.GetRef()), 2);
  int held = 0;
  for (const Ref<WeaponType>& w : man_->GetWeapons().weapons) held += w.GetRef() == other.GetRef();
  EXPECT_EQ(held, 1);
}

std::vector<int> RoundsOf(const std::vector<Ref<Magazine>>& magazines, const MagazineType* type);

// Makes the weapon holders the soldier lets go into, and counts what joins the world.
class HolderMaker : public DamageServices {
public:
  HolderMaker() : previous_(SetDamageServices(this)) {
    type_->_transportMaxWeapons = 100;
    type_->_transportMaxMagazines = 100;
  }
  ~HolderMaker() override { SetDamageServices(previous_); }
  Entity* CreateVehicleWithID(const char* typeName) override {
    if (std::string(typeName) != "WeaponHolder") return nullptr;
    made.emplace_back(new EntityAIFull(type_.GetRef()));
    return made.back().GetRef();
  }
  void AddVehicle(Entity* entity) override { added++; }
  std::vector<Ref<EntityAIFull>> made;
  int added = 0;

private:
  Ref<EntityAIType> type_ = new EntityAIType("WeaponHolder");
  DamageServices* previous_;
};

// A session whose machine is a network client or not, recording the entities made in it.
class HolderSession : public INetworkManager {
public:
  explicit HolderSession(bool client = false) : client_(client), previous_(SetNetworkManager(this)) {}
  ~HolderSession() override { SetNetworkManager(previous_); }
  int GetClientState() const override { return client_ ? 10 : 0; }
  void CreateVehicle(Entity* entity, int listKind, const RStringCT&, int id) override {
    if (listKind == 6 && id == -1) created.push_back(entity);
  }
  std::vector<Entity*> created;

private:
  bool client_;
  INetworkManager* previous_;
};

TEST_F(SoldierTransfer, AHandGunAndItsMagazinesAreNeverDroppedIntoTheHolder) {
  Ref<MagazineType> pistolClip = MagazineOfSlots("PistolClip", 16), clip = MagazineOfSlots("Clip", 0x100);
  Ref<WeaponType> pistol = SlottedWeapon("Pistol", 2, {pistolClip.GetRef()});
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef()});
  Give(pistol.GetRef());
  Carry(pistolClip.GetRef(), 2);
  EXPECT_EQ(man_->CountDroppableItems(), 0);
  Give(rifle.GetRef());
  Carry(clip.GetRef(), 2);
  EXPECT_EQ(man_->CountDroppableItems(), 3);

  man_->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
  man_->SetPosition(Vector3(20.0f, 0.0f, 30.0f));
  HolderMaker world;
  HolderSession session;
  EntityAI* holder = man_->DropAllWeaponsToHolder();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(world.added, 1);
  EXPECT_EQ(session.created, std::vector<Entity*>{holder});
  EXPECT_NEAR((holder->Position() - Vector3(20.5f, 0.5f, 30.0f)).Size(), 0.0f, 1e-5f);
  ASSERT_EQ(holder->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(holder->GetWeaponCargo()[0].GetRef(), rifle.GetRef());
  EXPECT_EQ(RoundsOf(holder->GetMagazineCargo(), clip.GetRef()).size(), 2u);
  EXPECT_TRUE(RoundsOf(holder->GetMagazineCargo(), pistolClip.GetRef()).empty());
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().weapons[0].GetRef(), pistol.GetRef());
  EXPECT_EQ(Carried(pistolClip.GetRef()), 2);
  EXPECT_EQ(man_->CountDroppableItems(), 0);
}

// A crate of ten weapon and twenty magazine places, holding one backpack.
Ref<EntityAIFull> Crate(Ref<EntityAIType>& type) {
  type = new EntityAIType("Crate");
  type->_transportMaxWeapons = 10;
  type->_transportMaxMagazines = 20;
  type->_transportMaxBackpacks = 1;
  return new EntityAIFull(type.GetRef());
}

// The rounds of the magazines of the type, fewest first.
std::vector<int> RoundsOf(const std::vector<Ref<Magazine>>& magazines, const MagazineType* type) {
  std::vector<int> rounds;
  for (const Ref<Magazine>& m : magazines) {
    if (m && m->GetType() == type) rounds.push_back(m->GetAmmo());
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds;
}

TEST_F(SoldierTransfer, TheCratesTakeActionGivesTheWeaponWithWhatHisFreeSlotsHoldAndTakesBackWhatHeGivesUp) {
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x100), newClip = MagazineOfSlots("NewClip", 0x100);
  Ref<MagazineType> shared = MagazineOfSlots("Shared", 0x100);
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef()});
  Ref<WeaponType> other = SlottedWeapon("OtherRifle", 1, {newClip.GetRef()});
  Give(rifle.GetRef());
  Give(SlottedWeapon("Pistol", 2, {shared.GetRef()}).GetRef());
  Carry(clip.GetRef(), 2);
  man_->GetWeapons().magazines.back()->SetAmmo(4);
  Carry(shared.GetRef(), 4);
  Ref<EntityAIType> crateType;
  Ref<EntityAIFull> crate = Crate(crateType);
  crate->AddWeaponCargo(other.GetRef(), 1, false);
  crate->AddMagazineCargo(newClip.GetRef(), 14, false);

  ASSERT_TRUE(crate->SetSupplying(man_.GetRef(), ActionWeapon(ATTakeWeapon, crate.GetRef(), RStringCT("otherrifle"))));
  crate->SimulateSupply(0.1f);
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 2u);
  EXPECT_EQ(man_->GetWeapons().weapons[1].GetRef(), other.GetRef());
  // Of his twelve magazine units (0xC00) the pistol's four stay theirs: eight come.
  EXPECT_EQ(Carried(newClip.GetRef()), 8);
  EXPECT_EQ(Carried(shared.GetRef()), 4);
  EXPECT_EQ(Carried(clip.GetRef()), 0);
  ASSERT_EQ(crate->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(crate->GetWeaponCargo()[0].GetRef(), rifle.GetRef());
  EXPECT_EQ(RoundsOf(crate->GetMagazineCargo(), clip.GetRef()), (std::vector<int>{4, 10})) << "rounds kept";
  EXPECT_EQ(RoundsOf(crate->GetMagazineCargo(), newClip.GetRef()).size(), 6u);
}

TEST_F(SoldierTransfer, ALauncherSendsHisBagIntoTheCrateAndABodyGivesItsMagazineAndBag) {
  type_->canCarryBackPack = true;
  Ref<WeaponType> launcher = SlottedWeapon("Launcher", 4);
  Ref<EntityAIType> bagType(new EntityAIType("Bag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  man_->TakeBag(bag.GetRef());
  ASSERT_TRUE(man_->HasBackpack());
  Ref<EntityAIType> crateType;
  Ref<EntityAIFull> crate = Crate(crateType);
  crate->AddWeaponCargo(launcher.GetRef(), 1, false);

  man_->TakeWeaponFromContainer(*crate, launcher.GetRef(), false);
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_FALSE(man_->HasBackpack());
  ASSERT_EQ(crate->GetBackpackCargo().size(), 1u);
  EXPECT_EQ(crate->GetBackpackCargo()[0].GetRef(), bag.GetRef());
  EXPECT_EQ(bag->GetContainer(), crate.GetRef());

  // A body is a container of what he holds.
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x100);
  Ref<Soldier> body = new Soldier(type_.GetRef(), 0);
  Ref<EntityAIFull> bodyBag(new EntityAIFull(bagType.GetRef()));
  body->TakeBag(bodyBag.GetRef());
  Ref<Magazine> magazine(new Magazine(clip.GetRef()));
  magazine->SetAmmo(7);
  body->GetWeapons().magazines.push_back(magazine);
  body->GiveMagazineTo(*man_, "CLIP");
  EXPECT_TRUE(body->GetWeapons().magazines.empty());
  EXPECT_EQ(RoundsOf(man_->GetWeapons().magazines, clip.GetRef()), std::vector<int>{7});
  body->GiveBackpackTo(*man_, "OtherBag");
  EXPECT_TRUE(body->HasBackpack()) << "not of that class";
  body->GiveBackpackTo(*man_, "");
  EXPECT_FALSE(body->HasBackpack());
  EXPECT_EQ(man_->GetWeapons().backpack.GetRef(), bodyBag.GetRef());
  EXPECT_EQ(bodyBag->GetContainer(), man_.GetRef());
}

// A soldier holding a launcher who takes a bag lays the launcher down in a new holder just in
// front of him, which is made in the session.
TEST_F(SoldierTransfer, TakingABagLaysHisLauncherInANewHolderMadeInTheSession) {
  type_->canCarryBackPack = true;
  Ref<WeaponType> launcher = SlottedWeapon("Launcher", 4);
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1);
  Give(rifle.GetRef());
  Give(launcher.GetRef());
  Ref<EntityAIType> bagType(new EntityAIType("Bag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  man_->SetDirectionAndUp(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
  man_->SetPosition(Vector3(20.0f, 0.0f, 30.0f));
  HolderMaker world;
  HolderSession session;
  man_->TakeBag(bag.GetRef());
  ASSERT_TRUE(man_->HasBackpack());
  ASSERT_EQ(world.made.size(), 1u);
  EntityAIFull* holder = world.made[0].GetRef();
  EXPECT_NEAR((holder->Position() - Vector3(20.0f, 0.5f, 30.5f)).Size(), 0.0f, 1e-5f);
  ASSERT_EQ(holder->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(holder->GetWeaponCargo()[0].GetRef(), launcher.GetRef());
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().weapons[0].GetRef(), rifle.GetRef());
  EXPECT_EQ(session.created, std::vector<Entity*>{holder});
}

TEST_F(SoldierTransfer, ABodyGivesHisRifleWithTheMagazinesTheTakersFreeSlotsHold) {
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x400);
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef()});
  Ref<Soldier> body = new Soldier(type_.GetRef(), 0);
  body->GetWeapons().AddWeapon(body.GetRef(), rifle.GetRef(), false, true);
  for (int rounds : {3, 8, 5, 9}) {
    Ref<Magazine> magazine(new Magazine(clip.GetRef()));
    magazine->SetAmmo(rounds);
    body->GetWeapons().magazines.push_back(magazine);
  }
  man_->TakeWeaponFromContainer(*body, rifle.GetRef(), false);
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().weapons[0].GetRef(), rifle.GetRef());
  EXPECT_TRUE(body->GetWeapons().weapons.empty());
  // His twelve magazine units hold three of four; each keeps its rounds, the last stays on the body.
  EXPECT_EQ(RoundsOf(man_->GetWeapons().magazines, clip.GetRef()), (std::vector<int>{3, 5, 8}));
  EXPECT_EQ(RoundsOf(body->GetWeapons().magazines, clip.GetRef()), std::vector<int>{9});

  // A weapon the body does not hold, or one the taker has no slot for, stays where it is.
  man_->TakeWeaponFromContainer(*body, rifle.GetRef(), false);
  EXPECT_EQ(man_->GetWeapons().weapons.size(), 1u);
  Ref<WeaponType> item = SlottedWeapon("Item", 0x100000);
  body->GetWeapons().AddWeapon(body.GetRef(), item.GetRef(), false, true);
  body->GiveWeaponTo(*man_, item.GetRef(), 0, false);
  EXPECT_EQ(body->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().weapons.size(), 1u);
}

// A dead soldier offers his gear, one take action when exactly one thing can be taken, and the
// body hiding to a soldier who may hide bodies; taking the offered rifle gives it with the
// magazines the taker has room for.
TEST_F(SoldierTransfer, ABodyOffersItsRifleAloneAndGivesItWhenTaken) {
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x100);
  clip->scope = 2;
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef()});
  rifle->scope = 2;
  rifle->value = 5;
  Ref<Soldier> body = new Soldier(type_.GetRef(), 0);
  body->SetBrain(new AIBrain(body.GetRef()));
  body->GetWeapons().AddWeapon(body.GetRef(), rifle.GetRef(), false, true);
  Ref<Magazine> magazine(new Magazine(clip.GetRef()));
  magazine->SetAmmo(7);
  body->GetWeapons().magazines.push_back(magazine);
  auto offered = [&](bool forPlayer) {
    UIActions actions;
    body->GetActions(actions, man_->PersonBrain(), forPlayer);
    std::vector<std::string> names;
    for (int i = 0; i < actions.Size(); i++) names.push_back(UIActionTypeName(actions[i].action->GetType()));
    return names;
  };
  using Names = std::vector<std::string>;
  // Alive, he offers his body's gear to nobody.
  EXPECT_EQ(std::count(offered(false).begin(), offered(false).end(), "Gear"), 0);

  body->SetDamage(1.0f);
  // A taker with a carbine for the same clip could take the rifle (dropping the carbine) or the
  // clip: two candidates, so no take action.
  Ref<WeaponType> carbine = SlottedWeapon("Carbine", 1, {clip.GetRef()});
  Give(carbine.GetRef());
  EXPECT_EQ(offered(false), (Names{"Gear"}));
  // Without the carbine he has no use for the clip: the rifle alone, by its slot kind and value.
  man_->GetWeapons().RemoveWeapon(man_.GetRef(), carbine.GetRef(), false);
  UIActions actions;
  body->GetActions(actions, man_->PersonBrain(), false);
  ASSERT_EQ(offered(false), (Names{"Gear", "TakeWeapon"}));
  EXPECT_FLOAT_EQ(actions[1].priority, 0.002f + 0.00005f);
  // A taker 30 m off is out of reach for the player's menu.
  man_->SetPosition(Vector3(30.0f, 0.0f, 0.0f));
  EXPECT_TRUE(offered(true).empty());
  man_->SetPosition(Vector3(0.5f, 0.0f, 0.0f));
  // One who may hide bodies is offered that too.
  type_->canHideBodies = true;
  EXPECT_EQ(offered(true), (Names{"Gear", "TakeWeapon", "HideBody"}));
  // A body already being hidden offers nothing at all.
  body->hideBody = 0.01f;
  EXPECT_TRUE(offered(true).empty());
  EXPECT_TRUE(offered(false).empty());
  body->hideBody = 0.0f;
  type_->canHideBodies = false;
  // A weapon of scope 1 (kept out of the players' lists) is never offered for the taking, nor
  // one of scope 0.
  for (int scope : {1, 0}) {
    rifle->scope = scope;
    EXPECT_EQ(offered(false), (Names{"Gear"})) << scope;
  }
  rifle->scope = 2;

  // The take performed on the body: the rifle and the magazine with it.
  body->PerformAction(ActionWeapon(ATTakeWeapon, body.GetRef(), RStringCT("rifle")), man_->PersonBrain());
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().weapons[0].GetRef(), rifle.GetRef());
  EXPECT_EQ(RoundsOf(man_->GetWeapons().magazines, clip.GetRef()), std::vector<int>{7});
  EXPECT_TRUE(body->GetWeapons().weapons.empty());
  body->SetBrain(nullptr);
}

// A flag carried by a body: its texture and side as the test sets them.
class CarriedFlag : public EntityAIFull {
public:
  explicit CarriedFlag(EntityType* type) : EntityAIFull(type, nullptr) {}
  Texture* GetFlagTexture() const override { return texture.GetRef(); }
  int GetFlagSide() const override { return side; }
  Ref<Texture> texture;
  int side = TEast;
};

// A bag with a cargo of its own.
class SuppliedBag : public EntityAIFull {
public:
  explicit SuppliedBag(EntityType* type) : EntityAIFull(type, nullptr) {}
  bool HasSupply() const override { return true; }
};

// The flag a body carried: a west soldier takes the enemy's (unless he carries one himself) and
// returns his own side's; a flag without a texture offers nothing. A living soldier's bag is
// opened by a friend within 3 m only.
TEST_F(SoldierTransfer, ABodysFlagGoesToTheEnemyOrBackAndALivingFriendsBagIsOpenedAtHisSide) {
  Ref<AICenter> center = new AICenter(TWest, 1);
  center->SetFriendship(TEast, 0.0f);
  Ref<AIGroup> group = new AIGroup();
  center->AddGroup(group.GetRef());
  Ref<AIUnit> unit(new AIUnit(man_.GetRef()));
  man_->SetBrain(unit.GetRef());
  group->AddUnit(unit.GetRef());
  Ref<Soldier> body = new Soldier(type_.GetRef(), 0);
  body->SetBrain(new AIBrain(body.GetRef()));
  body->SetDamage(1.0f);
  Ref<CarriedFlag> flag = new CarriedFlag(type_.GetRef());
  Ref<CarriedFlag> own = new CarriedFlag(type_.GetRef());
  body->SetFlagCarrier(flag.GetRef());
  auto flagActions = [&] {
    UIActions actions;
    body->GetActions(actions, unit.GetRef(), false);
    std::vector<std::string> names;
    for (int i = 0; i < actions.Size(); i++) {
      const std::string name = UIActionTypeName(actions[i].action->GetType());
      if (name == "TakeFlag" || name == "ReturnFlag") names.push_back(name);
    }
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(flagActions(), Names{}) << "no texture";
  flag->texture = new Texture("flag");
  EXPECT_EQ(flagActions(), (Names{"TakeFlag"}));
  man_->SetFlagCarrier(own.GetRef());
  EXPECT_EQ(flagActions(), Names{}) << "he carries a flag already";
  man_->SetFlagCarrier(nullptr);
  flag->side = TWest;
  EXPECT_EQ(flagActions(), (Names{"ReturnFlag"}));
  body->SetFlagCarrier(nullptr);
  body->SetBrain(nullptr);

  // A living soldier of either side with a bag, the asker at 2 m, then at 4 m.
  Ref<Soldier> carrier = new Soldier(type_.GetRef(), 0);
  Ref<AIGroup> eastGroup = new AIGroup();
  Ref<AICenter> east = new AICenter(TEast, 1);
  east->SetFriendship(TWest, 0.0f);
  east->AddGroup(eastGroup.GetRef());
  Ref<AIUnit> carrierUnit(new AIUnit(carrier.GetRef()));
  carrier->SetBrain(carrierUnit.GetRef());
  Ref<SuppliedBag> bag = new SuppliedBag(type_.GetRef());
  carrier->GetWeapons().backpack = bag.GetRef();
  carrier->SetPosition(man_->Position() + Vector3(2.0f, 0.0f, 0.0f));
  auto opens = [&] {
    UIActions actions;
    carrier->GetActions(actions, unit.GetRef(), false);
    for (int i = 0; i < actions.Size(); i++) {
      if (actions[i].action->GetType() == ATOpenBag) return true;
    }
    return false;
  };
  group->AddUnit(carrierUnit.GetRef());
  EXPECT_TRUE(opens()) << "a friend";
  carrier->SetPosition(man_->Position() + Vector3(4.0f, 0.0f, 0.0f));
  EXPECT_FALSE(opens()) << "4 m off";
  carrier->SetPosition(man_->Position() + Vector3(2.0f, 0.0f, 0.0f));
  group->RemoveUnit(carrierUnit.GetRef());
  eastGroup->AddUnit(carrierUnit.GetRef());
  EXPECT_FALSE(opens()) << "an enemy";
  eastGroup->RemoveUnit(carrierUnit.GetRef());
  carrier->GetWeapons().backpack = nullptr;
  carrier->SetBrain(nullptr);
  eastGroup.Free();
  east.Free();
  man_->SetBrain(nullptr);
  group.Free();
  center.Free();
}

}  // namespace

namespace soldier_test {
namespace {

// The step lets a local soldier nearly exhausted in deep water drop his heavy gear into a
// holder; any one condition missing keeps it.
TEST_F(SoldierTransfer, ANearlyExhaustedSoldierInDeepWaterDropsHisGearInTheStep) {
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x100);
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef()});
  struct Case {
    bool local, deep;
    float tired;
    bool armed, drops;
  };
  const Case cases[] = {
      {true, true, 0.96f, true, true},   {false, true, 0.96f, true, false}, {true, false, 0.96f, true, false},
      {true, true, 0.95f, true, false},  {true, true, 1.0f, false, false},
  };
  for (const Case& c : cases) {
    HolderMaker world;
    HolderSession session;
    man_->SetLocal(c.local);
    if (c.armed && man_->CountDroppableItems() == 0) Give(rifle.GetRef());
    if (!c.armed) man_->DropAllWeaponsToHolder();
    man_->inDeepWater = c.deep;
    man_->tired = c.tired;
    const int before = world.added;
    man_->Simulate(0.01f, 0);
    EXPECT_EQ(world.added - before, c.drops ? 1 : 0) << c.local << c.deep << c.tired << c.armed;
    EXPECT_EQ(session.created.size(), static_cast<size_t>(world.added)) << "each holder is made in the session";
    EXPECT_EQ(man_->CountDroppableItems() == 0, c.drops || !c.armed) << c.local << c.deep << c.tired << c.armed;
  }
  man_->SetLocal(true);

  // On a network client the holder stays this machine's own.
  HolderMaker world;
  HolderSession client(true);
  Give(rifle.GetRef());
  man_->inDeepWater = true;
  man_->tired = 1.0f;
  man_->Simulate(0.01f, 0);
  EXPECT_EQ(world.added, 1);
  EXPECT_TRUE(client.created.empty());
}

}  // namespace
}  // namespace soldier_test
