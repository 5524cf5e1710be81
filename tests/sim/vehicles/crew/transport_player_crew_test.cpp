// The crew's hatches following the commander's, and the local player in a seat: the gunner's
// aim axes turning the turret within its limits, a cargo soldier's head keys turning his head.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entity/entity_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// A soldier that notes the look turns asked of him.
class LookingSoldier : public Person {
public:
  explicit LookingSoldier(bool player) {
    auto* brain = new AIBrain(this);
    brain->SetPlayer(player);
    SetBrain(brain);
  }
  void TurnLook(float dyaw, float dpitch, const ViewPars* limits, bool yawAllowed, bool pitchAllowed) override {
    if (dyaw == 0.0f && dpitch == 0.0f) return;  // the seat's own limit keeping
    looks++;
    within = limits;
    yaw += dyaw;
    pitch += dpitch;
    EXPECT_TRUE(yawAllowed && pitchAllowed);
  }
  int looks = 0;
  float yaw = 0.0f, pitch = 0.0f;
  const ViewPars* within = nullptr;  // the limits of the last turn
};

// The player's input with set action values; Axis is the plain difference.
class SetInput : public PlayerControlInput {
public:
  SetInput() : previous_(SetPlayerControlInput(this)) {}
  ~SetInput() override { SetPlayerControlInput(previous_); }
  SetInput(const SetInput&) = delete;
  SetInput& operator=(const SetInput&) = delete;
  float Value(PlayerControlAction action) override { return values[action]; }
  int CameraType() const override { return camera; }
  bool InputSuspended() const override { return suspended; }
  float values[PCACount] = {};
  int camera = PlayerCamInternal;
  bool suspended = false;

private:
  PlayerControlInput* previous_;
};

// The world's player person.
class PlayerView : public ArmedViewServices {
public:
  PlayerView() : previous_(SetArmedViewServices(this)) {}
  ~PlayerView() override { SetArmedViewServices(previous_); }
  PlayerView(const PlayerView&) = delete;
  PlayerView& operator=(const PlayerView&) = delete;
  const Entity* PlayerPerson() const override { return player; }
  const Entity* player = nullptr;

private:
  ArmedViewServices* previous_;
};

// A tank that hides its crew: the gunner's armed turret (turning 0.5 rad either way, raising
// -0.1 .. 0.3), the commander's cupola (commanding) and a loader's hatch without weapons; all
// three hatches can close; two cargo seats.
Ref<TransportType> HidingTankType() {
  Ref<TransportType> type(new TransportType("tank"));
  type->hideProxyInCombat = true;
  Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true)), loader(new TurretType());
  for (TurretType* t : {gun.GetRef(), cupola.GetRef(), loader.GetRef()}) {
    t->canHideGunner = true;
    t->gunnerCompartments = 1;
  }
  gun->minTurn = -0.5f, gun->maxTurn = 0.5f;
  gun->minElev = -0.1f, gun->maxElev = 0.3f;
  gun->maxHorizontalRotSpeed = 1.0f, gun->maxVerticalRotSpeed = 1.0f;
  cupola->commanding = 2.0f;
  type->turretTypes = {gun, cupola, loader};
  type->transportSoldier = 2;
  type->driverCompartments = 1;
  type->cargoCompartments.Add(1);
  type->_fuelCapacity = 500.0f;
  return type;
}

class PlayerCrew : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = HidingTankType();
    tank_ = new Transport(type_.GetRef());
    state_ = DynCast<TransportVisualState>(tank_->GetVisualState());
    ASSERT_NE(state_, nullptr);
    ASSERT_EQ(state_->turrets.size(), 3u);
    // The gun has a weapon, so that its seat runs the gunner step.
    Turret& gun = Gun();
    gun.GetWeapons().magazineSlots.resize(1);
    gun.GetWeapons().magazineSlots[0].weaponMode = new WeaponModeType("single");
    gun.GetWeapons().currentWeapon = 0;
  }
  Turret& Gun() { return *tank_->Turrets()[0]; }
  Turret& Cupola() { return *tank_->Turrets()[1]; }
  Turret& Loader() { return *tank_->Turrets()[2]; }
  // The crew's thinking step, then the vehicle's step that moves the turrets.
  void Step(float dt = 0.05f) {
    now_ += dt;
    tank_->SimulateAI(dt, 0);
    tank_->SimulateTransport(dt, 0, now_);
  }
  // The driver's hatch wish after the crew's thinking step in a fresh tank: the driver wishing
  // `wish` before it, the commander in the cupola drawn `commanderHidden`; with `player` the
  // driver is the world's player person (his unit is not marked as the player's).
  float DriverWishAfterTheCrewStep(bool player, float wish, float commanderHidden) {
    SetUp();
    PlayerView view;
    Ref<Person> driver(new LookingSoldier(false)), commander(new LookingSoldier(false));
    tank_->GetInDriver(driver.GetRef(), false);
    tank_->GetInTurret(&Cupola(), commander.GetRef(), false);
    view.player = player ? driver.GetRef() : nullptr;
    tank_->driverHiddenWanted = wish;
    state_->turrets[1].crewHidden = commanderHidden;
    tank_->SimulateAI(0.05f, 0);
    return tank_->driverHiddenWanted;
  }
  Ref<TransportType> type_;
  Ref<Transport> tank_;
  TransportVisualState* state_ = nullptr;
  Time now_{time_detail::Saturate(GEntityServices().SimulationTimeMs())};
};

// The AI gunner and the AI loader (the observer seat's step) turn in while the living commander
// is turned in (or always under "forceHideGunner"); the AI driver turns out only with a living
// commander turned out, no fire target for the gun and no "forceHideDriver".
TEST_F(PlayerCrew, TheAICrewFollowsTheCommandersHatch) {
  const struct {
    const char* what;
    float commanderHidden;  // as drawn
    bool commanderDead, forceGunner, forceDriver, gunTarget;
    float gunner, loader, driver;  // the hatch wishes afterwards
  } cases[] = {
      {"the commander turned in", 1.0f, false, false, false, false, 1.0f, 1.0f, 1.0f},
      {"the commander turned out", 0.0f, false, false, false, false, 0.0f, 0.0f, 0.0f},
      {"half way counts as in", 0.2f, false, false, false, false, 1.0f, 1.0f, 1.0f},
      {"a dead commander", 0.0f, true, false, false, false, 0.0f, 0.0f, 1.0f},
      {"the gun's type forces its gunner in", 0.0f, false, true, false, false, 1.0f, 0.0f, 0.0f},
      {"the type forces the driver in", 0.0f, false, false, true, false, 0.0f, 0.0f, 1.0f},
      {"the gun has a target", 0.0f, false, false, false, true, 0.0f, 0.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Ref<Person> driver(new LookingSoldier(false)), gunner(new LookingSoldier(false));
    Ref<Person> commander(new LookingSoldier(false)), loader(new LookingSoldier(false));
    Ref<EntityAI> target(new EntityAI(new EntityAIType("truck")));
    tank_->GetInDriver(driver.GetRef(), false);
    tank_->GetInTurret(&Gun(), gunner.GetRef(), false);
    tank_->GetInTurret(&Cupola(), commander.GetRef(), false);
    tank_->GetInTurret(&Loader(), loader.GetRef(), false);
    ASSERT_EQ(tank_->EffectiveCommanderBrain(), commander->PersonBrain());
    Gun().GetType()->forceHideGunner = c.forceGunner;
    type_->forceHideDriver = c.forceDriver;
    if (c.gunTarget) Gun().GetWeapons().fireTarget = SoftLink<Object>(target.GetRef());
    // The crew's wishes start the other way round from what the rule gives.
    Gun().crewHiddenWanted = 1.0f - c.gunner;
    Loader().crewHiddenWanted = 1.0f - c.loader;
    tank_->driverHiddenWanted = 1.0f - c.driver;
    state_->turrets[1].crewHidden = c.commanderHidden;
    if (c.commanderDead) commander->PersonBrain()->SetLifeState(AIBrain::kLifeDead);
    tank_->SimulateAI(0.05f, 0);
    EXPECT_EQ(Gun().crewHiddenWanted, c.gunner);
    EXPECT_EQ(Loader().crewHiddenWanted, c.loader);
    EXPECT_EQ(tank_->driverHiddenWanted, c.driver);
  }
}

// The player at the driver's seat, known only as the world's player person (his unit is not
// marked as the player's), keeps his hatch where an AI driver's follows the commander out.
TEST_F(PlayerCrew, ThePlayerDrivingKeepsHisOwnHatch) {
  EXPECT_EQ(DriverWishAfterTheCrewStep(false, 1.0f, 0.0f), 0.0f) << "an AI driver";
  EXPECT_EQ(DriverWishAfterTheCrewStep(true, 1.0f, 0.0f), 1.0f) << "the player";
}

// The player driving is turned in by the crew step for a commander sitting turned in; so is an
// AI driver, whose hatch then follows the commander's.
TEST_F(PlayerCrew, TheDriverTurnsInForACommanderTurnedIn) {
  EXPECT_EQ(DriverWishAfterTheCrewStep(false, 0.0f, 1.0f), 1.0f) << "an AI driver";
  EXPECT_EQ(DriverWishAfterTheCrewStep(true, 0.0f, 1.0f), 1.0f) << "the player";
}

// The wish is set only where a seat has a hatch: the driver's, a gunner's whose turret can close;
// the player's own hatch and a cargo soldier are left alone; IsPersonHidden reads the drawn state.
TEST_F(PlayerCrew, HatchWishesAndTheDrawnState) {
  Ref<Person> driver(new LookingSoldier(false)), gunner(new LookingSoldier(true)), rider(new LookingSoldier(false));
  Ref<Person> commander(new LookingSoldier(false));
  tank_->GetInDriver(driver.GetRef(), false);
  tank_->GetInTurret(&Gun(), gunner.GetRef(), false);
  tank_->GetInTurret(&Cupola(), commander.GetRef(), false);
  tank_->GetInCargo(rider.GetRef(), false, -1);
  Cupola().GetType()->canHideGunner = false;
  Cupola().crewHiddenWanted = 0.0f;
  tank_->SetHideWanted(commander.GetRef(), 1.0f);
  EXPECT_EQ(Cupola().crewHiddenWanted, 0.0f);
  tank_->SetHideWanted(driver.GetRef(), 0.0f);
  EXPECT_EQ(tank_->driverHiddenWanted, 0.0f);
  tank_->SetHideWanted(rider.GetRef(), 0.0f);
  // The player gunner keeps his hatch whatever the commander does.
  Gun().crewHiddenWanted = 1.0f;
  state_->turrets[1].crewHidden = 0.0f;
  tank_->SimulateAI(0.05f, 0);
  EXPECT_EQ(Gun().crewHiddenWanted, 1.0f);

  state_->driverHidden = 0.1f;
  state_->turrets[0].crewHidden = 0.11f;
  EXPECT_FALSE(tank_->IsPersonHidden(driver.GetRef()));
  EXPECT_TRUE(tank_->IsPersonHidden(gunner.GetRef()));
  rider->PersonBrain()->SetCombatMode(AIBrain::kCombatSafe);
  EXPECT_FALSE(tank_->IsPersonHidden(rider.GetRef()));
  rider->PersonBrain()->SetCombatMode(AIBrain::kCombatAware);
  EXPECT_TRUE(tank_->IsPersonHidden(rider.GetRef()));
}

// The player gunner's aim axes turn the gun right, left, up and down, each way no further than
// its limits; his head follows outside the optics view only; with his input held back the gun
// stays.
TEST_F(PlayerCrew, ThePlayersAimAxesTurnTheTurretWithinItsLimits) {
  SetInput input;
  Ref<LookingSoldier> gunner(new LookingSoldier(true));
  tank_->GetInTurret(&Gun(), gunner.GetRef(), false);
  Gun().GetType()->inGunnerMayFire = true;
  const TurretVisualState& gun = state_->turrets[0];
  const struct {
    const char* what;
    PlayerControlAction key;
    float yRot, xRot;  // where the gun ends
  } cases[] = {
      {"right", PCAAimRight, -0.5f, 0.0f},
      {"left", PCAAimLeft, 0.5f, 0.0f},
      {"up", PCAAimUp, 0.5f, 0.3f},
      {"down", PCAAimDown, 0.5f, -0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    input.values[c.key] = 1.0f;
    for (int i = 0; i < 200; i++) {
      Step();
      ASSERT_GE(gun.yRot, -0.5f - 1e-5f);
      ASSERT_LE(gun.yRot, 0.5f + 1e-5f);
      ASSERT_GE(gun.xRot, -0.1f - 1e-5f);
      ASSERT_LE(gun.xRot, 0.3f + 1e-5f);
    }
    input.values[c.key] = 0.0f;
    EXPECT_NEAR(gun.yRot, c.yRot, 1e-3f);
    EXPECT_NEAR(gun.xRot, c.xRot, 1e-3f);
  }
  // Outside the optics view his head turned with the gun: first right (a negative yaw).
  EXPECT_GT(gunner->looks, 0);
  // In the optics view the head stays; held input moves nothing.
  const int looks = gunner->looks;
  input.camera = PlayerCamGunner;
  input.values[PCAAimRight] = 1.0f;
  Step();
  EXPECT_EQ(gunner->looks, looks);
  // Held back, the key still down turns nothing once the last step's turn is done.
  input.suspended = true;
  for (int i = 0; i < 40; i++) Step();
  const float held = gun.yRot;
  EXPECT_GT(held, -0.4f);
  for (int i = 0; i < 40; i++) Step();
  EXPECT_NEAR(gun.yRot, held, 1e-4f);
}

// Outside the optics view the player gunner's head turn is held within his seat's limits: turned
// in, the turret's current optics view; turned out, its outside view, or none at all (every
// limit 0) in a vehicle that hides its crew and lets him not look out.
TEST_F(PlayerCrew, ThePlayerGunnersHeadTurnIsHeldWithinHisSeatsLimits) {
  SetInput input;
  Ref<LookingSoldier> gunner(new LookingSoldier(true));
  tank_->GetInTurret(&Gun(), gunner.GetRef(), false);
  TurretType& gun = *Gun().GetType();
  gun.viewOptics.Resize(2);
  gun.viewOptics[1].maxAngleY = 4.0f;
  gun.viewGunner.Resize(1);
  gun.viewGunner[0].maxAngleY = 5.0f;
  Gun().viewInIndex = 1;
  Gun().viewOutIndex = 0;
  input.values[PCAAimRight] = 1.0f;
  const struct {
    const char* what;
    float hidden;  // the drawn hatch
    bool external;  // viewGunnerInExternal
    float want;     // the limits' maxAngleY
  } cases[] = {
      {"turned in: his current optics view", 1.0f, false, 4.0f},
      {"turned out, may look out", 0.0f, true, 5.0f},
      {"turned out, may not look out", 0.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gun.viewGunnerInExternal = c.external;
    Gun().SetCrewHiddenWanted(c.hidden);
    state_->turrets[0].crewHidden = c.hidden;
    tank_->UpdateRenderVisualState();
    const int looks = gunner->looks;
    gunner->within = nullptr;
    tank_->SimulateAI(0.05f, 0);
    ASSERT_GT(gunner->looks, looks);
    ASSERT_NE(gunner->within, nullptr);
    EXPECT_FLOAT_EQ(gunner->within->maxAngleY, c.want);
  }
}

// An AI gunner's seat is not turned by the player's keys.
TEST_F(PlayerCrew, AnAIGunnerIgnoresThePlayersAxes) {
  SetInput input;
  Ref<LookingSoldier> gunner(new LookingSoldier(false));
  tank_->GetInTurret(&Gun(), gunner.GetRef(), false);
  input.values[PCAAimRight] = 1.0f;
  for (int i = 0; i < 20; i++) Step();
  EXPECT_NEAR(state_->turrets[0].yRot, 0.0f, 1e-5f);
  EXPECT_EQ(gunner->looks, 0);
}

// The loader's seat has no weapons: its step is the observer's. The player there, known only as
// the world's player person (his unit is not marked as the player's), turns his head and the
// turret with the aim axes and keeps his hatch; an AI soldier there leaves both alone, and his
// hatch follows the commander's.
TEST_F(PlayerCrew, ThePlayerInTheObserversSeatTurnsItWithTheAimAxes) {
  SetInput input;
  PlayerView view;
  TurretType& loaderType = *Loader().GetType();
  loaderType.minTurn = -0.5f, loaderType.maxTurn = 0.5f;
  loaderType.maxHorizontalRotSpeed = 1.0f, loaderType.maxVerticalRotSpeed = 1.0f;
  input.values[PCAAimRight] = 1.0f;
  for (const bool player : {false, true}) {
    SCOPED_TRACE(player ? "the player" : "an AI soldier");
    Ref<LookingSoldier> loader(new LookingSoldier(false));
    tank_->GetInTurret(&Loader(), loader.GetRef(), false);
    view.player = player ? loader.GetRef() : nullptr;
    Loader().crewHiddenWanted = 1.0f;
    for (int i = 0; i < 20; i++) Step();
    if (player) {
      EXPECT_GT(loader->looks, 0);
      EXPECT_LT(state_->turrets[2].yRot, -0.1f);  // a turn to the right
      EXPECT_EQ(Loader().crewHiddenWanted, 1.0f);  // his hatch is his own
    } else {
      EXPECT_EQ(loader->looks, 0);
      EXPECT_NEAR(state_->turrets[2].yRot, 0.0f, 1e-5f);
      EXPECT_EQ(Loader().crewHiddenWanted, 0.0f);  // out, as no living commander is in
    }
    tank_->GetOutTurret(&Loader(), Matrix4P(), false);
  }
}

// The player in cargo turns his head (3 x the head keys, at the normal field of view, over the
// step) and nothing else: no turret, no vehicle.
TEST_F(PlayerCrew, ACargoPassengersLookTurnsHisHeadOnly) {
  SetInput input;
  PlayerView view;
  Ref<LookingSoldier> rider(new LookingSoldier(true)), other(new LookingSoldier(false));
  Ref<LookingSoldier> gunner(new LookingSoldier(false));
  tank_->GetInTurret(&Gun(), gunner.GetRef(), false);
  tank_->GetInCargo(other.GetRef(), false, -1);
  tank_->GetInCargo(rider.GetRef(), false, -1);
  view.player = rider.GetRef();
  const Matrix3 heading = tank_->Orientation();
  input.values[PCAAimHeadRight] = 1.0f;
  input.values[PCAAimHeadUp] = 0.5f;
  const float dt = 0.1f;
  tank_->SimulateAI(dt, 0);
  EXPECT_EQ(rider->looks, 1);
  EXPECT_NEAR(rider->yaw, -3.0f * dt, 1e-5f);
  EXPECT_NEAR(rider->pitch, -1.5f * dt, 1e-5f);
  // His turn is held within the cargo seat's limits.
  EXPECT_EQ(rider->within, &type_->viewCargo);
  // Twice as fast to the right is still no faster than 6 rad/s.
  input.values[PCAAimHeadRight] = 3.0f;
  tank_->SimulateAI(dt, 0);
  EXPECT_NEAR(rider->yaw, -3.0f * dt - 6.0f * dt, 1e-5f);
  EXPECT_EQ(other->looks, 0);
  EXPECT_EQ(gunner->looks, 0);
  EXPECT_EQ(state_->turrets[0].yRot, 0.0f);
  EXPECT_EQ(Gun().yRotWanted, Gun().GetType()->initTurn);
  EXPECT_EQ(tank_->Orientation().Direction().DotProduct(heading.Direction()), 1.0f);
  // Without the world's player person in the cargo nobody looks by the keys.
  view.player = nullptr;
  tank_->SimulateAI(dt, 0);
  EXPECT_EQ(rider->looks, 2);
  EXPECT_EQ(other->looks, 0);
}

}  // namespace
