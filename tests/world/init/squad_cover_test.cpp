// A squad leader of the sample mission sent in a FAST COVER move to a low wall by the squad's
// start, with fire coming from beyond the wall: the cover search finds him a cover
// behind the wall by his own cover check, he walks into it and his unit holds him in cover;
// sent on to open ground, he is out of that cover again.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/cover_mission.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SquadCover : public DedicatedFramesWithMoves {};

// A low wall (0.6 m high, 0.4 m thick, 6 m long) placed by the mission 6 m south-east of the
// squad leader's start, turned 90 degrees: its long side runs north-south.
const Vector3 kCoverTestWall(1526.0f, 0.0f, 2196.0f);

bool AddTheLowWall(std::string& mission) { return AddCoverObjectWithoutEastPatrol(mission, "SampleLowWall", "1526,12,2196", 90); }

TEST_F(SquadCover, ALeaderUnderFireSentToTheLowWallTakesCoverBehindItAndLeavesItForOpenGround) {
  // Fire from the east beyond the wall puts him in danger; he is sent 1.5 m west of the wall.
  CoverTestLeader squad;
  ASSERT_NO_FATAL_FAILURE(StartCoverTestLeader(*world_, AddTheLowWall, Vector3(1600.0f, 0.0f, 2196.0f), squad));
  AISubgroup* subgroup = squad.subgroup;
  AIUnit* leader = squad.leader;
  Man* man = squad.man;
  const Vector3 wanted = kCoverTestWall + Vector3(-1.5f, 0.0f, 0.0f);
  subgroup->ReceiveCommand(CoverMoveOrder(wanted, CMoveFastCover));

  SoldierAIServices& services = GSoldierAI();
  const CoverVars* found = nullptr;
  int frames = 0;
  for (; frames < 1200 && !(man->coverState == CoverStateInCover && services.CoverReached(*leader)); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    if (!found) found = services.BrainCover(*leader);
  }
  ASSERT_NE(found, nullptr) << "the cover search found nothing by the wall";
  ASSERT_LT(frames, 1200) << "he stands " << CoverFlatLength(man->Position() - found->point) << " m from the cover, cover state "
                          << man->coverState;
  // The cover he stands in is the wall's: a low edge on its west side, within 3 m of its
  // middle, its frame looking at the wall; the wall stands between him and the fire.
  EXPECT_EQ(man->cover.type, CoverEdgeLow);
  EXPECT_LT(man->cover.point.x, kCoverTestWall.x - 0.2f);
  EXPECT_GT(man->cover.point.x, kCoverTestWall.x - 3.0f);
  EXPECT_LT(std::fabs(man->cover.point.z - kCoverTestWall.z), 3.0f);
  EXPECT_GT(man->cover.transform.Direction().x, 0.5f);
  // He stands inside its free space, behind the wall's line.
  Matrix4P inverse;
  inverse.SetInvertRotation(man->cover.transform);
  const Vector3 local = inverse.TransformPoint(man->Position());
  EXPECT_GT(local.x, -man->cover.freeLeft);
  EXPECT_LT(local.x, man->cover.freeRight);
  EXPECT_GT(local.z, -man->cover.freeBack);
  EXPECT_LT(local.z, 0.0f);
  EXPECT_LT(man->Position().x, kCoverTestWall.x - 0.2f);
  // Held in cover: nothing is left of the way for him to go.
  EXPECT_FLOAT_EQ(man->GetCoverValue(), 1.0f);

  // Sent on to open ground 30 m north: he leaves the cover and walks on.
  const Vector3 inCover = man->Position();
  subgroup->ReceiveCommand(CoverMoveOrder(inCover + Vector3(0.0f, 0.0f, 30.0f), CMoveFast));
  for (frames = 0; frames < 600 && CoverFlatLength(man->Position() - inCover) < 5.0f; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  EXPECT_LT(frames, 600) << "he stayed in the cover, cover state " << man->coverState;
  EXPECT_NE(man->coverState, CoverStateInCover);
  EXPECT_FALSE(services.CoverReached(*leader));
  EXPECT_EQ(services.BrainCover(*leader), nullptr);
}

}  // namespace
}  // namespace world_init_test
