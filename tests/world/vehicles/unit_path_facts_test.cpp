// What the world's unit services tell a vehicle's pilot of its driver's planned path: the
// brain's path points, how old the path is, how far the vehicle is from it and whether it
// has driven past its end, and whether the unit plans a path it does not end itself.

#include <gtest/gtest.h>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

TEST_F(WorldTest, TheUnitServicesTellThePilotItsBrainsPath) {
  Ref<Person> driver(new Person());
  Ref<AIUnit> unit(new AIUnit(driver.GetRef()));
  driver->SetBrain(unit.GetRef());
  // No path planned: nothing to fly.
  AIPathInfo none = GSoldierAI().GetPath(*unit);
  EXPECT_EQ(none.points, 0);
  EXPECT_EQ(none.positions.Size(), 0);

  // An L-shaped path (0,0) -> (0,100) -> (100,100), planned 5 s ago.
  now = Time(20000);
  unit->GetPath().Add(Vector3(0.0f, 0.0f, 0.0f), 0.0f);
  unit->GetPath().Add(Vector3(0.0f, 0.0f, 100.0f), 10.0f);
  unit->GetPath().Add(Vector3(100.0f, 0.0f, 100.0f), 20.0f);
  unit->GetPath().SetSearchTime(Time(15000));
  struct Case {
    Vector3 at;
    float nearest;
    bool pastEnd;
  };
  const Case cases[] = {
      {Vector3(-30.0f, 200.0f, 50.0f), 30.0f, false},  // beside the first leg; height does not count
      {Vector3(50.0f, 0.0f, 140.0f), 40.0f, false},    // beside the second leg
      {Vector3(0.0f, 0.0f, -20.0f), 20.0f, false},     // before the start
      {Vector3(130.0f, 0.0f, 100.0f), 30.0f, true},    // past the end, on the line
      {Vector3(103.0f, 0.0f, 96.0f), 5.0f, true},      // past the end, off the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.z);
    driver->SetPosition(c.at);
    const AIPathInfo path = GSoldierAI().GetPath(*unit);
    EXPECT_EQ(path.points, 3);
    ASSERT_EQ(path.positions.Size(), 3);
    EXPECT_EQ(path.positions[1], Vector3(0.0f, 0.0f, 100.0f));
    EXPECT_EQ(path.end, Vector3(100.0f, 0.0f, 100.0f));
    EXPECT_TRUE(path.reachable);
    EXPECT_FLOAT_EQ(path.age, 5.0f);
    EXPECT_NEAR(path.nearestDistance, c.nearest, 1e-3f);
    EXPECT_EQ(path.pastEnd, c.pastEnd);
    EXPECT_TRUE(path.nodes.Empty());
    EXPECT_EQ(path.nodeIndex, -1);
  }

  // Who plans the path: LEADER DIRECT and FORMATION PLANNED do not end it themselves.
  const struct {
    int mode;
    bool directOrFormation;
  } modes[] = {{PMLeaderPlanned, false}, {PMLeaderDirect, true}, {PMFormationPlanned, true}, {PMDoNotPlan, false}};
  for (const auto& m : modes) {
    unit->SetPlanningMode(m.mode);
    EXPECT_EQ(GSoldierAI().GetPath(*unit).directOrFormation, m.directOrFormation) << m.mode;
  }
  driver->SetBrain(nullptr);
}

}  // namespace
}  // namespace world_test
