// Where the vehicles' rounds leave and how they are aimed: the ground vehicle's launch by kind of
// round (the gun with its recoil, the missile point, the machine-gun points in turn, the laser,
// the countermeasure salvo, a round it cannot fire), the aircraft's rockets from side to side,
// its guns and flares, the aim point with the flight's drop and lead, how a turret bears on a
// direction, and the motorbike's lead.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../world_fixture.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// A tank that records the impulses its hull receives.
class KickedTank : public TankOrCar {
public:
  explicit KickedTank(EntityType* type) : TankOrCar(type) {}
  void OnImpulse(const Vector3& impulse, const Vector3& angularImpulse) override {
    impulses.push_back(impulse);
    angular.push_back(angularImpulse);
  }
  std::vector<Vector3> impulses, angular;
};

class VehicleLaunch : public world_test::WorldTest {
protected:
  // A slot of a round of that kind, `rounds` in its magazine; its magazine type.
  MagazineType* AddSlot(WeaponsState& weapons, AmmoSimulation simulation, float initSpeed = 500.0f, int rounds = 10,
                        float hit = 0.0f) {
    Ref<AmmoType> ammo(new AmmoType("launchAmmo"));
    ammo->simulation = simulation;
    ammo->hit = hit;
    ammo->timeToLive = 10.0f;
    ammo->airFriction = 0.0f;
    Ref<MagazineType> magazineType(new MagazineType("launchMagazine", rounds));
    magazineType->ammo = ammo;
    magazineType->initSpeed = initSpeed;
    MagazineSlot slot;
    slot.weapon = new WeaponType("launchWeapon");
    slot.muzzle = new MuzzleType("launchMuzzle");
    slot.magazine = new Magazine(magazineType.GetRef());
    slot.magazine->SetAmmo(rounds);
    weapons.magazineSlots.push_back(slot);
    return magazineType.GetRef();
  }
  // The shot the slot launched last, or null.
  static Entity* Last(const WeaponsState& weapons) { return DynCast<Entity>(weapons.lastShot.GetLink()); }
  // The world's fast entities added since `count`, their positions; `speed` receives the last
  // one's speed.
  std::vector<Vector3> NewShots(int count, Vector3* speed = nullptr) {
    std::vector<Vector3> out;
    for (int i = count; i < world_->GetFastVehicles().Size(); i++) {
      out.push_back(world_->GetFastVehicles()[i]->Position());
      if (speed) *speed = world_->GetFastVehicles()[i]->Speed();
    }
    return out;
  }
};

void ExpectPoint(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

TEST_F(VehicleLaunch, TheGroundVehicleLaunchesEachKindOfRoundFromItsPlace) {
  Ref<TankOrCarType> type(new TankOrCarType("launchTank"));
  Ref<KickedTank> tank(new KickedTank(type.GetRef()));
  // The points as a model would give them (the entity's making binds the type to no model).
  type->missilePos = Vector3(1, 2, 3);
  type->cmPoints.Clear();
  type->cmDirPoints.Clear();
  for (float x : {-1.0f, 0.0f, 1.0f}) {
    type->cmPoints.Add(Vector3(x, 2, 0));
    type->cmDirPoints.Add(Vector3(x, 3, 0));
  }
  const Vector3 at(200, 0, 300);
  tank->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  tank->SetPosition(at);
  Ref<TurretType> turretType(new TurretType(true));
  turretType->gunPos = Vector3(0, 2, 4);
  turretType->gunMemoryPoints = {Vector3(0.5f, 2, 1), Vector3(-0.5f, 2, 1)};
  Turret* turret = tank->AddTurret(turretType.GetRef());
  WeaponsState& weapons = turret->GetWeapons();
  enum { kShell, kMissile, kBullet, kGunBullet, kLaser, kFlares, kMine };
  AddSlot(weapons, AmmoShotShell, 1040.0f, 10, 50.0f);
  AddSlot(weapons, AmmoShotMissile, 100.0f);
  AddSlot(weapons, AmmoShotBullet, 900.0f);
  AddSlot(weapons, AmmoShotBullet, 900.0f);
  weapons.magazineSlots[kGunBullet].weapon->shotFromTurret = true;
  AddSlot(weapons, AmmoLaserDesignate);
  AddSlot(weapons, AmmoShotCM, 20.0f, 2);
  AddSlot(weapons, AmmoShotMine);
  TurretContext gun = turret->Context();

  // The shell from the gun, along it, and the hull kicked back at the muzzle by hit x speed / 52.
  ASSERT_TRUE(tank->LaunchAmmo(gun, kShell, nullptr, false, false));
  ExpectPoint(Last(weapons)->Position(), at + Vector3(0, 2, 4), "shell");
  ASSERT_EQ(tank->impulses.size(), 1u);
  ExpectPoint(tank->impulses[0], Vector3(0, 0, -1000), "recoil");
  EXPECT_GT(std::fabs(tank->angular[0].x), 0.0f) << "the muzzle lies above the centre of mass";

  ASSERT_TRUE(tank->LaunchAmmo(gun, kMissile, nullptr, false, false));
  ExpectPoint(Last(weapons)->Position(), at + Vector3(1, 2, 3), "missile from the type's point");
  EXPECT_NEAR(Last(weapons)->Speed().z, 100.0f, 1e-3f);

  // Machine-gun rounds take the turret's points in turn; a weapon firing from the gun does not.
  std::vector<Vector3> bullets;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(tank->LaunchAmmo(gun, kBullet, nullptr, false, false));
    bullets.push_back(Last(weapons)->Position());
  }
  ExpectPoint(bullets[0], at + Vector3(0.5f, 2, 1), "first machine-gun point");
  ExpectPoint(bullets[1], at + Vector3(-0.5f, 2, 1), "second machine-gun point");
  ExpectPoint(bullets[2], at + Vector3(0.5f, 2, 1), "first again");
  ASSERT_TRUE(tank->LaunchAmmo(gun, kGunBullet, nullptr, false, false));
  ExpectPoint(Last(weapons)->Position(), at + Vector3(0, 2, 4), "coaxial from the gun");

  // The laser designator is switched, nothing leaves.
  const int before = world_->GetFastVehicles().Size();
  EXPECT_FALSE(tank->LaunchAmmo(gun, kLaser, nullptr, false, false));
  EXPECT_TRUE(weapons.laserTargetOn);
  EXPECT_EQ(world_->GetFastVehicles().Size(), before);

  // Two flares left and three points: the salvo takes the next two points, upwards.
  ASSERT_TRUE(tank->LaunchAmmo(gun, kFlares, nullptr, false, false));
  Vector3 speed;
  const std::vector<Vector3> flares = NewShots(before, &speed);
  ASSERT_EQ(flares.size(), 2u);
  ExpectPoint(flares[0], at + Vector3(0, 2, 0), "flare at point 1");
  ExpectPoint(flares[1], at + Vector3(1, 2, 0), "flare at point 2");
  EXPECT_NEAR(speed.y, 20.0f, 1e-3f);

  log_.Clear();
  EXPECT_FALSE(tank->LaunchAmmo(gun, kMine, nullptr, false, false));
  EXPECT_TRUE(log_.AnyContains("Unknown ammo used."));
  EXPECT_EQ(world_->GetFastVehicles().Size(), before + 2);
}

TEST_F(VehicleLaunch, TheAircraftFireRocketsFromSideToSideTheirGunsAndFlareSalvos) {
  Ref<AirplaneType> planeType(new AirplaneType("launchPlane"));
  Ref<AirplaneAuto> plane(new AirplaneAuto(planeType.GetRef(), nullptr, 1));
  planeType->leftRocketPos = Vector3(-2, 0, 1);
  planeType->rightRocketPos = Vector3(2, 0, 1);
  planeType->gunPos = Vector3(0, -0.5f, 3);
  planeType->cmPoints.Clear();
  planeType->cmDirPoints.Clear();
  for (float x : {-1.0f, 0.0f, 1.0f}) {
    planeType->cmPoints.Add(Vector3(x, 0, -3));
    planeType->cmDirPoints.Add(Vector3(x, -1, -3));
  }
  const Vector3 at(400, 300, 400);
  plane->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  plane->SetPosition(at);
  TurretContext own;
  own.weapons = &plane->GetWeapons();
  AddSlot(plane->GetWeapons(), AmmoShotMissile, 50.0f);
  AddSlot(plane->GetWeapons(), AmmoShotBullet, 1000.0f);
  AddSlot(plane->GetWeapons(), AmmoShotCM, 30.0f, 60);
  AddSlot(plane->GetWeapons(), AmmoShotShell);

  std::vector<Vector3> rockets;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(plane->LaunchAmmo(own, 0, nullptr, false, false));
    rockets.push_back(Last(*own.weapons)->Position());
  }
  ExpectPoint(rockets[0], at + Vector3(-2, 0, 1), "left first");
  ExpectPoint(rockets[1], at + Vector3(2, 0, 1), "then right");
  ExpectPoint(rockets[2], at + Vector3(-2, 0, 1), "left again");
  ASSERT_TRUE(plane->LaunchAmmo(own, 1, nullptr, false, false));
  ExpectPoint(Last(*own.weapons)->Position(), at + Vector3(0, -0.5f, 3), "the gun");

  // Three points, 60 flares: one from each, the points 1, 2, 0, each falling away from it.
  const int before = world_->GetFastVehicles().Size();
  ASSERT_TRUE(plane->LaunchAmmo(own, 2, nullptr, false, false));
  Vector3 speed;
  const std::vector<Vector3> flares = NewShots(before, &speed);
  ASSERT_EQ(flares.size(), 3u);
  ExpectPoint(flares[0], at + Vector3(0, 0, -3), "point 1");
  ExpectPoint(flares[1], at + Vector3(1, 0, -3), "point 2");
  ExpectPoint(flares[2], at + Vector3(-1, 0, -3), "point 0");
  EXPECT_NEAR(speed.y, -30.0f, 1e-3f);

  log_.Clear();
  EXPECT_FALSE(plane->LaunchAmmo(own, 3, nullptr, false, false)) << "an aeroplane fires no shells";
  EXPECT_TRUE(log_.AnyContains("Unknown ammo used."));

  // The helicopter's guns fire in turn.
  Ref<HelicopterType> heliType(new HelicopterType("launchHeli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(heliType.GetRef(), nullptr, 1));
  heliType->gunPositions.Clear();
  heliType->gunDirections.Clear();
  for (float x : {-1.0f, 1.0f}) {
    heliType->gunPositions.Add(Vector3(x, 0, 2));
    heliType->gunDirections.Add(Vector3(0, 0, 1));
  }
  heli->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  heli->SetPosition(at);
  TurretContext heliOwn;
  heliOwn.weapons = &heli->GetWeapons();
  AddSlot(heli->GetWeapons(), AmmoShotBullet, 1000.0f);
  // Its guided missiles leave from their own points, the right one first, and so do its unguided
  // rockets of the first kind (the pods serve the second kind).
  heliType->lMissilePos = Vector3(-1.5f, 0, 0);
  heliType->rMissilePos = Vector3(1.5f, 0, 0);
  heliType->lRocketPos = Vector3(-1, 0, 0);
  AddSlot(heli->GetWeapons(), AmmoShotMissile, 50.0f)->ammo->maxControlRange = 3000.0f;
  AddSlot(heli->GetWeapons(), AmmoShotMissile, 50.0f);
  std::vector<Vector3> missiles;
  for (int slot : {1, 1, 2}) {
    ASSERT_TRUE(heli->LaunchAmmo(heliOwn, slot, nullptr, false, false));
    missiles.push_back(Last(*heliOwn.weapons)->Position());
  }
  ExpectPoint(missiles[0], at + Vector3(1.5f, 0, 0), "right missile first");
  ExpectPoint(missiles[1], at + Vector3(-1.5f, 0, 0), "then the left");
  ExpectPoint(missiles[2], at + Vector3(1.5f, 0, 0), "an unguided rocket from the right missile point again");
  std::vector<Vector3> guns;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(heli->LaunchAmmo(heliOwn, 0, nullptr, false, false));
    guns.push_back(Last(*heliOwn.weapons)->Position());
  }
  ExpectPoint(guns[0], at + Vector3(-1, 0, 2), "first gun");
  ExpectPoint(guns[1], at + Vector3(1, 0, 2), "second gun");
  ExpectPoint(guns[2], at + Vector3(-1, 0, 2), "first gun again");
}

TEST_F(VehicleLaunch, TheAimPointRisesByTheDropAndLeadsTheTarget) {
  Ref<TankOrCarType> type(new TankOrCarType("aimTank"));
  Ref<TankOrCar> tank(new TankOrCar(type.GetRef()));
  tank->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  tank->SetPosition(Vector3(100, 0, 100));
  Turret* turret = tank->AddTurret(new TurretType(true));
  WeaponsState& weapons = turret->GetWeapons();
  AddSlot(weapons, AmmoShotShell, 1000.0f);
  AddSlot(weapons, AmmoShotMissile, 300.0f)->ammo->maxControlRange = 3000.0f;
  AddSlot(weapons, AmmoShotShell, 1.0f);
  const TurretContext gun = turret->Context();

  Ref<EntityAIType> targetType(new EntityAIType("aimTarget"));
  targetType->maxSpeed = 72.0f;  // 20 m/s
  Ref<EntityAI> target(new EntityAI(targetType.GetRef()));
  target->SetPosition(Vector3(100, 0, 500));
  target->SetSpeed(Vector3(10, 0, 0));

  EntityAIFull::AimSolution aim;
  float time = 0.0f;
  ASSERT_TRUE(tank->CalculateAimPosition(gun, 0, *target, true, aim, &time));
  EXPECT_NEAR(time, 0.4f, 0.02f) << "400 m at 1000 m/s, slowed a little";
  EXPECT_GT(aim.point.y, 0.3f) << "raised by the drop";
  EXPECT_LT(aim.point.y, 1.0f);
  EXPECT_NEAR(aim.point.x, 100.0f + 10.0f * (time + 0.1f), 1e-3f);
  // A faster target is led at most at its type's top speed.
  target->SetSpeed(Vector3(50, 0, 0));
  ASSERT_TRUE(tank->CalculateAimPosition(gun, 0, *target, true, aim, &time));
  EXPECT_NEAR(aim.point.x, 100.0f + 20.0f * (time + 0.1f), 1e-3f);
  // A guided missile steers itself: no drop, and the least lead of 0.25 s.
  ASSERT_TRUE(tank->CalculateAimPosition(gun, 1, *target, true, aim, &time));
  EXPECT_EQ(time, 0.0f);
  EXPECT_NEAR(aim.point.y, 0.0f, 1e-5f);
  EXPECT_NEAR(aim.point.x, 105.0f, 1e-3f);
  // A round too slow to get there refuses the aim.
  EXPECT_FALSE(tank->CalculateAimPosition(gun, 2, *target, true, aim, &time));
  // A moving tank leads by the target's velocity alone (held to its top speed): its own
  // velocity is not taken off, so a standing target is aimed at where it stands.
  const struct {
    float targetX, tankX, leadX;
  } moving[] = {{50, 15, 20}, {0, 15, 0}, {0, -30, 0}, {-10, 20, -10}};
  for (const auto& c : moving) {
    target->SetSpeed(Vector3(c.targetX, 0, 0));
    tank->SetSpeed(Vector3(c.tankX, 0, 0));
    ASSERT_TRUE(tank->CalculateAimPosition(gun, 0, *target, true, aim, &time));
    EXPECT_NEAR(aim.point.x, 100.0f + c.leadX * (time + 0.1f), 1e-3f) << c.targetX << " " << c.tankX;
  }
}

TEST_F(VehicleLaunch, ATurretBearsOnDirectionsWithinItsElevation) {
  Ref<TankOrCarType> type(new TankOrCarType("bearTank"));
  Ref<TankOrCar> tank(new TankOrCar(type.GetRef()));
  Ref<TurretType> turretType(new TurretType(true));
  const float degree = 0.017453292f;
  turretType->minElev = -10.0f * degree;
  turretType->maxElev = 20.0f * degree;
  Turret* turret = tank->AddTurret(turretType.GetRef());
  const TurretContext gun = turret->Context();
  const struct {
    Vector3 direction;
    float want;
  } cases[] = {
      {Vector3(0, 0, 1), 1.0f},                                         // level
      {Vector3(0, std::tan(10.0f * degree), 1), 1.0f},  // well inside
      {Vector3(0, std::tan(19.5f * degree), 1), 6.0f - 6.0f * std::tan(19.5f * degree) / std::tan(20.0f * degree)},
      {Vector3(0, std::tan(25.0f * degree), 1), 0.0f},                       // above the top
      {Vector3(0, -0.16f, 1), 6.0f - 6.0f * 0.16f / (10.0f * degree)},      // near the bottom (slope by angle)
      {Vector3(0, -0.2f, 1), 0.0f},                                     // below it
      {Vector3(0, 1, 0), 0.0f},                                         // straight up
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(tank->GetDirectionAimQuality(gun, 0, c.direction), c.want, 1e-4f) << c.direction.y;
  }
  // Without a turret: the armed entity's measure, 1 - 2 |slope|.
  EXPECT_NEAR(tank->GetDirectionAimQuality(TurretContext(), 0, Vector3(0, 0.25f, 1)), 0.5f, 1e-5f);
}

// A guided missile is aimed by how its launcher points, never within 30 m; an unguided rocket,
// like any round, by whether it will hit. A shot's sound comes from the first third of the
// mode's weighted list.
TEST_F(VehicleLaunch, GuidedMissilesAimByTheLaunchersLineAndShotsSoundFromTheListsFirstThird) {
  Ref<TankOrCarType> type(new TankOrCarType("guidedTank"));
  Ref<TankOrCar> tank(new TankOrCar(type.GetRef()));
  tank->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  tank->SetPosition(Vector3(100, 0, 100));
  Ref<Person> gunner(new Person());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  Turret* turret = tank->AddTurret(new TurretType(true));
  turret->SetGunner(gunner.GetRef());
  WeaponsState& weapons = turret->GetWeapons();
  AddSlot(weapons, AmmoShotMissile, 100.0f)->ammo->maxControlRange = 2000.0f;
  // The rocket's blast reaches 5 m: it hits anything its line passes that near.
  AddSlot(weapons, AmmoShotMissile, 100.0f)->ammo->indirectHitRange = 5.0f;
  const TurretContext gun = turret->Context();
  Ref<EntityAI> target(new EntityAI(new EntityAIType("guidedTarget")));
  const struct {
    const char* what;
    Vector3 at;
    int slot;
    bool aimed;
  } cases[] = {
      {"guided, 200 m dead ahead", Vector3(100, 0, 300), 0, true},
      {"guided, 20 m ahead", Vector3(100, 0, 120), 0, false},
      {"guided, 200 m off 20 degrees", Vector3(168.4f, 0, 288), 0, false},
      {"unguided, 20 m ahead", Vector3(100, 0, 120), 1, true},
  };
  for (const auto& c : cases) {
    target->SetPosition(c.at);
    const float q = tank->GetAimed(gun, c.slot, target.GetRef(), true);
    EXPECT_EQ(q > 0.5f, c.aimed) << c.what << ": " << q;
  }

  Ref<WeaponModeType> mode(new WeaponModeType("Sounding"));
  for (const char* name : {"first", "second"}) {
    SoundProbab sound;
    sound.name = name;
    sound.probability = 0.5f;
    mode->soundBegin.Add(sound);
  }
  weapons.magazineSlots[0].weaponMode = mode;
  for (int i = 0; i < 8; i++) {
    const SoundPars* sound = tank->SelectWeaponSound(gun, 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_STREQ(sound->name.CStr(), "first");
  }
  EXPECT_EQ(tank->SelectWeaponSound(gun, 1), nullptr) << "a slot without sounds plays its mode's list";
}

// A bike's turret at 400 m with rounds of 800 m/s: 0.6 s of flight, aimed 1.765 m above the
// target and led by 0.7 s of its relative velocity (at most the magazine's lead speed).
TEST_F(VehicleLaunch, TheMotorbikeLeadsItsTargetByTheFlight) {
  const Motorcycle::AimLead lead = Motorcycle::LeadAt(400.0f, 800.0f);
  EXPECT_NEAR(lead.flightTime, 0.6f, 1e-6f);
  EXPECT_NEAR(lead.rise, 1.765f, 1e-3f);
  EXPECT_NEAR(lead.leadTime, 0.7f, 1e-6f);
  EXPECT_FLOAT_EQ(Motorcycle::LeadAt(10.0f, 800.0f).leadTime, 0.25f);

  Ref<TankOrCarType> type(new TankOrCarType("leadBike"));
  Ref<Motorcycle> bike(new Motorcycle(type.GetRef(), 0, 0));
  bike->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  bike->SetPosition(Vector3(100, 0, 100));
  Turret* turret = bike->AddTurret(new TurretType(true));
  AddSlot(turret->GetWeapons(), AmmoShotBullet, 800.0f)->maxLeadSpeed = 15.0f;
  Ref<EntityAI> target(new EntityAI(new EntityAIType("leadTarget")));
  target->SetPosition(Vector3(100, 0, 500));
  target->SetSpeed(Vector3(10, 0, 0));
  EntityAIFull::AimSolution aim;
  ASSERT_TRUE(bike->GetAimPoint(turret->Context(), 0, *target, true, aim));
  ExpectPoint(aim.point, Vector3(107, 1.765f, 500), "lead 0.7 s at 10 m/s");
  target->SetSpeed(Vector3(30, 0, 0));
  ASSERT_TRUE(bike->GetAimPoint(turret->Context(), 0, *target, true, aim));
  ExpectPoint(aim.point, Vector3(110.5f, 1.765f, 500), "lead speed held to 15 m/s");
  // A bike fires bullets only.
  AddSlot(turret->GetWeapons(), AmmoShotShell, 800.0f);
  TurretContext context = turret->Context();
  log_.Clear();
  EXPECT_FALSE(bike->LaunchAmmo(context, 1, nullptr, false, false));
  EXPECT_TRUE(log_.AnyContains("Unknown ammo used."));
}

}  // namespace
