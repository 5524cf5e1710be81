#include <gtest/gtest.h>

#include "sim/ai/units/ai_unit.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// A subgroup facing north: the leader at the origin, the unit's place 10 m behind it, and the
// neighbour whose place (5 m behind the leader) the unit's slot keeps its own from.
class FormationTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    savedFeatures_ = *GetAIFeatureMaskSource();
    type = Type("car");
    type->formationX = 3.0f;
    type->formationZ = 5.0f;
    type->maxSpeed = 36.0f;  // half of it: 5 m/s
    leader = MakeUnit(Vector3(0, 0, 0), Vector3(0, 0, 0));
    unit = MakeUnit(Vector3(0, 0, -10), Vector3(0, 0, -10));
    neighbour = MakeUnit(Vector3(0, 0, -5), Vector3(0, 0, -5));
    subgroup.SetLeader(leader);
    subgroup.SetFormationDirection(Vector3(0, 0, 1));
    unit->SetSlotReference(neighbour);
    unit->SetCombatMode(AIBrain::kCombatAware);
    EnableAIFeature(kAIFeatureAwareFormationSoft, true);
  }
  void TearDown() override {
    *GetAIFeatureMaskSource() = savedFeatures_;
    AITest::TearDown();
  }

  AIUnit* MakeUnit(const Vector3& position, const Vector3& coordinate) {
    TestVehicle* v = Vehicle(type, position, TEast);
    Ref<AIUnit> u(new AIUnit(v));
    u->SetSubgroup(&subgroup);
    u->SetFormationCoordinate(coordinate);
    units_.Add(Ref<AIBrain>(u.GetRef()));
    return u.GetRef();
  }
  TestVehicle* VehicleOf(AIUnit* u) { return static_cast<TestVehicle*>(u->GetVehicle()); }

  EntityAIType* type = nullptr;
  AISubgroup subgroup;
  AIUnit* leader = nullptr;
  AIUnit* unit = nullptr;
  AIUnit* neighbour = nullptr;

private:
  int32_t savedFeatures_ = 0;
  RefArray<AIBrain> units_;
};

TEST_F(FormationTest, SoftPlaceMovesForwardWhenItLags) {
  struct Case {
    const char* what;
    float neighbourZ;  // where the neighbour's vehicle is
    float expectedZ;
  };
  // The soft place lies 5 m behind the neighbour; n is how far it lags behind the plain place
  // (-10); with z = 5 it moves forward by (z - |n - z|) x 0.66.
  const Case cases[] = {
      {"n = 3", -8, -13 + 3 * 0.66f},
      {"n = z", -10, -15 + 5 * 0.66f},
      {"n = 0", -5, -10},
      {"n = 2z", -15, -20},
      {"ahead of the plain place", -2, -7},
  };
  for (const Case& c : cases) {
    VehicleOf(neighbour)->SetPosition(Vector3(0, 0, c.neighbourZ));
    VehicleOf(unit)->SetPosition(Vector3(0, 0, c.neighbourZ - 5));  // at its soft place
    const Vector3 p = unit->ComputeFormationPosition(1.0f, false);
    EXPECT_NEAR(p.z, c.expectedZ, 1e-4f) << c.what;
    EXPECT_NEAR(p.x, 0.0f, 1e-5f) << c.what;
    EXPECT_EQ(unit->GetFollowedUnit(), neighbour) << c.what;
  }
}

TEST_F(FormationTest, PlainPlaceWhenExactHardOrFarFromTheSoftPlace) {
  struct Case {
    const char* what;
    int combatMode;
    int features;
    bool exact;
    float neighbourZ, ownZ;
  };
  const Case cases[] = {
      {"exact", AIBrain::kCombatAware, 3, true, -8, -13},
      {"safe mode", AIBrain::kCombatSafe, 3, false, -8, -13},
      {"aware without its feature", AIBrain::kCombatAware, kAIFeatureCombatFormationSoft, false, -8, -13},
      {"combat without its feature", AIBrain::kCombatCombat, kAIFeatureAwareFormationSoft, false, -8, -13},
      // The soft place (-35) is 25 m from the unit at its plain place: more than 2 x 0 + 5.
      {"far from the soft place", AIBrain::kCombatAware, 3, false, -30, -10},
  };
  for (const Case& c : cases) {
    unit->SetCombatMode(c.combatMode);
    *GetAIFeatureMaskSource() = c.features;
    VehicleOf(neighbour)->SetPosition(Vector3(0, 0, c.neighbourZ));
    VehicleOf(unit)->SetPosition(Vector3(0, 0, c.ownZ));
    const Vector3 p = unit->ComputeFormationPosition(1.0f, c.exact);
    EXPECT_NEAR(p.z, -10.0f, 1e-4f) << c.what;
    if (!c.exact) { EXPECT_EQ(unit->GetFollowedUnit(), leader) << c.what; }
  }
  // COMBAT with its own feature is soft again.
  unit->SetCombatMode(AIBrain::kCombatCombat);
  *GetAIFeatureMaskSource() = kAIFeatureCombatFormationSoft;
  VehicleOf(neighbour)->SetPosition(Vector3(0, 0, -8));
  VehicleOf(unit)->SetPosition(Vector3(0, 0, -13));
  EXPECT_NEAR(unit->ComputeFormationPosition(1.0f, false).z, -13 + 3 * 0.66f, 1e-4f);
}

TEST_F(FormationTest, FollowedVehicleSpeedInTheLookAhead) {
  unit->SetCombatMode(AIBrain::kCombatSafe);  // follows the leader
  struct Case {
    float speed, counted;
  };
  // V = 5 m/s: speeds strictly between 1 and 5 count as 5.
  const Case cases[] = {{0, 0}, {1, 1}, {2.5f, 5}, {4.9f, 5}, {5, 5}, {12, 12}};
  for (const Case& c : cases) {
    VehicleOf(leader)->SetSpeed(Vector3(0, 0, c.speed));
    EXPECT_NEAR(unit->ComputeFormationPosition(2.0f, false).z, -10 + 2 * c.counted, 1e-4f) << c.speed;
  }
}

TEST_F(FormationTest, UnitWithoutAValidSlot) {
  test_support::RecordingFrameFunctions log;
  unit->SetValidSlot(false);
  VehicleOf(unit)->SetPosition(Vector3(0, 0, -1));
  // The soft place is the zero vector from the leader: 1 m from the unit, kept.
  const Vector3 p = unit->ComputeFormationPosition(1.0f, false);
  EXPECT_TRUE(log.AnyContains("Unit slot not found"));
  EXPECT_EQ(unit->GetFollowedUnit(), leader);
  EXPECT_NEAR(p.z, 0.0f, 1e-4f);
}

TEST_F(FormationTest, LinksToAGoneUnitReadNull) {
  // A unit of its own, held only by the test: the subgroup and the other units link to it.
  TestVehicle* v = Vehicle(type, Vector3(0, 0, -5), TEast);
  Ref<AIUnit> gone(new AIUnit(v));
  gone->SetSubgroup(&subgroup);
  gone->SetFormationCoordinate(Vector3(0, 0, -5));
  unit->SetSlotReference(gone);
  unit->ComputeFormationPosition(1.0f, false);
  ASSERT_EQ(unit->GetFollowedUnit(), gone.GetRef());
  EXPECT_EQ(gone->RefCounter(), 1);  // links do not hold the unit
  gone.Free();
  EXPECT_EQ(unit->GetSlotReference(), nullptr);
  EXPECT_EQ(unit->GetFollowedUnit(), nullptr);
  // The slot falls back on the leader.
  unit->ComputeFormationPosition(1.0f, false);
  EXPECT_EQ(unit->GetFollowedUnit(), leader);
}

}  // namespace

namespace {

TEST(HighCommandList, EntriesAndTheSelectionOfLivingGroups) {
  AIUnit commander;
  Ref<AIGroup> alpha(new AIGroup()), bravo(new AIGroup()), charlie(new AIGroup());
  for (AIGroup* g : {alpha.GetRef(), bravo.GetRef(), charlie.GetRef()}) {
    HighCommandEntry e;
    e.text = "group";
    e.group = g;
    commander.HighCommand().Add(e);
  }
  HighCommandEntry record;
  record.value = 2.5f;
  commander.SetHighCommandEntry(0, record);  // an empty text keeps the old one
  EXPECT_STREQ(commander.HighCommand()[0].text.CStr(), "group");
  EXPECT_EQ(commander.HighCommand()[0].value, 2.5f);
  record.text = "Alpha";
  commander.SetHighCommandEntry(0, record);
  EXPECT_STREQ(commander.HighCommand()[0].text.CStr(), "Alpha");
  commander.SetHighCommandEntry(3, record);  // outside: nothing

  commander.HighCommand()[0].selected = true;
  commander.HighCommand()[2].selected = true;
  charlie.Free();
  AutoArray<AIGroup*> selected;
  commander.CollectHighCommandSelection(selected);
  ASSERT_EQ(selected.Size(), 1);
  EXPECT_EQ(selected[0], alpha.GetRef());
}

}  // namespace

namespace {

TEST_F(FormationTest, FormationLeaderIsTheOwnLeaderOnlyWhileItStaysInTheSubgroup) {
  // No recorded leader: the subgroup's.
  EXPECT_EQ(unit->FormationLeader(), leader);
  unit->SetOwnFormationLeader(neighbour);
  EXPECT_EQ(unit->FormationLeader(), neighbour);
  // Itself as its own leader does not count.
  unit->SetOwnFormationLeader(unit);
  EXPECT_EQ(unit->FormationLeader(), leader);
  // A recorded leader that left the subgroup gives way to the subgroup's leader.
  AISubgroup other;
  unit->SetOwnFormationLeader(neighbour);
  neighbour->SetSubgroup(&other);
  EXPECT_EQ(unit->FormationLeader(), leader);
  neighbour->SetSubgroup(&subgroup);
  // A unit of no subgroup leads itself.
  unit->SetSubgroup(nullptr);
  EXPECT_EQ(unit->FormationLeader(), unit);
  unit->SetSubgroup(&subgroup);
}

}  // namespace
