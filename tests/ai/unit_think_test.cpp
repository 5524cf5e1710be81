/*
 * Drives a unit's periodic pass with a hand-set clock and checks when its due time moves, then
 * checks two value functions for the goggle threshold and the idle head sweep. The fixture places
 * one person with its unit in a centre's group. Tests set now and the due time, call Think through
 * the group or on the unit, and read the due time back as the sign that the pass ran.
 */
#include <gtest/gtest.h>

#include "ai/ai_unit.hpp"
#include "ai_fixture.hpp"
#include "soldier/person.hpp"

namespace {

using ai_test::AITest;

class UnitThinkTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    person = new Person();
    unit = new AIUnit(person.GetRef());
    person->SetBrain(unit.GetRef());
    group->AddUnit(unit.GetRef());
  }
  // The unit leaves its group while the members still hold both, before the base fixture is torn
  // down.
  void TearDown() override {
    group->RemoveUnit(unit.GetRef());
    AITest::TearDown();
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<Person> person;
  Ref<AIUnit> unit;
};

TEST_F(UnitThinkTest, ThePassIsDueEachWholeSecondPlusThePhaseAndRunsOnceBetweenDueTimes) {
  EXPECT_EQ(unit->GetExpensiveThinkTime(), now) << "due at creation";
  EXPECT_GE(unit->GetExpensiveThinkFrac(), 0);
  EXPECT_LE(unit->GetExpensiveThinkFrac(), 999);
  // A fixed phase replaces the one from creation, so the due times below are exact.
  unit->SetExpensiveThinkFrac(250);
  unit->SetExpensiveThinkTime(Time(0));
  struct Step {
    int32_t at;
    int32_t due;  // the due time after the step
  };
  // A pass at 2251 goes to the next whole second, 3000, plus 250. At 7600 it gives 8250, with no
  // catching up on missed seconds.
  const Step steps[] = {
      {1000, 2250},  // first step after creation runs the pass
      {1500, 2250}, {2000, 2250}, {2250, 2250},  // not later than the due time: nothing
      {2251, 3250},                               // runs once, next second plus the phase
      {2999, 3250},
      {7600, 8250},  // a late step runs it once and moves to the next whole second
      {7700, 8250},
  };
  for (const Step& s : steps) {
    now = Time(s.at);
    group->Think(0.007f, s.at);
    EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(s.due)) << "step at " << s.at;
  }
}

TEST_F(UnitThinkTest, RemoteDeadOrUnplacedUnitsDoNothing) {
  // Due at 0 with the clock at 5000, the pass is overdue, so an unchanged due time means it was
  // held back.
  unit->SetExpensiveThinkTime(Time(0));
  now = Time(5000);
  person->SetLocal(false);
  EXPECT_FALSE(unit->Think(0));
  EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(0)) << "remote";
  person->SetLocal(true);
  AISubgroup* subgroup = unit->GetSubgroup();
  unit->SetSubgroup(nullptr);
  EXPECT_FALSE(unit->Think(0));
  EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(0)) << "no subgroup";
  unit->SetSubgroup(subgroup);
  EXPECT_FALSE(unit->Think(0));
  // Think returns false here too; only the due time shows that the pass ran.
  EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(6000 + unit->GetExpensiveThinkFrac()));
}

TEST(UnitThinkValues, GoggleThresholdsRiseWithTheUnitNumberWithinTheirBounds) {
  struct Case {
    int id;
    float general;
    float threshold;
  };
  // The cases fit 0.5 - 0.2 * general + 0.02 * id; for id 30 that gives 1.1, held to 0.7.
  const Case cases[] = {
      {1, 0.5f, 0.42f}, {2, 0.5f, 0.44f}, {10, 0.5f, 0.6f},
      {1, 1.0f, 0.32f}, {0, 1.0f, 0.3f},  {30, 0.0f, 0.7f},
  };
  for (const Case& c : cases) EXPECT_NEAR(NVGogglesThreshold(c.id, c.general), c.threshold, 1e-5f) << c.id;
}

TEST(UnitThinkValues, IdleHeadSweepFollowsTheSeedsPhaseOverTwentySeconds) {
  EXPECT_NEAR(IdleHeadSweepSide(0, 0), 1.5f, 1e-4f);
  // 16 & 15 is 0, so this is seed 0 at half the period, on the opposite side.
  EXPECT_NEAR(IdleHeadSweepSide(16, 10000), -1.5f, 1e-4f);  // only the low four bits count
  EXPECT_NEAR(IdleHeadSweepSide(0, 19999), 1.5f, 1e-3f);
  EXPECT_NEAR(IdleHeadSweepSide(0, 20000), 1.5f, 1e-4f);
  EXPECT_NEAR(IdleHeadSweepSide(15, 0), 1.5f, 1e-4f);
  EXPECT_NEAR(IdleHeadSweepSide(15, 19999), 7.5f, 1e-3f);
}

}  // namespace
