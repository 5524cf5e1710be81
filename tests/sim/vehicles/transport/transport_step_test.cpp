// Moving between seats, the crew's way in and out for the AI driver, the transport's step
// (hatch, heat, the dead driver's replacement) and what its crew does with damage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_template.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "terrain/landscape.hpp"

namespace transport_step_test {

// Puts the shared generator's seed back after a test that fixes it.
struct SeedGuard {
  uint32_t seed = GRandGen.GetSeed();
  ~SeedGuard() { GRandGen.SetSeed(seed); }
};

Ref<Person> Soldier(bool player = false) {
  Ref<Person> person(new Person());
  auto* brain = new AIBrain(person.GetRef());
  brain->SetAnyPlayer(player);
  person->SetBrain(brain);
  return person;
}

// A gunner's turret, a commander's turret on top of it and three cargo seats; every seat in one
// compartment, and fuel for the engine.
Ref<TransportType> TankType() {
  Ref<TransportType> type(new TransportType("tank"));
  Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
  gun->gunnerCompartments = 1;
  cupola->gunnerCompartments = 1;
  type->turretTypes = {gun, cupola};
  type->transportSoldier = 3;
  type->driverCompartments = 1;
  type->cargoCompartments.Add(1);
  type->_fuelCapacity = 500.0f;
  return type;
}

// Every seated soldier sits in one seat and knows this vehicle as his.
void ExpectSeatsConsistent(const Transport& vehicle) {
  std::vector<const Entity*> seated;
  if (vehicle.GetDriver()) seated.push_back(vehicle.GetDriver());
  for (const auto& t : vehicle.Turrets()) {
    if (t->GetGunner()) seated.push_back(t->GetGunner());
  }
  for (int i = 0; i < vehicle.CargoSeatCount(); i++) {
    if (vehicle.GetCargo(i)) seated.push_back(vehicle.GetCargo(i));
  }
  EXPECT_EQ(std::set<const Entity*>(seated.begin(), seated.end()).size(), seated.size());
  for (const Entity* person : seated) EXPECT_EQ(person->GetInVehicleLink(), &vehicle);
}

// Who sits where: "d" driver, "g" gunner, "c" commander, "0".."2" cargo, "-" nowhere.
std::string SeatOf(const Transport& v, const Entity* person) {
  if (v.GetDriver() == person) return "d";
  if (v.Turrets()[0]->GetGunner() == person) return "g";
  if (v.Turrets()[1]->GetGunner() == person) return "c";
  const int seat = v.FindCargoSeat(person);
  return seat >= 0 ? std::to_string(seat) : "-";
}

// Counts the events queued (without running them).
class CountingServices : public EntityServices {
public:
  CountingServices() : previous_(SetEntityServices(this)) {}
  ~CountingServices() override { SetEntityServices(previous_); }
  CountingServices(const CountingServices&) = delete;
  CountingServices& operator=(const CountingServices&) = delete;
  void AddPostponedEvent(IPostponedEvent* event) override {
    Ref<IPostponedEvent> hold(event);
    queued++;
  }
  int queued = 0;

private:
  EntityServices* previous_;
};

// A move between seats swaps with the occupant, never with a player; the commander is the one
// the seats give afterwards (the driver; without one the first gunner, since no turret here
// commands), and nobody gets in or out.
TEST(TransportSeats, ChangingPositionSwapsWithTheOccupantButNeverWithAPlayer) {
  using MoveTo = Transport::MoveTo;
  const struct {
    const char* what;
    MoveTo to;
    int cargoSeat;
    int mover;        // 0 driver, 1 gunner, 2 cargo 0 soldier, 3 cargo 1 soldier
    bool forced;
    bool gunnerIsPlayer;
    const char* seats;  // after the move, for the four soldiers
    bool engine;
    int commander;  // the soldier commanding afterwards
  } cases[] = {
      {"the driver swaps with the AI gunner", MoveTo::kGunner, -1, 0, true, false, "gd01", true, 1},
      {"never with a player's gunner", MoveTo::kGunner, -1, 0, true, true, "dg01", true, 0},
      {"the driver into the commander's empty seat", MoveTo::kCommander, -1, 0, true, false, "cg01", true, 1},
      {"cargo to the driver's seat", MoveTo::kDriver, -1, 2, true, false, "0gd1", true, 2},
      {"cargo to another cargo seat", MoveTo::kCargo, 1, 2, true, false, "dg10", true, 0},
      {"a cargo seat outside the seats does nothing", MoveTo::kCargo, 7, 2, true, false, "dg01", true, 0},
      {"an AI soldier may not move unforced under another commander", MoveTo::kDriver, -1, 3, false, false,
       "dg01", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type = TankType();
    Ref<Transport> tank(new Transport(type.GetRef()));
    Ref<Person> s[4] = {Soldier(), Soldier(c.gunnerIsPlayer), Soldier(), Soldier()};
    tank->GetInDriver(s[0].GetRef(), false);
    tank->GetInGunner(s[1].GetRef(), false);
    tank->GetInCargo(s[2].GetRef(), false, 0);
    tank->GetInCargo(s[3].GetRef(), false, 1);
    tank->EngineOn();
    tank->AddEventHandler(EEGetIn, RStringCT("in = _this"));
    tank->AddEventHandler(EEGetOut, RStringCT("out = _this"));
    CountingServices events;
    Transport::PositionChange action;
    action.to = c.to;
    action.cargoSeat = c.cargoSeat;
    tank->ChangePosition(action, s[c.mover].GetRef(), c.forced);
    EXPECT_EQ(events.queued, 0) << "no GetIn or GetOut";
    EXPECT_EQ(tank->EffectiveCommanderBrain(), s[c.commander]->PersonBrain());
    // An event would have been seen: getting in raises one.
    Ref<Person> witness = Soldier();
    tank->GetInCargo(witness.GetRef(), true, 2);
    EXPECT_EQ(events.queued, 1);
    std::string seats;
    for (const Ref<Person>& p : s) seats += SeatOf(*tank, p.GetRef());
    EXPECT_EQ(seats, c.seats);
    EXPECT_EQ(tank->IsEngineOn(), c.engine) << "moving between seats keeps the engine running";
    ExpectSeatsConsistent(*tank);
    // The unit's assignment follows its new seat.
    if (std::string(c.seats) == "dg01") continue;
    if (SeatOf(*tank, s[c.mover].GetRef()) == "d") {
      EXPECT_EQ(tank->GetDriverAssigned(), s[c.mover]->PersonBrain());
    }
    if (SeatOf(*tank, s[0].GetRef()) == "0") {
      EXPECT_EQ(tank->GetCargoAssigned(0), s[0]->PersonBrain());
    }
  }
}

TEST(TransportSeats, MovingToTheDriversSeat) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> driver = Soldier(), rider = Soldier();
  tank->GetInDriver(driver.GetRef(), false);
  tank->GetInCargo(rider.GetRef(), false, 0);
  const AIBrain* unit = rider->PersonBrain();
  EXPECT_TRUE(tank->CanMoveToDriver(unit, tank->SeatCompartments(rider.GetRef())));
  EXPECT_FALSE(tank->CanMoveToDriver(unit, 2)) << "another compartment";
  EXPECT_FALSE(tank->CanMoveToDriver(driver->PersonBrain(), 1)) << "the driver himself";
  tank->driverLocked = true;
  EXPECT_FALSE(tank->CanMoveToDriver(unit, 1));
  tank->driverLocked = false;
  driver->GetBrain()->SetAnyPlayer(true);
  EXPECT_FALSE(tank->CanMoveToDriver(unit, 1)) << "past a player";
}

// The seat assigned to the soldier's unit comes after the preferred seat and before the first
// empty one; an occupied assigned seat ends that rule.
TEST(TransportSeats, TheAssignedCargoSeatIsOffered) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> soldier = Soldier(), other = Soldier();
  tank->SetCargoAssigned(2, soldier->PersonBrain());
  EXPECT_EQ(tank->FreeCargoSeat(soldier.GetRef(), -1), 2);
  EXPECT_EQ(tank->FreeCargoSeat(soldier.GetRef(), 1), 1) << "the preferred seat first";
  EXPECT_EQ(tank->FreeCargoSeat(nullptr, -1), 0);
  tank->GetInCargo(other.GetRef(), false, 2);
  EXPECT_EQ(tank->FreeCargoSeat(soldier.GetRef(), -1), 0);
  tank->SetCargoLocked(0, true);
  tank->SetCargoLocked(1, true);
  EXPECT_EQ(tank->FreeCargoSeat(soldier.GetRef(), 0), -1) << "a locked seat, even preferred and empty";
}

// The AI driver waits in STOPPING while crew moves in; a get-in of a stopped driver's vehicle
// gets a deadline of 30 s plus twice the walk; a player's get-in ends with a minute at most.
TEST(TransportSeats, TheGetInListsAndTheDeadline) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> driver = Soldier(), walker = Soldier(), player = Soldier(true);
  tank->GetInDriver(driver.GetRef(), false);
  walker->SetPosition(Vector3(10, 0, 0));
  AIBrain* driverUnit = driver->GetBrain();
  const Time now(50000);
  tank->UnitStartsGetIn(walker->GetBrain(), now);
  EXPECT_EQ(driverUnit->GetPlanningState(), AIBrain::kPlanStopping);
  EXPECT_EQ(tank->getinTime, Time(Time::kMax));
  EXPECT_FALSE(tank->CrewMovementOver());
  tank->getinTime = Time(0);
  driverUnit->SetPlanningState(AIBrain::kPlanStopped);
  tank->UnitStartsGetIn(walker->GetBrain(), now);
  EXPECT_EQ(tank->getinTime, now + 50.0f);
  tank->UnitStartsGetIn(player->GetBrain(), now);
  tank->UnitFinishedGetIn(walker->GetBrain(), now);
  tank->getinTime = now + 300.0f;
  tank->UnitFinishedGetIn(player->GetBrain(), now);
  EXPECT_EQ(tank->getinTime, now + 60.0f);
  EXPECT_TRUE(tank->CrewMovementOver());
  tank->UnitStartsGetOut(walker->GetBrain());
  EXPECT_TRUE(tank->IsGettingOut(walker->GetBrain()));
  tank->holdForCrew = true;
  tank->UnitFinishedGetOut(walker->GetBrain());
  EXPECT_FALSE(tank->CrewMovementOver()) << "the driver's hold";
  tank->holdForCrew = false;
  EXPECT_TRUE(tank->CrewMovementOver());
  // A unit already inside is not listed.
  tank->UnitStartsGetIn(driverUnit, now);
  EXPECT_FALSE(tank->IsGettingIn(driverUnit));
}

// A soldier type that walks at 0.5 s per metre on open ground.
class SlowWalkerType : public EntityAIType {
public:
  SlowWalkerType() : EntityAIType("slowWalker") {}
  float GetBaseCost(int geography, bool, bool) const override { return geography == 0 ? 0.5f : 3.0f; }
};

// The deadline for a stopped driver's wait counts the walk at the soldier type's cost for the
// ground he stands on: 30 s + 2 x 10 m x 0.5 s/m.
TEST(TransportSeats, TheGetInDeadlineUsesTheSoldiersGroundCost) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> driver = Soldier();
  Ref<EntityAIType> slow(new SlowWalkerType());
  Ref<Person> walker(new Person(slow.GetRef()));
  walker->SetBrain(new AIBrain(walker.GetRef()));
  walker->SetPosition(Vector3(10, 0, 0));
  tank->GetInDriver(driver.GetRef(), false);
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopped);
  tank->getinTime = Time(0);
  const Time now(50000);
  tank->UnitStartsGetIn(walker->GetBrain(), now);
  EXPECT_EQ(tank->getinTime, now + 40.0f);
  tank->RecomputeGetInWait(now + 1.0f);
  EXPECT_EQ(tank->getinTime, now + 41.0f);
}

// The crew step drops one stale get-in unit per step: one assigned to another vehicle, one
// already seated in another; a unit walking up to this one stays. The driver then stops waiting.
TEST(TransportSeats, TheCrewStepDropsGetInUnitsBoundElsewhereOnePerStep) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef())), truck(new Transport(type.GetRef()));
  Ref<Person> driver = Soldier(), walker = Soldier(), deserter = Soldier(), boarder = Soldier();
  tank->GetInDriver(driver.GetRef(), false);
  const Time now(50000);
  for (Person* p : {walker.GetRef(), deserter.GetRef(), boarder.GetRef()}) tank->UnitStartsGetIn(p->GetBrain(), now);
  walker->GetBrain()->SetVehicleAssigned(tank.GetRef());
  deserter->GetBrain()->SetVehicleAssigned(truck.GetRef());
  truck->GetInCargo(boarder.GetRef(), false, -1);
  ASSERT_EQ(boarder->GetInVehicleLink(), truck.GetRef());
  tank->SimulateAI(0.1f, 0);
  EXPECT_EQ(tank->GettingInCount(), 2) << "one per step";
  EXPECT_FALSE(tank->IsGettingIn(deserter->GetBrain()));
  tank->SimulateAI(0.1f, 0);
  EXPECT_EQ(tank->GettingInCount(), 1);
  EXPECT_FALSE(tank->IsGettingIn(boarder->GetBrain()));
  tank->SimulateAI(0.1f, 0);
  EXPECT_TRUE(tank->IsGettingIn(walker->GetBrain())) << "walking up to this vehicle";
  tank->UnitFinishedGetIn(walker->GetBrain(), now);
  EXPECT_TRUE(tank->CrewMovementOver());
}

// A brain that counts how often its seat assignment is dropped.
class AssignedBrain : public AIBrain {
public:
  using AIBrain::AIBrain;
  void UnassignVehicle() override { unassigned++; }
  int unassigned = 0;
};

// The world as the release of waiting units reads it: its game mode and the player's person.
class ReleaseServices : public EntityServices {
public:
  int GameMode() const override { return mode; }
  const Entity* RealPlayerPerson() const override { return player; }
  int mode = 1;
  const Entity* player = nullptr;
};

// Installs services for one test and puts the previous ones back, also when an assertion ends it.
struct ServicesGuard {
  explicit ServicesGuard(EntityServices* services) : previous(SetEntityServices(services)) {}
  ~ServicesGuard() { SetEntityServices(previous); }
  EntityServices* previous;
};

// A vehicle that stops waiting lets its boarding units go: in single player those that are the
// AI's own lose their assignment, their get-in order and their permission to get in, and the
// players', remote units' and units of no group or of a player-led one keep theirs; in multiplayer
// the list is only emptied. The wait ends when its time is up or nobody is left to wait for.
TEST(TransportSeats, AVehicleThatStopsWaitingReleasesTheAIUnitsOnItsGetInList) {
  ReleaseServices services;
  ServicesGuard guard(&services);
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> driver = Soldier();
  tank->GetInDriver(driver.GetRef(), false);
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopped);

  Ref<AIGroup> aiGroup(new AIGroup()), playerLed(new AIGroup());
  struct Boarder {
    const char* what;
    AIGroup* group;
    bool player, remote, released;
    Ref<Person> person = nullptr;
    AssignedBrain* brain = nullptr;
  };
  Boarder boarders[] = {
      {"AI unit", aiGroup.GetRef(), false, false, true},
      {"second AI unit", aiGroup.GetRef(), false, false, true},
      {"player", playerLed.GetRef(), true, false, false},
      {"unit under a player", playerLed.GetRef(), false, false, false},
      {"remote unit", aiGroup.GetRef(), false, true, false},
      {"unit without a group", nullptr, false, false, false},
  };
  const Time now(100000);
  const auto board = [&] {
    for (Boarder& b : boarders) {
      b.person = new Person();
      b.brain = new AssignedBrain(b.person.GetRef());
      b.person->SetBrain(b.brain);
      b.brain->SetAnyPlayer(b.player);
      b.person->SetLocal(!b.remote);
      if (b.group) b.group->AddUnit(b.brain);
      b.brain->OrderGetIn(true);
      tank->UnitStartsGetIn(b.brain, now);
    }
    playerLed->SetLeader(boarders[2].brain);
  };
  board();
  ASSERT_EQ(tank->GettingInCount(), 6);
  EXPECT_FALSE(tank->ReleaseWaitingUnitsWhenDue(now)) << "the wait is not over";
  EXPECT_EQ(tank->GettingInCount(), 6);
  EXPECT_TRUE(tank->ReleaseWaitingUnitsWhenDue(tank->getinTime + 0.001f));
  EXPECT_EQ(tank->getinTime, Time(0));
  EXPECT_EQ(tank->GettingInCount(), 0);
  for (const Boarder& b : boarders) {
    EXPECT_EQ(b.brain->unassigned, b.released ? 1 : 0) << b.what;
    EXPECT_EQ(b.brain->IsGetInOrdered(), !b.released) << b.what;
    EXPECT_EQ(b.brain->IsGetInAllowed(), !b.released) << b.what;
  }

  // The vehicle the player's own group leader rides in keeps its boarders' orders.
  for (Boarder& b : boarders) if (b.group) b.group->RemoveUnit(b.brain);
  board();
  services.player = boarders[3].person.GetRef();
  playerLed->SetLeader(driver->GetBrain());
  tank->ReleaseWaitingUnits();
  EXPECT_EQ(tank->GettingInCount(), 0);
  EXPECT_TRUE(boarders[0].brain->IsGetInOrdered());
  services.player = nullptr;

  // In a multiplayer game the list is only emptied.
  for (Boarder& b : boarders) if (b.group) b.group->RemoveUnit(b.brain);
  board();
  services.mode = 0;
  tank->ReleaseWaitingUnits();
  EXPECT_EQ(tank->GettingInCount(), 0);
  EXPECT_TRUE(boarders[0].brain->IsGetInOrdered());
  EXPECT_TRUE(boarders[0].brain->IsGetInAllowed());

  // Nobody left to wait for: the wait ends at once.
  tank->getinTime = Time(Time::kMax);
  EXPECT_TRUE(tank->ReleaseWaitingUnitsWhenDue(now));
  EXPECT_EQ(tank->getinTime, Time(0));
}

// ---- The step.

class StepFixture : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = TankType();
    tank_ = new Transport(type_.GetRef());
    if (auto* state = DynCast<TransportVisualState>(tank_->GetVisualState())) state->fuel = 100.0f;
  }
  // Steps the vehicle for `seconds` in steps of dt from `now_`.
  void Run(float seconds, float dt) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
      now_ += dt;
      tank_->SimulateTransport(dt, 0, now_);
    }
  }
  Ref<TransportType> type_;
  Ref<Transport> tank_;
  // The world's clock, which damage reads.
  Time now_{time_detail::Saturate(GEntityServices().SimulationTimeMs())};
};

TEST_F(StepFixture, HeatRisesAndFallsOverItsPeriods) {
  const struct {
    const char* what;
    bool engine;
    float speed;
    float seconds;
    float engineHeat, wheelHeat;  // starting from 0.5 each
  } cases[] = {
      {"engine warms fully in 10 minutes", true, 0.0f, 300.0f, 1.0f, 0.0f},
      {"and cools in 30", false, 0.0f, 900.0f, 0.0f, 0.0f},
      {"halfway after 5 minutes running", true, 0.0f, 150.0f, 0.75f, 0.25f},
      {"wheels warm in 2 minutes at 1 m/s", false, 1.0f, 60.0f, 0.5f - 60.0f / 1800.0f, 1.0f},
      {"and cool in 10 below", false, 0.9f, 300.0f, 0.5f - 300.0f / 1800.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tank_->engineTemperatureCoef = 0.5f;
    tank_->wheelTemperatureCoef = 0.5f;
    if (c.engine) tank_->EngineOn(); else tank_->EngineOff();
    tank_->SetSpeed(Vector3(0.0f, 0.0f, -c.speed));
    Run(c.seconds, 5.0f);
    EXPECT_NEAR(tank_->engineTemperatureCoef, c.engineHeat, 1e-3f);
    EXPECT_NEAR(tank_->wheelTemperatureCoef, c.wheelHeat, 1e-3f);
  }
}

// The wreck glows (1 - t/5) x 0.6, t the seconds left of the 5 s after destruction.
TEST_F(StepFixture, AWreckWarmsUpOverFiveSeconds) {
  tank_->SetDamage(1.0f);
  tank_->OnDestroyed(nullptr, 1.0f, now_);
  EXPECT_EQ(tank_->destroyMaxHeatTime, now_ + 5.0f);
  for (const float expected : {0.12f, 0.24f, 0.36f, 0.48f}) {
    Run(1.0f, 1.0f);
    EXPECT_NEAR(tank_->engineTemperatureCoef, expected - 1.0f / 1800.0f, 1e-5f);
  }
  EXPECT_FALSE(tank_->IsEngineOn());
}

TEST_F(StepFixture, TheDriversHatchTakesOneSecondToClose) {
  Ref<Person> driver = Soldier();
  tank_->GetInDriver(driver.GetRef(), false);
  tank_->driverHiddenWanted = 1.0f;
  auto* state = DynCast<TransportVisualState>(tank_->GetVisualState());
  ASSERT_NE(state, nullptr);
  for (const float expected : {0.3f, 0.6f, 0.9f, 1.0f, 1.0f}) {
    Run(0.3f, 0.3f);
    EXPECT_NEAR(state->driverHidden, expected, 1e-5f);
  }
}

// A person that notes the moves he is switched to.
class MoveRecorder : public Person {
public:
  MoveRecorder() { SetBrain(new AIBrain(this)); }
  void SwitchActionByName(const RStringCT& action, ActionContextBase*, bool) override {
    moves.emplace_back(action.CStr() ? action.CStr() : "");
  }
  std::vector<std::string> moves;
};

// The driver plays his seat's move as he sits down, and the turned-in one in every step in which
// his hatch moved (none once it is shut).
TEST_F(StepFixture, TheDriversMoveFollowsHisHatch) {
  type_->driverAction = "Driver";
  type_->driverInAction = "DriverIn";
  Ref<MoveRecorder> driver(new MoveRecorder());
  tank_->GetInDriver(driver.GetRef(), false);
  EXPECT_EQ(driver->moves, std::vector<std::string>{"Driver"});
  tank_->driverHiddenWanted = 1.0f;
  for (int step = 0; step < 5; step++) Run(0.3f, 0.3f);
  EXPECT_EQ(driver->moves, (std::vector<std::string>{"Driver", "DriverIn", "DriverIn", "DriverIn", "DriverIn"}));
}

// A seated person that notes what the crew step asks of it, in one log for the whole crew.
class RecordingSitter : public Person {
public:
  RecordingSitter(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
    SetBrain(new AIBrain(this));
  }
  void SimulateInVehicle(float dt, int precision, float timeFactor) override {
    log_.push_back(name_ + " steps");
    EXPECT_EQ(timeFactor, 1.0f) << name_;
    stepped += dt;
  }
  void FeelAcceleration(const Vector3& acceleration, float dt) override {
    log_.push_back(name_ + " feels");
    felt = acceleration;
  }
  float stepped = 0.0f;
  Vector3 felt;

private:
  std::string name_;
  std::vector<std::string>& log_;
};

// The crew step runs before the turrets: the driver steps and feels the vehicle's acceleration
// in its frame, every gunner steps, then every gunner feels it in his turret's frame, then the
// cargo; the pending impulse counts as acceleration over the step.
TEST_F(StepFixture, TheCrewStepsInItsSeatsAndFeelsTheVehiclesAcceleration) {
  std::vector<std::string> log;
  Ref<RecordingSitter> driver(new RecordingSitter("driver", log)), gunner(new RecordingSitter("gunner", log));
  Ref<RecordingSitter> commander(new RecordingSitter("commander", log)), rider(new RecordingSitter("rider", log));
  tank_->GetInDriver(driver.GetRef(), false);
  tank_->GetInGunner(gunner.GetRef(), false);
  tank_->GetInCommander(commander.GetRef(), false);
  tank_->GetInCargo(rider.GetRef(), false, 1);
  ASSERT_EQ(tank_->Turrets()[0]->GetGunner(), gunner.GetRef());
  // The tank faces world +x; its gun is turned a quarter to the left, the cupola straight.
  tank_->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
  auto* state = DynCast<TransportVisualState>(tank_->GetVisualState());
  ASSERT_NE(state, nullptr);
  state->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
  ASSERT_GE(state->turrets.size(), 2u);
  state->turrets[0].yRot = 1.5707964f;
  state->turrets[1].yRot = 0.0f;
  // 2 m/s^2 along the world's x (the tank's forward) and 0.5 m/s^2 down, with a pending push of
  // 0.05 N s along the world's z (its side; a vehicle without a model weighs 1 kg: 0.05 / 0.1 =
  // 0.5 m/s^2 over the step).
  state->SetAcceleration(Vector3(2.0f, -0.5f, 0.0f));
  tank_->AddPendingImpulse(Vector3(0.0f, 0.0f, 0.05f), Vector3(0.0f, 0.0f, 0.0f));
  ASSERT_EQ(tank_->GetInvMass(), 1.0f);
  tank_->SimulateCrewInVehicle(0.1f, 0);
  const std::vector<std::string> order = {"driver steps", "driver feels",   "gunner steps", "commander steps",
                                          "gunner feels", "commander feels", "rider steps",  "rider feels"};
  EXPECT_EQ(log, order);
  const Vector3 model = tank_->FeltAcceleration(0.1f);
  EXPECT_NEAR(model.z, 2.0f, 1e-4f);   // forward
  EXPECT_NEAR(model.y, -0.5f, 1e-4f);  // down
  EXPECT_NEAR(std::fabs(model.x), 0.5f, 1e-4f);
  for (const RecordingSitter* seat : {driver.GetRef(), commander.GetRef(), rider.GetRef()}) {
    EXPECT_NEAR((seat->felt - model).Size(), 0.0f, 1e-4f);
    EXPECT_NEAR(seat->stepped, 0.1f, 1e-6f);
  }
  // The gunner's frame is turned a quarter: the tank's forward lies along his side.
  EXPECT_NEAR(std::fabs(gunner->felt.x), 2.0f, 1e-4f);
  EXPECT_NEAR(gunner->felt.y, -0.5f, 1e-4f);
  EXPECT_NEAR(std::fabs(gunner->felt.z), 0.5f, 1e-4f);
  // The vehicle's own step runs the crew once per step.
  log.clear();
  Run(0.2f, 0.1f);
  EXPECT_EQ(std::count(log.begin(), log.end(), "rider steps"), 2);
  EXPECT_NEAR(driver->stepped, 0.3f, 1e-5f);
  // At rest the same order holds, and every seat, the turned gun's too, feels nothing.
  state->SetAcceleration(Vector3(0.0f, 0.0f, 0.0f));
  tank_->AddPendingImpulse(Vector3(0.0f, 0.0f, -0.05f), Vector3(0.0f, 0.0f, 0.0f));
  ASSERT_EQ(tank_->FeltAcceleration(0.1f).SquareSize(), 0.0f);
  log.clear();
  for (RecordingSitter* seat : {driver.GetRef(), gunner.GetRef(), commander.GetRef(), rider.GetRef()}) {
    seat->felt = Vector3(9.0f, 9.0f, 9.0f);
  }
  tank_->SimulateCrewInVehicle(0.1f, 0);
  EXPECT_EQ(log, order);
  for (const RecordingSitter* seat : {driver.GetRef(), gunner.GetRef(), commander.GetRef(), rider.GetRef()}) {
    EXPECT_EQ(seat->felt.SquareSize(), 0.0f);
  }
}

// A gunner on a turret's own turret is stepped and shaken with the rest, in the tree's order
// (each turret before those it carries), at rest and while the vehicle accelerates.
TEST_F(StepFixture, AGunnerOnATurretsTurretStepsAndFeelsTheAcceleration) {
  std::vector<std::string> log;
  Ref<RecordingSitter> gunner(new RecordingSitter("gunner", log)), loader(new RecordingSitter("loader", log));
  Ref<RecordingSitter> commander(new RecordingSitter("commander", log));
  tank_->GetInGunner(gunner.GetRef(), false);
  tank_->GetInCommander(commander.GetRef(), false);
  Ref<TurretType> mountType(new TurretType(false));
  Turret* mount = tank_->Turrets()[0]->AddTurret(mountType.GetRef());
  ASSERT_NE(mount, nullptr);
  mount->SetGunner(loader.GetRef());
  const std::vector<std::string> order = {"gunner steps", "loader steps",   "commander steps",
                                          "gunner feels", "loader feels", "commander feels"};
  auto* state = DynCast<TransportVisualState>(tank_->GetVisualState());
  ASSERT_NE(state, nullptr);
  struct Case {
    Vector3 acceleration;
  } cases[] = {{Vector3(0.0f, 0.0f, 0.0f)}, {Vector3(2.0f, -0.5f, 0.0f)}};
  for (const Case& c : cases) {
    state->SetAcceleration(c.acceleration);
    log.clear();
    loader->felt = Vector3(9.0f, 9.0f, 9.0f);
    loader->stepped = 0.0f;
    tank_->SimulateCrewInVehicle(0.1f, 0);
    EXPECT_EQ(log, order) << c.acceleration.x;
    EXPECT_NEAR(loader->stepped, 0.1f, 1e-6f);
    EXPECT_NEAR(loader->felt.Size(), tank_->FeltAcceleration(0.1f).Size(), 1e-4f) << c.acceleration.x;
  }
}

// A soldier of his own class is stepped and shaken in any one seat of a crew of plain soldiers,
// at rest and while the vehicle accelerates, a gunner in his turret's frame. With no seat held
// the frame's inverse is still brought up to date, as the felt acceleration is.
TEST_F(StepFixture, ASoldierAmongPlainSoldiersStepsAndFeelsInAnySeat) {
  {
    Ref<Transport> empty(new Transport(type_.GetRef()));
    auto* state = DynCast<TransportVisualState>(empty->GetVisualState());
    ASSERT_NE(state, nullptr);
    state->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(state->IsInverseDirty());
    empty->SimulateCrewInVehicle(0.1f, 0);
    EXPECT_FALSE(state->IsInverseDirty());
  }
  enum Seat { kDriver, kGunner, kCommander, kCarried, kCargo };
  const struct {
    const char* what;
    Seat seat;
    bool turned;  // sits in the gun's frame, turned a quarter
  } cases[] = {{"driver", kDriver, false},
               {"gunner", kGunner, true},
               {"commander", kCommander, false},
               {"gunner on the gun's own turret", kCarried, true},
               {"last cargo seat", kCargo, false}};
  const Vector3 accelerations[] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, -0.5f, 0.0f)};
  Ref<TurretType> mountType(new TurretType(false));
  for (const auto& c : cases) {
    for (const Vector3& acceleration : accelerations) {
      SCOPED_TRACE(std::string(c.what) + (acceleration.SquareSize() > 0.0f ? ", accelerating" : ", at rest"));
      Ref<Transport> tank(new Transport(type_.GetRef()));
      std::vector<std::string> log;
      Ref<RecordingSitter> sitter(new RecordingSitter("sitter", log));
      std::vector<Ref<Person>> crew;
      const auto seatFor = [&](Seat seat) -> Person* {
        if (seat == c.seat) return sitter.GetRef();
        crew.push_back(Soldier());
        return crew.back().GetRef();
      };
      tank->GetInDriver(seatFor(kDriver), false);
      tank->GetInGunner(seatFor(kGunner), false);
      tank->GetInCommander(seatFor(kCommander), false);
      Turret* mount = tank->Turrets()[0]->AddTurret(mountType.GetRef());
      mount->SetGunner(seatFor(kCarried));
      for (int seat = 0; seat < 2; seat++) {
        crew.push_back(Soldier());
        tank->GetInCargo(crew.back().GetRef(), false, seat);
      }
      tank->GetInCargo(seatFor(kCargo), false, 2);
      ASSERT_EQ(tank->GetCargo(2), c.seat == kCargo ? sitter.GetRef() : crew.back().GetRef());
      auto* state = DynCast<TransportVisualState>(tank->GetVisualState());
      ASSERT_NE(state, nullptr);
      ASSERT_GE(state->turrets.size(), 2u);
      state->turrets[0].yRot = 1.5707964f;
      state->SetAcceleration(acceleration);
      sitter->felt = Vector3(9.0f, 9.0f, 9.0f);
      tank->SimulateCrewInVehicle(0.1f, 0);
      EXPECT_EQ(log, (std::vector<std::string>{"sitter steps", "sitter feels"}));
      EXPECT_NEAR(sitter->stepped, 0.1f, 1e-6f);
      const Vector3 model = tank->FeltAcceleration(0.1f);
      if (c.turned) {
        EXPECT_NEAR(std::fabs(sitter->felt.x), std::fabs(model.z), 1e-4f);
        EXPECT_NEAR(sitter->felt.y, model.y, 1e-4f);
        EXPECT_NEAR(std::fabs(sitter->felt.z), std::fabs(model.x), 1e-4f);
      } else {
        EXPECT_NEAR((sitter->felt - model).Size(), 0.0f, 1e-4f);
      }
      // So does the vehicle's own step.
      log.clear();
      tank->SimulateTransport(0.1f, 0, now_);
      EXPECT_EQ(log, (std::vector<std::string>{"sitter steps", "sitter feels"}));
    }
  }
}

// A hit point damaged while the engine runs raises the damage alarm for 5 s; the step clears it
// once they have passed. A hit with the engine off, or on the total alone, raises none.
TEST(TransportDamage, AHitPointDamagedWithTheEngineRunningRaisesTheAlarmForFiveSeconds) {
  Ref<TransportType> type = TankType();
  const int engine = type->AddHitPoint("engine", 1.0f, 0);
  const struct {
    const char* what;
    bool engineOn, onHitPoint, alarm;
  } cases[] = {
      {"engine running, hit point", true, true, true},
      {"engine off", false, true, false},
      {"the total alone", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Transport> tank(new Transport(type.GetRef()));
    if (auto* state = DynCast<TransportVisualState>(tank->GetVisualState())) state->fuel = 100.0f;
    if (c.engineOn) tank->EngineOn();
    ASSERT_EQ(tank->HitDamages().Size(), engine + 1);
    DamageAccumulator hit;
    hit.total = 0.1f;
    if (c.onHitPoint) {
      hit.hits.Resize(engine + 1);
      hit.hits[engine] = 0.3f;
    }
    tank->AddDamage(hit, nullptr, RStringCT());
    EXPECT_EQ(tank->damageAlarm, c.alarm);
    if (!c.alarm) continue;
    const Time hitAt(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
    EXPECT_EQ(tank->damageAlarmUntil, hitAt + 5.0f);
    tank->SimulateTransport(0.1f, 0, hitAt + 5.0f);
    EXPECT_TRUE(tank->damageAlarm) << "not yet passed";
    tank->SimulateTransport(0.1f, 0, hitAt + 5.1f);
    EXPECT_FALSE(tank->damageAlarm);
  }
}

// A driver's death schedules his replacement 1.5 to 7 s later; a cargo soldier (never a player)
// then takes his seat, the body going to the soldier's seat.
TEST_F(StepFixture, ADeadDriverIsReplacedFromTheCargo) {
  Ref<Person> driver = Soldier(), player = Soldier(true), rider = Soldier();
  tank_->GetInDriver(driver.GetRef(), false);
  tank_->GetInCargo(player.GetRef(), false, 0);
  tank_->GetInCargo(rider.GetRef(), false, 1);
  driver->SetBrain(nullptr);  // a body keeps no unit
  Run(0.1f, 0.1f);
  const Time due = tank_->DriverReplaceTime();
  EXPECT_GE(due - now_, 1.5f - 0.11f);
  EXPECT_LE(due - now_, 7.0f);
  EXPECT_EQ(tank_->GetDriver(), driver.GetRef());
  while (now_ < due) Run(0.1f, 0.1f);
  EXPECT_EQ(tank_->GetDriver(), rider.GetRef());
  EXPECT_EQ(tank_->GetCargo(1), driver.GetRef());
  EXPECT_EQ(tank_->GetCargo(0), player.GetRef());
  EXPECT_EQ(tank_->DriverReplaceTime(), Time(Time::kMax));
  ExpectSeatsConsistent(*tank_);
}

// Whichever way the driver is dead (a body without a unit, a unit whose soldier's damage is
// full, or a soldier marked dead), his replacement is due within 7 s; a living driver's is not.
TEST_F(StepFixture, EachWayOfADeadDriverSchedulesHisReplacement) {
  const struct {
    const char* what;
    bool dead;
    void (*kill)(Person&);
  } cases[] = {
      {"alive", false, [](Person&) {}},
      {"no unit", true, [](Person& p) { p.SetBrain(nullptr); }},
      {"full damage, unit alive", true, [](Person& p) { p.SetTotalDamage(1.0f); }},
      {"marked dead, unit alive", true, [](Person& p) { p.SetIsDead(true); }},
  };
  for (const auto& c : cases) {
    tank_ = new Transport(type_.GetRef());
    Ref<Person> driver = Soldier(), rider = Soldier();
    tank_->GetInDriver(driver.GetRef(), false);
    tank_->GetInCargo(rider.GetRef(), false, 0);
    c.kill(*driver);
    Run(0.1f, 0.1f);
    if (c.dead) {
      EXPECT_LE(tank_->DriverReplaceTime() - now_, 7.0f) << c.what;
    } else {
      EXPECT_EQ(tank_->DriverReplaceTime(), Time(Time::kMax)) << c.what;
    }
  }
}

// The delay is the three-point random: between 1.5 and 7 s, most often near 3 s.
TEST(TransportTimers, TheReplacementDelayIsTheThreePointRandom) {
  SeedGuard guard;
  GRandGen.SetSeed(1234);
  int near3 = 0;
  for (int i = 0; i < 400; i++) {
    const float d = GRandGen.Gauss(1.5f, 3.0f, 7.0f);
    ASSERT_GE(d, 1.5f);
    ASSERT_LE(d, 7.0f);
    if (d > 2.25f && d < 4.5f) near3++;
  }
  EXPECT_GT(near3, 200);
}

// ---- Damage.

TEST(TransportDamage, EveryCrewMemberTakesHalfToAllOfTheAmount) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> crew[4] = {Soldier(), Soldier(), Soldier(), Soldier()};
  tank->GetInDriver(crew[0].GetRef(), false);
  tank->GetInGunner(crew[1].GetRef(), false);
  tank->GetInCommander(crew[2].GetRef(), false);
  tank->GetInCargo(crew[3].GetRef(), false, 2);
  tank->DamageCrew(nullptr, 0.4f, RStringCT());
  for (const Ref<Person>& p : crew) {
    EXPECT_GE(p->GetTotalDamage(), 0.2f);
    EXPECT_LT(p->GetTotalDamage(), 0.4f);
  }
}

// Damage dealt to a vehicle another machine owns is logged as such, and still hurts the crew
// here; the owner's vehicle logs nothing.
TEST(TransportDamage, ARemoteVehiclesCrewIsStillDamagedHereAndTheDamageIsLogged) {
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "remote");
    Ref<TransportType> type = TankType();
    Ref<Transport> tank(new Transport(type.GetRef()));
    tank->SetLocal(local);
    Ref<Person> crew[3] = {Soldier(), Soldier(), Soldier()};
    tank->GetInDriver(crew[0].GetRef(), false);
    tank->GetInGunner(crew[1].GetRef(), false);
    tank->GetInCargo(crew[2].GetRef(), false, 0);
    test_support::RecordingFrameFunctions log;
    tank->DamageCrew(nullptr, 0.4f, RStringCT());
    const std::string line = std::string("Cannot dammage remote transport ") + tank->GetDebugName().CStr();
    const std::vector<std::string> logs = log.Logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), line), local ? 0 : 1);
    for (const Ref<Person>& p : crew) EXPECT_GE(p->GetTotalDamage(), 0.2f);
  }
}

TEST(TransportDamage, OneCrewMemberTakesTheAmountScaledByHalfTheDrawPlusOne) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  for (const uint32_t seed : {1u, 77777u, 123456789u}) {
    RandomGenerator random(seed), expected(seed);
    tank->crewDamageRandom = &random;
    Ref<Person> gunner = Soldier();
    const float r = expected.RandomValue();
    EXPECT_FALSE(tank->DamageGunner(*gunner, nullptr, 0.5f, RStringCT()));
    EXPECT_NEAR(gunner->GetTotalDamage(), 0.5f * (r + 1.0f) * 0.5f, 1e-6f) << seed;
    // A hit that kills a local soldier says so, once.
    random.SetSeed(seed);
    EXPECT_TRUE(tank->DamageGunner(*gunner, nullptr, 2.0f, RStringCT()));
    EXPECT_FALSE(tank->DamageGunner(*gunner, nullptr, 2.0f, RStringCT()));
  }
  tank->crewDamageRandom = nullptr;
}

TEST(TransportDamage, TheImpactSeverity) {
  const struct {
    float impulse, invMass, d;
  } cases[] = {{1000.0f, 0.001f, 0.084f}, {5000.0f, 0.001f, 0.9f}, {0.0f, 0.001f, 0.0f}, {2000.0f, 0.0005f, 0.084f}};
  for (const auto& c : cases) EXPECT_NEAR(Transport::ImpactSeverity(c.impulse, c.invMass), c.d, 1e-5f);
}

// A collision with d = 1 takes (0.03 + a) x 0.5 off the crew; a small one nothing.
TEST(TransportDamage, ACollisionHurtsTheCrewAboveItsThreshold) {
  Ref<TransportType> type = TankType();
  type->_invArmor = 0.1f;
  Ref<Transport> tank(new Transport(type.GetRef(), new LODShape("", 1000.0f, "", 3.0f)));
  const float a = tank->GetInvArmor();
  // x m solving 0.024 y^2 + 0.06 y = 1.
  const float y = (-0.06f + std::sqrt(0.0036f + 4.0f * 0.024f)) / (2.0f * 0.024f);
  ASSERT_NEAR(Transport::ImpactSeverity(y / tank->GetInvMass() * 1.0f, tank->GetInvMass()), 1.0f, 1e-4f);
  Ref<Person> driver = Soldier();
  tank->GetInDriver(driver.GetRef(), false);
  tank->Impact(nullptr, 0.1f / tank->GetInvMass(), tank->Position());
  EXPECT_EQ(driver->GetTotalDamage(), 0.0f) << "below 0.03 the crew takes nothing";
  tank->Impact(nullptr, y / tank->GetInvMass(), tank->Position());
  const float crew = (a + 0.03f) * 0.5f;
  EXPECT_GE(driver->GetTotalDamage(), crew * 0.5f);
  EXPECT_LT(driver->GetTotalDamage(), crew);
}

// A vehicle that counts the crew damage it deals.
class CrewHitCounter : public Transport {
public:
  explicit CrewHitCounter(TransportType* type, LODShape* shape) : Transport(type, shape) {}
  void DamageCrew(Object* killer, float amount, const RStringCT& ammo) override {
    hits++;
    lastAmount = amount;
    Transport::DamageCrew(killer, amount, ammo);
  }
  int hits = 0;
  float lastAmount = 0.0f;
};

// The crew takes one share of each blow: a shell's hit, dealt through the world's damage
// application, hurts it once with the hit's damage; a collision hurts it once with its own
// share.
TEST(TransportDamage, EachShellAndEachCollisionHurtsTheCrewOnce) {
  Ref<TransportType> type = TankType();
  type->_invArmor = 0.1f;
  Ref<CrewHitCounter> tank(new CrewHitCounter(type.GetRef(), new LODShape("", 1000.0f, "", 3.0f)));
  Ref<Person> driver = Soldier();
  tank->GetInDriver(driver.GetRef(), false);
  Ref<Person> shooter = Soldier();
  DamageAccumulator shell;
  shell.total = 0.05f;
  GDestructionFactory().ApplyDoDamage(*tank, shell, shooter.GetRef(), RStringCT("Sh_Test"), false);
  EXPECT_EQ(tank->hits, 1) << "a shell";
  EXPECT_FLOAT_EQ(tank->lastAmount, 0.05f);
  ASSERT_FALSE(tank->IsDead());

  // The hull's share of a collision or crash comes without an ammunition name: no crew damage
  // of its own, the collision deals the crew's share itself.
  tank->hits = 0;
  GDestructionFactory().ApplyDoDamage(*tank, shell, nullptr, RStringCT(), false);
  EXPECT_EQ(tank->hits, 0) << "a hull share";
  const float y = (-0.06f + std::sqrt(0.0036f + 4.0f * 0.024f)) / (2.0f * 0.024f);  // d = 1
  tank->Impact(nullptr, y / tank->GetInvMass(), tank->Position());
  EXPECT_EQ(tank->hits, 1) << "a collision";
  EXPECT_FLOAT_EQ(tank->lastAmount, (tank->GetInvArmor() + 0.03f) * 0.5f);
}

// A dead gunner's body is thrown out only from a turret whose type says so; elsewhere it stays
// in its seat.
TEST_F(StepFixture, ADeadGunnerIsThrownOutOnlyWhereHisTurretsTypeSaysSo) {
  for (const bool eject : {false, true}) {
    SCOPED_TRACE(eject ? "ejectDeadGunner" : "keeps its dead");
    Ref<Transport> tank(new Transport(type_.GetRef()));
    type_->turretTypes[0]->ejectDeadGunner = eject;
    Ref<Person> gunner = Soldier();
    tank->GetInGunner(gunner.GetRef(), false);
    Turret* gun = tank->PrimaryGunnerTurret();
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->GetGunner(), gunner.GetRef());
    gunner->SetDamage(1.0f);
    ASSERT_TRUE(gunner->IsDead());
    now_ += 0.1f;
    tank->SimulateTransport(0.1f, 0, now_);
    EXPECT_EQ(gun->GetGunner() == nullptr, eject);
    EXPECT_EQ(tank->ContainsPerson(gunner.GetRef()), !eject);
  }
}

// The step finds the primary gunner's turret for the gun's heat and throws out a dead gunner
// wherever the turret sits in the tree: beside others, below others, and past the tenth of a
// wide tree.
TEST_F(StepFixture, TheStepReachesEveryTurretOfADeepOrWideTree) {
  const struct {
    const char* what;
    int topLevel;  // plain turrets side by side
    int depth;     // plain turrets stacked on the last of them, the two marked ones on top
                   // (-1: the marked ones beside the plain ones)
  } cases[] = {{"the marked turrets beside two others", 2, -1},
               {"the marked turrets on a turret's turret", 2, 2},
               {"after ten turrets side by side", 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("tank"));
    type->_fuelCapacity = 500.0f;
    for (int i = 0; i < c.topLevel; i++) type->turretTypes.push_back(Ref<TurretType>(new TurretType(false)));
    std::vector<Ref<TurretType>>* level = c.depth < 0 ? &type->turretTypes : &type->turretTypes.back()->turrets;
    for (int i = 0; i < c.depth; i++) {
      level->push_back(Ref<TurretType>(new TurretType(false)));
      level = &level->back()->turrets;
    }
    // A gun that keeps its dead, then a cupola that throws them out, each the last of its kind.
    Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false));
    cupola->ejectDeadGunner = true;
    level->push_back(gun);
    level->push_back(cupola);
    Ref<Transport> tank(new Transport(type.GetRef()));
    std::vector<Turret*> all;
    std::vector<Turret*> stack;
    for (const auto& t : tank->Turrets()) stack.push_back(t.get());
    while (!stack.empty()) {
      Turret* t = stack.back();
      stack.pop_back();
      all.push_back(t);
      for (const auto& child : t->Turrets()) stack.push_back(child.get());
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(c.topLevel + std::max(c.depth, 0) + 2));
    Turret* gunTurret = nullptr;
    Turret* cupolaTurret = nullptr;
    for (Turret* t : all) {
      t->heatFactor = 0.9f;
      if (t->GetType() == gun.GetRef()) gunTurret = t;
      if (t->GetType() == cupola.GetRef()) cupolaTurret = t;
    }
    ASSERT_TRUE(gunTurret && cupolaTurret);
    ASSERT_EQ(tank->PrimaryGunnerTurret(), gunTurret);
    gunTurret->heatFactor = 0.5f;
    Ref<Person> gunner = Soldier(), observer = Soldier();
    tank->GetInTurret(gunTurret, gunner.GetRef(), false);
    tank->GetInTurret(cupolaTurret, observer.GetRef(), false);
    gunner->SetDamage(1.0f);
    observer->SetDamage(1.0f);
    now_ += 0.1f;
    tank->SimulateTransport(0.1f, 0, now_);
    EXPECT_NEAR(gunTurret->heatFactor, 0.5f, 1e-3f);
    EXPECT_EQ(tank->turretGunTemperatureCoef, gunTurret->heatFactor);
    EXPECT_EQ(gunTurret->GetGunner(), gunner.GetRef()) << "his turret keeps its dead";
    EXPECT_EQ(cupolaTurret->GetGunner(), nullptr);
    EXPECT_FALSE(tank->ContainsPerson(observer.GetRef()));
  }
}

// The step runs the intercom: a queued message goes out, then ends when its time is up; with
// nothing speaking nor queued the channel stays as it is.
TEST_F(StepFixture, TheStepSpeaksTheIntercomsMessagesInTurn) {
  struct TimedMessage : RadioMessage {
    float TimeToLive() const override { return 0.25f; }
  };
  RadioChannel* intercom = tank_->GetRadio();
  ASSERT_NE(intercom, nullptr);
  Run(0.1f, 0.1f);
  EXPECT_TRUE(intercom->IsEmpty());
  Ref<RadioMessage> first(new TimedMessage()), second(new TimedMessage());
  intercom->QueueMessage(first.GetRef());
  intercom->QueueMessage(second.GetRef());
  Run(0.1f, 0.1f);
  EXPECT_EQ(intercom->GetActualMessage(), first.GetRef());
  EXPECT_TRUE(first->IsTransmitted());
  EXPECT_EQ(intercom->QueuedMessageCount(), 1);
  Run(0.2f, 0.1f);
  EXPECT_EQ(intercom->GetActualMessage(), first.GetRef()) << "0.05 s left";
  Run(0.1f, 0.1f);
  EXPECT_EQ(intercom->GetActualMessage(), second.GetRef());
  Run(0.3f, 0.1f);
  EXPECT_EQ(intercom->GetActualMessage(), nullptr);
  EXPECT_TRUE(intercom->IsEmpty());
}

// The world's clock, which damage reads, kept at the fixture's.
class FixtureClock : public EntityServices {
public:
  explicit FixtureClock(const Time& clock) : clock_(clock), previous_(SetEntityServices(this)) {}
  ~FixtureClock() override { SetEntityServices(previous_); }
  FixtureClock(const FixtureClock&) = delete;
  FixtureClock& operator=(const FixtureClock&) = delete;
  int64_t SimulationTimeMs() const override { return clock_.Ms(); }

private:
  const Time& clock_;
  EntityServices* previous_;
};

// A hit tank: the shell that kills its driver has a cargo soldier take his seat 1.5 to 7 s
// later; a second shell finds it unable to move (overturned), and 1.5 to 7 s on its five living
// riders bail out in three files, the new driver after them; it explodes when its explode time
// comes, with nobody living left aboard.
TEST_F(StepFixture, AHitTankReplacesItsDriverBailsOutInThreeFilesAndExplodesLater) {
  type_->transportSoldier = 6;
  tank_ = new Transport(type_.GetRef());
  DynCast<TransportVisualState>(tank_->GetVisualState())->fuel = 100.0f;
  Ref<Person> driver = Soldier(), shooter = Soldier();
  std::vector<Ref<Person>> riders;
  tank_->GetInDriver(driver.GetRef(), false);
  for (int seat = 0; seat < 6; seat++) {
    riders.push_back(Soldier());
    tank_->GetInCargo(riders.back().GetRef(), false, seat);
  }
  driver->SetDamage(0.95f);
  SeedGuard guard;
  GRandGen.SetSeed(7);
  FixtureClock clock(now_);
  DamageAccumulator shell;
  shell.total = 0.2f;
  GDestructionFactory().ApplyDoDamage(*tank_, shell, shooter.GetRef(), RStringCT("Sh_Test"), false);
  ASSERT_TRUE(driver->IsDead());
  ASSERT_FALSE(tank_->IsDead());
  // His unit dies with him.
  driver->SetBrain(nullptr);
  const Time replaced = tank_->DriverReplaceTime();
  EXPECT_GE(replaced - now_, 1.5f);
  EXPECT_LE(replaced - now_, 7.0f);
  while (now_ < replaced - 0.25f) Run(0.25f, 0.25f);
  EXPECT_EQ(tank_->GetDriver(), driver.GetRef()) << "not before his time";
  Run(0.5f, 0.25f);
  EXPECT_EQ(tank_->GetDriver(), riders[0].GetRef());
  EXPECT_EQ(tank_->GetCargo(0), driver.GetRef()) << "the body takes his seat";

  tank_->SetUpsideDown(true);
  GDestructionFactory().ApplyDoDamage(*tank_, shell, shooter.GetRef(), RStringCT("Sh_Test"), false);
  const Time bailOut = tank_->BailOutTime();
  EXPECT_GE(bailOut - now_, 1.5f);
  EXPECT_LE(bailOut - now_, 7.0f);
  const Vector3 place = tank_->FirstGetInPlacement(GetInPoints()).Position();
  while (now_ < bailOut) Run(0.25f, 0.25f);
  EXPECT_EQ(tank_->BailOutTime(), Time(Time::kMax));
  EXPECT_EQ(tank_->GetDriver(), nullptr);
  EXPECT_EQ(tank_->CargoCount(), 1) << "the body stays";
  const struct {
    float sideways, along;
  } files[] = {{0, 0}, {0.7f, 0}, {-0.7f, 0}, {0, 0.7f}, {0.7f, 0.7f}};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const Person& rider = *riders[i + 1];
    EXPECT_EQ(rider.GetInVehicle(), 0);
    EXPECT_NEAR(rider.Position().x - place.x, files[i].sideways, 1e-4f);
    EXPECT_NEAR(rider.Position().z - place.z, files[i].along, 1e-4f);
  }
  EXPECT_NEAR(riders[0]->Position().x, place.x, 1e-4f) << "the driver without offset";
  EXPECT_NEAR(riders[0]->Position().z, place.z, 1e-4f);

  tank_->explodeTime = now_ + 2.0f;
  Run(1.0f, 1.0f);
  EXPECT_FALSE(tank_->IsDead());
  Run(1.0f, 1.0f);
  EXPECT_TRUE(tank_->IsDead());
  EXPECT_EQ(tank_->destroyMaxHeatTime, now_ + 5.0f);
  for (const Ref<Person>& rider : riders) EXPECT_FALSE(rider->IsDead()) << "out of the blast's crew damage";
}

// A tank that notes how its destruction is started.
class BlastTank : public Transport {
public:
  using Transport::Transport;
  void StartDestructionEffects(Object* by, float damage, float a, float b) override {
    killer = by;
    values = {damage, a, b};
    damageWhenDestroyed = GetTotalDamage();
    Transport::StartDestructionEffects(by, damage, a, b);
  }
  Object* killer = nullptr;
  std::vector<float> values;
  float damageWhenDestroyed = -1.0f;
};

// The delayed explosion is the kill of the last one who damaged the tank while his hit is under
// 60 s old (the tank's own after that), with the overkill values 1, 0.5 and 0.75; the
// destruction runs on the tank as it was, and its damage and every hit zone are full after.
TEST(TransportDamage, TheDelayedExplosionCreditsTheLastShooterWhileHisHitIsFresh) {
  Ref<TransportType> type = TankType();
  type->AddHitPoint("", 1.0f, -1);
  type->AddHitPoint("", 1.0f, -1);
  const Time saved = now;
  for (const float age : {10.0f, 61.0f}) {
    SCOPED_TRACE(age);
    Ref<BlastTank> tank(new BlastTank(type.GetRef()));
    Ref<Person> shooter = Soldier();
    now = Time(1000000);
    DamageAccumulator hit;
    hit.total = 0.1f;
    tank->ApplyDamage(hit, shooter.GetRef(), RStringCT("shell"));
    ASSERT_EQ(tank->LastDamaging(), shooter.GetRef());
    now = now + age;
    tank->explodeTime = now;
    tank->CrewReactions(now);
    EXPECT_EQ(tank->GetTotalDamage(), 1.0f);
    EXPECT_EQ(tank->killer, age < 60.0f ? static_cast<Object*>(shooter.GetRef()) : tank.GetRef());
    EXPECT_EQ(tank->values, (std::vector<float>{1.0f, 0.5f, 0.75f}));
    EXPECT_LT(tank->damageWhenDestroyed, 1.0f);
    ASSERT_EQ(tank->HitDamages().Size(), 2);
    for (int i = 0; i < 2; i++) EXPECT_EQ(tank->HitDamages()[i], 1.0f) << i;
  }
  now = saved;
}

// A dead gunner's seat goes to the first cargo soldier the turret takes from his own seat's
// compartments: the one in front, in another compartment, is passed over.
TEST_F(StepFixture, TheGunnerReplacementTakesTheFirstSoldierTheTurretAccepts) {
  type_->cargoCompartments = {};
  type_->cargoCompartments.Add(2);
  type_->cargoCompartments.Add(1);
  tank_ = new Transport(type_.GetRef());
  Ref<Person> gunner = Soldier(), front = Soldier(), back = Soldier();
  tank_->GetInGunner(gunner.GetRef(), false);
  tank_->GetInCargo(front.GetRef(), false, 0);
  tank_->GetInCargo(back.GetRef(), false, 1);
  gunner->SetBrain(nullptr);
  tank_->DamageCrew(nullptr, 0.0f, RStringCT());
  const Time due = tank_->GunnerReplaceTime();
  ASSERT_LE(due - now_, 7.0f);
  while (now_ < due) Run(0.25f, 0.25f);
  EXPECT_EQ(SeatOf(*tank_, back.GetRef()), "g");
  EXPECT_EQ(SeatOf(*tank_, front.GetRef()), "0");
  EXPECT_EQ(tank_->GunnerReplaceTime(), Time(Time::kMax));
  ExpectSeatsConsistent(*tank_);
}

// A due bail-out waits for a driver replacement that is about to come only while that
// replacement would find someone: a toppled tank can take no new driver, so its crew leaves.
TEST_F(StepFixture, ABailOutWaitsOnlyForADriverReplacementThatFindsSomeone) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 10.0f);
  for (const bool toppled : {false, true}) {
    SCOPED_TRACE(toppled ? "toppled" : "upright");
    tank_ = new Transport(type_.GetRef());
    tank_->SetPosition(Vector3(44.0f, 0.0f, 45.0f));
    Ref<Person> driver = Soldier(), rider = Soldier();
    tank_->GetInDriver(driver.GetRef(), false);
    tank_->GetInCargo(rider.GetRef(), false, 0);
    driver->SetBrain(nullptr);
    tank_->SetUpsideDown(toppled);
    Run(0.1f, 0.1f);
    ASSERT_LE(tank_->DriverReplaceTime() - now_, 7.0f);
    tank_->HoldBailOutBefore(now_);
    Run(0.1f, 0.1f);
    EXPECT_EQ(tank_->ContainsPerson(rider.GetRef()), !toppled);
  }
}

// The crew's reactions run on every machine; only the vehicle's owner throws out the dead.
TEST_F(StepFixture, ARemoteVehicleReactsButLeavesItsDeadToItsOwner) {
  type_->turretTypes[0]->ejectDeadGunner = true;
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "remote");
    tank_ = new Transport(type_.GetRef());
    tank_->SetLocal(local);
    Ref<Person> gunner = Soldier();
    tank_->GetInGunner(gunner.GetRef(), false);
    gunner->SetDamage(1.0f);
    tank_->EngineOn();
    tank_->SetIsDead(true);
    Run(0.1f, 0.1f);
    EXPECT_FALSE(tank_->IsEngineOn());
    EXPECT_EQ(tank_->ContainsPerson(gunner.GetRef()), !local);
  }
}

// Counts the killed handling each soldier gets.
class DeathRecorder : public SoldierDeathServices {
public:
  DeathRecorder() : previous_(SetSoldierDeathServices(this)) {}
  ~DeathRecorder() override { SetSoldierDeathServices(previous_); }
  DeathRecorder(const DeathRecorder&) = delete;
  DeathRecorder& operator=(const DeathRecorder&) = delete;
  void ReleaseSensorRow(Person& soldier) override { released.push_back(&soldier); }
  std::vector<const Person*> released;

private:
  SoldierDeathServices* previous_;
};

// Every crew member the crew damage kills, in the back, in the driver's seat or in a turret,
// dies by it once; one it only wounds and one already dead get no such handling.
TEST(TransportDamage, TheCrewDamageKillsThoseItKills) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> driver = Soldier(), gunner = Soldier(), commander = Soldier(), rider = Soldier(), body = Soldier();
  tank->GetInDriver(driver.GetRef(), false);
  tank->GetInGunner(gunner.GetRef(), false);
  tank->GetInCommander(commander.GetRef(), false);
  tank->GetInCargo(rider.GetRef(), false, 0);
  tank->GetInCargo(body.GetRef(), false, 1);
  body->SetDamage(1.0f);
  // Half to all of 1 more kills those already half hurt, and wounds the unhurt commander.
  for (Person* p : {driver.GetRef(), gunner.GetRef(), rider.GetRef()}) p->SetDamage(0.5f);
  DeathRecorder deaths;
  tank->DamageCrew(nullptr, 1.0f, RStringCT());
  const auto handled = [&deaths](const Ref<Person>& p) {
    return std::count(deaths.released.begin(), deaths.released.end(), p.GetRef());
  };
  for (const Ref<Person>& p : {driver, gunner, rider}) {
    ASSERT_TRUE(p->IsDead());
    EXPECT_EQ(handled(p), 1);
  }
  ASSERT_FALSE(commander->IsDead());
  EXPECT_EQ(handled(commander), 0);
  EXPECT_EQ(handled(body), 0);
}

// The session's respawn mode and markers, and what is asked of it.
class RespawnSession : public SoldierDeathServices, public INetworkManager {
public:
  RespawnSession() : previous_(SetSoldierDeathServices(this)), previousNetwork_(SetNetworkManager(this)) {}
  ~RespawnSession() override {
    SetSoldierDeathServices(previous_);
    SetNetworkManager(previousNetwork_);
  }
  int RespawnMode() const override { return mode; }
  std::vector<const ArcadeMarkerInfo*> Markers() const override {
    std::vector<const ArcadeMarkerInfo*> out;
    for (const ArcadeMarkerInfo& m : markers) out.push_back(&m);
    return out;
  }
  void AskForVehicleRespawn(Entity* vehicle, const Vector3& position) override {
    asked++;
    at = position;
  }
  void VehicleWaitsForRespawn(Entity*) override { waiting++; }
  void ReleaseVehicleSensorRow(Entity& vehicle) override { released = &vehicle; }
  Entity* released = nullptr;
  void AddMarker(const char* name, const Vector3& position) {
    ArcadeMarkerInfo m;
    m.name = RStringCT(name);
    m.position = position;
    markers.push_back(m);
  }
  int mode = RespawnNone, asked = 0, waiting = 0;
  Vector3 at;
  std::vector<ArcadeMarkerInfo> markers;

private:
  SoldierDeathServices* previous_;
  INetworkManager* previousNetwork_;
};

// A destroyed vehicle asks for its respawn only with a known side, a delay of 0 or more, not
// already respawning, outside the world's no-mission state (viewer, intro), in respawn mode 2 (where it is) or 3 (at its side's vehicle marker, else
// its side's marker, else "respawn", else where it is; names match as beginnings); a named
// vehicle looks for its own. Either way the wreck's sensor row is released.
TEST(TransportRespawn, ModesTwoAndThreeAskTheSessionWithTheMarkerTheVehicleFinds) {
  const Vector3 here(10, 0, 20);
  const struct {
    const char* what;
    int mode, side;
    float delay;
    bool alreadyRespawning;
    bool noMission;
    const char* name;
    std::vector<const char*> markers;  // each at (100 i + 100, 0, 0)
    bool asked;
    Vector3 at;
  } cases[] = {
      {"mode 2: where it is", RespawnInstant, 0, 0.0f, false, false, "", {"respawn_vehicle_west"}, true, here},
      {"mode 3: the side's vehicle marker first", RespawnBase, 0, 5.0f, false, false, "",
       {"respawn", "respawn_west", "respawn_vehicle_west"}, true, Vector3(300, 0, 0)},
      {"mode 3: then the side's marker", RespawnBase, 1, 5.0f, false, false, "", {"respawn", "respawn_east"}, true,
       Vector3(200, 0, 0)},
      {"mode 3: then \"respawn\"", RespawnBase, 2, 5.0f, false, false, "", {"start", "respawn"}, true,
       Vector3(200, 0, 0)},
      {"mode 3: no marker, where it is", RespawnBase, 3, 5.0f, false, false, "", {"start"}, true, here},
      {"mode 3: a named vehicle's own", RespawnBase, 0, 5.0f, false, false, "tank1", {"respawn_vehicle_west", "respawn_tank1"},
       true, Vector3(200, 0, 0)},
      {"unknown side", RespawnBase, 4, 5.0f, false, false, "", {}, false, here},
      {"no delay set", RespawnBase, 0, -1.0f, false, false, "", {}, false, here},
      {"already respawning", RespawnBase, 0, 5.0f, true, false, "", {}, false, here},
      {"the world runs no mission", RespawnInstant, 0, 0.0f, false, true, "", {}, false, here},
      {"another mode", RespawnGroup, 0, 5.0f, false, false, "", {}, false, here},
  };
  Ref<TransportType> type = TankType();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RespawnSession session;
    session.mode = c.mode;
    for (size_t i = 0; i < c.markers.size(); i++) session.AddMarker(c.markers[i], Vector3(100.0f * (i + 1), 0, 0));
    Ref<Transport> tank(new Transport(type.GetRef()));
    tank->SetPosition(here);
    tank->SetVarName(RStringCT(c.name));
    tank->respawnSide = c.side;
    tank->respawnDelay = c.delay;
    tank->respawning = c.alreadyRespawning;
    Transport::noMissionFlag = c.noMission;
    tank->OnDestroyed(nullptr, 1.0f, Time(100000));
    Transport::noMissionFlag = false;
    EXPECT_EQ(session.asked, c.asked ? 1 : 0);
    EXPECT_EQ(session.waiting, c.asked ? 1 : 0);
    EXPECT_EQ(tank->respawning, c.asked || c.alreadyRespawning);
    EXPECT_EQ(session.released, tank.GetRef()) << "the wreck's sensor row goes";
    if (c.asked) {
      EXPECT_NEAR(session.at.x, c.at.x, 1e-4f);
      EXPECT_NEAR(session.at.z, c.at.z, 1e-4f);
    }
  }
}

}  // namespace transport_step_test
