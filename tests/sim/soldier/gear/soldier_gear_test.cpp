// What follows a soldier's weapon changes: the hand gun flag, the light and laser with his entry
// in the world's attached list, and putting a weapon with its magazines into a container within
// the free slots; putting on a bag and what it makes him give up; removing all his gear;
// whether he carries a bag, and the reloads he allows.

#include <gtest/gtest.h>

#include "entity/entity_services.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "tests/sim/soldier/gear_fixture.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using gear_test::MagazineOfSlots;
using gear_test::SlottedWeapon;
using soldier_test::SoldierFixture;

// The world's list of objects with attached lights, as counts.
class AttachedList : public EntityServices {
public:
  // Installs itself as the world's services and keeps the ones it replaces; the destructor puts
  // them back. Two such objects must therefore be destroyed in the reverse order of their
  // creation, or an already destroyed one could be installed again.
  AttachedList() : previous_(SetEntityServices(this)) {}
  ~AttachedList() override { SetEntityServices(previous_); }
  void AddAttachedObject(Entity*) override { added++; }
  void RemoveAttachedObject(Entity*) override { removed++; }
  int added = 0, removed = 0;

private:
  EntityServices* previous_;
};

// The list is a member of the derived fixture, so it is built after the base fixture and destroyed
// before it. It is in place for SetUp, the test body and TearDown, and an entry made or dropped
// outside that span is not counted.
class SoldierGear : public SoldierFixture {
protected:
  void Give(WeaponType* weapon) { man_->GetWeapons().AddWeapon(man_.GetRef(), weapon, false, true); }
  // Appends straight to the list of magazines, past any check of his slots, so a test may load him
  // beyond them. Each round makes a new magazine, so changing the rounds of one leaves the others
  // alone, and the order of the calls is the order in the list.
  void Carry(MagazineType* type, int count) {
    for (int i = 0; i < count; i++) {
      Ref<Magazine> magazine(new Magazine(type));
      magazine->SetAmmo(10);
      man_->GetWeapons().magazines.push_back(magazine);
    }
  }
  int Carried(const MagazineType* type) const {
    int n = 0;
    // Null entries count as 0. Types are compared by address, so another type of the same name
    // would not count.
    for (const Ref<Magazine>& m : man_->GetWeapons().magazines) n += m && m->GetType() == type;
    return n;
  }
  AttachedList attached_;
};

TEST_F(SoldierGear, AHandGunAloneIsInHandAfterAnyChange) {
  Ref<WeaponType> pistol = SlottedWeapon("Pistol", 2), rifle = SlottedWeapon("Rifle", 1);
  Give(pistol.GetRef());
  EXPECT_TRUE(man_->handGun);
  // With a rifle beside it the flag stays as it was, either way.
  Give(rifle.GetRef());
  EXPECT_TRUE(man_->handGun);
  // Cleared by hand and followed by a bare notification: with both weapons held, the update must
  // not raise the flag again, just as it did not clear it above.
  man_->handGun = false;
  man_->OnWeaponsChanged();
  EXPECT_FALSE(man_->handGun);
  // Without the hand gun the flag goes.
  man_->handGun = true;
  man_->GetWeapons().RemoveWeapon(man_.GetRef(), pistol.GetRef(), true);
  EXPECT_FALSE(man_->handGun);
}

TEST_F(SoldierGear, TheLightJoinsTheAttachedListOnceAndATeleportSwitchesItOff) {
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1);
  // The switch alone gives no light: the muzzle needs one too, or the slot would answer that its
  // light is off.
  rifle->muzzles[0]->flashLight = new FlashLigthInfo;
  Give(rifle.GetRef());
  man_->GetWeapons().SelectWeapon(man_.GetRef(), 0, true);
  man_->lightWanted = true;
  ASSERT_EQ(man_->ChooseWeaponSlot(), 0);
  ASSERT_TRUE(man_->IsWeaponLightOn(0));
  // Called twice on purpose: the second call finds the light registered already and must add no
  // second entry, so the count stays at 1.
  man_->UpdateLightRegistration();
  man_->UpdateLightRegistration();
  EXPECT_EQ(attached_.added, 1);
  EXPECT_TRUE(man_->lightRegistered);

  auto* state = DynCast<ManVisualState>(man_->GetVisualState());
  ASSERT_NE(state, nullptr);
  // A tilt of 0.2 upwards gives the teleport something to clear. Both the flag and the matrix are
  // checked afterwards, as either could be reset without the other.
  state->tiltTransform = Matrix4P(M3Identity, Vector3(0.0f, 0.2f, 0.0f));
  state->tiltIdentity = false;
  static_cast<Person&>(*man_).ResetAfterTeleport();
  EXPECT_TRUE(state->tiltIdentity) << "no tilt carried over";
  EXPECT_EQ(state->tiltTransform.Position().y, 0.0f);
  EXPECT_FALSE(man_->lightWanted);
  EXPECT_FALSE(man_->lightRegistered);
  EXPECT_EQ(attached_.removed, 1);
}

TEST_F(SoldierGear, PutWeaponMovesOnlyTheMagazinesTheFreeSlotsHold) {
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x100), pistolClip = MagazineOfSlots("PistolClip", 0x10);
  Ref<MagazineType> foreign = MagazineOfSlots("Foreign", 0x100);
  // The rifle takes both sizes, so one call has to fill the 0x100 slots and the 0x10 slots
  // separately.
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef(), pistolClip.GetRef()});
  Give(rifle.GetRef());
  Carry(clip.GetRef(), 4);
  // Index 0 is the first clip, since Carry appends. Its 4 rounds tell it from the others, which
  // have 10.
  man_->GetWeapons().magazines[0]->SetAmmo(4);
  Carry(pistolClip.GetRef(), 5);
  Carry(foreign.GetRef(), 2);
  Ref<Soldier> box = new Soldier(type_.GetRef(), 0);

  // The mask 0x230 splits into 0x200 and 0x30. Two of the four clips and three of the five pistol
  // clips go, which leaves two of each with him and puts 2 + 3 = 5 in the box.
  man_->PutWeaponWithMagazines(box.GetRef(), rifle.GetRef(), 0x230, false);
  EXPECT_TRUE(man_->GetWeapons().weapons.empty());
  ASSERT_EQ(box->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(Carried(clip.GetRef()), 2) << "0x200 holds two of 0x100";
  EXPECT_EQ(Carried(pistolClip.GetRef()), 2) << "0x30 holds three of 0x10";
  EXPECT_EQ(Carried(foreign.GetRef()), 2) << "the rifle does not take them";
  ASSERT_EQ(box->GetMagazineCargo().size(), 5u);
  EXPECT_EQ(box->GetMagazineCargo()[0]->GetAmmo(), 4) << "a magazine goes with its rounds";

  // A weapon he does not hold gives nothing; weapon only keeps the magazines.
  man_->PutWeaponWithMagazines(box.GetRef(), rifle.GetRef(), 0xF00, false);
  EXPECT_EQ(box->GetWeaponCargo().size(), 1u);
  Give(rifle.GetRef());
  // 0xF00 has room for far more than the two clips left, so it is the last argument that keeps
  // them with him, not a lack of slots.
  man_->PutWeaponWithMagazines(box.GetRef(), rifle.GetRef(), 0xF00, true);
  EXPECT_EQ(Carried(clip.GetRef()), 2);
  EXPECT_EQ(box->GetWeaponCargo().size(), 2u);
}

TEST_F(SoldierGear, HisTypeSaysWhetherHeTakesABagAndASwimmerAllowsNoReload) {
  Ref<EntityAIType> bagType(new EntityAIType("Bag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  // The man exists already: the permission is read from his shared type when the bag is taken, so
  // changing it here works at once.
  type_->canCarryBackPack = false;
  man_->TakeBag(bag.GetRef());
  EXPECT_FALSE(man_->HasBackpack());
  type_->canCarryBackPack = true;
  man_->TakeBag(bag.GetRef());
  EXPECT_TRUE(man_->HasBackpack());
  // The link runs both ways: he holds the bag and the bag names him as its container.
  EXPECT_EQ(bag->GetContainer(), man_.GetRef());

  EXPECT_TRUE(man_->AllowsReloadAction());
  man_->SwitchMove(RStringCT("Swim"));
  ASSERT_TRUE(man_->IsSwimming());
  EXPECT_FALSE(man_->AllowsReloadAction());
}

TEST_F(SoldierGear, PuttingOnABagGivesUpTheOldBagElseTheLaunchersAndTheirOnlyMagazines) {
  type_->canCarryBackPack = true;
  Ref<MagazineType> rocket = MagazineOfSlots("Rocket", 0x200), clip = MagazineOfSlots("Clip", 0x100);
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef()});
  Ref<WeaponType> launcher = SlottedWeapon("Launcher", 4, {rocket.GetRef()});
  Give(rifle.GetRef());
  Give(launcher.GetRef());
  Carry(rocket.GetRef(), 2);
  Carry(clip.GetRef(), 3);
  Ref<EntityAIType> bagType(new EntityAIType("Bag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> first(new EntityAIFull(bagType.GetRef())), second(new EntityAIFull(bagType.GetRef()));
  Ref<EntityAIType> boxType(new EntityAIType("Box"));
  // Room enough for both transfers: the launcher with its two rockets first, then the first bag in
  // the single bag place.
  boxType->_transportMaxWeapons = 10;
  boxType->_transportMaxMagazines = 10;
  boxType->_transportMaxBackpacks = 1;
  Ref<EntityAIFull> box(new EntityAIFull(boxType.GetRef()));

  // He wears no bag yet, so the launcher goes instead. The rifle does not take rockets, so both
  // leave with the launcher, while the three clips stay for the rifle.
  man_->TransferSecondaryGear(*box, first.GetRef());
  ASSERT_EQ(box->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(box->GetWeaponCargo()[0].GetRef(), launcher.GetRef());
  EXPECT_EQ(box->GetMagazineCargo().size(), 2u) << "the rockets go with the launcher";
  EXPECT_EQ(Carried(clip.GetRef()), 3);
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().backpack.GetRef(), first.GetRef());

  // With a bag on, that bag goes to the receiver and the new one is put on.
  man_->TransferSecondaryGear(*box, second.GetRef());
  EXPECT_EQ(man_->GetWeapons().backpack.GetRef(), second.GetRef());
  EXPECT_EQ(first->GetContainer(), box.GetRef());
}

TEST_F(SoldierGear, RemovingAllGearKeepsTheInventoryItems) {
  Ref<MagazineType> clip = MagazineOfSlots("Clip", 0x100);
  Ref<WeaponType> rifle = SlottedWeapon("Rifle", 1, {clip.GetRef()});
  Ref<WeaponType> pistol = SlottedWeapon("Pistol", 2);
  Ref<WeaponType> map = SlottedWeapon("Map", 0x100000);
  Give(rifle.GetRef());
  Give(pistol.GetRef());
  Give(map.GetRef());
  Carry(clip.GetRef(), 2);
  // Raised by hand, because adding a pistol beside a rifle leaves the flag as it was. The final
  // check then shows that the removal cleared it.
  man_->handGun = true;
  man_->RemoveAllGear();
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man_->GetWeapons().weapons[0].GetRef(), map.GetRef());
  EXPECT_TRUE(man_->GetWeapons().magazines.empty());
  EXPECT_FALSE(man_->handGun);
}

}  // namespace
