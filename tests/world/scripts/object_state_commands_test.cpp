// The object state, attribute, orientation, identity and event handler commands on the sample
// island's object mission, run in a dedicated server's frames: damage and hit zones, fuel and
// supplies, types, skill, rank and captives, headings and vectors, mission ids, hiding and
// attachment, and the handler lists with their indices.

#include <string>

#include "core/math/vector3.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "entity/entity.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "world/frame/world_frame_state.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

class ObjectStateCommands : public ObjectCommandsTest {
protected:
  float Number(const std::string& text) { return Value(text).GetScalar(); }
  std::string Str(const std::string& text) { return Value(text).GetString().CStr(); }
  // A plain object of no class (as a tree of the world file is), named "tree".
  Object* Tree() {
    tree_ = new Object();
    Name("tree", tree_.GetRef());
    return tree_.GetRef();
  }
  Ref<Object> tree_;
};

// What nothing, a building and a tree answer.
TEST_F(ObjectStateCommands, NullBuildingAndTreeGiveTheirDefaults) {
  Tree();
  Value("house = createVehicle [\"SampleHouse\", [1700, 2300], [], 0, \"CAN_COLLIDE\"]");
  ASSERT_NE(dynamic_cast<EntityAI*>(Named("house")), nullptr);
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"alive objNull", "false"},  {"damage objNull", "0"},        {"getDammage objNull", "0"},
      {"handsHit objNull", "1"},   {"canStand objNull", "false"},  {"fuel house", "1"},
      {"fuel tree", "0"},          {"fuel objNull", "0"},          {"isEngineOn objNull", "false"},
      {"isEngineOn w1", "true"},   {"typeOf objNull", "\"\""},         {"typeOf tree", "\"\""},
      {"typeOf car1", "\"SampleCar\""}, {"lifeState tree", "\"\""},        {"velocity tree", "[0,0,0]"},
      {"speed tree", "0"},         {"vectorDir objNull", "[0,0,0]"}, {"getDir objNull", "0"},
      {"rankId tree", "\"\""},         {"rating tree", "0"},           {"vehicleVarName tree", "\"\""},
      {"alive w1", "true"},        {"handsHit w1", "0"},           {"canStand w1", "true"},
      {"lifeState w1", "\"ALIVE\""},   {"local w1", "true"},           {"local objNull", "false"},
      {"simulationEnabled objNull", "true"}, {"simulationEnabled tree", "true"}, {"simulationEnabled w1", "true"},
      {"canFire objNull", "false"},  {"canFire tree", "false"},      {"canFire car2", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
}

// The fuel is a share of the tank: set from 30 of 100 to a half, then beyond either end.
TEST_F(ObjectStateCommands, SetFuelFillsToTheShareWithinTheTank) {
  auto* truck = dynamic_cast<Transport*>(Named("truck1"));
  ASSERT_NE(truck, nullptr);
  ASSERT_EQ(truck->GetFuelCapacity(), 100.0f);
  Run("truck1 setFuel 0.3");
  EXPECT_FLOAT_EQ(truck->GetFuel(), 30.0f);
  Run("truck1 setFuel 0.5");
  EXPECT_FLOAT_EQ(truck->GetFuel(), 50.0f);
  EXPECT_FLOAT_EQ(Number("fuel truck1"), 0.5f);
  Run("truck1 setFuel 2");
  EXPECT_FLOAT_EQ(truck->GetFuel(), 100.0f);
  Run("truck1 setFuel -1");
  EXPECT_FLOAT_EQ(truck->GetFuel(), 0.0f);
  // A dead vehicle keeps what it has.
  Run("truck1 setDamage 1; truck1 setFuel 1");
  EXPECT_FLOAT_EQ(truck->GetFuel(), 0.0f);
}

// A fuel truck's supply takes the share of its type's most; a car without a supply ignores it.
TEST_F(ObjectStateCommands, CargoSettersScaleTheTypesMaximum) {
  Value("fueler = createVehicle [\"SampleFuelTruck\", [1700, 2300], [], 0, \"CAN_COLLIDE\"]");
  auto* fueler = dynamic_cast<EntityAI*>(Named("fueler"));
  ASSERT_NE(fueler, nullptr);
  ASSERT_NE(fueler->GetSupply(), nullptr);
  Run("fueler setFuelCargo 0.25");
  EXPECT_FLOAT_EQ(fueler->GetFuelCargo(), 750.0f);
  Run("car2 setFuelCargo 0.25; car2 setAmmoCargo 1");
  EXPECT_EQ(Run("alive car2"), "true");
}

// Destroyed at 1 and revived at 0; armour keeps a vehicle short of destruction.
TEST_F(ObjectStateCommands, DamageArmourAndRevival) {
  EXPECT_EQ(Run("canMove car2"), "true");
  EXPECT_EQ(Run("canMove w1"), "true");
  EXPECT_EQ(Run("canMove objNull"), "false");
  Run("car2 setDamage 1");
  EXPECT_EQ(Run("alive car2"), "false");
  EXPECT_EQ(Run("canMove car2"), "false");
  Run("car2 setDamage 0");
  EXPECT_EQ(Run("alive car2"), "true");
  Run("car2 setVehicleArmor 0");
  EXPECT_FLOAT_EQ(Number("damage car2"), 0.97f);
  EXPECT_EQ(Run("alive car2"), "true");
  Run("car2 setVehicleArmor 1");
  EXPECT_FLOAT_EQ(Number("damage car2"), 0.0f);
}

// A hit zone by its selection in the hit-points level (a soldier of the test model that has one,
// with "head" and "body"): stored at most 1; an unknown selection changes nothing; a malformed
// array is an error. The sample soldier's own model has no such level: nothing changes there.
TEST_F(ObjectStateCommands, SetHitStoresTheZonesDamage) {
  const std::string model = std::string(VIEWER_EDITABLE_DIR) + "/soldier_hitpoints.t3d";
  Ref<Entity> soldier(world_->CreateVehicleWithID("SampleSoldier", model.c_str(), 0));
  ASSERT_NE(soldier.GetRef(), nullptr);
  ASSERT_GT(soldier->GetShape()->FindHitpoints(), 0);
  Name("hs", soldier.GetRef());
  const int body = soldier->GetEntityType()->FindHitPointIndex("HitBody");
  const int head = soldier->GetEntityType()->FindHitPointIndex("HitHead");
  ASSERT_GE(body, 0);
  Run("hs setHit [\"body\", 2]");
  EXPECT_FLOAT_EQ(soldier->GetHitDamageRaw(body), 1.0f);
  EXPECT_FLOAT_EQ(soldier->GetHitDamageRaw(head), 0.0f);
  Run("hs setHit [\"body\", -0.5]");
  EXPECT_FLOAT_EQ(soldier->GetHitDamageRaw(body), -0.5f);
  {
    test_support::RecordingFrameFunctions log;
    EXPECT_EQ(Run("hs setHit [\"unknown\", 1]"), "<null>");
    EXPECT_TRUE(log.Logs().empty());
  }
  EXPECT_EQ(Run("hs setHit [\"body\", 1, 2]"), "error 22");
  EXPECT_EQ(Run("hs setHit [1, 1]"), "error 20");
  EXPECT_EQ(Run("hs setHit [\"body\", \"1\"]"), "error 20");
  EXPECT_FLOAT_EQ(soldier->GetHitDamageRaw(body), -0.5f);
  Run("w1 setHit [\"hands\", 1]");
  EXPECT_EQ(Run("handsHit w1"), "0");
}

// The hands and legs of a soldier as his hit zones report them.
TEST_F(ObjectStateCommands, HandsAndLegs) {
  auto* soldier = dynamic_cast<EntityAI*>(Named("w1"));
  ASSERT_NE(soldier, nullptr);
  const int hands = soldier->GetEntityType()->FindHitPointIndex("HitHands");
  const int legs = soldier->GetEntityType()->FindHitPointIndex("HitLegs");
  ASSERT_GE(hands, 0);
  ASSERT_GE(legs, 0);
  soldier->SetHit(nullptr, hands, 1.0f, false);
  EXPECT_EQ(Run("handsHit w1"), "1");
  EXPECT_EQ(Run("canStand w1"), "true");
  soldier->SetHit(nullptr, legs, 1.0f, false);
  EXPECT_EQ(Run("canStand w1"), "false");
  EXPECT_EQ(Run("handsHit car2"), "1");
}

TEST_F(ObjectStateCommands, TypeQueries) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"car1 isKindOf \"SampleCar\"", "true"},   {"car1 isKindOf \"car\"", "true"},
      {"car1 isKindOf \"Man\"", "false"},        {"\"SampleCar\" isKindOf \"SampleCar\"", "true"},
      {"\"SampleFuelTruck\" isKindOf \"SampleTruck\"", "true"}, {"\"SampleTruck\" isKindOf \"SampleFuelTruck\"", "false"},
      {"\"NoSuchClass\" isKindOf \"NoSuchClass\"", "false"}, {"\"\" countType [car1, car2]", "0"},
      {"\"SampleCar\" countType [car1, car2, truck1, 5, objNull]", "2"}, {"\"Car\" countType [car1, car2, truck1]", "3"},
      {"sizeOf \"NoSuchClass\"", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
  EXPECT_GT(Number("sizeOf \"SampleCar\""), 1.0f);
}

// Unconscious only from alive, back only from unconscious.
TEST_F(ObjectStateCommands, UnconsciousAndBack) {
  Run("w1 setUnconscious false");
  EXPECT_EQ(Str("lifeState w1"), "ALIVE");
  Run("w1 setUnconscious true");
  EXPECT_EQ(Str("lifeState w1"), "UNCONSCIOUS");
  Run("w1 setUnconscious false");
  EXPECT_EQ(Str("lifeState w1"), "ALIVE");
  AIBrain* brain = dynamic_cast<EntityAI*>(Named("w1"))->EffectiveCommanderBrain();
  brain->SetLifeState(AIBrain::kLifeAsleep);
  Run("w1 setUnconscious true");
  EXPECT_EQ(Str("lifeState w1"), "ASLEEP");
}

TEST_F(ObjectStateCommands, ScudStateOfACar) {
  auto* car = dynamic_cast<Car*>(Named("car2"));
  ASSERT_NE(car, nullptr);
  auto* state = dynamic_cast<CarVisualState*>(&car->CurrentState());
  ASSERT_NE(state, nullptr);
  state->scudState = 2.5f;
  EXPECT_EQ(Run("scudState car2"), "2.5");
  EXPECT_EQ(Run("scudState w1"), "0");
  EXPECT_EQ(Run("scudState objNull"), "0");
}

TEST_F(ObjectStateCommands, SimulationOffAndOn) {
  Run("car2 enableSimulation false");
  EXPECT_TRUE(Named("car2")->IsEditorSimulationDisabled());
  EXPECT_EQ(Run("simulationEnabled car2"), "false");
  Run("car2 enableSimulation true");
  EXPECT_EQ(Run("simulationEnabled car2"), "true");
}

// The unconscious leader comes to and leads his group again.
TEST_F(ObjectStateCommands, ComingToRestoresTheUnconsciousLeader) {
  Value("g = createGroup west; a = g createUnit [\"SampleSoldier\", [1600, 2400], [], 0, \"CAN_COLLIDE\"]; "
        "b = g createUnit [\"SampleSoldier\", [1604, 2400], [], 0, \"CAN_COLLIDE\"]");
  AIBrain* a = dynamic_cast<EntityAI*>(Named("a"))->EffectiveCommanderBrain();
  AIBrain* b = dynamic_cast<EntityAI*>(Named("b"))->EffectiveCommanderBrain();
  AIGroup* group = a->GetGroup();
  ASSERT_EQ(group->GetLeader(), a);
  Run("a setUnconscious true");
  group->SetUnconsciousLeader(a);
  group->SelectLeader(b);
  Run("a setUnconscious false");
  EXPECT_EQ(group->GetLeader(), a);
  EXPECT_EQ(group->GetUnconsciousLeader(), nullptr);

  // A healed unit: its vehicle waits for no healer, its group forgets the health it reported.
  auto* body = dynamic_cast<EntityAI*>(Named("b"));
  body->SetAttendance(Named("a"));
  group->SetHealthState(b, 1);
  Run("AISFinishHeal [b, a]");
  EXPECT_EQ(body->GetAttendance(), Named("a"));
  Run("AISFinishHeal [b, a, true]");
  EXPECT_EQ(body->GetAttendance(), nullptr);
  EXPECT_EQ(group->GetHealthState(b), 0);
  group->SetUnconsciousLeader(b);
  Run("AISFinishHeal [b, a, false]");
  EXPECT_EQ(group->GetLeader(), b);
}

TEST_F(ObjectStateCommands, EngineOnAndOff) {
  Run("truck1 setFuel 1; truck1 engineOn true");
  EXPECT_EQ(Run("isEngineOn truck1"), "true");
  Run("truck1 engineOn false");
  EXPECT_EQ(Run("isEngineOn truck1"), "false");
  // No fuel, no start.
  Run("truck1 setFuel 0; truck1 engineOn true");
  EXPECT_EQ(Run("isEngineOn truck1"), "false");
}

// Experience, skill limits, ranks and captives.
TEST_F(ObjectStateCommands, UnitAttributes) {
  Run("w1 setSkill 1.5");
  EXPECT_FLOAT_EQ(Number("skill w1"), 1.0f);
  Run("w1 setSkill -1");
  EXPECT_FLOAT_EQ(Number("skill w1"), 0.0f);
  Run("w1 setUnitAbility 1.5");
  EXPECT_FLOAT_EQ(Number("skill w1"), 1.5f);

  Run("east1 setRank \"colonel\"");
  EXPECT_EQ(Str("rank east1"), "COLONEL");
  EXPECT_FLOAT_EQ(Number("rankId east1"), 6.0f);
  EXPECT_FLOAT_EQ(Number("rating east1"), MinExperienceOfRank(6));
  Run("east1 setRank \"general\"");
  EXPECT_EQ(Str("rank east1"), "PRIVATE");
  EXPECT_FLOAT_EQ(Number("rating east1"), MinExperienceOfRank(0));
  Run("east1 setUnitRank \"UNDEFINED\"");
  EXPECT_EQ(Str("rank east1"), "PRIVATE");
  Run("east1 addRating 250");
  EXPECT_FLOAT_EQ(Number("rating east1"), MinExperienceOfRank(0) + 250.0f);

  Run("east1 setCaptive 2.7");
  EXPECT_EQ(Run("captiveNum east1"), "2");
  EXPECT_EQ(Run("captive east1"), "true");
  Run("east1 setCaptive false");
  EXPECT_EQ(Run("captive east1"), "false");
  Run("east1 setCaptive true");
  EXPECT_EQ(Run("captiveNum east1"), "1");

  // The dead keep their experience, but answer none.
  Run("east1 setDamage 1");
  EXPECT_EQ(Run("rating east1"), "0");
  EXPECT_EQ(Run("skill east1"), "0");
  EXPECT_EQ(Run("captive east1"), "false");
  const auto* person = dynamic_cast<Person*>(Named("east1"));
  ASSERT_NE(person, nullptr);
  EXPECT_FLOAT_EQ(person->GetInfo().experience, MinExperienceOfRank(0) + 250.0f);
}

// An AI unit's row is found by its role; scores are rounded halves to even and summed by side.
TEST_F(ObjectStateCommands, ScoresGoToTheUnitsRow) {
  struct ClearStats {
    ~ClearStats() { GStats().mission.Clear(); }
  } clear;
  auto* person = dynamic_cast<Person*>(Named("east1"));
  ASSERT_NE(person, nullptr);
  AIBrain* brain = person->EffectiveCommanderBrain();
  EXPECT_EQ(Run("score east1"), "0");
  ASSERT_GE(GStats().mission.AddRow(person->GetPersonName(), 0, 1, brain->GetRoleIndex(), true), 0);
  Run("east1 addScore 2.5; east1 addScore 4.5");
  EXPECT_EQ(Run("score east1"), "6");
  EXPECT_EQ(Run("scoreSide east"), "6");
  EXPECT_EQ(Run("scoreSide west"), "0");
  Run("east1 addLiveStats 3");
  EXPECT_EQ(GStats().mission.Rows()[0]->liveStats, 3);
  EXPECT_EQ(Run("score objNull"), "0");
}

TEST_F(ObjectStateCommands, NameOfAnEmptyVehicleWritesWhy) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(Str("name car2"), "Error: No unit");
  EXPECT_GE(log.Logs().size(), 2u);
  EXPECT_EQ(Str("name objNull"), "Error: No vehicle");
}

TEST_F(ObjectStateCommands, HeadingsWrapIntoAFullTurn) {
  struct Case {
    float set;
    float expected;
  };
  const Case cases[] = {{450.0f, 90.0f}, {-90.0f, 270.0f}, {0.0f, 0.0f}, {180.0f, 180.0f}, {725.0f, 5.0f}};
  for (const Case& c : cases) {
    Run("car2 setDir " + std::to_string(c.set));
    EXPECT_NEAR(Number("getDir car2"), c.expected, 1e-3f) << c.set;
    EXPECT_NEAR(Number("direction car2"), c.expected, 1e-3f) << c.set;
    const std::vector<float> up = Numbers("vectorUp car2");
    ASSERT_EQ(up.size(), 3u);
    EXPECT_NEAR(up[2], 1.0f, 1e-6f);
  }
}

// A direction parallel to the up vector changes nothing and is no error; a real pair turns.
TEST_F(ObjectStateCommands, VectorSettersKeepAnUprightFrame) {
  Run("car2 setDir 90");
  EXPECT_EQ(Run("car2 setVectorDirAndUp [[0, 0, 1], [0, 0, 2]]"), "<null>");
  EXPECT_NEAR(Number("getDir car2"), 90.0f, 1e-3f);
  Run("car2 setVectorDirAndUp [[0, -1, 0], [0, 0, 1]]");
  EXPECT_NEAR(Number("getDir car2"), 180.0f, 1e-3f);
  Run("car2 setVectorDir [1, 0, 0]");
  EXPECT_NEAR(Number("getDir car2"), 90.0f, 1e-3f);
  const std::vector<float> up = Numbers("vectorUp car2");
  ASSERT_EQ(up.size(), 3u);
  EXPECT_NEAR(up[2], 1.0f, 1e-5f);
  Run("car2 setVectorUp [0, 1, 0]");
  EXPECT_NEAR(Numbers("vectorUp car2")[1], 1.0f, 1e-5f);
  EXPECT_EQ(Run("car2 setVectorDirAndUp [[0, 1, 0]]"), "error 22");
  EXPECT_EQ(Run("car2 setVectorDir [0, 1]"), "error 22");
}

// Velocity in the world's axes; speed forward in the car's, negative when it reverses.
TEST_F(ObjectStateCommands, VelocityAndSpeed) {
  Run("car2 setDir 90; car2 setVelocity [-5, 0, 0]");
  EXPECT_EQ(Run("velocity car2"), "[-5,0,0]");
  EXPECT_NEAR(Number("speed car2"), -18.0f, 1e-3f);
  Run("car2 setVelocity [0, 10, 0]");
  EXPECT_NEAR(Number("speed car2"), 0.0f, 1e-3f);
  EXPECT_EQ(Run("car2 setVelocity [1, 2]"), "error 22");
}

// Halfway between two states: the position above sea level, the velocity and the heading.
TEST_F(ObjectStateCommands, VelocityTransformationInterpolates) {
  Run("p = getPosASL car2; q = [(p select 0) + 10, p select 1, p select 2]");
  Run("car2 setVelocityTransformation [p, q, [0, 0, 0], [0, 10, 0], [0, 1, 0], [1, 0, 0], [0, 0, 1], [0, 0, 1], 0.5]");
  const std::vector<float> from = Numbers("p");
  const std::vector<float> now = Numbers("getPosASL car2");
  ASSERT_EQ(now.size(), 3u);
  EXPECT_NEAR(now[0], from[0] + 5.0f, 1e-2f);
  EXPECT_NEAR(now[1], from[1], 1e-2f);
  EXPECT_NEAR(now[2], from[2], 1e-2f);
  EXPECT_EQ(Run("velocity car2"), "[0,5,0]");
  EXPECT_NEAR(Number("getDir car2"), 45.0f, 1e-3f);
  // Direction and up parallel: the orientation stays.
  Run("car2 setVelocityTransformation [p, p, [0, 0, 0], [0, 0, 0], [0, 0, 1], [0, 0, 1], [0, 0, 1], [0, 0, 1], 0]");
  EXPECT_NEAR(Number("getDir car2"), 45.0f, 1e-3f);
  EXPECT_EQ(Run("car2 setVelocityTransformation [p, p, p, p, p, p, p, p]"), "error 22");
  EXPECT_EQ(Run("car2 setVelocityTransformation [p, p, p, p, p, p, p, 1, 0]"), "error 20");
}

// A model point to the world and back.
TEST_F(ObjectStateCommands, ModelAndWorldSpace) {
  Run("car2 setDir 90");
  const std::vector<float> pos = Numbers("getPos car2");
  const std::vector<float> ahead = Numbers("car2 modelToWorld [0, 5, 0]");
  ASSERT_EQ(ahead.size(), 3u);
  EXPECT_NEAR(ahead[0], pos[0] + 5.0f, 1e-2f);
  EXPECT_NEAR(ahead[1], pos[1], 1e-2f);
  const std::vector<float> back = Numbers("car2 worldToModel (car2 modelToWorld [1, 5, 0])");
  ASSERT_EQ(back.size(), 3u);
  EXPECT_NEAR(back[0], 1.0f, 1e-2f);
  EXPECT_NEAR(back[1], 5.0f, 1e-2f);
  const std::vector<float> box = Numbers("(boundingBox car2) select 1");
  ASSERT_EQ(box.size(), 3u);
  EXPECT_GT(box[0], 0.0f);
  EXPECT_EQ(Run("boundingBox objNull"), "[[0,0,0],[0,0,0]]");
}

// Named points of the car's memory level, in model space; an unknown name gives zero.
TEST_F(ObjectStateCommands, SelectionPositionReadsTheMemoryLevel) {
  const std::vector<float> left = Numbers("car2 selectionPosition \"light_l\"");
  const std::vector<float> right = Numbers("car2 selectionPosition \"light_r\"");
  ASSERT_EQ(left.size(), 3u);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_NEAR(right[0] - left[0], 1.2f, 1e-4f);
  EXPECT_NEAR(right[1] - left[1], 0.0f, 1e-4f);
  EXPECT_NEAR(right[2] - left[2], 0.0f, 1e-4f);
  const std::vector<float> door = Numbers("car2 selectionPosition \"getin_driver\"");
  ASSERT_EQ(door.size(), 3u);
  EXPECT_NEAR(door[1] - left[1], 0.2f - 2.2f, 1e-4f);
  EXPECT_EQ(Run("car2 selectionPosition \"nothing here\""), "[0,0,0]");
  EXPECT_EQ(Run("objNull selectionPosition \"light_l\""), "[0,0,0]");
}

// setVehicleId grows VehiclesMap to hold the id; ids outside 0 .. 65535 are refused with a line.
TEST_F(ObjectStateCommands, VehicleIdsAndVarNames) {
  AutoArray<SoftLink<Object>>& map = GAIModuleTables().vehiclesMap;
  const int before = map.Size();
  ASSERT_LE(before, 5);
  Run("car2 setVehicleId 5");
  ASSERT_EQ(map.Size(), 6);
  EXPECT_EQ(map[5].GetLink(), Named("car2"));
  test_support::RecordingFrameFunctions log;
  Run("car2 setVehicleId -1");
  Run("car2 setVehicleId 70000");
  EXPECT_EQ(map.Size(), 6);
  EXPECT_EQ(log.Logs().size(), 2u);
  Run("car2 setVehicleVarName \"spare\"");
  EXPECT_EQ(Str("vehicleVarName car2"), "spare");
  GameValue ignored;
  EXPECT_FALSE(world_->GetMissionNamespace()->VarGet("spare", ignored));
}

TEST_F(ObjectStateCommands, HideAndShow) {
  Entity* car = Named("car2");
  Run("car2 hideObject true");
  EXPECT_TRUE(car->IsHidden());
  Run("car2 hideObject false");
  EXPECT_FALSE(car->IsHidden());
  Run("hideObject car2");
  EXPECT_TRUE(car->IsHidden());
  Run("car2 hideObject false; deleteCollection car2");
  EXPECT_TRUE(car->IsHidden());
}

// A crewed car throws its driver out at once; an entity of the world file and the player's
// soldier stay.
TEST_F(ObjectStateCommands, DeleteVehicleEjectsTheCrewAndSparesTheWorldsAndThePlayers) {
  auto* car = dynamic_cast<Transport*>(Named("car1"));
  ASSERT_NE(car, nullptr);
  Entity* driver = car->GetDriver();
  ASSERT_NE(driver, nullptr);
  Run("deleteVehicle car1");
  EXPECT_TRUE(car->IsDeleted());
  EXPECT_EQ(car->GetDriver(), nullptr);
  EXPECT_FALSE(driver->IsDeleted());

  Entity* spare = Named("car2");
  spare->SetKind(KindPrimary);
  Run("deleteVehicle car2");
  EXPECT_FALSE(spare->IsDeleted());
  spare->SetKind(KindEntity);

  auto* soldier = dynamic_cast<EntityAI*>(Named("w1"));
  AIBrain* brain = soldier->EffectiveCommanderBrain();
  ASSERT_NE(brain, nullptr);
  brain->SetPlayer(true);
  Run("deleteVehicle w1");
  EXPECT_FALSE(soldier->IsDeleted());
  EXPECT_EQ(soldier->EffectiveCommanderBrain(), brain);
  brain->SetPlayer(false);
  Run("deleteVehicle east1");
  EXPECT_TRUE(Named("east1")->IsDeleted());
}

// With the target alone the object keeps its place relative to it; with an offset it takes that.
TEST_F(ObjectStateCommands, AttachKeepsTheOffset) {
  Entity* car = Named("car2");
  Entity* truck = Named("truck1");
  const Vector3 offset = truck->GetVisualState()->GetInvTransform().TransformPoint(car->Position());
  Run("car2 attachTo [truck1]");
  EXPECT_EQ(car->GetAttachedTo(), truck);
  EXPECT_NEAR(car->GetAttachedOffset().x, offset.x, 1e-3f);
  EXPECT_NEAR(car->GetAttachedOffset().z, offset.z, 1e-3f);
  Run("detach car2");
  EXPECT_EQ(car->GetAttachedTo(), nullptr);
  Run("car2 attachTo [truck1, [0, -6, 1]]");
  EXPECT_NEAR(car->GetAttachedOffset().z, -6.0f, 1e-6f);
  EXPECT_NEAR(car->GetAttachedOffset().y, 1.0f, 1e-6f);
  EXPECT_EQ(Run("car2 attachTo []"), "error 22");
  EXPECT_EQ(Run("car2 attachTo [truck1, [0, 0, 0], 5]"), "error 20");
}

// The preload handlers go to the world's frame, code as its text; the second setting wins.
TEST_F(ObjectStateCommands, PreloadHandlersReachTheWorld) {
  Run("onPreloadStarted \"started = 1\"; onPreloadStarted \"started = 2\"; onPreloadFinished {finished = 1}");
  EXPECT_STREQ(world_->Frame().onPreloadStarted.CStr(), "started = 2");
  EXPECT_STREQ(world_->Frame().onPreloadFinished.CStr(), "finished = 1");
}

// Indices follow the list: removal moves the later ones down.
TEST_F(ObjectStateCommands, EventHandlerIndices) {
  Tree();
  EXPECT_EQ(Run("w1 addEventHandler [\"killed\", {1}]"), "0");
  EXPECT_EQ(Run("w1 addEventHandler [\"KILLED\", \"2\"]"), "1");
  Run("w1 removeEventHandler [\"Killed\", 0]");
  EXPECT_EQ(Run("w1 addEventHandler [\"Killed\", {3}]"), "1");
  auto* soldier = dynamic_cast<EntityAI*>(Named("w1"));
  EXPECT_EQ(soldier->CallEventHandlersNow(EEKilled, GameValue()).GetText(), RStringCT("3"));
  EXPECT_EQ(Run("tree addEventHandler [\"Killed\", {1}]"), "-1");
  EXPECT_EQ(Run("w1 addEventHandler [\"NoSuchEvent\", {1}]"), "-1");
  EXPECT_EQ(Run("w1 addEventHandler [\"Killed\"]"), "error 22");
  EXPECT_EQ(Run("w1 addEventHandler [\"Killed\", 5]"), "error 20");
  {
    test_support::RecordingFrameFunctions log;
    Run("w1 removeEventHandler [\"Killed\", 5]");
    Run("w1 removeEventHandler [\"Killed\", -1]");
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Logs()[0], "Array index out of range");
  }
  Run("w1 removeAllEventHandlers \"killed\"");
  EXPECT_EQ(Run("w1 addEventHandler [\"Killed\", {1}]"), "0");
  EXPECT_EQ(Run("w1 addMPEventHandler [\"mpkilled\", {1}]"), "0");
  EXPECT_EQ(Run("w1 addMPEventHandler [\"MPHit\", {1}]"), "0");
  Run("w1 removeMPEventHandler [\"MPKilled\", 0]");
  EXPECT_EQ(soldier->GetMPEventHandlers(EntityAI::kMPKilled).Size(), 0);
  Run("w1 removeAllMPEventHandlers \"MPHit\"");
  EXPECT_EQ(soldier->GetMPEventHandlers(EntityAI::kMPHit).Size(), 0);
  EXPECT_EQ(Run("w1 addAction [\"Wave\", \"\"]"), "0");
}

// Respawn settings only in a multiplayer session.
TEST_F(ObjectStateCommands, RespawnVehicleOutsideASessionDoesNothing) {
  auto* car = dynamic_cast<Transport*>(Named("car2"));
  Run("car2 respawnVehicle [10, 2]");
  EXPECT_EQ(car->respawnSide, 4);
  EXPECT_EQ(car->respawnCount, 0);
}

class ObjectStateInSession : public ObjectStateCommands {
protected:
  int MissionMode() const override { return World::kModeMultiplayer; }
};

// Delay and count rounded; a negative or missing delay is the session's.
TEST_F(ObjectStateInSession, RespawnVehicleTakesTheSessionsDelay) {
  auto* car = dynamic_cast<Transport*>(Named("car2"));
  ASSERT_NE(car, nullptr);
  car->respawning = true;
  Run("car2 respawnVehicle [10.4, 2.6]");
  EXPECT_EQ(car->respawnDelay, 10.0f);
  EXPECT_EQ(car->respawnCount, 3);
  EXPECT_FALSE(car->respawning);
  EXPECT_EQ(car->respawnSide, car->GetAIType()->typicalSide);
  session_.respawnDelay = 25.0f;
  Run("car2 respawnVehicle [-1]");
  EXPECT_EQ(car->respawnDelay, 25.0f);
  EXPECT_EQ(car->respawnCount, 0);
  Run("car2 respawnVehicle [3]; car2 respawnVehicle []");
  EXPECT_EQ(car->respawnDelay, 25.0f);
  EXPECT_EQ(Run("car2 respawnVehicle [1, 2, 3]"), "error 22");
  EXPECT_EQ(Run("car2 respawnVehicle [\"1\"]"), "error 20");
}

}  // namespace
}  // namespace object_commands_test
