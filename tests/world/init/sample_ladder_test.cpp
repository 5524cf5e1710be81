// A soldier of the sample mission on the sample island takes the ladder of the island's watch
// house at its foot: he climbs it at a metre a second up the line between its memory points (top
// first in the building's class), asks for the move off its top once there, leaves the ladder as
// that move takes over and steps off onto the roof, where he stands; his place in the squad lies
// off the roof, and he goes back down the ladder for it. A squad leader whose planned path leads
// up that ladder takes it from his path by himself, and sent back to the ground climbs down.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/sound_system.hpp"
#include "core/containers/auto_array.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/cover_mission.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The island's watch house (the island's object list places it at (1246, 836) turned 70°).
const float kHouseX = 1246.0f, kHouseZ = 836.0f;

class SampleLadder : public SampleIslandFrames {
protected:
  // The watch house and its ladder's two ends.
  void FindTheWatchHouseLadder(const Man* man, Object*& house, Vector3& top, Vector3& bottom) {
    const float ground = GLandscapeSurface().SurfaceY(kHouseX, kHouseZ, nullptr, nullptr);
    AutoArray<Object*> near;
    GLandscapeSurface().ObjectsAlongSegment(near, Vector3(kHouseX, ground - 5.0f, kHouseZ),
                                            Vector3(kHouseX, ground + 20.0f, kHouseZ), 6.0f, man);
    house = nullptr;
    for (int i = 0; i < near.Size() && !house; i++) {
      if (near[i] && near[i]->GetLadderEnds(0, top, bottom)) house = near[i];
    }
    ASSERT_NE(house, nullptr) << "no building with a ladder at the watch house";
  }

  // From the roof the soldier takes the ladder down and leaves it at its foot, on the ground:
  // he never falls (no frame off the ladder drops him faster than a walk down a step), takes no
  // damage, and stays on the ground after.
  void ExpectDownTheLadder(Man* man, Object* house, const Vector3& top, const Vector3& bottom) {
    const float damage = man->GetTotalDamage();
    bool down = false, off = false;
    float fastestDrop = 0.0f;
    float lastY = man->Position().y;
    bool wasOnLadder = man->ladderIndex >= 0;
    for (int i = 0; i < 400 && !off; i++) {
      bool draw = false, uiDraw = false;
      world_->Simulate(0.1f, draw, uiDraw);
      const bool onLadder = man->ladderIndex >= 0;
      if (onLadder) {
        EXPECT_EQ(man->ladderBuilding.GetLink(), house);
        EXPECT_EQ(man->ladderDirection, -1) << "he climbs down";
        down = true;
      } else if (!wasOnLadder) {
        fastestDrop = std::fmax(fastestDrop, (lastY - man->Position().y) / 0.1f);
      }
      if (!onLadder && down) off = true;
      ASSERT_GT(man->Position().y, bottom.y - 0.5f) << "under the ground at frame " << i;
      lastY = man->Position().y;
      wasOnLadder = onLadder;
    }
    EXPECT_LT(fastestDrop, 2.0f) << "he fell";
    ASSERT_TRUE(down) << "he never took the ladder down; he stands " << man->Position().y - bottom.y
                      << " m over its foot, " << (man->Position() - top).SizeXZ() << " m from its top";
    ASSERT_TRUE(off) << "still on the ladder at " << man->ladderPosition;
    EXPECT_LT((man->Position() - bottom).SizeXZ(), 1.0f) << "he left the ladder at its foot";
    const float ground = GLandscapeSurface().SurfaceY(man->Position().x, man->Position().z, nullptr, nullptr);
    EXPECT_NEAR(man->Position().y, ground, 0.3f);
    // He goes on from there on the ground, and does not climb back.
    for (int i = 0; i < 30; i++) {
      bool draw = false, uiDraw = false;
      world_->Simulate(0.1f, draw, uiDraw);
      ASSERT_LT(man->ladderIndex, 0) << "he took the ladder again at frame " << i;
      const Vector3 at = man->Position();
      EXPECT_NEAR(at.y, GLandscapeSurface().SurfaceY(at.x, at.z, nullptr, nullptr), 0.3f) << "frame " << i;
    }
    EXPECT_LE(man->GetTotalDamage(), damage + 1e-4f) << "hurt on the way down";
  }
};

TEST_F(SampleLadder, ASoldierClimbsTheWatchHousesLadderToItsTopStepsOffOntoTheRoofAndGoesBackDownForHisPlace) {
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland());
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  auto* man = dynamic_cast<Man*>(squad->GetUnit(2) ? squad->GetUnit(2)->GetPerson() : nullptr);
  ASSERT_NE(man, nullptr);
  Object* house = nullptr;
  Vector3 top, bottom;
  ASSERT_NO_FATAL_FAILURE(FindTheWatchHouseLadder(man, house, top, bottom));
  // Top first: the first memory point is the upper end.
  const float length = (top - bottom).Size();
  ASSERT_GT(top.y - bottom.y, 3.0f);

  man->StartLadder(house, 0, false);
  ASSERT_EQ(man->ladderIndex, 0);
  const MovesTypeMan* graph = man->GetManType()->GetMovesType();
  auto isMove = [&](int move, const char* name) { return move >= 0 && std::string(graph->GetMoveName(move)) == name; };
  float highest = man->Position().y;
  bool offTop = false;
  int frames = 0, atTop = -1;
  for (; frames < 300 && man->ladderIndex >= 0; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    if (isMove(man->Moves().GetWantedMove().id, "SdrLadderOffTop") || isMove(man->GetCurrentMove(), "SdrLadderOffTop")) {
      offTop = true;
    }
    if (man->ladderIndex < 0) break;
    highest = std::fmax(highest, man->Position().y);
    if (atTop < 0 && man->ladderPosition >= 1.0f) atTop = frames;
  }
  // He leaves the ladder once the move off its top takes over: that move is no ladder move.
  ASSERT_LT(frames, 300) << "still on the ladder at " << man->ladderPosition << " in "
                         << graph->GetMoveName(man->GetCurrentMove());
  EXPECT_TRUE(offTop);
  EXPECT_NEAR(highest, top.y, 0.05f);
  // A metre a second after the move onto it.
  ASSERT_GE(atTop, 0);
  EXPECT_GE(atTop + 1, static_cast<int>(length * 10.0f) - 1);
  EXPECT_LE(atTop, static_cast<int>(length * 10.0f) + 40);

  // Off the ladder he steps back onto the roof (5.4 m square about the house's centre), further
  // in than the ladder's top end, and stands on it while the step plays out.
  const Matrix4P toHouse = house->GetInvTransformInState(house->RenderVisualState());
  const Vector3 topInHouse = toHouse.TransformPoint(top);
  bool stepped = false;
  for (int i = 0; i < 30; i++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    ASSERT_LT(man->ladderIndex, 0);
    ASSERT_GT(man->Position().y, top.y - 0.3f) << "fell off at frame " << i << ", move "
                                                 << graph->GetMoveName(man->GetCurrentMove());
    if (!isMove(man->GetCurrentMove(), "SdrLadderOffTop") || man->MovesBlend().finished) stepped = true;
    if (stepped) break;
  }
  EXPECT_TRUE(stepped) << "the step off the ladder never ended";
  const Vector3 onRoof = toHouse.TransformPoint(man->Position());
  EXPECT_NEAR(man->Position().y, top.y, 0.3f);
  EXPECT_LT(std::fabs(onRoof.x), 2.6f);
  EXPECT_LT(std::fabs(onRoof.z), 2.6f);
  EXPECT_LT(std::fabs(onRoof.x), std::fabs(topInHouse.x) - 0.3f) << "he stepped off the ladder onto the roof";

  // His place in the squad lies far off the roof: he goes back down the ladder (the house's way
  // to the ground), not over the roof's edge, and leaves it at its foot.
  ASSERT_NO_FATAL_FAILURE(ExpectDownTheLadder(man, house, top, bottom));
}

// The squad's leader, sent onto the watch house's roof along a path that leads from the ground
// to the ladder's foot, up the ladder and onto the roof, walks to the ladder and takes it from
// his path: his control starts the climb, and he climbs to the roof. Sent back to the ground,
// he climbs down.
TEST_F(SampleLadder, ALeaderWhosePathGoesUpTheWatchHousesLadderTakesTheLadderFromHisPathAndClimbsOntoTheRoofAndDown) {
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland());
  AISubgroup* subgroup = world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup();
  AIUnit* leader = subgroup->GetLeader();
  ASSERT_NE(leader, nullptr);
  auto* man = dynamic_cast<Man*>(leader->GetPerson());
  ASSERT_NE(man, nullptr);
  Object* house = nullptr;
  Vector3 top, bottom;
  ASSERT_NO_FATAL_FAILURE(FindTheWatchHouseLadder(man, house, top, bottom));
  ASSERT_GT(top.y - bottom.y, 3.0f);

  // He stands 4 m out from the ladder's foot, away from the house; he is sent onto the roof, a
  // metre in from the ladder's top.
  Vector3 out = bottom - house->Position();
  out.y = 0.0f;
  out.Normalize();
  Vector3 start = bottom + out * 4.0f;
  start.y = GLandscapeSurface().SurfaceY(start.x, start.z, nullptr, nullptr);
  man->SetPosition(start);
  const Vector3 roof = top - out;
  OrderMoveAndAwaitPlan(*world_, *subgroup, *leader, roof);
  // His planned path: to the ladder's foot, up the ladder, onto the roof.
  man->SetPosition(start);
  Path& path = leader->GetPath();
  path.Clear();
  path.Add(start, 0.0f);
  path.Add(bottom, 4.0f);
  path.Add(top, 4.0f + (top - bottom).Size());
  path.Add(roof, 6.0f + (top - bottom).Size());
  path.SetSearchTime(now);
  leader->SetPlannedPosition(roof);
  leader->SetHasPath(true);
  ASSERT_TRUE(leader->HasPathTo(roof));

  int frames = 0;
  for (; frames < 300 && man->ladderIndex < 0; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  ASSERT_LT(frames, 300) << "he never took the ladder; he stands " << (man->Position() - bottom).Size()
                         << " m from its foot";
  EXPECT_EQ(man->ladderIndex, 0);
  EXPECT_EQ(man->ladderBuilding.GetLink(), house);
  EXPECT_LT((man->Position() - bottom).SizeXZ(), 2.0f) << "he took it at its foot";
  // Up the ladder and off it at the top, onto the roof.
  for (frames = 0; frames < 300 && man->ladderIndex >= 0; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  ASSERT_LT(frames, 300) << "still on the ladder at " << man->ladderPosition;
  // He steps off it onto the roof and stands there while the step plays out (where his squad's
  // orders send him next is no concern here).
  const MovesTypeMan* graph = man->GetManType()->GetMovesType();
  bool stepped = false;
  for (int i = 0; i < 30 && !stepped; i++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    ASSERT_LT(man->ladderIndex, 0) << "he took the ladder again";
    ASSERT_GT(man->Position().y, top.y - 0.3f) << "fell off at frame " << i;
    const int current = man->GetCurrentMove();
    stepped = current < 0 || std::string(graph->GetMoveName(current)) != "SdrLadderOffTop" || man->MovesBlend().finished;
  }
  EXPECT_TRUE(stepped) << "the step off the ladder never ended";
  EXPECT_NEAR(man->Position().y, top.y, 0.3f) << "he stands on the roof";

  // Sent back to where he started, on the ground, he goes down the ladder.
  subgroup->ReceiveCommand(CoverMoveOrder(start));
  ASSERT_NO_FATAL_FAILURE(ExpectDownTheLadder(man, house, top, bottom));
}

}  // namespace
}  // namespace world_init_test
