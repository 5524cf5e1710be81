#include <gtest/gtest.h>

#include <memory>

#include "core/math/random_generator.hpp"
#include "core/threads/job_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// A WEST centre (EAST its enemy) with groups whose leaders stand where the test puts them.
class GuardAndSupport : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = Ref<AICenter>(new AICenter(TWest, 1));
    center->SetFriendship(TEast, 0.0f);
    center->SetRandomGenerator(&random);
    soldier = Type("soldier");
  }
  void TearDown() override {
    center.Free();
    AITest::TearDown();
  }
  // A group of one unit standing (or sitting in `vehicle`) at the point.
  AIGroup* GroupAt(const Vector3& at, EntityAIType* type = nullptr, TestVehicle* vehicle = nullptr) {
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group);
    AddUnit(*group, at, type, vehicle);
    return group.GetRef();
  }
  AIBrain* AddUnit(AIGroup& group, const Vector3& at, EntityAIType* type = nullptr, TestVehicle* vehicle = nullptr) {
    TestVehicle* person = Vehicle(type ? type : soldier, at, TWest);
    if (vehicle) {
      person->SetInVehicle(1);
      person->SetInVehicleLink(vehicle);
    }
    Ref<AIBrain> unit(new AIBrain(person));
    group.AddUnit(unit);
    if (!group.GetLeader()) group.SetLeader(unit);
    units.Add(unit);
    return unit.GetRef();
  }
  TestVehicle* KnownEnemy(const Vector3& at, float cost, int side = TEast) {
    EntityAIType* type = Type("enemy");
    type->cost = cost;
    TestVehicle* v = Vehicle(type, at, side);
    v->SetTargetSide(side);
    v->SetObjectId(ObjectId(++lastId));
    center->AddKnownTarget(v, 0.0f);
    return v;
  }
  EntityAIType* SupplyType(float repair, float fuel) {
    EntityAIType* type = Type("truck");
    type->_transportRepair = repair;
    type->_transportFuel = fuel;
    return type;
  }

  RandomGenerator random{12345};
  Ref<AICenter> center;
  EntityAIType* soldier = nullptr;
  RefArray<AIBrain> units;
  int lastId = 0;
};

TEST_F(GuardAndSupport, CostliestKnownEnemiesGetTheNearestFreeGroups) {
  TestVehicle* costly = KnownEnemy(Vector3(900, 0, 0), 300.0f);
  TestVehicle* middle = KnownEnemy(Vector3(100, 0, 0), 200.0f);
  KnownEnemy(Vector3(500, 0, 0), 100.0f);
  center->AddGuardingPoint(Vector3(50, 0, 0));
  AIGroup* west = GroupAt(Vector3(0, 0, 0));
  AIGroup* east = GroupAt(Vector3(1000, 0, 0));

  // The first query of a new group answers at once: alone, it takes the costliest enemy.
  GuardTask first = center->GetGuardTask(west);
  EXPECT_EQ(first.kind, GuardTask::kVehicle);
  EXPECT_EQ(first.vehicle.GetLink(), costly);

  // With both free, each of the two costliest enemies takes the group nearest to it; the third
  // enemy and the point stay unguarded.
  GuardTask eastTask = center->GetGuardTask(east);
  GuardTask westTask = center->GetGuardTask(west);
  EXPECT_EQ(eastTask.vehicle.GetLink(), costly);
  EXPECT_EQ(westTask.vehicle.GetLink(), middle);
  const AutoArray<GuardingVehicleRecord>& vehicles = center->GetGuardingVehicles();
  ASSERT_EQ(vehicles.Size(), 3);
  EXPECT_EQ(vehicles[2].by.GetLink(), nullptr);
  EXPECT_EQ(center->GetGuardingPoints()[0].by.GetLink(), nullptr);
  // The next recomputation comes 25 to 35 s later, drawn from the centre's generator.
  RandomGenerator replay{12345};
  replay.RandomValue();
  const float expected = 25.0f + 10.0f * replay.RandomValue();
  EXPECT_EQ(center->GetGuardingValid(), now + expected);
}

TEST_F(GuardAndSupport, UnknownSidesComeLastAndEqualCostsGoByObjectId) {
  TestVehicle* unknown = KnownEnemy(Vector3(10, 0, 0), 1000.0f, TSideUnknown);
  TestVehicle* later = KnownEnemy(Vector3(10, 0, 0), 5.0f);
  TestVehicle* earlier = KnownEnemy(Vector3(10, 0, 0), 5.0f);
  later->SetObjectId(ObjectId(50));
  earlier->SetObjectId(ObjectId(40));
  AIGroup* group = GroupAt(Vector3(0, 0, 0));
  EXPECT_EQ(center->GetGuardTask(group).vehicle.GetLink(), earlier);
  const AutoArray<GuardingVehicleRecord>& vehicles = center->GetGuardingVehicles();
  ASSERT_EQ(vehicles.Size(), 3);
  EXPECT_EQ(vehicles[1].vehicle.GetLink(), later);
  EXPECT_EQ(vehicles[2].vehicle.GetLink(), unknown);
  // A group alone with only the point to guard goes there.
  Ref<AICenter> quiet(new AICenter(TWest, 1));
  std::swap(center, quiet);
  center->AddGuardingPoint(Vector3(70, 0, 5));
  const GuardTask task = center->GetGuardTask(GroupAt(Vector3(0, 0, 0)));
  EXPECT_EQ(task.kind, GuardTask::kPoint);
  EXPECT_FLOAT_EQ(task.position.x, 70.0f);
  std::swap(center, quiet);
}

TEST_F(GuardAndSupport, RepairCargoAboveTenOffersRepair) {
  struct Case {
    float cargo;
    bool offered;
  };
  const Case cases[] = {{10.0f, false}, {10.5f, true}};
  for (const Case& c : cases) {
    Ref<TestVehicle> truck(new TestVehicle(SupplyType(c.cargo, 0.0f)));
    AIGroup* group = GroupAt(Vector3(0, 0, 0), nullptr, truck.GetRef());
    center->RegisterSupportGroup(group);
    EXPECT_EQ(center->IsSupportAvailable(kSupportRepair), c.offered) << c.cargo;
    EXPECT_FALSE(center->IsSupportAvailable(kSupportRefuel));
    center->RemoveGroup(group);
  }
}

TEST_F(GuardAndSupport, AssignedSupporterServesAllItCanAndWaitsForTheRequestToGo) {
  Ref<TestVehicle> truck(new TestVehicle(SupplyType(100.0f, 100.0f)));
  AIGroup* supporter = GroupAt(Vector3(0, 0, 0), nullptr, truck.GetRef());
  center->RegisterSupportGroup(supporter);
  AIGroup* needy = GroupAt(Vector3(300, 0, 0));
  AIGroup* other = GroupAt(Vector3(100, 0, 0));
  center->AddSupportRequest(needy, kSupportRepair);
  center->AddSupportRequest(needy, kSupportRefuel);
  EXPECT_TRUE(center->IsSupportRequested(needy, kSupportRefuel));
  center->UpdateSupport();
  EXPECT_FALSE(center->IsSupportRequested(needy, kSupportAny));
  EXPECT_TRUE(center->IsSupportAssigned(needy, kSupportRepair));
  EXPECT_EQ(supporter->GetSupportTarget(), needy);
  EXPECT_FLOAT_EQ(supporter->GetSupportPosition().x, 300.0f);

  // A nearer request waits while the supporter serves the first.
  center->AddSupportRequest(other, kSupportRepair);
  center->UpdateSupport();
  EXPECT_TRUE(center->IsSupportRequested(other, kSupportRepair));
  EXPECT_EQ(supporter->GetSupportTarget(), needy);
  center->RemoveSupportRequest(needy);
  EXPECT_EQ(supporter->GetSupportTarget(), nullptr);
  center->UpdateSupport();
  EXPECT_EQ(supporter->GetSupportTarget(), other);
  EXPECT_FALSE(center->IsSupportRequested(other, kSupportRepair));
}

TEST_F(GuardAndSupport, OneMedicGetsBothWoundedOfTheGroupHeServes) {
  EntityAIType* medicType = Type("medic");
  medicType->_attendant = true;
  AIGroup* medics = GroupAt(Vector3(0, 0, 0), medicType);
  center->RegisterSupportGroup(medics);
  AIGroup* wounded = GroupAt(Vector3(20, 0, 0));
  AIBrain* second = AddUnit(*wounded, Vector3(25, 0, 5));
  AIBrain* scratched = AddUnit(*wounded, Vector3(22, 0, 0));
  // The heal need is the soldier's own answer, not his total damage.
  static_cast<TestVehicle*>(wounded->GetLeader()->GetPerson())->healNeed = 0.5f;
  static_cast<TestVehicle*>(second->GetPerson())->healNeed = 0.3f;
  scratched->GetPerson()->SetTotalDamage(0.2f);
  center->AddSupportRequest(wounded, kSupportHealSoldier);
  center->UpdateSupport();
  ASSERT_EQ(medics->GetSupportTarget(), wounded);
  const AutoArray<SupportHealOrder> orders = center->SupportReady(medics);
  ASSERT_EQ(orders.Size(), 2);
  EXPECT_EQ(orders[0].medic, medics->GetLeader());
  EXPECT_EQ(orders[1].medic, medics->GetLeader());
  EXPECT_EQ(orders[0].patient, wounded->GetLeader()->GetPerson());
  EXPECT_EQ(orders[1].patient, second->GetPerson());
  EXPECT_EQ(orders[1].timeLimit, now + 480.0f);
}

// Each patient sent a medic keeps him until the healing ends: entering the supply state again
// sends nobody twice, and a patient whose treatment ended (its mark cleared) is served anew.
// A wounded unit in a vehicle is treated in it: the vehicle is the patient, by its commander's
// need.
TEST_F(GuardAndSupport, APatientWithAnAssignedHealerIsNotSentAnother) {
  EntityAIType* medicType = Type("medic");
  medicType->_attendant = true;
  AIGroup* medics = GroupAt(Vector3(0, 0, 0), medicType);
  AIBrain* otherMedic = AddUnit(*medics, Vector3(1, 0, 0), medicType);
  center->RegisterSupportGroup(medics);
  AIGroup* wounded = GroupAt(Vector3(20, 0, 0));
  auto* leader = static_cast<TestVehicle*>(wounded->GetLeader()->GetPerson());
  leader->healNeed = 0.4f;
  TestVehicle* car = Vehicle(Type("car"), Vector3(30, 0, 0), TWest);
  AIBrain* driver = AddUnit(*wounded, Vector3(30, 0, 0), nullptr, car);
  car->commander = driver;
  static_cast<TestVehicle*>(driver->GetPerson())->healNeed = 0.6f;
  center->AddSupportRequest(wounded, kSupportHealSoldier);
  center->UpdateSupport();
  ASSERT_EQ(medics->GetSupportTarget(), wounded);

  AutoArray<SupportHealOrder> orders = center->SupportReady(medics);
  ASSERT_EQ(orders.Size(), 2);
  EXPECT_EQ(orders[0].patient, leader);
  EXPECT_EQ(orders[1].patient, car);
  EXPECT_EQ(orders[1].medic, otherMedic);
  EXPECT_EQ(leader->GetAttendance(), medics->GetLeader()->GetPerson());
  EXPECT_EQ(car->GetAttendance(), otherMedic->GetPerson());

  EXPECT_EQ(center->SupportReady(medics).Size(), 0) << "both have their medic";
  // The leader's treatment ended: the medic's healing command clears his mark.
  GCommandVehicleServices().ClearAttendance(*leader);
  EXPECT_EQ(leader->GetAttendance(), nullptr);
  orders = center->SupportReady(medics);
  ASSERT_EQ(orders.Size(), 1);
  EXPECT_EQ(orders[0].patient, leader);
  EXPECT_TRUE(GCommandVehicleServices().HasAttendance(*leader));
}

TEST_F(GuardAndSupport, RequestNobodyCanServeIsAnsweredAndLeavesNoRecord) {
  AIGroup* needy = GroupAt(Vector3(0, 0, 0));
  center->AddSupportRequest(needy, kSupportRearm);
  EXPECT_EQ(center->GetSupportTargets().Size(), 0);
  ASSERT_EQ(center->GetCommandChannel().QueuedMessageCount(), 1);
  // An unknown action names no service: refused the same way.
  center->AddSupportRequest(needy, 55);
  EXPECT_EQ(center->GetCommandChannel().QueuedMessageCount(), 2);
}

TEST_F(GuardAndSupport, ThinkRecomputesWhenTheTimesCome) {
  // Both are due at once after construction.
  AIGroup* group = GroupAt(Vector3(0, 0, 0));
  center->GetGuardTask(group);
  const Time guarding = center->GetGuardingValid();
  center->Think();
  EXPECT_GT(center->GetSupportValid(), now + 4.99f);
  EXPECT_LT(center->GetSupportValid(), now + 7.01f);
  EXPECT_EQ(center->GetGuardingValid(), guarding);
  now = guarding;
  center->Think();
  EXPECT_GT(center->GetGuardingValid(), guarding);
}

}  // namespace
