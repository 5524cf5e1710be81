// The sample vehicles of a mission fire as the program makes them fire: the tank's crew's gunner
// step turns the turret onto an empty truck 300 m away, and the shell leaves from the muzzle of
// the turned gun and hits the truck; the aeroplane's rockets and flares leave from the points of
// its model.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/math/random_generator.hpp"
#include "model/shape_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/ballistics/recoil_bank.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The tank's turret turns about (0, 1.7, -0.3) of its model; its gun's muzzle and chamber points
// lie at z 4.9 and 1.0 on the barrel, which fires from their middle.
const Vector3 kTurretAxis(0.0f, 1.7f, -0.3f);
constexpr float kGunReach = (4.9f + 1.0f) * 0.5f + 0.3f;

Vector3 Horizontal(const Vector3& v) { return Vector3(v.x, 0.0f, v.z); }

// Models an earlier test left in the bank's caches (perhaps loaded without the content) go, and
// so do those of the test; the recoil curve a shot reads holds the configuration, which the
// fixture clears.
struct FiringCachesForgotten {
  FiringCachesForgotten() { ShapeBank::Global().ReleaseAll(); }
  ~FiringCachesForgotten() {
    ClearRecoilFunctions();
    ShapeBank::Global().ReleaseAll();
  }
};

TEST_F(SampleMission, TheTanksGunnerTurnsOntoTheTruckAndItsShellLeavesTheMuzzleAndHitsIt) {
  FiringCachesForgotten caches;
  // The shell's spread is drawn from a stream of its own.
  struct OwnWeaponsRandom {
    OwnWeaponsRandom() : previous(SetWeaponsRandom(&random)) {}
    ~OwnWeaponsRandom() { SetWeaponsRandom(previous); }
    RandomGenerator random{7};
    RandomGenerator* previous;
  } spread;
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  test_support::TempDir dir;
  ASSERT_TRUE(StartMission(dir, R"(version=11;
class Mission {
  addOns[]={};
  class Intel {};
  class Groups { items=1;
    class Item0 { side="WEST"; class Vehicles { items=1;
      class Item0 { position[]={500,0,500}; azimut=0; id=0; side="WEST"; vehicle="SampleTank"; leader=1;
        text="tank1"; }; }; };
  };
  class Vehicles { items=1;
    class Item0 { position[]={650,0,760}; azimut=90; id=1; side="EMPTY"; vehicle="SampleTruck"; text="truck1"; };
  };
  class Markers { items=0; };
  class Sensors { items=0; };
};
)"));
  world_->CreateMainDisplay();
  GameValue tankValue, truckValue;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("tank1", tankValue));
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("truck1", truckValue));
  auto* tank = DynCast<TankOrCar>(GetObjectFromValue(tankValue));
  auto* truck = DynCast<EntityAI>(GetObjectFromValue(truckValue));
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(truck, nullptr);
  TurretContext gun;
  ASSERT_TRUE(tank->GetPrimaryGunnerTurret(gun));
  ASSERT_NE(gun.gunner, nullptr) << "the mission seats the crew";
  WeaponsState& weapons = *gun.weapons;
  // The cannon with its shells; the gunner is told to take the truck on.
  int cannon = -1;
  for (int i = 0; i < weapons.SlotCount() && cannon < 0; i++) {
    const MagazineSlot* s = weapons.Slot(i);
    if (s->magazine && s->magazine->GetType() && s->magazine->GetType()->GetName() == "SampleTankShells") cannon = i;
  }
  ASSERT_GE(cannon, 0);
  weapons.SelectWeapon(tank, cannon, false);
  weapons.fireTarget = SoftLink<Object>(truck);
  weapons.fireGunner = SoftLink<Object>(gun.gunner);

  // The turret starts turned 45 degrees to the right; the truck lies 30 degrees to the right. The
  // gun is laid once it points within 1 mm a metre of the aim point.
  int frames = 0;
  for (; frames < 300 && tank->GetAimError(gun, cannon, *truck) > 0.001f && !weapons.lastShot.GetLink(); frames++) {
    bool draw = true, ui = true;
    world_->Simulate(0.1f, draw, ui);
  }
  ASSERT_GE(tank->GetAimed(gun, cannon, truck, true), 0.9f) << "aimed after " << frames << " frames";
  if (!weapons.lastShot.GetLink()) {
    ASSERT_TRUE(tank->FireWeapon(gun, cannon, truck));
  }
  Entity* shell = DynCast<Entity>(weapons.lastShot.GetLink());
  ASSERT_NE(shell, nullptr);

  // It leaves at the muzzle's height, ahead of the turret's axis along the line to the truck.
  const Vector3 axis = tank->Transform().TransformPoint(kTurretAxis);
  const Vector3 out = Horizontal(shell->Position() - axis);
  const Vector3 toTruck = Horizontal(truck->Position() - axis);
  EXPECT_NEAR(out.Size(), kGunReach, 0.2f);
  EXPECT_LT(out.CrossProduct(toTruck).Size() / (out.Size() * toTruck.Size()), std::sin(2.0f * 3.14159265f / 180.0f));
  EXPECT_NEAR(shell->Position().y - tank->Transform().TransformPoint(Vector3(0, 2.05f, 0)).y, 0.0f, 0.3f);

  // It flies into the truck.
  const float damage = truck->GetTotalDamage();
  const SoftLink<Entity> flying(shell);
  for (int i = 0; i < 100 && flying.GetLink() && !flying.GetLink()->IsDeleted(); i++) {
    bool draw = true, ui = true;
    world_->Simulate(0.02f, draw, ui);
  }
  EXPECT_TRUE(!flying.GetLink() || flying.GetLink()->IsDeleted()) << "the shell has ended";
  EXPECT_GT(truck->GetTotalDamage(), damage);
}

// The sample aeroplane of a mission fires its rockets from the rocket points of its model, the
// left one first, and its flares from both flare points, falling away from it.
TEST_F(SampleMission, TheSampleAeroplanesRocketsLeaveFromSideToSideAndItsFlaresFromBothPoints) {
  FiringCachesForgotten caches;
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  test_support::TempDir dir;
  ASSERT_TRUE(StartMission(dir, R"(version=11;
class Mission {
  addOns[]={};
  class Intel {};
  class Groups { items=0; };
  class Vehicles { items=1;
    class Item0 { position[]={600,0,600}; azimut=0; id=0; side="EMPTY"; vehicle="SamplePlane"; text="plane1"; };
  };
  class Markers { items=0; };
  class Sensors { items=0; };
};
)"));
  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("plane1", value));
  auto* plane = DynCast<AirplaneAuto>(GetObjectFromValue(value));
  ASSERT_NE(plane, nullptr);
  TurretContext own;
  own.weapons = &plane->GetWeapons();
  int rockets = -1, flares = -1;
  for (int i = 0; i < own.weapons->SlotCount(); i++) {
    const MagazineSlot* s = own.weapons->Slot(i);
    const RStringCT name = s->magazine && s->magazine->GetType() ? s->magazine->GetType()->GetName() : RStringCT();
    if (name == "SampleRockets" && rockets < 0) rockets = i;
    if (name == "SampleFlares" && flares < 0) flares = i;
  }
  ASSERT_GE(rockets, 0);
  ASSERT_GE(flares, 0);
  const Matrix4P& frame = plane->Transform();
  // The model's "rocket_l" and "rocket_r" points.
  const Vector3 left = frame.TransformPoint(Vector3(-3, 1.3f, 0.8f)), right = frame.TransformPoint(Vector3(3, 1.3f, 0.8f));
  Vector3 launched[2];
  for (Vector3& at : launched) {
    ASSERT_TRUE(plane->LaunchAmmo(own, rockets, nullptr, false, false));
    at = DynCast<Entity>(own.weapons->lastShot.GetLink())->Position();
  }
  EXPECT_LT((launched[0] - left).Size(), 0.05f) << "left first";
  EXPECT_LT((launched[1] - right).Size(), 0.05f);

  // "cm_l" and "cm_r", towards "cm_l_dir" and "cm_r_dir": out, down and back.
  const int before = world_->GetFastVehicles().Size();
  ASSERT_TRUE(plane->LaunchAmmo(own, flares, nullptr, false, false));
  ASSERT_EQ(world_->GetFastVehicles().Size(), before + 2);
  for (int i = 0; i < 2; i++) {
    const Entity* flare = world_->GetFastVehicles()[before + i];
    const float side = i == 0 ? 1.0f : -1.0f;  // cm_r (index 1) first, then cm_l
    EXPECT_LT((flare->Position() - frame.TransformPoint(Vector3(0.4f * side, 1.2f, -3))).Size(), 0.05f) << i;
    EXPECT_GT(flare->Speed().x * side, 0.0f) << i;
    EXPECT_LT(flare->Speed().y, 0.0f) << i;
  }
}

}  // namespace
}  // namespace world_init_test
