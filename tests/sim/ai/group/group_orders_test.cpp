// The group's orders to its subgroups and units, directly and by radio, and the merging of
// standing settings with the pending ones.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "net/network_manager.hpp"

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

class GroupOrdersTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  AIUnit* Soldier(const Vector3& at) {
    Ref<Person> person(new Person(Type("soldier")));
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    return unit.GetRef();
  }
  // A leader at the origin and a second soldier, both in the main subgroup.
  void TwoSoldiers() {
    leader = Soldier(Vector3(0, 0, 0));
    other = Soldier(Vector3(20, 0, 0));
    group->SetLeader(leader);
    group->GetMainSubgroup()->SelectLeader(leader);
  }
  static Command Order(CommandMessage type, const Vector3& to) {
    Command c;
    c.message = type;
    c.destination = to;
    c.context = CCMission;
    return c;
  }
  static AutoArray<AIUnit*> List(std::initializer_list<AIUnit*> units) {
    AutoArray<AIUnit*> list;
    for (AIUnit* u : units) list.Add(u);
    return list;
  }
  RadioMessageUnitSetting* Queued(int i) {
    return dynamic_cast<RadioMessageUnitSetting*>(group->GetRadio().GetQueuedMessage(i));
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  AIUnit* leader = nullptr;
  AIUnit* other = nullptr;
};

TEST_F(GroupOrdersTest, MainSubgroupMoveIsRadioedOnlyBeyondSixMetresOfItsLeader) {
  TwoSoldiers();
  struct Case {
    float distance;
    int queued;
  } cases[] = {{5.0f, 0}, {6.5f, 1}, {30.0f, 1}};
  for (const Case& c : cases) {
    group->GetMainSubgroup()->ClearAllCommands();
    while (group->GetRadio().QueuedMessageCount() > 0) group->GetRadio().CancelMessage(group->GetRadio().GetQueuedMessage(0));
    group->IssueCommand(Order(CmdMove, Vector3(0, c.distance, 0)));
    EXPECT_TRUE(group->GetMainSubgroup()->HasCommand()) << c.distance;
    EXPECT_EQ(group->GetRadio().QueuedMessageCount(), c.queued) << c.distance;
  }
  // The order already took effect: its transmission hands nothing over a second time.
  const int tasks = group->GetMainSubgroup()->Size();
  group->GetRadio().Simulate(0.1f, false);
  EXPECT_EQ(group->GetMainSubgroup()->Size(), tasks);
  EXPECT_EQ(group->GetNextCommandId(), 3);
}

TEST_F(GroupOrdersTest, MainSubgroupOrderWithTheLeaderOutsideWaitsForTheRadio) {
  TwoSoldiers();
  AutoArray<AIUnit*> self = List({leader});
  group->ApplyCommand(Order(CmdStop, Vector3(0, 0, 0)), self);
  ASSERT_NE(leader->GetSubgroup(), group->GetMainSubgroup());
  group->IssueCommand(Order(CmdMove, Vector3(100, 0, 0)), true);
  EXPECT_FALSE(group->GetMainSubgroup()->HasCommand());
  ASSERT_EQ(center->GetCommandChannel().QueuedMessageCount(), 1) << "high-level traffic goes via the centre";
  EXPECT_TRUE(group->HasPendingCommand(CmdMove));
  center->GetCommandChannel().Simulate(0.1f, false);
  EXPECT_TRUE(group->GetMainSubgroup()->HasCommand());
}

TEST_F(GroupOrdersTest, AnOrderToAListWithTheLeaderActsAtOnceExceptGetInAndGetOut) {
  TwoSoldiers();
  group->SendCommand(Order(CmdMove, Vector3(50, 0, 0)), List({leader, other, nullptr}));
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);
  ASSERT_NE(leader->GetSubgroup(), nullptr);
  EXPECT_EQ(leader->GetSubgroup(), other->GetSubgroup()) << "one subgroup for the listed units";
  EXPECT_NE(leader->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_TRUE(leader->GetSubgroup()->HasCommand());

  group->SendCommand(Order(CmdGetOut, Vector3(0, 0, 0)), List({leader, other}));
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1) << "the others' part is radioed";
  auto* radioed = dynamic_cast<RadioMessageCommand*>(group->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(radioed, nullptr);
  EXPECT_FALSE(radioed->Addresses(leader));
  EXPECT_TRUE(radioed->Addresses(other));
  // A new GET IN withdraws the pending GET OUT of the same unit.
  group->SendCommand(Order(CmdGetIn, Vector3(0, 0, 0)), List({other}));
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  auto* replaced = dynamic_cast<RadioMessageCommand*>(group->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->GetCommand().message, CmdGetIn);
}

// The one-unit order is radioed as any order to a list; a pending GET IN of context AUTO or
// AUTOSILENT loses the unit when it is cancelled (and goes once it addresses no one), one the
// leader gave on purpose stays.
TEST_F(GroupOrdersTest, APendingAutomaticGetInIsCancelledForTheUnit) {
  TwoSoldiers();
  AIUnit* third = Soldier(Vector3(40, 0, 0));
  struct Case {
    const char* name;
    CommandContext context;
    bool withdrawn;
  };
  for (const Case& c : {Case{"auto", CCAuto, true}, Case{"auto silent", CCAutoSilent, true},
                        Case{"the leader's own", CCMission, false}}) {
    SCOPED_TRACE(c.name);
    Command getIn = Order(CmdGetIn, Vector3(0, 0, 0));
    getIn.context = c.context;
    group->SendCommand(getIn, List({other, third}));
    group->SendCommandToUnit(Order(CmdMove, Vector3(70, 0, 0)), third);
    ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 2);
    auto* pending = dynamic_cast<RadioMessageCommand*>(group->GetRadio().GetQueuedMessage(0));
    auto* single = dynamic_cast<RadioMessageCommand*>(group->GetRadio().GetQueuedMessage(1));
    ASSERT_TRUE(pending && single);
    EXPECT_TRUE(single->Addresses(third));
    EXPECT_FALSE(single->Addresses(other));
    group->CancelPendingGetIn(other);
    EXPECT_EQ(pending->Addresses(other), !c.withdrawn);
    EXPECT_TRUE(pending->Addresses(third));
    group->CancelPendingGetIn(third);
    EXPECT_EQ(group->GetRadio().QueuedMessageCount(), c.withdrawn ? 1 : 2);
    EXPECT_TRUE(single->Addresses(third)) << "a MOVE is no GET IN";
    for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
  }
}

// An individual order to a unit riding as cargo goes to his vehicle's commander when that is a
// unit of the group (once, however many of its riders were named); a rider of another group's
// vehicle takes it himself.
TEST_F(GroupOrdersTest, ACargoRidersOwnOrderGoesToHisVehiclesCommander) {
  TwoSoldiers();
  AIUnit* rider = Soldier(Vector3(30, 0, 0));
  AIUnit* second = Soldier(Vector3(40, 0, 0));
  Ref<TransportType> truckType(new TransportType("truck"));
  truckType->transportSoldier = 2;
  Ref<Transport> truck(new Transport(truckType.GetRef()));
  auto* driverPerson = static_cast<Person*>(other->GetPerson());
  truck->GetInDriver(driverPerson, false);
  truck->GetInCargo(static_cast<Person*>(rider->GetPerson()), false, 0);
  truck->GetInCargo(static_cast<Person*>(second->GetPerson()), false, 1);
  ASSERT_EQ(truck->EffectiveCommanderBrain(), other);
  group->ApplyCommand(Order(CmdRearm, Vector3(60, 0, 0)), List({rider, second}));
  ASSERT_NE(other->GetSubgroup(), group->GetMainSubgroup()) << "the driver commands the truck";
  ASSERT_TRUE(other->GetSubgroup()->HasCommand());
  EXPECT_EQ(other->GetSubgroup()->GetTop()->message, CmdRearm);
  EXPECT_EQ(other->GetSubgroup()->Size(), 1) << "one order for both riders";
  EXPECT_EQ(rider->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_EQ(second->GetSubgroup(), group->GetMainSubgroup());

  // Of another group the commander is not asked.
  for (Entity* person : {other->GetPerson(), rider->GetPerson(), second->GetPerson()}) truck->DropFromSeats(person);
  Ref<AIGroup> mine = group;
  group = new AIGroup();
  center->AddGroup(group.GetRef());
  AIUnit* stranger = Soldier(Vector3(50, 0, 0));
  group = mine;
  truck->GetInDriver(static_cast<Person*>(stranger->GetPerson()), false);
  truck->GetInCargo(static_cast<Person*>(second->GetPerson()), false, 1);
  ASSERT_EQ(truck->EffectiveCommanderBrain(), stranger);
  group->ApplyCommand(Order(CmdRearm, Vector3(60, 0, 0)), List({second}));
  ASSERT_NE(second->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_EQ(second->GetSubgroup()->GetTop()->message, CmdRearm);
  EXPECT_EQ(stranger->GetSubgroup()->GetGroup(), stranger->GetGroup()) << "the stranger stays in his own group";
  for (Entity* person : {stranger->GetPerson(), second->GetPerson()}) truck->DropFromSeats(person);
}

// A command received by a subgroup of a player-led group clears the team-switch bit of its
// units' flag words and keeps the other bits; under an AI leader the flags stay.
TEST_F(GroupOrdersTest, ACommandUnderAPlayerLeaderClearsTheTeamSwitchFlag) {
  TwoSoldiers();
  constexpr int32_t kOther = 0x1;
  for (bool playerLeads : {false, true}) {
    leader->SetAnyPlayer(playerLeads);
    other->SetFlags(AIBrain::kFlagTeamSwitched | kOther);
    group->GetMainSubgroup()->ReceiveCommand(Order(CmdMove, Vector3(0, 0, 50)));
    EXPECT_EQ(other->GetFlags(), playerLeads ? kOther : (AIBrain::kFlagTeamSwitched | kOther)) << playerLeads;
  }
}

TEST_F(GroupOrdersTest, IndividualOrdersGiveEachUnitItsOwnSubgroupAndADeadLeaderOnlyAutoOnes) {
  TwoSoldiers();
  group->ApplyCommand(Order(CmdHeal, Vector3(0, 0, 0)), List({leader, other}));
  EXPECT_NE(leader->GetSubgroup(), other->GetSubgroup());
  EXPECT_EQ(leader->GetSubgroup()->NUnits(), 1);
  EXPECT_EQ(other->GetSubgroup()->GetLeader(), other);

  leader->SetLifeState(AIBrain::kLifeDead);
  AISubgroup* alone = other->GetSubgroup();
  alone->ClearAllCommands();
  group->ApplyCommand(Order(CmdMove, Vector3(9, 0, 0)), List({other}));
  EXPECT_FALSE(alone->HasCommand()) << "a dead leader gives no mission orders";
  Command automatic = Order(CmdMove, Vector3(9, 0, 0));
  automatic.context = CCAuto;
  group->ApplyCommand(automatic, List({other}));
  EXPECT_TRUE(other->GetSubgroup()->HasCommand());
}

TEST_F(GroupOrdersTest, SettingsMergeWithThePendingOnes) {
  TwoSoldiers();
  group->SendBehaviour(CMAware, List({leader, other}));
  group->SendBehaviour(CMCombat, List({other}));
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 2);
  EXPECT_FALSE(Queued(0)->Addresses(other)) << "the older value lost the unit";
  EXPECT_TRUE(Queued(0)->Addresses(leader));
  group->SendBehaviour(CMCombat, List({other}));
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 2) << "the same value queues nothing";
  group->SendBehaviour(CMCombat, List({leader}));
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 2) << "the emptied message was withdrawn";
  EXPECT_EQ(Queued(0)->GetValue(), CMCombat);
  // Settings of another kind do not merge.
  other->SetSemaphore(SemaphoreGreen);
  group->SendSemaphore(SemaphoreRed, List({other}));
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 4);
  EXPECT_EQ(Queued(2)->GetType(), RMTLooseFormation);
  EXPECT_EQ(Queued(2)->GetValue(), 1);
  EXPECT_EQ(Queued(3)->GetType(), RMTOpenFire);
  EXPECT_EQ(Queued(3)->GetValue(), OFSOpenFire);
  for (int i = 0; i < 6; i++) group->GetRadio().Simulate(1.0f, false);
  EXPECT_EQ(other->GetCombatMode(), CMCombat);
  EXPECT_EQ(leader->GetCombatMode(), CMCombat);
}

// The parts of the rules of engagement reach the leader at once; another unit is sent a part
// only when it would change him, and a waiting message of the same value takes him on.
TEST_F(GroupOrdersTest, SemaphorePartsReachTheLeaderAtOnceAndOnlyUnitsTheyChange) {
  TwoSoldiers();
  leader->SetSemaphore(SemaphoreYellow);
  other->SetSemaphore(SemaphoreYellow);
  group->SendOpenFire(OFSOpenFire, List({leader, other}));
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0) << "YELLOW already fires at will";
  group->SendLooseFormation(true, List({leader, other}));
  EXPECT_EQ(leader->GetSemaphore(), SemaphoreRed);
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  EXPECT_FALSE(Queued(0)->Addresses(leader));
  EXPECT_TRUE(Queued(0)->Addresses(other));
  EXPECT_EQ(other->GetSemaphore(), SemaphoreYellow);
  group->SendLooseFormation(true, List({other}));
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 1) << "already due";
  // The other value takes him off the waiting message, and YELLOW does not engage anyway.
  group->SendLooseFormation(false, List({other}));
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);
  // Without a leader every unit takes it at once.
  group->SetLeader(nullptr);
  group->SendOpenFire(OFSNeverFire, List({other}));
  EXPECT_EQ(other->GetSemaphore(), SemaphoreBlue);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);
  group->SetLeader(leader);
}

// A unit takes the semaphore its LOOSE FORM and OPEN FIRE name once both went out, from any
// semaphore it had; a pending FORM for a subgroup takes a newer formation instead of a second
// message, and the subgroup takes it when it goes out.
TEST_F(GroupOrdersTest, SemaphoresAndFormationsTakeEffectWhenTransmitted) {
  TwoSoldiers();
  auto transmitAll = [this] {
    for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
  };
  for (int from = SemaphoreBlue; from <= SemaphoreRed; from++) {
    for (int to = SemaphoreBlue; to <= SemaphoreRed; to++) {
      other->SetSemaphore(from);
      group->SendSemaphore(to, List({other}));
      EXPECT_EQ(other->GetSemaphore(), from) << "nothing before the radio";
      transmitAll();
      EXPECT_EQ(other->GetSemaphore(), to) << "from " << from;
    }
  }
  AISubgroup* main = group->GetMainSubgroup();
  main->SetFormation(FormWedge);
  group->SendFormation(FormLine, main);
  group->SendFormation(FormColumn, main);
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  EXPECT_EQ(main->GetFormation(), FormWedge);
  transmitAll();
  EXPECT_EQ(main->GetFormation(), FormColumn);
}

}  // namespace

namespace {

class GroupJoinTest : public GroupOrdersTest {
protected:
  // A second group of the same centre whose soldiers stand at the position.
  AIGroup* OtherGroup(const Vector3& at, int soldiers) {
    Ref<AIGroup> saved = group;
    Ref<AIGroup> made(new AIGroup());
    center->AddGroup(made.GetRef());
    group = made;
    for (int i = 0; i < soldiers; i++) Soldier(at + Vector3(static_cast<float>(i), 0, 0));
    center->SelectLeader(*made);
    group = saved;
    return made.GetRef();
  }
};

TEST_F(GroupJoinTest, JoiningAPlayerLedGroupFarAwayGivesEachUnitItsOwnSubgroup) {
  struct Case {
    float distance;
    bool ownSubgroups;
  } cases[] = {{300.0f, true}, {100.0f, false}};
  for (const Case& c : cases) {
    AIGroup* into = OtherGroup(Vector3(0, 0, 0), 1);
    into->GetLeader()->SetPlayer(true);
    Ref<AIGroup> from(OtherGroup(Vector3(0, 0, c.distance), 2));
    AIUnit* first = from->GetUnit(0)->AsUnit();
    AIUnit* second = from->GetUnit(1)->AsUnit();
    AIGroup::JoinGroup(from.GetRef(), into, false);
    EXPECT_EQ(into->UnitsCount(), 3) << c.distance;
    EXPECT_EQ(first->GetGroup(), into);
    EXPECT_EQ(first->GetSubgroup() != into->GetMainSubgroup(), c.ownSubgroups) << c.distance;
    EXPECT_EQ(first->GetSubgroup() != second->GetSubgroup(), c.ownSubgroups) << c.distance;
    if (c.ownSubgroups) {
      EXPECT_EQ(first->GetSubgroup()->GetLeader(), first);
    }
  }
}

// Off a client, a far join announces each new subgroup to the session and sends its state, then
// the state of the main subgroup and of the group joined into; a near join only the last two; a
// client sends none of them, and its player keeps his id.
TEST_F(GroupJoinTest, AJoinTellsTheSessionOfItsNewSubgroupsUnlessOnAClient) {
  struct Session : INetworkManager {
    int GetClientState() const override { return client ? 10 : 0; }
    bool IsServer() const override { return false; }
    void CreateSubgroup(AISubgroup* subgroup) override { calls.push_back({'c', subgroup}); }
    void UpdateSubgroup(AISubgroup* subgroup) override { calls.push_back({'s', subgroup}); }
    void UpdateGroup(AIGroup* group) override { calls.push_back({'g', group}); }
    bool client = false;
    std::vector<std::pair<char, void*>> calls;
  };
  struct Case {
    float distance;
    bool client;
    const char* expected;  // c create, s subgroup update, g group update
  } cases[] = {{300.0f, false, "cscssg"}, {100.0f, false, "sg"}, {300.0f, true, ""}};
  for (const Case& c : cases) {
    Session session;
    session.client = c.client;
    INetworkManager* const saved = SetNetworkManager(&session);
    AIGroup* into = OtherGroup(Vector3(0, 0, 0), 1);
    into->GetLeader()->SetPlayer(true);
    Ref<AIGroup> from(OtherGroup(Vector3(0, 0, c.distance), 2));
    AIUnit* first = from->GetUnit(0)->AsUnit();
    AIGroup::JoinGroup(from.GetRef(), into, true);
    SetNetworkManager(saved);
    std::string kinds;
    for (const auto& call : session.calls) kinds += call.first;
    EXPECT_EQ(kinds, c.expected) << c.distance << " " << c.client;
    if (kinds == "cscssg") {
      EXPECT_EQ(session.calls[0].second, first->GetSubgroup());
      EXPECT_EQ(session.calls[4].second, into->GetMainSubgroup());
      EXPECT_EQ(session.calls[5].second, into);
    }
  }
  // On a client the player who joins keeps his slot's id.
  Session session;
  session.client = true;
  INetworkManager* const saved = SetNetworkManager(&session);
  AIGroup* into = OtherGroup(Vector3(0, 0, 0), 3);
  Ref<AIGroup> from(OtherGroup(Vector3(0, 0, 10), 2));
  AIBrain* player = from->GetUnit(1);
  player->SetPlayer(true);
  ASSERT_EQ(player->GetId(), 2);
  AIGroup::JoinGroup(from.GetRef(), into, true);
  EXPECT_EQ(player->GetGroup(), into);
  EXPECT_EQ(player->GetId(), 2);
  EXPECT_EQ(into->UnitsCount(), 5);
  SetNetworkManager(saved);
}

// The group joined into counts the joined soldiers in its full strength.
TEST_F(GroupJoinTest, JoiningTheLastUnitRemovesTheGroupAndIsAnnouncedUnlessSilent) {
  AIGroup* into = OtherGroup(Vector3(0, 0, 0), 1);
  Ref<AIGroup> from(OtherGroup(Vector3(10, 0, 0), 1));
  const int groups = center->GroupCount();
  for (AIGroup* g : {into, from.GetRef()}) {
    const auto* type = dynamic_cast<const EntityAIType*>(g->GetUnit(0)->GetPerson()->GetEntityType());
    ASSERT_NE(type, nullptr);
    const_cast<EntityAIType*>(type)->_armor = 4.0f;
  }
  into->CalculateMaxStrength();
  const float alone = into->GetMaxStrength();
  ASSERT_GT(alone, 0.0f);
  AIGroup::JoinGroup(from.GetRef(), into, false);
  EXPECT_FLOAT_EQ(into->GetMaxStrength(), 2.0f * alone) << "the full strength counts the soldier who joined";
  EXPECT_EQ(from->UnitsCount(), 0);
  EXPECT_EQ(from->GetCenter(), nullptr);
  EXPECT_EQ(center->GroupCount(), groups - 1);
  ASSERT_EQ(into->GetRadio().QueuedMessageCount(), 2);
  auto* announced = dynamic_cast<RadioMessageJoin*>(into->GetRadio().GetQueuedMessage(0));
  auto* answered = dynamic_cast<RadioMessageJoin*>(into->GetRadio().GetQueuedMessage(1));
  ASSERT_TRUE(announced && answered);
  EXPECT_EQ(announced->GetType(), RMTJoin);
  EXPECT_EQ(answered->GetType(), RMTJoinDone);

  Ref<AIGroup> quiet(OtherGroup(Vector3(10, 0, 0), 1));
  AIGroup::JoinGroup(quiet.GetRef(), into, true);
  EXPECT_EQ(into->UnitsCount(), 3);
  EXPECT_EQ(into->GetRadio().QueuedMessageCount(), 2) << "a silent join says nothing";
}

}  // namespace

namespace {

TEST_F(GroupOrdersTest, MovingASubgroupFarOrdersItsUnitsInFirst) {
  TwoSoldiers();
  struct Case {
    float distance;
    int getInOrders;
  } cases[] = {{250.0f, 1}, {150.0f, 0}};
  for (const Case& c : cases) {
    const int before = other->GetInOrders();
    group->MoveSubgroup(group->GetMainSubgroup(), Vector3(0, 500, c.distance), nullptr, 5.0f);
    EXPECT_EQ(other->GetInOrders() - before, c.getInOrders) << c.distance;
    ASSERT_TRUE(group->GetMainSubgroup()->HasCommand());
    const Command* move = group->GetMainSubgroup()->GetTop();
    EXPECT_EQ(move->context, CCMission);
    EXPECT_EQ(move->destination.z, c.distance);
  }
  // Another subgroup is sent its order with its units, at once since the leader is among them.
  group->ApplyCommand(Order(CmdStop, Vector3()), List({leader, other}));
  AISubgroup* split = leader->GetSubgroup();
  ASSERT_NE(split, group->GetMainSubgroup());
  group->MoveSubgroup(split, Vector3(0, 0, 20), nullptr, 5.0f);
  EXPECT_EQ(split->GetTop()->message, CmdMove);
}

}  // namespace
