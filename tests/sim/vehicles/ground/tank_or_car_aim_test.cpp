// Where a car's or tank's weapons point: along its turret as the turret stands in a visual
// state, missiles along the vehicle type's missile direction; the seat without a turret and a
// slot the position lacks point where the vehicle faces.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr float kAimDeg = 0.017453292f;

void AddSlot(WeaponsState& weapons, const char* name, AmmoSimulation simulation) {
  Ref<AmmoType> ammo(new AmmoType(name));
  ammo->simulation = simulation;
  Ref<MagazineType> magazineType(new MagazineType(name));
  magazineType->ammo = ammo;
  MagazineSlot slot;
  slot.weapon = new WeaponType(name);
  slot.muzzle = new MuzzleType(name);
  slot.magazine = new Magazine(magazineType.GetRef());
  weapons.magazineSlots.push_back(slot);
}

void ExpectDirection(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(TankOrCarAim, WeaponsPointAlongTheirTurretInTheVisualState) {
  Ref<TankOrCarType> type(new TankOrCarType("aimTank"));
  type->missileDir = Vector3(1, 0, 0);
  Ref<TankOrCar> tank(new TankOrCar(type.GetRef()));
  Turret* turret = tank->AddTurret(new TurretType(true));
  enum { kShell, kBullet, kMissile };
  AddSlot(turret->GetWeapons(), "shell", AmmoShotShell);
  AddSlot(turret->GetWeapons(), "bullet", AmmoShotBullet);
  AddSlot(turret->GetWeapons(), "missile", AmmoShotMissile);
  const TurretContext gunner = turret->Context();

  TankOrCarVisualState state(type.GetRef());
  state.turrets.resize(1);
  const struct {
    const char* what;
    float turnDeg, elevationDeg;
    int slot;
    Vector3 want;
  } cases[] = {
      {"gun ahead", 0, 0, kShell, Vector3(0, 0, 1)},
      {"gun turned a right angle", 90, 0, kShell, Vector3(-1, 0, 0)},
      {"gun raised 30 degrees", 0, 30, kBullet, Vector3(0, 0.5f, std::cos(30 * kAimDeg))},
      {"missile along the type's direction, turned", 90, 0, kMissile, Vector3(0, 0, 1)},
      {"a slot the turret lacks: the facing", 90, 30, 3, Vector3(0, 0, 1)},
  };
  for (const auto& c : cases) {
    state.turrets[0].yRot = c.turnDeg * kAimDeg;
    state.turrets[0].xRot = c.elevationDeg * kAimDeg;
    ExpectDirection(tank->GetWeaponDirectionIn(state, gunner, c.slot), c.want, c.what);
  }
  // The state's orientation turns it all: a vehicle facing east with its gun ahead.
  state.turrets[0].yRot = 0.0f;
  state.turrets[0].xRot = 0.0f;
  state.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  ExpectDirection(tank->GetWeaponDirectionIn(state, gunner, kShell), Vector3(1, 0, 0), "facing east");
  // The driver's seat has no turret: the facing, whatever the turret does.
  state.turrets[0].yRot = 90 * kAimDeg;
  ExpectDirection(tank->GetWeaponDirectionIn(state, TurretContext(), kShell), Vector3(1, 0, 0), "no turret");
  // A state without the turret's entry cannot place it: the facing.
  state.turrets.clear();
  ExpectDirection(tank->GetWeaponDirectionIn(state, gunner, kShell), Vector3(1, 0, 0), "no turret state");
}

// A gunner's aim at a world direction lays the turret there: the direction is taken into the
// hull's frame, the slot becomes the current weapon, and once the turret has turned the gun
// points along it. Without a weapon or a turret there is nothing to aim.
TEST(TankOrCarAim, AimWeaponLaysTheTurretTowardAWorldDirection) {
  Ref<TankOrCarType> type(new TankOrCarType("layTank"));
  Ref<TankOrCar> tank(new TankOrCar(type.GetRef()));
  auto* turretType = new TurretType(true);
  turretType->minTurn = -3.1f;
  turretType->maxTurn = 3.1f;
  turretType->minElev = -0.2f;
  turretType->maxElev = 0.5f;
  Turret* turret = tank->AddTurret(turretType);
  AddSlot(turret->GetWeapons(), "shell", AmmoShotShell);
  AddSlot(turret->GetWeapons(), "bullet", AmmoShotBullet);
  TurretContext gunner = turret->Context();
  auto* state = dynamic_cast<TransportVisualState*>(tank->GetVisualState());
  ASSERT_NE(state, nullptr);
  state->turrets.resize(1);
  // The hull faces east; the world's north (+z) is then 90 degrees to its left.
  state->SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  const Vector3 wanted = Vector3(0, 0.3f, 1).Normalized();
  EXPECT_FALSE(tank->AimWeapon(gunner, 1, wanted)) << "the gun has not turned yet";
  EXPECT_EQ(turret->GetWeapons().currentWeapon, 1);
  EXPECT_NEAR(turret->yRotWanted, 90 * kAimDeg, 1e-4f);
  EXPECT_NEAR(turret->xRotWanted, std::atan(0.3f), 1e-4f);
  state->turrets[0].yRot = turret->yRotWanted;
  state->turrets[0].xRot = turret->xRotWanted;
  ExpectDirection(tank->GetWeaponDirection(gunner, 1), wanted, "laid");
  EXPECT_TRUE(tank->AimWeapon(gunner, 1, wanted)) << "already there";
  // A negative slot aims the first weapon.
  EXPECT_TRUE(tank->AimWeapon(gunner, -1, wanted));
  EXPECT_EQ(turret->GetWeapons().currentWeapon, 0);

  // The seat without a turret, and a position without weapons, refuse.
  TurretContext driver;
  EXPECT_FALSE(tank->AimWeapon(driver, 0, wanted));
  Turret* bare = tank->AddTurret(new TurretType(false));
  TurretContext empty = bare->Context();
  EXPECT_FALSE(tank->AimWeapon(empty, -1, wanted));
}

// A motorcycle's turret fires everything along its gun; a helicopter's too, but its missiles
// fly along the helicopter's heading; an aeroplane's turret fires only its guns along the gun.
TEST(TankOrCarAim, MotorcyclesAndHelicopters) {
  Ref<TankOrCarType> bikeType(new TankOrCarType("aimBike"));
  bikeType->missileDir = Vector3(1, 0, 0);
  Ref<Motorcycle> bike(new Motorcycle(bikeType.GetRef(), 0, 0));
  Ref<TransportType> heliType(new TransportType("aimHeli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(heliType.GetRef(), nullptr, 0));
  Ref<TransportType> planeType(new TransportType("aimPlane"));
  Ref<AirplaneAuto> plane(new AirplaneAuto(planeType.GetRef(), nullptr, 0));
  const struct {
    const char* what;
    Transport* vehicle;
    const EntityType* type;
    Vector3 bullet, missile;
  } cases[] = {
      {"motorcycle", bike.GetRef(), bikeType.GetRef(), Vector3(-1, 0, 0), Vector3(-1, 0, 0)},
      {"helicopter", heli.GetRef(), heliType.GetRef(), Vector3(-1, 0, 0), Vector3(0, 0, 1)},
      {"aeroplane", plane.GetRef(), planeType.GetRef(), Vector3(-1, 0, 0), Vector3(0, 0, 1)},
  };
  for (const auto& c : cases) {
    Turret* turret = c.vehicle->AddTurret(new TurretType(true));
    AddSlot(turret->GetWeapons(), "bullet", AmmoShotBullet);
    AddSlot(turret->GetWeapons(), "missile", AmmoShotMissile);
    TransportVisualState state(c.type);
    state.turrets.resize(1);
    state.turrets[0].yRot = 90 * kAimDeg;
    ExpectDirection(c.vehicle->GetWeaponDirectionIn(state, turret->Context(), 0), c.bullet, c.what);
    ExpectDirection(c.vehicle->GetWeaponDirectionIn(state, turret->Context(), 1), c.missile, c.what);
    ExpectDirection(c.vehicle->GetWeaponDirectionIn(state, TurretContext(), 0), Vector3(0, 0, 1), c.what);
  }
}

}  // namespace

// The driving queries of a ground vehicle: a swimming type afloat without land contact looks
// 8 times farther ahead, and in the water keeps to its path 3 times less closely; a type that
// cannot swim, or one on land, keeps the type's values.
TEST(TankOrCarAim, SwimmingVehiclesLookFartherAheadAndDriveCoarser) {
  Ref<TankOrCarType> type(new TankOrCarType("amphibian"));
  type->_steerAheadSimul = 1.5f;
  type->_steerAheadPlan = 2.0f;
  type->_precision = 4.0f;
  Ref<TankOrCar> vehicle(new TankOrCar(type.GetRef()));
  const struct {
    bool canFloat;
    int water, land;
    float simul, plan, precision;
  } cases[] = {
      {true, 1, 0, 12.0f, 16.0f, 12.0f},  // afloat
      {true, 1, 1, 1.5f, 2.0f, 12.0f},    // wading ashore
      {true, 0, 1, 1.5f, 2.0f, 4.0f},     // on land
      {false, 1, 0, 1.5f, 2.0f, 4.0f},    // cannot swim
  };
  for (const auto& c : cases) {
    type->canFloat = c.canFloat;
    vehicle->SetWaterContact(c.water);
    vehicle->SetLandContact(c.land);
    SCOPED_TRACE(testing::Message() << "float " << c.canFloat << " water " << c.water << " land " << c.land);
    EXPECT_EQ(vehicle->CanFloat(), c.canFloat);
    EXPECT_FLOAT_EQ(vehicle->SteerAheadSimul(), c.simul);
    EXPECT_FLOAT_EQ(vehicle->SteerAheadPlan(), c.plan);
    EXPECT_FLOAT_EQ(vehicle->Precision(), c.precision);
  }
  EXPECT_STREQ(vehicle->GetControlsCategory(), "Ground");
  float minTurn = 0.0f, maxTurn = 0.0f;
  vehicle->GetAimTurnRange(minTurn, maxTurn);
  EXPECT_FLOAT_EQ(minTurn, -2.0f * 3.14159265f);
  EXPECT_FLOAT_EQ(maxTurn, 2.0f * 3.14159265f);
}

// The driver aims with three times the player's aiming axes, right and up positive: both while
// the world lets him aim from vehicles, only up and down in the external camera, else neither.
TEST(TankOrCarAim, TheDriversAimIsThreeTimesThePlayersAxesWhileAimingIsOn) {
  class AxesInput : public CarDriverInput {
  public:
    float AimAxis(bool vertical) override { return vertical ? -0.25f : 0.5f; }
    bool VehicleAimActive() const override { return active; }
    int CameraType() const override { return camera; }
    bool active = false;
    int camera = 0;
  } axes;
  CarDriverInput* previous = SetCarDriverInput(&axes);
  Ref<TankOrCarType> type(new TankOrCarType("aimDriver"));
  Ref<TankOrCar> vehicle(new TankOrCar(type.GetRef()));
  const struct {
    bool active;
    int camera;
    float yaw, pitch;
  } cases[] = {{true, 0, 1.5f, -0.75f}, {true, 2, 1.5f, -0.75f}, {false, 2, 0.0f, -0.75f}, {false, 0, 0.0f, 0.0f},
               {false, 1, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    axes.active = c.active;
    axes.camera = c.camera;
    float yaw = 9.0f, pitch = 9.0f;
    vehicle->DriverAimInput(yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, c.yaw) << c.active << " " << c.camera;
    EXPECT_FLOAT_EQ(pitch, c.pitch) << c.active << " " << c.camera;
  }
  SetCarDriverInput(previous);
  float yaw = 9.0f, pitch = 9.0f;
  vehicle->DriverAimInput(yaw, pitch);
  EXPECT_EQ(yaw, 0.0f) << "the default input aims nothing";
  EXPECT_EQ(pitch, 0.0f);
}
