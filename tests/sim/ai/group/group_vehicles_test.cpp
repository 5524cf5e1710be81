// The group's vehicles: the seats the group hands out to its units, and a GET IN for a unit who
// already sits in the vehicle.

#include <gtest/gtest.h>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

// A WEST tank of the group: a driver's seat, a commander's turret, a gunner's turret and two
// cargo seats.
class GroupVehiclesTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    type = new TransportType("tank");
    type->transportSoldier = 2;
    type->turretTypes.push_back(Ref<TurretType>(new TurretType(false, true)));
    type->turretTypes.push_back(Ref<TurretType>(new TurretType(true, false)));
    tank = new Transport(type.GetRef());
    tank->SetTrueSide(TWest);
    commander = tank->CommanderTurret();
    gunner = tank->PrimaryGunnerTurret();
  }
  AIUnit* Soldier(float experience) {
    Ref<Person> person(new Person(Type("soldier")));
    person->GetInfo().experience = experience;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return unit.GetRef();
  }
  static Person* PersonOf(AIUnit* unit) { return static_cast<Person*>(unit->GetPerson()); }
  void GetIn(AIUnit* unit) {
    Command command;
    command.message = CmdGetIn;
    command.target = PinnedSoftLink<Object>(tank.GetRef());
    command.context = CCAuto;
    AutoArray<AIUnit*> units;
    units.Add(unit);
    group->ApplyCommand(command, units);
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<TransportType> type;
  Ref<Transport> tank;
  Turret* commander = nullptr;
  Turret* gunner = nullptr;
  RefArray<Entity> persons;
};

// A vehicle the group loses keeps no seat of the group's units (the cargo list keeps its
// length), while the seats given to another group's units stay theirs.
TEST_F(GroupVehiclesTest, AVehicleTheGroupLosesFreesItsUnitsSeatsOnly) {
  AIUnit* driver = Soldier(0.0f);
  AIUnit* boss = Soldier(0.0f);
  AIUnit* rider = Soldier(0.0f);
  Ref<AIGroup> others(new AIGroup());
  center->AddGroup(others.GetRef());
  Ref<Person> strangerMan(new Person(Type("soldier")));
  Ref<AIUnit> stranger(new AIUnit(strangerMan.GetRef()));
  strangerMan->SetBrain(stranger.GetRef());
  others->AddUnit(stranger.GetRef());
  ASSERT_TRUE(commander && gunner);
  group->AddVehicle(tank.GetRef());
  tank->SetDriverAssigned(driver);
  commander->SetAssignedGunner(boss);
  gunner->SetAssignedGunner(stranger.GetRef());
  tank->SetCargoAssigned(0, stranger.GetRef());
  tank->SetCargoAssigned(1, rider);
  for (AIUnit* u : {driver, boss, rider, stranger.GetRef()}) u->SetVehicleAssigned(tank.GetRef());

  group->RemoveVehicle(tank.GetRef());
  EXPECT_EQ(group->VehicleCount(), 0);
  EXPECT_EQ(tank->GetGroup(), nullptr);
  EXPECT_EQ(tank->GetDriverAssigned(), nullptr);
  EXPECT_EQ(commander->GetAssignedGunner(), nullptr);
  EXPECT_EQ(tank->GetCargoAssigned(1), nullptr);
  for (AIUnit* u : {driver, boss, rider}) EXPECT_EQ(u->GetVehicleAssigned(), nullptr);
  // The other group's gunner and passenger keep their seats.
  EXPECT_EQ(gunner->GetAssignedGunner(), stranger.GetRef());
  EXPECT_EQ(tank->GetCargoAssigned(0), stranger.GetRef());
  EXPECT_EQ(stranger->GetVehicleAssigned(), tank.GetRef());
  others->RemoveUnit(stranger.GetRef());
}

TEST_F(GroupVehiclesTest, TheMostExperiencedCommandThenAimThenDrive) {
  ASSERT_TRUE(commander && gunner && commander != gunner);
  AIUnit* rookie = Soldier(10.0f);
  AIUnit* veteran = Soldier(300.0f);
  AIUnit* sergeant = Soldier(100.0f);
  AIUnit* spare = Soldier(5.0f);
  group->AddVehicle(tank.GetRef());
  group->AllocateVehicles();
  EXPECT_EQ(commander->GetAssignedGunner(), veteran);
  EXPECT_EQ(gunner->GetAssignedGunner(), sergeant);
  EXPECT_EQ(tank->GetDriverAssigned(), rookie);
  for (AIUnit* u : {veteran, sergeant, rookie}) EXPECT_EQ(u->GetVehicleAssigned(), tank.GetRef());
  EXPECT_EQ(spare->GetVehicleAssigned(), nullptr) << "cargo seats are not handed out here";
  // Seats already held stay with their units.
  group->AllocateVehicles();
  EXPECT_EQ(commander->GetAssignedGunner(), veteran);
  EXPECT_EQ(tank->GetDriverAssigned(), rookie);
}

TEST_F(GroupVehiclesTest, WithoutAUnitLeftForTheDriversSeatTheGunnerDrives) {
  AIUnit* veteran = Soldier(300.0f);
  AIUnit* sergeant = Soldier(100.0f);
  group->AddVehicle(tank.GetRef());
  group->AllocateVehicles();
  EXPECT_EQ(commander->GetAssignedGunner(), veteran);
  EXPECT_EQ(gunner->GetAssignedGunner(), nullptr);
  EXPECT_EQ(tank->GetDriverAssigned(), sergeant);
}

TEST_F(GroupVehiclesTest, AVehicleTheGroupDoesNotOwnOrThatIsDestroyedGetsNoCrew) {
  AIUnit* unit = Soldier(10.0f);
  group->AllocateVehicles();
  EXPECT_EQ(tank->GetDriverAssigned(), nullptr);
  tank->SetDamage(1.0f);
  group->AddVehicle(tank.GetRef());
  group->AllocateVehicles();
  EXPECT_EQ(tank->GetDriverAssigned(), nullptr);
  EXPECT_EQ(unit->GetVehicleAssigned(), nullptr);
}

// A unit whose vehicle is wrecked takes a seat in one that can move and leaves his old seat; the
// costliest vehicle is manned first, whatever order the group got them in.
TEST_F(GroupVehiclesTest, UnitsMoveFromAWreckToTheCostliestVehicle) {
  struct WrecksStand : CommandVehicleServices {
    bool IsAbleToMove(const Entity& vehicle) const override { return !vehicle.IsDead(); }
  } services;
  CommandVehicleServices* const saved = SetCommandVehicleServices(&services);
  Ref<TransportType> carType(new TransportType("car"));
  carType->cost = 0.5f;
  type->cost = 10.0f;
  Ref<Transport> car(new Transport(carType.GetRef()));
  Ref<Transport> wreck(new Transport(type.GetRef()));
  AIUnit* driver = Soldier(10.0f);
  wreck->SetDriverAssigned(driver);
  driver->SetVehicleAssigned(wreck.GetRef());
  wreck->SetDamage(1.0f);
  group->AddVehicle(car.GetRef());
  group->AddVehicle(wreck.GetRef());
  group->AddVehicle(tank.GetRef());
  group->AllocateVehicles();
  EXPECT_EQ(driver->GetVehicleAssigned(), tank.GetRef());
  EXPECT_EQ(wreck->GetDriverAssigned(), nullptr) << "the old seat is left";
  EXPECT_EQ(car->GetDriverAssigned(), nullptr);
  // A commander moving over leaves his turret too.
  Turret* wreckCommander = wreck->CommanderTurret();
  AIUnit* chief = Soldier(300.0f);
  wreckCommander->SetAssignedGunner(chief);
  chief->SetVehicleAssigned(wreck.GetRef());
  group->AllocateVehicles();
  EXPECT_EQ(commander->GetAssignedGunner(), chief);
  EXPECT_EQ(wreckCommander->GetAssignedGunner(), nullptr);
  SetCommandVehicleServices(saved);
}

// A unit riding as cargo whom the tank assigns its driver's seat moves over; he keeps his
// subgroup, as no boarding is needed. One without a seat of his own stays where he sits.
TEST_F(GroupVehiclesTest, AGetInForAUnitAlreadyAboardChangesHisSeat) {
  Soldier(300.0f);
  AIUnit* rider = Soldier(10.0f);
  AIUnit* passenger = Soldier(5.0f);
  tank->GetInCargo(PersonOf(rider), false, 0);
  tank->GetInCargo(PersonOf(passenger), false, 1);
  ASSERT_EQ(tank->GetCargo(0), rider->GetPerson());
  tank->SetDriverAssigned(rider);
  const int subgroups = group->SubgroupCount();
  GetIn(rider);
  EXPECT_EQ(tank->GetDriver(), rider->GetPerson());
  EXPECT_EQ(tank->GetCargo(0), nullptr);
  EXPECT_EQ(group->SubgroupCount(), subgroups);
  GetIn(passenger);
  EXPECT_EQ(tank->GetCargo(1), passenger->GetPerson());
  EXPECT_EQ(group->SubgroupCount(), subgroups);
  // To his assigned turret from the driver's seat.
  gunner->SetAssignedGunner(rider);
  tank->SetDriverAssigned(nullptr);
  GetIn(rider);
  EXPECT_EQ(gunner->GetGunner(), rider->GetPerson());
  EXPECT_EQ(tank->GetDriver(), nullptr);
}

// An individual order for a tank's gunner gives him a subgroup of his own and the tank's driver
// and commander of the group come with it (a GET OUT splits him off alone). An order of
// another kind for the gunner moves the tank's commander instead (the one who can take the
// tank there); a human commander keeps his place and nobody is moved for him.
TEST_F(GroupVehiclesTest, OrdersToATanksCrewmanTakeTheRestOfTheCrewOrGoToItsCommander) {
  AIUnit* boss = Soldier(300.0f);
  AIUnit* driver = Soldier(10.0f);
  AIUnit* aimer = Soldier(20.0f);
  AIUnit* chief = Soldier(30.0f);
  tank->GetInDriver(PersonOf(driver), false);
  tank->GetInTurret(gunner, PersonOf(aimer), false);
  tank->GetInTurret(commander, PersonOf(chief), false);
  tank->SetEffectiveCommander(chief->GetPerson());
  ASSERT_EQ(tank->EffectiveCommanderBrain(), chief);
  auto order = [&](CommandMessage type, AIUnit* unit) {
    Command command;
    command.message = type;
    command.destination = Vector3(100, 0, 0);
    command.context = CCMission;
    AutoArray<AIUnit*> units;
    units.Add(unit);
    group->ApplyCommand(command, units);
  };

  order(CmdRearm, aimer);
  AISubgroup* own = aimer->GetSubgroup();
  ASSERT_NE(own, group->GetMainSubgroup());
  EXPECT_EQ(own->NUnits(), 3);
  EXPECT_EQ(driver->GetSubgroup(), own);
  EXPECT_EQ(chief->GetSubgroup(), own);
  EXPECT_EQ(own->GetLeader(), chief) << "the one who commands the tank leads";
  EXPECT_EQ(boss->GetSubgroup(), group->GetMainSubgroup());
  ASSERT_TRUE(own->HasCommand());
  EXPECT_EQ(own->GetTop()->message, CmdRearm);

  // Back together; then a MOVE for the gunner moves the commander.
  for (AIUnit* unit : {driver, aimer, chief}) group->GetMainSubgroup()->AddUnit(unit);
  order(CmdMove, aimer);
  AISubgroup* moved = chief->GetSubgroup();
  ASSERT_NE(moved, group->GetMainSubgroup());
  ASSERT_TRUE(moved->HasCommand());
  EXPECT_EQ(moved->GetTop()->message, CmdMove);
  EXPECT_EQ(moved->GetLeader(), chief) << "the gunner was replaced by his commander";
  EXPECT_EQ(aimer->GetSubgroup(), moved) << "who rides in the tank goes with it";
  EXPECT_EQ(driver->GetSubgroup(), moved);

  // A GET OUT splits off the named crewman alone: each leaves on his own.
  for (AIUnit* unit : {driver, aimer, chief}) group->GetMainSubgroup()->AddUnit(unit);
  order(CmdGetOut, aimer);
  EXPECT_NE(aimer->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_EQ(aimer->GetSubgroup()->NUnits(), 1);
  EXPECT_EQ(chief->GetSubgroup(), group->GetMainSubgroup());

  group->GetMainSubgroup()->AddUnit(aimer);
  chief->SetAnyPlayer(true);
  const int subgroups = group->SubgroupCount();
  order(CmdMove, aimer);
  EXPECT_EQ(group->SubgroupCount(), subgroups) << "a human commander keeps his place";
  EXPECT_EQ(aimer->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_EQ(chief->GetSubgroup(), group->GetMainSubgroup());
  for (AIUnit* unit : {driver, aimer, chief}) tank->DropFromSeats(unit->GetPerson());
}

}  // namespace

namespace {

// A tank of the group manned by a commander, a driver and a gunner, the group's leader on foot
// beside it, all in the main subgroup.
struct MannedTank {
  AIUnit* leader;
  AIUnit* boss;
  AIUnit* driver;
  AIUnit* shooter;
};

}  // namespace

TEST_F(GroupVehiclesTest, AnOrderedTanksDriverAndGunnerGoWithItsCommander) {
  ASSERT_TRUE(commander && gunner && commander != gunner);
  type->turretTypes[0]->commanding = 2.0f;
  const auto man = [&]() {
    // The driver is the most experienced of the crew, yet the commander leads it.
    MannedTank crew{Soldier(0.0f), Soldier(200.0f), Soldier(300.0f), Soldier(0.0f)};
    tank->GetInCommander(PersonOf(crew.boss), false);
    tank->GetInDriver(PersonOf(crew.driver), false);
    tank->GetInGunner(PersonOf(crew.shooter), false);
    return crew;
  };
  MannedTank crew = man();
  // A rider of the same group in cargo is no crew: he stays with the main body.
  AIUnit* rider = Soldier(0.0f);
  tank->GetInCargo(PersonOf(rider), false, 0);
  ASSERT_EQ(tank->FindCargoSeat(PersonOf(rider)), 0);
  ASSERT_EQ(tank->EffectiveCommanderBrain(), crew.boss);
  ASSERT_EQ(crew.driver->GetSubgroup(), group->GetMainSubgroup());
  struct Case {
    const char* what;
    CommandMessage type;
    bool crewGoes;
  } cases[] = {
      {"a MOVE: the subgroup made for the listed units", CmdMove, true},
      {"a REARM: an individual order", CmdRearm, true},
      {"a GET OUT: the commander alone leaves", CmdGetOut, false},
  };
  for (const Case& c : cases) {
    for (AIUnit* u : {crew.boss, crew.driver, crew.shooter}) group->GetMainSubgroup()->AddUnit(u);
    group->GetMainSubgroup()->SelectLeader(crew.leader);
    Command order;
    order.message = c.type;
    order.destination = Vector3(0, 0, 300);
    order.context = CCMission;
    AutoArray<AIUnit*> units;
    units.Add(crew.boss);
    group->ApplyCommand(order, units);
    AISubgroup* split = crew.boss->GetSubgroup();
    ASSERT_NE(split, group->GetMainSubgroup()) << c.what;
    EXPECT_EQ(split->GetLeader(), crew.boss) << c.what;
    EXPECT_EQ(crew.leader->GetSubgroup(), group->GetMainSubgroup()) << c.what;
    if (!c.crewGoes) {
      EXPECT_EQ(split->NUnits(), 1) << c.what;
      continue;
    }
    EXPECT_EQ(crew.driver->GetSubgroup(), split) << c.what;
    EXPECT_EQ(crew.shooter->GetSubgroup(), split) << c.what;
    EXPECT_EQ(split->NUnits(), 3) << c.what;
    EXPECT_EQ(rider->GetSubgroup(), group->GetMainSubgroup()) << c.what;
    // The tank leads its own subgroup now instead of following the main body.
    EXPECT_TRUE(tank->MakeDriveFrame().leadsSubgroup) << c.what;
  }
  // A MOVE for the commander while his gunner holds a GET OUT of his own: the gunner keeps it.
  for (AIUnit* u : {crew.boss, crew.driver, crew.shooter}) group->GetMainSubgroup()->AddUnit(u);
  Command out;
  out.message = CmdGetOut;
  out.context = CCMission;
  AutoArray<AIUnit*> gunnerOnly;
  gunnerOnly.Add(crew.shooter);
  group->ApplyCommand(out, gunnerOnly);
  AISubgroup* leaving = crew.shooter->GetSubgroup();
  ASSERT_NE(leaving, group->GetMainSubgroup());
  Command move;
  move.message = CmdMove;
  move.destination = Vector3(0, 0, 300);
  move.context = CCMission;
  AutoArray<AIUnit*> bossOnly;
  bossOnly.Add(crew.boss);
  group->ApplyCommand(move, bossOnly);
  EXPECT_EQ(crew.driver->GetSubgroup(), crew.boss->GetSubgroup());
  EXPECT_EQ(crew.shooter->GetSubgroup(), leaving);
  ASSERT_TRUE(leaving->HasCommand());
  EXPECT_EQ(leaving->GetTop()->message, CmdGetOut);
  // Only a unit that commands its vehicle brings the crew; the driver alone is refused.
  AISubgroup probe;
  probe.SetGroup(group.GetRef());
  EXPECT_FALSE(probe.AddUnitWithCrew(crew.driver));
  EXPECT_EQ(probe.NUnits(), 0);
  AutoArray<LLink<AIUnit>> commanders;
  crew.boss->GetSubgroup()->GetCommanders(commanders);
  ASSERT_EQ(commanders.Size(), 1);
  EXPECT_EQ(commanders[0].GetLink(), crew.boss);
  EXPECT_EQ(crew.boss->GetSubgroup()->GetCurrentPosition(), tank->Position());
  for (AIUnit* u : {crew.boss, crew.driver, crew.shooter, rider}) tank->DropFromSeats(u->GetPerson());
}

namespace {

// A new formation clears the in-formation flag of the vehicle of every unit that keeps no place
// of it: a dead soldier's, and a crewed tank's through its driver and gunner; a living soldier
// and a tank its driver commands alone keep theirs.
TEST_F(GroupVehiclesTest, ANewFormationClearsTheFlagOfUnitsThatKeepNoPlaceInIt) {
  type->turretTypes[0]->commanding = 2.0f;
  AIUnit* leader = Soldier(0.0f);
  AIUnit* fallen = Soldier(0.0f);
  AIUnit* boss = Soldier(0.0f);
  AIUnit* driver = Soldier(0.0f);
  AIUnit* shooter = Soldier(0.0f);
  tank->GetInCommander(PersonOf(boss), false);
  tank->GetInDriver(PersonOf(driver), false);
  tank->GetInGunner(PersonOf(shooter), false);
  fallen->SetLifeState(AIBrain::kLifeDead);
  AISubgroup* main = group->GetMainSubgroup();
  const auto setAll = [&] {
    for (AIUnit* u : {leader, fallen}) PersonOf(u)->inFormation = true;
    tank->inFormation = true;
  };
  setAll();
  main->SetFormation(FormLine);
  EXPECT_TRUE(PersonOf(leader)->inFormation);
  EXPECT_FALSE(PersonOf(fallen)->inFormation);
  EXPECT_FALSE(tank->inFormation) << "its driver and gunner keep no place";

  AIUnit* lone = Soldier(0.0f);
  Ref<Transport> solo(new Transport(type.GetRef()));
  solo->GetInDriver(PersonOf(lone), false);
  ASSERT_EQ(solo->EffectiveCommanderBrain(), lone);
  setAll();
  solo->inFormation = true;
  main->SetFormation(FormWedge);
  EXPECT_TRUE(solo->inFormation) << "its driver commands it";
  for (AIUnit* u : {boss, driver, shooter}) tank->DropFromSeats(u->GetPerson());
  solo->DropFromSeats(lone->GetPerson());
}

}  // namespace
