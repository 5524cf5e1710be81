// Keyframe interpolation and the bone-tree walk against the goldens of goldens/make_goldens.py.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "animation_fixture.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

#include "goldens/animation_goldens.inc"

using anim_test::ExpectNear;

// Both vertices rest at (9, 9, 9), so a test can tell the level's own positions from animated
// ones. The single face uses vertex 0 twice; it has no area, but it gives the level a face to hold
// a plane for.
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
    // A keyframe holds one point per vertex, in vertex order.
    for (int v = 0; v < 2; v++) key.points.Add(Vector3(kKeyPoints[k][v][0], kKeyPoints[k][v][1], kKeyPoints[k][v][2]));
    level->AddKeyframe(key);
  }
  return level;
}

TEST(Keyframes, InterpolateBetweenTheFramesAroundTheTime) {
  Ref<Shape> level = KeyframedLevel();
  // The frames went in as 2, 0, 3, 1, so finding the golden times at 0 to 3 shows that the list is
  // kept sorted by time.
  for (int k = 0; k < 4; k++) EXPECT_EQ(level->Keyframes()[k].time, kKeyTimes[k]);
  for (const KeyframeGolden& g : kKeyframes) {
    AnimationContext context;
    // The context is bound as active, so the interpolated points go into its own positions.
    // Several contexts can therefore show one shared level at different times.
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

// The y of each point records how many frames the level held before the add: time 2 gets 0, time 1
// gets 1 and the second time 2 gets 2. After sorting, y still tells the two equal times apart.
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

  // A lone keyframe gives no pair to interpolate between, so the context keeps the level's (1, 1,
  // 1) and the key's (5, 5, 5) is not applied.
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

TEST(Keyframes, AContextNotBoundYetTakesTheLevelsVerticesAndRebuildsItsBounds) {
  Ref<Shape> level = KeyframedLevel();
  AnimationContext context;
  // There is no BindLevel before this call: setting the phase binds the context itself and makes
  // it active.
  level->SetKeyframePhase(context, kKeyTimes[1]);
  ASSERT_TRUE(context.IsActive());
  ExpectNear(context.Positions()[1], Vector3(kKeyPoints[1][1][0], kKeyPoints[1][1][1], kKeyPoints[1][1][2]));
  // Moved positions ask for the derived data: the box, and the component records of a collision
  // test, follow the animated positions.
  Ref<ConvexComponents> set = new ConvexComponents;
  Ref<ConvexComponent> component = new ConvexComponent;
  const int16_t indices[] = {0, 1};
  const IndexSelection both(indices, 2);
  // The component covers both vertices of the level, so its box must come out equal to the box of
  // the whole context.
  component->Init(*level, NamedSelection("both", both, IndexSelection()), 0);
  set->Add(component);
  set->SetValid(true);
  // Setting the phase only moves positions. The bounds appear once RecalculatePlanes has run, so
  // code that needs the box must call that first.
  EXPECT_FALSE(context.HasBounds());
  context.RecalculatePlanes(*level, *set);
  ASSERT_TRUE(context.HasBounds());
  // Frame 1: (4, 0, 0) and (1, 2, 5).
  ExpectNear(context.BoundsMin(), Vector3(1, 0, 0));
  ExpectNear(context.BoundsMax(), Vector3(4, 2, 5));
  ASSERT_EQ(context.Components().Size(), 1);
  ExpectNear(context.Components()[0].min, Vector3(1, 0, 0));
  // The centre is the middle of the box: (1 + 4) / 2, (0 + 2) / 2 and (0 + 5) / 2. The radius is
  // the distance from there to a vertex, with offsets 1.5, 1 and 2.5, so the root of 9.5, about
  // 3.08.
  ExpectNear(context.Components()[0].center, Vector3(2.5f, 1, 2.5f));
  EXPECT_NEAR(context.Components()[0].radius, std::sqrt(2.25f + 1 + 6.25f), 1e-5f);
  EXPECT_TRUE(context.ComponentsValid());
  // Nothing was asked for since: the records stay.
  context.Components()[0].radius = -1;
  // A recomputation would replace the -1 with a real radius, so finding it afterwards shows that
  // this second call left the component records alone.
  context.RecalculatePlanes(*level, *set);
  EXPECT_EQ(context.Components()[0].radius, -1);
}

TEST(AnimationContextBinding, BindsOnceAndCopiesOnlyWhenActive) {
  Ref<Shape> level = KeyframedLevel();
  AnimationContext inactive;
  // Bound as inactive, the context takes no copies, so the CopyPlanes that follows leaves it
  // without planes.
  inactive.BindLevel(*level, false);
  inactive.CopyPlanes(*level);
  EXPECT_FALSE(inactive.IsActive());
  EXPECT_FALSE(inactive.HasPlanes());
  // A second binding changes nothing.
  inactive.BindLevel(*level, true);
  // The second call asked for an active context; the first binding decides, so it stays inactive.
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
    // The level lists only the bones it uses, as skeleton indices. The walk has to add their
    // ancestors, because a bone's transform in its parent's frame needs the parent's first.
    for (int b : g.used) level->SubSkeletonToSkeleton().Add(b);
    level->BuildBoneTreeWalk(skeleton);
    std::vector<int> counts(level->BoneChildCounts().Data(), level->BoneChildCounts().Data() + level->BoneChildCounts().Size());
    std::vector<int> order(level->BoneWalk().Data(), level->BoneWalk().Data() + level->BoneWalk().Size());
    EXPECT_EQ(counts, g.counts) << g.name;
    EXPECT_EQ(order, g.order) << g.name;
    // A walk over n bones comes with n + 1 child counts, so the two arrays must not be read with
    // one shared length.
    EXPECT_EQ(counts.size(), order.size() + 1) << g.name;
  }
  // The whole skeleton's walk is the "all" case.
  Skeleton skeleton("whole");
  // The index ties this part to the order of the golden table; moving the entry there would
  // compare against another tree.
  const BoneWalkGolden& all = kBoneWalks[2];
  for (size_t i = 0; i < all.parents.size(); i++) skeleton.AddBone(("b" + std::to_string(i)).c_str(), all.parents[i]);
  AutoArray<uint8_t> counts;
  AutoArray<int> order;
  skeleton.BuildTreeWalk(counts, order);
  ASSERT_EQ(order.Size(), static_cast<int>(all.order.size()));
  for (int i = 0; i < order.Size(); i++) EXPECT_EQ(order[i], all.order[i]);

  // A skinned model's level gets its walk when it is loaded: the hand (bone 2) brings the arm
  // and the root.
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  Shape* level = model->GetLevelLocked(0);
  // The fixture's own list is replaced, so that bone 2 is the only one in use and the other bones
  // of the walk can come only from its chain of parents.
  level->SubSkeletonToSkeleton().Clear();
  level->SubSkeletonToSkeleton().Add(2);
  // Changing the list of used bones does not build the walk; LevelLoaded does that.
  EXPECT_EQ(level->BoneWalk().Size(), 0);
  model->LevelLoaded(0);
  ASSERT_EQ(level->BoneWalk().Size(), 3);
  EXPECT_EQ(level->BoneWalk()[0], 0);
  EXPECT_EQ(level->BoneWalk()[2], 2);
}

TEST(MemoryPoint, TheFirstPointOfTheSelectionOrOfTheSecondName) {
  test_support::RecordingFrameFunctions log;
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  EXPECT_EQ(model->MemoryPoint("ARM_END"), Vector3(1, 0, 2));
  // The second name is tried when the first gives no point, whether the selection is unknown, as
  // here, or has no points, as with no_point below.
  EXPECT_EQ(model->MemoryPoint("nowhere", "one_point"), Vector3(3, 0, 0));
  EXPECT_EQ(model->MemoryPoint("no_point"), Vector3(0, 0, 0));
  // Zero is also a legal position, so the returned value alone does not show a failed lookup; the
  // report does.
  EXPECT_TRUE(log.AnyContains("No point in selection no_point."));
  EXPECT_EQ(model->MemoryPoint("no_point", "arm_begin"), Vector3(1, 0, 0));
  EXPECT_FALSE(model->IsKeyframeAnimated());
}

}  // namespace
