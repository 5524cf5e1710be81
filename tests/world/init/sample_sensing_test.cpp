// What a group of the sample mission sees at its start: the east patrol faces north, and the
// west squad's soldiers stand some 550 m to its south-west, behind it. The patrol knows none of
// them in its first second: a soldier is found by looking his way (or hearing him), not wherever
// he stands, as only a night-vision marker is.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SampleSensing : public DedicatedFramesWithMoves {};

// The nearest distance between the soldiers of two groups.
float NearestBetween(const AIGroup& a, const AIGroup& b) {
  float nearest = 1e10f;
  for (int i = 0; i < a.UnitSlotCount(); i++) {
    const AIBrain* u = a.GetUnit(i);
    if (!u || !u->GetPerson()) continue;
    for (int j = 0; j < b.UnitSlotCount(); j++) {
      const AIBrain* v = b.GetUnit(j);
      if (!v || !v->GetPerson()) continue;
      nearest = std::min(nearest, (u->GetPerson()->Position() - v->GetPerson()->Position()).Size());
    }
  }
  return nearest;
}

// How many soldiers of `other` the group `group` knows of.
int KnownOf(const AIGroup& group, const AIGroup& other) {
  int known = 0;
  for (int j = 0; j < other.UnitSlotCount(); j++) {
    const AIBrain* v = other.GetUnit(j);
    if (!v || !v->GetPerson()) continue;
    const TargetNormal* target = group.GetTargets().Find(v->GetPerson());
    if (target && target->isKnown) known++;
  }
  return known;
}

TEST_F(SampleSensing, APatrolKnowsNoneOfTheSoldiersFarBehindItInTheFirstSecond) {
  ASSERT_NO_FATAL_FAILURE(ReadConfig());
  ASSERT_NO_FATAL_FAILURE(StartSampleMission(*world_));
  world_->CreateMainDisplay();
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  AIGroup* patrol = world_->GetCenter(World::kSideEast)->GetGroup(0);
  ASSERT_TRUE(squad && patrol && patrol->GetLeader() && patrol->GetLeader()->GetPerson());
  ASSERT_GT(NearestBetween(*squad, *patrol), 500.0f);
  // The patrol's leader looks north; the squad lies well behind his shoulder.
  const Entity* leader = patrol->GetLeader()->GetPerson();
  const Vector3 toSquad = squad->GetUnit(0)->GetPerson()->Position() - leader->Position();
  const Vector3 facing = leader->Orientation().Direction();
  ASSERT_LT(facing.x * toSquad.x + facing.z * toSquad.z, 0.0f);

  // Twenty frames of 0.05 s: every soldier has looked round more than once.
  for (int frame = 0; frame < 20; frame++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.05f, draw, uiDraw);
    ASSERT_EQ(KnownOf(*patrol, *squad), 0) << "frame " << frame;
  }
}

}  // namespace
}  // namespace world_init_test
