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
#include "vehicles/vehicle_kinds.hpp"

namespace aircraft_fire_test {

// A network whose link to the session is lost while `lost` is set.
class LinkNetwork : public INetworkManager {
public:
  // Only the lost flag varies; desync stays false and the text is left as the caller passed it.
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
  // Reports success without making a shot, so the caller goes on to its after-shot work, which the
  // test checks through the magazine's reload time.
  bool LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) override {
    launches++;
    return true;
  }
  int launches = 0;
};

// Builds one aircraft with a manned turret and a single loaded slot, then asks it to fire. The
// refusals come first, so the launch count must still be 0 before the one good request raises it
// to 1.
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
  // A reference, not a copy: the slot added below has to land in the state that the seat passes to
  // FireWeapon.
  WeaponsState& weapons = *seat.weapons;
  MagazineSlot slot;
  slot.weapon = weapon;
  slot.weaponMode = mode;
  slot.magazine = new Magazine(magazineType.GetRef());
  slot.magazine->SetAmmo(10);
  weapons.weapons.push_back(weapon);
  weapons.magazineSlots.push_back(slot);

  LinkNetwork network;
  // The network is a local object, so the previous manager must be put back before this function
  // returns. The fatal assertion above comes before the swap, so its early return leaves nothing
  // to restore.
  INetworkManager* previous = SetNetworkManager(&network);
  network.lost = true;
  // Slot 0 is the one that fires further down, so the lost link alone explains this refusal.
  EXPECT_FALSE(aircraft->FireWeapon(seat, 0, nullptr)) << "link lost";
  network.lost = false;
  // With one slot, 0 is the only valid index; -1 and 1 are its neighbours on either side.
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

// The head-up display's bits of the aeroplane: none with the engine off; "on", the gear and the
// flaps; the primary gunner's selected weapon by its ammunition while it has rounds.
TEST(AircraftFire, TheCockpitBitsFollowTheEngineGearFlapsAndTheSelectedAmmunition) {
  Ref<AirplaneType> type(new AirplaneType("Aircraft"));
  type->turretTypes = {Ref<TurretType>(new TurretType(true))};
  type->_fuelCapacity = 100.0f;
  Ref<AirplaneAuto> plane(new AirplaneAuto(type.GetRef(), nullptr, 1));
  plane->PlaneState()->fuel = 100.0f;
  Ref<Person> gunner(new Person());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  plane->GetInGunner(gunner.GetRef(), false);
  TurretContext seat;
  ASSERT_TRUE(plane->FindTurret(gunner.GetRef(), seat));
  // Read before the engine starts, to show that no bit is set until then.
  EXPECT_EQ(plane->CockpitFlags(), 0);
  plane->EngineOn();

  // Each bit is a separate power of two, so a row's expectation is a plain union: the gun row is 1
  // + 2 + 4 = 7, and the same gun without rounds drops to 3.
  enum { kOn = 1, kGear = 2, kGun = 4, kMissile = 8, kAir = 16, kGround = 32, kRocket = 64, kBomb = 128, kFlaps = 256 };
  // The missile rows differ by a value or two. The bomb is slow (100 against 300), the rocket has
  // a short control range (10 against 1000), and both show no air bit although they have both
  // locks. Among the others, both locks give air, irLock alone gives ground, and neither gives
  // just the missile bit. Flares also show the missile bit.
  const struct {
    const char* what;
    AmmoSimulation simulation;
    float maxSpeed, controlRange;
    bool irLock, airLock;
    int rounds;
    bool gear;
    int flaps;
    int bits;
  } cases[] = {
      {"gun", AmmoShotBullet, 1000, 0, false, false, 10, true, 0, kOn | kGear | kGun},
      {"empty gun", AmmoShotBullet, 1000, 0, false, false, 0, true, 0, kOn | kGear},
      {"bomb", AmmoShotMissile, 100, 1000, true, true, 2, true, 0, kOn | kGear | kMissile | kBomb},
      {"rocket", AmmoShotMissile, 300, 10, true, true, 2, true, 0, kOn | kGear | kMissile | kRocket},
      {"air missile", AmmoShotMissile, 300, 1000, true, true, 2, false, 0, kOn | kMissile | kAir},
      {"ground missile", AmmoShotMissile, 300, 1000, true, false, 2, false, 0, kOn | kMissile | kGround},
      {"laser missile", AmmoShotMissile, 300, 1000, false, false, 2, false, 0, kOn | kMissile},
      {"flares", AmmoShotCM, 0, 0, false, false, 2, false, 2, kOn | kMissile | kFlaps},
  };
  for (const auto& c : cases) {
    Ref<AmmoType> ammo(new AmmoType("A_Cockpit"));
    ammo->simulation = c.simulation;
    ammo->maxSpeed = c.maxSpeed;
    ammo->maxControlRange = c.controlRange;
    ammo->irLock = c.irLock;
    ammo->airLock = c.airLock;
    Ref<MagazineType> magazineType(new MagazineType("M_Cockpit", 10));
    magazineType->ammo = ammo;
    MagazineSlot slot;
    slot.weapon = new WeaponType("W_Cockpit");
    slot.magazine = new Magazine(magazineType.GetRef());
    slot.magazine->SetAmmo(c.rounds);
    // The list is replaced, not extended, because one plane with its engine running serves all
    // rows; ammunition from an earlier row must not remain.
    seat.weapons->magazineSlots = {slot};
    seat.weapons->currentWeapon = 0;
    plane->pilotGear = c.gear;
    plane->pilotFlaps = c.flaps;
    EXPECT_EQ(plane->CockpitFlags(), c.bits) << c.what;
  }
}

// The fixed gun's running fire shows at the gun point, its smoke blown 5 m/s ahead with 0.7 of
// the aeroplane's speed at 0.35 density; a turret's keeps its weapon point. Other armed
// entities' smoke moves with them at full density.
TEST(AircraftFire, TheGunSmokeLeavesAheadOfTheAeroplaneThinner) {
  Ref<AirplaneType> type(new AirplaneType("Aircraft"));
  Ref<AirplaneAuto> plane(new AirplaneAuto(type.GetRef(), nullptr, 1));
  // An offset from the aeroplane's position: (10, 100, 0) + (0.5, 1, 4) gives the (10.5, 101, 4)
  // expected below.
  type->gunPos = Vector3(0.5f, 1, 4);
  plane->SetPosition(Vector3(10, 100, 0));
  plane->SetSpeed(Vector3(0, 0, 50));
  // A context with no turret set stands for the fixed gun.
  TurretContext hull;
  Vector3 position(0, 0, 0), speed;
  float density = 0.0f;
  plane->MuzzleEffectsMotion(hull, position, speed, density);
  EXPECT_EQ(position, Vector3(10.5f, 101, 4));
  // 50 m/s x 0.7 = 35, plus 5 ahead, makes 40 along z.
  EXPECT_EQ(speed, Vector3(0, 0, 40));
  EXPECT_FLOAT_EQ(density, 0.35f);
  Turret turret(new TurretType(true));
  TurretContext gun;
  gun.turret = &turret;
  // Set to a fresh value, so that a turret's point being overwritten with the gun point would
  // show.
  position = Vector3(1, 2, 3);
  plane->MuzzleEffectsMotion(gun, position, speed, density);
  EXPECT_EQ(position, Vector3(1, 2, 3));

  Ref<EntityAIFull> other(new EntityAIFull(nullptr));
  other->SetSpeed(Vector3(3, 0, 0));
  other->MuzzleEffectsMotion(hull, position, speed, density);
  EXPECT_EQ(speed, Vector3(3, 0, 0));
  // The density still holds what the aeroplane's calls left in it, so reading 1 shows that this
  // call writes it.
  EXPECT_EQ(density, 1.0f);
}

}  // namespace aircraft_fire_test
