#include <gtest/gtest.h>

#include <cmath>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// A vehicle its own unit drives.
class DrivenVehicle : public TestVehicle {
public:
  using TestVehicle::TestVehicle;
  Entity* DriverPerson() const override { return const_cast<DrivenVehicle*>(this); }
  AIBrain* PersonBrain() const override { return commander; }
  // With a gun turret set, the vehicle's gunner seat is that turret.
  bool GetPrimaryGunnerTurret(TurretContext& context) const override {
    if (!gunTurret) return TestVehicle::GetPrimaryGunnerTurret(context);
    context = TurretContext();
    context.turretType = gunTurret.GetRef();
    return true;
  }
  Ref<TurretType> gunTurret;
};

// A subgroup facing north: the leader's truck at the origin, the unit's place 10 m behind and
// 10 m to the right of it.
class FormationPilotTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    type = Type("truck");
    type->formationX = 10.0f;
    type->formationZ = 10.0f;
    type->maxSpeed = 72.0f;
    type->_formationTime = 2.0f;
    type->_invFormationTime = 0.5f;
    type->_brakeDistance = 20.0f;
    group = new AIGroup();
    leader = MakeUnit(Vector3(0, 0, 0), Vector3(0, 0, 0));
    unit = MakeUnit(Vector3(10, 0, -40), Vector3(10, 0, -10));
    subgroup.SetLeader(leader);
    subgroup.SetFormationDirection(Vector3(0, 0, 1));
    group->SetLeader(leader);
    for (int i = 0; i < 12; i++) {
      // The leader drove north along x = 0 to where it stands.
      now = now + 1.0f;
      Own(leader)->SetPosition(Vector3(0, 0, -55.0f + 5.0f * i));
      Own(leader)->Simulate(0.01f, 0);
    }
  }
  void TearDown() override {
    units_.Clear();
    group = nullptr;
    AITest::TearDown();
  }

  AIUnit* MakeUnit(const Vector3& position, const Vector3& coordinate) {
    Ref<DrivenVehicle> v(new DrivenVehicle(type));
    v->SetPosition(position);
    v->SetTrueSide(TEast);
    vehicles_.Add(Ref<Entity>(v.GetRef()));
    Ref<AIUnit> u(new AIUnit(v));
    v->commander = u;
    group->AddUnit(u);
    u->SetSubgroup(&subgroup);
    u->SetFormationCoordinate(coordinate);
    units_.Add(Ref<AIBrain>(u.GetRef()));
    return u.GetRef();
  }
  DrivenVehicle* Own(AIUnit* u) { return static_cast<DrivenVehicle*>(u->GetVehicle()); }
  float HeadingToPlace() {
    const Vector3 place = unit->ComputeFormationPosition(2.0f, false);
    return HeadingTo(Own(unit)->MakeDriveFrame(), place);
  }

  EntityAIType* type = nullptr;
  Ref<AIGroup> group;
  AISubgroup subgroup;
  AIUnit* leader = nullptr;
  AIUnit* unit = nullptr;

private:
  RefArray<AIBrain> units_;
  RefArray<Entity> vehicles_;
};

TEST_F(FormationPilotTest, InCombatTheUnitDrivesToItsPlaceAndHoldsItThere) {
  unit->SetCombatMode(AIBrain::kCombatAware);
  ASSERT_TRUE(Own(unit)->IsDriverInCombat());
  SteeringOutput out;
  // Far behind its place: straight on to it (the place lies ahead, the trail to the left).
  EXPECT_FALSE(Own(unit)->FormationPilot(out));
  EXPECT_GT(out.speedWanted, 1.0f);
  EXPECT_NEAR(out.headingChange, HeadingToPlace(), 1e-5f);
  EXPECT_LT(std::fabs(out.headingChange), 0.05f);

  // At its place it stands.
  Own(unit)->SetPosition(unit->ComputeFormationPosition(2.0f, false));
  SteeringOutput held;
  held.speedWanted = 5.0f;
  Own(unit)->FormationPilot(held);
  EXPECT_EQ(held.speedWanted, 0.0f);
  EXPECT_EQ(held.headingChange, 0.0f);

  // Not in combat: the column behind the leader, whose trail lies to the left.
  unit->SetCombatMode(AIBrain::kCombatSafe);
  Own(unit)->SetPosition(Vector3(10, 0, -40));
  Own(unit)->DriveState() = DriveMemory();
  SteeringOutput column;
  EXPECT_TRUE(Own(unit)->FormationPilot(column));
  EXPECT_LT(column.headingChange, -0.1f);

  // A userStopped vehicle gets zero outputs in either mode.
  unit->SetCombatMode(AIBrain::kCombatAware);
  Own(unit)->userStopped = true;
  SteeringOutput stopped;
  stopped.speedWanted = stopped.headingChange = 3.0f;
  Own(unit)->FormationPilot(stopped);
  EXPECT_EQ(stopped.speedWanted, 0.0f);
  EXPECT_EQ(stopped.headingChange, 0.0f);
}

TEST_F(FormationPilotTest, TheKeepHeadingLimitAndTheSlowDownReport) {
  struct Case {
    const char* what;
    bool keepHeading, turningInPlace;
    float speedLimit;  // the vehicle's own (0: none)
    float wanted;
  };
  // The place 4 m ahead (lead time 2 s): limited to max(1, 4 / 2 + 4) = 6; without the flag,
  // or turning in place, DriveToPoint's 5 x 4 / 2 = 10. The vehicle's own limit is the
  // formation's pace while it leads: a follower (one that led before) is not held to it.
  const Case cases[] = {
      {"keep heading", true, false, 0.0f, 6.0f},
      {"free", false, false, 0.0f, 10.0f},
      {"turning in place", true, true, 0.0f, 10.0f},
      {"a follower's own limit", false, false, 3.0f, 10.0f},
  };
  const Vector3 place(10, 0, -10);
  for (const Case& c : cases) {
    Own(unit)->SetPosition(Vector3(10, 0, -14));
    Own(unit)->SetSpeed(Vector3(0, 0, 0));
    Own(unit)->DriveState() = DriveMemory();
    Own(unit)->limitSpeed = c.speedLimit;
    SteeringOutput out;
    out.keepHeading = c.keepHeading;
    out.turningInPlace = c.turningInPlace;
    // Standing, it needs no way to slow down.
    EXPECT_FALSE(Own(unit)->FormationPlacePilot(out, place, 4.0f)) << c.what;
    EXPECT_NEAR(out.speedWanted, c.wanted, 1e-4f) << c.what;
  }
  Own(unit)->limitSpeed = 0.0f;
  // At top speed (20 m/s) it needs the type's 20 m: more than the 4 m left.
  Own(unit)->SetSpeed(Vector3(0, 0, 20));
  SteeringOutput out;
  EXPECT_TRUE(Own(unit)->FormationPlacePilot(out, place, 4.0f));
  EXPECT_FALSE(Own(unit)->FormationPlacePilot(out, place, 25.0f));
}

TEST_F(FormationPilotTest, TheLeadersSteeringWaitsForTheUnitBehindAndKeepsLeaderDirectSlow) {
  // The subgroup's order: the leader, then the unit behind him.
  subgroup.SetGroup(group);
  for (AIUnit* u : {leader, unit}) {
    u->SetSubgroup(nullptr);
    subgroup.AddUnit(u);
  }
  ASSERT_EQ(subgroup.GetUnit(1), unit);
  // The leader's own way north at 20 m/s (a point every 20 m, 1 s apart).
  Path north;
  for (int i = 0; i < 10; i++) north.Add(Vector3(0.0f, 0.0f, 20.0f * i), 1.0f * i);
  north.SetSearchTime(now);
  leader->GetPath() = north;
  EXPECT_TRUE(Own(leader)->MakeDriveFrame().leadsSubgroup);
  EXPECT_FALSE(Own(unit)->MakeDriveFrame().leadsSubgroup);
  struct Case {
    const char* what;
    Vector3 behind, behindVelocity;
    int mode;
    float wanted;
  };
  // g = 10, top 20 m/s: B = clamp((w - 12) x 0.01, -1, 1); at most max(2, its speed - 20 B).
  const Case cases[] = {
      {"the unit behind 60 m back, standing", Vector3(0, 0, -60), Vector3(0, 0, 0), PMLeaderPlanned, 2.0f},
      {"12 m back at 10 m/s", Vector3(0, 0, -12), Vector3(0, 0, 10), PMLeaderPlanned, 10.0f},
      {"2 m back at 10 m/s", Vector3(0, 0, -2), Vector3(0, 0, 10), PMLeaderPlanned, 12.0f},
      {"LEADER DIRECT: within 4 m/s", Vector3(0, 0, -2), Vector3(0, 0, 10), PMLeaderDirect, 4.0f},
  };
  for (const Case& c : cases) {
    Own(unit)->SetPosition(c.behind);
    Own(unit)->SetSpeed(c.behindVelocity);
    leader->SetPlanningMode(c.mode);
    Own(leader)->DriveState() = DriveMemory();
    SteeringOutput out;
    Own(leader)->SteerUnit(out);
    EXPECT_NEAR(out.speedWanted, c.wanted, 1e-3f) << c.what;
  }
}

TEST_F(FormationPilotTest, AStandingVehicleMayTurnToItsAssignedTarget) {
  // The unit (at (10, 0, -40), facing north) is given the leader's truck at the origin, to its
  // front left. Without a path SteerUnit stands it; allowed to turn, it faces the target.
  Ref<TargetNormal> target(new TargetNormal(Own(leader)));
  unit->SetTargetAssigned(target);
  SteeringOutput fixed;
  Own(unit)->SteerUnit(fixed);
  EXPECT_EQ(fixed.headingChange, 0.0f);
  SteeringOutput turning;
  turning.mayTurnToTarget = true;
  Own(unit)->SteerUnit(turning);
  EXPECT_NEAR(turning.headingChange, std::atan2(-10.0f, 40.0f), 1e-4f);
  EXPECT_EQ(turning.speedWanted, 0.0f);
  // A gun turret that reaches the target by itself keeps the hull still; one whose limits leave
  // the target out lets it turn. Limits narrower than a turn are taken about their middle.
  struct Limits {
    float minTurn, maxTurn;
    bool hullTurns;
  };
  const Limits limits[] = {{-0.5f, 0.5f, false}, {0.1f, 1.0f, true}, {-7.0f, 7.0f, false}, {5.5f, 6.5f, false},
                           {-3.0f, -0.3f, true}};
  for (const Limits& l : limits) {
    Ref<TurretType> gun(new TurretType(true));
    gun->minTurn = l.minTurn;
    gun->maxTurn = l.maxTurn;
    Own(unit)->gunTurret = gun;
    SteeringOutput turret;
    turret.mayTurnToTarget = true;
    Own(unit)->SteerUnit(turret);
    EXPECT_NEAR(turret.headingChange, l.hullTurns ? std::atan2(-10.0f, 40.0f) : 0.0f, 1e-4f)
        << l.minTurn << ".." << l.maxTurn;
  }
  Own(unit)->gunTurret = nullptr;
  // Moving, it keeps its way.
  Path north;
  for (int i = 0; i < 10; i++) north.Add(Vector3(10.0f, 0.0f, -40.0f + 20.0f * i), 2.0f * i);
  north.SetSearchTime(now);
  unit->GetPath() = north;
  SteeringOutput driving;
  driving.mayTurnToTarget = true;
  Own(unit)->SteerUnit(driving);
  EXPECT_GT(driving.speedWanted, 1.0f);
  EXPECT_LT(std::fabs(driving.headingChange), 0.05f);
  unit->SetTargetAssigned(nullptr);
}

TEST_F(FormationPilotTest, TheColumnPassesOverUnitsKeepingTheirPlaceAndTellsWhoStrayed) {
  AIUnit* third = MakeUnit(Vector3(10, 0, -80), Vector3(10, 0, -20));
  subgroup.SetGroup(group);
  for (AIUnit* u : {leader, unit, third}) {
    u->SetSubgroup(nullptr);
    subgroup.AddUnit(u);
  }
  const EntityAIFull* ahead = nullptr;
  const EntityAIFull* behind = nullptr;
  ASSERT_TRUE(Own(third)->ColumnNeighbours(ahead, behind));
  EXPECT_EQ(ahead, Own(unit));
  EXPECT_EQ(behind, nullptr);
  ASSERT_TRUE(Own(unit)->ColumnNeighbours(ahead, behind));
  EXPECT_EQ(ahead, Own(leader));
  EXPECT_EQ(behind, Own(third));
  EXPECT_FALSE(Own(leader)->ColumnNeighbours(ahead, behind));
  // The unit between keeps its formation place in combat: the third follows the leader.
  unit->SetCombatMode(AIBrain::kCombatAware);
  ASSERT_TRUE(Own(third)->ColumnNeighbours(ahead, behind));
  EXPECT_EQ(ahead, Own(leader));
  unit->SetCombatMode(AIBrain::kCombatSafe);
  // Out of formation beyond clamp(12 x 10, 150, 500) x factor from the vehicle ahead.
  struct Case {
    const char* what;
    Vector3 at;
    float factor;
    bool out;
  } cases[] = {
      {"80 m behind the vehicle ahead", Vector3(10, 0, -120), 1.0f, false},
      {"160 m behind it", Vector3(10, 0, -200), 1.0f, true},
      {"160 m behind with factor 2", Vector3(10, 0, -200), 2.0f, false},
      {"high above the vehicle ahead", Vector3(10, 300, -40), 1.0f, false},
  };
  for (const Case& c : cases) {
    Own(third)->SetPosition(c.at);
    EXPECT_EQ(Own(third)->IsOutOfFormation(c.factor), c.out) << c.what;
  }
}

TEST_F(FormationPilotTest, OnFootAtTheLimitedPaceTheColumnWalksItsTypesShare) {
  // These test units sit in no vehicle of another: they count as on foot.
  ASSERT_TRUE(unit->IsFreeSoldier());
  type->_limitedSpeedCoef = 0.25f;
  struct Case {
    const char* what;
    int speedMode, commanderCombat;
    float most;
  } cases[] = {
      {"NORMAL pace", 2, AIBrain::kCombatSafe, 20.0f},
      {"LIMITED pace: 0.25 x 72 x 1.1 / 3.6", 1, AIBrain::kCombatSafe, 5.5f},
      {"LIMITED pace, careless", 1, AIBrain::kCombatCareless, 5.5f},
  };
  for (const Case& c : cases) {
    subgroup.SetSpeedMode(c.speedMode);
    unit->SetCombatMode(c.commanderCombat);
    Own(unit)->SetPosition(Vector3(0, 0, -200));
    Own(unit)->DriveState() = DriveMemory();
    SteeringOutput out;
    ASSERT_TRUE(Own(unit)->FormationPilot(out)) << c.what;
    EXPECT_NEAR(out.speedWanted, c.most, 1e-3f) << c.what;
  }
  subgroup.SetSpeedMode(2);
}

TEST_F(FormationPilotTest, ColumnNeighboursAndTheColumnIsAwayFromTheVehicleAhead) {
  AIUnit* third = MakeUnit(Vector3(10, 0, -20), Vector3(10, 0, -20));
  subgroup.SetGroup(group);
  for (AIUnit* u : {leader, unit, third}) {
    u->SetSubgroup(nullptr);
    subgroup.AddUnit(u);
  }
  ASSERT_LT(unit->GetId(), third->GetId());
  EXPECT_EQ(subgroup.UnitAhead(third), unit);
  EXPECT_EQ(subgroup.UnitAhead(unit), leader);
  EXPECT_EQ(subgroup.UnitAhead(nullptr), leader);
  EXPECT_EQ(subgroup.UnitBehind(unit), third);
  EXPECT_EQ(subgroup.UnitBehind(leader), unit);
  EXPECT_EQ(subgroup.UnitBehind(third), nullptr);
  EXPECT_EQ(subgroup.UnitBehind(nullptr), nullptr);
  // The third stands on its formation place; the unit ahead of it drives far behind.
  struct Case {
    const char* what;
    Vector3 ahead;
    int combat;
    bool away;
  } cases[] = {
      {"the unit ahead 100 m off", Vector3(10, 0, -120), AIBrain::kCombatSafe, false},
      {"the unit ahead 280 m off", Vector3(10, 0, -300), AIBrain::kCombatSafe, true},
      {"the unit ahead high above", Vector3(10, 400, -20), AIBrain::kCombatSafe, false},
      {"in combat the place counts", Vector3(10, 0, -300), AIBrain::kCombatAware, false},
  };
  for (const Case& c : cases) {
    Own(unit)->SetPosition(c.ahead);
    third->SetCombatMode(c.combat);
    EXPECT_EQ(third->IsAway(1.0f), c.away) << c.what;
  }
  third->SetCombatMode(AIBrain::kCombatSafe);
  // In combat the unit between keeps its place: the third follows the leader.
  unit->SetCombatMode(AIBrain::kCombatAware);
  EXPECT_EQ(subgroup.UnitAhead(third), leader);
  EXPECT_EQ(subgroup.UnitBehind(leader), third);
}

TEST_F(FormationPilotTest, WhenSlotsAndIdsDifferTheAwayCheckMeasuresToTheVehicleTheSteeringFollows) {
  // The third joins before the unit: it takes the slot ahead of the unit, though its id is
  // higher.
  AIUnit* third = MakeUnit(Vector3(10, 0, -20), Vector3(10, 0, -20));
  subgroup.SetGroup(group);
  for (AIUnit* u : {leader, third, unit}) {
    u->SetSubgroup(nullptr);
    subgroup.AddUnit(u);
  }
  ASSERT_LT(unit->GetId(), third->GetId());
  const EntityAIFull* ahead = nullptr;
  const EntityAIFull* behind = nullptr;
  ASSERT_TRUE(Own(unit)->ColumnNeighbours(ahead, behind));
  ASSERT_EQ(ahead, Own(third));
  EXPECT_EQ(subgroup.UnitAhead(unit), third);
  EXPECT_EQ(subgroup.UnitBehind(third), unit);
  ASSERT_TRUE(Own(third)->ColumnNeighbours(ahead, behind));
  ASSERT_EQ(ahead, Own(leader));
  ASSERT_EQ(behind, Own(unit));
  EXPECT_EQ(subgroup.UnitAhead(third), leader);
  EXPECT_EQ(subgroup.UnitBehind(unit), nullptr);
  // The unit keeps 20 m behind the third it follows, which has strayed 300 m from the leader:
  // the unit is not away, the third is.
  Own(third)->SetPosition(Vector3(10, 0, -300));
  Own(unit)->SetPosition(Vector3(10, 0, -320));
  EXPECT_FALSE(unit->IsAway(1.0f));
  EXPECT_TRUE(third->IsAway(1.0f));
  EXPECT_FALSE(Own(unit)->IsOutOfFormation(1.0f));
}

// A soldier on foot keeps his formation place and makes no link of the column: the truck in
// the slot behind him follows the leader, and its away check measures to the leader too.
TEST_F(FormationPilotTest, ASoldierOnFootBetweenTheLeaderAndATruckIsPassedOverByBothColumnRules) {
  Ref<Person> soldier(new Person(Type("soldier")));
  soldier->SetPosition(Vector3(10, 0, -200));
  Ref<AIUnit> walker(new AIUnit(soldier.GetRef()));
  soldier->SetBrain(walker.GetRef());
  group->AddUnit(walker.GetRef());
  subgroup.SetGroup(group);
  for (AIUnit* u : {leader, walker.GetRef(), unit}) {
    u->SetSubgroup(nullptr);
    subgroup.AddUnit(u);
  }
  ASSERT_EQ(subgroup.GetUnit(1), walker.GetRef());
  ASSERT_EQ(subgroup.GetUnit(2), unit);
  const EntityAIFull* ahead = nullptr;
  const EntityAIFull* behind = nullptr;
  ASSERT_TRUE(Own(unit)->ColumnNeighbours(ahead, behind));
  EXPECT_EQ(ahead, Own(leader));
  EXPECT_EQ(behind, nullptr);
  EXPECT_EQ(subgroup.UnitAhead(unit), leader);
  EXPECT_EQ(subgroup.UnitBehind(leader), unit);
  // The soldier is 160 m from the truck, the leader 40 m: neither check calls the truck away.
  EXPECT_FALSE(unit->IsAway(1.0f));
  EXPECT_FALSE(Own(unit)->IsOutOfFormation(1.0f));
  walker->SetSubgroup(nullptr);
  group->RemoveUnit(walker.GetRef());
}

// The formation lead along the subgroup's direction of movement (north): positive behind the
// place, mirrored about -5 x formationZ (-50 m) for a unit no player controls; then the units
// with the highest and the lowest lead of a visit, the first visited keeping a tie.
TEST_F(FormationPilotTest, TheFormationLeadAndItsExtremesOverTheUnitsVisited) {
  subgroup.SetMoveDirection(Vector3(0, 0, 1));
  const float placeZ = unit->GetFormationPosition().z;
  struct Case {
    const char* what;
    float behindPlace;  // how far the vehicle stands behind its place (negative: ahead)
    bool player;
    float lead;
  } cases[] = {
      {"30 m behind", 30.0f, false, 30.0f},
      {"on the place", 0.0f, false, 0.0f},
      {"40 m ahead", -40.0f, false, -40.0f},
      {"exactly 50 m ahead", -50.0f, false, -50.0f},
      {"60 m ahead: mirrored", -60.0f, false, -40.0f},
      {"120 m ahead: mirrored", -120.0f, false, 20.0f},
      {"60 m ahead, a player's", -60.0f, true, -60.0f},
  };
  for (const Case& c : cases) {
    Own(unit)->SetPosition(Vector3(10, 0, placeZ - c.behindPlace));
    unit->SetAnyPlayer(c.player);
    EXPECT_NEAR(AIUnit::GetFormationLead(*unit), c.lead, 1e-3f) << c.what;
  }
  unit->SetAnyPlayer(false);
  EXPECT_EQ(AIUnit::GetFormationLead(*leader), 0.0f) << "the leader's vehicle";
  AISubgroup* own = unit->GetSubgroup();
  unit->SetSubgroup(nullptr);
  EXPECT_EQ(AIUnit::GetFormationLead(*unit), 0.0f) << "no subgroup";
  unit->SetSubgroup(own);

  AIUnit* third = MakeUnit(Vector3(10, 0, -20), Vector3(10, 0, -10));
  const float thirdPlaceZ = third->GetFormationPosition().z;
  Own(unit)->SetPosition(Vector3(10, 0, placeZ - 30.0f));
  Own(third)->SetPosition(Vector3(10, 0, thirdPlaceZ - 30.0f));
  UnitLeadExtremesFunc first;
  ASSERT_EQ(first.highestUnit, nullptr);
  for (AIUnit* u : {unit, third, leader}) EXPECT_FALSE(first(u));
  EXPECT_EQ(first.highestUnit, unit) << "a tie keeps the first visited";
  EXPECT_NEAR(first.highestLead, 30.0f, 1e-3f);
  EXPECT_EQ(first.lowestUnit, leader);
  EXPECT_EQ(first.lowestLead, 0.0f);
  Own(third)->SetPosition(Vector3(10, 0, thirdPlaceZ - 35.0f));
  UnitLeadExtremesFunc second;
  for (AIUnit* u : {unit, third}) second(u);
  EXPECT_EQ(second.highestUnit, third);
  EXPECT_EQ(second.lowestUnit, unit);
  UnitLeadExtremesFunc single;
  single(unit);
  EXPECT_EQ(single.highestUnit, unit) << "the first unit visited is both extremes";
  EXPECT_EQ(single.lowestUnit, unit);
}

TEST_F(FormationPilotTest, FormationPlaceFlagsComeFromThePatternsFifthValue) {
  Ref<AICenter> center(new AICenter(TWest, 1));
  FormationShape shape;
  shape.fixed.Add(FormationPlace{-1, 0.0f, 0.0f, 0.0f, 0.0f});
  FormationPlace a{0, 1.0f, 0.0f, -1.0f, 0.0f};
  a.flag = 3;
  FormationPlace b{1, -1.0f, 0.0f, -1.0f, 0.0f};
  b.flag = 0;
  shape.pattern.Add(a);
  shape.pattern.Add(b);
  center->SetFormation(2, shape);
  EXPECT_EQ(subgroup.GetFormationPlaceFlag(1), 0);  // no group yet
  group->SetCenter(center.GetRef());
  subgroup.SetGroup(group);
  subgroup.SetFormation(2);
  EXPECT_EQ(subgroup.GetFormationPlaceFlag(0), 0);
  EXPECT_EQ(subgroup.GetFormationPlaceFlag(1), 3);
  EXPECT_EQ(subgroup.GetFormationPlaceFlag(2), 0);
  EXPECT_EQ(subgroup.GetFormationPlaceFlag(3), 3);
  EXPECT_EQ(subgroup.GetFormationPlaceFlag(-1), 0);
  group->SetCenter(nullptr);
}

}  // namespace
