// The group on the wire and in references: its create and update messages, who may change a
// mirror, the update's error weights, the "Center" class of its save and the group reference
// other objects' saves hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/group/ai_group_network.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

// The side that a save spells "LOGIC"; the reference tests further down give it a centre of its
// own, so that one id can exist on two sides.
constexpr int kLogicSide = 7;

// Two groups of one WEST centre; units have the network ids {2, n} in the order they are made,
// subgroups {2, 200 + n}, the centre {2, 50}. The group under test is a mirror owned by
// machine 3.
class GroupMessagesTest : public AITest {
protected:
  // `other` joins the centre before any test body runs, so a centre that has refused a create
  // message still counts one group, and an accepted mirror lands at index 1.
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    other = new AIGroup();
    center->AddGroup(other.GetRef());
    // Answers for {2, 50} alone; with any other id the centre is null, which is how the create
    // test gets an unknown centre.
    objects.center = [this](const NetworkId& id) { return id == NetworkId{2, 50} ? center.GetRef() : nullptr; };
    // Ids count from 1 and the vector from 0: {2, 3} gives units[2]. Id 0, an id past the last
    // unit made or a creator other than 2 gives null.
    objects.unit = [this](const NetworkId& id) -> AIBrain* {
      if (id.creator != 2 || id.id < 1 || id.id > static_cast<int>(units.size())) return nullptr;
      return units[id.id - 1];
    };
    // {2, 201} gives subgroups[0]. A main subgroup is not in this vector unless a test pushes it,
    // so it has no id here by default.
    objects.subgroup = [this](const NetworkId& id) -> AISubgroup* {
      if (id.creator != 2 || id.id <= 200 || id.id > 200 + static_cast<int>(subgroups.size())) return nullptr;
      return subgroups[id.id - 201];
    };
  }

  // Runs the create message through CreateAIGroupFromMessage and returns its result, which is null
  // when the message is refused. The default id's creator is 3, so only sender 3 counts as the
  // owner; a test changes one argument at a time to reach one refusal.
  Ref<AIGroup> Mirror(int sender, NetworkId centre = NetworkId{2, 50}, NetworkId id = NetworkId{3, 7}) {
    NetworkMessageCreateAIGroup create;
    create.objectCreator = id.creator;
    create.objectId = id.id;
    create.center = centre;
    create.id = 12;
    create.roleIndex = 4;
    return CreateAIGroupFromMessage(create, sender, objects);
  }

  // Makes a person with its brain and puts the unit in `group`. The order of calls over all groups
  // fixes the network id, so inserting a call in a test shifts the ids of the units made after it.
  AIUnit* Unit(AIGroup& group) {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(person.GetRef()));
    brains_.Add(Ref<AIBrain>(unit.GetRef()));
    units.push_back(unit.GetRef());
    group.AddUnit(unit.GetRef());
    return unit.GetRef();
  }

  // Unlike Unit, this leaves no reference in the fixture: the local one ends on return, so the
  // returned pointer and the one in `subgroups` rely on the group that took the subgroup.
  AISubgroup* Subgroup(AIGroup& group) {
    Ref<AISubgroup> subgroup(new AISubgroup());
    group.AddSubgroup(subgroup.GetRef());
    subgroups.push_back(subgroup.GetRef());
    return subgroup.GetRef();
  }

  static NetworkId IdOf(int n) { return NetworkId{2, n}; }

  Ref<AICenter> center;
  Ref<AIGroup> other;
  // Plain pointers whose position is the network id; `brains_` holds the references that keep them
  // valid.
  std::vector<AIBrain*> units;
  std::vector<AISubgroup*> subgroups;
  // The lookups from ids to objects are set in SetUp; the sending test adds the two that go the
  // other way.
  AIGroupNetworkObjects objects;

private:
  RefArray<Entity> persons_;
  RefArray<AIBrain> brains_;
};

TEST_F(GroupMessagesTest, CreateNeedsTheCentreAReadableIdAndTheOwner) {
  EXPECT_FALSE(Mirror(4)) << "sender is not the creator";
  EXPECT_FALSE(Mirror(3, NetworkId{2, 51})) << "unknown centre";
  // The sender is 0 to match the id's creator 0, so the owner check passes and only the null id
  // can cause the refusal.
  EXPECT_FALSE(Mirror(0, NetworkId{2, 50}, NetworkId{0, 0})) << "null id";
  EXPECT_EQ(center->GroupCount(), 1);

  Ref<AIGroup> group = Mirror(3);
  ASSERT_TRUE(group);
  EXPECT_FALSE(group->IsLocal());
  EXPECT_EQ(group->GetNetworkId(), (NetworkId{3, 7}));
  EXPECT_EQ(group->GetCenter(), center.GetRef());
  EXPECT_EQ(group->GetId(), 12);
  EXPECT_EQ(group->GetRoleIndex(), 4);
  ASSERT_EQ(center->GroupCount(), 2);
  EXPECT_EQ(center->GetGroup(1), group.GetRef());
  // The mirror has a mission as soon as it is created, without waiting for an update.
  ASSERT_NE(group->GetMission(), nullptr);
  EXPECT_EQ(group->GetMission()->action, MAArcade);
}

// Only the owner changes a mirror; a leader or main subgroup is taken only from this group.
TEST_F(GroupMessagesTest, AnUpdateTakesOnlyTheGroupsOwnLeaderAndMainSubgroup) {
  Ref<AIGroup> group = Mirror(3);
  ASSERT_TRUE(group);
  // These three calls give `own` the id {2, 1}, `second` {2, 2} and `stranger` {2, 3}; the ids put
  // in the message below depend on this order.
  AIUnit* own = Unit(*group);
  AIUnit* second = Unit(*group);
  AIUnit* stranger = Unit(*other);
  group->SetLeader(own);
  // Taken before the update so that the refused subgroup can be shown to leave the old one in
  // place.
  AISubgroup* main = group->GetMainSubgroup();
  AISubgroup* ownSubgroup = Subgroup(*group);
  AISubgroup* strangeSubgroup = Subgroup(*other);
  (void)second;

  NetworkMessageUpdateAIGroup m;
  m.leader = IdOf(3);                 // the other group's unit
  m.mainSubgroup = NetworkId{2, 202};  // the other group's subgroup
  m.semaphore = 1;
  m.combatModeMinor = CMCombat;
  m.enemiesDetected = 3;
  m.courage = 0.4f;
  m.flee = true;
  m.attackEnabled = false;
  m.nextWaypointId = 9;
  // Sent before the valid update, while the group still has its starting values, so an unchanged
  // semaphore shows that nothing was applied.
  EXPECT_FALSE(ApplyAIGroupUpdate(*group, m, 4, objects)) << "not the owner";
  EXPECT_EQ(group->GetSemaphore(), SemaphoreYellow);

  // A refused leader or subgroup does not fail the update: it returns true and the remaining
  // fields are still applied.
  ASSERT_TRUE(ApplyAIGroupUpdate(*group, m, 3, objects));
  EXPECT_EQ(group->GetLeader(), own) << "a leader of another group is refused";
  EXPECT_EQ(group->GetMainSubgroup(), main) << "a subgroup of another group is refused";
  EXPECT_EQ(strangeSubgroup->GetGroup(), other.GetRef());
  EXPECT_EQ(stranger->GetGroup(), other.GetRef());
  EXPECT_EQ(group->GetSemaphore(), 1);
  EXPECT_EQ(group->GetCombatModeMinor(), CMCombat);
  EXPECT_EQ(group->GetEnemiesDetected(), 3);
  EXPECT_FLOAT_EQ(group->GetCourage(), 0.4f);
  EXPECT_TRUE(group->IsFleeing());
  EXPECT_FALSE(group->IsAttackEnabled());
  EXPECT_EQ(group->GetNextWaypointIdCounter(), 9);

  m.leader = IdOf(2);
  m.mainSubgroup = NetworkId{2, 201};
  ASSERT_TRUE(ApplyAIGroupUpdate(*group, m, 3, objects));
  EXPECT_EQ(group->GetLeader(), second);
  EXPECT_EQ(group->GetMainSubgroup(), ownSubgroup);

  // The machine's own group takes no update at all.
  other->SetNetworkId(NetworkId{3, 8});
  // The new id's creator is 3, the same as the sender, so the owner matches and the refusal comes
  // from the group being local.
  EXPECT_FALSE(ApplyAIGroupUpdate(*other, m, 3, objects));
  EXPECT_EQ(other->GetSemaphore(), SemaphoreYellow);
}

TEST_F(GroupMessagesTest, TheUpdateErrorWeighsEachFieldThatChanged) {
  struct Case {
    const char* what;
    void (*change)(NetworkMessageUpdateAIGroup&);
    float error;
  };
  // Courage costs 100 per unit (0.02 gives 2), a detected enemy or unknown 0.1 (5 give 0.5). The
  // flags, modes and waypoint numbers cost a flat 100 however far they move: a next waypoint id of
  // 4 costs the same as a flipped flag. A new leader or main subgroup costs 10000, far above the
  // rest.
  const Case cases[] = {
      {"nothing", [](NetworkMessageUpdateAIGroup&) {}, 0.0f},
      {"leader", [](NetworkMessageUpdateAIGroup& m) { m.leader = NetworkId{2, 1}; }, 10000.0f},
      {"main subgroup", [](NetworkMessageUpdateAIGroup& m) { m.mainSubgroup = NetworkId{2, 201}; }, 10000.0f},
      {"courage by 0.02", [](NetworkMessageUpdateAIGroup& m) { m.courage -= 0.02f; }, 2.0f},
      {"forced courage by 0.5", [](NetworkMessageUpdateAIGroup& m) { m.forceCourage = -0.5f; }, 50.0f},
      {"semaphore", [](NetworkMessageUpdateAIGroup& m) { m.semaphore = 1; }, 100.0f},
      {"combat mode", [](NetworkMessageUpdateAIGroup& m) { m.combatModeMinor = 4; }, 100.0f},
      {"enemies by 5", [](NetworkMessageUpdateAIGroup& m) { m.enemiesDetected = 5; }, 0.5f},
      {"unknowns by 3", [](NetworkMessageUpdateAIGroup& m) { m.unknownsDetected = 3; }, 0.3f},
      {"flee", [](NetworkMessageUpdateAIGroup& m) { m.flee = true; }, 100.0f},
      {"waypoint", [](NetworkMessageUpdateAIGroup& m) { m.waypointIndex = 2; }, 100.0f},
      {"next waypoint id", [](NetworkMessageUpdateAIGroup& m) { m.nextWaypointId = 4; }, 100.0f},
      {"attack", [](NetworkMessageUpdateAIGroup& m) { m.attackEnabled = false; }, 100.0f},
  };
  const NetworkMessageUpdateAIGroup last;
  for (const Case& c : cases) {
    // Starts from the defaults again for every case, so exactly one field differs from `last` and
    // the error is that field's alone.
    NetworkMessageUpdateAIGroup next;
    c.change(next);
    EXPECT_NEAR(next.CalculateError(last), c.error, 1e-3f) << c.what;
  }
}

// The sender writes its group's references and values as they stand.
TEST_F(GroupMessagesTest, SendingWritesTheGroupAsItStands) {
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group.GetRef());
  AIUnit* leader = Unit(*group);
  group->SetLeader(leader);
  // Must come before the transfer: the subgroupId lookup below reads subgroups[0], which does not
  // exist while the vector is empty.
  subgroups.push_back(group->GetMainSubgroup());
  // The reverse of the `unit` lookup: index 0 becomes {2, 1}, and a unit that is not listed gets
  // the default id.
  objects.unitId = [this](const AIBrain* u) {
    for (size_t i = 0; i < units.size(); i++) {
      if (units[i] == u) return NetworkId{2, static_cast<int32_t>(i + 1)};
    }
    return NetworkId();
  };
  objects.subgroupId = [this](const AISubgroup* s) {
    return s == subgroups[0] ? NetworkId{2, 201} : NetworkId();
  };
  group->SetCombatModeMinor(CMCombat);
  group->SetForceCourage(0.75f);
  NetworkMessageUpdateAIGroup m;
  MessageTransferContext context(&m, NMCUpdateGeneric, true);
  ASSERT_LE(TransferAIGroupMsg(*group, context, objects), TMNotFound);
  EXPECT_EQ(m.leader, (NetworkId{2, 1}));
  EXPECT_EQ(m.mainSubgroup, (NetworkId{2, 201}));
  EXPECT_EQ(m.combatModeMinor, CMCombat);
  EXPECT_FLOAT_EQ(m.forceCourage, 0.75f);
  // Forcing the courage also changes the courage that is sent, not just the forced value.
  EXPECT_FLOAT_EQ(m.courage, 0.75f);
  EXPECT_TRUE(m.attackEnabled);
}

// ---- Lost units: the expensive think's check and "UNIT KILLED".

// A dead unit under an AI leader is reported killed 30 s after the group notices, once, by the
// first alive AI unit; hearing the report takes the unit out of its subgroup and group.
TEST_F(GroupMessagesTest, ADeadUnitIsReportedKilledOnceAndLeavesItsSubgroup) {
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group.GetRef());
  AIUnit* leader = Unit(*group);
  AIUnit* human = Unit(*group);
  AIUnit* reporter = Unit(*group);
  AIUnit* dead = Unit(*group);
  group->SetLeader(leader);
  human->SetPlayer(true);
  leader->SetLifeState(AIBrain::kLifeDead);
  dead->SetLifeState(AIBrain::kLifeDead);
  // The leader is dead too: his report falls due, not the others'.
  group->CheckMissingUnits();
  EXPECT_EQ(group->GetReportTime(leader), now + 30.0f);
  // kMax means that no report is pending for the unit.
  EXPECT_EQ(group->GetReportTime(dead), Time(Time::kMax));

  leader->SetLifeState(AIBrain::kLifeAlive);
  group->CheckMissingUnits();
  EXPECT_EQ(group->GetReportTime(dead), now + 30.0f);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);

  // One second past the 30 s, so the report is due; the second call right after must not queue
  // another.
  now = now + 31.0f;
  group->CheckMissingUnits();
  group->CheckMissingUnits();
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1) << "one report about the unit";
  auto* report = dynamic_cast<RadioMessageUnitKilled*>(group->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->GetWho(), dead);
  EXPECT_EQ(report->GetFrom(), leader) << "the first alive unit that is no player";

  // `report` is a plain pointer to a message in the radio's queue; this reference keeps it alive
  // through Transmitted and the checks after it.
  Ref<RadioMessage> hold(report);
  report->Transmitted(0);
  EXPECT_EQ(dead->GetGroup(), nullptr);
  EXPECT_EQ(dead->GetSubgroup(), nullptr);
  EXPECT_EQ(group->UnitsCount(), 3);
  EXPECT_EQ(reporter->GetGroup(), group.GetRef());
}

// A unit that is not dead is marked down by the report; an alive unit is never reported lost.
TEST_F(GroupMessagesTest, AReportAboutAUnitNotDeadMarksItDown) {
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group.GetRef());
  AIUnit* leader = Unit(*group);
  AIUnit* respawning = Unit(*group);
  group->SetLeader(leader);
  // Called directly, without the 30 s wait of CheckMissingUnits, so the empty queue can only be
  // due to the unit being alive.
  group->ReportUnitLost(leader);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0) << "alive";

  // This state is not kLifeDead, so the report takes the other path: the unit is marked down but
  // stays in its group.
  respawning->SetLifeState(AIBrain::kLifeDeadRespawn);
  group->ReportUnitLost(respawning);
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  Ref<RadioMessage> report(group->GetRadio().GetQueuedMessage(0));
  report->Transmitted(0);
  EXPECT_TRUE(group->IsDown(respawning));
  EXPECT_EQ(respawning->GetGroup(), group.GetRef());
}

// ---- The group's centre in its save, and group references in others' saves.

struct GroupLinkHolder {
  LLink<AIGroup> group;
  LSError Serialize(ParamArchive& ar) { return ar.SerializeGroupLink("Group", group, 1); }
};

// Takes the serializing call as a function so that the small link holder and a whole group can
// share it. The length is passed to the string explicitly, so the stream's buffer needs no
// terminator.
std::string SaveText(const std::function<LSError(ParamArchive&)>& serialize) {
  ParamArchiveSave save(15);
  EXPECT_EQ(serialize(save), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Runs both passes on the same object and stops at the first error. Text that cannot be parsed
// gives LSStructure before `serialize` is called.
LSError LoadText(const std::string& text, const std::function<LSError(ParamArchive&)>& serialize) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  if (!load.LoadStream(in)) return LSStructure;
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    if (LSError e = serialize(load)) return e;
  }
  return LSOK;
}

// The last occurrence: a group's own "Center" comes after its subgroups' references.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // A missing `from` fails the test but returns the text unchanged, so the caller's case still
  // runs, on unedited text.
  const size_t at = text.rfind(from);
  EXPECT_NE(at, std::string::npos) << from << "\n" << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class GroupReferenceTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    west = new AICenter(TWest, 1);
    logic = new AICenter(kLogicSide, 1);
    // The lookup is shared beyond this fixture and captures `this`, so the one it replaces is kept
    // and TearDown puts it back before the fixture goes away.
    previous_ = SetSavedCenterLookup([this](int side) -> AICenter* {
      if (side == TWest) return west.GetRef();
      if (side == kLogicSide) return logic.GetRef();
      // A lookup that answers for any side: the reference itself must refuse the others.
      return west.GetRef();
    });
  }
  void TearDown() override {
    SetSavedCenterLookup(std::move(previous_));
    AITest::TearDown();
  }
  // The id is given by the caller, which lets a test put two groups with the same id in one
  // centre.
  AIGroup* Add(AICenter& centre, int id) {
    Ref<AIGroup> group(new AIGroup());
    centre.AddGroup(group.GetRef(), id);
    return group.GetRef();
  }

  Ref<AICenter> west;
  Ref<AICenter> logic;

private:
  SavedCenterLookup previous_;
};

TEST_F(GroupReferenceTest, AReferenceResolvesToTheFirstGroupOfItsSideWithItsId) {
  Add(*west, 1);
  AIGroup* first = Add(*west, 3);
  // A second WEST group with id 3: the reference must still find the one added before it.
  Add(*west, 3);
  AIGroup* logical = Add(*logic, 3);

  GroupLinkHolder saved;
  saved.group = first;
  const std::string text = SaveText([&](ParamArchive& ar) { return saved.Serialize(ar); });
  EXPECT_NE(text.find("side=\"WEST\""), std::string::npos) << text;

  struct Case {
    std::string text;
    AIGroup* expected;
  };
  // "ENEMY" is a side name for which the fixture's lookup may still hand out a centre, so null
  // there has to come from the reference's own check. Without an id the link is null too.
  const Case cases[] = {
      {text, first},
      {Replaced(text, "\"WEST\"", "\"LOGIC\""), logical},
      {Replaced(text, "id=3", "id=9"), nullptr},
      {Replaced(text, "\"WEST\"", "\"UNKNOWN\""), nullptr},
      {Replaced(text, "\"WEST\"", "\"ENEMY\""), nullptr},
      {Replaced(text, "\"WEST\"", "\"NOSUCHSIDE\""), nullptr},
      {Replaced(text, "id=3;", ""), nullptr},
      // A reference of an older save holds the side as its number.
      {Replaced(text, "\"WEST\"", "1"), first},
  };
  for (const Case& c : cases) {
    GroupLinkHolder loaded;
    // The link starts on the group with id 1, so a null result shows that loading cleared it
    // rather than left it untouched. A reference that finds nothing is not an error: the load
    // still returns LSOK.
    loaded.group = west->GetGroup(0);
    EXPECT_EQ(LoadText(c.text, [&](ParamArchive& ar) { return loaded.Serialize(ar); }), LSOK) << c.text;
    EXPECT_EQ(loaded.group.GetLink(), c.expected) << c.text;
  }
  // A null link writes nothing and loads null.
  GroupLinkHolder none;
  const std::string empty = SaveText([&](ParamArchive& ar) { return none.Serialize(ar); });
  EXPECT_EQ(empty.find("Group"), std::string::npos) << empty;
}

TEST_F(GroupReferenceTest, TheGroupsSaveLinksTheCentreOfItsSideOnly) {
  AIGroup* group = Add(*logic, 2);
  const std::string text = SaveText([&](ParamArchive& ar) { return group->Serialize(ar); });
  EXPECT_NE(text.find("class Center"), std::string::npos) << text;

  struct Case {
    std::string text;
    AICenter* expected;
  };
  // Stops here if the side is not written as expected, since the edited cases below would
  // otherwise all hold the same text.
  ASSERT_NE(text.find("side=\"LOGIC\""), std::string::npos) << text;
  const Case cases[] = {
      {text, logic.GetRef()},
      {Replaced(text, "side=\"LOGIC\"", "side=\"WEST\""), west.GetRef()},
      {Replaced(text, "side=\"LOGIC\"", "side=\"UNKNOWN\""), nullptr},
      {Replaced(text, "side=\"LOGIC\"", "side=\"NOSUCHSIDE\""), nullptr},
  };
  for (const Case& c : cases) {
    // The loaded group is not added to any centre, so the centre it reports can only come from its
    // save. An unknown side leaves it null and the load still succeeds.
    Ref<AIGroup> loaded(new AIGroup());
    EXPECT_EQ(LoadText(c.text, [&](ParamArchive& ar) { return loaded->Serialize(ar); }), LSOK) << c.text;
    EXPECT_EQ(loaded->GetCenter(), c.expected) << c.text;
  }
}

}  // namespace
