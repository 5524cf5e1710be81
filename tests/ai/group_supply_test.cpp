// Supply from the side of the AI's default services: a supplier's records as the command
// machines use them, and the group's checks that send damaged units to a supplier.

#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_center.hpp"
#include "ai/ai_center_support.hpp"
#include "ai/ai_command_services.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_group_orders.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "ai_fixture.hpp"
#include "mission/arcade_template.hpp"
#include "soldier/person.hpp"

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

}  // namespace
