// Supply from the side of the AI's default services: a supplier's records as the command
// machines use them, and the group's checks that send damaged units to a supplier.

#include <gtest/gtest.h>

#include <vector>

#include "mission/arcade_template.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_center_support.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/group_radio/ai_group_radio_reports.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

// A soldier whose heal need the test sets, as his hit zones would give it.
class WoundedPerson : public Person {
public:
  using Person::Person;
  float NeedsHealing() const override { return need; }
  float need = 0.0f;
};

class GroupSupplyTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    NewGroup();
  }
  void NewGroup() {
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  // The group's leader driving a car of the given damage.
  AIUnit* Driver(const Vector3& at, float damage) { return DriverOf(*group, at, damage, 0.0f); }
  // The leader of a group of the centre, driving a vehicle that carries the fuel.
  AIUnit* DriverOf(AIGroup& of, const Vector3& at, float damage, float fuelCargo) {
    Ref<Person> person(new Person(Type("soldier")));
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    of.AddUnit(unit.GetRef());
    of.SetLeader(unit.GetRef());
    of.GetMainSubgroup()->SelectLeader(unit.GetRef());
    EntityAIType* type = Type("car");
    type->cost = 100.0f;
    type->_transportFuel = fuelCargo;
    car = Vehicle(type, at, TWest);
    car->commander = unit.GetRef();
    car->SetDamage(damage);
    person->SetInVehicle(1);
    person->SetInVehicleLink(car);
    return unit.GetRef();
  }
  // A soldier on foot in the group (its leader when it has none) of the heal need.
  AIUnit* SoldierOf(AIGroup& of, const Vector3& at, EntityAIType* type, float healNeed) {
    Ref<WoundedPerson> person(new WoundedPerson(type));
    person->SetPosition(at);
    person->need = healNeed;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    of.AddUnit(unit.GetRef());
    if (!of.GetLeader()) {
      of.SetLeader(unit.GetRef());
      of.GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return unit.GetRef();
  }
  // The group's SUPPORT waypoint, run until the centre has sent it to serve the needy group's
  // call for medics and it has arrived there. The last step leaves the medic's new orders alone.
  void SupplyOnArriving(AIGroup& needy) {
    ArcadeGroupInfo info;
    ArcadeWaypointInfo support;
    support.type = ACSUPPORT;
    info.waypoints.Add(support);
    group->CreateWaypointsFromTemplate(info, false, false);
    auto state = [&] { return group->GetMissionFSM()->GetState(); };
    // The moves of a group of more than one go out by radio; each is said and counted as done.
    auto done = [&] {
      for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
      group->GetMainSubgroup()->DeleteMissionCommand();
    };
    for (int i = 0; i < 10 && state() != GMSSupportWait; i++) {
      group->UpdateMission();
      done();
    }
    ASSERT_EQ(state(), GMSSupportWait);
    ASSERT_TRUE(center->IsSupportAvailable(kSupportHealSoldier));
    center->AddSupportRequest(&needy, kSupportHealSoldier);
    center->Think();
    ASSERT_EQ(group->GetSupportTarget(), &needy);
    for (int i = 0; i < 10; i++) {
      group->UpdateMission();
      if (state() == GMSSupportSupply) break;
      done();
    }
    ASSERT_EQ(state(), GMSSupportSupply);
  }
  // The task of that type the unit's subgroup holds, or null.
  static const Command* TaskOf(const AIUnit* unit, int type) {
    const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
    for (int t = 0; subgroup && t < subgroup->Size(); t++) {
      if (subgroup->GetTask(t) && subgroup->GetTask(t)->message == type) return subgroup->GetTask(t);
    }
    return nullptr;
  }
  // A repair truck with its own living commander, of side CIV.
  ai_test::TestVehicle* RepairTruck(const Vector3& at, float cargo) {
    EntityAIType* type = Type("repair truck");
    type->_transportRepair = cargo;
    ai_test::TestVehicle* truck = Vehicle(type, at, TCivilian);
    truck->commander = UnitOf(truck, TCivilian);
    return truck;
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  ai_test::TestVehicle* car = nullptr;
};

// The default services hand a REPAIR to the truck's record: it serves the car at 0.1 x the
// car's cost a second, keeps the waiting unit queued, and gives the reservation back when the
// unit is released.
TEST_F(GroupSupplyTest, TheTruckRepairsTheCarAtItsRateAndReleasesItsReservation) {
  AIUnit* driver = Driver(Vector3(0, 0, 10), 0.5f);
  ai_test::TestVehicle* truck = RepairTruck(Vector3(0, 0, 0), 1000.0f);
  CommandVehicleServices& services = GCommandVehicleServices();
  EXPECT_FLOAT_EQ(services.GetRepairNeed(*car), 0.5f);

  services.RequestSupply(*truck, *driver);
  services.SetAlloc(*truck, car);
  ASSERT_EQ(truck->GetSupply()->WaitingCount(), 1);
  services.StartAction(*car, kUARepair, truck, *driver);
  EXPECT_EQ(services.GetSupplying(*truck), car);
  truck->SimulateSupply(1.0f);
  EXPECT_NEAR(car->GetTotalDamage(), 0.4f, 1e-5f);
  EXPECT_NEAR(truck->GetRepairCargo(), 990.0f, 1e-3f);
  // Asking again while served goes on with the same service.
  services.StartAction(*car, kUARepair, truck, *driver);
  for (int i = 0; i < 10; i++) truck->SimulateSupply(1.0f);
  EXPECT_NEAR(car->GetTotalDamage(), 0.0f, Supply::kRepairResidue);
  EXPECT_NEAR(truck->GetRepairCargo(), 950.0f, 1e-3f);
  EXPECT_EQ(services.GetSupplying(*truck), nullptr) << "nothing left to repair ends the service";

  EXPECT_EQ(services.GetAlloc(*truck), car);
  services.ReleaseSupply(*truck, *driver);
  EXPECT_EQ(services.GetAlloc(*truck), nullptr);
  EXPECT_EQ(truck->GetSupply()->WaitingCount(), 0);
}

TEST_F(GroupSupplyTest, ASupplierWhoseCommanderIsDeadQueuesNobody) {
  AIUnit* driver = Driver(Vector3(0, 0, 10), 0.5f);
  ai_test::TestVehicle* truck = RepairTruck(Vector3(0, 0, 0), 1000.0f);
  truck->commander->SetLifeState(AIBrain::kLifeDead);
  GCommandVehicleServices().RequestSupply(*truck, *driver);
  EXPECT_EQ(truck->GetSupply()->WaitingCount(), 0);
}

// A car at 0.6 damage is critical: its driver reports it, and the group sends him to the
// nearest repair truck its side knows with cargo left, within 500 m.
TEST_F(GroupSupplyTest, ACriticallyDamagedCarIsSentToTheNearestKnownRepairTruck) {
  struct Case {
    const char* name;
    float distance;
    float cargo;
    bool sent;
  } cases[] = {
      {"at 300 m", 300.0f, 1000.0f, true},
      {"at 600 m", 600.0f, 1000.0f, false},
      {"without cargo", 50.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* driver = Driver(Vector3(0, 0, 0), 0.6f);
    ai_test::TestVehicle* truck = RepairTruck(Vector3(c.distance, 0, 0), c.cargo);
    center->AddKnownTarget(truck, 0.0f);
    driver->CheckReportStates();
    EXPECT_EQ(group->GetDammageState(driver), AIGroup::kReportCritical) << c.name;
    EXPECT_FALSE(group->CheckRepair()) << c.name;
    const bool sent = group->HasPendingCommand(driver, CmdRepair);
    EXPECT_EQ(sent, c.sent) << c.name;
    if (!sent) continue;
    const Command* command = driver->GetSubgroup()->GetTop();
    ASSERT_NE(command, nullptr) << c.name;
    EXPECT_EQ(command->target.GetLink(), truck) << c.name;
    // A second check leaves the unit with the order it has.
    group->CheckRepair();
    EXPECT_EQ(driver->GetSubgroup()->Size(), 1) << c.name;
  }
}

TEST_F(GroupSupplyTest, AWholeCarReportsNothingAndNeedsNoSupply) {
  AIUnit* driver = Driver(Vector3(0, 0, 0), 0.3f);
  ai_test::TestVehicle* truck = RepairTruck(Vector3(20, 0, 0), 1000.0f);
  center->AddKnownTarget(truck, 0.0f);
  driver->CheckReportStates();
  EXPECT_EQ(group->GetDammageState(driver), AIGroup::kReportNormal);
  EXPECT_TRUE(group->CheckRepair());
  EXPECT_FALSE(group->HasPendingCommand(driver, CmdRepair));
}

// A fuel truck's group at a SUPPORT waypoint offers refuelling, is sent by its centre to the
// group that asked, drives there and supplies, and waits again once the request is withdrawn.
TEST_F(GroupSupplyTest, ASupportGroupIsSentToTheGroupThatAskedAndWaitsWhenItIsDone) {
  DriverOf(*group, Vector3(0, 0, 0), 0.0f, 1000.0f);
  Ref<AIGroup> needy(new AIGroup());
  center->AddGroup(needy.GetRef());
  DriverOf(*needy, Vector3(50, 0, 0), 0.0f, 0.0f);
  ArcadeGroupInfo info;
  ArcadeWaypointInfo support;
  support.type = ACSUPPORT;
  info.waypoints.Add(support);
  group->CreateWaypointsFromTemplate(info, false, false);
  auto state = [&] { return group->GetMissionFSM()->GetState(); };
  // Each step counts a move of the main subgroup as done.
  auto step = [&] {
    group->UpdateMission();
    group->GetMainSubgroup()->DeleteMissionCommand();
  };
  for (int i = 0; i < 10 && state() != GMSSupportWait; i++) step();
  ASSERT_EQ(state(), GMSSupportWait);
  EXPECT_TRUE(center->IsSupportAvailable(kSupportRefuel));
  EXPECT_FALSE(group->GetLeader()->IsGetInAllowed());
  step();
  EXPECT_EQ(state(), GMSSupportWait) << "nobody asked yet";

  // What the supporting group said on the centre's command channel, in order.
  auto told = [&] {
    std::vector<int> types;
    const RadioChannel& channel = center->GetCommandChannel();
    for (int i = 0; i < channel.QueuedMessageCount(); i++) {
      const RadioMessage* message = channel.GetQueuedMessage(i);
      const auto* confirm = dynamic_cast<const RadioMessageSupportConfirm*>(message);
      const auto* ready = dynamic_cast<const RadioMessageSupportReady*>(message);
      if ((confirm && confirm->GetFrom() == group) || (ready && ready->GetFrom() == group)) {
        types.push_back(message->GetRadioMessageType());
      }
    }
    return types;
  };
  center->AddSupportRequest(needy.GetRef(), kSupportRefuel);
  center->Think();
  ASSERT_EQ(group->GetSupportTarget(), needy.GetRef());
  EXPECT_TRUE(told().empty());
  group->UpdateMission();
  EXPECT_EQ(state(), GMSSupportTransport);
  EXPECT_EQ(told(), std::vector<int>{RMTSupportConfirm}) << "SUPPORT CONFIRM as it sets off";
  const AISubgroup* main = group->GetMainSubgroup();
  ASSERT_EQ(main->Size(), 1);
  EXPECT_EQ(main->GetTask(0)->destination, Vector3(50, 0, 0));
  step();
  EXPECT_EQ(state(), GMSSupportTransport) << "on its way";
  step();
  EXPECT_EQ(state(), GMSSupportSupply);
  EXPECT_EQ(told(), (std::vector<int>{RMTSupportConfirm, RMTSupportReady})) << "SUPPORT READY on arriving";
  step();
  EXPECT_EQ(state(), GMSSupportSupply);

  center->RemoveSupportRequest(needy.GetRef());
  step();
  EXPECT_EQ(state(), GMSSupportWait);
}

// A medics' group at a SUPPORT waypoint, sent to a group that asked for medics, gives its medic
// a HEAL SOLDIER order for each wounded man on arriving.
TEST_F(GroupSupplyTest, TheSupportingMedicIsOrderedToTheWoundedOnArriving) {
  EntityAIType* medicType = Type("medic");
  medicType->_attendant = true;
  AIUnit* medic = SoldierOf(*group, Vector3(0, 0, 0), medicType, 0.0f);
  Ref<AIGroup> needy(new AIGroup());
  center->AddGroup(needy.GetRef());
  EntityAIType* soldier = Type("soldier");
  AIUnit* hurt = SoldierOf(*needy, Vector3(20, 0, 0), soldier, 0.5f);
  SoldierOf(*needy, Vector3(22, 0, 0), soldier, 0.0f);
  AIUnit* hurtToo = SoldierOf(*needy, Vector3(25, 0, 5), soldier, 0.06f);
  ASSERT_NO_FATAL_FAILURE(SupplyOnArriving(*needy));
  EXPECT_EQ(hurt->GetPerson(), hurt->GetVehicle());

  // Both orders went to the one medic, each pushed over the one before: the last wounded man's
  // runs first and he has his medic assigned.
  const AISubgroup* medics = medic->GetSubgroup();
  ASSERT_NE(medics, nullptr);
  ASSERT_EQ(medics->Size(), 2);
  const Command* last = medics->GetTask(1);
  const Command* earlier = medics->GetTask(0);
  EXPECT_EQ(last->message, CmdHealSoldier);
  EXPECT_EQ(earlier->message, CmdHealSoldier);
  EXPECT_EQ(last->target.GetLink(), hurtToo->GetPerson());
  EXPECT_EQ(earlier->target.GetLink(), hurt->GetPerson());
  EXPECT_EQ(earlier->destination, Vector3(20, 0, 0));
  EXPECT_EQ(last->destination, Vector3(25, 0, 5));
  EXPECT_EQ(last->time, now + 480.0f);
  EXPECT_TRUE(group->HasPendingCommand(medic, CmdHealSoldier));
  EXPECT_EQ(static_cast<EntityAI*>(hurtToo->GetPerson())->GetAttendance(), medic->GetPerson());
  int orders = 0;
  for (int t = 0; t < medics->Size(); t++) orders += medics->GetTask(t)->message == CmdHealSoldier;
  EXPECT_EQ(orders, 2);
}


// A medic under another leader gets his HEAL SOLDIER order by the group's radio: it waits on the
// channel until the leader has said it, and then it is his subgroup's task.
TEST_F(GroupSupplyTest, AMedicWhoDoesNotLeadGetsHisHealOrderByRadio) {
  AIUnit* leader = SoldierOf(*group, Vector3(0, 0, 0), Type("soldier"), 0.0f);
  EntityAIType* medicType = Type("medic");
  medicType->_attendant = true;
  AIUnit* medic = SoldierOf(*group, Vector3(2, 0, 0), medicType, 0.0f);
  ASSERT_EQ(group->GetLeader(), leader);
  Ref<AIGroup> needy(new AIGroup());
  center->AddGroup(needy.GetRef());
  AIUnit* hurt = SoldierOf(*needy, Vector3(20, 0, 0), Type("soldier"), 0.5f);
  ASSERT_NO_FATAL_FAILURE(SupplyOnArriving(*needy));

  EXPECT_EQ(TaskOf(medic, CmdHealSoldier), nullptr) << "not before the radio has said it";
  RadioChannel& radio = group->GetRadio();
  const RadioMessageCommand* order = nullptr;
  for (int i = 0; i < radio.QueuedMessageCount() && !order; i++) {
    const auto* message = dynamic_cast<const RadioMessageCommand*>(radio.GetQueuedMessage(i));
    if (message && message->GetCommand().message == CmdHealSoldier) order = message;
  }
  ASSERT_NE(order, nullptr);
  const AutoArray<AIUnit*> to = order->GetUnits();
  ASSERT_EQ(to.Size(), 1);
  EXPECT_EQ(to[0], medic);
  EXPECT_TRUE(group->HasPendingCommand(medic, CmdHealSoldier));

  for (int k = 0; k < 32 && !radio.IsEmpty(); k++) radio.Simulate(5.0f, false);
  ASSERT_TRUE(radio.IsEmpty());
  const Command* heal = TaskOf(medic, CmdHealSoldier);
  ASSERT_NE(heal, nullptr);
  EXPECT_EQ(heal->target.GetLink(), hurt->GetPerson());
  EXPECT_EQ(heal->destination, Vector3(20, 0, 0));
  EXPECT_EQ(heal->time, now + 480.0f);
  EXPECT_NE(medic->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_EQ(leader->GetSubgroup(), group->GetMainSubgroup());
}


// The messages of that type on the channel, queued or being said.
int OnChannel(const RadioChannel& channel, int type) {
  int count = 0;
  for (int i = 0; i < channel.QueuedMessageCount(); i++) {
    if (channel.GetQueuedMessage(i)->GetRadioMessageType() == type) count++;
  }
  if (channel.GetActualMessage() && channel.GetActualMessage()->GetRadioMessageType() == type) count++;
  return count;
}

void SayAll(RadioChannel& channel) {
  for (int k = 0; k < 32 && !channel.IsEmpty(); k++) channel.Simulate(5.0f, false);
}

// A critical need with no supplier near asks the side for support once, on its command channel
// while that is idle; the side records the request when it is said. Once nothing is wanting,
// "SUPPORT DONE" is said there and the request goes.
TEST_F(GroupSupplyTest, ACriticalNeedAsksTheSideByRadioAndSaysSoWhenItIsMet) {
  struct Case {
    const char* what;
    int state;
    bool channelBusy;
    int asks;
  };
  const Case cases[] = {
      {"critical", AIGroup::kReportCritical, false, 1},
      {"low", AIGroup::kReportLow, false, 0},
      {"the channel is busy", AIGroup::kReportCritical, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewGroup();
    AIUnit* driver = Driver(Vector3(0, 0, 0), 0.0f);
    Ref<AIGroup> tankers(new AIGroup());
    center->AddGroup(tankers.GetRef());
    DriverOf(*tankers, Vector3(2000, 0, 0), 0.0f, 1000.0f);
    center->RegisterSupportGroup(tankers.GetRef());
    ASSERT_TRUE(center->IsSupportAvailable(kSupportRefuel));
    RadioChannel& channel = center->GetCommandChannel();
    if (c.channelBusy) channel.QueueMessage(new RadioMessageSupportConfirm(tankers.GetRef()));
    group->SetFuelState(driver, c.state);
    EXPECT_FALSE(group->CheckFuel());
    EXPECT_EQ(OnChannel(channel, RMTSupportAsk), c.asks);
    EXPECT_FALSE(center->IsSupportRequested(group.GetRef(), kSupportRefuel)) << "not before it is said";
    if (c.asks == 0) continue;
    const auto* ask = dynamic_cast<const RadioMessageSupportAsk*>(channel.GetQueuedMessage(0));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->GetFrom(), group.GetRef());
    EXPECT_EQ(ask->GetAction(), kSupportRefuel);
    group->CheckFuel();
    EXPECT_EQ(OnChannel(channel, RMTSupportAsk), 1) << "asked once";
    SayAll(channel);
    EXPECT_TRUE(center->IsSupportRequested(group.GetRef(), kSupportRefuel));
    group->CheckFuel();
    EXPECT_EQ(OnChannel(channel, RMTSupportAsk), 0) << "asked already";
    // Still wanting: nothing more; refuelled: done.
    group->CheckSupply();
    EXPECT_EQ(OnChannel(channel, RMTSupportDone), 0);
    group->SetFuelState(driver, AIGroup::kReportNormal);
    group->CheckSupply();
    EXPECT_EQ(OnChannel(channel, RMTSupportDone), 1);
    SayAll(channel);
    EXPECT_FALSE(center->IsSupportRequested(group.GetRef(), kSupportAny));
    group->CheckSupply();
    EXPECT_EQ(OnChannel(channel, RMTSupportDone), 0) << "said once";
  }
}

// The group's own engineer is sent to a damaged vehicle, its own medic to a wounded man (FIRST
// AID for one who is out), before any supply point of the side.
TEST_F(GroupSupplyTest, TheGroupsOwnEngineerAndMedicServeItsUnitsFirst) {
  struct Case {
    const char* what;
    bool repair;
    bool unconscious;
    int command;
  };
  const Case cases[] = {
      {"engineer", true, false, CmdRepairVehicle},
      {"medic", false, false, CmdHealSoldier},
      {"medic, the wounded is out", false, true, CmdFirstAid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewGroup();
    AIUnit* needy = nullptr;
    Entity* patient = nullptr;
    if (c.repair) {
      needy = Driver(Vector3(0, 0, 0), 0.6f);
      group->SetDammageState(needy, AIGroup::kReportCritical);
      patient = car;
    } else {
      SoldierOf(*group, Vector3(0, 0, 0), Type("soldier"), 0.0f);
      needy = SoldierOf(*group, Vector3(10, 0, 0), Type("soldier"), 0.5f);
      group->SetHealthState(needy, AIGroup::kReportCritical);
      if (c.unconscious) needy->SetLifeState(AIBrain::kLifeUnconscious);
      patient = needy->GetPerson();
    }
    EntityAIType* specialistType = Type("specialist");
    (c.repair ? specialistType->_engineer : specialistType->_attendant) = true;
    AIUnit* specialist = SoldierOf(*group, Vector3(20, 0, 0), specialistType, 0.0f);
    // A supplier of the side stands near as well.
    ai_test::TestVehicle* truck = RepairTruck(Vector3(30, 0, 0), 1000.0f);
    center->AddKnownTarget(truck, 0.0f);
    EXPECT_FALSE(c.repair ? group->CheckRepair() : group->CheckHealth());
    EXPECT_TRUE(group->HasPendingCommand(specialist, c.command));
    EXPECT_FALSE(group->HasPendingCommand(needy, CmdRepair));
    const RadioMessageCommand* order = nullptr;
    RadioChannel& radio = group->GetRadio();
    for (int i = 0; i < radio.QueuedMessageCount() && !order; i++) {
      const auto* message = dynamic_cast<const RadioMessageCommand*>(radio.GetQueuedMessage(i));
      if (message && message->GetCommand().message == c.command) order = message;
    }
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetCommand().target.GetLink(), patient);
    EXPECT_EQ(order->GetCommand().time, now + 480.0f);
    // Asked again while the order stands: no second one.
    c.repair ? group->CheckRepair() : group->CheckHealth();
    int orders = 0;
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      const auto* message = dynamic_cast<const RadioMessageCommand*>(radio.GetQueuedMessage(i));
      orders += message && message->GetCommand().message == c.command;
    }
    EXPECT_EQ(orders, 1);
  }
}

// A supply building with positions, with its own repair cargo.
class SupplyDepot : public ai_test::TestVehicle, public IPaths {
public:
  using TestVehicle::TestVehicle;
  int GetEntrance(int) const override { return -1; }
  int GetPosition(int) const override { return -1; }
  Vector3 GetNodePosition(int) const override { return Vector3(0, 0, 0); }
  int FindNearestNode(const Vector3&, Vector3& at) const override {
    at = Vector3(0, 0, 0);
    return -1;
  }
  Vector3 GetLadderEndPosition(int, bool) const override { return Vector3(0, 0, 0); }
  const PathAction* GetNodeAction(int) const override { return nullptr; }
  int FindPosition(const Vector3&, float) const override { return -1; }
};

// Within 100 m a building is taken before a nearer vehicle; a vehicle within 100 m before a
// building farther; beyond 100 m (a critical state only) a building again first.
TEST_F(GroupSupplyTest, ASupplyBuildingIsPreferredWithinEachReach) {
  struct Case {
    const char* what;
    float depotAt, truckAt;
    bool depotChosen;
  };
  const Case cases[] = {
      {"both near", 80, 20, true},
      {"only the truck near", 300, 20, false},
      {"both far", 400, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewGroup();
    AIUnit* driver = Driver(Vector3(0, 0, 0), 0.6f);
    group->SetDammageState(driver, AIGroup::kReportCritical);
    ai_test::TestVehicle* truck = RepairTruck(Vector3(c.truckAt, 0, 0), 1000.0f);
    EntityAIType* depotType = Type("repair depot");
    depotType->_transportRepair = 1000.0f;
    Ref<SupplyDepot> depot(new SupplyDepot(depotType));
    depot->SetPosition(Vector3(c.depotAt, 0, 0));
    depot->SetTrueSide(TCivilian);
    ASSERT_NE(depot->GetSupply(), nullptr);
    center->AddKnownTarget(truck, 0.0f);
    center->AddKnownTarget(depot.GetRef(), 0.0f);
    group->CheckRepair();
    const Command* command = driver->GetSubgroup()->GetTop();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->message, CmdRepair);
    EXPECT_EQ(command->target.GetLink(), c.depotChosen ? static_cast<Object*>(depot.GetRef()) : truck);
  }
}

// A supply driver who does not lead takes up his SUPPORT order to the unit waiting for him at
// once, and the group hears of it ("NOTIFY"); nothing goes by "COMMAND".
TEST_F(GroupSupplyTest, ASupplyDriverTakesUpHisOrderAndTheGroupIsNotified) {
  AIUnit* waiting = Driver(Vector3(0, 0, 0), 0.5f);
  Ref<Person> person(new Person(Type("soldier")));
  person->SetPosition(Vector3(300, 0, 0));
  Ref<AIUnit> crew(new AIUnit(person.GetRef()));
  person->SetBrain(crew.GetRef());
  persons.Add(Ref<Entity>(person.GetRef()));
  group->AddUnit(crew.GetRef());
  EntityAIType* truckType = Type("repair truck");
  truckType->_transportRepair = 1000.0f;
  truckType->_precision = 5.0f;
  ai_test::TestVehicle* truck = Vehicle(truckType, Vector3(300, 0, 0), TWest);
  truck->commander = crew.GetRef();
  person->SetInVehicle(1);
  person->SetInVehicleLink(truck);
  GCommandVehicleServices().RequestSupply(*truck, *waiting);
  ASSERT_EQ(truck->GetSupply()->WaitingCount(), 1);
  group->CheckSupplyVehicles();
  const Command* support = TaskOf(crew.GetRef(), CmdSupport);
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->target.GetLink(), car);
  EXPECT_EQ(support->time, now + 480.0f);
  RadioChannel& radio = group->GetRadio();
  EXPECT_EQ(OnChannel(radio, RMTCommand), 0);
  ASSERT_EQ(OnChannel(radio, RMTNotifyCommand), 1);
  const auto* notice = dynamic_cast<const RadioMessageNotifyCommand*>(radio.GetQueuedMessage(0));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetCommand().message, CmdSupport);
  ASSERT_EQ(notice->GetUnits().Size(), 1);
  EXPECT_EQ(notice->GetUnits()[0], crew.GetRef());
  GCommandVehicleServices().ReleaseSupply(*truck, *waiting);
}

}  // namespace
