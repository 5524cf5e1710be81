// Crew positions of a vehicle: two positions changing their persons, the aircraft's free-pad
// filter, and whether the AI counts a vehicle as active.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/targets/ai_target_rules.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace crew_positions_test {

// A soldier that notes every move he is told to play.
class Crewman : public Person {
public:
  // The brain is made here because the tests read and set planning states through PersonBrain and
  // hand that brain over as the position's unit.
  Crewman() {
    auto* brain = new AIBrain(this);
    SetBrain(brain);
  }
  // The base method is not called: the move is written down by name and nothing is played.
  void SwitchActionByName(const RStringCT& move, ActionContextBase*, bool) override { moves.push_back(move.CStr()); }
  std::vector<std::string> moves;
};

// A driver, one gunner's turret and three cargo seats, each with its own move.
Ref<TransportType> CrewType() {
  Ref<TransportType> type(new TransportType("apc"));
  Ref<TurretType> gun(new TurretType(true));
  // Seats with a gunner or driver have an outer and an inside move. The tests expect "aim" and
  // "drive", so a wrong pick from the pair would show up as "aimInside" or "driveInside".
  gun->gunnerAction = RStringCT("aim");
  gun->gunnerInAction = RStringCT("aimInside");
  type->turretTypes = {gun};
  // Three seats with three different moves: the name a rider plays tells which seat he came to.
  type->transportSoldier = 3;
  type->driverAction = RStringCT("drive");
  type->driverInAction = RStringCT("driveInside");
  type->cargoAction.Add(RStringCT("ride0"));
  type->cargoAction.Add(RStringCT("ride1"));
  type->cargoAction.Add(RStringCT("ride2"));
  return type;
}

// "d" the driver's seat, "g" the turret, "0".."9" a cargo seat.
Transport::CrewPosition PositionOf(Transport& vehicle, char code) {
  // Exactly one of the three fields is set per code. A digit is taken as it stands, without a look
  // at the seat count, so '7' makes position 7 in a vehicle whose seats are 0 to 2; one row below
  // relies on that.
  Transport::CrewPosition position;
  if (code == 'd') position.driver = true;
  else if (code == 'g') position.turret = vehicle.Turrets()[0].get();
  else position.cargo = code - '0';
  return position;
}

// Gives the same codes that PositionOf and Seat take, and "-" for somebody who is not aboard. The
// driver's seat is asked first, then the turret, then the cargo seats.
std::string SeatOf(const Transport& vehicle, const Entity* person) {
  if (vehicle.GetDriver() == person) return "d";
  if (vehicle.Turrets()[0]->GetGunner() == person) return "g";
  const int seat = vehicle.FindCargoSeat(person);
  return seat >= 0 ? std::to_string(seat) : "-";
}

void Seat(Transport& vehicle, char code, Person* person) {
  if (code == 'd') vehicle.GetInDriver(person, false);
  else if (code == 'g') vehicle.GetInTurret(vehicle.Turrets()[0].get(), person, false);
  else vehicle.GetInCargo(person, false, code - '0');
}

TEST(CrewPositions, TwoPositionsExchangeTheirPersonsWhoPlayTheirNewMovesAndTakeTheirAssignments) {
  const struct Case {
    const char* what;
    char a, b;
    bool bHeld;        // whether someone sits in b
    bool aDead;        // whether the soldier in a is dead
    // One character per soldier: "0d" means that the one from a now rides in cargo seat 0 and the
    // one from b drives.
    const char* seats;  // afterwards: the soldier from a, the one from b
    const char* movesA;
    const char* movesB;
    // A rider who takes the driver's seat goes from CARGO to WAIT, while a gunner who takes it
    // stays at OK. Whoever moves to cargo ends at CARGO, and a dead soldier keeps his state. A
    // planB of -1 skips the check, as b is not aboard in those rows.
    int planA, planB;  // planning states afterwards (both start at OK, a rider's at CARGO)
  } cases[] = {
      {"the driver and a rider change places", 'd', '0', true, false, "0d", "ride0", "drive", AIBrain::kPlanCargo,
       AIBrain::kPlanWait},
      {"the gunner into an empty cargo seat", 'g', '2', false, false, "2-", "ride2", "", AIBrain::kPlanCargo, -1},
      {"two riders change seats", '0', '1', true, false, "10", "ride1", "ride0", AIBrain::kPlanCargo,
       AIBrain::kPlanCargo},
      {"a dead driver is moved but plays nothing", 'd', 'g', true, true, "gd", "", "drive", AIBrain::kPlanOK,
       AIBrain::kPlanOK},
      {"a cargo seat outside the seats changes nothing", '0', '7', false, false, "0-", "", "", AIBrain::kPlanCargo,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type = CrewType();
    Ref<Transport> vehicle(new Transport(type.GetRef()));
    Ref<Crewman> a(new Crewman()), b(new Crewman());
    Seat(*vehicle, c.a, a.GetRef());
    if (c.bHeld) Seat(*vehicle, c.b, b.GetRef());
    // Getting in can leave moves and planning states behind, so both are reset after seating and
    // before the swap. What is found afterwards then comes from the swap alone.
    for (Crewman* m : {a.GetRef(), b.GetRef()}) {
      m->moves.clear();
      const bool rider = vehicle->FindCargoSeat(m) >= 0;
      m->PersonBrain()->SetPlanningState(rider ? AIBrain::kPlanCargo : AIBrain::kPlanOK);
    }
    // He dies after he has been seated, so the swap meets a dead man who already holds a place.
    if (c.aDead) a->SetIsDead(true);
    Transport::CrewPosition from = PositionOf(*vehicle, c.a), to = PositionOf(*vehicle, c.b);
    // The moves belong to the seats and are read before the swap. With the driver and rider 0,
    // from.move is "drive" and to.move is "ride0", yet afterwards a has played "ride0" and b
    // "drive": each plays the move of the place he comes to.
    from.move = vehicle->SeatMoveAt(from);
    to.move = vehicle->SeatMoveAt(to);
    from.unit = a->PersonBrain();
    // A null unit stands for an empty place.
    to.unit = c.bHeld ? b->PersonBrain() : nullptr;
    vehicle->SwapCrewPositions(from, to);

    EXPECT_EQ(SeatOf(*vehicle, a.GetRef()) + SeatOf(*vehicle, b.GetRef()), c.seats);
    // The notes are run together, so a move played twice would read "ride0ride0" and fail; ""
    // means that nothing was played.
    std::string movesA, movesB;
    for (const std::string& m : a->moves) movesA += m;
    for (const std::string& m : b->moves) movesB += m;
    EXPECT_EQ(movesA, c.movesA);
    EXPECT_EQ(movesB, c.movesB);
    EXPECT_EQ(a->PersonBrain()->GetPlanningState(), c.planA);
    if (c.planB >= 0) {
      EXPECT_EQ(b->PersonBrain()->GetPlanningState(), c.planB);
    }
    // Each unit is assigned to the seat he now holds, and only to it.
    const auto assignedTo = [&](const AIBrain* unit) {
      // Every seat is asked and the hits are collected, so an assignment left behind on the old
      // seat would give "d0" where "0" is expected.
      std::string seats;
      if (vehicle->GetDriverAssigned() == unit) seats += "d";
      if (vehicle->Turrets()[0]->GetAssignedGunner() == unit) seats += "g";
      for (int i = 0; i < vehicle->CargoSeatCount(); i++) {
        if (vehicle->GetCargoAssigned(i) == unit) seats += std::to_string(i);
      }
      return seats;
    };
    // Nothing is swapped in that row, so there is no new assignment to compare.
    if (std::string(c.what) != "a cargo seat outside the seats changes nothing") {
      EXPECT_EQ(assignedTo(a->PersonBrain()), std::string(1, c.seats[0]));
      if (c.bHeld) {
        EXPECT_EQ(assignedTo(b->PersonBrain()), std::string(1, c.seats[1]));
      }
    }
  }
}

// Moving between seats goes through the swap: the soldier and the occupant play their new
// seats' moves.
TEST(CrewPositions, ChangingPositionPlaysTheNewSeatsMoves) {
  Ref<TransportType> type = CrewType();
  Ref<Transport> vehicle(new Transport(type.GetRef()));
  Ref<Crewman> driver(new Crewman()), gunner(new Crewman());
  vehicle->GetInDriver(driver.GetRef(), false);
  vehicle->GetInTurret(vehicle->Turrets()[0].get(), gunner.GetRef(), false);
  // Getting in plays the seats' moves as well; without the clearing, the one-element lists
  // expected below would not match.
  driver->moves.clear();
  gunner->moves.clear();
  Transport::PositionChange action;
  // Only the destination is named. Unlike the direct swap above, the test fills in no moves or
  // units, so ChangePosition has to find the gunner, who is moved to the driver's seat in
  // exchange.
  action.to = Transport::MoveTo::kGunner;
  vehicle->ChangePosition(action, driver.GetRef(), true);
  EXPECT_EQ(SeatOf(*vehicle, driver.GetRef()), "g");
  EXPECT_EQ(SeatOf(*vehicle, gunner.GetRef()), "d");
  EXPECT_EQ(driver->moves, std::vector<std::string>{"aim"});
  EXPECT_EQ(gunner->moves, std::vector<std::string>{"drive"});
}

// The lock cells of the search are a quarter of a 10 m field; the cells it is told are locked
// are those other units stand in.
class LockedCells : public StopSearchWorld {
public:
  float FieldSize() const override { return 10.0f; }
  // The vehicle passed in is noted so that the test can see for whom the search asked. The method
  // is const, hence the mutable field.
  bool CellLocked(int i, int j, const Entity& vehicle) const override {
    asked = &vehicle;
    return locked.count({i, j}) > 0;
  }
  std::set<std::pair<int, int>> locked;
  mutable const Entity* asked = nullptr;
};

TEST(CrewPositions, AFreeVehicleOfTheKindIsAHelipadWhoseLockCellNobodyElseHolds) {
  Ref<EntityType> padType = new EntityPlainType("HeliH");
  Ref<EntityType> crateType = new EntityPlainType("Crate");
  Ref<LODShape> shape(new LODShape("", 100.0f));
  const auto place = [&](EntityType* type, const Vector3& at) {
    Ref<Entity> e = new Entity(type, shape.GetRef());
    Matrix4P t = M4Identity;
    t.SetPosition(at);
    e->SetTransform(t);
    return e;
  };
  // The searching aircraft is itself of the pad type, so in the last row its kind cannot be what
  // rules it out.
  const Ref<Entity> aircraft = place(padType.GetRef(), Vector3(0, 0, 0));
  const struct Case {
    const char* what;
    EntityType* type;  // null: no object
    Vector3 at;
    // Cells are 10 / 4 = 2.5 m wide. A pad at x 6, z 1 gives 2.4 and 0.4, which is cell {2, 0}: a
    // lock on {1, 1} leaves it free, a lock on {2, 0} does not. At x 4.99 the quotient is 1.996,
    // still column 1; rounding to the nearest cell would wrongly land on the locked {2, 0}.
    std::set<std::pair<int, int>> locked;
    bool self;
    bool free;
  } cases[] = {
      {"no object", nullptr, Vector3(), {}, false, false},
      {"a pad in a free cell", padType.GetRef(), Vector3(6, 0, 1), {{1, 1}}, false, true},
      {"a pad whose cell another unit holds", padType.GetRef(), Vector3(6, 0, 1), {{2, 0}}, false, false},
      {"a pad just across a cell border", padType.GetRef(), Vector3(4.99f, 0, -0.01f), {{2, 0}}, false, true},
      {"another kind of object", crateType.GetRef(), Vector3(6, 0, 1), {}, false, false},
      {"the searching vehicle itself", padType.GetRef(), Vector3(), {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockedCells search;
    search.locked = c.locked;
    // Two rows make no object here: the one without a type, which then tests a null pointer, and
    // the one where the aircraft is tested against itself.
    Ref<Entity> object = c.type && !c.self ? place(c.type, c.at) : Ref<Entity>();
    const Object* tested = c.self ? aircraft.GetRef() : object.GetRef();
    EXPECT_EQ(Transport::IsFreeVehicleOfKind(tested, search, *aircraft), c.free);
    // The lock cells need not be asked when the object is ruled out earlier, so a null here is
    // accepted.
    if (search.asked) {
      EXPECT_EQ(search.asked, aircraft.GetRef()) << "the vehicle's own presence is lifted";
    }
  }
}

TEST(CrewPositions, AVehicleIsActiveWhileItsDriverOrItsCommanderIsInOneOfThePlayStates) {
  // One of the two in a play state is enough: a stopped driver counts once his commander is at OK,
  // but not under a commander who is stopping. Death outweighs both, except for a type without a
  // driver's seat, which counts as active even when empty or dead.
  const struct Case {
    const char* what;
    bool hasDriverSeat;
    int driverState;     // -1: no driver
    int commanderState;  // -1: no commander link (the gunner is the link when set)
    bool dead;
    bool active;
  } cases[] = {
      {"a type without a driver's seat, empty", false, -1, -1, false, true},
      {"an empty vehicle", true, -1, -1, false, false},
      {"a driver waiting", true, AIBrain::kPlanWait, -1, false, true},
      {"a driver whose way is done", true, AIBrain::kPlanOK, -1, false, true},
      {"a driver in state 5", true, 5, -1, false, true},
      {"a driver riding as cargo", true, AIBrain::kPlanCargo, -1, false, false},
      {"a driver stopped for crew", true, AIBrain::kPlanStopped, -1, false, false},
      {"a stopped driver under a commander in play", true, AIBrain::kPlanStopped, AIBrain::kPlanOK, false, true},
      {"a stopped driver under a stopping commander", true, AIBrain::kPlanStopped, AIBrain::kPlanStopping, false,
       false},
      {"a commander alone", true, -1, AIBrain::kPlanWait, false, true},
      {"a wreck cannot move", true, AIBrain::kPlanWait, AIBrain::kPlanWait, true, false},
      {"a wreck without a driver's seat still counts", false, -1, -1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type = CrewType();
    type->hasDriver = c.hasDriverSeat;
    Ref<Transport> vehicle(new Transport(type.GetRef()));
    Ref<Crewman> driver(new Crewman()), gunner(new Crewman());
    if (c.driverState >= 0) {
      // The state is set after he is seated, so that getting in cannot overwrite it.
      vehicle->GetInDriver(driver.GetRef(), false);
      driver->PersonBrain()->SetPlanningState(c.driverState);
    }
    // Cleared so that the commander link is what the row says and not something left by getting
    // in.
    vehicle->SetEffectiveCommander(nullptr);
    if (c.commanderState >= 0) {
      vehicle->GetInTurret(vehicle->Turrets()[0].get(), gunner.GetRef(), false);
      gunner->PersonBrain()->SetPlanningState(c.commanderState);
      vehicle->SetEffectiveCommander(gunner.GetRef());
    } else {
      vehicle->SetEffectiveCommander(nullptr);
    }
    vehicle->SetIsDead(c.dead);
    EXPECT_EQ(AITarget::IsVehicleActive(*vehicle), c.active);
    // The AI's target knowledge asks the entity: the vehicle answers the same.
    const EntityAI& asked = *vehicle;
    EXPECT_EQ(asked.IsActive(), c.active);
  }
}

}  // namespace crew_positions_test
