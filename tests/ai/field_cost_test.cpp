// The path costs of a landscape field that a unit's planner pays, by planning mode.

#include <gtest/gtest.h>

#include "ai/ai_enums.hpp"
#include "ai/ai_unit.hpp"
#include "ai_fixture.hpp"
#include "soldier/person.hpp"
#include "support/recording_frame_functions.hpp"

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

}  // namespace
