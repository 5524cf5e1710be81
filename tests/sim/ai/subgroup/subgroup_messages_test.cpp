/*
 * Builds subgroup create and update messages by hand and checks which ones are accepted and what
 * they change in the groups. The fixture plays the part of the network's object tables: the
 * lambdas in objects turn ids into groups and units and back again. A test that applies an update
 * makes its units first, creates the mirror, then sends the update as the mirror's owner. The last
 * test goes the other way, filling a message from a subgroup and measuring how far altered copies
 * differ from it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/ai/subgroup/ai_subgroup_network.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

// Two groups of one WEST centre; units have the network ids {2, n} in the order they are made
// and groups {2, 100 + n}. The subgroup under test is a mirror owned by machine 3.
class SubgroupMessagesTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    for (Ref<AIGroup>* g : {&groupA, &groupB}) {
      *g = new AIGroup();
      center->AddGroup(g->GetRef());
    }
    objects.group = [this](const NetworkId& id) -> AIGroup* {
      if (id == NetworkId{2, 101}) return groupA.GetRef();
      if (id == NetworkId{2, 102}) return groupB.GetRef();
      return nullptr;
    };
    // Unit ids count from 1, so {2, 1} is units[0]. Another creator or a number outside the list
    // gives null, which is how {9, 9} comes to name no unit. The list is read at each call, so
    // units made after SetUp are found too.
    objects.unit = [this](const NetworkId& id) -> AIUnit* {
      if (id.creator != 2 || id.id < 1 || id.id > static_cast<int>(units.size())) return nullptr;
      return units[id.id - 1];
    };
    objects.groupId = [this](const AIGroup* g) {
      return g == groupA.GetRef() ? NetworkId{2, 101} : g == groupB.GetRef() ? NetworkId{2, 102} : NetworkId();
    };
    // The reverse of the unit lookup: index 0 gives {2, 1}, and a brain that is not in the list
    // gives the default id.
    objects.unitId = [this](const AIBrain* u) {
      for (size_t i = 0; i < units.size(); i++) {
        if (units[i] == u) return NetworkId{2, static_cast<int32_t>(i + 1)};
      }
      return NetworkId();
    };
  }

  AIUnit* Unit(AIGroup& group, int rank) {
    Ref<Person> person(new Person());
    person->GetInfo().rank = rank;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(person.GetRef()));
    brains_.Add(Ref<AIBrain>(unit.GetRef()));
    // The place in this list decides the network id, so the order of the Unit calls matters across
    // both groups: a1, a2 and b1 made in turn are {2, 1}, {2, 2} and {2, 3}.
    units.push_back(unit.GetRef());
    group.AddUnit(unit.GetRef());
    // The group and its main subgroup each have a leader of their own, so both are chosen again
    // once the unit has joined.
    center->SelectLeader(group);
    group.GetMainSubgroup()->SelectLeader(nullptr);
    return unit.GetRef();
  }

  // Sends a create message as the given machine and returns an empty reference when it is refused.
  // The defaults describe a valid subgroup of group B whose creator is machine 3.
  Ref<AISubgroup> Mirror(int sender, NetworkId group = NetworkId{2, 102}, NetworkId id = NetworkId{3, 7}) {
    NetworkMessageCreateAISubgroup create;
    create.objectCreator = id.creator;
    create.objectId = id.id;
    create.group = group;
    return CreateAISubgroupFromMessage(create, sender, objects);
  }

  Ref<AICenter> center;
  Ref<AIGroup> groupA;
  Ref<AIGroup> groupB;
  std::vector<AIUnit*> units;
  AISubgroupNetworkObjects objects;

private:
  RefArray<Entity> persons_;
  RefArray<AIBrain> brains_;
};

TEST_F(SubgroupMessagesTest, CreateNeedsTheGroupAReadableIdAndTheOwner) {
  EXPECT_FALSE(Mirror(4)) << "sender is not the creator";
  EXPECT_FALSE(Mirror(3, NetworkId{2, 999})) << "unknown group";
  EXPECT_FALSE(Mirror(0, NetworkId{2, 102}, NetworkId())) << "null id";
  // The refused messages left nothing behind: group B still has only its main subgroup.
  EXPECT_EQ(groupB->SubgroupCount(), 1);
  Ref<AISubgroup> s = Mirror(3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetGroup(), groupB.GetRef());
  EXPECT_EQ(groupB->SubgroupCount(), 2);
  EXPECT_FALSE(s->IsLocal());
  // The inner parentheses keep the comma within the braces from splitting the macro's arguments.
  EXPECT_EQ(s->GetNetworkId(), (NetworkId{3, 7}));
}

TEST_F(SubgroupMessagesTest, OwnersUpdateMovesAUnitOfAnotherGroupAndBothOldLeadersAreReplaced) {
  AIUnit* a1 = Unit(*groupA, 3);
  AIUnit* a2 = Unit(*groupA, 1);
  AIUnit* b1 = Unit(*groupB, 2);
  ASSERT_EQ(groupA->GetLeader(), a1);
  ASSERT_EQ(groupA->GetMainSubgroup()->GetLeader(), a1);
  Ref<AISubgroup> s = Mirror(3);
  ASSERT_TRUE(s);

  NetworkMessageUpdateAISubgroup update;
  update.units.Add(NetworkId{2, 1});
  update.units.Add(NetworkId{9, 9});  // not a unit: skipped
  update.leader = NetworkId{2, 1};
  update.mode = 3;
  update.wantedPosition = Vector3(10, 0, 20);
  update.formation = 4;
  update.speedMode = 3;
  update.lastPrec = 2;
  update.formationCoef = 0.5f;
  update.direction = Vector3(1, 0, 0);

  // Only the owner's updates count.
  EXPECT_FALSE(ApplyAISubgroupUpdate(*s, update, 2, objects));
  EXPECT_EQ(s->NUnits(), 0);
  EXPECT_EQ(s->GetMode(), SGMWait);

  EXPECT_TRUE(ApplyAISubgroupUpdate(*s, update, 3, objects));
  EXPECT_EQ(a1->GetGroup(), groupB.GetRef());
  EXPECT_EQ(a1->GetSubgroup(), s.GetRef());
  EXPECT_EQ(s->GetLeader(), a1);
  EXPECT_EQ(groupA->GetLeader(), a2);
  EXPECT_EQ(groupA->GetMainSubgroup()->GetLeader(), a2);
  EXPECT_EQ(groupA->UnitsCount(), 1);
  EXPECT_EQ(groupB->UnitsCount(), 2);
  // b1 still leads group B with rank 2 although a1 has come in with rank 3: the update replaces
  // the leaders a1 left behind, not the leader of the group he enters.
  EXPECT_EQ(groupB->GetLeader(), b1);
  EXPECT_EQ(s->GetMode(), 3);
  EXPECT_EQ(s->GetWantedPosition().x, 10.0f);
  EXPECT_EQ(s->GetFormation(), 4);
  EXPECT_EQ(s->GetSpeedMode(), 3);
  EXPECT_EQ(s->GetLastPrec(), 2);
  EXPECT_EQ(s->GetFormationCoef(), 0.5f);
  EXPECT_EQ(s->GetFormationDirection().x, 1.0f);

  // A local subgroup takes no updates, whoever sends them.
  EXPECT_FALSE(ApplyAISubgroupUpdate(*groupA->GetMainSubgroup(), update, 0, objects));
}

TEST_F(SubgroupMessagesTest, SendingWritesTheListAndTheErrorWeighsWhatChanged) {
  AIUnit* b1 = Unit(*groupB, 2);
  Unit(*groupB, 1);
  AISubgroup& main = *groupB->GetMainSubgroup();
  main.SetFormation(6);
  NetworkMessageUpdateAISubgroup sent;
  // The context points at sent, so the transfer below writes the subgroup's state into that
  // message.
  MessageTransferContext context(&sent, NMCUpdateGeneric, true);
  ASSERT_EQ(TransferAISubgroupMsg(main, context, objects), TMOK);
  EXPECT_EQ(sent.group, (NetworkId{2, 102}));
  ASSERT_EQ(sent.units.Size(), 2);
  EXPECT_EQ(sent.units[1], (NetworkId{2, 2}));
  EXPECT_EQ(sent.leader, objects.unitId(b1));
  EXPECT_EQ(sent.formation, 6);

  struct Case {
    const char* what;
    void (*change)(NetworkMessageUpdateAISubgroup&);
    float error;
  };
  // A changed unit list or leader weighs 10000, far more than the 200 that two changes of movement
  // or formation state make together. The last precision and the formation coefficient travel in
  // the message but add nothing to the error.
  const Case cases[] = {
      {"same", [](NetworkMessageUpdateAISubgroup&) {}, 0.0f},
      {"a unit left", [](NetworkMessageUpdateAISubgroup& m) { m.units.Delete(1); }, 10000.0f},
      {"another leader", [](NetworkMessageUpdateAISubgroup& m) { m.leader = NetworkId{2, 2}; }, 10000.0f},
      {"mode and formation", [](NetworkMessageUpdateAISubgroup& m) { m.mode = 4; m.formation = 1; }, 200.0f},
      {"speed and wanted position", [](NetworkMessageUpdateAISubgroup& m) { m.speedMode = 0; m.wantedPosition.x += 1; },
       200.0f},
      {"untracked fields", [](NetworkMessageUpdateAISubgroup& m) { m.lastPrec = 3; m.formationCoef = 0.2f; }, 0.0f},
  };
  for (const Case& c : cases) {
    // Each case alters a fresh copy, so no change carries over into the next one.
    NetworkMessageUpdateAISubgroup next = sent;
    c.change(next);
    EXPECT_EQ(next.CalculateError(sent), c.error) << c.what;
  }
}

}  // namespace
