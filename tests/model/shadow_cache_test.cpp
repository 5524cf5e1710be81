// The shadow cache: a record is kept while its object stands still, built again once the render
// transform moved by more than about 0.02 in one entry, and given up oldest first.

#include <gtest/gtest.h>

#include "model/lod_shape.hpp"
#include "model/shadow_cache.hpp"
#include "model_fixture.hpp"

namespace {

Ref<LODShape> Model() {
  Ref<LODShape> model = new LODShape("hut.t3d", 100.0f);
  model->AddShape(model_test::MakeLevel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), 1.0f);
  return model;
}

TEST(ShadowCache, AMoveOfMoreThanTwoHundredthsInOneEntryRebuilds) {
  struct Case {
    int entry;
    float move;
    bool rebuilt;
  } cases[] = {{0, 0.0f, false}, {0, 0.019f, false}, {0, 0.021f, true}, {4, 0.019f, false},
               {10, 0.021f, true}, {11, -0.021f, true}, {9, -0.019f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SCOPED_TRACE(c.move);
    ShadowCache cache;
    Ref<LODShape> model = Model();
    Ref<RememberSplit> slot;
    Matrix4P at(M3Identity, Vector3(10, 0, 5));
    const int owner = 0;
    const Ref<Shape> first = cache.GetShadow(slot, &owner, model, 0, at, 0);
    ASSERT_TRUE(first.NotNull());
    EXPECT_NE(first.GetRef(), model->GetLevelLocked(0));  // a copy of the level
    EXPECT_EQ(first->NVertices(), 3);
    EXPECT_EQ(cache.Builds(), 1);
    // Standing still: the same shape, frame after frame.
    cache.NewFrame();
    EXPECT_EQ(cache.GetShadow(slot, &owner, model, 0, at, 0).GetRef(), first.GetRef());
    EXPECT_EQ(cache.Builds(), 1);
    at.SetElement(c.entry, at.Element(c.entry) + c.move);
    const Ref<Shape> moved = cache.GetShadow(slot, &owner, model, 0, at, 0);
    EXPECT_EQ(cache.Builds(), c.rebuilt ? 2 : 1);
    EXPECT_EQ(moved.GetRef() != first.GetRef(), c.rebuilt);
    EXPECT_EQ(cache.Size(), 1);
  }
}

TEST(ShadowCache, RecordsGivenUpAreBuiltAgainOldestFirst) {
  ShadowCache cache;
  Ref<LODShape> model = Model();
  const Matrix4P at(M3Identity, Vector3());
  const int a = 0, b = 0;
  Ref<RememberSplit> slotA, slotB;
  cache.GetShadow(slotA, &a, model, 0, at, 0);
  cache.GetShadow(slotB, &b, model, 0, at, 0);
  cache.GetShadow(slotA, &a, model, 0, at, 0);  // A is the younger now
  EXPECT_EQ(cache.Size(), 2);
  cache.ReleaseOldest(1);
  EXPECT_EQ(cache.Size(), 1);
  EXPECT_TRUE(slotA->valid);
  EXPECT_FALSE(slotB->valid);
  cache.GetShadow(slotB, &b, model, 0, at, 0);
  EXPECT_EQ(cache.Builds(), 3);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0);
  cache.GetShadow(slotA, &a, model, 0, at, 0);
  EXPECT_EQ(cache.Builds(), 4);
  // A copy whose vertices went with a buffer the engine has since released is built again
  // (the drawing would otherwise find neither).
  slotA->shape->DropGeometry();
  cache.GetShadow(slotA, &a, model, 0, at, 0);
  EXPECT_EQ(cache.Builds(), 5);
  EXPECT_EQ(slotA->shape->NVertices(), 3);
  EXPECT_TRUE(slotA->shape->GetData() != nullptr);
  // No such level: nothing.
  Ref<RememberSplit> none;
  EXPECT_TRUE(cache.GetShadow(none, &a, model, 3, at, 0).IsNull());
  EXPECT_TRUE(none.IsNull());
}

}  // namespace
