// "assignedTeam", "hcSelected" and the "HitPart" event as a mission sees them, with the
// commands and the event queue the world installs.

#include <gtest/gtest.h>

#include <string>

#include "../world_fixture.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_unit.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"

namespace {

// An interface that keeps the colour team of one unit.
class TeamUI : public AbstractUI {
public:
  // Every unit but the chosen one is in team 0, which the command reports as MAIN.
  int GetTeam(const AIBrain* u) const override { return u == unit ? team : 0; }
  const AIBrain* unit = nullptr;
  int team = 0;
};

// Gives each test a script context with its own local variables, and people whose units can be
// placed in groups. Scripts see the C++ objects through Set, and events raised on a vehicle run
// when the test processes the world's queue.
class TeamAndEventCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    WorldTest::TearDown();
  }
  // Gives the text of the last value, or "error N" when evaluation failed, so a comparison with an
  // expected text also fails on any script error.
  std::string Run(const std::string& text) {
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
    if (state_.GetErrorCode() != EvalOK) return "error " + std::to_string(state_.GetErrorCode());
    return v.GetText().CStr();
  }
  // Names are stored in lower case, so a script may spell the variable in any case.
  void Set(const char* name, const GameValue& value) { vars_.VarSet(LowerCaseName(name).CStr(), value, false); }
  // A person with a unit of its own in the group.
  Ref<Person> Member(AIGroup* group) {
    // Person and unit refer to each other: the unit is built from the person and then set as its
    // brain. The local Ref to the unit ends on return, so the unit lives on through what the
    // person and the group keep. With a null group the unit stays without one.
    Ref<Person> p(new Person());
    Ref<AIUnit> unit(new AIUnit(p.GetRef()));
    p->SetBrain(unit.GetRef());
    if (group) group->AddUnit(unit.GetRef());
    return p;
  }

  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
};

TEST_F(TeamAndEventCommandsTest, AssignedTeamOfTheCommanderInThePlayersGroup) {
  Ref<AIGroup> mine(new AIGroup()), theirs(new AIGroup());
  Ref<Person> player = Member(mine);
  Ref<Person> rifleman = Member(mine);
  Ref<Person> stranger = Member(theirs);
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  // The gunner is the only crew member, so asking about the tank leads to the rifleman's unit.
  tank->AddTurret(new TurretType(true))->SetGunner(rifleman.GetRef());
  Set("_rifleman", CreateGameObject(rifleman.GetRef()));
  Set("_tank", CreateGameObject(tank.GetRef()));
  Set("_stranger", CreateGameObject(stranger.GetRef()));

  // Without a player unit: nil.
  EXPECT_EQ(Run("isNil {assignedTeam _rifleman}"), "true");
  world_->SetPlayerPerson(player.GetRef());
  // TeamUI is not installed yet; a member of the player's group is then in the main team.
  EXPECT_EQ(Run("assignedTeam _rifleman"), "MAIN");
  // A vehicle answers by its commander (the gunner here).
  EXPECT_EQ(Run("assignedTeam _tank"), "MAIN");
  auto* ui = new TeamUI();
  ui->unit = rifleman->GetBrain();
  world_->SetInGameUI(ui);
  // Numbers outside 0 to 4 give an empty text, which is neither nil nor an error.
  const struct {
    int team;
    const char* name;
  } teams[] = {{0, "MAIN"}, {1, "RED"}, {2, "GREEN"}, {3, "BLUE"}, {4, "YELLOW"}, {5, ""}, {-1, ""}};
  for (const auto& t : teams) {
    // The raw pointer is still used after the world received the interface, so it must stay
    // installed throughout the loop.
    ui->team = t.team;
    EXPECT_EQ(Run("assignedTeam _tank"), t.name) << t.team;
  }
  // Another group's unit, or an object without a commander: nil.
  EXPECT_EQ(Run("isNil {assignedTeam _stranger}"), "true");
  Ref<Object> rock(new Object(nullptr, 1, ObjectId(), false));
  Set("_rock", CreateGameObject(rock.GetRef()));
  EXPECT_EQ(Run("isNil {assignedTeam _rock}"), "true");
  // The world lets go of the player before this test's own references end.
  world_->SetPlayerPerson(nullptr);
}

TEST_F(TeamAndEventCommandsTest, HCSelectedGivesTheSelectedLivingGroupsInListOrder) {
  Ref<Person> commander = Member(nullptr);
  auto* unit = static_cast<AIUnit*>(commander->GetBrain());
  Ref<AIGroup> alpha(new AIGroup()), bravo(new AIGroup()), charlie(new AIGroup());
  alpha->SetId(1);
  bravo->SetId(2);
  charlie->SetId(3);
  for (AIGroup* g : {alpha.GetRef(), bravo.GetRef(), charlie.GetRef()}) {
    HighCommandEntry e;
    e.group = g;
    // The group left out is the middle one, so the result must skip it and still keep alpha before
    // charlie.
    e.selected = g != bravo.GetRef();
    unit->HighCommand().Add(e);
  }
  Set("_boss", CreateGameObject(commander.GetRef()));
  EXPECT_EQ(Run("count hcSelected _boss"), "2");
  // Run gives only text, but here the groups themselves are compared, so the value is evaluated
  // directly and the error cleared by hand.
  state_.SetError(EvalOK);
  const GameValue v = state_.EvaluateMultiple("hcSelected _boss", EvalOptions(), ns_);
  ASSERT_EQ(v.GetArrayConst().Size(), 2);
  EXPECT_EQ(GetGroupFromValue(v.GetArrayConst()[0]), alpha.GetRef());
  EXPECT_EQ(GetGroupFromValue(v.GetArrayConst()[1]), charlie.GetRef());
  // This reference is what keeps the group alive. Its entry stays in the commander's list, still
  // marked selected, but is no longer counted.
  charlie.Free();
  EXPECT_EQ(Run("count hcSelected _boss"), "1");
  Ref<Object> rock(new Object(nullptr, 1, ObjectId(), false));
  Set("_rock", CreateGameObject(rock.GetRef()));
  EXPECT_EQ(Run("isNil {hcSelected _rock}"), "true");
}

TEST_F(TeamAndEventCommandsTest, HitPartArgumentsArriveThroughThePostponedEvents) {
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  Ref<Person> shooter = Member(nullptr);
  Ref<Entity> shell(new Entity(static_cast<EntityType*>(nullptr)));
  AutoArray<HitPartRecord> hits;
  HitPartRecord& typed = hits.Append();
  typed.projectile = shell.GetRef();
  typed.shooter = shooter.GetRef();
  typed.position = Vector3(1, 2, 3);
  typed.velocity = Vector3(100, 0, -50);
  typed.selections.Add(RStringCT("turret"));
  typed.selections.Add(RStringCT("gun"));
  typed.direction = Vector3(0, 1, 0);
  typed.radius = 0.5f;
  typed.surface = "metal";
  typed.hasAmmoType = true;
  typed.ammoHit = 12;
  typed.ammoIndirectHit = 4;
  typed.ammoIndirectHitRange = 2;
  typed.ammoExplosive = 1;
  typed.ammoClass = "B_30mm";
  typed.directHit = true;
  // The writes to typed are finished before this Append, which may move the elements already in
  // the array.
  HitPartRecord& untyped = hits.Append();
  // Without an ammo type the hit value takes the first place of the ammo array and the rest stay
  // empty, giving [7,0,0,0,""] below.
  untyped.hitValue = 7;

  // No handler: nothing is queued.
  const int queued = world_->GetPostponedEventCount();
  EntityAIFull::RaiseHitPart(tank, EEHitPart, hits);
  EXPECT_EQ(world_->GetPostponedEventCount(), queued);

  // The handler writes a variable without an underscore, so it lands in the mission namespace,
  // where the test can read it after the handler has ended.
  tank->AddEventHandler(EEHitPart, RStringCT("hitPartArgs = _this"));
  EntityAIFull::RaiseHitPart(tank, EEHitPart, hits);
  // Two hits make one queued event, not two: the handler gets them together as an array of arrays.
  ASSERT_EQ(world_->GetPostponedEventCount(), queued + 1);
  GameDataNamespace* mission = world_->GetMissionNamespace();
  // Still unset, which shows that raising the event did not run the handler.
  EXPECT_TRUE(state_.VarGet("hitpartargs", mission, false).GetData() == nullptr);
  world_->ProcessPostponedEvents();
  const GameValue all = state_.VarGet("hitpartargs", mission, false);
  ASSERT_EQ(all.GetArrayConst().Size(), 2);
  const GameArrayType& a = all.GetArrayConst()[0].GetArrayConst();
  ASSERT_EQ(a.Size(), 11);
  EXPECT_EQ(GetObjectFromValue(a[0]), tank.GetRef());
  EXPECT_EQ(GetObjectFromValue(a[1]), shooter.GetRef());
  EXPECT_EQ(GetObjectFromValue(a[2]), shell.GetRef());
  EXPECT_STREQ(a[3].GetText().CStr(), "[1,3,2]");  // x, z, y
  EXPECT_STREQ(a[4].GetText().CStr(), "[100,-50,0]");
  EXPECT_STREQ(a[5].GetText().CStr(), "[\"turret\",\"gun\"]");
  EXPECT_STREQ(a[6].GetText().CStr(), "[12,4,2,1,\"B_30mm\"]");
  EXPECT_STREQ(a[7].GetText().CStr(), "[0,0,1]");
  EXPECT_EQ(a[8].GetScalar(), 0.5f);
  EXPECT_STREQ(a[9].GetString().CStr(), "metal");
  EXPECT_TRUE(a[10].GetBool());
  const GameArrayType& b = all.GetArrayConst()[1].GetArrayConst();
  ASSERT_EQ(b.Size(), 11);
  EXPECT_EQ(GetObjectFromValue(b[1]), nullptr);
  EXPECT_STREQ(b[6].GetText().CStr(), "[7,0,0,0,\"\"]");
  // The second record never set a radius, so this is the default.
  EXPECT_EQ(b[8].GetScalar(), 1.0f);
  EXPECT_FALSE(b[10].GetBool());

  // A queued call whose entity is gone runs nothing.
  state_.VarSet("hitpartargs", GameValue(), false, false, mission);
  EntityAIFull::RaiseHitPart(tank, EEHitPart, hits);
  // The event was queued while the tank lived. Neither the queue nor the script values still held
  // in all may keep it alive, or the handler would run and set the variable again.
  tank.Free();
  world_->ProcessPostponedEvents();
  EXPECT_TRUE(state_.VarGet("hitpartargs", mission, false).GetData() == nullptr);
}

// "Init" handlers run at once; every other kind waits for the world's queue.
TEST_F(TeamAndEventCommandsTest, InitRunsAtOnce) {
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  tank->AddEventHandler(EEInit, RStringCT("initRuns = 1 + (if (isNil \"initRuns\") then {0} else {initRuns})"));
  // The sum shows the order and the count: the first handler makes 1 from nothing, the second adds
  // 10, giving 11. Had the first run twice, the result would be 12.
  tank->AddEventHandler(EEInit, RStringCT("initRuns = initRuns + 10"));
  const int queued = world_->GetPostponedEventCount();
  tank->PostEvent(EEInit, GameValue(GameArrayType()));
  // The count is unchanged and the result is already there, though ProcessPostponedEvents was not
  // called.
  EXPECT_EQ(world_->GetPostponedEventCount(), queued);
  EXPECT_EQ(state_.VarGet("initruns", world_->GetMissionNamespace(), false).GetScalar(), 11.0f);
  // The names are looked up by the enum value, so these samples would fail if the table and the
  // enum fell out of step before them.
  EXPECT_STREQ(EntityEventNames[EEHitPart], "HitPart");
  EXPECT_STREQ(EntityEventNames[EEInit], "Init");
  EXPECT_STREQ(EntityEventNames[EEWeaponDisassembled], "WeaponDisassembled");
}

}  // namespace
