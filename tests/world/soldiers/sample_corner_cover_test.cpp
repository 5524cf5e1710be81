// A squad leader of the sample mission sent in a FAST COVER move to the corner of a sample
// house by the squad's start, with fire coming from beyond the house: the cover search finds
// him a corner of the house by his own cover check (a house wall is too high for an edge, so
// only a corner hides him there), he walks into it and his unit holds him in cover.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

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

class SampleCornerCover : public DedicatedFramesWithMoves {};

// The sample house (walls 8 m along x, 6 m along z, 4 m high) placed by the mission 25 m east of
// the squad leader's start; its north-west corner stands at x 1541, z 2213.
const Vector3 kCornerTestHouse(1545.0f, 0.0f, 2210.0f);

bool AddTheHouse(std::string& mission) { return AddCoverObjectWithoutEastPatrol(mission, "SampleHouse", "1545,12,2210", 0); }

TEST_F(SampleCornerCover, ALeaderUnderFireSentToAHouseTakesCoverAtItsCorner) {
  // Fire from the east-south-east beyond the house; he is sent just west of its north-west
  // corner.
  CoverTestLeader squad;
  ASSERT_NO_FATAL_FAILURE(StartCoverTestLeader(*world_, AddTheHouse, Vector3(1640.0f, 0.0f, 2180.0f), squad));
  AISubgroup* subgroup = squad.subgroup;
  AIUnit* leader = squad.leader;
  Man* man = squad.man;
  const Vector3 corner = kCornerTestHouse + Vector3(-4.0f, 0.0f, 3.0f);
  subgroup->ReceiveCommand(CoverMoveOrder(corner + Vector3(-1.5f, 0.0f, 0.5f), CMoveFastCover));

  SoldierAIServices& services = GSoldierAI();
  const CoverVars* found = nullptr;
  int frames = 0;
  for (; frames < 1200 && !(man->coverState == CoverStateInCover && services.CoverReached(*leader)); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    if (!found) found = services.BrainCover(*leader);
  }
  ASSERT_NE(found, nullptr) << "the cover search found nothing by the house";
  ASSERT_LT(frames, 1200) << "he stands " << CoverFlatLength(man->Position() - found->point) << " m from the cover, cover state "
                          << man->coverState << " at " << man->Position().x << ", " << man->Position().z << "; the cover "
                          << found->type << " at " << found->point.x << ", " << found->point.z;
  // A high corner (the wall is 4 m high: the point 1.6 m above the ground) west of the house,
  // within 3 m of the north-west corner, its frame looking east past the house.
  const int type = man->cover.type;
  std::printf("cover %d at %.2f %.2f %.2f dir %.2f %.2f free %.2f %.2f %.2f; he at %.2f %.2f after %d frames\n", type,
              man->cover.point.x, man->cover.point.y, man->cover.point.z, man->cover.transform.Direction().x,
              man->cover.transform.Direction().z, man->cover.freeLeft, man->cover.freeRight, man->cover.freeBack,
              man->Position().x, man->Position().z, frames);
  EXPECT_EQ(type, CoverLeftCornerHigh);
  EXPECT_LT(man->cover.point.x, kCornerTestHouse.x - 4.0f);
  EXPECT_LT(CoverFlatLength(man->cover.point - corner), 3.0f) << man->cover.point.x << ", " << man->cover.point.z;
  EXPECT_NEAR(man->cover.point.y - man->cover.transform.Position().y, 1.6f, 1e-3f);
  EXPECT_GT(man->cover.transform.Direction().x, 0.3f);
  // He stands inside its free space, held in cover.
  Matrix4P inverse;
  inverse.SetInvertRotation(man->cover.transform);
  const Vector3 local = inverse.TransformPoint(man->Position());
  EXPECT_GT(local.x, -man->cover.freeLeft);
  EXPECT_LT(local.x, man->cover.freeRight);
  EXPECT_GT(local.z, -man->cover.freeBack);
  EXPECT_LT(local.z, 0.0f);
  EXPECT_FLOAT_EQ(man->GetCoverValue(), 1.0f);
}

}  // namespace
}  // namespace world_init_test
