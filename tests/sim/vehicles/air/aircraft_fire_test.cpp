// The aircraft's fire request: the aeroplane and the helicopter launch through the armed entity,
// refuse a slot they do not have and fire nothing while the session link is lost.

#include <gtest/gtest.h>

#include <vector>

#include "entity/proxy_list.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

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
  EXPECT_EQ(plane->CockpitFlags(), 0);
  plane->EngineOn();

  enum { kOn = 1, kGear = 2, kGun = 4, kMissile = 8, kAir = 16, kGround = 32, kRocket = 64, kBomb = 128, kFlaps = 256 };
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
  type->gunPos = Vector3(0.5f, 1, 4);
  plane->SetPosition(Vector3(10, 100, 0));
  plane->SetSpeed(Vector3(0, 0, 50));
  TurretContext hull;
  Vector3 position(0, 0, 0), speed;
  float density = 0.0f;
  plane->MuzzleEffectsMotion(hull, position, speed, density);
  EXPECT_EQ(position, Vector3(10.5f, 101, 4));
  EXPECT_EQ(speed, Vector3(0, 0, 40));
  EXPECT_FLOAT_EQ(density, 0.35f);
  Turret turret(new TurretType(true));
  TurretContext gun;
  gun.turret = &turret;
  position = Vector3(1, 2, 3);
  plane->MuzzleEffectsMotion(gun, position, speed, density);
  EXPECT_EQ(position, Vector3(1, 2, 3));

  Ref<EntityAIFull> other(new EntityAIFull(nullptr));
  other->SetSpeed(Vector3(3, 0, 0));
  other->MuzzleEffectsMotion(hull, position, speed, density);
  EXPECT_EQ(speed, Vector3(3, 0, 0));
  EXPECT_EQ(density, 1.0f);
}

// The shots made while a launch test runs, kept so that their placing can be read.
std::vector<Ref<Entity>>& MadeShots() {
  static std::vector<Ref<Entity>> shots;
  return shots;
}

// The proxies' objects: plain ones, no model read.
Object* MakeTestProxyObject(const char*, const char*) { return new Entity(nullptr); }

Entity* MakeTestShot(const ShotRequest&) {
  MadeShots().emplace_back(new Entity(nullptr));
  return MadeShots().back().GetRef();
}

// An aeroplane at (10, 100, 0) facing +z whose model hangs missile 7 under the wing on a
// "maverickweapon" proxy (set backwards, as proxies are, and yawed); a proxy of another name
// and one of another index sit there too.
class AircraftLaunch : public ::testing::Test {
protected:
  void SetUp() override {
    previousFactory_ = SetShotFactory(&MakeTestShot);
    previousProxyMaker_ = SetProxyObjectMaker(&MakeTestProxyObject);
    model_ = new LODShape;
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    const auto proxy = [&level](const char* name, int id, const Vector3& position) {
      Ref<ProxyObject> p(new ProxyObject(name));
      p->id = id;
      Matrix3 backwards;
      backwards.SetDirectionAndUp(Vector3(0.6f, 0, -0.8f), Vector3(0, 1, 0));
      p->transform = Matrix4P(backwards, position);
      p->UpdateInverse();
      level->Proxies().Add(p);
    };
    proxy("proxies\\fueltank", 7, Vector3(-3, 0, 0));
    proxy("proxies\\maverickweapon", 6, Vector3(-1.5f, -1, 2));
    proxy("proxies\\MaverickWeapon", 7, Vector3(1.5f, -1, 2));
    model_->AddShape(level, 1.0f);
    model_->SetBoundingSphere(5.0f);
    type_ = new AirplaneType("Aircraft");
    type_->SetViewerShape(model_.GetRef());
    type_->leftRocketPos = Vector3(-2, 0, 0);
    type_->rightRocketPos = Vector3(2, 0, 0);
    type_->rocketDir = Vector3(0, 0, 1);
    plane_ = new AirplaneAuto(type_.GetRef(), nullptr, 1);
    plane_->SetPosition(Vector3(10, 100, 0));
    hull_.weapons = &plane_->GetWeapons();
  }
  void TearDown() override {
    if (model_->HasLoadHandler(type_.GetRef())) model_->RemoveLoadHandler(type_.GetRef());
    SetShotFactory(previousFactory_);
    SetProxyObjectMaker(previousProxyMaker_);
    MadeShots().clear();
  }
  // Two magazines of the kind, of `firstCount` and 4; the second, with 3 left, is loaded in
  // slot 0.
  void Arm(int kind, float controlRange, int firstCount) {
    Ref<AmmoType> ammo(new AmmoType("M_Air"));
    ammo->simulation = static_cast<AmmoSimulation>(kind);
    ammo->maxControlRange = controlRange;
    WeaponsState& weapons = plane_->GetWeapons();
    weapons.magazines.clear();
    weapons.magazineSlots.clear();
    for (const int count : {firstCount, 4}) {
      Ref<MagazineType> type(new MagazineType("Mag_M_Air", count));
      type->ammo = ammo;
      type->initSpeed = 20.0f;
      Ref<Magazine> magazine(new Magazine(type.GetRef()));
      magazine->SetAmmo(3);
      weapons.magazines.push_back(magazine);
    }
    MagazineSlot slot;
    slot.magazine = weapons.magazines[1];
    weapons.magazineSlots.push_back(slot);
  }
  ShotFactory previousFactory_ = nullptr;
  ProxyObjectMaker previousProxyMaker_ = nullptr;
  Ref<LODShape> model_;
  Ref<AirplaneType> type_;
  Ref<AirplaneAuto> plane_;
  TurretContext hull_;
};

// Guided missiles of either missile kind leave from their proxy along its forward direction; an
// unguided one, and a guided one whose index has no proxy on the model, from the rocket points.
TEST_F(AircraftLaunch, GuidedMissilesLeaveFromTheirProxyAndRocketsFromTheRocketPoints) {
  const struct {
    const char* what;
    int kind;
    float controlRange;
    int firstCount;  // 4: the slot's missile is number 7
    Vector3 position, velocity;
  } cases[] = {
      {"guided missile", AmmoShotMissile, 10.0f, 4, Vector3(11.5f, 99, 2), Vector3(-12, 0, 16)},
      {"guided, second kind", PlaneOrHeli::kAmmoRocketKind, 3000.0f, 4, Vector3(11.5f, 99, 2),
       Vector3(-12, 0, 16)},
      {"rocket, second kind", PlaneOrHeli::kAmmoRocketKind, 0.0f, 4, Vector3(8, 100, 0), Vector3(0, 0, 20)},
      {"guided, no proxy 5", AmmoShotMissile, 10.0f, 2, Vector3(8, 100, 0), Vector3(0, 0, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plane_->rocketSide = false;
    Arm(c.kind, c.controlRange, c.firstCount);
    MadeShots().clear();
    ASSERT_TRUE(plane_->LaunchAmmo(hull_, 0, nullptr, false, false));
    ASSERT_EQ(MadeShots().size(), 1u);
    const Entity& shot = *MadeShots()[0];
    EXPECT_NEAR((shot.Position() - c.position).Size(), 0.0f, 1e-4f);
    EXPECT_NEAR((shot.Speed() - c.velocity).Size(), 0.0f, 1e-3f);
    EXPECT_NEAR((shot.Orientation().Direction() - c.velocity * (1.0f / 20.0f)).Size(), 0.0f, 1e-4f);
  }
}

// A crewed vehicle whose engine sounds at pitch 2 and volume 1.
class HummingVehicle : public Transport {
public:
  using Transport::Transport;
  void EngineSoundFactors(float& pitch, float& volume) const override {
    pitch = 2.0f;
    volume = 1.0f;
  }
};

// An aeroplane stalled to 0.8.
class StalledPlane : public AirplaneAuto {
public:
  explicit StalledPlane(EntityType* type) : AirplaneAuto(type, nullptr, 1) {}
  float GetStallFactor() const override { return 0.8f; }
};

// The crew's shaking: the engine's pitch x 50 and volume x 0.09 on a crewed vehicle; on the
// aeroplane the airframe's buffet by the stall in place of it. The aeroplane's engine sound
// factors follow its rpm, thrust and variation.
TEST(AircraftFire, TheCrewFeelsTheEngineAndTheAeroplanesBuffetByItsStall) {
  float record[4] = {-1, -1, -1, -1};
  Ref<HummingVehicle> truck(new HummingVehicle(static_cast<EntityType*>(nullptr)));
  truck->GetVibrations(record);
  EXPECT_FLOAT_EQ(record[0], 100.0f);
  EXPECT_FLOAT_EQ(record[1], 0.09f);
  EXPECT_EQ(record[2], 0.0f);
  EXPECT_EQ(record[3], 0.0f);

  Ref<AirplaneType> type(new AirplaneType("Aircraft"));
  Ref<StalledPlane> plane(new StalledPlane(type.GetRef()));
  plane->GetVibrations(record);
  EXPECT_EQ(record[0], 7.0f);
  EXPECT_FLOAT_EQ(record[1], 0.2f);
  EXPECT_FLOAT_EQ(record[2], 0.6f);
  EXPECT_FLOAT_EQ(record[3], 0.6f);

  plane->PlaneState()->rpm = 0.5f;
  plane->thrust = 0.5f;
  plane->soundVariation = 0.9f;
  float pitch = 0.0f, volume = 0.0f;
  plane->EngineSoundFactors(pitch, volume);
  EXPECT_FLOAT_EQ(pitch, 0.45f);
  EXPECT_FLOAT_EQ(volume, 1.0f);
}

// A helicopter at (0, 100, 0) facing +x: its missiles leave the two missile points in turn, its
// rockets the two pods, its countermeasures the next points of the ring, and a shell kicks the
// airframe back along its line.
class HelicopterLaunch : public ::testing::Test {
protected:
  void SetUp() override {
    previousFactory_ = SetShotFactory(&MakeTestShot);
    type_ = new HelicopterType("LaunchHeli");
    heli_ = new HelicopterAuto(type_.GetRef(), nullptr, 1);
    // The points are set once the type has read its (empty) model.
    type_->lMissilePos = Vector3(-2, -1, 1);
    type_->rMissilePos = Vector3(2, -1, 1);
    type_->lRocketPos = Vector3(-3, -1, 0);
    type_->rRocketPos = Vector3(3, -1, 0);
    type_->cmPositions.Clear();
    type_->cmDirections.Clear();
    for (int i = 0; i < 4; i++) {
      type_->cmPositions.Add(Vector3(static_cast<float>(i), 0, -2));
      type_->cmDirections.Add(Vector3(static_cast<float>(i), 1, -3));
    }
    Matrix3 east;
    east.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
    heli_->SetTransform(Matrix4P(east, Vector3(0, 100, 0)));
    hull_.weapons = &heli_->GetWeapons();
  }
  void TearDown() override {
    SetShotFactory(previousFactory_);
    MadeShots().clear();
  }
  void Arm(int kind, float controlRange, int rounds, float hit = 10.0f) {
    ammo_ = new AmmoType("A_Heli");
    ammo_->simulation = static_cast<AmmoSimulation>(kind);
    ammo_->maxControlRange = controlRange;
    ammo_->hit = hit;
    Ref<MagazineType> type(new MagazineType("Mag_A_Heli", rounds));
    type->ammo = ammo_;
    type->initSpeed = 100.0f;
    WeaponsState& weapons = heli_->GetWeapons();
    weapons.magazineSlots.clear();
    MagazineSlot slot;
    slot.magazine = new Magazine(type.GetRef());
    slot.magazine->SetAmmo(rounds);
    weapons.magazineSlots.push_back(slot);
  }
  // Where the launches of `count` rounds leave from, in model space; after each launch the
  // fire effects' point is where its last round left.
  std::vector<Vector3> Launch(int count) {
    std::vector<Vector3> from;
    for (int i = 0; i < count; i++) {
      MadeShots().clear();
      EXPECT_TRUE(heli_->LaunchAmmo(hull_, 0, nullptr, false, false));
      for (const auto& shot : MadeShots()) from.push_back(heli_->CurrentState().PositionWorldToModel(shot->Position()));
      if (!from.empty()) {
        const Vector3 effect = heli_->GetWeaponPointInState(heli_->CurrentState(), hull_, 0);
        EXPECT_NEAR((effect - from.back()).Size(), 0.0f, 1e-4f) << "effect point after launch " << i;
      }
    }
    return from;
  }
  ShotFactory previousFactory_ = nullptr;
  Ref<HelicopterType> type_;
  Ref<HelicopterAuto> heli_;
  Ref<AmmoType> ammo_;
  TurretContext hull_;
};

TEST_F(HelicopterLaunch, MissilesRocketsAndCountermeasuresTakeTheirPointsInTurn) {
  const Vector3 lm(-2, -1, 1), rm(2, -1, 1), lr(-3, -1, 0), rr(3, -1, 0);
  const Vector3 cm0(0, 0, -2), cm1(1, 0, -2), cm2(2, 0, -2), cm3(3, 0, -2);
  const struct {
    const char* what;
    int kind;
    float controlRange;
    int rounds, launches;
    std::vector<Vector3> from;
  } cases[] = {
      {"guided missiles without proxies", AmmoShotMissile, 3000.0f, 4, 4, {rm, lm, rm, lm}},
      {"unguided rockets of the first kind", AmmoShotMissile, 0.0f, 4, 4, {rm, lm, rm, lm}},
      {"rockets of the second kind", PlaneOrHeli::kAmmoRocketKind, 0.0f, 4, 4, {lr, rr, lr, rr}},
      {"a salvo of 2 from 4 points, twice", AmmoShotCM, 0.0f, 2, 2, {cm1, cm2, cm3, cm0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    heli_->missileSide = heli_->rocketSide = false;
    heli_->cmIndex = 0;
    Arm(c.kind, c.controlRange, c.rounds);
    const std::vector<Vector3> from = Launch(c.launches);
    ASSERT_EQ(from.size(), c.from.size());
    for (size_t i = 0; i < from.size(); i++) EXPECT_NEAR((from[i] - c.from[i]).Size(), 0.0f, 1e-4f) << i;
  }
}

TEST_F(HelicopterLaunch, AimingSelectsTheWeaponAndAnotherSlotCostsAQuarter) {
  EXPECT_FALSE(heli_->AimWeapon(hull_, -1, Vector3(1, 0, 0))) << "no weapon to aim";
  Arm(AmmoShotMissile, 3000.0f, 4);
  WeaponsState& weapons = heli_->GetWeapons();
  weapons.magazineSlots.push_back(weapons.magazineSlots[0]);
  weapons.currentWeapon = -1;
  EXPECT_TRUE(heli_->AimWeapon(hull_, 1, Vector3(0, -1, 1)));
  EXPECT_EQ(weapons.currentWeapon, 1);
  float cost = 3.0f;
  EXPECT_FLOAT_EQ(heli_->GetTargetAimQuality(hull_, 1, cost, nullptr), 1.0f);
  EXPECT_FLOAT_EQ(cost, 3.0f) << "the selected slot leaves the cost";
  EXPECT_FLOAT_EQ(heli_->GetTargetAimQuality(hull_, 0, cost, nullptr), 1.0f);
  EXPECT_FLOAT_EQ(cost, 0.25f);
  // Missiles and the hull's own guns have no turret point.
  EXPECT_NEAR(heli_->GetWeaponPoint(hull_, 0).Size(), 0.0f, 1e-6f);
}

TEST_F(HelicopterLaunch, AShellPushesTheAirframeBackByHitTimesSpeedOver52) {
  Arm(AmmoShotShell, 0.0f, 5, 52.0f);
  heli_->ClearPendingImpulses();
  ASSERT_EQ(Launch(1).size(), 1u);
  EXPECT_NEAR((heli_->PendingImpulse() - Vector3(-100, 0, 0)).Size(), 0.0f, 1e-3f);
}

}  // namespace aircraft_fire_test

namespace {

// An aeroplane answers 25 unless it is deleted, invisible or dead; any other object answers 0.
TEST(AircraftQueryValue, TheAeroplaneAnswers25UnlessDeletedInvisibleOrDead) {
  Ref<AirplaneType> type(new AirplaneType("Aircraft"));
  const struct {
    const char* name;
    void (*make)(AirplaneAuto&);
    int value;
  } cases[] = {
      {"as it is", [](AirplaneAuto&) {}, 25},
      {"deleted", [](AirplaneAuto& plane) { plane.SetDelete(); }, 0},
      {"invisible", [](AirplaneAuto& plane) { plane.SetInvisible(true); }, 0},
      {"dead", [](AirplaneAuto& plane) { plane.SetIsDead(true); }, 0},
  };
  for (const auto& c : cases) {
    Ref<AirplaneAuto> plane(new AirplaneAuto(type.GetRef(), nullptr, 1));
    c.make(*plane);
    const Object& object = *plane;
    EXPECT_EQ(object.DefaultQueryValue(), c.value) << c.name;
  }
  Ref<Object> plain(new Object());
  EXPECT_EQ(plain->DefaultQueryValue(), 0);
}

}  // namespace
