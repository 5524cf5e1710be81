// The path costs of a landscape field that a unit's planner pays, by planning mode.

#include <gtest/gtest.h>

#include <memory>

#include "core/threads/job_manager.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/threat/ai_threat_map.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/sim/ai/threat/threat_map_fixture.hpp"

namespace {

using ai_test::AITest;

// A type whose prices show which of them a cost was made of: the base cost it is given (and
// the geography it was asked about), twice that in COMBAT, and a slope factor of
// 1 + gradient.
class PricedType : public EntityAIType {
public:
  explicit PricedType(float base) : EntityAIType("priced"), base_(base) {}
  float GetBaseCost(int geography, bool, bool) const override {
    asked = geography;
    return base_;
  }
  float GetFieldCost(int, int combatMode) const override { return combatMode == AIBrain::kCombatCombat ? 2.0f : 1.0f; }
  float GetGradientPenalty(float gradient) const override { return 1.0f + gradient; }

  mutable int asked = -1;

private:
  float base_;
};

class FieldCostTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    group = new AIGroup();
  }
  AIUnit* Unit(float base) {
    Ref<PricedType> type(new PricedType(base));
    types_.Add(Ref<EntityType>(type.GetRef()));
    Ref<Person> person(new Person(type.GetRef()));
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    return unit.GetRef();
  }

  Ref<AIGroup> group;

private:
  RefArray<EntityType> types_;
  RefArray<Entity> persons_;
};

// Without a landscape a field's grid is 50 m.
constexpr float kGrid = 50.0f;

TEST_F(FieldCostTest, EachPlanningModePaysItsOwnCost) {
  AIUnit* leader = Unit(2.0f);
  Unit(5.0f);
  leader->SetCombatMode(AIBrain::kCombatCombat);
  struct Case {
    int mode;
    bool exact;
    float cost;
    bool reported;
  };
  const Case cases[] = {
      {PMFormationPlanned, false, kGrid * 2.0f * 2.0f * 1.5f, false},  // base x combat x slope
      {PMVehiclePlanned, true, kGrid * 2.0f * 2.0f, false},            // exact: no slope
      {PMLeaderPlanned, true, kGrid * 5.0f, false},                    // the subgroup's dearest
      {PMDoNotPlan, false, 1e30f, true},
      {PMLeaderDirect, false, 1e30f, true},
      {PMDoNotPlanFormation, false, 1e30f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test_support::RecordingFrameFunctions log;
    leader->SetPlanningMode(c.mode);
    EXPECT_FLOAT_EQ(AIUnit::FieldCostCallback(leader, 3, 4, false, c.exact, 0.5f), c.cost);
    EXPECT_EQ(log.AnyContains("planning mode"), c.reported);
  }
  EXPECT_EQ(AIUnit::FieldCostCallback(nullptr, 3, 4, false, false, 0.0f), 1e30f);
}

TEST_F(FieldCostTest, TheSubgroupPaysItsDearestDriverWithTheRoadBitAsked) {
  AIUnit* a = Unit(1.0f);
  AIUnit* b = Unit(4.0f);
  AISubgroup* subgroup = group->GetMainSubgroup();
  EXPECT_FLOAT_EQ(subgroup->GetFieldCost(0, 0, true, false, 1.0f), kGrid * 4.0f * 2.0f);
  EXPECT_EQ(static_cast<const PricedType*>(b->GetVehicle()->GetEntityType())->asked & 0x10, 0x10);
  subgroup->GetFieldCost(0, 0, false, true, 0.0f);
  EXPECT_EQ(static_cast<const PricedType*>(a->GetVehicle()->GetEntityType())->asked & 0x10, 0);

  // Nothing above 0 costs 1 per metre; an impassable price stays at 1e30.
  Ref<AIGroup> free(new AIGroup());
  group = free;
  Unit(0.0f);
  EXPECT_FLOAT_EQ(group->GetMainSubgroup()->GetFieldCost(0, 0, false, true, 0.0f), kGrid);
  Unit(1e30f);
  EXPECT_EQ(group->GetMainSubgroup()->GetFieldCost(0, 0, false, true, 0.0f), 1e30f);
}

// An enemy of 400 m reach that threatens soft targets twice as much as armoured ones, and
// aircraft not at all.
class KindThreatType : public EntityAIType {
public:
  KindThreatType() : EntityAIType("kindThreat") {}
  float GetMaxWeaponRange() const override { return 400.0f; }
  ThreatValues GetStrategicThreat(float, float weight, float) const override {
    ThreatValues out;
    out.v[0] = 1000.0f * weight;
    out.v[1] = 500.0f * weight;
    out.v[2] = 0.0f;
    return out;
  }
};

// A subgroup of the WEST side, whose map has been given an EAST enemy at (200, 200): the fields
// near him are exposed, and the cost of crossing them grows with what the subgroup's men are
// worth and how little armour they have.
TEST_F(FieldCostTest, ExposedFieldsCostMoreByTheWorthAndWeaknessOfTheMen) {
  ai_test::SmallTerrain terrain(16, 50.0f);
  JobManager noWorkers;
  Ref<AICenter> west(new AICenter(TWest, 1));
  west->SetFriendship(TEast, 0.0f);
  west->SetMap(std::make_unique<AIMap>(&terrain, &noWorkers));
  west->AddGroup(group.GetRef());
  AIUnit* rifleman = Unit(2.0f);
  AIUnit* driver = Unit(1.0f);
  auto* riflemanType = const_cast<PricedType*>(static_cast<const PricedType*>(rifleman->GetVehicle()->GetEntityType()));
  auto* driverType = const_cast<PricedType*>(static_cast<const PricedType*>(driver->GetVehicle()->GetEntityType()));
  riflemanType->cost = 30000.0f;
  riflemanType->_invArmor = 1.0f / 3.0f;
  driverType->cost = 12000.0f;
  driverType->_invArmor = 0.5f;
  driverType->typeClass = 1;
  AISubgroup* subgroup = group->GetMainSubgroup();
  // No threat yet: no exposure, the plain cost.
  EXPECT_FLOAT_EQ(subgroup->GetFieldExposure(4, 4), 0.0f);
  EXPECT_FLOAT_EQ(subgroup->GetFieldCost(4, 4, false, true, 0.0f), kGrid * 2.0f);

  // Held by counted references: the centre's record and the map's events keep the type.
  Ref<KindThreatType> enemyType(new KindThreatType());
  enemyType->maxSpeed = 30.0f;
  Ref<ai_test::TestVehicle> enemy(new ai_test::TestVehicle(enemyType.GetRef()));
  enemy->SetPosition(Vector3(200.0f, 0.0f, 200.0f));
  enemy->SetTrueSide(TEast);
  enemy->SetTargetSide(TEast);
  enemy->SetObjectId(ObjectId(77));
  west->AddKnownTarget(enemy.GetRef(), 0.0f);
  // The map as the mission's start feeds it, with a view distance of 1 km.
  west->UpdateMapTargets();
  west->GetMap()->HandOver();
  west->GetMap()->SetViewDistance(1000.0f);
  west->GetMap()->ProcessAllEvents();
  ai_test::DrainMap(*west->GetMap());
  const int32_t cell = west->GetMapCell(4, 4);
  ASSERT_NE(cell, 0);
  ASSERT_NE(cell & 0xFF, (cell >> 8) & 0xFF);
  // Each man on foot is his own vehicle: his worth, times his type's 1/armour, times 16 (no
  // weapon that answers fire), times the exposure byte of his type's kind times 50, over 60.
  const float soft = static_cast<float>(cell & 0xFF) * 50.0f;
  const float armoured = static_cast<float>((cell >> 8) & 0xFF) * 50.0f;
  const float expected = 30000.0f * (1.0f / 3.0f) * 16.0f * soft / 60.0f + 12000.0f * 0.5f * 16.0f * armoured / 60.0f;
  EXPECT_FLOAT_EQ(subgroup->GetFieldExposure(4, 4), expected);
  const float plain = kGrid * 2.0f;
  EXPECT_FLOAT_EQ(subgroup->GetFieldCost(4, 4, false, true, 0.0f), plain + expected * plain * 1e-6f);
  // A field out of the enemy's reach stays at its plain cost.
  EXPECT_EQ(west->GetMapCell(15, 15), 0);
  EXPECT_FLOAT_EQ(subgroup->GetFieldCost(15, 15, false, true, 0.0f), plain);
  // Planning for his own vehicle a man pays his own exposure alone, read the same way.
  rifleman->SetPlanningMode(PMFormationPlanned);
  driver->SetPlanningMode(PMVehiclePlanned);
  const float riflemanOwn = 30000.0f * (1.0f / 3.0f) * 16.0f * soft / 60.0f;
  const float driverOwn = 12000.0f * 0.5f * 16.0f * armoured / 60.0f;
  EXPECT_FLOAT_EQ(AIUnit::FieldCostCallback(rifleman, 4, 4, false, true, 0.0f), (1.0f + riflemanOwn * 1e-6f) * plain);
  EXPECT_FLOAT_EQ(AIUnit::FieldCostCallback(driver, 4, 4, false, true, 0.0f), (1.0f + driverOwn * 1e-6f) * kGrid);
  EXPECT_FLOAT_EQ(AIUnit::FieldCostCallback(rifleman, 15, 15, false, true, 0.0f), plain);
  west->RemoveGroup(group.GetRef());
}

}  // namespace
