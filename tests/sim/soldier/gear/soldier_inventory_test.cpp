// A soldier's weapon and magazine slots, the order in which magazines are given up, the cargo
// space of a container he trades with, and the slot usage per weapon group, on types the tests
// lay out with their slot masks written as the configuration holds them.

#include <gtest/gtest.h>

#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// "weaponSlots" of a rifleman: primary, hand gun, secondary, two binocular-like slots, twelve
// magazine slots and eight hand-gun magazine slots.
constexpr int kRifleman = 0x1 | 0x2 | 0x4 | 0x2000 | 0xC00 | 0x80;

Ref<WeaponType> WeaponOf(const char* name, int type, std::vector<MagazineType*> takes = {}, int muzzles = 1) {
  Ref<WeaponType> weapon(new WeaponType(name));
  weapon->type = type;
  for (int i = 0; i < muzzles; i++) {
    Ref<MuzzleType> muzzle(new MuzzleType(name));
    for (MagazineType* m : takes) muzzle->magazines.Add(Ref<MagazineType>(m));
    weapon->muzzles.Add(muzzle);
  }
  return weapon;
}

Ref<MagazineType> MagazineTypeOf(const char* name, int type, int count = 30, float value = 1.0f) {
  Ref<MagazineType> magazine(new MagazineType(name, count));
  magazine->type = type;
  magazine->value = value;
  return magazine;
}

class InventoryTest : public ::testing::Test {
protected:
  void SetUp() override { MainConfig().Clear(); }
  void TearDown() override { MainConfig().Clear(); }

  Ref<Man> ManWithSlots(int slots) {
    Ref<ManType> type(new ManType("InventoryMan"));
    type->_weaponSlots = slots;
    types_.push_back(type);
    return Ref<Man>(new Man(type.GetRef(), 0));
  }
  Ref<Man> ContainerOf(int maxMagazines, int maxWeapons) {
    Ref<ManType> type(new ManType("InventoryBox"));
    type->_transportMaxMagazines = maxMagazines;
    type->_transportMaxWeapons = maxWeapons;
    types_.push_back(type);
    return Ref<Man>(new Man(type.GetRef(), 0));
  }
  static Ref<Magazine> Hold(Man& man, MagazineType* type, int ammo) {
    Ref<Magazine> magazine(new Magazine(type));
    magazine->SetAmmo(ammo);
    man.GetWeapons().magazines.push_back(magazine);
    return magazine;
  }

  std::vector<Ref<ManType>> types_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(InventoryTest, WeaponSlotsListWhatHasToGoAndAddingRefusesAnyDrop) {
  Ref<Man> man = ManWithSlots(kRifleman);
  Ref<WeaponType> rifle = WeaponOf("Rifle", 1), other = WeaponOf("OtherRifle", 1), pistol = WeaponOf("Pistol", 2);
  Ref<WeaponType> launcher = WeaponOf("Launcher", 4), binocular = WeaponOf("Binocular", 0x1000);
  Ref<WeaponType> binocular2 = WeaponOf("Binocular2", 0x1000), binocular3 = WeaponOf("Binocular3", 0x1000);
  Ref<WeaponType> plain = WeaponOf("NoSlots", 0);
  man->GetWeapons().weapons = {rifle, binocular, binocular2};

  std::vector<Ref<WeaponType>> drop;
  EXPECT_FALSE(man->CheckWeaponSlots(rifle.GetRef(), drop)) << "already held";
  EXPECT_TRUE(man->CheckWeaponSlots(plain.GetRef(), drop));
  EXPECT_TRUE(drop.empty());
  EXPECT_TRUE(man->CheckWeaponSlots(pistol.GetRef(), drop));
  EXPECT_TRUE(drop.empty());
  // A second primary weapon fits only in place of the first.
  ASSERT_TRUE(man->CheckWeaponSlots(other.GetRef(), drop));
  ASSERT_EQ(drop.size(), 1u);
  EXPECT_EQ(drop[0].GetRef(), rifle.GetRef());
  // Two binocular-like slots (0x2000) hold two units of 0x1000: the new one counts first, so
  // the last held one has to go.
  ASSERT_TRUE(man->CheckWeaponSlots(binocular3.GetRef(), drop));
  ASSERT_EQ(drop.size(), 1u);
  EXPECT_EQ(drop[0].GetRef(), binocular2.GetRef());

  // Without a secondary slot a launcher never fits.
  Ref<Man> noLauncher = ManWithSlots(0x1 | 0x2);
  EXPECT_FALSE(noLauncher->CheckWeaponSlots(launcher.GetRef(), drop));

  // Adding without force refuses what would drop something, and changes nothing.
  EXPECT_EQ(man->AddWeapon(other.GetRef(), false), -1);
  EXPECT_EQ(man->GetWeapons().weapons.size(), 3u);
  EXPECT_GE(man->AddWeapon(pistol.GetRef(), false), 0);
  EXPECT_EQ(man->GetWeapons().weapons.size(), 4u);
}

TEST_F(InventoryTest, MagazineSlotsRefuseAnExactFitAndGiveUpEmptyThenUnusableThenCheapest) {
  Ref<MagazineType> one = MagazineTypeOf("One", 0x100);
  // Two magazine slots and no hand-gun magazine slots: a two-slot magazine leaves neither
  // remainder positive.
  std::vector<Ref<Magazine>> drop;
  EXPECT_FALSE(ManWithSlots(0x200)->CheckMagazineSlots(MagazineTypeOf("Two", 0x200).GetRef(), drop, false));
  EXPECT_TRUE(ManWithSlots(0x300)->CheckMagazineSlots(MagazineTypeOf("Two", 0x200).GetRef(), drop, false));
  EXPECT_TRUE(drop.empty());

  Ref<Man> man = ManWithSlots(0x600);
  Ref<MagazineType> cheap = MagazineTypeOf("Cheap", 0x100, 30, 1.0f), mid = MagazineTypeOf("Mid", 0x100, 30, 3.0f);
  Ref<MagazineType> dear = MagazineTypeOf("Dear", 0x100, 30, 5.0f), dearest = MagazineTypeOf("Dearest", 0x100, 30, 9.0f);
  Ref<MagazineType> foreign = MagazineTypeOf("Foreign", 0x100, 30, 0.5f);
  man->GetWeapons().weapons = {WeaponOf("Rifle", 1, {cheap.GetRef(), mid.GetRef(), dear.GetRef(), dearest.GetRef()})};
  Ref<Magazine> dearMag = Hold(*man, dear.GetRef(), 30);
  Ref<Magazine> cheapMag = Hold(*man, cheap.GetRef(), 30);
  Ref<Magazine> emptyMag = Hold(*man, dearest.GetRef(), 0);
  Ref<Magazine> foreignMag = Hold(*man, foreign.GetRef(), 30);
  Ref<Magazine> midMag = Hold(*man, mid.GetRef(), 30);
  Hold(*man, dearest.GetRef(), 30);

  // A three-slot magazine needs three of the six held ones to go.
  Ref<MagazineType> big = MagazineTypeOf("Big", 0x300);
  ASSERT_TRUE(man->CheckMagazineSlots(big.GetRef(), drop, false));
  ASSERT_EQ(drop.size(), 3u);
  EXPECT_EQ(drop[0].GetRef(), emptyMag.GetRef());
  EXPECT_EQ(drop[1].GetRef(), foreignMag.GetRef());
  EXPECT_EQ(drop[2].GetRef(), cheapMag.GetRef());

  // A loaded magazine is kept when loaded ones are protected; one of the new type with rounds
  // is never given up.
  MagazineSlot slot;
  slot.magazine = cheapMag;
  man->GetWeapons().magazineSlots.push_back(slot);
  ASSERT_TRUE(man->CheckMagazineSlots(big.GetRef(), drop, true));
  ASSERT_EQ(drop.size(), 3u);
  EXPECT_EQ(drop[2].GetRef(), midMag.GetRef());
  ASSERT_TRUE(man->CheckMagazineSlots(mid.GetRef(), drop, false));
  ASSERT_EQ(drop.size(), 1u);
  EXPECT_EQ(drop[0].GetRef(), emptyMag.GetRef());

  // More than all the candidates can free: refused with an empty list.
  slot.magazine = midMag;
  man->GetWeapons().magazineSlots.push_back(slot);
  EXPECT_FALSE(man->CheckMagazineSlots(MagazineTypeOf("Huge", 0x500).GetRef(), drop, true));
  EXPECT_TRUE(drop.empty());

  // Adding without force needs a fit as things are.
  Ref<Magazine> extra(new Magazine(one.GetRef()));
  EXPECT_EQ(man->AddMagazine(extra.GetRef(), false), -1);
  EXPECT_EQ(man->GetWeapons().magazines.size(), 6u);
  Ref<Man> roomy = ManWithSlots(0xC00);
  EXPECT_GE(roomy->AddMagazine(extra.GetRef(), false), 0);
}

TEST_F(InventoryTest, CargoCountsWeaponsAsFiveTenOrOneSlotsAndSwapsAtTheWeaponLimit) {
  Ref<Man> man = ManWithSlots(kRifleman);
  std::vector<Ref<MagazineType>> magazineDrop;
  std::vector<Ref<WeaponType>> weaponDrop;
  const struct {
    int type;
    int cost;
  } weapons[] = {{2, 5}, {1, 10}, {4, 10}, {0x20000, 1}};
  for (const auto& row : weapons) {
    Ref<WeaponType> weapon = WeaponOf("Cargo", row.type);
    // The space left after the new weapon must be positive.
    EXPECT_FALSE(man->CheckCargoWeaponSpace(weapon.GetRef(), magazineDrop, weaponDrop, ContainerOf(row.cost, 9).GetRef()))
        << row.type;
    EXPECT_TRUE(man->CheckCargoWeaponSpace(weapon.GetRef(), magazineDrop, weaponDrop, ContainerOf(row.cost + 1, 9).GetRef()))
        << row.type;
  }
  EXPECT_FALSE(man->CheckCargoWeaponSpace(WeaponOf("Rifle", 1).GetRef(), magazineDrop, weaponDrop, nullptr));

  // A container that takes magazines but no weapons, and holds none, has no weapon to swap.
  Ref<Man> magazineBox = ContainerOf(50, 0);
  EXPECT_FALSE(man->CheckCargoWeaponSpace(WeaponOf("Rifle", 1).GetRef(), magazineDrop, weaponDrop, magazineBox.GetRef()));
  EXPECT_TRUE(weaponDrop.empty());
  EXPECT_TRUE(man->CheckCargoMagazineSpace(MagazineTypeOf("M", 0x100).GetRef(), magazineDrop, weaponDrop, magazineBox.GetRef()));

  // At the weapon limit a real weapon swaps for the first stored one.
  Ref<Man> rack = ContainerOf(50, 1);
  Ref<WeaponType> stored = WeaponOf("Stored", 1);
  rack->AddWeaponCargoGlobal(stored.GetRef(), 1);
  ASSERT_TRUE(man->CheckCargoWeaponSpace(WeaponOf("New", 1).GetRef(), magazineDrop, weaponDrop, rack.GetRef()));
  ASSERT_EQ(weaponDrop.size(), 1u);
  EXPECT_EQ(weaponDrop[0].GetRef(), stored.GetRef());

  // Magazines: stored ones of other types make room in drop order; one of the new type stays.
  Ref<Man> box = ContainerOf(5, 9);
  Ref<MagazineType> stock = MagazineTypeOf("Stock", 0x100), pistolMag = MagazineTypeOf("PistolMag", 0x10);
  box->AddMagazineCargoGlobal(stock.GetRef(), 3);
  box->AddMagazineCargoGlobal(pistolMag.GetRef(), 1);
  EXPECT_TRUE(man->CheckCargoMagazineSpace(stock.GetRef(), magazineDrop, weaponDrop, box.GetRef()));
  EXPECT_TRUE(magazineDrop.empty());
  ASSERT_TRUE(man->CheckCargoMagazineSpace(MagazineTypeOf("Double", 0x200).GetRef(), magazineDrop, weaponDrop, box.GetRef()));
  EXPECT_EQ(magazineDrop.size(), 1u);
  EXPECT_FALSE(man->CheckCargoMagazineSpace(MagazineTypeOf("Full", 0x500).GetRef(), magazineDrop, weaponDrop, box.GetRef()));
  EXPECT_TRUE(magazineDrop.empty());
}

TEST_F(InventoryTest, SlotUsageSplitsMagazineSlotsPerWeaponGroup) {
  Ref<MagazineType> rifleMag = MagazineTypeOf("RifleMag", 0x100, 30), rocket = MagazineTypeOf("Rocket", 0x200, 1);
  Ref<MagazineType> grenade = MagazineTypeOf("Grenade", 0x100, 1), pistolMag = MagazineTypeOf("PistolMag", 0x10, 8);

  Ref<Man> man = ManWithSlots(kRifleman);
  man->GetWeapons().weapons = {WeaponOf("Rifle", 1, {rifleMag.GetRef()}), WeaponOf("Launcher", 4, {rocket.GetRef()}),
                               WeaponOf("Pistol", 2, {pistolMag.GetRef()})};
  Person::SlotUsage usage;
  man->GetSlotUsage(usage);
  EXPECT_EQ(usage.freePrimary, 5);
  EXPECT_EQ(usage.freeSecondary, 7);
  EXPECT_EQ(usage.freeOther, 0);
  EXPECT_EQ(usage.freeHandgun, 8);

  // Six rifle magazines (one half full): five in the primary group, the sixth spills into the
  // secondary group's free slots; a rocket and a grenade no muzzle takes, three pistol ones.
  for (int i = 0; i < 5; i++) Hold(*man, rifleMag.GetRef(), 30);
  Hold(*man, rifleMag.GetRef(), 15);
  Hold(*man, rocket.GetRef(), 1);
  Hold(*man, grenade.GetRef(), 1);
  Hold(*man, MagazineTypeOf("Spent", 0x100).GetRef(), 0);
  for (int i = 0; i < 3; i++) Hold(*man, pistolMag.GetRef(), 8);
  man->GetSlotUsage(usage);
  EXPECT_EQ(usage.usedPrimary, 6);
  EXPECT_EQ(usage.fullPrimary, 5);
  EXPECT_EQ(usage.usedSecondary, 2);
  EXPECT_EQ(usage.usedOther, 1);
  EXPECT_EQ(usage.freePrimary, 0);
  EXPECT_EQ(usage.freeSecondary, 7 - 1 - 2 - 1);
  EXPECT_EQ(usage.usedHandgun, 3);
  EXPECT_EQ(usage.freeHandgun, 5);

  // Without a secondary weapon a two-muzzle rifle's second muzzle stands for it; with no
  // secondary muzzle at all the slots past five are general ones.
  Ref<Man> grenadier = ManWithSlots(kRifleman);
  grenadier->GetWeapons().weapons = {WeaponOf("RifleGL", 1, {rifleMag.GetRef()}, 2)};
  grenadier->GetSlotUsage(usage);
  EXPECT_NE(usage.secondaryMuzzle, nullptr);
  EXPECT_EQ(usage.freeSecondary, 7);
  Ref<Man> plain = ManWithSlots(kRifleman);
  plain->GetWeapons().weapons = {WeaponOf("Rifle", 1, {rifleMag.GetRef()})};
  plain->GetSlotUsage(usage);
  EXPECT_EQ(usage.secondaryMuzzle, nullptr);
  EXPECT_EQ(usage.freeSecondary, 0);
  EXPECT_EQ(usage.freeOther, 7);
  EXPECT_EQ(usage.freeHandgun, 0);
}

}  // namespace
