// A SCRIPTED waypoint in the world: the waypoint's script goes into the world's script list and
// the group goes on once the script has finished.

#include <gtest/gtest.h>

#include "mission/arcade_template.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/world.hpp"

namespace {

class WaypointScriptWorldTest : public world_test::WorldTest {};

TEST_F(WaypointScriptWorldTest, TheWorldTakesAScriptedWaypointsScriptAndTheGroupGoesOnOnceItEnds) {
  Ref<AIGroup> group(new AIGroup());
  ArcadeGroupInfo info;
  ArcadeWaypointInfo scripted;
  scripted.type = ACSCRIPTED;
  scripted.position = Vector3(10, 0, 10);
  scripted.script = "waypointMissing.sqs 1";
  info.waypoints.Add(scripted);
  const int before = world_->ScriptCount();
  group->CreateWaypointsFromTemplate(info, false, false);
  for (int i = 0; i < 8 && group->GetMissionFSM()->GetState() != GMSScripted; i++) group->UpdateMission();
  ASSERT_EQ(group->GetMissionFSM()->GetState(), GMSScripted);
  EXPECT_EQ(world_->ScriptCount(), before + 1) << "the script waits in the world's list";
  // A script whose file is not there has nothing to run: the group goes on.
  EXPECT_FALSE(group->IsWaypointScriptRunning());
  group->UpdateMission();
  EXPECT_EQ(group->GetMissionFSM()->GetState(), GMSSync);
  ClearMissionTables();
}

}  // namespace
