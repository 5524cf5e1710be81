#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/startup_options.hpp"
#include "core/containers/llink.hpp"
#include "core/files/file_bank.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// Every session call, as "Name:argument".
class RecordingSession : public INetworkManager {
public:
  void AddCenter(AICenter* center) override { Add("AddCenter", std::to_string(center->GetSide())); }
  void CreateAgent(Entity* person) override { Add("CreateAgent", std::to_string(person->GetObjectId().Value())); }
  void SendUnitNetworkValue(int value, AIBrain* unit) override {
    Add("UnitValue", std::to_string(value) + "/" + std::to_string(unit->GetPerson()->GetObjectId().Value()));
  }
  void SendAgentUpdate(Entity* person) override { Add("AgentUpdate", std::to_string(person->GetObjectId().Value())); }
  void RegisterNamedObject(const RStringCT& name, Object*) override { Add("Named", name.CStr()); }
  void Add(const char* name, const std::string& argument) { calls.push_back(std::string(name) + ":" + argument); }
  std::vector<std::string> calls;
};

ArcadeUnitInfo Unit(const char* name, float x, int player = APNonplayable) {
  ArcadeUnitInfo unit;
  unit.position = Vector3(x, 0.0f, 2.0f * x);
  unit.text = name;
  unit.player = player;
  // At its own point: not moved to a place in its leader's formation.
  unit.special = ASpNone;
  return unit;
}

ArcadeGroupInfo Group(int side, std::initializer_list<ArcadeUnitInfo> units) {
  ArcadeGroupInfo group;
  group.side = side;
  for (const ArcadeUnitInfo& u : units) group.units.Add(u);
  return group;
}

// West: a squad of a named player and a playable rifleman; east: one named sentry; a civilian
// group without units, which makes no group.
ArcadeTemplate TwoSides() {
  ArcadeTemplate mission;
  mission.groups.Add(Group(ASideWest, {Unit("lead", 10.0f, APPlayerCommander), Unit("", 12.0f, APPlayableCDG)}));
  mission.groups.Add(Group(ASideCivilian, {}));
  mission.groups.Add(Group(ASideEast, {Unit("sentry", 90.0f)}));
  return mission;
}

Person* PersonOf(AICenter* center, int group, int slot) {
  return dynamic_cast<Person*>(center->GetGroup(group)->GetUnit(slot)->GetPerson());
}

// A matrix that counts its updates and sees every tracked pair at a quarter.
class QuarterSensorList : public SensorList {
public:
  float GetVisibility(const Entity*, const Entity*) const override { return 0.25f; }
  void Update() override { updates++; }
  int updates = 0;
};

class MissionCenters : public InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
  }
  void TearDown() override {
    // Missions made types of the bank from the test's configuration: they and the entities go
    // before the classes they hold.
    world_.reset();
    VehicleTypes().Clear();
    InitTest::TearDown();
  }
  // The sample content's configuration and its mission's template.
  void LoadSampleMission(ArcadeTemplate& mission) {
    MainConfig().Clear();
    ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
    MissionFileSections sections;
    sections.mission = &mission;
    ASSERT_EQ(LoadMissionFile((std::string(SIM_CONTENT_SOURCE_DIR) + "/mpmissions/sample.SampleIsland/mission.sqm").c_str(),
                              sections, true),
              LSOK);
  }
  // The world saved as text at `path`, and that text.
  std::string SaveWorld(const std::string& path) {
    EXPECT_TRUE(world_->Save(path.c_str()));
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    return saved.str();
  }
};

TEST_F(MissionCenters, TheTemplateGivesEachSideItsGroupsUnitsAndNamedVariables) {
  QuarterSensorList* sensors = new QuarterSensorList();
  world_->SetSensorList(sensors);
  world_->SetInGameUI(new AbstractUI());
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, TwoSides()));
  // The matrix is brought up to date before each of the two planning passes with sensor data.
  EXPECT_EQ(sensors->updates, 2);
  AICenter* west = world_->GetCenter(World::kSideWest);
  AICenter* east = world_->GetCenter(World::kSideEast);
  ASSERT_EQ(west->GroupCount(), 1);
  ASSERT_EQ(west->GetGroup(0)->UnitSlotCount(), 2);
  ASSERT_EQ(east->GroupCount(), 1);
  ASSERT_EQ(east->GetGroup(0)->UnitSlotCount(), 1);
  // A single mission has centres only for the sides its template has groups of.
  for (const int side : {World::kSideGuerrila, World::kSideCivilian, World::kSideLogic}) {
    EXPECT_EQ(world_->GetCenter(side), nullptr) << side;
  }

  // The persons stand where the template puts them and are in Vehicles with new ids, the
  // fighting sides in side order (east before west).
  Person* lead = PersonOf(west, 0, 0);
  Person* rifleman = PersonOf(west, 0, 1);
  Person* sentry = PersonOf(east, 0, 0);
  ASSERT_TRUE(lead && rifleman && sentry);
  EXPECT_FLOAT_EQ(lead->Position().x, 10.0f);
  EXPECT_FLOAT_EQ(lead->Position().z, 20.0f);
  EXPECT_EQ(sentry->GetObjectId().Value(), 1);
  EXPECT_EQ(lead->GetObjectId().Value(), 2);
  EXPECT_EQ(rifleman->GetObjectId().Value(), 3);
  for (Person* p : {lead, rifleman, sentry}) {
    EXPECT_TRUE(world_->IsInVehicleList(p));
    EXPECT_EQ(p->GetBrain()->GetGroup()->GetCenter(), p == sentry ? east : west);
  }

  // The unit marked as the player's is the player; the playable one is only playable.
  EXPECT_TRUE(lead->GetBrain()->IsAnyPlayer());
  EXPECT_FALSE(rifleman->GetBrain()->IsAnyPlayer());
  EXPECT_TRUE(rifleman->GetBrain()->IsPlayable());
  EXPECT_EQ(world_->GetRealPlayerPerson(), lead);
  EXPECT_EQ(world_->GetPlayerPerson(), lead);
  // The player's unit carries the camera, and the in-game interface shows it.
  EXPECT_EQ(world_->GetCameraObject(), lead);
  EXPECT_EQ(world_->GetInGameUI()->GetPerson(), lead);

  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("lead", value));
  EXPECT_TRUE(value.GetType() == OBJECT);
  EXPECT_EQ(GetObjectFromValue(value), lead);
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("sentry", value));
  EXPECT_EQ(GetObjectFromValue(value), sentry);
  EXPECT_EQ(flow_.calls, std::vector<std::string>{"RunMissionInitScripts:"});

  // The world's reset lets go of the mission's entities: the interface shows no one.
  world_->ClearAndReset();
  EXPECT_EQ(world_->GetInGameUI()->GetPerson(), nullptr);
}

// Ground rising with x, and a roadway 3 m above it east of x = 50.
class RisingGround : public LandscapeSurface {
public:
  float SurfaceY(float x, float, float*, float*) const override { return 0.5f * x; }
  float RoadSurfaceY(const Vector3& p, float*, float*) const override { return 0.5f * p.x + (p.x > 50 ? 3.0f : 0.0f); }
};

// The template's heights are the editor's: every person stands on the highest walkable surface
// under its point.
// A template waypoint comes into the group whole, not only its position: its type and targets
// (the vehicle's template id, the static object and the house position), its radius, timeouts,
// expressions, text, map setting and effects. The first one's settings hold at once.
TEST_F(MissionCenters, MissionGroupsWaypointsKeepTheirTargetsSettingsAndEffects) {
  GAIModuleTables().Clear();
  ArcadeTemplate mission;
  ArcadeGroupInfo group = Group(ASideWest, {Unit("lead", 10.0f)});
  group.waypoints.Resize(1);
  ArcadeWaypointInfo& w = group.waypoints[0];
  w.position = Vector3(40.0f, 0.0f, 60.0f);
  w.type = ACGETIN;
  w.id = 5;
  w.idObject = 77;
  w.housePos = 2;
  w.completitionRadius = 15.0f;
  w.timeoutMin = 1.0f;
  w.timeoutMid = 2.0f;
  w.timeoutMax = 3.0f;
  w.expCond = "true";
  w.expActiv = "boarded = 1";
  w.description = "board";
  w.showWP = ShowAlways;
  w.combat = CMAware;
  w.speed = SpeedFull;
  w.effects.titleType = TitleText;
  w.effects.title = "Board";
  mission.groups.Add(group);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AIGroup* made = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_EQ(made->WaypointCount(), 2);
  const GroupWaypoint& got = made->GetWaypoint(1);
  EXPECT_FLOAT_EQ(got.position.x, 40.0f);
  EXPECT_FLOAT_EQ(got.position.z, 60.0f);
  EXPECT_EQ(got.type, ACGETIN);
  EXPECT_EQ(got.id, 5);
  EXPECT_EQ(got.idObject, 77);
  EXPECT_EQ(got.housePos, 2);
  EXPECT_FLOAT_EQ(got.completitionRadius, 15.0f);
  EXPECT_FLOAT_EQ(got.timeoutMin, 1.0f);
  EXPECT_FLOAT_EQ(got.timeoutMid, 2.0f);
  EXPECT_FLOAT_EQ(got.timeoutMax, 3.0f);
  EXPECT_STREQ(got.expCond.CStr(), "true");
  EXPECT_STREQ(got.expActiv.CStr(), "boarded = 1");
  EXPECT_STREQ(got.description.CStr(), "board");
  EXPECT_EQ(got.showWP, ShowAlways);
  EXPECT_EQ(got.effects.titleType, TitleText);
  EXPECT_STREQ(got.effects.title.CStr(), "Board");
  EXPECT_EQ(made->GetUnit(0)->GetCombatMode(), CMAware);
  EXPECT_EQ(made->GetMainSubgroup()->GetSpeedMode(), SpeedFull);
  GAIModuleTables().Clear();
}

// Mission start gives each group its waypoints with their synchronisation ids and enters the
// group in the records of those ids (what a SWITCH trigger reads).
TEST_F(MissionCenters, MissionGroupsJoinTheirWaypointsSynchronisations) {
  GAIModuleTables().Clear();
  ArcadeTemplate mission;
  ArcadeGroupInfo group = Group(ASideWest, {Unit("lead", 10.0f)});
  group.waypoints.Resize(3);
  group.waypoints[1].synchronizations.Add(1);
  group.waypoints[2].synchronizations.Add(kMaxSynchronizationId);  // beyond the table's bound
  mission.groups.Add(group);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AICenter* west = world_->GetCenter(World::kSideWest);
  ASSERT_TRUE(west);
  ASSERT_EQ(west->GroupCount(), 1);
  AIGroup* made = west->GetGroup(0);
  // Waypoint 0 is where the group starts; the template's follow.
  ASSERT_EQ(made->WaypointCount(), 4);
  ASSERT_EQ(made->GetWaypoint(2).synchronizations.Size(), 1);
  ASSERT_EQ(GAIModuleTables().synchronized.Size(), 2);
  ASSERT_EQ(GAIModuleTables().synchronized[1].groups.Size(), 1);
  EXPECT_EQ(GAIModuleTables().synchronized[1].groups[0].group.GetLink(), made);
  // The mission goes on at a waypoint it is switched to.
  EXPECT_EQ(made->GetCurrentWaypoint(), 1);
  made->SetCurrentWaypoint(3, false);
  EXPECT_EQ(made->GetCurrentWaypoint(), 3);
  GAIModuleTables().Clear();
}

// The waypoint script commands reach the sample squad's mission: a changed type of the current
// waypoint takes it up again, a switch goes on at the named waypoint, and locks count.
TEST_F(MissionCenters, WaypointCommandsDriveTheGroupsMission) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 3);
  squad->Think(0.007f, 0);
  squad->Think(0.007f, 0);
  ASSERT_STREQ(squad->GetMissionFSM()->GetStateName(), "MoveMove");
  GameState& state = GGameState();
  state.VarSet("h170squad", CreateGameGroup(squad), false, false, world_->GetMissionNamespace());
  auto run = [&](const char* text) { state.Execute(text, EvalOptions(), world_->GetMissionNamespace()); };
  run("[h170squad, 2] setWaypointType \"HOLD\"");
  EXPECT_EQ(squad->GetWaypoint(2).type, ACHOLD);
  EXPECT_STREQ(squad->GetMissionFSM()->GetStateName(), "MoveMove") << "not the current waypoint";
  run("[h170squad, 1] setWaypointType \"SENTRY\"");
  EXPECT_STREQ(squad->GetMissionFSM()->GetStateName(), "Turn");
  run("h170squad setCurrentWaypoint [h170squad, 2]");
  EXPECT_EQ(squad->GetCurrentWaypoint(), 2);
  run("h170squad setCurrentWaypoint [h170squad, 7]");
  EXPECT_EQ(squad->GetCurrentWaypoint(), 2) << "no such waypoint";
  run("h170squad lockWP true; h170squad lockWP true; h170squad lockWP false");
  EXPECT_EQ(squad->GetLocksWP(), 1);
  state.VarSet("h170squad", GameValue(), false, false, world_->GetMissionNamespace());
}

// addWaypoint appends a MOVE waypoint at the point (or inserts it before an index) and answers
// it; a malformed array changes nothing. setWaypointPosition moves one, placed within its
// radius on ground a car can reach.
TEST_F(MissionCenters, AddedWaypointsJoinTheGroupsListWhereTheScriptSaysAndMoveWithinTheirRadius) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  const int count = squad->WaypointCount();
  GameState& state = GGameState();
  GameDataNamespace* ns = world_->GetMissionNamespace();
  state.VarSet("h170squad", CreateGameGroup(squad), false, false, ns);
  auto eval = [&](const char* text) { return state.Evaluate(text, EvalOptions(), ns); };
  auto index = [&](const char* text) {
    const GameValue value = eval(text);
    if (value.GetType() != ARRAY || value.GetArrayConst().Size() != 2) return -2;
    return static_cast<int>(value.GetArrayConst()[1].GetScalar());
  };
  const int nextId = squad->GetNextWaypointIdCounter();
  EXPECT_EQ(index("h170squad addWaypoint [[1500, 1400], 0]"), count);
  ASSERT_EQ(squad->WaypointCount(), count + 1);
  const GroupWaypoint& appended = squad->GetWaypoint(count);
  EXPECT_EQ(appended.type, ACMOVE);
  EXPECT_EQ(appended.showWP, ShowEasy);
  EXPECT_EQ(appended.idWP, nextId);
  EXPECT_FLOAT_EQ(appended.position.x, 1500.0f);
  EXPECT_FLOAT_EQ(appended.position.z, 1400.0f);
  EXPECT_FLOAT_EQ(appended.position.y, GLandscapeSurface().SurfaceY(1500.0f, 1400.0f, nullptr, nullptr));
  EXPECT_EQ(index("h170squad addWaypoint [[1510, 1400], 0, 1]"), 1);
  EXPECT_FLOAT_EQ(squad->GetWaypoint(1).position.x, 1510.0f);
  EXPECT_EQ(index("h170squad addWaypoint [[1520, 1400], 0, -3]"), count + 2) << "a negative index appends";
  EXPECT_EQ(index("grpNull addWaypoint [[1520, 1400], 0]"), -1);
  EXPECT_EQ(index("h170squad addWaypoint [[1520, 1400], \"far\"]"), -1);
  eval("h170squad addWaypoint [[1520, 1400], 0, 1, 2]");
  EXPECT_EQ(squad->WaypointCount(), count + 3) << "a four-element array adds nothing";
  // Numbers that are no place are an error and add nothing; a far-off one is placed without harm.
  EXPECT_LT(index("h170squad addWaypoint [[1e20 * 1e20, 1400], 10]"), 0);
  EXPECT_LT(index("h170squad addWaypoint [[1500, 1400], 1e20 * 1e20]"), 0);
  EXPECT_EQ(squad->WaypointCount(), count + 3);
  EXPECT_EQ(index("h170squad addWaypoint [[1e20, -1e20], 1e20]"), count + 3);
  EXPECT_EQ(index("h170squad addWaypoint [[1500, 1400], 0, 1e20]"), count + 4) << "an index past the end appends";
  EXPECT_EQ(index("h170squad addWaypoint [[1500, 1400], 0, -1e20]"), count + 5);

  eval("[h170squad, 1] setWaypointPosition [[1600, 1450], 30]");
  const GroupWaypoint& moved = squad->GetWaypoint(1);
  EXPECT_LE(std::hypot(moved.position.x - 1600.0f, moved.position.z - 1450.0f), 30.0f + 1e-3f);
  EXPECT_FLOAT_EQ(moved.placement, 30.0f);
  eval("[h170squad, 1] setWaypointPosition [[1600, 1450]]");
  EXPECT_FLOAT_EQ(squad->GetWaypoint(1).placement, 30.0f) << "a malformed array moves nothing";
  state.VarSet("h170squad", GameValue(), false, false, ns);
}

// Two squads of a mission whose first waypoints share a synchronisation: the one at its
// waypoint waits for the other, which is far from its own; once that one is there both go on.
// The first squad's next waypoint holds it while its condition, a mission variable, is false.
TEST_F(MissionCenters, SynchronisedSquadsWaitForEachOtherAndAConditionHoldsTheSquad) {
  GAIModuleTables().Clear();
  ArcadeTemplate mission;
  ArcadeGroupInfo near = Group(ASideWest, {Unit("", 10.0f)});
  ArcadeGroupInfo far = Group(ASideWest, {Unit("", 90.0f)});
  const Vector3 nearAt = near.units[0].position;
  near.waypoints.Resize(2);
  near.waypoints[0].type = ACMOVE;
  near.waypoints[0].position = nearAt;
  near.waypoints[0].synchronizations.Add(0);
  near.waypoints[1].type = ACMOVE;
  near.waypoints[1].position = nearAt;
  near.waypoints[1].expCond = "h170go";
  far.waypoints.Resize(1);
  far.waypoints[0].type = ACMOVE;
  far.waypoints[0].position = Vector3(1500.0f, 0.0f, 1500.0f);
  far.waypoints[0].synchronizations.Add(0);
  mission.groups.Add(near);
  mission.groups.Add(far);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AICenter* west = world_->GetCenter(World::kSideWest);
  ASSERT_EQ(west->GroupCount(), 2);
  AIGroup* first = west->GetGroup(0);
  AIGroup* second = west->GetGroup(1);
  GameDataNamespace* ns = world_->GetMissionNamespace();
  GGameState().VarSet("h170go", GameValue(false), false, false, ns);
  auto think = [&](int times) {
    for (int i = 0; i < times; i++) {
      first->Think(0.007f, 0);
      second->Think(0.007f, 0);
    }
  };
  think(20);
  EXPECT_EQ(first->GetCurrentWaypoint(), 1) << first->GetMissionFSM()->GetStateName();
  EXPECT_STREQ(first->GetMissionFSM()->GetStateName(), "Sync") << "waiting for the far squad";
  EXPECT_EQ(second->GetCurrentWaypoint(), 1);
  // The far squad's waypoint is brought to where it stands: it arrives, and both go on.
  second->Waypoint(1).position = second->GetLeader()->GetPerson()->Position();
  second->OnWaypointChanged(1);
  think(20);
  EXPECT_EQ(first->GetCurrentWaypoint(), 2) << first->GetMissionFSM()->GetStateName();
  EXPECT_NE(std::string(second->GetMissionFSM()->GetStateName()), "Sync");
  // The condition holds the first squad at its second waypoint until the variable is set.
  think(20);
  EXPECT_EQ(first->GetCurrentWaypoint(), 2) << first->GetMissionFSM()->GetStateName();
  GGameState().VarSet("h170go", GameValue(true), false, false, ns);
  think(20);
  EXPECT_GT(first->GetCurrentWaypoint(), 2) << first->GetMissionFSM()->GetStateName();
  GGameState().VarSet("h170go", GameValue(), false, false, ns);
  GAIModuleTables().Clear();
}

TEST_F(MissionCenters, EachGroupsUnitsTakeSlotsAndTheMainSubgroupUnderTheHighestRank) {
  ArcadeTemplate mission;
  ArcadeUnitInfo privateUnit = Unit("private", 10.0f);
  ArcadeUnitInfo sergeant = Unit("sergeant", 12.0f);
  sergeant.rank = 2;
  ArcadeUnitInfo corporal = Unit("corporal", 14.0f);
  corporal.rank = 1;
  mission.groups.Add(Group(ASideWest, {privateUnit, sergeant, corporal}));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_EQ(group->UnitsCount(), 3);
  // The units are ordered by rank and numbered in that order.
  const char* byRank[] = {"sergeant", "corporal", "private"};
  for (int slot = 0; slot < 3; slot++) {
    EXPECT_EQ(group->GetUnit(slot)->GetId(), slot + 1);
    EXPECT_STREQ(group->GetUnit(slot)->GetPerson()->GetVarName().CStr(), byRank[slot]);
  }
  EXPECT_EQ(group->GetLeader(), group->GetUnit(0));
  EXPECT_EQ(group->GetMainSubgroup()->NUnits(), 3);
  EXPECT_EQ(group->GetMainSubgroup()->GetLeader(), group->GetUnit(0));
  EXPECT_TRUE(group->AssertValid());
}

TEST_F(MissionCenters, PersonsStandOnTheHighestSurfaceUnderTheirPoint) {
  const RisingGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  const bool started = world_->InitMission(World::kModeSingle, TwoSides());
  SetLandscapeSurface(previous);
  ASSERT_TRUE(started);
  EXPECT_FLOAT_EQ(PersonOf(world_->GetCenter(World::kSideWest), 0, 0)->Position().y, 5.0f);
  EXPECT_FLOAT_EQ(PersonOf(world_->GetCenter(World::kSideWest), 0, 1)->Position().y, 6.0f);
  EXPECT_FLOAT_EQ(PersonOf(world_->GetCenter(World::kSideEast), 0, 0)->Position().y, 48.0f);  // on the roadway
}

// An item's azimuth turns its person clockwise seen from above: 90 faces east, 180 south.
TEST_F(MissionCenters, PersonsFaceTheirItemsAzimuth) {
  ArcadeTemplate mission;
  ArcadeUnitInfo east = Unit("", 10.0f), south = Unit("", 20.0f);
  east.azimut = 90.0f;
  south.azimut = 180.0f;
  mission.groups.Add(Group(ASideWest, {east, south}));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  const Vector3 first = PersonOf(world_->GetCenter(World::kSideWest), 0, 0)->Orientation().Direction();
  const Vector3 second = PersonOf(world_->GetCenter(World::kSideWest), 0, 1)->Orientation().Direction();
  EXPECT_NEAR(first.x, 1.0f, 1e-5f);
  EXPECT_NEAR(first.z, 0.0f, 1e-5f);
  EXPECT_NEAR(second.x, 0.0f, 1e-5f);
  EXPECT_NEAR(second.z, -1.0f, 1e-5f);
}

TEST_F(MissionCenters, AMultiplayerStartHandsCentresAndNamedObjectsToTheSession) {
  RecordingSession session;
  INetworkManager* previous = SetNetworkManager(&session);
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, TwoSides()));
  SetNetworkManager(previous);
  EXPECT_EQ(session.calls, (std::vector<std::string>{"AddCenter:0", "AddCenter:1", "AddCenter:2", "AddCenter:3",
                                                     "AddCenter:7", "Named:sentry", "Named:lead"}));
  // Players take their slots through the session: nobody is a player yet.
  EXPECT_FALSE(world_->GetCenter(World::kSideWest)->GetUnit(0)->IsAnyPlayer());
  EXPECT_TRUE(world_->GetCenter(World::kSideWest)->GetUnit(0)->IsPlayable());
  EXPECT_EQ(world_->GetRealPlayerPerson(), nullptr);
}

// The sample multiplayer mission as the dedicated server starts it, over the sample data's own
// configuration: its add-ons are all there, so the start reports none missing.
TEST_F(MissionCenters, TheSampleMissionStartsWithItsSquadAndPatrol) {
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0)
      << ::testing::PrintToString(log_.Reports());
  ArcadeTemplate mission;
  MissionFileSections sections;
  sections.mission = &mission;
  log_.Clear();
  ASSERT_EQ(LoadMissionFile((std::string(SIM_CONTENT_SOURCE_DIR) + "/mpmissions/sample.SampleIsland/mission.sqm").c_str(), sections, true), LSOK);
  EXPECT_FALSE(log_.AnyContains("Missing addons detected:")) << ::testing::PrintToString(log_.Reports());
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  AICenter* west = world_->GetCenter(World::kSideWest);
  AICenter* east = world_->GetCenter(World::kSideEast);
  // The squad of five, the tank with its crew of three and the truck with its driver and its
  // two riflemen.
  ASSERT_EQ(west->GroupCount(), 3);
  EXPECT_EQ(west->GetGroup(0)->UnitSlotCount(), 5);
  EXPECT_EQ(west->GetGroup(1)->UnitSlotCount(), 3);
  EXPECT_EQ(west->GetGroup(2)->UnitSlotCount(), 3);
  ASSERT_EQ(east->GroupCount(), 1);
  // The patrol: two riflemen and a soldier with a launcher.
  ASSERT_EQ(east->GetGroup(0)->UnitSlotCount(), 3);
  EXPECT_STREQ(east->GetGroup(0)->GetUnit(2)->GetPerson()->GetEntityType()->GetName().CStr(), "SampleSoldierEastAT");
  // The sergeant and a private are playable; the squad's slots go by rank.
  int playable = 0;
  for (int i = 0; i < west->GetGroup(0)->UnitSlotCount(); i++) playable += west->GetGroup(0)->GetUnit(i)->IsPlayable();
  EXPECT_EQ(playable, 2);
  EXPECT_TRUE(west->GetGroup(0)->GetUnit(0)->IsPlayable());
  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("lead", value));
  EXPECT_EQ(GetObjectFromValue(value), west->GetUnit(0)->GetPerson());
}

// The centres of the sample mission go with the world's save: the sides the mission has, with
// their friendship and their groups' ids, and they come back into the same sides.
TEST_F(MissionCenters, TheSampleMissionsCentresRoundTripThroughTheWorldsSave) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  world_->GetCenter(World::kSideEast)->SetFriendship(World::kSideGuerrila, 0.75f);
  // Two thinks (Init, then Turn) give the west group's first waypoint to its main subgroup as a
  // MOVE command.
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 2);
  squad->Think(0.007f, 0);
  squad->Think(0.007f, 0);
  ASSERT_NE(squad->GetMainSubgroup()->GetTop(), nullptr);
  EXPECT_EQ(squad->GetMainSubgroup()->GetTop()->message, CmdMove);
  test_support::TempDir dir;
  const std::string path = (dir.Path() / "centres.fps").string();
  const std::string text = SaveWorld(path);
  for (const char* key : {"class EastCenter", "class WestCenter", "class GuerrilaCenter", "class CivilianCenter",
                          "class LogicCenter", "side=\"EAST\"", "side=\"LOGIC\"", "friends2=0.75", "mode=\"NETWORK\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text.substr(0, 4000);
  }
  EXPECT_NE(text.find("id=1;"), std::string::npos);
  EXPECT_NE(text.find("message=\"MOVE\""), std::string::npos);

  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  // The load replaces the mission's centres: the one before is gone (its link cleared; its
  // address may well be taken again by the loaded one).
  LLink<AICenter> before = world_->GetCenter(World::kSideEast);
  ASSERT_NE(before.GetLink(), nullptr);
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  const AICenter* east = world_->GetCenter(World::kSideEast);
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(before.GetLink(), nullptr);
  EXPECT_EQ(east->GetSide(), World::kSideEast);
  EXPECT_FLOAT_EQ(east->GetFriendship(World::kSideGuerrila), 0.75f);
  ASSERT_EQ(east->GroupCount(), 1);
  EXPECT_EQ(east->GetGroup(0)->GetId(), 1);
  ASSERT_EQ(world_->GetCenter(World::kSideWest)->GroupCount(), 3);
  const AISubgroup* main = world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup();
  ASSERT_EQ(main->Size(), 1);
  EXPECT_EQ(main->GetTop()->message, CmdMove);
  EXPECT_EQ(main->GetTop()->context, CCMission);
  EXPECT_FLOAT_EQ(main->GetTop()->destination.x, 1700.0f);
  const AIGroup* loadedSquad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  EXPECT_EQ(loadedSquad->GetCurrentWaypoint(), 1);
  ASSERT_NE(loadedSquad->GetMissionFSM(), nullptr);
  EXPECT_STREQ(loadedSquad->GetMissionFSM()->GetStateName(), "MoveMove");
  EXPECT_EQ(world_->GetCenter(World::kSideLogic)->GroupCount(), 0);
}

// Each group of the world as "<unit id> in <subgroup>" per occupied slot, the subgroup being "main"
// or its place in the group's list, with its formation.
std::vector<std::string> GroupLayout(World& world) {
  std::vector<std::string> layout;
  for (const int side : {World::kSideEast, World::kSideWest}) {
    const AICenter* center = world.GetCenter(side);
    for (int g = 0; center && g < center->GroupCount(); g++) {
      const AIGroup* group = center->GetGroup(g);
      for (int u = 0; u < group->UnitSlotCount(); u++) {
        const AIBrain* brain = group->GetUnit(u);
        const AIUnit* unit = brain ? brain->AsUnit() : nullptr;
        std::string where = "no unit";
        if (const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr) {
          int index = -1;
          for (int s = 0; s < group->SubgroupCount(); s++) index = group->GetSubgroup(s) == subgroup ? s : index;
          where = (subgroup == group->GetMainSubgroup() ? "main" : "subgroup " + std::to_string(index)) + " formation " +
                  std::to_string(subgroup->GetFormation());
        } else if (unit) {
          where = "no subgroup";
        }
        layout.push_back(std::to_string(side) + "/" + std::to_string(group->GetId()) + " unit " +
                         std::to_string(brain ? brain->GetId() : 0) + " in " + where);
      }
    }
  }
  return layout;
}

// A unit sent off on his own (a subgroup of his own besides the group's main one) comes back
// with the world's load in that subgroup, in his slot, with the subgroup's own formation: the
// truck group's free rifleman, and two of the squad.
TEST_F(MissionCenters, UnitsOfTheirOwnSubgroupsComeBackWithTheWorldsLoad) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  AICenter* west = world_->GetCenter(World::kSideWest);
  ASSERT_EQ(west->GroupCount(), 3);
  AIGroup* squad = west->GetGroup(0);
  AIGroup* truck = west->GetGroup(2);
  struct Split {
    AIGroup* group;
    int slot;
    int formation;
  };
  for (const Split& split : {Split{truck, 2, FormLine}, Split{squad, 3, FormColumn}, Split{squad, 1, FormDiamond}}) {
    AIUnit* unit = split.group->GetUnit(split.slot) ? split.group->GetUnit(split.slot)->AsUnit() : nullptr;
    ASSERT_NE(unit, nullptr) << split.slot;
    AISubgroup* own = split.group->SplitOff(*unit);
    ASSERT_NE(own, split.group->GetMainSubgroup());
    own->SetFormation(split.formation);
  }
  ASSERT_EQ(squad->SubgroupCount(), 3);
  const std::vector<std::string> before = GroupLayout(*world_);
  ASSERT_EQ(before.size(), 14u);
  for (const char* alone : {"1/3 unit 3 in subgroup 1", "1/1 unit 4 in subgroup 1", "1/1 unit 2 in subgroup 2"}) {
    EXPECT_TRUE(std::any_of(before.begin(), before.end(),
                            [&](const std::string& line) { return line.rfind(alone, 0) == 0; }))
        << alone << "\n" << ::testing::PrintToString(before);
  }
  test_support::TempDir dir;
  const std::string path = (dir.Path() / "subgroups.fps").string();
  const std::string text = SaveWorld(path);
  EXPECT_NE(text.find("class Subgroups"), std::string::npos);

  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  EXPECT_EQ(GroupLayout(*world_), before);
  EXPECT_EQ(world_->GetCenter(World::kSideWest)->GetGroup(0)->SubgroupCount(), 3);
  EXPECT_EQ(world_->GetCenter(World::kSideWest)->GetGroup(1)->SubgroupCount(), 1) << "the tank's crew";
}

// The sample mission's soldiers standing at the start are offered the salute and the surrender
// their move allows, with the shipped menu texts, and the menu asks for no action it has no
// text for.
TEST_F(MissionCenters, TheSampleSoldiersMoveActionsHaveTheirMenuTexts) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  const ParamEntryPtr actionsClass = MainConfig().FindEntry("CfgActions");
  ASSERT_TRUE(actionsClass.NotNull());
  LoadUIActionDefaults(*actionsClass);
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  log_.Clear();
  for (int u = 0; u < squad->UnitSlotCount(); u++) {
    SCOPED_TRACE(u);
    AIBrain* unit = squad->GetUnit(u);
    auto* person = unit ? dynamic_cast<EntityAI*>(unit->GetPerson()) : nullptr;
    ASSERT_NE(person, nullptr);
    UIActions actions;
    person->GetActions(actions, unit, true);
    std::map<std::string, std::string> texts;
    for (int i = 0; i < actions.Size(); i++) {
      const Action& action = *actions[i].action;
      texts[UIActionTypeName(action.GetType())] = person->ActionMenuText(action, unit);
    }
    EXPECT_EQ(texts["Salute"], "Salute");
    EXPECT_EQ(texts["Surrender"], "Surrender");
  }
  EXPECT_FALSE(log_.AnyContains("Unknown action")) << ::testing::PrintToString(log_.Reports());
  ResetUIActionDefaults();
}

// The same in single player, through the world's own save and load: each side's centre with its
// friendship, its groups with ids 1 to n, the squad's current MOVE command and a setting still
// waiting on its radio come back, and the loaded mission goes on from them.
TEST_F(MissionCenters, ASinglePlayerSaveLoadsTheSameCentresGroupsAndMoveCommands) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  world_->GetCenter(World::kSideWest)->SetFriendship(World::kSideGuerrila, 0.4f);
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  squad->Think(0.007f, 0);
  squad->Think(0.007f, 0);
  ASSERT_NE(squad->GetMainSubgroup()->GetTop(), nullptr);
  const Vector3 destination = squad->GetMainSubgroup()->GetTop()->destination;
  AutoArray<AIUnit*> units;
  units.Add(squad->GetUnit(0)->AsUnit());
  squad->GetRadio().Transmit(new RadioMessageUnitSetting(RMTBehaviour, squad, units, CMStealth));
  const int queued = squad->GetRadio().QueuedMessageCount();
  std::vector<std::pair<int, std::vector<int>>> sides;
  for (int side : {World::kSideEast, World::kSideWest, World::kSideGuerrila, World::kSideCivilian}) {
    const AICenter* center = world_->GetCenter(side);
    if (!center) continue;
    std::vector<int> ids;
    for (int g = 0; g < center->GroupCount(); g++) ids.push_back(center->GetGroup(g)->GetId());
    sides.emplace_back(side, ids);
  }
  ASSERT_GE(sides.size(), 2u);
  test_support::TempDir dir;
  const std::string path = (dir.Path() / "single.fps").string();
  const std::string text = SaveWorld(path);
  EXPECT_EQ(text.find("mode=\"NETWORK\""), std::string::npos);

  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  for (const auto& [side, ids] : sides) {
    const AICenter* center = world_->GetCenter(side);
    ASSERT_NE(center, nullptr) << side;
    ASSERT_EQ(center->GroupCount(), static_cast<int>(ids.size())) << side;
    for (int g = 0; g < center->GroupCount(); g++) EXPECT_EQ(center->GetGroup(g)->GetId(), g + 1) << side;
  }
  EXPECT_FLOAT_EQ(world_->GetCenter(World::kSideWest)->GetFriendship(World::kSideGuerrila), 0.4f);
  AIGroup* loaded = world_->GetCenter(World::kSideWest)->GetGroup(0);
  const Command* top = loaded->GetMainSubgroup()->GetTop();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->message, CmdMove);
  EXPECT_EQ(top->context, CCMission);
  EXPECT_FLOAT_EQ(top->destination.x, destination.x);
  EXPECT_FLOAT_EQ(top->destination.z, destination.z);
  ASSERT_EQ(loaded->GetRadio().QueuedMessageCount(), queued);
  const auto* setting = dynamic_cast<const RadioMessageUnitSetting*>(loaded->GetRadio().GetQueuedMessage(queued - 1));
  ASSERT_NE(setting, nullptr);
  ASSERT_EQ(setting->GetUnits().Size(), 1);
  EXPECT_EQ(setting->GetUnits()[0], loaded->GetUnit(0));
  // The loaded squad goes on: the setting goes out after those before it and its unit takes it.
  for (int i = 0; i < queued; i++) loaded->GetRadio().Simulate(0.1f, false);
  EXPECT_EQ(loaded->GetUnit(0)->GetCombatMode(), CMStealth);
}

// The world's AI steps transmit each centre's side and command channels: a setting a group sent
// by its centre reaches its unit.
TEST_F(MissionCenters, TheCentresChannelsGoOutWithTheWorldsAISteps) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AICenter* west = world_->GetCenter(World::kSideWest);
  AIGroup* squad = west->GetGroup(0);
  ASSERT_GE(squad->UnitSlotCount(), 2);
  AutoArray<AIUnit*> first, second;
  first.Add(squad->GetUnit(0)->AsUnit());
  second.Add(squad->GetUnit(1)->AsUnit());
  west->GetCommandChannel().Transmit(new RadioMessageUnitSetting(RMTBehaviour, squad, first, CMStealth));
  west->GetSideChannel().Transmit(new RadioMessageUnitSetting(RMTBehaviour, squad, second, CMCombat));
  EXPECT_NE(squad->GetUnit(0)->GetCombatMode(), CMStealth);
  for (int i = 0; i < 10 && !(west->GetCommandChannel().IsEmpty() && west->GetSideChannel().IsEmpty()); i++) {
    world_->ThinkGroups(0.1f);
  }
  EXPECT_EQ(squad->GetUnit(0)->GetCombatMode(), CMStealth);
  EXPECT_EQ(squad->GetUnit(1)->GetCombatMode(), CMCombat);
}

// The AI module's block of the sample mission's save: the synchronisation of the squad's
// waypoint with the crossing trigger, the objects by template id and the marker come back as
// links to what the load made, the group found again by its side and id.
TEST_F(MissionCenters, TheSampleMissionsAIModuleBlockRoundTripsThroughTheWorldsSave) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  const AIModuleTables& tables = GAIModuleTables();
  ASSERT_GE(tables.synchronized.Size(), 1);
  ASSERT_EQ(tables.synchronized[0].groups.Size(), 1);
  ASSERT_EQ(tables.synchronized[0].sensors.Size(), 1);
  ASSERT_EQ(tables.synchronized[0].groups[0].group.GetLink(), world_->GetCenter(World::kSideWest)->GetGroup(0));
  ASSERT_EQ(tables.sensorsMap.Size(), 2);
  ASSERT_EQ(tables.markers.Size(), 3);  // the meeting point and two respawn markers
  std::vector<int> vehicleIds;
  for (const SoftLink<Object>& link : tables.vehiclesMap) {
    vehicleIds.push_back(link.GetLink() ? link.GetLink()->GetObjectId().Value() : 0);
  }

  test_support::TempDir dir;
  const std::string path = (dir.Path() / "module.fps").string();
  const std::string text = SaveWorld(path);
  for (const char* key : {"class Synchronized", "class VehiclesMap", "class SensorsMap", "class Stats", "class Markers"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  const size_t groupAt = text.find("class Group", text.find("class Synchronized"));
  ASSERT_NE(groupAt, std::string::npos) << text.substr(text.find("class Synchronized"), 600);
  EXPECT_NE(text.find("side=\"WEST\";", groupAt), std::string::npos);
  EXPECT_NE(text.find("class Sensor", groupAt), std::string::npos);

  // A new start of the mission makes other objects; the load puts back the saved ones.
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);
  ASSERT_GE(tables.synchronized.Size(), 1);
  ASSERT_EQ(tables.synchronized[0].groups.Size(), 1);
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  EXPECT_NE(squad, nullptr);
  EXPECT_EQ(tables.synchronized[0].groups[0].group.GetLink(), squad);
  ASSERT_EQ(tables.synchronized[0].sensors.Size(), 1);
  EXPECT_EQ(tables.sensorsMap.Size(), 2);
  ASSERT_EQ(tables.vehiclesMap.Size(), static_cast<int>(vehicleIds.size()));
  for (int i = 0; i < tables.vehiclesMap.Size(); i++) {
    const Object* object = tables.vehiclesMap[i].GetLink();
    EXPECT_EQ(object ? object->GetObjectId().Value() : 0, vehicleIds[i]) << "VehiclesMap " << i;
  }
  ASSERT_EQ(tables.markers.Size(), 3);  // the meeting point and two respawn markers
  EXPECT_STREQ(tables.markers[0].name.CStr(), "meeting");
}

// The text of the save's class `name` at the top of the file's AI block (its first line to its
// closing brace), or empty.
std::string SavedClass(const std::string& text, const char* name) {
  const std::string head = std::string("class ") + name + "\r\n";
  size_t at = text.find(head);
  if (at == std::string::npos) at = text.find(std::string("class ") + name + "\n");
  if (at == std::string::npos) return std::string();
  int depth = 0;
  for (size_t i = text.find('{', at); i != std::string::npos && i < text.size(); i++) {
    if (text[i] == '{') depth++;
    if (text[i] == '}' && --depth == 0) return text.substr(at, i + 1 - at);
  }
  return std::string();
}

// `text` with every "oid=N" given relative to the least of them: a process starts numbering its
// objects afresh, while two starts in one process go on counting.
std::string RelativeObjectIds(const std::string& text) {
  const std::string key = "oid=";
  long least = -1;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const long id = std::strtol(text.c_str() + at + key.size(), nullptr, 10);
    if (least < 0 || id < least) least = id;
  }
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    char* end = nullptr;
    const long id = std::strtol(text.c_str() + at + key.size(), &end, 10);
    out += text.substr(from, at + key.size() - from) + std::to_string(id - least);
    from = static_cast<size_t>(end - text.c_str());
  }
  return out + text.substr(from);
}

// The sample mission started twice as the dedicated server starts it (a multiplayer start on
// the mission's island): each save holds the AI module's four tables and every group's name made
// by the island's "groupNameFormat", and the two runs give the same names, the same plates and
// the same tables.
TEST_F(MissionCenters, TwoServerStartsOfTheSampleMissionSaveTheSameTablesGroupNamesAndPlates) {
  ArcadeTemplate mission;
  ASSERT_NO_FATAL_FAILURE(LoadSampleMission(mission));
  struct KeepWorldName {
    std::string name = GStartupOptions.WorldName;
    ~KeepWorldName() { GStartupOptions.WorldName = name; }
  } keep;
  GStartupOptions.WorldName = "SampleIsland";  // what the server's island switch sets
  test_support::TempDir dir;
  std::string saved[2];
  std::vector<std::string> names[2], plates[2];
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    world_->ClearAndReset();  // a new server process starts from an empty world
    GAIModuleTables().Clear();
    ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, mission));
    for (const int side : {World::kSideEast, World::kSideWest}) {
      const AICenter* center = world_->GetCenter(side);
      ASSERT_NE(center, nullptr);
      for (int g = 0; g < center->GroupCount(); g++) {
        names[run].push_back(std::to_string(side) + " " + center->GetGroup(g)->GetName());
      }
    }
    const AIModuleTables& tables = GAIModuleTables();
    for (int id = 0; id < tables.vehiclesMap.Size(); id++) {
      if (const auto* vehicle = dynamic_cast<const Transport*>(tables.vehiclesMap[id].GetLink())) {
        plates[run].push_back(std::to_string(id) + " " + vehicle->plateNumber);
      }
    }
    saved[run] = SaveWorld((dir.Path() / ("server" + std::to_string(run) + ".fps")).string());
    for (const char* table : {"Synchronized", "VehiclesMap", "SensorsMap", "Markers"}) {
      EXPECT_FALSE(SavedClass(saved[run], table).empty()) << table;
    }
    // The groups' names as the format's parts, which a load names them from again.
    EXPECT_NE(saved[run].find("nameFormat=\"%GroupLetter %GroupColour\";"), std::string::npos);
    std::string compact = saved[run];
    compact.erase(std::remove_if(compact.begin(), compact.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
                  compact.end());
    for (const char* parts : {"{\"Alpha\",\"Red\"}", "{\"Alpha\",\"Green\"}", "{\"Alpha\",\"Blue\"}"}) {
      EXPECT_NE(compact.find(std::string("nameParts[]=") + parts + ";"), std::string::npos) << parts;
    }
  }
  // East's patrol is its side's first group; the west squad, tank and truck its first three:
  // the colour changes fastest.
  EXPECT_EQ(names[0], (std::vector<std::string>{std::to_string(World::kSideEast) + " Alpha Red",
                                                std::to_string(World::kSideWest) + " Alpha Red",
                                                std::to_string(World::kSideWest) + " Alpha Green",
                                                std::to_string(World::kSideWest) + " Alpha Blue"}));
  EXPECT_EQ(names[1], names[0]);
  // The tank, the crewed truck and the empty truck, each with a plate of the island's form
  // "$$-####" over its letters "ABCEHKMPTX".
  ASSERT_EQ(plates[0].size(), 3u) << ::testing::PrintToString(plates[0]);
  for (const std::string& entry : plates[0]) {
    const std::string plate = entry.substr(entry.find(' ') + 1);
    ASSERT_EQ(plate.size(), 7u) << entry;
    EXPECT_NE(std::string("ABCEHKMPTX").find(plate[0]), std::string::npos) << entry;
    EXPECT_NE(std::string("ABCEHKMPTX").find(plate[1]), std::string::npos) << entry;
    EXPECT_EQ(plate[2], '-') << entry;
    for (size_t i = 3; i < plate.size(); i++) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(plate[i]))) << entry;
  }
  EXPECT_NE(plates[0][0], plates[0][1]);  // the item's id is in each plate's seed
  EXPECT_EQ(plates[1], plates[0]);
  for (const char* table : {"Synchronized", "VehiclesMap", "SensorsMap", "Markers"}) {
    const std::string first = RelativeObjectIds(SavedClass(saved[0], table));
    EXPECT_EQ(RelativeObjectIds(SavedClass(saved[1], table)), first) << table;
  }
}

// A minute of a copy of the single-player sample mission whose east patrol, in the east's
// uniform, starts within sight of the west squad, 120 m up the quay behind it: the west centre's
// knowledge holds the patrol's soldiers as EAST soldiers of their type, as the squad's own
// knowledge names them, and the world's save carries them. With the patrol removed at the start
// it holds none.
TEST_F(MissionCenters, TheWestCentreLearnsOfAnEastPatrolWithinSight) {
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  std::ifstream in(std::string(SIM_CONTENT_SOURCE_DIR) + "/missions/harbour.SampleIsland/mission.sqm");
  std::stringstream text;
  text << in.rdbuf();
  std::string sqm = text.str();
  const size_t eastAt = sqm.find("side=\"EAST\";");
  ASSERT_NE(eastAt, std::string::npos);
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"position[]={1480,20,1750};", "position[]={1215,10,990};"},
           {"position[]={1486,20,1756};", "position[]={1223,10,990};"}}) {
    const size_t at = sqm.find(from, eastAt);
    ASSERT_NE(at, std::string::npos) << from;
    sqm.replace(at, from.size(), to);
  }
  test_support::TempDir dir;
  const std::string missionFile = dir.WriteFile("mission.sqm", sqm).string();
  for (const bool patrolThere : {true, false}) {
    ArcadeTemplate mission;
    MissionFileSections sections;
    sections.mission = &mission;
    ASSERT_EQ(LoadMissionFile(missionFile.c_str(), sections, true), LSOK);
    ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
    world_->CreateMainDisplay();
    AICenter* west = world_->GetCenter(World::kSideWest);
    AICenter* east = world_->GetCenter(World::kSideEast);
    ASSERT_NE(west, nullptr);
    ASSERT_NE(east, nullptr);
    // Both sides hold their fire (BLUE): what is learnt here is what is seen, not a fight, which
    // soldiers with their shapes loaded would start.
    for (AICenter* center : {west, east}) {
      for (int g = 0; g < center->GroupCount(); g++) {
        AIGroup* group = center->GetGroup(g);
        if (!group) continue;
        group->SetSemaphore(0);
        for (int i = 0; i < group->UnitSlotCount(); i++) {
          if (AIBrain* unit = group->GetUnit(i)) unit->SetSemaphore(0);
        }
      }
    }
    std::vector<const Entity*> patrol;
    for (int i = 0; i < east->UnitCount(); i++) {
      AIBrain* unit = east->GetUnit(i);
      Entity* person = unit ? unit->GetPerson() : nullptr;
      if (!person) continue;
      patrol.push_back(person);
      if (!patrolThere) person->SetDelete();
    }
    ASSERT_EQ(patrol.size(), 2u);
    // The no-device engine draws no frame; the path of a machine that draws none runs the
    // frame's AI work (sensing and the groups' thinks) all the same.
    const bool wasServer = IsDedicatedServer();
    SetDedicatedServer(true);
    for (int frame = 0; frame < 600; frame++) {
      bool draw = false;
      bool ui = false;
      world_->Simulate(0.1f, draw, ui);
    }
    SetDedicatedServer(wasServer);
    int known = 0;
    for (int i = 0; i < west->TargetCount(); i++) {
      const AITargetInfo* info = west->GetTarget(i);
      if (!info || std::find(patrol.begin(), patrol.end(), info->GetObject()) == patrol.end()) continue;
      known++;
      // The side and type as the squad's own knowledge holds them, merged into the side's record.
      const TargetNormal* seen = west->GetGroup(0)->GetTargets().Find(info->GetEntity());
      ASSERT_NE(seen, nullptr);
      EXPECT_EQ(seen->side, TEast);
      EXPECT_EQ(info->side, TEast);
      EXPECT_FLOAT_EQ(info->accuracySide, seen->sideAccuracy);
      ASSERT_NE(info->type, nullptr);
      EXPECT_STREQ(info->type->GetName().CStr(), "SampleSoldierEast");
      EXPECT_GT(info->time, Time(0));
    }
    EXPECT_EQ(known, patrolThere ? static_cast<int>(patrol.size()) : 0) << (patrolThere ? "in sight" : "removed");
    if (patrolThere) {
      const std::string saved = SaveWorld((dir.Path() / "knowledge.fps").string());
      const size_t westAt = saved.find("class WestCenter");
      ASSERT_NE(westAt, std::string::npos);
      const size_t targetsAt = saved.find("class Targets", westAt);
      ASSERT_NE(targetsAt, std::string::npos);
      const size_t typeAt = saved.find("type=\"SampleSoldierEast\"", targetsAt);
      ASSERT_NE(typeAt, std::string::npos);
      // The record's side comes before its type.
      const size_t recordAt = saved.rfind("class Item", typeAt);
      ASSERT_NE(recordAt, std::string::npos);
      EXPECT_NE(saved.substr(recordAt, typeAt - recordAt).find("side=\"EAST\""), std::string::npos)
          << saved.substr(recordAt, typeAt - recordAt + 40);
      EXPECT_NE(saved.find("class IdExact", targetsAt), std::string::npos);
    }
    world_->ClearAndReset();
  }
}

// Plain values among the records of arrays without a count are no records: reading them is no
// error, and the next mission starts.
TEST_F(MissionCenters, PlainValuesInAMissionsArraysDoNotStopTheNextMission) {
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("mission.sqm", R"(version=11;
class Mission {
  class Intel {};
  class Groups { stray=1; list[]={1,2};
    class A { side="WEST"; class Vehicles { odd="x";
      class U { position[]={1,0,1}; id=0; side="WEST"; vehicle="Soldier"; player="PLAYER COMMANDER"; }; }; };
  };
  class Markers { lost=3; };
};
)").string();
  ArcadeTemplate mission;
  MissionFileSections sections;
  sections.mission = &mission;
  ASSERT_EQ(LoadMissionFile(path.c_str(), sections, true), LSOK);
  ASSERT_EQ(mission.groups.Size(), 1);
  EXPECT_EQ(mission.groups[0].units.Size(), 1);
  EXPECT_EQ(mission.markers.Size(), 0);
  EXPECT_TRUE(world_->InitMission(World::kModeSingle, mission));
}

TEST_F(MissionCenters, PreparingUnitsReportsAUnitWithoutAPersonAndResetsTheOthers) {
  Ref<AICenter> center(new AICenter(World::kSideWest, 3));
  Ref<AIGroup> group(new AIGroup());
  Ref<EntityType> rifleman(new EntityType("Rifleman"));
  Ref<Person> person(new Person(rifleman));
  person->SetStartValue(6);
  Ref<AIBrain> withPerson(new AIBrain(person.GetRef()));
  group->AddUnit(withPerson.GetRef());
  group->AddUnit(new AIBrain());
  group->Think(0.007f, 5000);
  center->AddGroup(group.GetRef());

  RecordingSession session;
  INetworkManager* previous = SetNetworkManager(&session);
  world_->PrepareCenterUnits(center.GetRef(), 1);
  EXPECT_TRUE(session.calls.empty());
  world_->PrepareCenterUnits(center.GetRef(), 3);
  SetNetworkManager(previous);

  EXPECT_EQ(log_.Reports(), (std::vector<std::string>{"Unit with no person!", "Unit with no person!"}));
  EXPECT_EQ(person->GetCurrentValue(), 6);
  EXPECT_EQ(person->GetStateResetCount(), 2);  // on foot
  EXPECT_EQ(group->GetLastThinkTime(), 0);
  EXPECT_EQ(session.calls, std::vector<std::string>{"AddCenter:1"});
}

TEST_F(MissionCenters, AgentsAreFoundByPersonIdAndSentToTheSession) {
  Ref<Person> a(new Person()), b(new Person());
  a->SetObjectId(ObjectId(4));
  b->SetObjectId(ObjectId(9));
  Ref<AIBrain> unitA(new AIBrain(a.GetRef())), unitB(new AIBrain(b.GetRef()));
  a->SetBrain(unitA.GetRef());
  b->SetBrain(unitB.GetRef());
  unitB->SetNetworkValue(3);
  b->SetPendingUpdate(true);
  world_->GetAgents().Add(unitA);
  world_->GetAgents().Add(unitB);

  EXPECT_EQ(world_->FindAgentPerson(9), b.GetRef());
  EXPECT_EQ(world_->FindAgentPerson(5), nullptr);
  RecordingSession session;
  INetworkManager* previous = SetNetworkManager(&session);
  world_->SendAgentsCreate();
  world_->SendAgentUpdates();
  SetNetworkManager(previous);
  EXPECT_EQ(session.calls,
            (std::vector<std::string>{"CreateAgent:4", "CreateAgent:9", "UnitValue:3/9", "AgentUpdate:9"}));
}

// A group that records the budgets it thinks with and moves the think clock on by 4 ms.
double gThinkClock = 0.0;
double ThinkClock() { return gThinkClock; }

class RecordingGroup : public AIGroup {
public:
  RecordingGroup(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
  bool Think(float budget, int32_t now) override {
    const bool more = AIGroup::Think(budget, now);
    log_->push_back(name_ + ":" + std::to_string(static_cast<int>(budget * 10000.0f + 0.5f)));
    gThinkClock += 0.004;
    return more;
  }

private:
  std::string name_;
  std::vector<std::string>* log_;
};

class CountingAgent : public AIBrain {
public:
  void Think() override { thoughts++; }
  int thoughts = 0;
};

TEST_F(MissionCenters, GroupsThinkByUrgencyWithinTheBudgetThenAgents) {
  World::ThinkTimeSource previous = World::SetThinkTimeSource(ThinkClock);
  gThinkClock = 0.0;
  GWorldTimes.gameTime = 10000;
  std::vector<std::string> log;
  Ref<RecordingGroup> idle(new RecordingGroup("idle", &log)), half(new RecordingGroup("half", &log)),
      urgent(new RecordingGroup("urgent", &log)), logic(new RecordingGroup("logic", &log));
  idle->Think(0.0f, 10000);  // priority 0
  half->Think(0.0f, 8000);   // without vehicles 0.25 per second: priority 0.5
  logic->Think(0.0f, 6000);  // priority 1
  log.clear();
  world_->GetCenter(World::kSideEast)->AddGroup(idle.GetRef());
  world_->GetCenter(World::kSideWest)->AddGroup(half.GetRef());
  world_->GetCenter(World::kSideWest)->AddGroup(urgent.GetRef());  // never thought: priority 1
  // The logic centre's groups think with the others, after the fighting sides' at equal priority.
  ASSERT_NE(world_->GetCenter(World::kSideLogic), nullptr);
  world_->GetCenter(World::kSideLogic)->AddGroup(logic.GetRef());
  Ref<CountingAgent> agent(new CountingAgent());
  world_->GetAgents().Add(Ref<AIBrain>(agent.GetRef()));
  world_->GetAgents().Add(Ref<AIBrain>());

  // 0.007 for the urgent and the logic group; 0.007 - 0.5 x 0.008 for the half one; the idle
  // one's budget 0.007 - 0.012 is spent.
  world_->ThinkGroups(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"urgent:70", "logic:70", "half:30"}));
  EXPECT_EQ(agent->thoughts, 1);
  EXPECT_EQ(world_->GetAgents().Size(), 1);

  // A step of 0.5 s makes three passes.
  log.clear();
  world_->ThinkGroups(0.5f);
  EXPECT_EQ(agent->thoughts, 4);
  World::SetThinkTimeSource(previous);
}

// The mission end after the group thinking: a single mission whose player lives goes on, one
// whose player died ends with 1, and an end already set stays.
TEST_F(MissionCenters, ThinkingGroupsChecksTheMissionEnd) {
  struct Case {
    bool playerDead;
    int endBefore;
    int expected;
  } const cases[] = {{false, 0, 0}, {true, 0, 1}, {true, 4, 4}};
  for (const Case& c : cases) {
    ASSERT_TRUE(world_->InitMission(World::kModeSingle, TwoSides()));
    const Person* player = dynamic_cast<const Person*>(world_->GetRealPlayerPerson());
    ASSERT_NE(player, nullptr);
    if (c.playerDead) player->GetBrain()->SetLifeState(AIBrain::kLifeDead);
    world_->SetEndMission(c.endBefore);
    EXPECT_EQ(world_->ThinkGroups(0.02f), c.expected) << c.playerDead << " " << c.endBefore;
    EXPECT_EQ(world_->GetEndMission(), c.expected);
    world_->ClearAndReset();
  }
}

// An entity with a commanding unit.
class CommandedEntity : public Entity {
public:
  explicit CommandedEntity(EntityType* type) : Entity(type) {}
  AIBrain* CommanderUnit() const override { return commander.GetRef(); }
  Ref<AIBrain> commander;
};

TEST_F(MissionCenters, VisibilityGatesAnswerOneInTurnAndTheMatrixLast) {
  QuarterSensorList* sensors = new QuarterSensorList();
  world_->SetSensorList(sensors);
  Ref<EntityType> plain(new EntityType("Crate"));
  Ref<EntityType> ai(new EntityType("Soldier"));
  ai->SetAIType(true);
  Ref<EntityType> sensor(new EntityType("Tank"));
  sensor->SetAIType(true);
  sensor->SetSensorFlag(1, true);
  Ref<EntityType> kind(new EntityType("Land"));
  Ref<EntityType> ofKind(new EntityType("Car", kind.GetRef()));
  ofKind->SetAIType(true);
  world_->SetSensorKind(kind.GetRef());

  Ref<Person> observerPerson(new Person(sensor.GetRef()));
  Ref<AIBrain> observer(new AIBrain(observerPerson.GetRef()));
  Ref<AIGroup> squad(new AIGroup());
  squad->AddUnit(observer.GetRef());
  // The player's unit commands a vehicle of the observer's squad.
  Ref<Person> playerPerson(new Person(sensor.GetRef()));
  Ref<AIBrain> playerUnit(new AIBrain(playerPerson.GetRef()));
  playerPerson->SetBrain(playerUnit.GetRef());
  squad->AddUnit(playerUnit.GetRef());
  world_->SetPlayerPerson(playerPerson.GetRef());

  Ref<CommandedEntity> crate(new CommandedEntity(plain.GetRef()));
  Ref<CommandedEntity> soldier(new CommandedEntity(ai.GetRef()));
  Ref<CommandedEntity> untracked(new CommandedEntity(sensor.GetRef()));
  untracked->SetTargetTracked(false);
  Ref<CommandedEntity> playersTank(new CommandedEntity(sensor.GetRef()));
  playersTank->commander = playerUnit;
  Ref<CommandedEntity> enemyTank(new CommandedEntity(sensor.GetRef()));
  Ref<CommandedEntity> car(new CommandedEntity(ofKind.GetRef()));

  struct Case {
    const char* gate;
    const Object* object;
    const Object* camera;
    float expected;
  } const cases[] = {
      {"not an AI entity", crate.GetRef(), nullptr, 1.0f},
      {"no sensor type", soldier.GetRef(), nullptr, 1.0f},
      {"not tracked", untracked.GetRef(), nullptr, 1.0f},
      {"the player's group", playersTank.GetRef(), nullptr, 1.0f},
      {"own vehicle", observerPerson.GetRef(), nullptr, 1.0f},
      {"the player's group seen from the observer's vehicle", playersTank.GetRef(), observerPerson.GetRef(), 0.25f},
      {"sensor flag", enemyTank.GetRef(), nullptr, 0.25f},
      {"sensor kind", car.GetRef(), nullptr, 0.25f},
  };
  for (const Case& c : cases) {
    world_->SetCameraObject(const_cast<Object*>(c.camera));
    EXPECT_FLOAT_EQ(world_->GetVisibility(observer.GetRef(), c.object, 0.0f), c.expected) << c.gate;
  }
  world_->SetCameraObject(nullptr);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {


// Started in single-player mode, the sample mission's units, its crewed tank and its empty truck
// are entities of their types in Vehicles (the crew rides inside), and every frame steps each of
// them.
TEST_F(SampleMission, UnitsAreEntitiesOfTheirTypesSteppedEveryFrame) {
  ArcadeTemplate mission;
  MissionFileSections sections;
  sections.mission = &mission;
  ASSERT_EQ(LoadMissionFile((std::string(SIM_CONTENT_SOURCE_DIR) + "/mpmissions/sample.SampleIsland/mission.sqm").c_str(), sections, true), LSOK);
  EXPECT_FALSE(log_.AnyContains("no longer exists"));
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  world_->CreateMainDisplay();  // the single mission's display, which lets the world simulate

  std::vector<Entity*> units;
  std::vector<Detector*> triggers;
  std::map<std::string, int> classes;
  int riders = 0;
  world_->GetVehicles().ForEach([&](Entity* e) {
    // The rifleman the mission seats in the truck's cargo rides with it.
    if (e->GetInVehicle() > 0 && e->GetInVehicleLink()) {
      riders++;
      return;
    }
    classes[std::string(e->GetClassToken().name) + "/" + e->GetEntityType()->GetName().CStr()]++;
    if (auto* d = dynamic_cast<Detector*>(e)) {
      triggers.push_back(d);
    } else {
      units.push_back(e);
    }
  });
  // The squad of five and the truck's rifleman on foot, the patrol's three; the WEST G sensor is
  // no trigger.
  EXPECT_EQ(classes, (std::map<std::string, int>{
                         {"Soldier/SampleSoldier", 6}, {"Soldier/SampleSoldierEast", 2}, {"Soldier/SampleSoldierEastAT", 1},
                         {"Car/SampleTruck", 2},
                         {"TankWithAI/SampleTank", 1}, {"Detector/EmptyDetector", 2}}));
  EXPECT_LE(riders, 1);
  // The mission's triggers are registered for the mission-end test, the ending one in its
  // synchronisation too, and they step at their own period.
  ASSERT_EQ(triggers.size(), 2u);
  if (triggers[0]->GetAction() != kDetectorActEnd1) std::swap(triggers[0], triggers[1]);
  const AIModuleTables& tables = GAIModuleTables();
  ASSERT_EQ(tables.sensorsMap.Size(), 2);
  EXPECT_EQ(tables.sensorsMap[0].GetLink(), triggers[0]);
  EXPECT_EQ(tables.sensorsMap[1].GetLink(), triggers[1]);
  EXPECT_EQ(triggers[1]->GetActivationBy(), ASAAlpha);
  EXPECT_STREQ(triggers[1]->GetEffects().sound.CStr(), "SampleRadioCall");
  EXPECT_STREQ(triggers[0]->GetEffects().title.CStr(), "The squad has reached the crossing.");
  ASSERT_GE(tables.synchronized.Size(), 1);
  ASSERT_EQ(tables.synchronized[0].sensors.Size(), 1);
  EXPECT_EQ(tables.synchronized[0].sensors[0].sensor.GetLink(), triggers[0]);
  EXPECT_EQ(triggers[0]->GetAction(), kDetectorActEnd1);
  EXPECT_EQ(triggers[0]->GetActivationBy(), ASAWest);
  EXPECT_FLOAT_EQ(triggers[0]->GetSimulationStep(), 0.5f);
  const int triggerSteps = triggers[0]->RecentStepDurations().Size();

  // Each step records its duration; five frames stay below the count the entity keeps, so the
  // growth of the record over a frame is the number of steps in it. An entity whose period is
  // longer than a frame (the tank resting where the mission put it steps every 0.2 s) is counted
  // over the five frames.
  std::map<Entity*, int> first;
  for (Entity* e : units) first[e] = e->RecentStepDurations().Size();
  for (int frame = 0; frame < 5; frame++) {
    std::map<Entity*, int> before;
    for (Entity* e : units) {
      before[e] = e->RecentStepDurations().Size();
      ASSERT_LT(before[e], Entity::kRecentSteps);
    }
    bool draw = true;
    bool ui = true;
    world_->Simulate(0.1f, draw, ui);
    for (Entity* e : units) {
      // A frame of 0.1 s is more than a period: an entity that was not stepped holds it all.
      EXPECT_LT(e->GetSimulationTime(), e->GetSimulationStep()) << "frame " << frame;
      if (e->GetSimulationStep() > 0.1f) continue;
      EXPECT_GT(e->RecentStepDurations().Size(), before[e])
          << e->GetEntityType()->GetName().CStr() << " not stepped in frame " << frame;
    }
  }
  for (Entity* e : units) {
    EXPECT_GE(e->RecentStepDurations().Size() - first[e], 2) << e->GetEntityType()->GetName().CStr();
  }
  bool draw = true;
  bool ui = true;
  world_->Simulate(0.1f, draw, ui);
  // 0.6 s: more than one period of the trigger.
  EXPECT_GT(triggers[0]->RecentStepDurations().Size(), triggerSteps);
  GAIModuleTables().Clear();
}

// The sample tank class's "init" handler runs when the mission places the tank, before any
// step: its variable holds the tank at once, and a trigger that waits for it ends the mission
// in the frames that follow, once.
TEST_F(SampleMission, TheTankClassesInitHandlerRunsAtPlacementAndATriggerEndsTheMissionOnIt) {
  // The type reads its handlers when it binds its model: the sample models' bank, as the
  // program mounts it.
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  test_support::TempDir dir;
  ASSERT_TRUE(StartMission(dir, R"(version=11;
class Mission {
  addOns[]={};
  class Intel {};
  class Groups { items=1;
    class Item0 { side="WEST"; class Vehicles { items=1;
      class Item0 { position[]={1700,10,2400}; id=0; side="WEST"; vehicle="SampleSoldier";
        player="PLAYER COMMANDER"; leader=1; }; }; };
  };
  class Vehicles { items=1;
    class Item0 { position[]={1720,10,2400}; id=1; side="EMPTY"; vehicle="SampleTank"; text="tank1"; };
  };
  class Markers { items=0; };
  class Sensors { items=1;
    class Item0 { position[]={1500,10,2000}; a=5; b=5; activationBy="NONE"; age="UNKNOWN"; type="END1";
      expCond="!isNil ""sampleTankPlaced"""; class Effects {}; };
  };
};
)"));
  GameValue tank;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("tank1", tank));
  const GameValue placed = GGameState().VarGet("sampleTankPlaced", world_->GetMissionNamespace(), false);
  ASSERT_FALSE(placed.IsNil()) << "the handler ran at placement";
  EXPECT_EQ(GetObjectFromValue(placed), GetObjectFromValue(tank));
  EXPECT_EQ(world_->GetEndMission(), 0);

  world_->CreateMainDisplay();
  int frames = 0;
  for (; frames < 100 && world_->GetEndMission() == 0; frames++) {
    bool draw = true;
    bool ui = true;
    world_->Simulate(0.1f, draw, ui);
    // The groups' thinking, which the frame runs while the renderer draws, checks the end.
    world_->ThinkGroups(0.1f);
  }
  EXPECT_EQ(world_->GetEndMission(), 3) << "the first ending, after " << frames << " frames";
  GAIModuleTables().Clear();
}

}  // namespace
}  // namespace world_init_test
