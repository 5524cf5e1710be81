#include <gtest/gtest.h>

#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "model/shape.hpp"

namespace {

TEST(PointInState, ThePointCarriedIntoWorldSpace) {
  Ref<Object> rock = new Object(nullptr, 1, ObjectId(), true);
  rock->SetPosition(Vector3(5, 1, 5));
  Vector3 out(9, 9, 9);
  Vector3& r = rock->GetPointInState(out, Vector3(1, 2, 3), 0);
  EXPECT_EQ(&r, &out);
  EXPECT_EQ(out, Vector3(6, 3, 8));
}

// Components are solid for an object whose model follows the terrain; an entity with
// per-component hit data answers by its component's hit-point index.
TEST(ComponentSolid, ByTheModelKindOrThePerComponentHitData) {
  Ref<LODShape> model(new LODShape("crate.t3d", 1000.0f));
  Ref<Shape> level(new Shape());
  model->AddShape(level.GetRef(), 1.0f);
  Ref<Object> rock = new Object(model, 1, ObjectId(), true);
  EXPECT_FALSE(rock->IsComponentSolid(0, 0));
  model->SetModelKind(1);
  EXPECT_TRUE(rock->IsComponentSolid(0, 0));
  model->SetModelKind(0);

  Ref<EntityType> type(new EntityType("Lamp"));
  Ref<Entity> lamp(new Entity(type, model));
  AutoArray<int> hits;
  hits.Add(0);
  hits.Add(2);
  level->SetComponentHitPoints(hits);
  // Without hit points in the type the hit data is not read.
  model->SetModelKind(1);
  EXPECT_TRUE(lamp->IsComponentSolid(0, 0));
  type->AddHitPoint("bulb", 1.0f, 0);
  type->AddHitPoint("glass", 1.0f, 0);
  Ref<Entity> lit(new Entity(type, model));
  EXPECT_FALSE(lit->IsComponentSolid(0, 0));
  EXPECT_TRUE(lit->IsComponentSolid(0, 1));
  EXPECT_FALSE(lit->IsComponentSolid(0, 2));   // outside the table
  EXPECT_FALSE(lit->IsComponentSolid(0, -1));
  // A level without hit data: the object's rule.
  EXPECT_TRUE(lit->IsComponentSolid(5, 1));
  model->SetModelKind(0);
  EXPECT_FALSE(lit->IsComponentSolid(5, 1));
}

}  // namespace
