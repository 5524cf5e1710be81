// Keyframe interpolation and the bone-tree walk against the goldens of goldens/make_goldens.py.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "animation_fixture.hpp"
#include "model/animation_context.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

#include "goldens/animation_goldens.inc"

using anim_test::ExpectNear;

Ref<Shape> KeyframedLevel() {
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(9, 9, 9), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(9, 9, 9), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 0});
  level->RecalculatePlanes();
  // Added out of order: AddKeyframe sorts them.
  for (int k : {2, 0, 3, 1}) {
    ShapeKeyframe key;
    key.time = kKeyTimes[k];
    for (int v = 0; v < 2; v++) key.points.Add(Vector3(kKeyPoints[k][v][0], kKeyPoints[k][v][1], kKeyPoints[k][v][2]));
    level->AddKeyframe(key);
  }
  return level;
}

TEST(Keyframes, InterpolateBetweenTheFramesAroundTheTime) {
  Ref<Shape> level = KeyframedLevel();
  for (int k = 0; k < 4; k++) EXPECT_EQ(level->Keyframes()[k].time, kKeyTimes[k]);
  for (const KeyframeGolden& g : kKeyframes) {
    AnimationContext context;
    context.BindLevel(*level, true);
    level->SetKeyframePhase(context, g.time, g.origin);
    for (int v = 0; v < 2; v++) {
      ExpectNear(context.Positions()[v], Vector3(g.points[v][0], g.points[v][1], g.points[v][2]), 2e-5f);
    }
    // The planes of the context must be computed again; the level keeps its own.
    EXPECT_FALSE(context.PlanesValid()) << g.time;
    EXPECT_TRUE(context.RecomputeDerived());
    EXPECT_EQ(level->Pos(0), Vector3(9, 9, 9));
  }
}

TEST(Keyframes, EqualTimesKeepTheirOrderAndOneFrameDoesNotMove) {
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(1, 1, 1), Vector3(0, 1, 0), 0, 0, 0);
  for (float t : {2.0f, 1.0f, 2.0f}) {
    ShapeKeyframe key;
    key.time = t;
    key.points.Add(Vector3(t, static_cast<float>(level->Keyframes().Size()), 0));
    level->AddKeyframe(key);
  }
  // Times 1, 2 (added first), 2 (added last).
  EXPECT_EQ(level->Keyframes()[0].time, 1.0f);
  EXPECT_EQ(level->Keyframes()[1].points[0].y, 0.0f);
  EXPECT_EQ(level->Keyframes()[2].points[0].y, 2.0f);

  Ref<Shape> single = new Shape;
  single->AddVertex(Vector3(1, 1, 1), Vector3(0, 1, 0), 0, 0, 0);
  ShapeKeyframe key;
  key.points.Add(Vector3(5, 5, 5));
  single->AddKeyframe(key);
  AnimationContext context;
  context.BindLevel(*single, true);
  single->SetKeyframePhase(context, 0.0f);
  EXPECT_EQ(context.Positions()[0], Vector3(1, 1, 1));
}

TEST(AnimationContextBinding, BindsOnceAndCopiesOnlyWhenActive) {
  Ref<Shape> level = KeyframedLevel();
  AnimationContext inactive;
  inactive.BindLevel(*level, false);
  inactive.CopyPlanes(*level);
  EXPECT_FALSE(inactive.IsActive());
  EXPECT_FALSE(inactive.HasPlanes());
  // A second binding changes nothing.
  inactive.BindLevel(*level, true);
  EXPECT_FALSE(inactive.IsActive());

  AnimationContext active;
  active.BindLevel(*level, true);
  active.CopyPlanes(*level);
  EXPECT_TRUE(active.HasPlanes());
  EXPECT_EQ(active.Planes(*level).Size(), level->NFaces());
}

TEST(BoneWalk, MarksTheChainsOfTheUsedBonesAndWalksThemFromTheRoot) {
  for (const BoneWalkGolden& g : kBoneWalks) {
    Skeleton skeleton("walk");
    for (size_t i = 0; i < g.parents.size(); i++) skeleton.AddBone(("b" + std::to_string(i)).c_str(), g.parents[i]);
    Ref<Shape> level = new Shape;
    for (int b : g.used) level->SubSkeletonToSkeleton().Add(b);
    level->BuildBoneTreeWalk(skeleton);
    std::vector<int> counts(level->BoneChildCounts().Data(), level->BoneChildCounts().Data() + level->BoneChildCounts().Size());
    std::vector<int> order(level->BoneWalk().Data(), level->BoneWalk().Data() + level->BoneWalk().Size());
    EXPECT_EQ(counts, g.counts) << g.name;
    EXPECT_EQ(order, g.order) << g.name;
    EXPECT_EQ(counts.size(), order.size() + 1) << g.name;
  }
  // The whole skeleton's walk is the "all" case.
  Skeleton skeleton("whole");
  const BoneWalkGolden& all = kBoneWalks[2];
  for (size_t i = 0; i < all.parents.size(); i++) skeleton.AddBone(("b" + std::to_string(i)).c_str(), all.parents[i]);
  AutoArray<uint8_t> counts;
  AutoArray<int> order;
  skeleton.BuildTreeWalk(counts, order);
  ASSERT_EQ(order.Size(), static_cast<int>(all.order.size()));
  for (int i = 0; i < order.Size(); i++) EXPECT_EQ(order[i], all.order[i]);
}

TEST(MemoryPoint, TheFirstPointOfTheSelectionOrOfTheSecondName) {
  test_support::RecordingFrameFunctions log;
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  EXPECT_EQ(model->MemoryPoint("ARM_END"), Vector3(1, 0, 2));
  EXPECT_EQ(model->MemoryPoint("nowhere", "one_point"), Vector3(3, 0, 0));
  EXPECT_EQ(model->MemoryPoint("no_point"), Vector3(0, 0, 0));
  EXPECT_TRUE(log.AnyContains("No point in selection no_point."));
  EXPECT_EQ(model->MemoryPoint("no_point", "arm_begin"), Vector3(1, 0, 0));
  EXPECT_FALSE(model->IsKeyframeAnimated());
}

}  // namespace
