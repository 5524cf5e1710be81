// What the in-game interface and the player's weapons tell each other through the world: the
// interface hears when the player's unit loses weapons, and only then; the lock warning of the
// player's vehicle takes the target the interface locked.

#include <gtest/gtest.h>

#include "ingame_ui/abstract_ui.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"
#include "world/world_fixture.hpp"

namespace {

// Counts the notices and returns whatever target the test sets. The target is a plain pointer that
// keeps nothing alive.
class WeaponsNoticeUI : public AbstractUI {
public:
  void OnWeaponsChanged() override { notices++; }
  Object* GetLockedTarget() const override { return locked; }
  int notices = 0;
  Object* locked = nullptr;
};

// Builds the smallest weapon these tests need: a primary weapon with one muzzle and one mode that
// is shown to the player.
Ref<WeaponType> Carbine() {
  Ref<WeaponModeType> mode(new WeaponModeType("Single"));
  mode->showToPlayer = true;
  Ref<MuzzleType> muzzle(new MuzzleType("CarbineMuzzle"));
  muzzle->modes.Add(mode);
  Ref<WeaponType> weapon(new WeaponType("Carbine"));
  weapon->type = kWeaponTypePrimary;
  weapon->muzzles.Add(muzzle);
  return weapon;
}

class PlayerWeaponsNoticeTest : public world_test::WorldTest {};

TEST_F(PlayerWeaponsNoticeTest, RemovingThePlayersWeaponsRefreshesTheInterface) {
  auto* ui = new WeaponsNoticeUI();
  world_->SetInGameUI(ui);
  Ref<Person> player(new Person());
  Ref<Person> other(new Person());
  world_->SetPlayerPerson(player.GetRef());
  const Ref<WeaponType> carbine = Carbine();
  struct Case {
    const char* name;
    Person* owner;
    bool all;       // RemoveAllWeapons, else RemoveWeapon
    bool reselect;  // RemoveWeapon's
    int notices;
  };
  // For a single weapon the notice depends on reselecting; removing all weapons gives one notice
  // for the player. In the rows that remove all, the reselect value is not read.
  const Case cases[] = {
      {"the player's weapon, reselecting", player.GetRef(), false, true, 1},
      {"the player's weapon, no reselect", player.GetRef(), false, false, 0},
      {"all the player's weapons", player.GetRef(), true, false, 1},
      {"another unit's weapon", other.GetRef(), false, true, 0},
      {"all another unit's weapons", other.GetRef(), true, false, 0},
  };
  for (const Case& c : cases) {
    // The count is reset before the weapon is added, so a notice from AddWeapon would count too;
    // the rows that expect 0 show that it gives none here.
    ui->notices = 0;
    WeaponsState& weapons = c.owner->GetWeapons();
    weapons.AddWeapon(c.owner, carbine.GetRef(), false, false);
    if (c.all) {
      weapons.RemoveAllWeapons(c.owner, true);
    } else {
      weapons.RemoveWeapon(c.owner, carbine.GetRef(), c.reselect);
    }
    // The two persons are shared by the cases, so each case has to leave its owner without weapons
    // for the next one to start clean.
    EXPECT_TRUE(weapons.weapons.empty()) << c.name;
    EXPECT_EQ(ui->notices, c.notices) << c.name;
  }
  // The world belongs to the fixture and outlives the local person, so it must not go on naming
  // him as the player.
  world_->SetPlayerPerson(nullptr);
}

TEST_F(PlayerWeaponsNoticeTest, ThePlayersLockedTargetIsTheInterfaces) {
  EXPECT_EQ(GArmedViewServices().PlayerLockedTarget(), nullptr);  // the world's plain interface
  // The test keeps using this pointer after handing it over, so the interface must stay installed
  // until the last use of ui.
  auto* ui = new WeaponsNoticeUI();
  world_->SetInGameUI(ui);
  Ref<Person> target(new Person());
  ui->locked = target.GetRef();
  EXPECT_EQ(GArmedViewServices().PlayerLockedTarget(), target.GetRef());
  // The target is released when the test body ends, so the interface's plain pointer to it is
  // cleared first.
  ui->locked = nullptr;
}

}  // namespace
