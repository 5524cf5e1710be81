// The aircraft's fire request: the aeroplane and the helicopter launch through the armed entity,
// refuse a slot they do not have and fire nothing while the session link is lost.

#include <gtest/gtest.h>

#include "ai/ai_brain.hpp"
#include "armed/magazine_type.hpp"
#include "armed/weapon_types.hpp"
#include "network/network_manager.hpp"
#include "soldier/person.hpp"
#include "vehicles/airplane.hpp"
#include "vehicles/helicopter.hpp"
#include "vehicles/turret.hpp"

namespace aircraft_fire_test {

// A network whose link to the session is lost while `lost` is set.
class LinkNetwork : public INetworkManager {
public:
  void GetConnectionStatus(bool& lostOut, bool& desync, RStringCT& text) const override {
    lostOut = lost;
    desync = false;
  }
  bool lost = false;
};

// Launches are counted instead of made.
template <class Aircraft>
class CountingAircraft : public Aircraft {
public:
  explicit CountingAircraft(EntityType* type) : Aircraft(type, nullptr, 1) {}
  bool LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) override {
    launches++;
    return true;
  }
  int launches = 0;
};

template <class Aircraft, class Type>
void CheckFiring(const char* what) {
  SCOPED_TRACE(what);
  Ref<Type> type(new Type("Aircraft"));
  type->turretTypes = {Ref<TurretType>(new TurretType(true))};
  Ref<CountingAircraft<Aircraft>> aircraft(new CountingAircraft<Aircraft>(type.GetRef()));
  Ref<Person> gunner(new Person());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  aircraft->GetInGunner(gunner.GetRef(), false);

  Ref<AmmoType> ammo(new AmmoType("B_Air"));
  ammo->simulation = AmmoShotBullet;
  Ref<MagazineType> magazineType(new MagazineType("Mag_Air", 10));
  magazineType->ammo = ammo;
  Ref<WeaponType> weapon(new WeaponType("Gun_Air"));
  Ref<WeaponModeType> mode(new WeaponModeType("Single"));
  mode->burst = 1;
  mode->multiplier = 1;
  TurretContext seat;
  ASSERT_TRUE(aircraft->FindTurret(gunner.GetRef(), seat));
  WeaponsState& weapons = *seat.weapons;
  MagazineSlot slot;
  slot.weapon = weapon;
  slot.weaponMode = mode;
  slot.magazine = new Magazine(magazineType.GetRef());
  slot.magazine->SetAmmo(10);
  weapons.weapons.push_back(weapon);
  weapons.magazineSlots.push_back(slot);

  LinkNetwork network;
  INetworkManager* previous = SetNetworkManager(&network);
  network.lost = true;
  EXPECT_FALSE(aircraft->FireWeapon(seat, 0, nullptr)) << "link lost";
  network.lost = false;
  EXPECT_FALSE(aircraft->FireWeapon(seat, -1, nullptr));
  EXPECT_FALSE(aircraft->FireWeapon(seat, 1, nullptr));
  EXPECT_EQ(aircraft->launches, 0);
  EXPECT_TRUE(aircraft->FireWeapon(seat, 0, nullptr));
  EXPECT_EQ(aircraft->launches, 1);
  EXPECT_GT(weapons.magazineSlots[0].magazine->reload, 0.0f) << "the after-shot bookkeeping ran";
  SetNetworkManager(previous);
}

TEST(AircraftFire, FiresThroughTheArmedEntityAndNothingWhileTheLinkIsLost) {
  CheckFiring<HelicopterAuto, HelicopterType>("helicopter");
  CheckFiring<AirplaneAuto, AirplaneType>("aeroplane");
}

}  // namespace aircraft_fire_test
