// A soldier on the sample island by the squad's start walks on the island's ledge and into its
// low wall: on the ledge's top he walks on its roadway (its geometry does not push him off it)
// until he steps off its edge and falls to the ground below; the wall, too high to step onto,
// stops his walk in front of it. Near the camera a soldier walking on the ground leaves
// footprints there; one walking on the ledge's top leaves none.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "render/scene.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/particles/smoke.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// Where the island's object list places them (the ledge unturned, the wall turned 80°).
const float kLedgeX = 1514.0f, kLedgeZ = 2184.0f;
const float kWallX = 1530.0f, kWallZ = 2186.0f;

class SampleLedge : public DedicatedFramesWithMoves {
protected:
  void TearDown() override {
    for (Ref<Soldier>& s : placed_) {
      if (!s) continue;
      s->SetBrain(nullptr);
      world_->RemoveVehicle(s.GetRef());
      s.Free();
    }
    DedicatedFramesWithMoves::TearDown();
    GFileBankList().RemoveBanksByPrefix("island");
  }
  // The sample configuration, the island with its objects and the sample mission on it; the
  // squad's first soldier gives the soldier type.
  void LoadIsland() {
    ASSERT_NO_FATAL_FAILURE(StartSampleMissionOnIsland(*world_));
    AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
    auto* man = dynamic_cast<Man*>(squad->GetUnit(0) ? squad->GetUnit(0)->GetPerson() : nullptr);
    ASSERT_NE(man, nullptr);
    type_ = const_cast<ManType*>(man->GetManType());
  }
  // The island's object with a model at (x, z).
  Object* ObjectAt(float x, float z) {
    const float ground = GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr);
    AutoArray<Object*> near;
    GLandscapeSurface().ObjectsAlongSegment(near, Vector3(x, ground - 2.0f, z), Vector3(x, ground + 5.0f, z), 0.5f,
                                            nullptr);
    for (int i = 0; i < near.Size(); i++) {
      Object* o = near[i];
      if (o && o->GetShape() && (o->Position() - Vector3(x, o->Position().y, z)).SizeXZ() < 0.1f) return o;
    }
    return nullptr;
  }
  // A soldier of his own at the position, facing the direction, walking: without a brain nothing
  // steers him (an AI soldier without a way to go would stand or lie down where he is).
  Soldier* PlaceWalking(const Vector3& at, const Vector3& direction) {
    Ref<Soldier> s(new Soldier(type_, 0));
    Matrix3 facing;
    facing.SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
    s->SetTransform(Matrix4P(facing, at));
    world_->AddVehicle(s.GetRef());
    s->SwitchMove(RStringCT("SdrWalkF"));
    placed_[count_] = s;
    return placed_[count_++].GetRef();
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) world_->SimulateEntities(0.1f);
  }
  // The footprints in this machine's world.
  std::vector<Slop*> Footprints() {
    std::vector<Slop*> marks;
    const RefArray<Entity>& transients = world_->GetTransients();
    for (int i = 0; i < transients.Size(); i++) {
      Slop* mark = DynCast<Slop>(transients[i].GetRef());
      if (mark && !mark->IsDeleted() && mark->GetEntityType() && mark->GetEntityType()->GetName() == "#slop") {
        marks.push_back(mark);
      }
    }
    return marks;
  }

  ManType* type_ = nullptr;
  Ref<Soldier> placed_[2];
  int count_ = 0;
};

TEST_F(SampleLedge, OnTheLedgeHeWalksOnItsTopAndOffItsEdgeAndTheLowWallStopsHim) {
  ASSERT_NO_FATAL_FAILURE(LoadIsland());
  Object* ledge = ObjectAt(kLedgeX, kLedgeZ);
  Object* wall = ObjectAt(kWallX, kWallZ);
  ASSERT_NE(ledge, nullptr);
  ASSERT_NE(wall, nullptr);
  const float ground = GLandscapeSurface().SurfaceY(kLedgeX, kLedgeZ + 4.0f, nullptr, nullptr);
  const float top = GLandscapeSurface().RoadSurfaceY(Vector3(kLedgeX, ground + 2.0f, kLedgeZ), nullptr, nullptr);
  ASSERT_GT(top, ground + 0.8f) << "the ledge's top is a roadway";
  // Their roadways as the soldier's collision test asks for them: the ledge's top over a point
  // on its side half a metre under it; the wall's top 0.3 m over the middle of its face; none
  // far under a top.
  EXPECT_NEAR(GLandscapeSurface().ObjectRoadwayOver(ledge, Vector3(kLedgeX, top - 0.5f, kLedgeZ + 1.49f)), 0.5f, 0.02f);
  EXPECT_EQ(GLandscapeSurface().ObjectRoadwayOver(ledge, Vector3(kLedgeX, top + 0.5f, kLedgeZ)), -100.0f);
  const Vector3 wallFace = wall->Position() + Vector3(0.0f, 0.3f, 0.0f);
  EXPECT_NEAR(GLandscapeSurface().ObjectRoadwayOver(wall, wallFace), 0.3f, 0.02f);

  // On the ledge's top, walking towards its edge 1.5 m ahead (+z).
  Soldier* onLedge = PlaceWalking(Vector3(kLedgeX, top, kLedgeZ - 0.5f), Vector3(0.0f, 0.0f, 1.0f));
  float farthestOnTop = onLedge->Position().z;
  for (int i = 0; i < 100 && onLedge->Position().z < kLedgeZ + 1.5f; i++) {
    Frames(1);
    ASSERT_GT(onLedge->Position().y, top - 0.1f) << "down from the top at z " << onLedge->Position().z;
    EXPECT_NEAR(onLedge->Position().x, kLedgeX, 0.05f) << "pushed aside by the ledge";
    farthestOnTop = onLedge->Position().z;
  }
  EXPECT_GT(farthestOnTop, kLedgeZ + 1.0f) << "held on the top by the ledge's own shape";
  Frames(40);
  EXPECT_GT(onLedge->Position().z, kLedgeZ + 1.5f);
  EXPECT_NEAR(onLedge->Position().y, GLandscapeSurface().SurfaceY(onLedge->Position().x, onLedge->Position().z,
                                                                    nullptr, nullptr),
              0.05f)
      << "fell onto the ground below";

  // Towards the wall's face from 2 m in front of it.
  Vector3 across = wall->Transform().Orientation().Direction();
  across[1] = 0.0f;
  across.Normalize();
  const Vector3 wallAt = wall->Position();
  Vector3 start = wallAt - across * 2.0f;
  start[1] = GLandscapeSurface().SurfaceY(start.x, start.z, nullptr, nullptr);
  Soldier* atWall = PlaceWalking(start, across);
  Frames(100);
  const float ahead = (atWall->Position() - wallAt).DotProduct(across);
  EXPECT_GT((atWall->Position() - start).DotProduct(across), 1.0f) << "he walked up to it";
  EXPECT_LT(ahead, -0.2f) << "through the wall";
}

// A client's world (not a dedicated server's), its camera on a soldier who walks along the
// ledge's top, 4 m of it; another walks on the ground 6 m from him. The footsteps of the one on
// the ground leave marks of the installed maker at his feet, the scene's left or right footstep
// decal, 0.5 m large, living 10 s; the one on the top leaves none (not at the ground under
// him either).
TEST_F(SampleLedge, NearTheCameraAFootOnTheGroundLeavesAMarkAndOneOnTheLedgesTopNone) {
  ASSERT_NO_FATAL_FAILURE(LoadIsland());
  SetDedicatedServer(false);
  ASSERT_NE(TheScene, nullptr);
  const LODShape* left = TheScene->GetCoreShape(CoreShape::footStepL);
  const LODShape* right = TheScene->GetCoreShape(CoreShape::footStepR);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, right);
  const float ground = GLandscapeSurface().SurfaceY(kLedgeX, kLedgeZ + 4.0f, nullptr, nullptr);
  const float top = GLandscapeSurface().RoadSurfaceY(Vector3(kLedgeX, ground + 2.0f, kLedgeZ), nullptr, nullptr);
  ASSERT_GT(top, ground + 0.8f);
  Soldier* onTop = PlaceWalking(Vector3(kLedgeX - 1.8f, top, kLedgeZ), Vector3(1.0f, 0.0f, 0.0f));
  Vector3 beside(kLedgeX - 6.0f, 0.0f, kLedgeZ - 4.0f);
  beside[1] = GLandscapeSurface().SurfaceY(beside.x, beside.z, nullptr, nullptr);
  Soldier* onGround = PlaceWalking(beside, Vector3(-1.0f, 0.0f, 0.0f));
  // The client's camera: on the player's soldier, placed before each frame.
  world_->SetCameraObject(onTop);
  std::vector<Slop*> seen;
  float firstLife = 0.0f;
  Vector3 firstAt;
  for (int i = 0; i < 100 && onTop->Position().x < kLedgeX + 1.8f; i++) {
    world_->PrepareCamera(nullptr, 0.1f);
    Frames(1);
    ASSERT_GT(onTop->Position().y, top - 0.1f) << "down from the top at x " << onTop->Position().x;
    for (Slop* mark : Footprints()) {
      if (std::find(seen.begin(), seen.end(), mark) != seen.end()) continue;
      seen.push_back(mark);
      const Vector3 at = mark->Position();
      EXPECT_GT((at - onTop->Position()).SizeXZ(), 3.0f) << "a mark of the soldier on the top at " << at.x << " " << at.z;
      EXPECT_LT((at - onGround->Position()).SizeXZ(), 1.0f) << "a mark away from the soldier on the ground";
      EXPECT_NEAR(at.y, GLandscapeSurface().SurfaceY(at.x, at.z, nullptr, nullptr), 0.01f) << "on the ground";
      EXPECT_TRUE(mark->GetShape() == left || mark->GetShape() == right) << "the scene's footstep decal";
      if (seen.size() == 1) {
        // 3/4 of its life at full strength, less the frame it may have been stepped in.
        firstLife = mark->GetTimeToLive() / 0.75f;
        firstAt = at;
      }
    }
  }
  EXPECT_GT(onTop->Position().x, kLedgeX + 1.0f) << "he walked along the top";
  EXPECT_GT((onGround->Position() - beside).SizeXZ(), 2.0f) << "the other walked on the ground";
  ASSERT_GE(seen.size(), 2u) << "the soldier on the ground left no marks";
  EXPECT_NEAR(firstLife, 10.0f, 0.2f);
  bool both = false;
  for (Slop* mark : seen) both = both || mark->GetShape() != seen[0]->GetShape();
  EXPECT_TRUE(both) << "left and right feet";
  // Grown to its size once a tenth of its life has passed; gone after its life.
  const Ref<Entity> first(seen[0]);
  world_->SetCameraObject(nullptr);
  Frames(12);
  ASSERT_FALSE(first->IsDeleted());
  EXPECT_NEAR(first->Transform().Orientation().Direction().Size(), 0.5f, 0.01f)
      << "at " << firstAt.x << " " << firstAt.z;
  Frames(90);
  EXPECT_TRUE(first->IsDeleted()) << "alive after 10 s";
  SetDedicatedServer(true);
}

}  // namespace
}  // namespace world_init_test
