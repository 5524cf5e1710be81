// The animation sources of crewed vehicles that read turrets and the seats' weapons.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapon_animation_sources.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace transport_sources_test {

constexpr float kPi = 3.1415927f;

// A source of the type for a class `AnimationSources::name { source = value; }`.
Ref<AnimationSource> SourceFor(TransportType& type, const char* value) {
  ParamFile file;
  const std::string text = std::string("class S { source = \"") + value + "\"; };";
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  return Ref<AnimationSource>(type.CreateAnimationSource(nullptr, file.FindEntry("S")));
}

// Turret sources follow the turret at their path, named directly or through a source class;
// "turretDir" is the primary gunner's heading, else the vehicle's.
TEST(TransportSources, TurretBodyGunHatchAndTurretDir) {
  test_support::RecordingFrameFunctions log;
  Ref<TransportType> type(new TransportType("tank"));
  Ref<TurretType> main(new TurretType(true)), cupola(new TurretType());
  main->animationSourceBody = "mainTurret";
  main->animationSourceGun = "mainGun";
  cupola->animationSourceBody = "obsTurret";
  cupola->animationSourceHatch = "hatchCommander";
  main->turrets.push_back(cupola);
  type->turretTypes = {main};
  Ref<Transport> tank(new Transport(type.GetRef()));
  auto& state = *DynCast<TransportVisualState>(tank->GetVisualState());
  ASSERT_EQ(state.turrets.size(), 1u);
  ASSERT_EQ(state.turrets[0].turrets.size(), 1u);
  state.turrets[0].yRot = 0.5f;
  state.turrets[0].xRot = 0.1f;
  state.turrets[0].turrets[0].yRot = -0.25f;
  state.turrets[0].turrets[0].crewHidden = 0.25f;
  const auto phase = [&](const char* name) {
    const Ref<AnimationSource> source(type->CreateAnimationSourceByName(nullptr, name));
    return source ? source->GetPhase(tank.GetRef(), state) : -99.0f;
  };
  EXPECT_FLOAT_EQ(phase("MAINTURRET"), 0.5f);
  EXPECT_FLOAT_EQ(phase("mainGun"), 0.1f);
  EXPECT_FLOAT_EQ(phase("obsTurret"), -0.25f);
  EXPECT_FLOAT_EQ(phase("hatchCommander"), 0.75f);
  EXPECT_EQ(phase("nothing"), -99.0f);  // not a turret's: left to the base
  EXPECT_FLOAT_EQ(SourceFor(*type, "obsTurret")->GetPhase(tank.GetRef(), state), -0.25f);

  // The vehicle faces +x (heading pi/2); its gunner's turret is turned 0.5 to the left of it.
  state.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  const Ref<AnimationSource> dir = SourceFor(*type, "turretDir");
  EXPECT_NEAR(dir->GetPhase(tank.GetRef(), state), kPi / 2 - 0.5f, 1e-5f);
  // A turret naming one of its sources like the vehicle's does not take it over, by either way in.
  cupola->animationSourceGun = "turretDir";
  EXPECT_NEAR(phase("turretDir"), kPi / 2 - 0.5f, 1e-5f);
  EXPECT_NEAR(SourceFor(*type, "turretDir")->GetPhase(tank.GetRef(), state), kPi / 2 - 0.5f, 1e-5f);
  // A turret source of a vehicle without that turret reads 0.
  Ref<Transport> bare(new Transport(static_cast<EntityType*>(nullptr)));
  TransportVisualState bareState(nullptr);
  bareState.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  EXPECT_EQ(SourceFor(*type, "mainTurret")->GetPhase(bare.GetRef(), bareState), 0.0f);
  EXPECT_NEAR(dir->GetPhase(bare.GetRef(), bareState), kPi / 2, 1e-5f);
}

// A surface whose terrain lies at 1 m and whose roadways at 3 m.
class TwoHeights : public LandscapeSurface {
public:
  float SurfaceY(float, float, float*, float*) const override { return 1.0f; }
  float RoadSurfaceY(const Vector3&, float*, float*) const override { return 3.0f; }
};

// Below 50 m/s the radar altimeter sees roadways and objects; above, the terrain alone.
TEST(TransportSources, RadarAltitudeAroundFiftyMetresASecond) {
  const TwoHeights heights;
  const LandscapeSurface* previous = SetLandscapeSurface(&heights);
  Ref<TransportType> type(new TransportType("plane"));
  Ref<Transport> plane(new Transport(type.GetRef()));
  TransportVisualState state(type.GetRef());
  state.SetPosition(Vector3(0, 10, 0));
  const Ref<AnimationSource> radar = SourceFor(*type, "altRadar");
  state.SetSpeed(Vector3(0, 0, 49));
  EXPECT_NEAR(radar->GetPhase(plane.GetRef(), state), 7.0f, 1e-5f);
  state.SetSpeed(Vector3(0, 0, 51));
  EXPECT_NEAR(radar->GetPhase(plane.GetRef(), state), 9.0f, 1e-5f);
  SetLandscapeSurface(previous);
}

// "fuel" is the share of the tank left: 0 for a type that carries no fuel, not a division by 0.
TEST(TransportSources, FuelIsTheShareLeftAndNothingWithoutATank) {
  Ref<TransportType> type(new TransportType("truck"));
  Ref<Transport> truck(new Transport(type.GetRef()));
  TransportVisualState state(type.GetRef());
  const Ref<AnimationSource> fuel = SourceFor(*type, "fuel");
  ASSERT_TRUE(fuel);
  state.fuel = 30.0f;
  type->_fuelCapacity = 0.0f;
  EXPECT_EQ(fuel->GetPhase(truck.GetRef(), state), 0.0f);
  type->_fuelCapacity = 120.0f;
  EXPECT_NEAR(fuel->GetPhase(truck.GetRef(), state), 0.25f, 1e-6f);
}

// A vehicle whose engine and steering wheel stand where a state says.
class Gauged : public Transport {
public:
  using Transport::Transport;
  float EngineSpeed(const EntityVisualState& state) const override { return state.Position().x; }
  float DrivingWheel(const EntityVisualState& state) const override { return -state.Position().z; }
};

// "rpm" and "drivingWheel" call the vehicle's own readers on the state drawn (whatever kind of
// vehicle overrides them), named in any case; on an entity that is no vehicle they read 0.
TEST(TransportSources, TheEngineAndWheelSourcesAskTheVehicleItself) {
  Ref<TransportType> type(new TransportType("car"));
  Ref<Gauged> car(new Gauged(type.GetRef()));
  TransportVisualState state(type.GetRef());
  state.SetPosition(Vector3(0.7f, 0.0f, 0.3f));
  const Ref<AnimationSource> rpm(type->CreateAnimationSourceByName(nullptr, "RPM"));
  const Ref<AnimationSource> wheel = SourceFor(*type, "drivingwheel");
  ASSERT_TRUE(rpm && wheel);
  EXPECT_FLOAT_EQ(rpm->GetPhase(car.GetRef(), state), 0.7f);
  EXPECT_FLOAT_EQ(wheel->GetPhase(car.GetRef(), state), -0.3f);
  Ref<Entity> stone(new Entity(static_cast<EntityType*>(nullptr)));
  EXPECT_EQ(rpm->GetPhase(stone.GetRef(), state), 0.0f);
  EXPECT_EQ(wheel->GetPhase(nullptr, state), 0.0f);
}

// The weapon sources read the first seat holding the weapon (here a turret's) through its
// selected slot.
TEST(TransportSources, RevolvingAndReloadFollowTheTurretsSelectedSlot) {
  Ref<WeaponType> cannon(new WeaponType("cannon")), other(new WeaponType("other"));
  Ref<MagazineType> drum(new MagazineType("drum", 8));
  Ref<WeaponModeType> mode(new WeaponModeType("single"));
  mode->multiplier = 1;
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  Turret* turret = tank->AddTurret(new TurretType(true));
  WeaponsState& weapons = turret->GetWeapons();
  weapons.weapons.push_back(cannon);
  MagazineSlot slot;
  slot.weapon = cannon;
  slot.weaponMode = mode;
  slot.magazine = new Magazine(drum.GetRef());
  slot.magazine->SetAmmo(1);
  weapons.magazineSlots.push_back(slot);
  weapons.currentWeapon = 0;
  TransportVisualState state(nullptr);
  const AnimationSourceRevolving revolving("r", cannon.GetRef());
  const AnimationSourceReload reload("l", cannon.GetRef());
  const AnimationSourceReloadMagazine change("m", cannon.GetRef());
  MagazineSlot& held = weapons.magazineSlots[0];
  EXPECT_FLOAT_EQ(revolving.GetPhase(tank.GetRef(), state), 1.0f / 8);
  held.reloadState = 1.0f;
  EXPECT_FLOAT_EQ(revolving.GetPhase(tank.GetRef(), state), 2.0f / 8);
  held.reloadState = 0.5f;
  EXPECT_FLOAT_EQ(reload.GetPhase(tank.GetRef(), state), 0.5f);
  held.magazine->reloadMagazineTotal = 4.0f;
  held.magazine->reloadMagazine = 3.0f;  // a quarter done
  EXPECT_FLOAT_EQ(change.GetPhase(tank.GetRef(), state), 0.75f);
  // Another weapon selected, or a weapon no seat holds: 0.
  weapons.currentWeapon = -1;
  EXPECT_EQ(reload.GetPhase(tank.GetRef(), state), 0.0f);
  weapons.currentWeapon = 0;
  EXPECT_EQ(AnimationSourceReload("x", other.GetRef()).GetPhase(tank.GetRef(), state), 0.0f);
}

}  // namespace transport_sources_test
