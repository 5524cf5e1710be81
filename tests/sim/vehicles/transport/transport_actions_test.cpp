// The user actions a transport offers the unit inside: leaving by GetOut while the vehicle may be
// left normally and by Eject while it may not or its engine runs, seat changes under the
// may-change-position rule, and a player's engine, manual-fire and turn actions, which stay when
// the vehicle is LOCKED while leaving and seat changes do not; and what choosing them does.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace transport_actions_test {

// Fuel is a constant here, so the rows that expect ATEngineOn do not hang on how a Transport fills
// or burns its tank. The tests that start an engine, or list an engine action in a full expected
// set, build this type instead of a plain Transport.
class FuelledTransport : public Transport {
public:
  explicit FuelledTransport(TransportType* type) : Transport(type) {}
  float GetFuel() const override { return 1.0f; }
};

// Collecting into a set drops order and repeats: three ATGetInTurret actions for three turrets
// come out as one entry. Tests that care which seat is meant use SeatChanges or TurretGetIns,
// which keep the index; count() on this result is 0 or 1.
std::set<int> Offered(const UIActions& actions) {
  std::set<int> out;
  for (int i = 0; i < actions.Size(); i++) out.insert(actions[i].action->GetType());
  return out;
}

// One person is both driver and effective commander in every row, so the differences between the
// expected sets come from speed, engine, player and lock alone.
TEST(TransportActions, LeavingAndThePlayersActionsFollowSpeedEngineAndLock) {
  const struct {
    const char* what;
    // In m/s. The rows pin the limit from both sides: 0.49 still gives ATGetOut, 1.0 gives ATEject
    // instead.
    float speed;
    bool engine;
    bool player;
    int lock;
    // The complete offer, not a subset: an extra action fails the row just as a missing one does.
    std::set<int> expected;
  } cases[] = {
      {"stopped, engine off: get out", 0.0f, false, true, Transport::kLockDefault,
       {ATGetOut, ATEngineOn, ATManualFire, ATTurnOut}},
      {"stopped, engine on: get out or eject", 0.0f, true, true, Transport::kLockDefault,
       {ATGetOut, ATEject, ATEngineOff, ATManualFire, ATTurnOut}},
      {"1 m/s: only eject", 1.0f, false, true, Transport::kLockDefault, {ATEject, ATEngineOn, ATManualFire, ATTurnOut}},
      {"0.49 m/s counts as stopped", 0.49f, false, true, Transport::kLockDefault,
       {ATGetOut, ATEngineOn, ATManualFire, ATTurnOut}},
      {"locked and moving: no eject, the player's actions stay", 1.0f, true, true, Transport::kLocked,
       {ATEngineOff, ATManualFire, ATTurnOut}},
      {"locked and stopped: no get out either", 0.0f, false, true, Transport::kLocked,
       {ATEngineOn, ATManualFire, ATTurnOut}},
      {"an AI driver ejects from a locked moving vehicle and gets no player actions", 1.0f, false, false,
       Transport::kLocked, {ATEject}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("truck"));
    // These type settings are the same in all rows. The player rows count on them for ATManualFire
    // and ATTurnOut, so dropping one would change many expected sets at once.
    type->enableManualFire = true;
    type->hasPrimaryGunner = true;
    type->_fuelCapacity = 100.0f;
    type->hideProxyInCombat = true;
    Ref<FuelledTransport> truck(new FuelledTransport(type.GetRef()));
    Ref<Person> driver(new Person());
    AIBrain* brain = new AIBrain(driver.GetRef());
    brain->SetPlayer(c.player);
    driver->SetBrain(brain);
    // The seat is put together by hand here, while later tests call GetInDriver. The person must
    // be told that he is in a vehicle and which one, and the truck must be told who drives.
    driver->SetInVehicle(1);
    driver->SetInVehicleLink(truck.GetRef());
    truck->SetDriver(driver.GetRef());
    truck->SetEffectiveCommander(driver.GetRef());
    truck->lock = c.lock;
    // The hatch action offered is the opposite of the wanted state: 1 leads to ATTurnOut, which
    // all player rows expect, and 0 would lead to ATTurnIn.
    truck->driverHiddenWanted = 1.0f;  // turned in
    truck->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    if (c.engine) truck->EngineOn();
    // Confirms that the engine really is in the state the row names before the offer is judged. A
    // failure here ends the whole test, so the remaining rows do not run either.
    ASSERT_EQ(truck->IsEngineOn(), c.engine);
    UIActions actions;
    truck->GetActions(actions, brain, true);
    EXPECT_EQ(Offered(actions), c.expected);
  }
}

// Gives a person with a brain but no group, seat or vehicle; tests add those as they need them.
// Whether he counts as a player decides much of what is offered, so it is a required argument.
Ref<Person> Soldier(bool player) {
  Ref<Person> person(new Person());
  AIBrain* brain = new AIBrain(person.GetRef());
  brain->SetPlayer(player);
  person->SetBrain(brain);
  return person;
}

// Driver, primary gunner, commander, a third turret and three cargo seats, all in compartment 1.
Ref<TransportType> TankType() {
  Ref<TransportType> type(new TransportType("tank"));
  auto* gunner = new TurretType(true);
  auto* commander = new TurretType(false, true);
  auto* third = new TurretType();
  for (TurretType* t : {gunner, commander, third}) t->gunnerCompartments = 1;
  // The order here fixes the indices used throughout the tests: 0 is the gunner, 1 the commander,
  // 2 the third turret. Reordering the list would change the meaning of every ATMoveToTurret and
  // ATGetInTurret index below.
  type->turretTypes = {gunner, commander, third};
  type->transportSoldier = 3;
  type->driverCompartments = 1;
  // One entry serves all three cargo seats: when a test changes entry 0 to 2, none of them can be
  // reached from compartment 1 any longer.
  type->cargoCompartments.Add(1);
  return type;
}

struct SeatAction {
  int type;
  int index;
  // std::set needs a strict order. The type is compared first and the index only breaks ties, so
  // {ATMoveToTurret, 0} and {ATMoveToTurret, 1} stay two entries.
  bool operator<(const SeatAction& o) const { return type != o.type ? type < o.type : index < o.index; }
  // Needed to compare two whole sets in EXPECT_EQ; it must agree with operator< about which
  // entries are the same.
  bool operator==(const SeatAction& o) const { return type == o.type && index == o.index; }
};

// The seat-change actions offered, with the seat or turret each names (-1 for none).
std::set<SeatAction> SeatChanges(const UIActions& actions) {
  std::set<SeatAction> out;
  for (int i = 0; i < actions.Size(); i++) {
    const Action* a = actions[i].action;
    // Relies on the seat-change types standing together in the enumeration, with ATMoveToCargo
    // between these two bounds. A new action type placed inside that range would be counted as a
    // seat change.
    if (a->GetType() < ATMoveToDriver || a->GetType() > ATMoveToTurret) continue;
    // The cast yields null for an action without an index, such as the move to the driver's seat,
    // which is then recorded as -1.
    const auto* indexed = dynamic_cast<const ActionIndex*>(a);
    out.insert({a->GetType(), indexed ? indexed->GetIndex() : -1});
  }
  return out;
}

// The player asks for actions from one seat while an AI crew fills others. Each row changes the
// commander, the lock, an occupant or a compartment and compares the complete set of seat changes.
TEST(TransportActions, SeatChangesFollowTheCommanderLockCompartmentsAndOccupants) {
  enum Seat { kDriver, kGunner, kCommander, kCargo0, kCargo1, kCargo2 };
  const struct {
    const char* what;
    Seat player;             // where the player sits
    bool commanderIsPlayer;  // a second player sits in the commander's seat and commands
    int lock;
    bool cargo2Player;  // cargo seat 2 holds a living player, not an AI soldier
    bool cargo1Locked;
    // Replaces the single cargo entry of TankType. With 2 the cargo is cut off from the gunner in
    // compartment 1, while the driver and the turrets stay within reach.
    int cargoCompartment;
    std::set<SeatAction> expected;
  } cases[] = {
      {"from cargo under an AI commander: the driver's seat and every turret", kCargo0, false, Transport::kLockDefault,
       false, false, 1, {{ATMoveToDriver, -1}, {ATMoveToTurret, 0}, {ATMoveToTurret, 1}, {ATMoveToTurret, 2}}},
      {"from cargo under a player commander: none", kCargo0, true, Transport::kLockDefault, false, false, 1, {}},
      {"locked with free seats: none", kCargo0, false, Transport::kLocked, false, false, 1, {}},
      {"from a turret: the free unlocked cargo seat", kGunner, false, Transport::kLockDefault, false, false, 1,
       {{ATMoveToDriver, -1}, {ATMoveToTurret, 1}, {ATMoveToTurret, 2}, {ATMoveToCargo, 1}}},
      {"a locked free seat passes to the AI soldier's seat", kGunner, false, Transport::kLockDefault, false, true, 1,
       {{ATMoveToDriver, -1}, {ATMoveToTurret, 1}, {ATMoveToTurret, 2}, {ATMoveToCargo, 0}}},
      {"never a living player's seat", kDriver, false, Transport::kLockDefault, true, false, 1,
       {{ATMoveToTurret, 0}, {ATMoveToTurret, 1}, {ATMoveToTurret, 2}, {ATMoveToCargo, 1}}},
      {"cargo seats of another compartment are not reached", kGunner, false, Transport::kLockDefault, false, false, 2,
       {{ATMoveToDriver, -1}, {ATMoveToTurret, 1}, {ATMoveToTurret, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type = TankType();
    type->cargoCompartments[0] = c.cargoCompartment;
    Ref<Transport> tank(new Transport(type.GetRef()));
    Ref<Person> player = Soldier(true), other = Soldier(c.commanderIsPlayer), ai0 = Soldier(false),
                ai1 = Soldier(false), cargo2 = Soldier(c.cargo2Player);
    // The AI crew fills the driver's and gunner's seats and cargo 0 unless the player sits there.
    switch (c.player) {
    case kDriver:
      tank->GetInDriver(player.GetRef(), false);
      tank->GetInGunner(ai0.GetRef(), false);
      tank->GetInCargo(ai1.GetRef(), false, 0);
      break;
    // Cargo 0 and cargo 2 hold AI soldiers here and cargo 1 is free, so one cargo move is offered,
    // to 1. With seat 1 locked the choice falls back to 0, the first AI soldier's seat, and not to
    // 2.
    case kGunner:
      tank->GetInDriver(ai0.GetRef(), false);
      tank->GetInGunner(player.GetRef(), false);
      tank->GetInCargo(ai1.GetRef(), false, 0);
      break;
    // Stands for kCargo0, the one other place the table uses. A row with a different seat would
    // also end up in cargo 0 unless it gets a case of its own.
    default:
      tank->GetInDriver(ai0.GetRef(), false);
      tank->GetInGunner(ai1.GetRef(), false);
      tank->GetInCargo(player.GetRef(), false, 0);
      break;
    }
    // Seat 2 is filled in every row of the present table, since the one row in which the player
    // drives also sets cargo2Player. That row shows the choice going to the free seat 1.
    if (c.player != kDriver || c.cargo2Player) tank->GetInCargo(cargo2.GetRef(), false, 2);
    if (c.cargo1Locked) tank->SetCargoLocked(1, true);
    if (c.commanderIsPlayer) {
      tank->GetInCommander(other.GetRef(), false);
      // Sitting in the commander's seat and commanding are set separately; this makes the second
      // player the one whose presence bars the seat changes.
      tank->SetEffectiveCommander(other.GetRef());
    } else {
      // Command goes to whoever was just put in the driver's seat, so this must come after the
      // switch. In the kDriver row that is the player himself, in the others an AI soldier.
      tank->SetEffectiveCommander(tank->GetDriver());
    }
    tank->lock = c.lock;
    UIActions actions;
    tank->GetActions(actions, player->GetBrain(), true);
    EXPECT_EQ(SeatChanges(actions), c.expected);
  }
}

TEST(TransportActions, ATurnedInGunnerTurnsOutBeforeChangingSeats) {
  Ref<TransportType> type = TankType();
  type->hideProxyInCombat = true;
  // The hatch needs both settings in these tests: the type must hide its crew and this particular
  // turret must be able to close.
  type->turretTypes[0]->canHideGunner = true;
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> player = Soldier(true), driver = Soldier(false);
  tank->GetInDriver(driver.GetRef(), false);
  tank->GetInGunner(player.GetRef(), false);
  tank->SetEffectiveCommander(player.GetRef());
  Turret* turret = tank->Turrets()[0].get();
  // The wanted state alone is set, and no simulation step runs in this test. The offers below
  // therefore follow what the crew wants, not how far the hatch has moved.
  turret->crewHiddenWanted = 1.0f;
  UIActions in;
  tank->GetActions(in, player->GetBrain(), true);
  // While turned in he gets no seat change at all, although he commands the tank and has free
  // seats around him. The hatch action checked next is his way out of that state.
  EXPECT_TRUE(SeatChanges(in).empty());
  EXPECT_EQ(Offered(in).count(ATTurnOut), 1u);
  // Remembered before the action, so that the later check holds whatever value the driver's hatch
  // starts with.
  const float driverHidden = tank->driverHiddenWanted;
  tank->PerformAction(ActionBasic(ATTurnOut, tank.GetRef()), player->GetBrain());
  EXPECT_EQ(turret->crewHiddenWanted, 0.0f);
  EXPECT_EQ(tank->driverHiddenWanted, driverHidden) << "the gunner's hatch, not the driver's";
  UIActions out;
  tank->GetActions(out, player->GetBrain(), true);
  EXPECT_EQ(Offered(out).count(ATTurnIn), 1u);
  // The driver's seat is held by an AI soldier and is still offered, as in the table of the
  // previous test.
  EXPECT_EQ(SeatChanges(out).count({ATMoveToDriver, -1}), 1u);
}

// Both passes run the same chain of moves. With local set, each step starts from the seat the last
// one reached: cargo 0, turret 1, cargo 2, driver. Otherwise the player stays in cargo 0
// throughout.
TEST(TransportActions, ChoosingASeatMovesHereAndNotInAVehicleKeptElsewhere) {
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "kept here" : "kept elsewhere");
    Ref<TransportType> type = TankType();
    Ref<Transport> tank(new Transport(type.GetRef()));
    tank->SetLocal(local);
    // Turrets carry a local flag of their own, so setting the tank's is not enough to describe a
    // vehicle kept elsewhere.
    for (Turret* t : tank->TurretsInOrder()) t->SetLocal(local);
    Ref<Person> player = Soldier(true), driver = Soldier(false);
    tank->GetInDriver(driver.GetRef(), false);
    tank->GetInCargo(player.GetRef(), false, 0);
    tank->SetEffectiveCommander(player.GetRef());
    tank->PerformAction(ActionIndex(ATMoveToTurret, tank.GetRef(), 1), player->GetBrain());
    // Comparing with local checks both outcomes in one line: he must have arrived when it is true
    // and must not have when it is false.
    EXPECT_EQ(tank->Turrets()[1]->GetGunner() == player.GetRef(), local);
    EXPECT_EQ(tank->GetCargo(0) == player.GetRef(), !local);
    tank->PerformAction(ActionIndex(ATMoveToCargo, tank.GetRef(), 2), player->GetBrain());
    EXPECT_EQ(tank->GetCargo(2) == player.GetRef(), local);
    // An AI soldier drives at this point, so in the local pass the player takes over an occupied
    // seat, not a free one.
    tank->PerformAction(ActionBasic(ATMoveToDriver, tank.GetRef()), player->GetBrain());
    EXPECT_EQ(tank->GetDriver() == player.GetRef(), local);
    // A turret index past the turrets changes nothing.
    tank->PerformAction(ActionIndex(ATMoveToTurret, tank.GetRef(), 9), player->GetBrain());
    EXPECT_EQ(tank->GetDriver() == player.GetRef(), local);
  }
}

TEST(TransportActions, EjectLeavesTheSeatAtOnce) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> player = Soldier(true), driver = Soldier(false);
  tank->GetInDriver(driver.GetRef(), false);
  tank->GetInCargo(player.GetRef(), false, 0);
  // Fast enough that leaving means ejecting: the first test already gets ATEject at 1 m/s.
  tank->SetSpeed(Vector3(0.0f, 0.0f, 2.0f));
  UIActions actions;
  tank->GetActions(actions, player->GetBrain(), true);
  ASSERT_EQ(Offered(actions).count(ATEject), 1u);
  tank->PerformAction(ActionBasic(ATEject, tank.GetRef()), player->GetBrain());
  // Checked right after PerformAction with no simulation step between, so the person must be out
  // of the seat when the call returns. The driver has to stay where he was.
  EXPECT_FALSE(tank->ContainsPerson(player.GetRef()));
  EXPECT_TRUE(player->GetBrain()->IsFreeSoldier());
  EXPECT_EQ(tank->GetDriver(), driver.GetRef());
}

// An AI gunner sits in turret 0 in every row, and the player either drives or sits in turret 1.
// What varies is who commands and whether the commander's hatch is closed.
TEST(TransportActions, ManualFireAndTheDriversHatchFollowTheCommandersPlace) {
  const struct {
    const char* what;
    bool playerDrives;  // else he sits in the commander's turret
    // Moves manual fire from the commander's seat to the driver: with it set, the player in turret
    // 1 loses ATManualFire and the player who drives and commands has it.
    bool noTurretCommands;
    bool aiCommander;           // an AI soldier in the commander's turret commands
    // Matters in two ways. For a player in that turret, 1 leads to ATTurnOut. For a player driving
    // under an AI commander it decides whether he may use his own hatch: 0 bars it, 1 allows it.
    float commanderHiddenWanted;  // of the commander's turret
    std::set<int> expected;
  } cases[] = {
      {"the commander fires by hand", false, false, false, 1.0f, {ATManualFire, ATTurnOut}},
      {"not from the commander's seat when the driver commands the turret", false, true, false, 1.0f, {ATTurnOut}},
      {"the commanding driver fires by hand", true, true, false, 1.0f, {ATEngineOn, ATManualFire, ATTurnOut}},
      {"under a turned-out AI commander the driver neither fires nor turns", true, false, true, 0.0f, {ATEngineOn}},
      {"under a turned-in AI commander the driver turns", true, false, true, 1.0f, {ATEngineOn, ATTurnOut}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type = TankType();
    type->enableManualFire = true;
    type->hasPrimaryGunner = true;
    type->hideProxyInCombat = true;
    type->noTurretCommands = c.noTurretCommands;
    type->turretTypes[1]->canHideGunner = true;
    Ref<FuelledTransport> tank(new FuelledTransport(type.GetRef()));
    // The driver's hatch starts closed, so a driver who may turn is offered ATTurnOut and not
    // ATTurnIn.
    tank->driverHiddenWanted = 1.0f;
    Ref<Person> player = Soldier(true), gunner = Soldier(false), other = Soldier(false);
    tank->GetInGunner(gunner.GetRef(), false);
    if (c.playerDrives) {
      tank->GetInDriver(player.GetRef(), false);
      // Without an AI commander the commander's turret stays empty and the driving player
      // commands; the third soldier is then left outside.
      if (c.aiCommander) tank->GetInCommander(other.GetRef(), false);
    } else {
      tank->GetInCommander(player.GetRef(), false);
      tank->GetInDriver(other.GetRef(), false);
    }
    tank->SetEffectiveCommander(c.aiCommander ? other.GetRef() : player.GetRef());
    tank->CommanderTurret()->crewHiddenWanted = c.commanderHiddenWanted;
    UIActions actions;
    tank->GetActions(actions, player->GetBrain(), true);
    std::set<int> offered = Offered(actions);
    // Seat changes have their own test and would clutter these sets, so they are taken out along
    // with getting out. ATEject is left in on purpose of strictness: the tank stands with its
    // engine off, and an eject offer would fail the row.
    for (int t = ATMoveToDriver; t <= ATMoveToTurret; t++) offered.erase(t);
    offered.erase(ATGetOut);
    EXPECT_EQ(offered, c.expected);
  }
}

// A flag pole of a side (any entity may stand in for one).
class Pole : public Transport {
public:
  Pole(TransportType* type, int side) : Transport(type), side_(side) {}
  // Lets a row choose whether the flag is friendly (side 0, the walker's) or hostile (side 1),
  // without a real flag pole.
  int GetFlagSide() const override { return side_; }

private:
  int side_;
};

// The walker is outside the tank in all rows. Seats and flags follow separate rules: a dead
// rider's flag can be offered beside the seats, while a lock takes both from a player.
TEST(TransportActions, ASoldierNearGetsTheSeatsHeMayTakeAndTheFlagOfADeadCrewMember) {
  enum Crew { kNobody, kFriend, kEnemy, kDeadFlagCarrier };
  const struct {
    const char* what;
    bool player;
    bool leader;  // leads his group (else he follows another)
    // Assigned to the vehicle without a particular seat. As a follower he is then offered cargo
    // alone, not the driver's seat or a turret.
    bool assigned;
    int lock;
    Crew crew;     // who sits in cargo seat 0
    // Read only when the crew is kDeadFlagCarrier: 1 gives ATTakeFlag and 0 gives ATReturnFlag.
    int flagSide;  // the side of the dead carrier's flag
    float speed;
    // Metres along x from the origin. The get-in radius is set to 5 below, so 20 is well outside
    // it.
    float distance;
    std::set<int> expected;
  } cases[] = {
      {"free to choose: driver and cargo", true, true, false, Transport::kLockDefault, kNobody, 0, 0.0f, 0.0f,
       {ATGetInDriver, ATGetInTurret, ATGetInCargo}},
      {"a friend aboard", true, true, false, Transport::kLockDefault, kFriend, 0, 0.0f, 0.0f,
       {ATGetInDriver, ATGetInTurret, ATGetInCargo}},
      {"an enemy aboard: no seat", true, true, false, Transport::kLockDefault, kEnemy, 0, 0.0f, 0.0f, {}},
      {"a player at a locked vehicle: nothing", true, true, false, Transport::kLocked, kDeadFlagCarrier, 1, 0.0f, 0.0f,
       {}},
      {"an AI soldier at a locked vehicle still may", false, true, false, Transport::kLocked, kNobody, 0, 0.0f, 0.0f,
       {ATGetInDriver, ATGetInTurret, ATGetInCargo}},
      {"above 1.5 m/s: no seat", true, true, false, Transport::kLockDefault, kNobody, 0, 1.6f, 0.0f, {}},
      {"beyond the get-in radius: no seat", true, true, false, Transport::kLockDefault, kNobody, 0, 0.0f, 20.0f, {}},
      {"a follower not assigned: no seat", true, false, false, Transport::kLockDefault, kNobody, 0, 0.0f, 0.0f, {}},
      {"a follower assigned to cargo", true, false, true, Transport::kLockDefault, kNobody, 0, 0.0f, 0.0f,
       {ATGetInCargo}},
      {"a follower in an unlocked vehicle chooses freely", true, false, false, Transport::kUnlocked, kNobody, 0, 0.0f,
       0.0f, {ATGetInDriver, ATGetInTurret, ATGetInCargo}},
      {"an enemy flag on a dead rider is taken", true, true, false, Transport::kLockDefault, kDeadFlagCarrier, 1, 0.0f,
       0.0f, {ATGetInDriver, ATGetInTurret, ATGetInCargo, ATTakeFlag}},
      {"a friendly flag on a dead rider is returned", true, true, false, Transport::kLockDefault, kDeadFlagCarrier, 0,
       0.0f, 0.0f, {ATGetInDriver, ATGetInTurret, ATGetInCargo, ATReturnFlag}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<AICenter> west(new AICenter(0, 1)), east(new AICenter(1, 1));
    // Zero friendship towards side 1 is what makes the east group's rider an enemy and a flag of
    // side 1 an enemy flag.
    west->SetFriendship(1, 0.0f);
    Ref<AIGroup> group(new AIGroup()), enemies(new AIGroup());
    west->AddGroup(group.GetRef());
    east->AddGroup(enemies.GetRef());
    Ref<TransportType> type = TankType();
    type->getInRadius = 5.0f;
    Ref<Transport> tank(new Transport(type.GetRef()));
    tank->lock = c.lock;
    tank->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    Ref<Person> walker = Soldier(c.player), leader = Soldier(false), rider = Soldier(false);
    walker->SetPosition(Vector3(c.distance, 0.0f, 0.0f));
    group->AddUnit(walker->GetBrain());
    if (!c.leader) group->AddUnit(leader->GetBrain());
    // Exactly one of the two leads. When the walker leads, the other soldier is not in the group
    // at all, and the walker chooses seats freely.
    group->SetLeader(c.leader ? walker->GetBrain() : leader->GetBrain());
    if (c.assigned) walker->GetBrain()->SetVehicleAssigned(tank.GetRef());
    Ref<Pole> pole(new Pole(type.GetRef(), c.flagSide));
    if (c.crew != kNobody) {
      (c.crew == kEnemy ? enemies : group)->AddUnit(rider->GetBrain());
      tank->GetInCargo(rider.GetRef(), false, 0);
    }
    if (c.crew == kDeadFlagCarrier) {
      // He dies after being seated, because the case is about a body still in its seat. Dead, he
      // does not block the other seats.
      rider->SetIsDead(true);
      rider->SetFlagCarrier(pole.GetRef());
    }
    UIActions actions;
    tank->GetActions(actions, walker->GetBrain(), true);
    EXPECT_EQ(Offered(actions), c.expected);
    // Groups and brains refer to each other, so the link is cut while all of them still exist. It
    // runs for soldiers who never joined a group as well.
    for (const Ref<Person>& p : {walker, leader, rider}) p->GetBrain()->SetGroup(nullptr);
  }
}

// Without a mission (the viewer, an intro) a locked vehicle offers a follower who is not assigned
// to it not even the flag of a dead rider, and a player under an AI commander changes no seat;
// the group's leader and an assigned follower keep what they had, and so does the unlocked
// vehicle.
TEST(TransportActions, WithoutAMissionLockedVehiclesOfferFollowersNothingAndSeatsStay) {
  // The flag is static and shared by every test in the program. Resetting it in a destructor also
  // covers an early return, so later tests run with a mission again.
  struct FlagRestored {
    ~FlagRestored() { Transport::noMissionFlag = false; }
  } restored;
  const struct {
    const char* what;
    bool leader, assigned;
    int lock;
    // The two sets differ in the first row alone: without a mission the unassigned follower at a
    // locked vehicle loses ATTakeFlag too.
    std::set<int> withMission, withoutMission;
  } cases[] = {
      {"a follower at a locked vehicle", false, false, Transport::kLockDefault, {ATTakeFlag}, {}},
      {"an assigned follower", false, true, Transport::kLockDefault, {ATTakeFlag, ATGetInCargo},
       {ATTakeFlag, ATGetInCargo}},
      {"the leader", true, false, Transport::kLockDefault, {ATTakeFlag, ATGetInDriver, ATGetInTurret, ATGetInCargo},
       {ATTakeFlag, ATGetInDriver, ATGetInTurret, ATGetInCargo}},
      {"a follower at an unlocked vehicle", false, false, Transport::kUnlocked,
       {ATTakeFlag, ATGetInDriver, ATGetInTurret, ATGetInCargo},
       {ATTakeFlag, ATGetInDriver, ATGetInTurret, ATGetInCargo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<AICenter> west(new AICenter(0, 1));
    west->SetFriendship(1, 0.0f);
    Ref<AIGroup> group(new AIGroup());
    west->AddGroup(group.GetRef());
    Ref<TransportType> type = TankType();
    type->getInRadius = 5.0f;
    Ref<Transport> tank(new Transport(type.GetRef()));
    tank->lock = c.lock;
    Ref<Person> walker = Soldier(true), leader = Soldier(false), rider = Soldier(false);
    group->AddUnit(walker->GetBrain());
    if (!c.leader) group->AddUnit(leader->GetBrain());
    group->SetLeader(c.leader ? walker->GetBrain() : leader->GetBrain());
    if (c.assigned) walker->GetBrain()->SetVehicleAssigned(tank.GetRef());
    // The dead rider in cargo seat 0 carries an enemy flag.
    Ref<Pole> pole(new Pole(type.GetRef(), 1));
    tank->GetInCargo(rider.GetRef(), false, 0);
    rider->SetIsDead(true);
    rider->SetFlagCarrier(pole.GetRef());
    for (const bool noMission : {false, true}) {
      // The same tank and people serve both passes, so the flag must be read when the actions are
      // gathered and not when the vehicle is built.
      Transport::noMissionFlag = noMission;
      UIActions actions;
      tank->GetActions(actions, walker->GetBrain(), true);
      EXPECT_EQ(Offered(actions), noMission ? c.withoutMission : c.withMission) << "without a mission: " << noMission;
    }
    for (const Ref<Person>& p : {walker, leader, rider}) p->GetBrain()->SetGroup(nullptr);
  }

  // A player in cargo under an AI commander moves to a free seat only within a mission.
  Ref<Transport> tank(new Transport(TankType().GetRef()));
  Ref<Person> player = Soldier(true), driver = Soldier(false);
  tank->GetInDriver(driver.GetRef(), false);
  tank->GetInCargo(player.GetRef(), false, 0);
  tank->SetEffectiveCommander(driver.GetRef());
  for (const bool noMission : {false, true}) {
    Transport::noMissionFlag = noMission;
    UIActions actions;
    tank->GetActions(actions, player->GetBrain(), true);
    // With a mission the set must not be empty, without one it must be; this one comparison checks
    // both.
    EXPECT_EQ(SeatChanges(actions).empty(), noMission) << "without a mission: " << noMission;
  }
}

// The turret get-in actions by their depth-first index.
std::set<int> TurretGetIns(const UIActions& actions) {
  std::set<int> out;
  for (int i = 0; i < actions.Size(); i++) {
    if (actions[i].action->GetType() != ATGetInTurret) continue;
    // Counts on every ATGetInTurret action being an ActionIndex, since the result of the cast is
    // used directly.
    out.insert(dynamic_cast<const ActionIndex*>(actions[i].action.GetRef())->GetIndex());
  }
  return out;
}

TEST(TransportActions, TurretsAreOfferedAsTheyTakeTheSoldierAndPerformingOneSeatsHim) {
  Ref<TransportType> type = TankType();
  type->getInRadius = 5.0f;
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> walker = Soldier(false), gunner = Soldier(false), leader = Soldier(false);
  tank->GetInGunner(gunner.GetRef(), false);
  // Turret 0 is taken by the gunner and turret 2 is locked, which leaves index 1 as the single
  // offer for a soldier who has no group yet.
  tank->Turrets()[2]->locked = true;
  UIActions free;
  tank->GetActions(free, walker->GetBrain(), true);
  EXPECT_EQ(TurretGetIns(free), std::set<int>({1})) << "not the gunner's taken seat nor the locked turret";

  // A follower gets only the turret he is assigned to.
  Ref<AIGroup> group(new AIGroup());
  group->AddUnit(walker->GetBrain());
  group->AddUnit(leader->GetBrain());
  group->SetLeader(leader->GetBrain());
  walker->GetBrain()->SetVehicleAssigned(tank.GetRef());
  // Unlocked so that the assignment alone decides. Turret 1 is still free but is no longer
  // offered, because the walker is now a follower assigned to turret 2.
  tank->Turrets()[2]->locked = false;
  tank->Turrets()[2]->SetAssignedGunner(walker->GetBrain());
  UIActions follower;
  tank->GetActions(follower, walker->GetBrain(), true);
  EXPECT_EQ(TurretGetIns(follower), std::set<int>({2}));

  // The index means the same here as in the offer: the 2 listed by GetActions seats him in turret
  // 2.
  tank->PerformAction(ActionIndex(ATGetInTurret, tank.GetRef(), 2), walker->GetBrain());
  EXPECT_EQ(tank->Turrets()[2]->GetGunner(), walker.GetRef());
  // An index past the turrets seats nobody.
  tank->PerformAction(ActionIndex(ATGetInTurret, tank.GetRef(), 7), leader->GetBrain());
  EXPECT_FALSE(tank->ContainsPerson(leader.GetRef()));
  for (const Ref<Person>& p : {walker, leader}) p->GetBrain()->SetGroup(nullptr);
}

TEST(TransportActions, TheSoldiersGetInActivityFindsTheTurretByItsIndex) {
  // The functions are shared by the whole program, so the old ones are kept and put back on the
  // last line. The checks between use EXPECT, which carries on after a failure; an ASSERT could
  // return before the restore.
  GetInVehicleFunctions* previous = GetGetInVehicleFunctions();
  InstallTransportGetInFunctions();
  // Fetched after the install, so that it refers to the transport's functions and not to the
  // previous ones.
  GetInVehicleFunctions& functions = *GetGetInVehicleFunctions();
  Ref<TransportType> type = TankType();
  type->turretTypes[1]->gunnerGetInAction = RStringCT("GetInHigh");
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> walker = Soldier(false), gunner = Soldier(false);
  constexpr int kTurret = 6;
  EXPECT_TRUE(functions.PrepareGetIn(*tank, kTurret, 1));
  EXPECT_STREQ(functions.GetInActionName(*tank, kTurret, 1).CStr(), "GetInHigh");
  // The turrets are 0 to 2, so 3 is the first index past the end; -1 covers the other side.
  EXPECT_FALSE(functions.PrepareGetIn(*tank, kTurret, 3)) << "past the turrets";
  EXPECT_FALSE(functions.PrepareGetIn(*tank, kTurret, -1));
  functions.FinishGetIn(*tank, *walker, kTurret, 1);
  EXPECT_EQ(tank->Turrets()[1]->GetGunner(), walker.GetRef());
  EXPECT_FALSE(functions.PrepareGetIn(*tank, kTurret, 1)) << "taken now";
  // Finishing checks the seat again by itself. That matters because another soldier may take it
  // between the preparation and the end of the get-in move.
  functions.FinishGetIn(*tank, *gunner, kTurret, 1);
  EXPECT_EQ(tank->Turrets()[1]->GetGunner(), walker.GetRef()) << "a taken seat is not given again";
  EXPECT_FALSE(tank->ContainsPerson(gunner.GetRef()));
  SetGetInVehicleFunctions(previous);
}

TEST(TransportActions, GetInActionsStandAtTheirGetInPointAndSinkWithTheSquaredDistance) {
  Ref<TransportType> type = TankType();
  type->getInRadius = 5.0f;
  Ref<Transport> tank(new Transport(type.GetRef()));
  // The square of getInRadius, 5 * 5. The two must be changed together.
  const float radius2 = 25.0f;
  for (const float distance : {0.0f, 2.0f, 4.0f}) {
    SCOPED_TRACE(distance);
    Ref<Person> walker = Soldier(true);
    // Beside the seats' get-in point (the fallback point, the same for every seat).
    const Vector3 point = tank->FirstGetInPlacement(GetInPoints()).Position();
    // The distance is measured from the get-in point and not from the vehicle's origin, so at 0
    // the full default priority is expected.
    walker->SetPosition(point + Vector3(distance, 0.0f, 0.0f));
    UIActions actions;
    tank->GetActions(actions, walker->GetBrain(), true);
    // With an empty list the loop below would check nothing and pass.
    ASSERT_GT(actions.Size(), 0);
    for (int i = 0; i < actions.Size(); i++) {
      const UIAction& entry = actions[i];
      ASSERT_TRUE(entry.HasPosition()) << entry.action->GetType();
      // Squared as well: 1e-6 allows one millimetre between the action's position and the point.
      EXPECT_LT((entry.position - point).SquareSize(), 1e-6f);
      const float base = GetUIActionDefaults(entry.action->GetType()).priority;
      // At distance 2 the priority drops by 0.3 * 4 / 25 = 0.048, at 4 by 0.3 * 16 / 25 = 0.192.
      // The drop is thus small near the vehicle and would reach 0.3 at the radius.
      EXPECT_NEAR(entry.priority, base - 0.3f * distance * distance / radius2, 1e-5f) << entry.action->GetType();
    }
  }
}

TEST(TransportActions, ChoosingAGetInSeatsAPersonWithoutMoves) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> a = Soldier(true), b = Soldier(true);
  // These persons have no get-in move to play, so the seat must be taken within the call itself
  // and not at the end of a move.
  tank->PerformAction(ActionBasic(ATGetInDriver, tank.GetRef()), a->GetBrain());
  EXPECT_EQ(tank->GetDriver(), a.GetRef());
  tank->PerformAction(ActionIndex(ATGetInCargo, tank.GetRef(), 2), b->GetBrain());
  EXPECT_EQ(tank->GetCargo(2), b.GetRef());
}

TEST(TransportActions, EngineTurnAndManualFireActionsChangeTheVehicle) {
  Ref<TransportType> type(new TransportType("truck"));
  type->_fuelCapacity = 100.0f;
  Ref<FuelledTransport> truck(new FuelledTransport(type.GetRef()));
  // No unit is passed: the engine, hatch and manual-fire actions here work on the vehicle alone.
  truck->PerformAction(ActionBasic(ATEngineOn, truck.GetRef()), nullptr);
  EXPECT_TRUE(truck->IsEngineOn());
  truck->PerformAction(ActionBasic(ATEngineOff, truck.GetRef()), nullptr);
  EXPECT_FALSE(truck->IsEngineOn());
  // Without a unit the driver's hatch is the one that moves. With a gunner's brain the same kind
  // of action moves his turret's hatch instead.
  truck->PerformAction(ActionBasic(ATTurnIn, truck.GetRef()), nullptr);
  EXPECT_EQ(truck->driverHiddenWanted, 1.0f);
  truck->PerformAction(ActionBasic(ATTurnOut, truck.GetRef()), nullptr);
  EXPECT_EQ(truck->driverHiddenWanted, 0.0f);
  truck->PerformAction(ActionBasic(ATManualFire, truck.GetRef()), nullptr);
  EXPECT_TRUE(truck->manualFire);
  truck->PerformAction(ActionBasic(ATManualFireCancel, truck.GetRef()), nullptr);
  EXPECT_FALSE(truck->manualFire);
}

// What the vehicle asked the view to open, and whether the mission allows the artillery computer.
class GearRecorder : public ArmedViewServices {
public:
  // Installs itself for its whole lifetime and keeps the services it replaced. Recorders must
  // therefore end in the reverse order of their creation, as local variables do.
  GearRecorder() : previous_(SetArmedViewServices(this)) {}
  ~GearRecorder() override { SetArmedViewServices(previous_); }
  // A copy would put the previous services back when it is destroyed, while the first recorder is
  // still in use.
  GearRecorder(const GearRecorder&) = delete;
  GearRecorder& operator=(const GearRecorder&) = delete;
  bool ArtilleryComputerAllowed() const override { return allowed; }
  void OpenGearDisplay(AIBrain* unit, Entity* container, bool artillery) override {
    opened.push_back({unit, container, artillery});
  }
  struct Opened {
    // Plain pointers, kept for comparison; the persons and the vehicle must be held by the test
    // while it reads them.
    AIBrain* unit;
    Entity* container;
    bool artillery;
  };
  bool allowed = true;
  std::vector<Opened> opened;

private:
  ArmedViewServices* previous_;
};

// The first row meets all the conditions, and each of the others breaks exactly one: scanner,
// mission, seat or player.
TEST(TransportActions, TheArtilleryComputerIsOfferedToAPlayerGunnerOfAScannerTheMissionAllows) {
  enum Seat { kGunner, kCommander, kDriver, kCargo };
  const struct {
    const char* what;
    bool scanner;
    bool allowed;
    Seat seat;
    bool player;
    bool offered;
  } cases[] = {
      {"the player gunner of a scanner", true, true, kGunner, true, true},
      {"not without the type's scanner", false, true, kGunner, true, false},
      {"not when the mission forbids it", true, false, kGunner, true, false},
      {"not to the commander", true, true, kCommander, true, false},
      {"not to the driver", true, true, kDriver, true, false},
      {"not in cargo", true, true, kCargo, true, false},
      {"not to an AI gunner", true, true, kGunner, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, so the previous services are back before the next row starts.
    GearRecorder view;
    view.allowed = c.allowed;
    Ref<TransportType> type = TankType();
    type->hasPrimaryGunner = true;
    type->_artilleryScanner = c.scanner;
    Ref<FuelledTransport> gun(new FuelledTransport(type.GetRef()));
    Ref<Person> unit = Soldier(c.player);
    switch (c.seat) {
    case kGunner: gun->GetInGunner(unit.GetRef(), false); break;
    case kCommander: gun->GetInCommander(unit.GetRef(), false); break;
    case kDriver: gun->GetInDriver(unit.GetRef(), false); break;
    case kCargo: gun->GetInCargo(unit.GetRef(), false, 0); break;
    }
    UIActions actions;
    gun->GetActions(actions, unit->GetBrain(), true);
    EXPECT_EQ(Offered(actions).count(ATArtilleryComputer), c.offered ? 1u : 0u);
  }
}

TEST(TransportActions, TheArtilleryComputerAndTheGearOpenTheirDisplaysForTheUnitInside) {
  GearRecorder view;
  Ref<TransportType> type = TankType();
  type->hasPrimaryGunner = true;
  type->_artilleryScanner = true;
  Ref<FuelledTransport> gun(new FuelledTransport(type.GetRef()));
  Ref<Person> gunner = Soldier(true), rider = Soldier(true), outsider = Soldier(true);
  gun->GetInGunner(gunner.GetRef(), false);
  gun->GetInCargo(rider.GetRef(), false, 0);
  gun->PerformAction(ActionBasic(ATArtilleryComputer, gun.GetRef()), gunner->GetBrain());
  // A soldier who is not aboard opens no artillery computer.
  gun->PerformAction(ActionBasic(ATArtilleryComputer, gun.GetRef()), outsider->GetBrain());
  // The vehicle's gear opens for a rider at once (he plays no move in his seat).
  rider->StartUIAction(ActionBasic(ATGear, gun.GetRef()), rider->GetBrain());
  // Three requests were made and two are recorded, which shows that the outsider's was ignored.
  // The size is asserted because the lines below index into the list.
  ASSERT_EQ(view.opened.size(), 2u);
  EXPECT_EQ(view.opened[0].unit, gunner->GetBrain());
  EXPECT_EQ(view.opened[0].container, gun.GetRef());
  EXPECT_TRUE(view.opened[0].artillery);
  EXPECT_EQ(view.opened[1].unit, rider->GetBrain());
  EXPECT_EQ(view.opened[1].container, gun.GetRef());
  EXPECT_FALSE(view.opened[1].artillery);
  std::vector<RStringCT> arguments;
  EXPECT_TRUE(gun->GetActionText(arguments, ActionBasic(ATArtilleryComputer, gun.GetRef()), gunner->GetBrain()));
}

// A soldier who can play only the moves he is given (and any empty one).
class MovesSoldier : public Person {
public:
  bool CanPlayMove(const RStringCT& move) const override {
    // An empty name counts as playable, so a seat that names no move does not turn this soldier
    // away.
    return move.IsEmpty() || moves.count(move.CStr()) > 0;
  }
  std::set<std::string> moves;
};

Ref<MovesSoldier> SoldierWithMoves(const std::set<std::string>& moves) {
  // Made as a player, unlike Soldier where the caller chooses, so the seat changes are asked for
  // by a player in every row.
  Ref<MovesSoldier> person(new MovesSoldier());
  person->moves = moves;
  AIBrain* brain = new AIBrain(person.GetRef());
  brain->SetPlayer(true);
  person->SetBrain(brain);
  return person;
}

// One rule decides the gunner's turret for a soldier getting in and for one changing seats
// from the cargo: the lock, a human's seat, the compartments (which a soldier from outside
// crosses none of) and the move of the hatch he takes the seat at (as the get-in leaves it, or
// as the seat is now). The seat taken by a living AI gunner is swapped into, not got into.
TEST(TransportActions, TheTurretRuleDecidesGetInAndSeatChanges) {
  enum Gunner { kNone, kAI, kDeadAI, kHuman };
  const struct {
    const char* what;
    bool locked;
    Gunner gunner;
    // Of turret 0 only; the cargo stays in compartment 1. With 2 the mover inside cannot reach it,
    // while a soldier outside still can.
    int compartments;
    bool hatches;     // the type hides its crew and the turret's hatch closes
    // Sets the hatch as it is now, which decides the move for a seat change. A get-in ignores it
    // and takes the move for the hatch as it leaves it: closed when hatches is set.
    bool nowTurnedIn; // the seat's hatch in the current state
    std::set<std::string> moves;
    bool getIn, change;
  } cases[] = {
      {"a free turret", false, kNone, 1, false, false, {"GunnerOut"}, true, true},
      {"a locked one", true, kNone, 1, false, false, {"GunnerOut"}, false, false},
      {"a living AI gunner's seat: swapped with", false, kAI, 1, false, false, {"GunnerOut"}, false, true},
      {"a dead gunner's seat is free", false, kDeadAI, 1, false, false, {"GunnerOut"}, true, true},
      {"a human's seat", false, kHuman, 1, false, false, {"GunnerOut"}, false, false},
      {"another compartment: reached from outside only", false, kNone, 2, false, false, {"GunnerOut"}, true, false},
      {"no move for the seat", false, kNone, 1, false, false, {}, false, false},
      {"the get-in closes the hatch: the turned-in move", false, kNone, 1, true, false, {"GunnerOut"}, false, true},
      {"turned-in moves only, the hatch open now", false, kNone, 1, true, false, {"GunnerIn"}, true, false},
      {"turned-in moves only, the hatch closed now", false, kNone, 1, true, true, {"GunnerIn"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type = TankType();
    type->getInRadius = 5.0f;
    type->hideProxyInCombat = c.hatches;
    TurretType& gun = *type->turretTypes[0];
    gun.canHideGunner = c.hatches;
    gun.gunnerCompartments = c.compartments;
    gun.gunnerAction = "GunnerOut";
    gun.gunnerInAction = "GunnerIn";
    Ref<Transport> tank(new Transport(type.GetRef()));
    // Locks the other turrets so that turret 0 is the one under test; its own lock is set from the
    // row afterwards.
    for (Turret* t : tank->TurretsInOrder()) t->locked = t != tank->Turrets()[0].get();
    Turret& turret = *tank->Turrets()[0];
    turret.locked = c.locked;
    Ref<Person> gunner = Soldier(c.gunner == kHuman);
    if (c.gunner != kNone) tank->GetInTurret(&turret, gunner.GetRef(), false);
    if (c.gunner == kDeadAI) gunner->SetIsDead(true);
    auto& state = *DynCast<TransportVisualState>(&tank->CurrentState());
    // Makes room for the three turrets before entry 0 is written.
    state.turrets.resize(3);
    // This is the current position of the hatch, not crewHiddenWanted. With "GunnerIn" as the sole
    // move, 0 refuses the seat change and 1 allows it, while the get-in is allowed in both rows.
    state.turrets[0].crewHidden = c.nowTurnedIn ? 1.0f : 0.0f;

    Ref<MovesSoldier> walker = SoldierWithMoves(c.moves);
    UIActions outside;
    tank->GetActions(outside, walker->GetBrain(), true);
    EXPECT_EQ(TurretGetIns(outside).count(0), c.getIn ? 1u : 0u) << "get-in";
    // The direct question must agree with what was offered, so that the list and the rule cannot
    // drift apart.
    EXPECT_EQ(tank->CanGetInTurret(&turret, walker.GetRef()), c.getIn);

    Ref<MovesSoldier> mover = SoldierWithMoves(c.moves);
    tank->GetInCargo(mover.GetRef(), false, 0);
    // He commands the tank himself, so the commander's rule on seat changes cannot hide the turret
    // rule being tested.
    tank->SetEffectiveCommander(mover.GetRef());
    UIActions inside;
    tank->GetActions(inside, mover->GetBrain(), true);
    EXPECT_EQ(SeatChanges(inside).count({ATMoveToTurret, 0}), c.change ? 1u : 0u) << "seat change";
    EXPECT_EQ(tank->CanTakeTurret(turret.Context(), mover->GetBrain(), 1), c.change);
  }
}

}  // namespace transport_actions_test
