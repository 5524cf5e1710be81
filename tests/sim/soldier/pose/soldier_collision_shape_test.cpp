// The geometry level of a soldier reshaped by his move's collision shape: the type's maps from
// the graph's patterns to the level, the normal and the safe shape, the legs turned to the
// ground, and no contact parts without a move.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/animation/animation_fixture.hpp"
#include "model/animation/collision_capsule.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/special_levels.hpp"
#include "tests/sim/soldier/soldier_model_fixture.hpp"

namespace {

const char* kShapeClasses = R"(
class ShapeGraph {
  collisionVertexPattern[] = {"knee", "lost"};
  collisionGeomCompPattern[] = {1, 2, 9};
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
  };
  class BlendAnims { empty[] = {}; };
  class States { class Stand : MoveBase {}; class Kneel : MoveBase {}; };
};
class CfgVehicles {
  class ShapeMan { scope = 2; model = "test\\shapeman"; simulation = "soldier"; moves = "ShapeGraph"; };
};
)";

// Components of a level, one per selection named, in that order.
Ref<ConvexComponents> ComponentsOf(Shape& level, std::initializer_list<const char*> names) {
  Ref<ConvexComponents> comps = new ConvexComponents;
  int index = 0;
  for (const char* name : names) {
    Ref<ConvexComponent> c = new ConvexComponent;
    c->Init(level, level.NamedSelections()[level.FindNamedSel(name)], index++);
    comps->Add(c);
  }
  return comps;
}

// The geometry level: the legs (component 1: vertices 0 and 1, the knee being vertex 1) and
// the body (component 2: vertices 2 and 3).
void FillShapeModel(LODShape& model) {
  Ref<Shape> geometry = new Shape;
  const Vector3 points[] = {{0, 0, 0}, {0, 0.5f, 0}, {0, 1, 0}, {0, 1.5f, 0}};
  for (const Vector3& p : points) geometry->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  anim_test::AddSelection(*geometry, "Component01", {0, 1});
  anim_test::AddSelection(*geometry, "Component02", {2, 3});
  anim_test::AddSelection(*geometry, "knee", {1});
  model.AddShape(geometry, Resolution::kGeometry);
  model.ScanSpecialLevels();
  model.SetConvexComponents(LODShape::kGeomComponents, ComponentsOf(*geometry, {"Component01", "Component02"}));
}

// A collision model whose "knee" lies at `knee`, with `components` components (a pattern
// number below that count is switched on).
Ref<CollisionCapsule> Capsule(const char* name, const Vector3& knee, int components, const CollisionPattern& pattern) {
  Ref<LODShape> model = new LODShape;
  model->SetName(name);
  Ref<Shape> geometry = new Shape;
  geometry->AddVertex(knee, Vector3(0, 1, 0), 0, 0, 0);
  anim_test::AddSelection(*geometry, "knee", {0});
  model->AddShape(geometry, Resolution::kGeometry);
  model->ScanSpecialLevels();
  Ref<ConvexComponents> comps = new ConvexComponents;
  for (int i = 0; i < components; i++) comps->Add(new ConvexComponent);
  model->SetConvexComponents(LODShape::kGeomComponents, comps);
  Ref<CollisionCapsule> capsule = new CollisionCapsule(name, pattern);
  EXPECT_TRUE(capsule->LoadFrom(*model, pattern));
  return capsule;
}

class CollisionShapeTest : public soldier_test::SoldierModelFixture {
protected:
  void SetUp() override {
    MakeSoldier(kShapeClasses, "ShapeMan", FillShapeModel);
    const MovesTypeMan& graph = *type_->GetMovesType();
    stand_ = static_cast<MoveInfoMan*>(graph.GetMoveInfo(Move("Stand")));
    man_->MovesBlend().primary.move.id = Move("Stand");
    geometryLevel_ = model_->FindGeometryLevel();
  }
  // The geometry level animated as the contact tests animate it.
  void AnimateGeometry(AnimationContext& context) { man_->Animate(context, geometryLevel_, false, man_.GetRef(), 0.0f); }
  Vector3 Rest(int vertex) const { return model_->GeometryLevel()->Pos(vertex); }

  MoveInfoMan* stand_ = nullptr;
  int geometryLevel_ = -1;
};

TEST_F(CollisionShapeTest, TheTypeMapsThePatternsToItsGeometryLevel) {
  EXPECT_EQ(std::vector<int>(type_->collisionVertexMap.begin(), type_->collisionVertexMap.end()),
            (std::vector<int>{1, -1}));
  EXPECT_EQ(std::vector<int>(type_->collisionComponentMap.begin(), type_->collisionComponentMap.end()),
            (std::vector<int>{0, 1, -1}));
  EXPECT_EQ(std::vector<int>(type_->legsComponents.begin(), type_->legsComponents.end()), (std::vector<int>{0}));
  EXPECT_TRUE(rec_.AnyContains("Wrong vertex mapping for person collision geometry found in "));
  EXPECT_TRUE(rec_.AnyContains("shapeman.t3d. Selection lost not found"));
  EXPECT_TRUE(rec_.AnyContains("Wrong geometry convex component mapping  for person collision geometry found in "));
  EXPECT_TRUE(rec_.AnyContains("shapeman.t3d. Convex component number 9. not found"));
}

TEST_F(CollisionShapeTest, TheMovesShapeReshapesTheLevelAndTheLegsFollowTheGround) {
  const CollisionPattern& pattern = type_->GetMovesType()->GetCollisionPattern();
  stand_->collisionShape = Capsule("test\\kneel", Vector3(0, 0.3f, 0.4f), 2, pattern);
  // The ground sheared under the feet: x takes 0.1 of y.
  man_->legsTransform = Matrix3(Vector3(1, 0, 0), Vector3(0.1f, 1, 0), Vector3(0, 0, 1));

  AnimationContext context;
  AnimateGeometry(context);
  ASSERT_TRUE(context.IsActive());
  // The knee takes the shape's point, then the legs' turn; the body keeps its place.
  anim_test::ExpectNear(context.Positions()[1], Vector3(0.03f, 0.3f, 0.4f));
  anim_test::ExpectNear(context.Positions()[0], man_->legsTransform * Rest(0));
  anim_test::ExpectNear(context.Positions()[3], Rest(3));
  // Pattern number 1 is in the shape's model, 2 is not: the body is off.
  EXPECT_TRUE(context.IsComponentEnabled(0));
  EXPECT_FALSE(context.IsComponentEnabled(1));
  EXPECT_FALSE(man_->useSafeCollision);

  // While the safe shape is in use it stands in for the normal one; a move without one drops
  // the safe use and says so.
  stand_->collisionShapeSafe = Capsule("test\\kneelsafe", Vector3(0, 0.2f, 0), 3, pattern);
  man_->useSafeCollision = true;
  man_->legsTransform = M3Identity;
  AnimationContext safe;
  AnimateGeometry(safe);
  anim_test::ExpectNear(safe.Positions()[1], Vector3(0, 0.2f, 0));
  EXPECT_TRUE(safe.IsComponentEnabled(1));
  EXPECT_TRUE(man_->useSafeCollision);
  // The step takes the normal shape back once it is clear of everything (nothing is near
  // him here), and drops the safe use when it is not allowed.
  man_->Simulate(0.05f, 0);
  EXPECT_FALSE(man_->useSafeCollision);
  man_->useSafeCollision = true;
  man_->safeCollisionEnabled = false;
  man_->Simulate(0.05f, 0);
  EXPECT_FALSE(man_->useSafeCollision);
  man_->useSafeCollision = true;
  AnimationContext normal;
  AnimateGeometry(normal);
  anim_test::ExpectNear(normal.Positions()[1], Vector3(0, 0.3f, 0.4f));
  EXPECT_FALSE(man_->useSafeCollision);
}

TEST_F(CollisionShapeTest, AMoveWithoutAShapeLeavesTheLevelAndNoMoveHidesIt) {
  man_->legsTransform = M3Identity;
  AnimationContext context;
  AnimateGeometry(context);
  EXPECT_TRUE(rec_.AnyContains("No collision shape found in noname"));
  anim_test::ExpectNear(context.Positions()[1], Rest(1));
  EXPECT_TRUE(context.IsComponentEnabled(1));

  man_->MovesBlend().primary.move.id = -1;
  AnimationContext none;
  AnimateGeometry(none);
  EXPECT_FALSE(none.IsComponentEnabled(0));
  EXPECT_FALSE(none.IsComponentEnabled(1));
}

}  // namespace
