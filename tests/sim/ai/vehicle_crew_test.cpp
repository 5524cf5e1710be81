/*
 * Checks when a truck counts as in use, when its turret lets it fire, how a tank's gunner raises
 * the threat a group reckons with, and how fire delays are capped. SetUp runs the base fixture
 * first and then Build, which a test may call again for a fresh truck, centre and group. The tests
 * change one fact at a time, such as a dead gunner or a truck lying upside down, and ask the
 * truck, the brain or the group for the result.
 */
#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

using ai_test::AITest;

// An EAST truck with a driver's seat and a turret, near an EAST group whose unit stands 50 m
// away; the persons the test seats are made alive.
class VehicleCrewTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    Build();
  }
  // Replaces the type, truck, turret, centre, group and walker together, so a second call leaves
  // nothing of the old set in these fields. Only persons keeps growing.
  void Build() {
    type = new TransportType("truck");
    truck = new Transport(type.GetRef());
    truck->SetTrueSide(TEast);
    turret = truck->AddTurret(new TurretType(true));
    center = new AICenter(TEast, 1);
    group = new AIGroup();
    center->AddGroup(group);
    walker = Soldier(Vector3(0, 0, 50));
    group->AddUnit(walker->GetBrain());
  }
  // Besides the returned reference, persons holds one. This keeps a soldier alive when the caller
  // passes on only the raw pointer of the temporary, as in SetGunner(Soldier(...).GetRef()).
  Ref<Person> Soldier(const Vector3& position) {
    Ref<Person> p(new Person());
    p->SetPosition(position);
    p->SetBrain(new AIBrain(p.GetRef()));
    persons.Add(Ref<Entity>(p.GetRef()));
    return p;
  }

  Ref<TransportType> type;
  Ref<Transport> truck;
  // Belongs to the current truck and is replaced with it by Build.
  Turret* turret = nullptr;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<Person> walker;
  RefArray<Entity> persons;
};

TEST_F(VehicleCrewTest, InUse) {
  struct Case {
    const char* what;
    bool driver, driverDead, gunner, cargo, inGroup, groupAlive, otherSide, needsDriver, assigned;
    float assignedAt;
    bool inUse;
  };
  const Case cases[] = {
      {"empty, no group", false, false, false, false, false, true, false, true, false, 0, false},
      {"a living driver", true, false, false, false, false, true, false, true, false, 0, true},
      {"a dead driver, group without living units", true, true, false, false, true, false, false, true, true, 50,
       false},
      {"a gunner whose turret can fire", false, false, true, false, false, true, false, true, false, 0, true},
      {"a cargo passenger", false, false, false, true, false, true, false, true, false, 0, true},
      {"needs no driver", false, false, false, false, true, true, false, false, false, 0, true},
      {"no assigned unit", false, false, false, false, true, true, false, true, false, 0, false},
      {"assigned unit at 100 m", false, false, false, false, true, true, false, true, true, 100, true},
      {"assigned unit at 101 m", false, false, false, false, true, true, false, true, true, 101, false},
      {"a group of another side", false, false, false, false, true, true, true, false, false, 0, false},
  };
  for (const Case& c : cases) {
    // A fresh set for each row: a killed walker, a truck turned to TWest or a cleared hasDriver
    // would otherwise carry over into the next one.
    Build();
    Ref<Person> driver = Soldier(Vector3(0, 0, 0));
    if (c.driverDead) driver->SetIsDead(true);
    if (c.driver) truck->SetDriver(driver);
    if (c.gunner) turret->SetGunner(Soldier(Vector3(0, 0, 0)).GetRef());
    if (c.cargo) truck->AddCargo(Soldier(Vector3(0, 0, 0)));
    if (c.inGroup) truck->SetGroup(group);
    // The walker is the group's only unit, so his death leaves it without living units.
    if (!c.groupAlive) walker->GetBrain()->SetLifeState(AIBrain::kLifeDead);
    if (c.otherSide) truck->SetTrueSide(TWest);
    type->hasDriver = c.needsDriver;
    if (c.assigned) {
      // The limit of 100 m is inclusive: the row at 100 is in use, the one at 101 is not. In the
      // row without an assigned unit the walker stays at 50 m and the truck is still not in use,
      // so being near is not enough.
      walker->SetPosition(Vector3(0, 0, c.assignedAt));
      truck->SetAssignedUnit(walker->GetBrain());
    }
    EXPECT_EQ(truck->IsInUse(), c.inUse) << c.what;
  }
}

TEST_F(VehicleCrewTest, FiresWhileATurretHasALivingGunner) {
  EXPECT_FALSE(truck->IsAbleToFire());  // nobody in the turret
  Ref<Person> gunner = Soldier(Vector3(0, 0, 0));
  turret->SetGunner(gunner.GetRef());
  EXPECT_TRUE(truck->IsAbleToFire());
  truck->SetUpsideDown(true);
  EXPECT_FALSE(truck->IsAbleToFire());
  EXPECT_FALSE(truck->CanOperate());
  // Set upright again, so that the gunner's death is the only reason left for the next refusal.
  truck->SetUpsideDown(false);
  gunner->SetIsDead(true);
  EXPECT_FALSE(truck->IsAbleToFire());
  EXPECT_FALSE(gunner->IsAbleToFire());
}

TEST_F(VehicleCrewTest, ThreatCountsOnlyATurretThatCanFire) {
  Ref<EntityAIType> tankType(new EntityAIType("tank"));
  tankType->cost = 10.0f;
  Ref<Transport> tank(new Transport(tankType.GetRef()));
  tank->SetPosition(Vector3(0, 0, 100));
  Turret* gun = tank->AddTurret(new TurretType(true));
  Ref<Person> gunner = Soldier(Vector3(0, 0, 100));
  gun->SetGunner(gunner.GetRef());
  // The group's vehicle: b = 1 and c = 1 at 100 m (the walker has left the group).
  group->RemoveUnit(walker->GetBrain());
  Ref<AIBrain> crew(new AIBrain(Vehicle(Type("car"), Vector3(0, 0, 0), TEast)));
  group->AddUnit(crew);
  TargetNormal* known = group->GetTargets().Add(0, new TargetNormal(tank));
  known->type = tankType;
  known->position = tank->Position();
  // The living gunner adds 1 to the 10 that remain once he is dead.
  EXPECT_FLOAT_EQ(group->TargetThreat(*known), 11.0f);
  gunner->SetIsDead(true);
  EXPECT_EQ(group->TargetThreat(*known), 10.0f);
}

TEST_F(VehicleCrewTest, FireDelayIsCappedOnThePrimaryGunner) {
  TurretContext context;
  ASSERT_TRUE(truck->GetPrimaryGunnerTurret(context));
  for (Time& t : context.weapons->readyTimes) t = now + 10.0f;
  context.weapons->readyTimes[1] = now + 1.0f;
  // With the truck as the brain's person, the cap reaches the weapons of the truck's primary
  // gunner, the same state that context.weapons points to.
  walker->GetBrain()->SetPerson(truck);
  walker->GetBrain()->CapFireDelay(nullptr, now + 3.0f);
  EXPECT_EQ(context.weapons->readyTimes[0], now + 3.0f);
  // A cap only brings times forward: 10 s becomes 3 s in slots 0 and 2, while slot 1, ready after
  // 1 s, keeps its time.
  EXPECT_EQ(context.weapons->readyTimes[1], now + 1.0f);
  EXPECT_EQ(context.weapons->readyTimes[2], now + 3.0f);
}

}  // namespace

namespace {

// A soldier caps his own aim delay at 0.2 s (or the time left) before his weapons; a unit
// caps its group's fire time first unless the target is excluded.
TEST_F(AITest, FireDelayCapsOfSoldierAndUnit) {
  Ref<ManType> manType(new ManType("man"));
  Ref<::Soldier> man(new ::Soldier(manType.GetRef(), 0));
  TurretContext context;
  ASSERT_TRUE(man->GetPrimaryGunnerTurret(context));
  for (Time& t : context.weapons->readyTimes) t = now + 10.0f;
  man->SetAimDelay(1.0f);
  man->CapFireDelay(nullptr, now + 5.0f);
  EXPECT_FLOAT_EQ(man->GetAimDelay(), 0.2f);
  EXPECT_EQ(context.weapons->readyTimes[0], now + 5.0f);
  // Now less than 0.2 s is left, so the time left decides: the smaller of 0.2 and 0.05. In the
  // call before, with 5 s left, it was 0.2.
  man->CapFireDelay(nullptr, now + 0.05f);
  EXPECT_NEAR(man->GetAimDelay(), 0.05f, 1e-4f);
  EXPECT_EQ(context.weapons->readyTimes[2], now + 0.05f);

  Ref<AIGroup> group(new AIGroup());
  Ref<AIUnit> unit(new AIUnit(man.GetRef()));
  man->SetBrain(unit.GetRef());
  group->AddUnit(unit.GetRef());
  Ref<EntityAI> excluded(new EntityAI(static_cast<EntityType*>(nullptr)));
  excluded->SetFireDelayExcluded(true);
  unit->CapFireDelay(excluded, now + 2.0f);
  // The excluded target leaves the group's fire time at its uncapped value, Time::kMax.
  EXPECT_EQ(group->GetFireTime(), Time(Time::kMax));
  unit->CapFireDelay(nullptr, now + 2.0f);
  EXPECT_EQ(group->GetFireTime(), now + 2.0f);
  // A later cap does not push the time back: 2 s stands against 4 s.
  unit->CapFireDelay(nullptr, now + 4.0f);
  EXPECT_EQ(group->GetFireTime(), now + 2.0f);
}

}  // namespace
