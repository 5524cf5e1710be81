// The group, order, behaviour and side commands on the sample island's object mission, run in a
// dedicated server's frames: groups made and joined by script, orders with and without the
// group's radio, behaviour and combat modes, formations, centres and friendship.

#include <string>

#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/group/group_names.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

class GroupCommands : public ObjectCommandsTest {
protected:
  AIUnit* UnitOf(const char* name) { return GetUnitFromValue(Value(name)); }
  AIGroup* GroupOf(const std::string& text) { return GetGroupFromValue(Value(text)); }
  std::string Str(const std::string& text) { return Value(text).GetString().CStr(); }
  // A soldier of the group in the variable, at exactly (x, z) on the ground, named `name`.
  void Soldier(const char* name, const char* group, float x, float z) {
    const std::string text = std::string(name) + " = " + group + " createUnit [\"SampleSoldier\", [" +
                             std::to_string(x) + ", " + std::to_string(z) + "], [], 0, \"CAN_COLLIDE\"]";
    Value(text);
    ASSERT_NE(UnitOf(name), nullptr) << text << ": " << GGameState().GetLastErrorText().CStr();
  }
  // The radio message types the group's channel holds, oldest first.
  std::vector<int> Queued(AIGroup* group) {
    std::vector<int> types;
    for (int i = 0; i < group->GetRadio().QueuedMessageCount(); i++) {
      types.push_back(group->GetRadio().GetQueuedMessage(i)->GetRadioMessageType());
    }
    return types;
  }
  // The waiting messages withdrawn, unheard.
  void Clear(AIGroup* group) {
    while (group->GetRadio().QueuedMessageCount() > 0) group->GetRadio().CancelMessage(group->GetRadio().GetQueuedMessage(0));
  }
  void TransmitAll(AIGroup* group) {
    for (int k = 0; k < 64 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
  }
};

// A side without a centre makes no group; a fresh centre numbers its groups from 1 and gives a
// freed number again; a side stops at as many groups as its names allow.
TEST_F(GroupCommands, CreateGroupNumbersFromOneAndStopsAtTheNameLimit) {
  Run("deleteCenter resistance");
  ASSERT_EQ(world_->GetCenter(2), nullptr);
  EXPECT_EQ(Run("createGroup resistance"), "<NULL-group>");
  EXPECT_EQ(Run("createCenter resistance"), "GUER");
  EXPECT_EQ(Run("g1 = createGroup resistance; g2 = createGroup resistance; [g1, g2]"), "[Group 1,Group 2]");
  Run("deleteGroup g1");
  EXPECT_EQ(Run("createGroup resistance"), "Group 1");
  const int limit = MaxGroupsPerSide();
  ASSERT_LT(limit, 100000) << "the sample's group names bound the groups";
  int made = 2;
  while (made < limit + 5 && Run("createGroup resistance") != "<NULL-group>") made++;
  EXPECT_EQ(made, limit);
  EXPECT_EQ(world_->GetCenter(2)->GroupCount(), limit);
}

// joinAs: a taken id gives the first free slot, ids round to the nearest, a far id leaves the
// slots below it empty for the next plain join; ids beyond the script bound are refused.
TEST_F(GroupCommands, JoinAsIdsAndTheSlotsTheyLeave) {
  Value("g = createGroup west");
  Soldier("a", "g", 1600, 2400);
  Soldier("b", "g", 1604, 2400);
  Soldier("c", "g", 1608, 2400);
  AIGroup* g = GroupOf("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(UnitOf("c")->GetId(), 3);
  Value("h = createGroup west");
  Soldier("d", "h", 1600, 2410);
  Soldier("e", "h", 1604, 2410);
  Soldier("f", "h", 1608, 2410);
  Soldier("k", "h", 1612, 2410);
  Run("d joinAs [g, 40]");
  EXPECT_EQ(UnitOf("d")->GetGroup(), g);
  EXPECT_EQ(UnitOf("d")->GetId(), 40);
  EXPECT_EQ(g->GetUnit(20), nullptr);
  Run("[e] join g");
  EXPECT_EQ(UnitOf("e")->GetId(), 4);
  Run("f joinAs [g, 3]");
  EXPECT_EQ(UnitOf("f")->GetId(), 5) << "3 is c's";
  EXPECT_EQ(UnitOf("c")->GetId(), 3);
  Value("m = createGroup west");
  Run("k joinAsSilent [m, 2.6]");
  EXPECT_EQ(UnitOf("k")->GetId(), 3);
  test_support::RecordingFrameFunctions log;
  Run("a joinAs [m, 2000]");
  EXPECT_EQ(UnitOf("a")->GetGroup(), g);
  EXPECT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(Run("a joinAs [m]"), "error 22");
  EXPECT_EQ(Run("a joinAs [m, \"1\"]"), "error 20");
}

// Joining: 199 m from the leader into the main subgroup, 200 m into one of its own, any distance
// into the main one under a player; JOIN and a JOIN DONE for each unit, none when silent; the
// group emptied leaves its centre; grpNull makes a group of the first unit's side.
TEST_F(GroupCommands, JoinNearFarSilentAndIntoNoGroup) {
  Value("g = createGroup west; h = createGroup west; s = createGroup west");
  Soldier("lead", "g", 1600, 2400);
  const Vector3 at = UnitOf("lead")->GetVehicle()->Position();
  Soldier("near", "h", 1600, 2400 + 199);
  Soldier("far", "h", 1600, 2400 + 200.5f);
  Soldier("quiet", "s", 1602, 2400);
  AIGroup* g = GroupOf("g");
  AIGroup* h = GroupOf("h");
  ASSERT_LT((UnitOf("near")->GetVehicle()->Position() - at).Size(), 200.0f);
  Clear(g);
  Run("[near] join g");
  EXPECT_EQ(UnitOf("near")->GetSubgroup(), g->GetMainSubgroup());
  EXPECT_EQ(Queued(g), (std::vector<int>{RMTJoin, RMTJoinDone}));
  Run("[far] join g");
  EXPECT_NE(UnitOf("far")->GetSubgroup(), g->GetMainSubgroup());
  EXPECT_EQ(UnitOf("far")->GetSubgroup()->GetLeader(), UnitOf("far"));
  // The emptied group left its centre (and may be gone: only its address is compared).
  const AICenter* centre = g->GetCenter();
  ASSERT_NE(centre, nullptr);
  for (int i = 0; i < centre->GroupCount(); i++) {
    EXPECT_NE(static_cast<const void*>(centre->GetGroup(i)), static_cast<const void*>(h)) << "the emptied group left its centre";
  }
  Clear(g);
  Run("[quiet] joinSilent g");
  EXPECT_TRUE(Queued(g).empty());
  // Under a player leader the distance does not matter.
  Value("p = createGroup west; q = createGroup west");
  Soldier("boss", "p", 1600, 2600);
  Soldier("runner", "q", 1600, 3000);
  UnitOf("boss")->SetPlayer(true);
  Run("[runner] join p");
  EXPECT_EQ(UnitOf("runner")->GetSubgroup(), GroupOf("p")->GetMainSubgroup());
  UnitOf("boss")->SetPlayer(false);
  // Into grpNull: a new group of east1's side, the old one gone.
  AIGroup* old = UnitOf("east1")->GetGroup();
  Run("[east1] join grpNull");
  AIGroup* made = UnitOf("east1")->GetGroup();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, old);
  EXPECT_EQ(made->GetCenter(), world_->GetCenter(0));
  EXPECT_EQ(made->GetLeader(), UnitOf("east1"));
  EXPECT_EQ(Run("leader group east1 == east1"), "true");
  EXPECT_EQ(Run("count units east1"), "1");
  EXPECT_EQ(Run("formationMembers near"), Run("[lead, near, quiet]"));
}

// A soldier joining a group of another side takes its side; one kept on another machine is
// asked of its owner and keeps his side here.
class SideChangeSession : public RecordingSession {
public:
  void AskForChangeSide(Entity* entity, int side) override { asks.push_back({entity, side}); }
  void UpdateCenter(AICenter* center) override { centres.push_back(center); }
  std::vector<std::pair<Entity*, int>> asks;
  std::vector<AICenter*> centres;
};

TEST_F(GroupCommands, JoinedUnitsTakeTheGroupsSide) {
  SideChangeSession asks;
  SetNetworkManager(&asks);
  Value("g = createGroup west; e = createGroup east");
  Soldier("lead", "g", 1600, 2400);
  Soldier("near", "e", 1602, 2400);
  Soldier("kept", "e", 1604, 2400);
  Entity* kept = Named("kept");
  kept->SetLocal(false);
  Run("[near, kept] joinSilent g");
  EXPECT_EQ(Run("side near == west && side kept == east"), "true");
  ASSERT_EQ(asks.asks.size(), 1u);
  EXPECT_EQ(asks.asks[0].first, kept);
  EXPECT_EQ(asks.asks[0].second, 1);
  EXPECT_EQ(UnitOf("kept")->GetGroup(), GroupOf("g"));
  kept->SetLocal(true);
  SetNetworkManager(&session_);
}

// setFriend sends the centre on, changed or not (towards LOGIC), unless its array was refused or
// the side has no centre.
TEST_F(GroupCommands, FriendshipGoesToTheSession) {
  SideChangeSession sent;
  SetNetworkManager(&sent);
  Run("east setFriend [west, 0.5]; east setFriend [sideLogic, 0.2]");
  Run("east setFriend [west]; east setFriend [0.1, west]; sideEnemy setFriend [west, 0.1]");
  EXPECT_EQ(sent.centres, (std::vector<AICenter*>{world_->GetCenter(0), world_->GetCenter(0)}));
  SetNetworkManager(&session_);
}

// allGroups lists the four playing sides' groups, never a LOGIC one; allUnits their living units.
TEST_F(GroupCommands, AllGroupsLeavesLogicOut) {
  const std::string before = Run("count allGroups");
  Run("createCenter sideLogic; createGroup sideLogic");
  EXPECT_EQ(Run("count allGroups"), before);
  EXPECT_EQ(Run("east1 in allUnits && w1 in allUnits"), "true");
  // No unit of this mission is playable until it has a role.
  EXPECT_EQ(Run("count playableUnits"), "0");
  UnitOf("w1")->SetRoleIndex(0);
  EXPECT_EQ(Run("playableUnits"), Run("[w1]"));
}

// commandMove to the leader among others moves them all at once; to the others alone it goes by
// radio; doMove to units of two groups moves the first group's; commandStop under a dead leader
// does nothing; commandFire at objNull carries target state 3.
TEST_F(GroupCommands, OrdersAtOnceAndByRadio) {
  Value("g = createGroup west; h = createGroup west");
  Soldier("lead", "g", 1600, 2400);
  Soldier("two", "g", 1604, 2400);
  Soldier("three", "g", 1608, 2400);
  Soldier("stranger", "h", 1612, 2400);
  AIGroup* g = GroupOf("g");
  TransmitAll(g);
  Clear(g);
  Run("[lead, two] commandMove [1700, 2500]");
  EXPECT_TRUE(Queued(g).empty());
  EXPECT_EQ(Str("currentCommand two"), "MOVE");
  Run("[three] commandMove [1700, 2500]");
  EXPECT_EQ(Queued(g), (std::vector<int>{RMTCommand}));
  EXPECT_EQ(Str("currentCommand three"), "");
  Clear(g);
  Run("[three, stranger] doMove [1650, 2450]");
  EXPECT_EQ(Str("currentCommand three"), "MOVE");
  EXPECT_EQ(Str("currentCommand stranger"), "");
  Run("[three] commandFire objNull");
  ASSERT_EQ(Queued(g), (std::vector<int>{RMTTarget}));
  auto* fire = dynamic_cast<RadioMessageTarget*>(g->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->GetState(), 3);
  EXPECT_TRUE(fire->IsFire());
  Clear(g);
  const int ids = g->GetNextCommandId();
  UnitOf("lead")->SetLifeState(AIBrain::kLifeDead);
  Run("commandStop [two, three]");
  EXPECT_TRUE(Queued(g).empty());
  EXPECT_EQ(Str("currentCommand two"), "MOVE");
  EXPECT_EQ(g->GetNextCommandId(), ids + 1) << "the order still took its id";
  UnitOf("lead")->SetLifeState(AIBrain::kLifeAlive);
}

// getSpeed from the type's top speed, limitSpeed in km/h, and moveTo starting over after an OK.
TEST_F(GroupCommands, SpeedsAndTheUnitsOwnMove) {
  auto* car = DynCast<EntityAI>(Named("car1"));
  ASSERT_NE(car, nullptr);
  const float top = car->GetAIType()->maxSpeed * 0.2777778f;
  EXPECT_NEAR(Value("car1 getSpeed \"normal\"").GetScalar(), 0.6f * top, 1e-3f);
  EXPECT_NEAR(Value("car1 getSpeed \"FAST\"").GetScalar(), top, 1e-3f);
  EXPECT_EQ(Run("car1 getSpeed \"AUTO\""), "-1");
  EXPECT_EQ(Run("car1 getSpeed \"WARP\""), "-1");
  Run("car1 limitSpeed 36");
  EXPECT_NEAR(car->limitSpeed, 10.0f, 1e-4f);
  AIBrain* pilot = DynCast<EntityAI>(Named("w1"))->PersonBrain();
  ASSERT_NE(pilot, nullptr);
  pilot->SetPlanningState(AIBrain::kPlanOK);
  EXPECT_EQ(Run("moveToCompleted w1"), "true");
  Run("w1 moveTo [1550, 2250]");
  EXPECT_NE(pilot->GetPlanningState(), AIBrain::kPlanOK);
  EXPECT_EQ(Run("moveToCompleted w1"), "false");
  EXPECT_EQ(pilot->GetWantedMode(), PMLeaderPlanned);
  EXPECT_TRUE(pilot->IsWantedForced());
}

// Behaviour for the whole group, combat mode WHITE (the leader at once, the others once both
// orders went out), unknown names, formations that send nothing, the formation's heading, AI
// sections and courage.
TEST_F(GroupCommands, BehaviourCombatModeAndFormation) {
  Value("g = createGroup west");
  Soldier("lead", "g", 1600, 2400);
  Soldier("two", "g", 1604, 2400);
  AIGroup* g = GroupOf("g");
  TransmitAll(g);
  Run("two setBehaviour \"stealth\"");
  EXPECT_EQ(UnitOf("lead")->GetCombatModeMajor(), CMStealth);
  EXPECT_EQ(UnitOf("two")->GetCombatModeMajor(), CMStealth);
  UnitOf("lead")->SetSemaphore(SemaphoreYellow);
  UnitOf("two")->SetSemaphore(SemaphoreYellow);
  Run("g setCombatMode \"WHITE\"");
  EXPECT_EQ(Str("combatMode g"), "WHITE");
  EXPECT_EQ(UnitOf("lead")->GetSemaphore(), SemaphoreWhite);
  EXPECT_EQ(UnitOf("two")->GetSemaphore(), SemaphoreYellow);
  EXPECT_EQ(Queued(g), (std::vector<int>{RMTLooseFormation, RMTOpenFire}));
  TransmitAll(g);
  EXPECT_EQ(UnitOf("two")->GetSemaphore(), SemaphoreWhite);
  Run("g setCombatMode \"PURPLE\"");
  EXPECT_EQ(Str("combatMode g"), "WHITE");
  EXPECT_TRUE(Queued(g).empty());
  EXPECT_EQ(Str("combatMode grpNull"), "ERROR");

  const std::string current = Str("formation g");
  Run("g setFormation " + std::string("\"") + current + "\"");
  EXPECT_TRUE(Queued(g).empty()) << current;
  Run("g setFormation \"LINE\"");
  EXPECT_EQ(Queued(g), (std::vector<int>{RMTFormation}));
  TransmitAll(g);
  EXPECT_EQ(Str("formation g"), "LINE");
  Run("g setFormDir 90");
  EXPECT_NEAR(Value("formationDirection lead").GetScalar(), 90.0f, 1e-3f);
  Run("g setFormDir -90");
  EXPECT_NEAR(Value("formationDirection lead").GetScalar(), 270.0f, 1e-3f);

  const int flags = UnitOf("two")->GetDisabledAI();
  Run("two disableAI \"move\"");
  EXPECT_NE(UnitOf("two")->GetDisabledAI(), flags);
  Run("two enableAI \"MOVE\"");
  EXPECT_EQ(UnitOf("two")->GetDisabledAI(), flags);
  Run("g allowFleeing 0.25");
  EXPECT_FLOAT_EQ(g->GetCourage(), 0.75f);
}

// Centres once per side, "invalid center" for UNKNOWN, friendship towards the four playing
// sides only, its array checked; counts by how the side knows each entity; AI has no player id.
TEST_F(GroupCommands, CentresFriendshipAndCounts) {
  AICenter* east = world_->GetCenter(0);
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(Run("createCenter east"), "EAST");
  EXPECT_EQ(world_->GetCenter(0), east);
  {
    test_support::RecordingFrameFunctions log;
    Run("createCenter sideUnknown");
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Logs()[0], "invalid center");
  }
  Run("east setFriend [west, 0.5]");
  EXPECT_EQ(Run("east getFriend west"), "0.5");
  Run("east setFriend [sideLogic, 0.2]");
  EXPECT_EQ(Run("east getFriend sideLogic"), "0");
  EXPECT_EQ(Run("east setFriend [west, 0.1, 2]"), "error 22");
  EXPECT_EQ(Run("east setFriend [0.1, west]"), "error 20");
  EXPECT_EQ(Run("east getFriend west"), "0.5");
  EXPECT_EQ(Run("sideEnemy getFriend west"), "-1");

  Value("g = createGroup west");
  Soldier("nobody", "g", 3000, 3000);
  EXPECT_EQ(Run("east1 countUnknown [nobody]"), "1");
  EXPECT_EQ(Run("east1 countEnemy [nobody]"), "0");
  EXPECT_EQ(Run("east1 countFriendly [nobody]"), "0");
  EXPECT_EQ(Run("west countSide [nobody, w1, east1, car2]"), "2");
  EXPECT_EQ(Str("getPlayerUID w1"), "");
  EXPECT_EQ(Run("side group east1 == east && side east1 == east"), "true");
}

}  // namespace
}  // namespace object_commands_test
