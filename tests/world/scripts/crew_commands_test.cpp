// The crew, seat, assignment and lock commands on the sample island's object mission, run in a
// dedicated server's frames: who sits where, the moveIn family with its refusals and its
// fallback seats, a vehicle kept on another machine, turret paths, the AI's seat assignments,
// the locks, the airport sides, the camera and the seats across a save and its load.

#include <string>
#include <vector>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

// What a moveIn asks of the owner of a vehicle kept elsewhere.
class GetInAskingSession : public RecordingSession {
public:
  void AskForGetIn(Person* soldier, Entity* vehicle, int position, Turret* turret, int cargoIndex) override {
    asks.push_back({soldier, vehicle, position, turret, cargoIndex});
  }
  struct Ask {
    Person* soldier;
    Entity* vehicle;
    int position;
    Turret* turret;
    int cargo;
  };
  std::vector<Ask> asks;
};

class CrewCommands : public ObjectCommandsTest {
protected:
  void SetUp() override {
    ObjectCommandsTest::SetUp();
    // A tank (a gunner's turret with the commander's under it, four cargo seats) and three more
    // soldiers of w1's group.
    Value("tank = createVehicle [\"SampleTank\", [1700, 2300], [], 0, \"CAN_COLLIDE\"]; "
          "s1 = (group w1) createUnit [\"SampleSoldier\", [1530, 2210], [], 0, \"NONE\"]; "
          "s2 = (group w1) createUnit [\"SampleSoldier\", [1532, 2210], [], 0, \"NONE\"]; "
          "s3 = (group w1) createUnit [\"SampleSoldier\", [1534, 2210], [], 0, \"NONE\"]");
    tank_ = dynamic_cast<Transport*>(Named("tank"));
    ASSERT_NE(tank_, nullptr);
    ASSERT_EQ(tank_->CargoSeatCount(), 4);
    ASSERT_NE(tank_->PrimaryGunnerTurret(), nullptr);
    ASSERT_NE(tank_->CommanderTurret(), nullptr);
    for (const char* name : {"w1", "s1", "s2", "s3"}) ASSERT_NE(dynamic_cast<Person*>(Named(name)), nullptr) << name;
  }
  Person* Soldier(const char* name) { return dynamic_cast<Person*>(Named(name)); }
  // The objects of an array value, and the named objects.
  std::vector<Object*> Objects(const std::string& text) {
    const GameValue v = Value(text);
    std::vector<Object*> out;
    if (v.GetType() != ARRAY) return out;
    for (int i = 0; i < v.GetArrayConst().Size(); i++) out.push_back(GetObjectFromValue(v.GetArrayConst()[i]));
    return out;
  }
  std::vector<Object*> Of(std::initializer_list<const char*> names) {
    std::vector<Object*> out;
    for (const char* name : names) out.push_back(Named(name));
    return out;
  }
  AIBrain* Brain(const char* name) { return Soldier(name)->GetBrain(); }
  void Expect(const std::vector<std::pair<const char*, const char*>>& cases) {
    for (const auto& [text, expected] : cases) EXPECT_EQ(Run(text), expected) << text;
  }
  Transport* tank_ = nullptr;
};

// The seats of the mission's vehicles as the queries read them before anyone moves.
TEST_F(CrewCommands, QueriesOfSoldiersAndVehicles) {
  Expect({
      {"driver w1 == w1", "true"},
      {"isNull driver car2", "true"},
      {"vehicle w1 == w1", "true"},
      {"w1 in w1", "true"},
      {"vehicle car2 == car2", "true"},
      {"vehicle (driver truck1) == truck1", "true"},
      {"(driver truck1) in truck1", "true"},
      {"w1 in truck1", "false"},
      {"effectiveCommander truck1 == driver truck1", "true"},
      {"isNull effectiveCommander car2", "true"},
      {"crew car2", "[]"},
      {"gunner w1 == w1", "true"},
      {"isNull gunner car2", "true"},
      {"isNull commander tank", "true"},
      {"truck1 emptyPositions \"driver\"", "0"},
      {"car2 emptyPositions \"Driver\"", "1"},
      {"truck1 emptyPositions \"CARGO\"", "2"},
      {"tank emptyPositions \"gunner\"", "1"},
      {"tank emptyPositions \"commander\"", "1"},
      {"car2 emptyPositions \"gunner\"", "0"},
      {"tank emptyPositions \"turret\"", "0"},
      {"w1 emptyPositions \"driver\"", "0"},
      {"canUnloadInCombat w1", "false"},
      {"isNull (tank turretUnit [])", "true"},
      {"isNull (tank turretUnit [0, 5])", "true"},
      {"tank turretUnit \"0\"", "error 20"},
      {"tank turretUnit [0, \"0\"]", "error 20"},
  });
  EXPECT_EQ(Objects("crew w1"), Of({"w1"}));
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  EXPECT_EQ(Objects("crew truck1"), std::vector<Object*>{truck->GetDriver()});
  Run("car2 setDamage 1");
  EXPECT_EQ(Run("car2 emptyPositions \"driver\""), "0");
}

// Into the driver's seat; again into it changes nothing and says nothing; from there into
// another vehicle is refused with a report line.
TEST_F(CrewCommands, MoveInDriverAndTheSoldierAlreadyInside) {
  Run("w1 moveInDriver car2");
  Expect({{"driver car2 == w1", "true"},
          {"vehicle w1 == car2", "true"},
          {"assignedDriver car2 == w1", "true"},
          {"assignedVehicleRole w1", "[\"Driver\"]"}});
  EXPECT_EQ(Objects("crew car2"), Of({"w1"}));
  EXPECT_TRUE(Brain("w1")->IsGetInOrdered());
  {
    test_support::RecordingFrameFunctions log;
    Run("w1 moveInDriver car2");
    EXPECT_TRUE(log.Reports().empty());
    EXPECT_EQ(Run("driver car2 == w1"), "true");
  }
  test_support::RecordingFrameFunctions log;
  Run("w1 moveInCargo truck1");
  ASSERT_EQ(log.Reports().size(), 1u);
  EXPECT_EQ(log.Reports()[0].rfind("MoveIn: Soldier ", 0), 0u) << log.Reports()[0];
  EXPECT_NE(log.Reports()[0].find(" already in vehicle "), std::string::npos) << log.Reports()[0];
  EXPECT_EQ(Run("vehicle w1 == car2"), "true");
  EXPECT_EQ(Run("truck1 emptyPositions \"cargo\""), "2");
}

// The wanted seat truncated; one beyond the seats refused; a taken wanted seat gives way to the
// first free unlocked one; -1 takes any. Every cargo soldier is assigned a cargo seat.
TEST_F(CrewCommands, MoveInCargoSeats) {
  Run("s1 moveInCargo [tank, 2.9]");
  EXPECT_EQ(tank_->FindCargoSeat(Soldier("s1")), 2);
  EXPECT_EQ(Brain("s1")->GetPlanningState(), AIBrain::kPlanCargo);
  Run("s2 moveInCargo [tank, 40]");
  EXPECT_EQ(Run("vehicle s2 == s2"), "true");
  Run("tank lockCargo [0, true]");
  Run("s2 moveInCargo [tank, 2]");
  EXPECT_EQ(tank_->FindCargoSeat(Soldier("s2")), 1);
  Run("s3 moveInCargo [tank, -1]");
  EXPECT_EQ(tank_->FindCargoSeat(Soldier("s3")), 3);
  Run("w1 moveInCargo tank");
  EXPECT_EQ(Run("vehicle w1 == w1"), "true");
  Expect({{"tank emptyPositions \"cargo\"", "1"},
          {"count assignedCargo tank", "3"},
          {"assignedVehicleRole s2", "[\"Cargo\"]"},
          {"w1 moveInCargo [tank]", "error 22"},
          {"w1 moveInCargo [tank, 1, 2]", "error 22"},
          {"w1 moveInCargo [1, 2]", "error 20"},
          {"w1 moveInCargo [tank, \"1\"]", "error 20"}});
}

// A dead soldier's seat is taken last.
TEST_F(CrewCommands, MoveInCargoTakesADeadSoldiersSeatLast) {
  Run("s1 moveInCargo [tank, 0]; s2 moveInCargo [tank, 1]; s3 moveInCargo [tank, 2]");
  Run("s2 setDamage 1; tank lockCargo [3, true]");
  Run("w1 moveInCargo [tank, 0]");
  EXPECT_EQ(tank_->FindCargoSeat(Soldier("w1")), 1);
}

// The turrets by their paths: the gunner's [0], the commander's below it [0, 0]; numbers are
// rounded, halves to the even neighbour.
TEST_F(CrewCommands, TurretSeatsByPath) {
  Run("s1 moveInGunner tank");
  Run("w1 moveInTurret [tank, [0, 0]]");
  Expect({{"gunner tank == s1", "true"},
          {"commander tank == w1", "true"},
          {"tank turretUnit [0.5] == s1", "true"},
          {"tank turretUnit [0, 0.4] == w1", "true"},
          {"isNull (tank turretUnit [1.5])", "true"},
          {"assignedGunner tank == s1", "true"},
          {"assignedCommander tank == w1", "true"},
          {"assignedVehicleRole s1", "[\"Turret\",[0]]"},
          {"assignedVehicleRole w1", "[\"Turret\",[0,0]]"},
          {"tank emptyPositions \"commander\"", "0"},
          {"s2 moveInTurret [tank]", "error 22"},
          {"s2 moveInTurret [tank, 0]", "error 20"}});
  EXPECT_EQ(Objects("crew tank"), Of({"s1", "w1"}));
  // A seat taken by a living soldier is refused.
  Run("s2 moveInCommander tank");
  EXPECT_EQ(Run("vehicle s2 == s2"), "true");
}

// Assignments move nobody: a new seat replaces the old one, in another vehicle too; the unit
// displaced from a seat loses his vehicle; unassignVehicle and leaveVehicle give them up.
TEST_F(CrewCommands, AssignmentsAndTheirRoles) {
  Run("w1 assignAsCargo truck1");
  Expect({{"assignedVehicle w1 == truck1", "true"},
          {"assignedVehicleRole w1", "[\"Cargo\"]"},
          {"vehicle w1 == w1", "true"}});
  EXPECT_EQ(Objects("assignedCargo truck1"), Of({"w1"}));
  Run("w1 assignAsGunner tank");
  Expect({{"assignedCargo truck1", "[]"}, {"assignedVehicleRole w1", "[\"Turret\",[0]]"}});
  Run("s1 assignAsGunner tank");
  Expect({{"assignedGunner tank == s1", "true"}, {"isNull assignedVehicle w1", "true"}});
  Run("s2 assignAsCommander tank; s3 assignAsDriver tank; w1 assignAsCargo tank");
  Expect({{"assignedCommander tank == s2", "true"},
          {"assignedDriver tank == s3", "true"}});
  EXPECT_EQ(Objects("assignedCargo tank"), Of({"w1"}));
  Run("unassignVehicle s3");
  Expect({{"isNull assignedDriver tank", "true"},
          {"isNull assignedVehicle s3", "true"},
          {"assignedVehicleRole s3", "[]"}});
  Run("(group w1) leaveVehicle tank");
  Expect({{"isNull assignedGunner tank", "true"}, {"assignedCargo tank", "[]"}, {"isNull assignedVehicle s2", "true"}});
  // Assigned to a vehicle without a seat in it: [] with a log line.
  Brain("w1")->SetVehicleAssigned(tank_);
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(Run("assignedVehicleRole w1"), "[]");
  ASSERT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(log.Logs()[0], "Unit not found in assigned vehicle.");
}

// The vehicle's lock state, the driver's seat, the cargo seats and the turrets.
TEST_F(CrewCommands, Locks) {
  auto* car = dynamic_cast<Transport*>(Named("car2"));
  Run("car2 lock false");
  EXPECT_EQ(car->lock, Transport::kLockDefault);
  EXPECT_EQ(Run("locked car2"), "false");
  Run("car2 lock true");
  EXPECT_EQ(Run("locked car2"), "true");
  Run("car2 setVehicleLock \"unlocked\"");
  EXPECT_EQ(car->lock, Transport::kUnlocked);
  EXPECT_EQ(Run("locked car2"), "false");
  Run("car2 setVehicleLock \"locked\"");
  EXPECT_EQ(car->lock, Transport::kLocked);
  Run("car2 setVehicleLock \"open\"");
  EXPECT_EQ(car->lock, Transport::kLocked);

  Run("car2 lockDriver true");
  EXPECT_EQ(Run("lockedDriver car2"), "true");
  Run("w1 moveInDriver car2");
  EXPECT_EQ(Run("isNull driver car2"), "true");
  Run("car2 lockDriver false");
  EXPECT_EQ(Run("lockedDriver car2"), "false");

  Run("tank lockCargo true");
  Expect({{"tank lockedCargo 3", "true"}, {"tank lockedCargo -1", "false"}, {"tank lockedCargo 4", "false"}});
  Run("w1 moveInCargo tank");
  EXPECT_EQ(Run("vehicle w1 == w1"), "true");
  Run("tank lockCargo false; tank lockCargo [1.4, true]");
  Expect({{"tank lockedCargo 1", "true"},
          {"tank lockedCargo 0", "false"},
          {"tank lockCargo [-1, true]", "<null>"},
          {"tank lockCargo [9, 1]", "<null>"},
          {"tank lockCargo [1]", "error 22"},
          {"tank lockCargo [\"1\", true]", "error 20"},
          {"tank lockCargo [1, 1]", "error 20"}});

  Run("tank lockTurret [[0, 0], true]");
  Expect({{"tank lockedTurret [0, 0]", "true"},
          {"tank lockedTurret [0]", "false"},
          {"tank lockedTurret []", "false"},
          {"tank lockTurret [[0]]", "error 22"},
          {"tank lockTurret [[0], 1]", "error 20"},
          {"tank lockTurret [0, true]", "error 20"}});
  Run("w1 moveInCommander tank");
  EXPECT_EQ(Run("isNull commander tank"), "true");
}

// A vehicle kept on another machine: its owner is asked with the seat's code and the seat
// found; the soldier is assigned at once. A soldier kept elsewhere is not moved.
TEST_F(CrewCommands, AVehicleKeptElsewhereIsAskedOfItsOwner) {
  GetInAskingSession asking;
  SetNetworkManager(&asking);
  tank_->SetLocal(false);
  Run("w1 moveInDriver tank; s1 moveInCargo [tank, 2]; s2 moveInTurret [tank, [0, 0]]");
  SetNetworkManager(&session_);
  tank_->SetLocal(true);
  ASSERT_EQ(asking.asks.size(), 3u);
  EXPECT_EQ(asking.asks[0].position, 2);
  EXPECT_EQ(asking.asks[0].cargo, -1);
  EXPECT_EQ(asking.asks[0].turret, nullptr);
  EXPECT_EQ(asking.asks[1].position, 4);
  EXPECT_EQ(asking.asks[1].cargo, 2);
  EXPECT_EQ(asking.asks[2].position, 5);
  EXPECT_EQ(asking.asks[2].turret, tank_->CommanderTurret());
  EXPECT_EQ(asking.asks[2].soldier, Soldier("s2"));
  Expect({{"isNull driver tank", "true"}, {"assignedDriver tank == w1", "true"}, {"vehicle w1 == w1", "true"}});

  Soldier("s3")->SetLocal(false);
  Run("s3 moveInDriver car2");
  Soldier("s3")->SetLocal(true);
  EXPECT_EQ(Run("isNull driver car2"), "true");
}

// Out again; then the airports: an index the world lacks is the unknown side, and setting one
// changes nothing.
TEST_F(CrewCommands, MoveOutAndAirportSides) {
  Run("w1 moveInCargo truck1");
  EXPECT_EQ(Run("vehicle w1 == truck1"), "true");
  Run("moveOut w1");
  EXPECT_EQ(Run("vehicle w1 == w1"), "true");
  EXPECT_EQ(Run("truck1 emptyPositions \"cargo\""), "2");
  Run("99 setAirportSide west");
  EXPECT_EQ(Run("airportSide 99 == sideUnknown"), "true");
  EXPECT_EQ(Run("airportSide -1 == sideUnknown"), "true");
}

// The camera on the soldier goes into the vehicle with him; one on another object stays.
TEST_F(CrewCommands, TheCameraOnTheSoldierGoesInWithHim) {
  world_->SwitchCameraTo(Named("s1"), world_->GetCameraType(), false);
  Run("w1 moveInCargo truck1");
  EXPECT_EQ(world_->GetCameraObject(), Named("s1"));
  Run("s1 moveInGunner tank");
  EXPECT_EQ(world_->GetCameraObject(), tank_);
}

// A save and its load keep who sits where, the assignments and the locks.
TEST_F(CrewCommands, ASaveAndItsLoadKeepTheSeats) {
  Run("w1 moveInDriver tank; s1 moveInCargo [tank, 2]; s2 moveInCommander tank; tank lockDriver true; "
      "tank lockCargo [0, true]; tank setVehicleLock \"UNLOCKED\"");
  const std::string path = dir_.Str() + "/crew.fps";
  ASSERT_TRUE(world_->Save(path.c_str()));
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  auto* tank = dynamic_cast<Transport*>(Named("tank"));
  ASSERT_NE(tank, nullptr);
  EXPECT_NE(tank, tank_);
  EXPECT_EQ(tank->FindCargoSeat(Soldier("s1")), 2);
  EXPECT_EQ(tank->lock, Transport::kUnlocked);
  Expect({{"driver tank == w1", "true"},
          {"commander tank == s2", "true"},
          {"vehicle s1 == tank", "true"},
          {"assignedDriver tank == w1", "true"},
          {"assignedVehicleRole s1", "[\"Cargo\"]"},
          {"assignedVehicleRole s2", "[\"Turret\",[0,0]]"},
          {"lockedDriver tank", "true"},
          {"tank lockedCargo 0", "true"},
          {"tank lockedCargo 1", "false"}});
}

}  // namespace
}  // namespace object_commands_test
