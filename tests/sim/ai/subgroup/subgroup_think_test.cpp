// The subgroup's think step run by its group's think, and the subgroup's answers to its group.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

class SubgroupThinkTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    savedTable_ = GExperienceTable();
    start_ = now;
  }
  void TearDown() override {
    GExperienceTable() = savedTable_;
    AITest::TearDown();
  }

  AIUnit* Unit(int rank, const Vector3& at = Vector3(0, 0, 0)) {
    Ref<Person> person(new Person());
    person->GetInfo().rank = rank;
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(person.GetRef()));
    units_.Add(Ref<AIBrain>(unit.GetRef()));
    group->AddUnit(unit.GetRef());
    return unit.GetRef();
  }
  void ThinkAt(float seconds) {
    now = start_ + seconds;
    // A group thinks only with a leader: the best unit leads it, as at the mission's start.
    if (!group->GetLeader()) group->SelectLeader(group->FindBestLeader(nullptr));
    group->Think(0.007f, now.Ms());
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  Time start_;

private:
  ExperienceTable savedTable_;
  RefArray<Entity> persons_;
  RefArray<AIBrain> units_;
};

// A way the leader planned to where his subgroup goes.
Path WayNorth() {
  Path way;
  for (int i = 0; i < 3; i++) way.Add(Vector3(0.0f, 0.0f, 20.0f * i), 2.0f * i);
  return way;
}

// The movement requests reach the leader; a leader who loses his subgroup's lead, or a leader
// whose subgroup joins another, leaves his way and takes his place in the formation.
TEST_F(SubgroupThinkTest, AFormerLeaderAndAJoinedLeaderLoseTheirWayAndTheNewLeaderIsSentOn) {
  AIUnit* sergeant = Unit(2);
  AIUnit* corporal = Unit(1);
  AISubgroup& s = *group->GetMainSubgroup();
  s.SelectLeader(nullptr);
  ASSERT_EQ(s.GetLeader(), sergeant);
  const Vector3 there(0, 0, 400);
  s.GoPlanned(there, 5.0f, false);
  EXPECT_EQ(sergeant->PlanningModeOf(), PMLeaderPlanned);
  EXPECT_FLOAT_EQ(sergeant->GetWantedPosition().z, 400);
  sergeant->GetPath() = WayNorth();

  s.SetLeader(corporal);
  EXPECT_EQ(sergeant->PlanningModeOf(), PMDoNotPlan);
  EXPECT_EQ(sergeant->GetPath().Size(), 0) << "the former leader's way is dropped";
  EXPECT_EQ(corporal->PlanningModeOf(), PMLeaderPlanned) << "the new one goes where the subgroup goes";
  EXPECT_FLOAT_EQ(corporal->GetWantedPosition().z, 400);
  s.GoDirect(Vector3(0, 0, 100));
  EXPECT_EQ(corporal->PlanningModeOf(), PMLeaderDirect);
  corporal->GetPath() = WayNorth();
  corporal->SetPlanningState(AIBrain::kPlanBusy);
  s.ClearLeaderPlan();
  EXPECT_EQ(corporal->GetPath().Size(), 0) << "the leader forgets his plan and path";
  EXPECT_EQ(corporal->GetPlanningState(), AIBrain::kPlanWait);
  corporal->GetPath() = WayNorth();
  s.Stop(true);
  EXPECT_EQ(s.GetMode(), SGMWait);
  EXPECT_EQ(corporal->PlanningModeOf(), PMDoNotPlan);
  EXPECT_EQ(corporal->GetPath().Size(), 0);

  // The sergeant leads a subgroup of his own on its way; it joins the main one again.
  Ref<AISubgroup> own(new AISubgroup());
  group->AddSubgroup(own.GetRef());
  own->AddUnit(sergeant);
  own->SelectLeader(nullptr);
  ASSERT_EQ(own->GetLeader(), sergeant);
  own->GoPlanned(there, 5.0f, false);
  sergeant->GetPath() = WayNorth();
  own->JoinTo(&s);
  EXPECT_EQ(sergeant->GetSubgroup(), &s);
  EXPECT_EQ(s.GetLeader(), sergeant) << "elected by rank";
  EXPECT_EQ(corporal->PlanningModeOf(), PMDoNotPlan);
  EXPECT_EQ(sergeant->PlanningModeOf(), PMDoNotPlan) << "the main subgroup waits";
  EXPECT_EQ(sergeant->GetPath().Size(), 0) << "the way of the subgroup that joined is dropped";
}

// A command's discretion sends the subgroup's formation and its units' semaphore by the group's
// radio; a MAJOR one counts as NORMAL while the group is disclosed.
TEST_F(SubgroupThinkTest, ACommandsDiscretionSendsFormationAndSemaphore) {
  AIUnit* sergeant = Unit(2);
  Unit(1);
  AISubgroup& s = *group->GetMainSubgroup();
  s.SelectLeader(nullptr);
  group->SetLeader(sergeant);
  struct Case {
    int discretion;
    bool disclosed;
    int formation, semaphore;
  };
  const Case cases[] = {{CDMajor, false, FormColumn, SemaphoreGreen},
                        {CDMinor, false, FormLine, SemaphoreRed},
                        {CDNormal, false, FormWedge, SemaphoreYellow},
                        {CDMajor, true, FormWedge, SemaphoreYellow}};
  for (const Case& c : cases) {
    group->SetDisclosed(c.disclosed ? now - 10.0f : Time(Time::kMin));
    Command command;
    command.message = CmdWait;
    command.context = CCAuto;
    command.discretion = static_cast<CommandDiscretion>(c.discretion);
    s.ReceiveCommand(command);
    const RadioMessageFormation* form = nullptr;
    for (int i = 0; i < group->GetRadio().QueuedMessageCount(); i++) {
      if (auto* m = dynamic_cast<const RadioMessageFormation*>(group->GetRadio().GetQueuedMessage(i))) form = m;
    }
    ASSERT_NE(form, nullptr) << c.discretion;
    EXPECT_EQ(form->GetFormation(), c.formation) << c.discretion;
    EXPECT_EQ(form->GetSubgroup(), &s);
    EXPECT_EQ(group->GetSemaphore(), c.semaphore) << c.discretion;
  }
}

// A unit that comes to the main subgroup is sent the group's semaphore (its fire and formation
// settings) unless a player leads the group; another subgroup sends nothing.
TEST_F(SubgroupThinkTest, AUnitComingToTheMainSubgroupIsSentTheGroupsSemaphore) {
  AIUnit* sergeant = Unit(2);
  AIUnit* corporal = Unit(1);
  AISubgroup& s = *group->GetMainSubgroup();
  group->SetLeader(sergeant);
  group->SetSemaphore(SemaphoreRed);
  Ref<AISubgroup> own(new AISubgroup());
  group->AddSubgroup(own.GetRef());
  RadioChannel& radio = group->GetRadio();
  const auto clearRadio = [&] {
    while (radio.QueuedMessageCount() > 0) radio.CancelMessage(radio.GetQueuedMessage(0));
  };
  // The settings sent to the corporal: {type, value} of each queued message naming him.
  const auto sent = [&] {
    std::vector<std::pair<int, int>> settings;
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      const auto* m = dynamic_cast<const RadioMessageUnitSetting*>(radio.GetQueuedMessage(i));
      if (m && m->Addresses(corporal)) settings.emplace_back(m->GetType(), m->GetValue());
    }
    return settings;
  };
  struct Case {
    const char* name;
    bool playerLeads;
    bool toMain;
    bool sends;
  };
  const Case cases[] = {{"to the main subgroup", false, true, true},
                        {"to another subgroup", false, false, false},
                        {"a player leads", true, true, false}};
  for (const Case& c : cases) {
    sergeant->SetPlayer(c.playerLeads);
    // GREEN: both settings of RED change him.
    corporal->SetSemaphore(SemaphoreGreen);
    (c.toMain ? own.GetRef() : &s)->AddUnit(corporal);
    clearRadio();
    (c.toMain ? &s : own.GetRef())->AddUnit(corporal);
    std::vector<std::pair<int, int>> expected;
    if (c.sends) expected = {{RMTLooseFormation, 1}, {RMTOpenFire, OFSOpenFire}};
    EXPECT_EQ(sent(), expected) << c.name;
  }
  sergeant->SetPlayer(false);
}

// A change of the side's threat map counts for the leader only on the rest of his plan (from the
// end of the leg he is on) and only from 10 on, whatever its sign; once 500 are gathered the think enters the command's state
// again (when there is a command) and starts the count anew.
TEST_F(SubgroupThinkTest, ExposureChangesOnTheRestOfTheLeadersPlanAreGatheredUntilTheThinkReplans) {
  AIUnit* leader = Unit(2, Vector3(25, 0, 25));
  AISubgroup& s = *group->GetMainSubgroup();
  s.SelectLeader(nullptr);
  ASSERT_EQ(s.GetLeader(), leader);
  // A plan east along row 0 of the 50 m squares: squares (0,0), (2,0), (4,0).
  const std::string record =
      "version=23;\nclass Planner {\n class Plan {\n  items=3;\n  class Item0 { pos[]={25,0,25}; cost=0; };\n"
      "  class Item1 { pos[]={125,0,25}; cost=100; };\n  class Item2 { pos[]={225,0,25}; cost=200; };\n };\n"
      " destination[]={225,0,25};\n destinationCover=0;\n};\n"
      "completedTime=0;\nwaitWithPlan=0;\nattemptPlan=0;\nlastPlan=1;\nnoPath=0;\nupdatePath=0;\nexposureChange=0;\n";
  QIStrStream in(record.data(), static_cast<uint32_t>(record.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(leader->SerializePlanning(load), LSOK);
  }
  ASSERT_EQ(leader->GetPlanner().GetPlanSize(), 3);

  struct Change {
    int x, z;
    float amount, gathered;
  };
  const Change changes[] = {{2, 0, 30.0f, 30.0f},  {2, 0, 9.5f, 30.0f}, {4, 0, -40.0f, 70.0f},
                            {3, 3, 100.0f, 70.0f}, {0, 0, 50.0f, 70.0f}};
  for (const Change& c : changes) {
    s.OnExposureChanged(c.x, c.z, c.amount);
    EXPECT_FLOAT_EQ(leader->GetExposureChange(), c.gathered) << c.x << "," << c.z << " by " << c.amount;
  }
  // On the second leg the plan's middle square is behind him too.
  leader->GetPerson()->SetPosition(Vector3(200, 0, 25));
  s.OnExposureChanged(2, 0, 50.0f);
  EXPECT_FLOAT_EQ(leader->GetExposureChange(), 70.0f) << "behind him";
  s.OnExposureChanged(4, 0, 430.0f);
  EXPECT_FLOAT_EQ(leader->GetExposureChange(), 500.0f);

  ThinkAt(1.0f);
  EXPECT_FLOAT_EQ(leader->GetExposureChange(), 0.0f) << "the think took the gathered change";
}

// The group's think runs the main subgroup's think: a leader is elected, and the formation's
// places and speed are renewed at the first think and then no sooner than 2 s later.
TEST_F(SubgroupThinkTest, FormationIsRenewedAtMostEveryTwoSeconds) {
  FormationShape shape;
  shape.fixed.Add(FormationPlace{-1, 0, 0, 0, 0.0f, true});
  shape.fixed.Add(FormationPlace{0, 1, 0, -1, 0.0f, true});
  center->SetFormation(2, shape);
  AIUnit* sergeant = Unit(2);
  AIUnit* private_ = Unit(0);
  AISubgroup& s = *group->GetMainSubgroup();
  ASSERT_EQ(s.GetFormation(), 2);
  ThinkAt(0);
  EXPECT_EQ(s.GetLeader(), sergeant) << "elected by rank";
  EXPECT_FLOAT_EQ(private_->GetFormationOffset().z, -1);
  EXPECT_EQ(s.GetFormationCoefChanged(), now);

  shape.fixed[1].z = -3;
  center->SetFormation(2, shape);
  struct Step {
    float at;
    float offsetZ;
  };
  // (own size 1 + the reference's 1) x 0.5 x place z.
  for (const Step& step : {Step{1.0f, -1}, Step{1.99f, -1}, Step{2.0f, -3}}) {
    ThinkAt(step.at);
    EXPECT_FLOAT_EQ(private_->GetFormationOffset().z, step.offsetZ) << "think at " << step.at << " s";
  }
}

// A subgroup without command stops its leader each think unless he waits for his crew; one
// that another machine owns only lets its units think.
TEST_F(SubgroupThinkTest, StopsWithoutCommandAndARemoteSubgroupOnlyLetsItsUnitsThink) {
  AIUnit* leader = Unit(2);
  AISubgroup& s = *group->GetMainSubgroup();
  ThinkAt(0);
  const int stops = s.StopCount();
  EXPECT_GE(stops, 1);
  leader->SetPlanningState(AIBrain::kPlanStopping);
  ThinkAt(0.5f);
  EXPECT_EQ(s.StopCount(), stops);

  leader->SetPlanningState(AIBrain::kPlanWait);
  s.SetLocal(false);
  const Time changed = s.GetFormationCoefChanged();
  leader->SetExpensiveThinkTime(Time(0));
  ThinkAt(10);
  EXPECT_EQ(s.StopCount(), stops);
  EXPECT_EQ(s.GetFormationCoefChanged(), changed);
  EXPECT_GT(leader->GetExpensiveThinkTime(), now) << "the unit thought";
}

// A unit whose person is gone leaves its group in the unit pass, and the unit after it still
// thinks.
TEST_F(SubgroupThinkTest, AUnitWithoutPersonLeavesTheGroupAndTheNextStillThinks) {
  Unit(2);
  AIUnit* gone = Unit(1);
  AIUnit* next = Unit(0);
  gone->SetPerson(nullptr);
  next->SetExpensiveThinkTime(Time(0));
  ThinkAt(0);
  EXPECT_EQ(gone->GetGroup(), nullptr);
  EXPECT_EQ(gone->GetSubgroup(), nullptr);
  EXPECT_EQ(gone->GetId(), 0);
  EXPECT_EQ(group->UnitsCount(), 2);
  EXPECT_EQ(group->GetMainSubgroup()->NUnits(), 2);
  EXPECT_GT(next->GetExpensiveThinkTime(), now);
}

// The subgroup the group leader leads answers without radio; another sends its answer over the
// group's channel, spoken by the command's context. Both give the command's experience.
TEST_F(SubgroupThinkTest, AnswersGoOverTheRadioUnlessTheGroupLeaderLeads) {
  // Enough gained that the failures below stay above an AI unit's floor of 0.
  GExperienceTable().commandCompleted = 5.0f;
  GExperienceTable().commandFailed = -1.0f;
  AIUnit* leader = Unit(2);
  AIUnit* a = Unit(1);
  AIUnit* b = Unit(0);
  group->SelectLeader(leader);
  AISubgroup& main = *group->GetMainSubgroup();
  main.SelectLeader(nullptr);
  ASSERT_EQ(main.GetLeader(), leader);
  RadioChannel& radio = group->GetRadio();

  main.SendAnswer(AICommandCompleted);
  EXPECT_EQ(radio.QueuedMessageCount(), 0);
  EXPECT_FLOAT_EQ(leader->GetExperience(), 0) << "the group leader gains nothing for his own order";
  EXPECT_FLOAT_EQ(a->GetExperience(), 5);
  EXPECT_FLOAT_EQ(b->GetExperience(), 5);

  Ref<AISubgroup> split(new AISubgroup());
  group->AddSubgroup(split.GetRef());
  split->AddUnit(a);
  split->AddUnit(b);
  split->SelectLeader(nullptr);
  struct Case {
    CommandContext context;
    bool spoken;
  };
  for (const Case& c : {Case{CCMission, true}, Case{CCAutoSilent, false}, Case{CCJoin, false}}) {
    split->ClearAllCommands();
    Command wait;
    wait.message = CmdWait;
    wait.context = c.context;
    wait.id = 7;
    split->ReceiveCommand(wait);
    split->SendAnswer(AICommandFailed);
    auto* answer = dynamic_cast<RadioMessageSubgroupAnswer*>(radio.GetQueuedMessage(radio.QueuedMessageCount() - 1));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetFrom(), split.GetRef());
    EXPECT_EQ(answer->GetTo(), group.GetRef());
    EXPECT_EQ(answer->GetAnswer(), AICommandFailed);
    EXPECT_EQ(answer->GetCommandId(), 7);
    EXPECT_EQ(answer->IsSpoken(), c.spoken) << "context " << c.context;
  }
  EXPECT_FLOAT_EQ(a->GetExperience(), 5 - 3);
  split->ClearAllCommands();
  split->SendAnswer(AICommandCompleted);
  auto* silent = dynamic_cast<RadioMessageSubgroupAnswer*>(radio.GetQueuedMessage(radio.QueuedMessageCount() - 1));
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->GetCommandId(), -1);
  EXPECT_FALSE(silent->IsSpoken());
}

// The subgroup's save: its movement, formation, speed and directions by their keys and names,
// and a save from before these keys loads a new subgroup's values (VEE: the save's default).
TEST_F(SubgroupThinkTest, TheSaveKeepsMovementFormationSpeedAndDirections) {
  const auto load = [](const std::string& text, AISubgroup& into) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad ar;
    if (!ar.LoadStream(in)) return LSStructure;
    ar.SetPass(ParamArchive::PassFirst);
    return into.Serialize(ar);
  };
  const std::string text =
      "version=1;\nclass NoTaskFSM { curState=\"Wait\"; timeOut=0; };\nmode=\"DIRECT GO\";\nwantedPosition[]={10,0,20};\n"
      "formation=\"LINE\";\nspeedMode=\"FULL\";\nlastPrec=\"STRAT\";\navoidRefresh=1;\nformationCoef=0.4;\n"
      "formationCoefChanged=-3;\ndirection[]={1,0,0};\n";
  Ref<AISubgroup> s(new AISubgroup());
  ASSERT_EQ(load(text, *s), LSOK);
  EXPECT_EQ(s->GetMode(), SGMDirectGo);
  EXPECT_FLOAT_EQ(s->GetWantedPosition().z, 20);
  EXPECT_EQ(s->GetFormation(), FormLine);
  EXPECT_EQ(s->GetSpeedMode(), SpeedFull);
  EXPECT_EQ(s->GetLastPrec(), TPStrategic);
  EXPECT_TRUE(s->GetAvoidRefresh());
  EXPECT_FLOAT_EQ(s->GetFormationCoef(), 0.4f);
  EXPECT_EQ(s->GetFormationCoefChanged(), now - 3.0f);
  EXPECT_FLOAT_EQ(s->GetFormationDirection().x, 1);
  EXPECT_FLOAT_EQ(s->GetMoveDirection().x, 1) << "the movement's direction defaults to the facing";

  // Saved and loaded again, the values stay.
  ParamArchiveSave save(1);
  ASSERT_EQ(s->Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  Ref<AISubgroup> back(new AISubgroup());
  ASSERT_EQ(load(std::string(out.str(), out.pcount()), *back), LSOK);
  EXPECT_EQ(back->GetFormation(), FormLine);
  EXPECT_EQ(back->GetFormationCoefChanged(), now - 3.0f);

  // A new subgroup waits; a save without "mode" was planning and going.
  Ref<AISubgroup> old(new AISubgroup());
  EXPECT_EQ(old->GetMode(), SGMWait);
  ASSERT_EQ(load("version=1;\nclass NoTaskFSM { curState=\"Wait\"; timeOut=0; };\n", *old), LSOK);
  EXPECT_EQ(old->GetFormation(), FormVee);
  EXPECT_EQ(old->GetMode(), SGMPlanAndGo);
  EXPECT_FLOAT_EQ(old->GetFormationCoef(), 1);
}

// The units, the leader and the group are saved as links: a load finds the units again by
// their persons and the group in the centres, drops a unit whose person is gone, and keeps the
// holding group when the saved one is not found.
TEST_F(SubgroupThinkTest, TheSaveLinksTheUnitsLeaderAndGroup) {
  AIUnit* a = Unit(1);
  AIUnit* b = Unit(3);
  a->GetPerson()->SetEntityIds(11);
  b->GetPerson()->SetEntityIds(12);
  // The world's objects by id: the two persons while they exist.
  struct PersonLinks : DamageServices {
    std::vector<Entity*> persons;
    SoftLink<Object> ObjectLink(ObjectId id) const override {
      for (Entity* person : persons) {
        if (person->GetObjectId() == id) return SoftLink<Object>(person);
      }
      return SoftLink<Object>();
    }
  } links;
  links.persons = {a->GetPerson(), b->GetPerson()};
  struct RestoreServices {
    DamageServices* previous;
    ~RestoreServices() { SetDamageServices(previous); }
  } restoreServices{SetDamageServices(&links)};
  AISubgroup* s = group->GetMainSubgroup();
  s->SelectLeader(nullptr);
  ASSERT_EQ(s->GetLeader(), b);
  const auto save = [&](int version) {
    ParamArchiveSave ar(version);
    EXPECT_EQ(s->Serialize(ar), LSOK);
    QOStrStream out;
    EXPECT_TRUE(ar.SaveToStream(out));
    return std::string(out.str(), out.pcount());
  };
  const auto load = [](const std::string& text, AISubgroup& into) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad ar;
    if (!ar.LoadStream(in)) return LSStructure;
    ar.SetPass(ParamArchive::PassFirst);
    if (LSError e = into.Serialize(ar)) return e;
    ar.SetPass(ParamArchive::PassSecond);
    return into.Serialize(ar);
  };
  struct RestoreLookup {
    SavedCenterLookup previous;
    ~RestoreLookup() { SetSavedCenterLookup(std::move(previous)); }
  } restore{SetSavedCenterLookup([this](int side) { return side == TWest ? center.GetRef() : nullptr; })};
  const std::string text = save(15);

  Ref<AISubgroup> back(new AISubgroup());
  ASSERT_EQ(load(text, *back), LSOK);
  EXPECT_EQ(back->GetGroup(), group.GetRef());
  EXPECT_EQ(back->GetLeader(), b);
  ASSERT_EQ(back->NUnits(), 2);
  EXPECT_EQ(back->GetUnit(0), a);

  // Unit a's person is gone: its link finds nobody and is dropped.
  links.persons = {b->GetPerson()};
  Ref<AISubgroup> fewer(new AISubgroup());
  ASSERT_EQ(load(text, *fewer), LSOK);
  ASSERT_EQ(fewer->NUnits(), 1);
  EXPECT_EQ(fewer->GetUnit(0), b);

  // Before version 15 the list is neither written nor read; without the centre the holding
  // group stays, and the leader is still found by its person.
  EXPECT_EQ(save(14).find("Units"), std::string::npos);
  SetSavedCenterLookup(nullptr);
  Ref<AIGroup> holder(new AIGroup());
  ASSERT_EQ(load(text, *holder->GetMainSubgroup()), LSOK);
  EXPECT_EQ(holder->GetMainSubgroup()->GetGroup(), holder.GetRef());
  EXPECT_EQ(holder->GetMainSubgroup()->GetLeader(), b);
}

// The ranges the top command allows its units, by its discretion (and movement).
TEST_F(SubgroupThinkTest, TheTopCommandsDiscretionSetsTheCombatModeAndDiscretionRanges) {
  struct Case {
    CommandDiscretion discretion;
    CommandMovement movement;
    int lowest, highest;
    float lower, upper;
  };
  const Case cases[] = {
      {CDMajor, CMoveUndefined, 2, 3, 0.0f, 0.2f},      {CDNormal, CMoveInDanger, 3, 5, 0.4f, 1.0f},
      {CDNormal, CMoveCautious, 3, 5, 0.6f, 1.0f},      {CDMinor, CMoveFastCover, 4, 5, 0.0f, 1.0f},
      {CDMinorHidden, CMoveInDanger, 4, 5, 0.5f, 1.0f}, {CDUndefined, CMoveInDanger, 2, 5, 0.0f, 1.0f},
  };
  AISubgroup& s = *group->GetMainSubgroup();
  int lowest = 0, highest = 0;
  float lower = -1, upper = -1;
  s.GetCombatModeRange(lowest, highest);
  s.GetDiscretionRange(lower, upper);
  EXPECT_EQ(lowest, 2);
  EXPECT_EQ(highest, 5);
  EXPECT_FLOAT_EQ(lower, 0);
  EXPECT_FLOAT_EQ(upper, 1);
  for (const Case& c : cases) {
    s.ClearAllCommands();
    Command wait;
    wait.message = CmdWait;
    wait.context = CCMission;
    wait.discretion = c.discretion;
    wait.movement = c.movement;
    s.ReceiveCommand(wait);
    ASSERT_NE(s.GetTop(), nullptr);
    s.GetCombatModeRange(lowest, highest);
    s.GetDiscretionRange(lower, upper);
    EXPECT_EQ(lowest, c.lowest) << c.discretion << "/" << c.movement;
    EXPECT_EQ(highest, c.highest) << c.discretion << "/" << c.movement;
    EXPECT_FLOAT_EQ(lower, c.lower) << c.discretion << "/" << c.movement;
    EXPECT_FLOAT_EQ(upper, c.upper) << c.discretion << "/" << c.movement;
  }
}

}  // namespace
