// The sample squad's leader walks the path his planner plans to the first waypoint.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class PlannedPath : public DedicatedFramesWithMoves {};

float FlatDistance(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// The east soldier waits far off: on his post by the route he would fight the squad, which walks
// there as its waypoint's behaviour has it.
bool KeepTheEastSoldierOffTheRoute(std::string& mission) {
  const std::string from = "position[]={1900,15,2600};";
  const size_t at = mission.find(from);
  if (at == std::string::npos) return false;
  mission.replace(at, from.size(), "position[]={300,12,700};");
  return true;
}

TEST_F(PlannedPath, TheLeaderWalksThePathHisPlannerPlansToTheWaypoint) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland", KeepTheEastSoldierOffTheRoute));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 2);
  squad->SetLocksWP(1);
  const Vector3 waypoint = squad->GetWaypoint(1).position;
  AIUnit* leader = squad->GetMainSubgroup()->GetLeader();
  ASSERT_NE(leader, nullptr);
  Ref<AIUnit> holdLeader(leader);  // read after the frames, whatever becomes of him
  Entity* lead = leader->GetPerson();

  // Where the landscape's grid ends, the squad walks squares that all read the grid's edge
  // (the off-grid geography): open ground, so the plan is the straight way there.
  world_->CreateMainDisplay();
  int frames = 0, planned = 0;
  float farthest = 0.0f;
  for (; frames < 3000 && FlatDistance(waypoint - lead->Position()) > 1.0f; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    ASSERT_TRUE(leader->IsAlive()) << "the leader was killed " << FlatDistance(waypoint - lead->Position()) << " m short";
    const Path& path = leader->GetPath();
    if (path.Size() < 2) continue;
    planned++;
    // His path ends at the waypoint, and he keeps to it.
    EXPECT_LT(FlatDistance(path.EndPosition() - waypoint), 1.0f);
    const int k = path.FindNextIndex(lead->Position());
    farthest = std::max(farthest, std::sqrt(path.DistanceToSegment2(k - 1, lead->Position())));
  }
  ASSERT_LT(frames, 3000) << "the leader stopped " << FlatDistance(waypoint - lead->Position()) << " m short";
  EXPECT_GT(planned, frames / 2);
  EXPECT_LT(farthest, 3.0f);
  EXPECT_GE(leader->GetPlanner().GetPlanSize(), 2);
  EXPECT_FALSE(leader->IsNoPath());
}

}  // namespace
}  // namespace world_init_test
