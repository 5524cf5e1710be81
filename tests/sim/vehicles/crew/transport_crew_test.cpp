// The seats of a crewed vehicle: the order of the seat walk and who commands the vehicle.

#include <gtest/gtest.h>

#include <vector>

#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace transport_crew_test {

Ref<Person> Crewman() {
  Ref<Person> person(new Person());
  person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

// The driver's seat comes first even when empty, with the vehicle's own weapons; then each
// top-level turret and its children depth first. The first true stops the walk.
TEST(TransportCrew, TheSeatWalkStartsAtTheDriverAndGoesDepthFirst) {
  Ref<TransportType> type(new TransportType("tank"));
  Ref<Transport> tank(new Transport(type.GetRef()));
  Turret* main = tank->AddTurret(new TurretType(true));
  Turret* cupola = main->AddTurret(new TurretType(false, true));
  Turret* loader = tank->AddTurret(new TurretType());
  struct Walk : ITurretFunc {
    std::vector<Turret*> seen;
    std::vector<WeaponsState*> weapons;
    size_t stopAt = 99;
    bool operator()(EntityAIFull&, TurretContext& context) override {
      seen.push_back(context.turret);
      weapons.push_back(context.weapons);
      return seen.size() == stopAt;
    }
  };
  Walk all;
  EXPECT_FALSE(tank->ForEachTurret(all));
  EXPECT_EQ(all.seen, (std::vector<Turret*>{nullptr, main, cupola, loader}));
  EXPECT_EQ(all.weapons[0], &tank->GetWeapons());
  EXPECT_EQ(all.weapons[2], &cupola->GetWeapons());
  Walk two;
  two.stopAt = 2;
  EXPECT_TRUE(tank->ForEachTurret(two));
  EXPECT_EQ(two.seen, (std::vector<Turret*>{nullptr, main}));

  // The driver's seat carries the driver.
  Ref<Person> driver = Crewman();
  tank->SetDriver(driver.GetRef());
  struct Driver : ITurretFunc {
    Person* gunner = nullptr;
    bool operator()(EntityAIFull&, TurretContext& context) override {
      gunner = context.gunner;
      return true;
    }
  } first;
  tank->ForEachTurret(first);
  EXPECT_EQ(first.gunner, driver.GetRef());
}

// Without a set commander: the driver keeps the command unless a gunner's `commanding` is
// strictly above 0; without a driver any gunner with a unit wins over nobody, the first of
// equal values first; with no gunner either the first cargo person with a unit commands.
TEST(TransportCrew, TheCommanderIsChosenByCommanding) {
  const struct {
    const char* what;
    bool driver;
    float first, second;  // `commanding` of the two turrets
    int commander;        // 0 driver, 1 first gunner, 2 second gunner
  } cases[] = {
      {"commanding 0 keeps the driver", true, 0.0f, 0.0f, 0},
      {"commanding 0.5 gives the gunner", true, 0.5f, 0.0f, 1},
      {"the higher of two", true, 0.5f, 0.6f, 2},
      {"equal values: the first", true, 0.5f, 0.5f, 1},
      {"no driver: commanding 0 wins over nobody", false, 0.0f, 0.0f, 1},
      {"no driver: a negative value too", false, -1.0f, -2.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("tank"));
    Ref<TurretType> firstType(new TurretType()), secondType(new TurretType());
    firstType->commanding = c.first;
    secondType->commanding = c.second;
    type->turretTypes = {firstType, secondType};
    type->driverIsCommander = !(c.first > 0 || c.second > 0);
    Ref<Transport> tank(new Transport(type.GetRef()));
    ASSERT_EQ(tank->Turrets().size(), 2u);
    Ref<Person> driver = Crewman(), gunner = Crewman(), commander = Crewman();
    if (c.driver) tank->SetDriver(driver.GetRef());
    tank->Turrets()[0]->SetGunner(gunner.GetRef());
    tank->Turrets()[1]->SetGunner(commander.GetRef());
    const AIBrain* expected[] = {driver->PersonBrain(), gunner->PersonBrain(), commander->PersonBrain()};
    EXPECT_EQ(tank->EffectiveCommanderBrain(), expected[c.commander]);
    EXPECT_EQ(tank->CommanderUnit(), expected[c.commander]);
  }

  Ref<Transport> truck(new Transport(static_cast<EntityType*>(nullptr)));
  Ref<Person> rider = Crewman();
  Ref<Person> passenger(new Person());  // no unit
  truck->AddCargo(passenger.GetRef());
  truck->AddCargo(rider.GetRef());
  EXPECT_EQ(truck->EffectiveCommanderBrain(), rider->PersonBrain());
}

// The crew step reads the seats once and looks the commander, the order giver and the dead up
// in what it read: the answers are the vehicle's own for every layout of crew (driver or not,
// a child turret, the observer's seat empty or not, cargo with and without units, a commander
// set in cargo or outside the seats, dead units), and a vehicle with more turrets than the
// record holds is marked for the vehicle's own lookups.
TEST(TransportCrew, TheStepsSeatRecordAnswersAsTheVehicle) {
  enum Set { kNobody, kRider, kOutsider, kDriver, kLoader };
  for (int layout = 0; layout < 32 * 5; layout++) {
    SCOPED_TRACE(layout);
    const bool withDriver = layout & 1, observerSeated = layout & 2, driverDead = layout & 4;
    const bool childDead = layout & 8, driverIsCommander = layout & 16;
    const Set set = static_cast<Set>(layout / 32);
    Ref<TransportType> type(new TransportType("tank"));
    Ref<TurretType> gun(new TurretType(true)), child(new TurretType()), cupola(new TurretType(false, true));
    gun->commanding = 0.0f;
    child->commanding = 0.5f;
    cupola->commanding = 0.5f;
    gun->turrets = {child};
    type->turretTypes = {gun, cupola};
    type->transportSoldier = 2;
    type->driverIsCommander = driverIsCommander;
    Ref<Transport> tank(new Transport(type.GetRef()));
    ASSERT_EQ(tank->Turrets().size(), 2u);
    ASSERT_EQ(tank->Turrets()[0]->Turrets().size(), 1u);
    Ref<Person> driver = Crewman(), gunner = Crewman(), loader = Crewman(), commander = Crewman();
    Ref<Person> rider = Crewman(), passenger(new Person()), outsider = Crewman();
    if (withDriver) tank->SetDriver(driver.GetRef());
    tank->Turrets()[0]->SetGunner(gunner.GetRef());
    tank->Turrets()[0]->Turrets()[0]->SetGunner(loader.GetRef());
    if (observerSeated) tank->Turrets()[1]->SetGunner(commander.GetRef());
    tank->GetInCargo(passenger.GetRef(), false, 0);
    tank->GetInCargo(rider.GetRef(), false, 1);
    // The outsider is linked to the vehicle without a seat in it.
    Person* const setPerson[] = {nullptr, rider.GetRef(), outsider.GetRef(), driver.GetRef(), loader.GetRef()};
    if (Person* person = setPerson[set]) {
      person->SetInVehicle(1);
      person->SetInVehicleLink(tank.GetRef());
      tank->SetEffectiveCommander(person);
    }
    if (driverDead) driver->PersonBrain()->SetLifeState(AIBrain::kLifeDead);
    if (childDead) loader->PersonBrain()->SetLifeState(AIBrain::kLifeDead);

    Transport::CrewStepSeats seats;
    tank->ReadCrewStepSeats(seats);
    ASSERT_TRUE(seats.complete);
    EXPECT_EQ(seats.driver, tank->GetDriver());
    EXPECT_EQ(seats.driverUnit, tank->DriverBrain());
    EXPECT_EQ(Transport::CrewStepHasDead(seats), (withDriver && driverDead) || childDead);
    EXPECT_EQ(tank->FindCommanderBrain(seats), tank->FindCommanderBrain());
    AIBrain* const effective = tank->EffectiveCommanderBrain();
    EXPECT_EQ(tank->EffectiveCommanderBrain(seats), effective);
    for (AIBrain* asked : {effective, static_cast<AIBrain*>(nullptr), rider->PersonBrain(), gunner->PersonBrain()}) {
      EXPECT_EQ(tank->CrewOrderBrain(asked, seats), tank->CrewOrderBrain(asked));
    }
  }

  Ref<TransportType> type(new TransportType("tank"));
  for (int i = 0; i <= Transport::CrewStepSeats::kMaxTurrets; i++) type->turretTypes.push_back(new TurretType());
  Ref<Transport> crowded(new Transport(type.GetRef()));
  Transport::CrewStepSeats seats;
  crowded->ReadCrewStepSeats(seats);
  EXPECT_FALSE(seats.complete);
}

// The crew step reports a dead gunner and the commander's hatch rules his crew alike whether
// the vehicle's seats fit the step's record or not: the last of its turrets holds the dead
// gunner, the first the commander (the highest `commanding`) turned in, and every other
// gunner turns in after him.
TEST(TransportCrew, TheCrewStepReportsAndFollowsWithFewAndManyTurrets) {
  for (const int turrets : {3, Transport::CrewStepSeats::kMaxTurrets + 1}) {
    SCOPED_TRACE(turrets);
    Ref<TransportType> type(new TransportType("tank"));
    type->hideProxyInCombat = true;
    type->transportSoldier = 1;
    for (int i = 0; i < turrets; i++) {
      Ref<TurretType> seat(new TurretType());
      seat->canHideGunner = true;
      seat->commanding = i == 0 ? 1.0f : 0.0f;
      type->turretTypes.push_back(seat);
    }
    Ref<Transport> tank(new Transport(type.GetRef()));
    auto* state = DynCast<TransportVisualState>(tank->GetVisualState());
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->turrets.size(), static_cast<size_t>(turrets));
    Transport::CrewStepSeats seats;
    tank->ReadCrewStepSeats(seats);
    EXPECT_EQ(seats.complete, turrets <= Transport::CrewStepSeats::kMaxTurrets);
    Ref<AIGroup> group(new AIGroup());
    std::vector<Ref<Person>> crew;
    for (int i = 0; i < turrets; i++) {
      crew.push_back(Crewman());
      group->AddUnit(crew.back()->PersonBrain());
      tank->Turrets()[size_t(i)]->SetGunner(crew.back().GetRef());
      tank->Turrets()[size_t(i)]->crewHiddenWanted = 0.0f;
    }
    Ref<Person> rider = Crewman();
    group->AddUnit(rider->PersonBrain());
    tank->GetInCargo(rider.GetRef(), false, 0);
    crew.back()->PersonBrain()->SetLifeState(AIBrain::kLifeDead);
    ASSERT_EQ(tank->EffectiveCommanderBrain(), crew.front()->PersonBrain());
    state->turrets[0].crewHidden = 1.0f;

    tank->SimulateAI(0.05f, 0);
    RadioChannel& radio = group->GetRadio();
    ASSERT_EQ(radio.QueuedMessageCount(), 1);
    const auto* killed = dynamic_cast<const RadioMessageUnitKilled*>(radio.GetQueuedMessage(0));
    ASSERT_NE(killed, nullptr);
    EXPECT_EQ(killed->GetWho(), crew.back()->PersonBrain());
    EXPECT_EQ(killed->GetFrom(), rider->PersonBrain());
    for (int i = 1; i + 1 < turrets; i++) EXPECT_EQ(tank->Turrets()[size_t(i)]->crewHiddenWanted, 1.0f) << i;
    for (Ref<Person>& p : crew) p->PersonBrain()->SetGroup(nullptr);
    rider->PersonBrain()->SetGroup(nullptr);
  }
}

// The crew step over the seats it read acts as the step over the whole vehicle, which a vehicle
// with more cargo seats than the record holds takes: twins, one of each, with the same crew
// (the primary gun with the commander's cupola on it, a loader's turret, a driver, two riders)
// end each step with the same hatch wishes, the same view of the commander's hatch and the
// same command, whoever commands (the cupola, the driver, a rider set as commander), whether
// the drawn states hold the cupola's, whether the gun has a target, and as the commander's
// combat mode goes up and down.
TEST(TransportCrew, TheCrewStepOverItsSeatsActsAsOverTheWholeVehicle) {
  struct Twin {
    Ref<TransportType> type;
    Ref<Transport> tank;
    Ref<Person> driver, gunner, commander, loader, rider, passenger;
  };
  const auto makeTwin = [](int cargoSeats, bool driverCommands) {
    Twin t;
    t.type = new TransportType("tank");
    t.type->hideProxyInCombat = true;
    t.type->transportSoldier = cargoSeats;
    t.type->driverIsCommander = driverCommands;
    Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true)), loader(new TurretType());
    cupola->commanding = 1.0f;
    for (TurretType* seat : {gun.GetRef(), cupola.GetRef(), loader.GetRef()}) seat->canHideGunner = true;
    gun->turrets = {cupola};
    t.type->turretTypes = {gun, loader};
    t.tank = new Transport(t.type.GetRef());
    t.driver = Crewman();
    t.gunner = Crewman();
    t.commander = Crewman();
    t.loader = Crewman();
    t.rider = Crewman();
    t.passenger = Crewman();
    t.tank->SetDriver(t.driver.GetRef());
    t.tank->Turrets()[0]->SetGunner(t.gunner.GetRef());
    t.tank->Turrets()[0]->Turrets()[0]->SetGunner(t.commander.GetRef());
    t.tank->Turrets()[1]->SetGunner(t.loader.GetRef());
    t.tank->GetInCargo(t.rider.GetRef(), false, 0);
    t.tank->GetInCargo(t.passenger.GetRef(), false, 1);
    return t;
  };
  enum Commands { kCupola, kDriver, kRider };
  for (int layout = 0; layout < 3 * 8; layout++) {
    const Commands commands = static_cast<Commands>(layout / 8);
    const bool trimmed = layout & 1, gunTarget = layout & 2, cupolaIn = layout & 4;
    SCOPED_TRACE(testing::Message() << "commands " << commands << " trimmed " << trimmed << " gun target "
                                    << gunTarget << " cupola in " << cupolaIn);
    Twin few = makeTwin(2, commands == kDriver);
    Twin many = makeTwin(Transport::CrewStepSeats::kMaxCargo + 1, commands == kDriver);
    for (Twin* t : {&few, &many}) {
      auto* state = DynCast<TransportVisualState>(t->tank->GetVisualState());
      ASSERT_NE(state, nullptr);
      ASSERT_EQ(state->turrets.size(), 2u);
      ASSERT_EQ(state->turrets[0].turrets.size(), 1u);
      // The gun's hatch and the cupola's differ, so that a look at the wrong state shows.
      state->turrets[0].crewHidden = cupolaIn ? 0.0f : 1.0f;
      state->turrets[0].turrets[0].crewHidden = cupolaIn ? 1.0f : 0.0f;
      state->turrets[1].crewHidden = 1.0f;
      state->driverHidden = 0.0f;
      if (trimmed) state->turrets[0].turrets.clear();
      if (commands == kRider) {
        t->rider->SetInVehicle(1);
        t->rider->SetInVehicleLink(t->tank.GetRef());
        t->tank->SetEffectiveCommander(t->rider.GetRef());
      }
      if (gunTarget) t->tank->Turrets()[0]->GetWeapons().fireTarget = SoftLink<Object>(t->passenger.GetRef());
    }
    Transport::CrewStepSeats seats;
    few.tank->ReadCrewStepSeats(seats);
    ASSERT_TRUE(seats.complete);
    many.tank->ReadCrewStepSeats(seats);
    ASSERT_FALSE(seats.complete);
    const AIBrain* expected[] = {few.commander->PersonBrain(), few.driver->PersonBrain(), few.rider->PersonBrain()};
    ASSERT_EQ(few.tank->EffectiveCommanderBrain(), expected[commands]);
    const int modes[] = {AIBrain::kCombatSafe, AIBrain::kCombatCombat, AIBrain::kCombatCombat, AIBrain::kCombatSafe};
    for (int step = 0; step < 4; step++) {
      SCOPED_TRACE(step);
      for (Twin* t : {&few, &many}) {
        for (Person* p : {t->commander.GetRef(), t->driver.GetRef(), t->rider.GetRef()}) {
          p->PersonBrain()->SetCombatMode(modes[step]);
        }
        t->tank->SimulateAI(0.05f, 0);
      }
      EXPECT_EQ(few.tank->driverHiddenWanted, many.tank->driverHiddenWanted);
      EXPECT_EQ(few.tank->Turrets()[0]->crewHiddenWanted, many.tank->Turrets()[0]->crewHiddenWanted);
      EXPECT_EQ(few.tank->Turrets()[0]->Turrets()[0]->crewHiddenWanted,
                many.tank->Turrets()[0]->Turrets()[0]->crewHiddenWanted);
      EXPECT_EQ(few.tank->Turrets()[1]->crewHiddenWanted, many.tank->Turrets()[1]->crewHiddenWanted);
      EXPECT_EQ(few.tank->crewCommanderAlive, many.tank->crewCommanderAlive);
      EXPECT_EQ(few.tank->crewCommanderHidden, many.tank->crewCommanderHidden);
      EXPECT_EQ(few.tank->commandState, many.tank->commandState);
      EXPECT_EQ(few.tank->commanderFire.weapon, many.tank->commanderFire.weapon);
      EXPECT_EQ(few.tank->commanderFire.commanded, many.tank->commanderFire.commanded);
      auto* fewState = DynCast<TransportVisualState>(few.tank->GetVisualState());
      auto* manyState = DynCast<TransportVisualState>(many.tank->GetVisualState());
      EXPECT_EQ(fewState->driverHidden, manyState->driverHidden);
      EXPECT_EQ(fewState->turrets[1].crewHidden, manyState->turrets[1].crewHidden);
    }
  }
}

// The gunner's unit: with a primary-gunner turret type, that seat's person (none while it is
// empty, not the driver); without one, the driver. A person answers with his own unit, and only
// transport types have the primary-gunner flag.
TEST(TransportCrew, TheGunnerBrainFollowsThePrimaryGunnerFlag) {
  const struct {
    const char* what;
    bool primaryTurret, gunnerSeated;
    int expected;  // 0 none, 1 driver, 2 gunner
  } cases[] = {
      {"primary gunner seated", true, true, 2},
      {"primary gunner's seat empty", true, false, 0},
      {"no primary turret: the driver", false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("tank"));
    Ref<TurretType> turretType(new TurretType(c.primaryTurret));
    type->turretTypes = {turretType};
    type->hasPrimaryGunner = c.primaryTurret;
    Ref<Transport> tank(new Transport(type.GetRef()));
    Ref<Person> driver = Crewman(), gunner = Crewman();
    tank->SetDriver(driver.GetRef());
    if (c.gunnerSeated) tank->Turrets()[0]->SetGunner(gunner.GetRef());
    const AIBrain* expected[] = {nullptr, driver->PersonBrain(), gunner->PersonBrain()};
    EXPECT_EQ(tank->GunnerBrain(), expected[c.expected]);
    const EntityAI& asArmed = *tank;
    EXPECT_EQ(asArmed.GunnerBrain(), expected[c.expected]);
    EXPECT_EQ(static_cast<const EntityAIType&>(*type).HasPrimaryGunner(), c.primaryTurret);
  }
  Ref<EntityAIType> soldierType(new EntityAIType("soldier"));
  EXPECT_FALSE(soldierType->HasPrimaryGunner());
  EXPECT_TRUE(soldierType->HasDriver());
  Ref<Person> alone = Crewman();
  EXPECT_EQ(alone->GunnerBrain(), alone->PersonBrain());
}

// The crew walk goes driver, gunners depth first, cargo in seat order; the counts and the
// seat queries follow the same seats. The crew's orders come from the effective commander
// unless he rides in cargo, then from the commander's seat; with manual fire the commander
// fires the primary gunner's weapons.
TEST(TransportCrew, CrewWalkSeatQueriesAndWhoSpeaksAndFires) {
  Ref<TransportType> type(new TransportType("tank"));
  type->transportSoldier = 3;
  type->cost = 100.0f;
  Ref<TurretType> gunnerType(new TurretType(true)), cupolaType(new TurretType(false, true));
  gunnerType->turrets = {cupolaType};
  type->turretTypes = {gunnerType};
  Ref<Transport> tank(new Transport(type.GetRef()));
  Turret* main = tank->Turrets()[0].get();
  Turret* cupola = main->Turrets()[0].get();
  Ref<Person> driver = Crewman(), gunner = Crewman(), commander = Crewman(), rider = Crewman(), outsider = Crewman();
  EXPECT_EQ(tank->FreeCargoCount(), 3);
  tank->SetDriver(driver.GetRef());
  main->SetGunner(gunner.GetRef());
  cupola->SetGunner(commander.GetRef());
  tank->AddCargo(rider.GetRef());

  struct Names : ICrewFunc {
    std::vector<Person*> seen;
    size_t stopAt = 99;
    bool operator()(Person* person) override {
      seen.push_back(person);
      return seen.size() == stopAt;
    }
  } all, three;
  EXPECT_FALSE(tank->ForEachCrew(all));
  EXPECT_EQ(all.seen, (std::vector<Person*>{driver.GetRef(), gunner.GetRef(), commander.GetRef(), rider.GetRef()}));
  three.stopAt = 3;
  EXPECT_TRUE(tank->ForEachCrew(three));
  EXPECT_EQ(three.seen.size(), 3u);
  // The emptiness functor stops the walk at its first member: an empty vehicle answers false.
  IsCrewEmpty anyone;
  EXPECT_TRUE(tank->ForEachCrew(anyone));
  Ref<Transport> empty(new Transport(type.GetRef()));
  EXPECT_FALSE(empty->ForEachCrew(anyone));
  Ref<Transport> driven(new Transport(type.GetRef()));
  Ref<Person> alone = Crewman();
  driven->SetDriver(alone.GetRef());
  EXPECT_TRUE(driven->ForEachCrew(anyone));

  EXPECT_TRUE(tank->ContainsPerson(commander.GetRef()));
  EXPECT_TRUE(tank->ContainsPerson(rider.GetRef()));
  EXPECT_FALSE(tank->ContainsPerson(outsider.GetRef()));
  EXPECT_EQ(tank->CargoCount(), 1);
  EXPECT_EQ(tank->FreeCargoCount(), 2);
  TurretContext seat;
  ASSERT_TRUE(tank->FindTurret(driver.GetRef(), seat));
  EXPECT_EQ(seat.turret, nullptr);
  EXPECT_EQ(seat.weapons, &tank->GetWeapons());
  ASSERT_TRUE(tank->FindTurret(commander.GetRef(), seat));
  EXPECT_EQ(seat.turret, cupola);
  EXPECT_FALSE(tank->FindTurret(outsider.GetRef(), seat));
  ASSERT_TRUE(tank->GetPrimaryObserverTurret(seat));
  EXPECT_EQ(seat.turret, cupola);
  main->SetAssignedGunner(outsider->PersonBrain());
  ASSERT_TRUE(tank->FindAssignedTurret(outsider->PersonBrain(), seat));
  EXPECT_EQ(seat.turret, main);
  EXPECT_FALSE(tank->FindAssignedTurret(rider->PersonBrain(), seat));

  EXPECT_EQ(tank->CommanderBrain(), commander->PersonBrain());
  EXPECT_EQ(tank->PrimaryGunnerBrain(), gunner->PersonBrain());
  EXPECT_EQ(tank->CrewOrderBrain(), tank->EffectiveCommanderBrain());
  // A commander set in cargo gives his orders through the commander's seat.
  rider->SetInVehicle(1);
  rider->SetInVehicleLink(tank.GetRef());
  tank->SetEffectiveCommander(rider.GetRef());
  ASSERT_EQ(tank->EffectiveCommanderBrain(), rider->PersonBrain());
  EXPECT_EQ(tank->CrewOrderBrain(), commander->PersonBrain());

  const TurretContext gunnerSeat = main->Context();
  EXPECT_EQ(tank->TurretBrain(gunnerSeat), gunner->PersonBrain());
  tank->manualFire = true;
  EXPECT_EQ(tank->TurretBrain(gunnerSeat), rider->PersonBrain());
  EXPECT_EQ(tank->TurretBrain(cupola->Context()), commander->PersonBrain());
}

// The walk over a visual state hands each turret its own state, and each seat its world
// orientation: the hull's for the driver and the top turrets, a cupola's its turret's turned by
// the turret's body direction.
TEST(TransportCrew, TheVisualWalkCarriesEachTurretsStateAndMounting) {
  Ref<TransportType> type(new TransportType("tank"));
  Ref<TurretType> mainType(new TurretType(true)), cupolaType(new TurretType(false, true));
  mainType->turrets = {cupolaType};
  type->turretTypes = {mainType};
  Ref<Transport> tank(new Transport(type.GetRef()));
  auto* state = DynCast<TransportVisualState>(tank->GetVisualState());
  ASSERT_NE(state, nullptr);
  const Matrix3 hull = Matrix3::RotationY(0.3f);
  state->SetOrientation(hull);
  state->turrets[0].yRot = 0.5f;
  struct Walk : ITurretFuncEx {
    std::vector<const TurretVisualState*> states;
    std::vector<Matrix3> mountings;
    bool operator()(EntityAIFull&, TurretContextEx& context) override {
      states.push_back(context.turretVisualState);
      mountings.push_back(context.transform.Orientation());
      return false;
    }
  } walk;
  EXPECT_FALSE(tank->ForEachTurretEx(*state, walk));
  ASSERT_EQ(walk.states.size(), 3u);
  EXPECT_EQ(walk.states[0], nullptr);
  EXPECT_EQ(walk.states[1], &state->turrets[0]);
  EXPECT_EQ(walk.states[2], &state->turrets[0].turrets[0]);
  const auto same = [](const Matrix3& a, const Matrix3& b) {
    return (a.Direction() - b.Direction()).Size() < 1e-5f && (a.Up() - b.Up()).Size() < 1e-5f;
  };
  EXPECT_TRUE(same(walk.mountings[0], hull));
  EXPECT_TRUE(same(walk.mountings[1], hull));
  EXPECT_TRUE(same(walk.mountings[2], hull * Matrix3::RotationY(0.5f)));
}

// A vehicle made with its driver: a driver with a brain rides in it at once, one without is only
// seated. The assigned units start empty, one cargo place per seat.
TEST(TransportCrew, AVehicleMadeWithItsDriverAndItsAssignedSeats) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 2;
  Ref<Person> driver = Crewman(), plain(new Person());
  Ref<Transport> truck(new Transport(type.GetRef(), driver.GetRef(), true));
  EXPECT_EQ(truck->GetDriver(), driver.GetRef());
  EXPECT_EQ(driver->GetBrain()->GetVehicle(), truck.GetRef());
  Ref<Transport> other(new Transport(type.GetRef(), plain.GetRef(), true));
  EXPECT_EQ(other->GetDriver(), plain.GetRef());
  EXPECT_EQ(plain->GetInVehicleLink(), nullptr);
  Ref<Transport> empty(new Transport(type.GetRef(), nullptr, false));
  EXPECT_EQ(empty->GetDriver(), nullptr);

  EXPECT_EQ(truck->GetDriverAssigned(), nullptr);
  truck->SetDriverAssigned(driver->GetBrain());
  EXPECT_EQ(truck->GetDriverAssigned(), driver->GetBrain());
  const Ref<Person> rider = Crewman();
  for (int seat : {-1, 0, 1, 2}) {
    SCOPED_TRACE(seat);
    EXPECT_EQ(truck->GetCargoAssigned(seat), nullptr);
    truck->SetCargoAssigned(seat, rider->GetBrain());
    EXPECT_EQ(truck->GetCargoAssigned(seat), seat == 0 || seat == 1 ? rider->GetBrain() : nullptr);
  }
}

}  // namespace transport_crew_test

namespace transport_crew_test {

// The crew step's report of the dead: one living crew member (the last living cargo soldier,
// else the first living gunner, else the driver) tells the group of every dead gunner and of a
// dead driver, once each; nobody reports without a living crew member, and a dead man of
// another group is not this group's to report.
TEST(TransportCrew, ALivingCrewMemberReportsTheDeadGunnersAndDriverToTheGroup) {
  enum Who { kNone, kDriver, kGunner0, kGunner1, kCargo0, kCargo1 };
  const struct {
    const char* what;
    std::vector<Who> dead;
    Who reporter;
    std::vector<Who> reported;
    bool driverReported;
  } cases[] = {
      {"a dead gunner: the last cargo soldier tells", {kGunner0}, kCargo1, {kGunner0}, false},
      {"the last cargo soldier dead too: the first one tells", {kGunner0, kCargo1}, kCargo0, {kGunner0}, false},
      {"no cargo alive: the living gunner tells of the dead driver", {kDriver, kGunner0, kCargo0, kCargo1}, kGunner1,
       {kGunner0, kDriver}, true},
      {"only the driver alive", {kGunner0, kGunner1, kCargo0, kCargo1}, kDriver, {kGunner0, kGunner1}, false},
      {"nobody alive", {kDriver, kGunner0, kGunner1, kCargo0, kCargo1}, kNone, {}, false},
      {"nobody dead", {}, kNone, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("tank"));
    type->turretTypes = {new TurretType(true), new TurretType()};
    type->transportSoldier = 2;
    Ref<Transport> tank(new Transport(type.GetRef()));
    Ref<AIGroup> group(new AIGroup());
    Ref<Person> crew[] = {Crewman(), Crewman(), Crewman(), Crewman(), Crewman(), Crewman()};
    for (int i = kDriver; i <= kCargo1; i++) group->AddUnit(crew[i]->PersonBrain());
    tank->SetDriver(crew[kDriver].GetRef());
    tank->Turrets()[0]->SetGunner(crew[kGunner0].GetRef());
    tank->Turrets()[1]->SetGunner(crew[kGunner1].GetRef());
    tank->GetInCargo(crew[kCargo0].GetRef(), false, 0);
    tank->GetInCargo(crew[kCargo1].GetRef(), false, 1);
    for (Who w : c.dead) crew[w]->PersonBrain()->SetLifeState(AIBrain::kLifeDead);
    EXPECT_EQ(tank->ReportDeadCrew(), c.driverReported);
    RadioChannel& radio = group->GetRadio();
    ASSERT_EQ(radio.QueuedMessageCount(), static_cast<int>(c.reported.size()));
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      const auto* killed = dynamic_cast<const RadioMessageUnitKilled*>(radio.GetQueuedMessage(i));
      ASSERT_NE(killed, nullptr);
      EXPECT_EQ(killed->GetWho(), crew[c.reported[size_t(i)]]->PersonBrain());
      EXPECT_EQ(killed->GetFrom(), crew[c.reporter]->PersonBrain());
    }
    // A second step asks nothing new while the reports wait.
    tank->ReportDeadCrew();
    EXPECT_EQ(radio.QueuedMessageCount(), static_cast<int>(c.reported.size()));
    for (Ref<Person>& p : crew) p->PersonBrain()->SetGroup(nullptr);
  }

  // The dead gunner of another group.
  Ref<TransportType> type(new TransportType("tank"));
  type->turretTypes = {new TurretType(true)};
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<AIGroup> ours(new AIGroup()), theirs(new AIGroup());
  Ref<Person> driver = Crewman(), gunner = Crewman();
  ours->AddUnit(driver->PersonBrain());
  theirs->AddUnit(gunner->PersonBrain());
  tank->SetDriver(driver.GetRef());
  tank->Turrets()[0]->SetGunner(gunner.GetRef());
  gunner->PersonBrain()->SetLifeState(AIBrain::kLifeDead);
  tank->ReportDeadCrew();
  EXPECT_EQ(ours->GetRadio().QueuedMessageCount(), 0);
  EXPECT_EQ(theirs->GetRadio().QueuedMessageCount(), 0);
  driver->PersonBrain()->SetGroup(nullptr);
  gunner->PersonBrain()->SetGroup(nullptr);
}

// Each seat hides the weapons of its person by its own flag: the driver's by the vehicle's
// hideWeaponsDriver, a gunner's by his turret's hideWeaponsGunner, a passenger's by
// hideWeaponsCargo.
TEST(TransportCrew, EachSeatHidesItsPersonsWeaponsByItsOwnFlag) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 2;
  Ref<TurretType> gunnerType(new TurretType(true));
  type->turretTypes = {gunnerType};
  Ref<Transport> truck(new Transport(type.GetRef()));
  Ref<Person> driver = Crewman(), gunner = Crewman(), rider = Crewman();
  truck->SetDriver(driver.GetRef());
  truck->Turrets()[0]->SetGunner(gunner.GetRef());
  truck->AddCargo(rider.GetRef());
  const struct {
    bool driver, gunner, cargo;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driver << c.gunner << c.cargo);
    type->hideWeaponsDriver = c.driver;
    gunnerType->hideWeaponsGunner = c.gunner;
    type->hideWeaponsCargo = c.cargo;
    EXPECT_EQ(truck->HidesWeaponsOf(driver.GetRef()), c.driver);
    EXPECT_EQ(truck->HidesWeaponsOf(gunner.GetRef()), c.gunner);
    EXPECT_EQ(truck->HidesWeaponsOf(rider.GetRef()), c.cargo);
  }
  EXPECT_FALSE(truck->HidesWeaponsOf(nullptr));
}

}  // namespace transport_crew_test
