// The sample soldier's collision shapes as shipped: his move graph names a shape per posture
// (standing, crouched, prone, and a safe one for standing), his type maps their corners and boxes
// to his model's geometry level, and the level he collides with follows the move he plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/shared/file_bank_list.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/placement/object_contacts.hpp"
#include "model/animation/collision_capsule.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SampleCollisionShapes : public DedicatedFramesWithMoves {
protected:
  void SetUp() override {
    DedicatedFramesWithMoves::SetUp();
    // The models as the program mounts them, and graphs and shapes bound to them (not to
    // what an earlier test found without them).
    ShapeBank::Global().ReleaseAll();
    MoveGraphBanks::Clear();
    CollisionCapsuleBank::Clear();
    VehicleTypes().Clear();
    ASSERT_FALSE(
        GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").IsEmpty());
    ASSERT_NO_FATAL_FAILURE(ReadConfig());
    ASSERT_NO_FATAL_FAILURE(StartSampleMission(*world_));
    man_ = dynamic_cast<Man*>(world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetLeader()->GetPerson());
    ASSERT_NE(man_, nullptr);
    geometry_ = man_->GetShape()->FindGeometryLevel();
    ASSERT_GE(geometry_, 0);
  }

  void TearDown() override {
    man_ = nullptr;
    DedicatedFramesWithMoves::TearDown();
    ShapeBank::Global().ReleaseAll();
    MoveGraphBanks::Clear();
    CollisionCapsuleBank::Clear();
  }

  // The box round the enabled components of his geometry level as the move `name` animates it.
  struct Extent {
    Vector3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
  };
  Extent Animated(const char* name, bool safe = false) {
    man_->SwitchMove(RStringCT(name));
    man_->legsTransform = M3Identity;
    man_->useSafeCollision = safe;
    AnimationContext context;
    man_->Animate(context, geometry_, false, man_, 0.0f);
    Extent e;
    const ConvexComponents* components = man_->GetShape()->GetConvexComponents(geometry_);
    for (int c = 0; components && c < components->Size(); c++) {
      if (!context.IsComponentEnabled(c)) continue;
      const IndexSelection& points = (*components)[c]->Points();
      for (int k = 0; k < points.Size(); k++) {
        const Vector3& p = context.Positions()[points[k]];
        e.low = Vector3(std::min(e.low.x, p.x), std::min(e.low.y, p.y), std::min(e.low.z, p.z));
        e.high = Vector3(std::max(e.high.x, p.x), std::max(e.high.y, p.y), std::max(e.high.z, p.z));
      }
    }
    return e;
  }

  Man* man_ = nullptr;
  int geometry_ = -1;
};

TEST_F(SampleCollisionShapes, EveryPostureHasItsShapeAndTheGeometryFollowsIt) {
  const ManType* type = man_->GetManType();
  // All 32 corners and the four boxes found in his model, the legs' box among them.
  ASSERT_EQ(type->collisionVertexMap.Size(), 32);
  for (int v : type->collisionVertexMap) EXPECT_GE(v, 0);
  ASSERT_EQ(type->collisionComponentMap.Size(), 4);
  for (int c : type->collisionComponentMap) EXPECT_GE(c, 0);
  EXPECT_EQ(type->legsComponents.Size(), 1);

  const MovesTypeMan* graph = type->GetMovesType();
  for (const char* move : {"SdrStand", "SdrWalkF", "SdrRunF", "SdrCrouch", "SdrCrouchWalkF", "SdrProne", "SdrProneWalkF",
                           "SdrDie"}) {
    const auto* info = static_cast<const MoveInfoMan*>(graph->GetMoveInfo(graph->GetMoveIndex(move)));
    ASSERT_NE(info, nullptr) << move;
    ASSERT_TRUE(info->collisionShape && info->collisionShape->IsInitialized()) << move;
    EXPECT_EQ(info->collisionShape->Points().Size(), 32) << move;
  }
  const auto* stand = static_cast<const MoveInfoMan*>(graph->GetMoveInfo(graph->GetMoveIndex("SdrStand")));
  ASSERT_TRUE(stand->collisionShapeSafe && stand->collisionShapeSafe->IsInitialized());

  // Standing, the shape puts every corner where the model has it.
  man_->SwitchMove(RStringCT("SdrStand"));
  man_->legsTransform = M3Identity;
  man_->useSafeCollision = false;
  AnimationContext standing;
  man_->Animate(standing, geometry_, false, man_, 0.0f);
  ASSERT_TRUE(standing.IsActive());
  const Shape* level = man_->GetShape()->GetLevelLocked(geometry_);
  for (int i = 0; i < type->collisionVertexMap.Size(); i++) {
    const Vector3 rest = level->Pos(type->collisionVertexMap[i]);
    const Vector3 now = standing.Positions()[type->collisionVertexMap[i]];
    EXPECT_NEAR((now - rest).Size(), 0.0f, 1e-3f) << "corner " << i;
  }

  // Tall standing, lower crouched, flat and long lying; the safe shape slimmer than the standing.
  const Extent up = Animated("SdrStand"), crouched = Animated("SdrCrouch"), lying = Animated("SdrProne"),
               safe = Animated("SdrStand", true);
  EXPECT_NEAR(up.high.y, 1.74f, 0.02f);
  EXPECT_NEAR(crouched.high.y, 1.27f, 0.02f);
  EXPECT_LT(lying.high.y, 0.3f);
  EXPECT_GT(lying.high.z - lying.low.z, 1.5f);
  EXPECT_LT(up.high.z - up.low.z, 0.3f);
  EXPECT_LT(safe.high.x - safe.low.x, up.high.x - up.low.x - 0.05f);
  EXPECT_TRUE(man_->useSafeCollision);
  // Walking and running take the standing shape; a dead body the lying one.
  EXPECT_NEAR(Animated("SdrWalkF").high.y, up.high.y, 1e-3f);
  EXPECT_NEAR(Animated("SdrDie").high.y, lying.high.y, 1e-3f);
}


// The vehicles' and soldiers' contact search meets the shape of the move he plays: a comrade
// standing just behind him is clear of him while he stands or crouches and inside his legs once
// he lies.
TEST_F(SampleCollisionShapes, AComradeBehindHimIsClearWhileHeStandsAndTouchedOnceHeLies) {
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  auto* comrade = dynamic_cast<Man*>(squad->GetUnit(1) ? squad->GetUnit(1)->GetPerson() : nullptr);
  ASSERT_TRUE(comrade != nullptr && comrade != man_);
  const Vector3 at = man_->Position();
  man_->SetTransform(Matrix4P(M3Identity, at));
  comrade->SetTransform(Matrix4P(M3Identity, at + Vector3(0.05f, 0.0f, -0.75f)));
  comrade->SwitchMove(RStringCT("SdrStand"));
  for (Man* m : {man_, comrade}) {
    m->legsTransform = M3Identity;
    m->useSafeCollision = false;
  }
  const auto contacts = [&] {
    CollisionBuffer hits;
    FindObjectContacts(hits, *man_, *comrade, man_->CurrentState(), comrade->CurrentState(), 0);
    return hits.Size();
  };
  man_->SwitchMove(RStringCT("SdrStand"));
  EXPECT_EQ(contacts(), 0);

  man_->SwitchMove(RStringCT("SdrProne"));
  EXPECT_GT(contacts(), 0);
  // Crouched, his legs bent under him stay clear too.
  man_->SwitchMove(RStringCT("SdrCrouch"));
  EXPECT_EQ(contacts(), 0);
}

// A step that leaves him standing deep inside a comrade is taken with the slimmer safe shape
// of his move, and the move's own shape comes back once it is clear of everything.
TEST_F(SampleCollisionShapes, DeepInsideAComradeHeTakesTheSafeShapeUntilHisOwnIsClear) {
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  auto* comrade = dynamic_cast<Man*>(squad->GetUnit(1) ? squad->GetUnit(1)->GetPerson() : nullptr);
  ASSERT_TRUE(comrade != nullptr && comrade != man_);
  const Vector3 at = man_->Position();
  man_->SetTransform(Matrix4P(M3Identity, at));
  man_->SwitchMove(RStringCT("SdrStand"));
  comrade->SwitchMove(RStringCT("SdrStand"));
  for (Man* m : {man_, comrade}) {
    m->legsTransform = M3Identity;
    m->useSafeCollision = false;
  }
  // Step by step until he has stood in his place (the fall onto the ground settles first).
  comrade->SetTransform(Matrix4P(M3Identity, at + Vector3(0.15f, 0.0f, 0.0f)));
  for (int i = 0; i < 20 && !man_->useSafeCollision; i++) {
    comrade->SetTransform(Matrix4P(M3Identity, man_->Position() + Vector3(0.15f, 0.0f, 0.0f)));
    man_->Simulate(0.05f, 0);
  }
  EXPECT_TRUE(man_->useSafeCollision);

  // His shape clear of him again, the next step takes it back.
  comrade->SetTransform(Matrix4P(M3Identity, at + Vector3(20.0f, 0.0f, 0.0f)));
  man_->Simulate(0.05f, 0);
  EXPECT_FALSE(man_->useSafeCollision);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// Crouched or lying, the ground contact keeps him on the ground: his land contact points are
// his feet, not points that sink with his body as the moves lower it.
TEST_F(SampleCollisionShapes, HeStandsCrouchesAndLiesOnTheGround) {
  const Vector3 start = man_->Position();
  for (const char* move : {"SdrStand", "SdrCrouch", "SdrProne"}) {
    man_->SwitchMove(RStringCT(move));
    const float ground = GLandscapeSurface().RoadSurfaceY(start, nullptr, nullptr);
    man_->SetTransform(Matrix4P(M3Identity, Vector3(start.x, ground, start.z)));
    for (int i = 0; i < 5; i++) {
      man_->CheckGroundContact(0.05f, true);
      man_->UpdateGroundContact();
    }
    EXPECT_TRUE(man_->GetLandContact()) << move;
    EXPECT_NEAR(man_->Position().y, ground, 0.03f) << move;
  }
}

}  // namespace
}  // namespace world_init_test
