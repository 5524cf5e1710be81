// A soldier receiving gear from a container: a second primary weapon sends the first and the
// magazines only it could use into the container; the free slots left for a weapon he takes;
// what he would let go of in deep water.

#include <gtest/gtest.h>

#include "armed/magazine_type.hpp"
#include "armed/weapon_types.hpp"
#include "armed/weapons_state.hpp"
#include "gear_fixture.hpp"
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

TEST_F(SoldierTransfer, AHandGunAndItsMagazinesAreNeverDropped) {
  Ref<MagazineType> pistolClip = MagazineOfSlots("PistolClip", 16), clip = MagazineOfSlots("Clip", 0x100);
  Give(SlottedWeapon("Pistol", 2, {pistolClip.GetRef()}).GetRef());
  Carry(pistolClip.GetRef(), 2);
  EXPECT_EQ(man_->CountDroppableItems(), 0);
  Give(SlottedWeapon("Rifle", 1, {clip.GetRef()}).GetRef());
  Carry(clip.GetRef(), 2);
  EXPECT_EQ(man_->CountDroppableItems(), 3);
}

}  // namespace
