// The creation commands on the sample island, seeded: where createVehicle puts a car (markers,
// radius, CAN_COLLIDE, FLY, the kept height of the array form), what createVehicleLocal leaves
// out, and how both forms of createUnit bring a soldier into a group.

#include <cmath>

#include "script_commands/game_data_group.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

using CreationCommands = ObjectCommandsTest;

Entity* ObjectOf(const GameValue& v) { return dynamic_cast<Entity*>(GetObjectFromValue(v)); }

int GroupUnits(const AIGroup* group) {
  int n = 0;
  for (int i = 0; group && i < group->UnitSlotCount(); i++) n += group->GetUnit(i) ? 1 : 0;
  return n;
}

// CAN_COLLIDE puts the car exactly at x and y, even on top of the other car; the array form
// keeps the height above the surface, the STRING form stands it on the ground.
TEST_F(CreationCommands, CanCollideKeepsTheSpotAndTheArrayFormKeepsTheHeight) {
  const Vector3 other = Named("car2")->Position();
  const std::string at = "[" + std::to_string(other.x) + ", " + std::to_string(other.z);
  Entity* car = ObjectOf(Value("createVehicle [\"SampleCar\", " + at + ", 5], [], 0, \"CAN_COLLIDE\"]"));
  ASSERT_NE(car, nullptr) << GGameState().GetLastErrorText().CStr();
  EXPECT_NEAR(car->Position().x, other.x, 1e-3f);
  EXPECT_NEAR(car->Position().z, other.z, 1e-3f);
  Name("made", car);
  EXPECT_NEAR(Numbers("getPos made")[2], 5.0f, 0.05f);
  Entity* plain = ObjectOf(Value("\"SampleCar\" createVehicle [1700, 2400, 5]"));
  ASSERT_NE(plain, nullptr);
  Name("plain", plain);
  EXPECT_NEAR(Numbers("getPos plain")[2], 0.0f, 0.05f);
}

// Radius 0 with no markers keeps x and y for the free-spot search: on open ground they stay.
TEST_F(CreationCommands, NoMarkersAndRadiusZeroKeepTheGivenSpot) {
  Entity* car = ObjectOf(Value("createVehicle [\"SampleCar\", [1700, 2400], [], 0, \"NONE\"]"));
  ASSERT_NE(car, nullptr);
  EXPECT_NEAR(car->Position().x, 1700.0f, 25.0f);
  EXPECT_NEAR(car->Position().z, 2400.0f, 25.0f);
}

// Two markers: the given position stays only when both draws miss (1 in 9), the second draw
// decides whenever it picks a marker (4 in 9 for each marker).
TEST_F(CreationCommands, TwoMarkersKeepTheGivenPositionOnlyWhenBothDrawsMiss) {
  int a = 0, b = 0, given = 0;
  for (int i = 0; i < 60; i++) {
    Entity* car = ObjectOf(Value("createVehicle [\"SampleCar\", [1540, 2170], [\"m_a\", \"M_B\"], 0, \"CAN_COLLIDE\"]"));
    ASSERT_NE(car, nullptr);
    const Vector3 p = car->Position();
    if (std::fabs(p.x - 1500.0f) < 1e-3f && std::fabs(p.z - 2100.0f) < 1e-3f) a++;
    if (std::fabs(p.x - 1700.0f) < 1e-3f && std::fabs(p.z - 2300.0f) < 1e-3f) b++;
    if (std::fabs(p.x - 1540.0f) < 1e-3f && std::fabs(p.z - 2170.0f) < 1e-3f) given++;
    car->SetDelete();
  }
  EXPECT_EQ(a + b + given, 60);
  EXPECT_GT(a, 15);
  EXPECT_GT(b, 15);
  EXPECT_GT(given, 0);
  EXPECT_LT(given, 16);
}

// A number among the markers is a TYPE error and nothing is made; a wrong count a DIM error.
TEST_F(CreationCommands, MalformedArraysMakeNothing) {
  world_->GetMissionNamespace()->VarSet("g1", CreateGameGroup(dynamic_cast<Person*>(Named("w1"))->GetBrain()->GetGroup()),
                                        false);
  const int vehicles = world_->GetVehicles().Size();
  EXPECT_EQ(Run("createVehicle [\"SampleCar\", [1540, 2170], [\"m_a\", 5], 0, \"NONE\"]"), "error 20");
  EXPECT_EQ(Run("createVehicle [\"SampleCar\", [1540, 2170], [], 0]"), "error 22");
  EXPECT_EQ(Run("g1 createUnit [\"SampleSoldier\", [1540, 2170], [], 0]"), "error 22");
  EXPECT_EQ(Run("\"SampleSoldier\" createUnit [[1540, 2170]]"), "error 22");
  EXPECT_EQ(world_->GetVehicles().Size(), vehicles);
}

// FLY starts the helicopter in the air; the car stays on the ground.
TEST_F(CreationCommands, FlyStartsTheHelicopterAtItsFlyingHeightAndLeavesTheCarOnTheGround) {
  Entity* heli = ObjectOf(Value("createVehicle [\"SampleHelicopter\", [1700, 2400], [], 0, \"FLY\"]"));
  ASSERT_NE(heli, nullptr);
  Name("heli", heli);
  EXPECT_GT(Numbers("getPos heli")[2], 20.0f);
  Entity* car = ObjectOf(Value("createVehicle [\"SampleCar\", [1750, 2400, 7], [], 0, \"FLY\"]"));
  ASSERT_NE(car, nullptr);
  Name("flown", car);
  EXPECT_NEAR(Numbers("getPos flown")[2], 7.0f, 0.05f) << "the kept height, no flight";
}

// The local form announces nothing but the car still gets its VehiclesMap id.
TEST_F(CreationCommands, CreateVehicleLocalAnnouncesNothingButTakesAVehiclesMapId) {
  const int ids = GAIModuleTables().vehiclesMap.Size();
  Entity* car = ObjectOf(Value("\"SampleCar\" createVehicleLocal [1700, 2400]"));
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(session_.created, 0);
  ASSERT_EQ(GAIModuleTables().vehiclesMap.Size(), ids + 1);
  EXPECT_EQ(GAIModuleTables().vehiclesMap[ids].GetLink(), car);
}

// A soldier joins the group in both forms; a car class in the GROUP form gives objNull and the
// car made for it is deleted; a rank that is no rank name makes a private.
TEST_F(CreationCommands, CreateUnitBringsSoldiersIntoTheGroup) {
  auto* w1 = dynamic_cast<Person*>(Named("w1"));
  ASSERT_NE(w1, nullptr);
  AIGroup* group = w1->GetBrain()->GetGroup();
  ASSERT_NE(group, nullptr);
  const int before = GroupUnits(group);
  world_->GetMissionNamespace()->VarSet("g1", CreateGameGroup(group), false);
  Entity* soldier = ObjectOf(Value("g1 createUnit [\"SampleSoldier\", getPos w1, [], 5, \"FORM\"]"));
  auto* person = dynamic_cast<Person*>(soldier);
  ASSERT_NE(person, nullptr);
  ASSERT_NE(person->GetBrain(), nullptr);
  EXPECT_EQ(person->GetBrain()->GetGroup(), group);
  EXPECT_EQ(GroupUnits(group), before + 1);

  const int vehicles = world_->GetVehicles().Size();
  EXPECT_EQ(Run("isNull (g1 createUnit [\"SampleCar\", getPos w1, [], 0, \"NONE\"])"), "true");
  int deleted = 0;
  world_->GetVehicles().ForEach([&](Entity* e) { deleted += e->IsDeleted() ? 1 : 0; });
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(world_->GetVehicles().Size(), vehicles + 1);

  ASSERT_EQ(Run("\"SampleSoldier\" createUnit [getPos w1, g1, \"newGuy = this\", 0.7, \"GENERAL_X\"]"),
            "<null>");
  auto* guy = dynamic_cast<Person*>(Named("newguy"));
  ASSERT_NE(guy, nullptr) << "the init statement ran with this the soldier";
  EXPECT_EQ(guy->GetInfo().rank, 0);
  EXPECT_EQ(guy->GetBrain()->GetGroup(), group);
  EXPECT_NEAR(guy->GetBrain()->GetSkill(), 0.7f, 1e-6f);
  EXPECT_EQ(GroupUnits(group), before + 2);
  ASSERT_EQ(Run("\"SampleSoldier\" createUnit [getPos w1, g1, \"corporal = this\", 0.5, \"CORPORAL\"]"),
            "<null>");
  auto* corporal = dynamic_cast<Person*>(Named("corporal"));
  ASSERT_NE(corporal, nullptr);
  EXPECT_EQ(corporal->GetInfo().rank, 1);
}

// CARGO seats the new soldier in the cargo of the group's vehicle that its unit commands.
TEST_F(CreationCommands, CargoSeatsTheSoldierInTheGroupsVehicle) {
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  ASSERT_NE(truck, nullptr);
  ASSERT_NE(truck->GetDriver(), nullptr);
  AIGroup* group = dynamic_cast<Person*>(truck->GetDriver())->GetBrain()->GetGroup();
  ASSERT_NE(group, nullptr);
  world_->GetMissionNamespace()->VarSet("g2", CreateGameGroup(group), false);
  auto* soldier = dynamic_cast<Person*>(ObjectOf(Value("g2 createUnit [\"SampleSoldier\", [1600, 2300], [], 0, \"CARGO\"]")));
  ASSERT_NE(soldier, nullptr);
  EXPECT_GE(truck->FindCargoSeat(soldier), 0);
  EXPECT_EQ(soldier->GetBrain()->GetGroup(), group);
}

}  // namespace
}  // namespace object_commands_test
