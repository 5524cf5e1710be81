// The sample squad's leader walks the path his planner plans to the first waypoint.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "config/main/main_config.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"
#include "terrain/landscape.hpp"

namespace world_init_test {
namespace {

class PlannedPath : public DedicatedFramesWithMoves {};

float FlatDistance(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

TEST_F(PlannedPath, TheLeaderWalksThePathHisPlannerPlansToTheWaypoint) {
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  ArcadeTemplate mission;
  MissionFileSections sections;
  sections.mission = &mission;
  ASSERT_EQ(LoadMissionFile((std::string(SIM_CONTENT_SOURCE_DIR) + "/mpmissions/sample.SampleIsland/mission.sqm").c_str(), sections, true), LSOK);
  ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_GE(squad->WaypointCount(), 2);
  squad->SetLocksWP(1);
  const Vector3 waypoint = squad->GetWaypoint(1).position;
  AIUnit* leader = squad->GetMainSubgroup()->GetLeader();
  ASSERT_NE(leader, nullptr);
  Entity* lead = leader->GetPerson();

  // Where the landscape's grid ends, the squad walks squares that all read the grid's edge
  // (the off-grid geography): open ground, so the plan is the straight way there.
  world_->CreateMainDisplay();
  int frames = 0, planned = 0;
  float farthest = 0.0f;
  for (; frames < 3000 && FlatDistance(waypoint - lead->Position()) > 1.0f; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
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
