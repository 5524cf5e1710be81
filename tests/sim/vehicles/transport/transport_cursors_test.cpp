// What the head-up display shows of a transport's seat (its aim and weapon cursors), where the
// seat's eyes and look point, and turning every gunner in or out at once.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/crew/transport_crew_walks.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/vector_near.hpp"
#include "tests/sim/vehicles/crew/transport_crew_model_fixture.hpp"

namespace transport_cursors_test {

using namespace crew_model_test;

// A crewman whose head and look point where the test says (in his body's frame) and who keeps
// the last move his seat gave him.
class Crewman : public Person {
public:
  // A crewman with his own unit.
  static Ref<Crewman> Make() {
    Ref<Crewman> man(new Crewman());
    man->SetBrain(new AIBrain(man.GetRef()));
    return man;
  }
  Vector3 GetHeadDirection() const override { return head; }
  Vector3 GetHeadDirectionWanted() const override { return headWanted; }
  Vector3 GetLookDirectionWanted(const ObjectVisualState& state, const TurretContext&) const override {
    return state.Orientation() * look;
  }
  void SwitchActionByName(const RStringCT& action, ActionContextBase*, bool) override {
    lastAction = action.CStr() ? action.CStr() : "";
  }
  void ResetAfterTeleport() override {
    Person::ResetAfterTeleport();
    teleportResets++;
  }
  Vector3 head{0, 0, 1}, headWanted{0, 0, 1}, look{0, 0, 1};
  std::string lastAction;
  int teleportResets = 0;
};

// The auto-aim flag of the difficulty, put back as it was.
class AutoAimFlag {
public:
  AutoAimFlag() : levels_(GDifficultySettings.levels), level_(GDifficultySettings.currentLevel) {}
  ~AutoAimFlag() {
    GDifficultySettings.levels = levels_;
    GDifficultySettings.currentLevel = level_;
  }
  void Set(bool on) {
    DifficultyLevel level;
    level.flagBytes[DTAutoAim] = on;
    GDifficultySettings.levels = {level};
    GDifficultySettings.currentLevel = 0;
  }

private:
  std::vector<DifficultyLevel> levels_;
  int level_;
};

// A vehicle with a driver, a primary gunner's turret and a commander's cupola on it; the
// commander commands unless `commanderCommands` is false (then the driver does).
class TransportCursors : public ::testing::Test {
protected:
  void Make(bool commanderCommands = true) {
    gun_ = new TurretType(true, false);
    cupola_ = new TurretType(false, true);
    cupola_->commanding = commanderCommands ? 1.0f : -1.0f;
    type_ = new TransportType("TestCursorVehicle");
    type_->driverIsCommander = !commanderCommands;
    type_->hasPrimaryGunner = true;
    type_->turretTypes = {gun_, cupola_};
    vehicle_ = new Transport(type_.GetRef());
    gunner_ = Crewman::Make();
    commander_ = Crewman::Make();
    driver_ = Crewman::Make();
    vehicle_->Turrets()[0]->SetGunner(gunner_.GetRef());
    vehicle_->Turrets()[1]->SetGunner(commander_.GetRef());
    vehicle_->SetDriver(driver_.GetRef());
  }
  TransportVisualState& State() { return *DynCast<TransportVisualState>(vehicle_->GetVisualState()); }
  TurretContext GunnerSeat() { return vehicle_->Turrets()[0]->Context(); }
  TurretContext DriverSeat() {
    TurretContext seat;
    seat.gunner = driver_.GetRef();
    seat.weapons = &vehicle_->GetWeapons();
    return seat;
  }

  Ref<TurretType> gun_, cupola_;
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
  Ref<Crewman> gunner_, commander_, driver_;
};

// The aim cursor: never through the optics; only to the observer (the commander) and the
// seat's own gunner; not to the gunner while auto-aim aims for him; inside only for a weapon
// that shows it there.
TEST_F(TransportCursors, TheAimCursorShowsToTheObserverAndTheSeatsGunnerByTheCameraAndAutoAim) {
  Make();
  ASSERT_EQ(vehicle_->ObserverBrain(), commander_->PersonBrain());
  Ref<Crewman> stranger = Crewman::Make();
  Ref<MuzzleType> muzzle = new MuzzleType("TestCannon");
  MagazineSlot slot;
  slot.muzzle = muzzle;
  vehicle_->Turrets()[0]->GetWeapons().magazineSlots.push_back(slot);
  AutoAimFlag autoAim;
  const struct {
    const char* what;
    int mode, slot;
    const Entity* person;
    bool autoAimOn, internalCursor, shown;
  } cases[] = {
      {"optics", 1, -1, gunner_.GetRef(), false, true, false},
      {"gunner outside", 2, -1, gunner_.GetRef(), false, true, true},
      {"observer", 2, -1, commander_.GetRef(), false, true, true},
      {"driver", 2, -1, driver_.GetRef(), false, true, false},
      {"stranger", 2, -1, stranger.GetRef(), false, true, false},
      {"gunner, auto-aim", 2, -1, gunner_.GetRef(), true, true, false},
      {"observer, auto-aim", 2, -1, commander_.GetRef(), true, true, true},
      {"inside, weapon shows it", 0, 0, gunner_.GetRef(), false, true, true},
      {"inside, weapon does not", 0, 0, gunner_.GetRef(), false, false, false},
      {"outside, weapon does not", 2, 0, gunner_.GetRef(), false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    autoAim.Set(c.autoAimOn);
    muzzle->showAimCursorInternal = c.internalCursor;
    muzzle->autoAimEnabled = true;
    EXPECT_EQ(vehicle_->ShowAimCursor(GunnerSeat(), c.slot, c.mode, c.person), c.shown);
  }
}

// The weapon cursor through the optics follows the turret's optics flags (turned out of a crew
// that hides in combat: the turned-out one); outside the optics a turned-out gunner of such a
// crew sees it only when he may fire from his hatch; the driver not while another observes.
TEST_F(TransportCursors, TheWeaponCursorFollowsTheOpticsFlagsTheHatchAndTheObserver) {
  Make();
  const struct {
    const char* what;
    int mode;
    bool hideInCombat;
    float hidden;
    bool optics, outOptics, outMayFire, shown;
  } cases[] = {
      {"optics, no cursor", 1, false, 1.0f, false, true, true, false},
      {"optics, cursor", 1, false, 1.0f, true, false, false, true},
      {"optics turned out, in-flag only", 1, true, 0.0f, true, false, true, false},
      {"optics turned out, out-flag", 1, true, 0.0f, false, true, true, true},
      {"optics, at 0.5 counts as in", 1, true, 0.5f, true, false, true, true},
      {"optics out of a crew that does not hide", 1, false, 0.0f, true, false, false, true},
      {"turned out, may not fire", 2, true, 0.0f, false, false, false, false},
      {"turned out, may fire", 2, true, 0.0f, false, false, true, true},
      {"turned in", 2, true, 1.0f, false, false, false, true},
      {"a crew that does not hide", 2, false, 0.0f, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    type_->hideProxyInCombat = c.hideInCombat;
    gun_->gunnerOpticsShowCursor = c.optics;
    gun_->gunnerOutOpticsShowCursor = c.outOptics;
    gun_->outGunnerMayFire = c.outMayFire;
    State().turrets[0].crewHidden = c.hidden;
    vehicle_->UpdateRenderVisualState();
    EXPECT_EQ(vehicle_->ShowWeaponCursor(GunnerSeat(), -1, c.mode, gunner_.GetRef()), c.shown);
  }
  // The driver's seat: not to the driver while the commander observes.
  EXPECT_FALSE(vehicle_->ShowWeaponCursor(DriverSeat(), -1, 2, driver_.GetRef()));
  EXPECT_TRUE(vehicle_->ShowWeaponCursor(DriverSeat(), -1, 2, commander_.GetRef()));
}

TEST_F(TransportCursors, TheDriverSeesTheWeaponCursorWhenHeObservesHimself) {
  Make(false);
  ASSERT_EQ(vehicle_->ObserverBrain(), driver_->PersonBrain());
  EXPECT_TRUE(vehicle_->ShowWeaponCursor(DriverSeat(), -1, 2, driver_.GetRef()));
}

// While the driver observes and drives on his own the vehicle looks where his head points,
// is to point and where his look turns, turned by the vehicle; a BACK, SLOW, FORWARD or FAST
// command, or another observer, gives the vehicle's forward instead.
TEST_F(TransportCursors, TheVehicleLooksThroughTheDriversEyesWhileHeObservesAndDrivesHimself) {
  for (const bool driverObserves : {true, false}) {
    Make(!driverObserves);
    driver_->head = Vector3(1, 0, 0);
    driver_->headWanted = Vector3(0, 1, 0);
    driver_->look = Vector3(-1, 0, 0);
    State().SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));  // the vehicle faces +x
    const ObjectVisualState& state = State();
    const TurretContext seat = DriverSeat();
    for (const int command : {Transport::kCmdNone, Transport::kCmdMove, Transport::kCmdStop, Transport::kCmdBack,
                              Transport::kCmdSlow, Transport::kCmdForward, Transport::kCmdFast}) {
      SCOPED_TRACE(testing::Message() << driverObserves << " command " << command);
      vehicle_->commandState = command;
      const bool his = driverObserves && (command == Transport::kCmdNone || command == Transport::kCmdMove ||
                                          command == Transport::kCmdStop);
      // His right (+x of his frame) is the vehicle's right: -z in the world.
      EXPECT_VECTOR_NEAR(vehicle_->GetEyeDirection(state, seat), his ? Vector3(0, 0, -1) : Vector3(1, 0, 0), 1e-5f);
      EXPECT_VECTOR_NEAR(vehicle_->GetEyeDirectionWanted(state, seat), his ? Vector3(0, 1, 0) : Vector3(1, 0, 0),
                         1e-5f);
      EXPECT_VECTOR_NEAR(vehicle_->GetLookDirectionWanted(state, seat), his ? Vector3(0, 0, 1) : Vector3(1, 0, 0),
                         1e-5f);
    }
  }
}

// A land vehicle's turret seat looks along its gun (its drawn angles) and turns to look along
// the gun's wanted angles, carried by its mounting: a child turret's turns with its parent.
TEST(TankOrCarEyes, ATurretSeatLooksAlongItsGunOnItsMounting) {
  Ref<TurretType> main = new TurretType(true, false);
  Ref<TurretType> cupola = new TurretType(false, true);
  main->turrets.push_back(cupola);
  Ref<TankType> type = new TankType("TestEyesTank");
  type->turretTypes = {main};
  Ref<Tank> tank = new Tank(type.GetRef());
  auto& state = *DynCast<TransportVisualState>(tank->GetVisualState());
  ASSERT_EQ(state.turrets.size(), 1u);
  ASSERT_EQ(state.turrets[0].turrets.size(), 1u);
  state.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));  // the tank faces +x
  state.turrets[0].yRot = 0.5f;
  state.turrets[0].xRot = 0.2f;
  state.turrets[0].turrets[0].yRot = -0.25f;
  Turret* gun = tank->Turrets()[0].get();
  Turret* top = gun->Turrets()[0].get();
  gun->xRotWanted = 0.1f;
  gun->yRotWanted = -1.0f;
  const Matrix3 hull = Matrix3::RotationY(-3.1415927f / 2.0f);
  const auto along = [](float x, float y) {
    return (Matrix3::RotationY(y) * Matrix3::RotationX(-x)) * Vector3(0, 0, 1);
  };
  EXPECT_VECTOR_NEAR(hull * Vector3(0, 0, 1), Vector3(1, 0, 0), 1e-5f);
  EXPECT_VECTOR_NEAR(tank->GetEyeDirection(state, gun->Context()), hull * along(0.2f, 0.5f), 1e-5f);
  EXPECT_VECTOR_NEAR(tank->GetEyeDirectionWanted(state, gun->Context()), hull * along(0.1f, -1.0f), 1e-5f);
  EXPECT_VECTOR_NEAR(tank->GetEyeDirection(state, top->Context()),
                     hull * Matrix3::RotationY(0.5f) * along(0.0f, -0.25f), 1e-5f);
  // The driver's seat, with nobody observing, looks ahead.
  TurretContext driverSeat;
  driverSeat.weapons = &tank->GetWeapons();
  EXPECT_VECTOR_NEAR(tank->GetEyeDirection(state, driverSeat), Vector3(1, 0, 0), 1e-5f);
}

// The group's sensing looks out from the unit's seat: a tank's gunner sees along his gun.
TEST(TankOrCarEyes, TheGroupSensesAlongTheGunnersGun) {
  Ref<TurretType> main = new TurretType(true, false);
  Ref<TankType> type = new TankType("TestSensingTank");
  type->turretTypes = {main};
  Ref<Tank> tank = new Tank(type.GetRef());
  auto& state = *DynCast<TransportVisualState>(tank->GetVisualState());
  state.turrets[0].yRot = 0.75f;
  Ref<Crewman> gunner = Crewman::Make();
  tank->Turrets()[0]->SetGunner(gunner.GetRef());
  gunner->SetInVehicle(1);
  gunner->SetInVehicleLink(tank.GetRef());
  Ref<AIGroup> group = new AIGroup();
  SensorContext context;
  group->MakeSensorContext(*gunner->PersonBrain(), context);
  EXPECT_EQ(context.sensor, tank.GetRef());
  const Vector3 gun = Matrix3::RotationY(0.75f) * Vector3(0, 0, 1);
  EXPECT_VECTOR_NEAR(context.eyeDirection, gun, 1e-5f);
  EXPECT_VECTOR_NEAR(context.weaponDirection, gun, 1e-5f);
}

// Turning every gunner in or out: a turret that may hide its gunner turns in when asked, one
// that always hides him turns in either way, one that may not stays out; the wish and the
// state both, and each gunner takes his seat's move for it. An empty turret is left alone.
TEST(HideGunners, EveryGunnerTurnsInOrOutByHisTurretsFlagsAndTakesItsMove) {
  Ref<TurretType> hides = new TurretType(true, false), forced = new TurretType(), never = new TurretType(),
                  empty = new TurretType();
  hides->canHideGunner = true;
  forced->canHideGunner = true;
  forced->forceHideGunner = true;
  empty->canHideGunner = true;
  for (TurretType* t : {hides.GetRef(), forced.GetRef(), never.GetRef(), empty.GetRef()}) {
    t->gunnerAction = "TestGunnerOut";
    t->gunnerInAction = "TestGunnerIn";
  }
  Ref<TransportType> type = new TransportType("TestHideVehicle");
  type->turretTypes = {hides, forced, never, empty};
  Ref<Transport> vehicle = new Transport(type.GetRef());
  std::vector<Ref<Crewman>> gunners;
  for (int i = 0; i < 3; i++) {
    gunners.push_back(Crewman::Make());
    vehicle->Turrets()[static_cast<size_t>(i)]->SetGunner(gunners.back().GetRef());
  }
  auto& state = *DynCast<TransportVisualState>(vehicle->GetVisualState());
  const float untouched = 0.25f;
  state.turrets[3].crewHidden = untouched;
  vehicle->Turrets()[3]->crewHiddenWanted = untouched;
  const struct {
    bool hide;
    float hidden[3];
  } cases[] = {{true, {1.0f, 1.0f, 0.0f}}, {false, {0.0f, 1.0f, 0.0f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hide);
    HideGunnerFunc func(c.hide);
    EXPECT_FALSE(vehicle->ForEachTurretV(state, func));
    for (size_t i = 0; i < 3; i++) {
      EXPECT_EQ(vehicle->Turrets()[i]->crewHiddenWanted, c.hidden[i]) << i;
      EXPECT_EQ(state.turrets[i].crewHidden, c.hidden[i]) << i;
      EXPECT_EQ(gunners[i]->lastAction, c.hidden[i] > 0.5f ? "TestGunnerIn" : "TestGunnerOut") << i;
      // Drawn at once in his new pose: reset as after a teleport, once each pass.
      EXPECT_EQ(gunners[i]->teleportResets, c.hide ? 1 : 2) << i;
    }
    EXPECT_EQ(state.turrets[3].crewHidden, untouched);
    EXPECT_EQ(vehicle->Turrets()[3]->crewHiddenWanted, untouched);
  }
}

}  // namespace transport_cursors_test
