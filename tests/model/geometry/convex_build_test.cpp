/*
 * Builds convex components from box levels and checks what is derived from them: centres, inside
 * tests, memory, the grounding of stacked pieces, occluder edges, the tree crown and the lookup by
 * selection. BoxLevel supplies the component selections, ModelOf puts the levels into a model, and
 * BuildConvexComponents turns the selections into sets. Expected indices follow the order of the
 * boxes: each has eight vertices, so the second box starts at vertex 8.
 */
#include <gtest/gtest.h>

#include "box_fixture.hpp"
#include "model/lod_shape.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using geometry_test::AddBox;
using geometry_test::Box;
using geometry_test::BoxLevel;
using geometry_test::kBase;
using geometry_test::kTop;

// The special levels are looked up after the last level is added. The components are not built
// here, since some tests must first set the occluder flag or install a log recorder.
Ref<LODShape> ModelOf(std::initializer_list<std::pair<Ref<Shape>, float>> levels) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("house.t3d");
  for (const auto& l : levels) model->AddShape(l.first, l.second);
  model->ScanSpecialLevels();
  return model;
}

TEST(ConvexComponents, BuiltFromComponentSelectionsWithCentresAndInsideTests) {
  Ref<Shape> geometry = BoxLevel({kBase, kTop});
  // A selection of three points is no piece.
  const int16_t three[] = {0, 1, 2};
  geometry->AddNamedSel(NamedSelection("component99", IndexSelection(three, 3), IndexSelection()));
  Ref<Shape> memory = new Shape;
  memory->AddVertex(Vector3(0.5f, 2.5f, 0), Vector3(0, 1, 0), 0, 0, 0);
  const int16_t aim[] = {0};
  memory->AddNamedSel(NamedSelection("zamerny", IndexSelection(aim, 1), IndexSelection()));
  Ref<LODShape> model = ModelOf({{geometry, Resolution::kGeometry}, {memory, Resolution::kMemory}});
  test_support::RecordingFrameFunctions log;
  model->BuildConvexComponents();
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Strange convex component99 in house.t3d:geometry"});
  ConvexComponents* set = model->GetConvexComponents(model->FindGeometryLevel());
  ASSERT_EQ(set->Size(), 2);
  // Slots count from 0 while component numbers count from 1.
  EXPECT_EQ((*set)[1]->GetIndex(), 2);
  EXPECT_EQ((*set)[0]->Min(), kBase.min);
  EXPECT_EQ(model->GeometryCenter(), Vector3(0, 1.5f, 0));
  EXPECT_FLOAT_EQ(model->GeometrySphere(), std::sqrt(16.0f + 9.0f + 4.0f) * 0.5f);
  EXPECT_EQ(model->AimingCenter(), Vector3(0.5f, 2.5f, 0));
  // The third point lies within the common bounds of the two boxes but beside the upper one and
  // above the lower, so it tests the pieces and not the overall box.
  struct Case {
    Vector3 p;
    bool inside;
  } cases[] = {{{1.9f, 1.9f, 0.9f}, true}, {{0.9f, 2.9f, 0}, true}, {{1.5f, 2.5f, 0}, false}, {{0, 3.1f, 0}, false}};
  for (const Case& c : cases) EXPECT_EQ(model->IsInside(c.p), c.inside) << c.p.x << "," << c.p.y;
  // No view geometry level: no view set.
  EXPECT_EQ(model->GetConvexComponents(model->FindViewGeometryLevel()), nullptr);
  ConvexComponent empty;
  // A component without planes has nothing that could exclude a point, so even a distant one
  // counts as inside.
  EXPECT_TRUE(empty.IsInside(geometry->FacePlanes(), Vector3(100, 100, 100)));
}

TEST(ConvexComponents, FoundByNumberAndMeasured) {
  Ref<LODShape> model = ModelOf({{BoxLevel({kBase, kTop}), Resolution::kGeometry}});
  model->BuildConvexComponents();
  ConvexComponents* set = model->GetConvexComponents(model->FindGeometryLevel());
  ASSERT_EQ(set->Size(), 2);
  const int number = (*set)[1]->GetIndex();
  EXPECT_EQ(set->FindByNumber(number), 1);
  EXPECT_EQ(set->FindByNumber(12345), -1);
  EXPECT_EQ(ConvexComponents().FindByNumber(0), -1);
  // A box: 8 points, 6 faces.
  EXPECT_EQ((*set)[0]->MemoryUsed(), 2 * 8 + 4 * 6);
  // Counts 24 bytes for the set, 4 for each reserved slot, used or not, and 2 * 40 for the two
  // boxes.
  EXPECT_EQ(set->MemoryUsed(), 24 + 4 * set->MaxSize() + 2 * (2 * 8 + 4 * 6));
  // Moved points: EnsureBounds keeps valid bounds, UpdateBounds takes the new positions.
  Shape* level = model->GetLevelLocked(model->FindGeometryLevel());
  // Makes the bounds valid before the points move. SetPos does not invalidate them, so the next
  // EnsureBounds leaves the old box.
  set->EnsureBounds(*level);
  const Vector3 before = (*set)[0]->Max();
  for (int i = 0; i < 8; i++) level->SetPos(i) = level->Pos(i) + Vector3(0, 10, 0);
  set->EnsureBounds(*level);
  EXPECT_EQ((*set)[0]->Max(), before);
  set->UpdateBounds(*level);
  EXPECT_EQ((*set)[0]->Max(), before + Vector3(0, 10, 0));
}

TEST(Grounding, PiecesStandingOnOthersReachBelowGroundFloatingOnesStay) {
  // The lower box reaches below the ground (y = 0); the upper one's bottom lies inside the
  // lower one's top; a third box floats.
  const Box lower{{-2, -1, -2}, {2, 1, 2}}, upper{{-1, 0.8f, -1}, {1, 2, 1}}, floating{{5, 4, 5}, {6, 5, 6}};
  Ref<Shape> geometry = BoxLevel({upper, floating, lower});
  Ref<LODShape> model = ModelOf({{geometry, Resolution::kGeometry}});
  model->BuildConvexComponents();
  for (int v = 0; v < 8; v++) {
    const Vector3& p = geometry->Pos(v);
    // Bit 1 of the vertex number selects the top corners, so v & 2 separates height 2 from the
    // bottom. The bottom drops from 0.8 to -0.5 although the supporting box comes last in the
    // level.
    EXPECT_FLOAT_EQ(p.y, (v & 2) ? 2.0f : -0.5f) << v;
    EXPECT_FLOAT_EQ(geometry->Pos(8 + v).y, (v & 2) ? 5.0f : 4.0f) << v;
  }
  const ConvexComponent& moved = *model->GetConvexComponents(model->FindGeometryLevel())->Get(0);
  EXPECT_FLOAT_EQ(moved.Min().y, -0.5f);
  // Its planes follow the moved bottom.
  EXPECT_TRUE(moved.IsInside(geometry->FacePlanes(), Vector3(0, -0.4f, 0)));
}

TEST(OccluderEdges, HighLongTopEdgesHeaviestFirst) {
  // Reaching below the ground, the box stands without support.
  Ref<Shape> view = BoxLevel({{{-5, -1, -2}, {5, 10, 2}}});
  Ref<Shape> geometry = BoxLevel({kBase});
  Ref<LODShape> model = ModelOf({{geometry, Resolution::kGeometry}, {view, Resolution::kViewGeometry}});
  // The flag is set before the build, because the build clears it again when no edge qualifies, as
  // in the low model below.
  model->SetCanOcclude(true);
  model->BuildConvexComponents();
  ASSERT_TRUE(model->CanOcclude());
  // The top face's four edges at height 10: the two of length 10 weigh 1000, the two of 4 weigh
  // 160.
  const auto& edges = model->OccluderEdges();
  ASSERT_EQ(edges.Size(), 4);
  for (int i = 0; i < 4; i++) {
    const Vector3 a = view->Pos(edges[i].a), b = view->Pos(edges[i].b);
    // Ends are stored with the smaller index first, so an edge shared by two faces has one form
    // and is listed once.
    EXPECT_LT(edges[i].a, edges[i].b);
    EXPECT_EQ(a.y, 10.0f);
    EXPECT_EQ(b.y, 10.0f);
    EXPECT_FLOAT_EQ((a - b).SquareSizeXZ(), i < 2 ? 100.0f : 16.0f) << i;
  }

  Ref<Shape> lowView = BoxLevel({{{-0.5f, -0.1f, -0.5f}, {0.5f, 0.5f, 0.5f}}});
  Ref<LODShape> low = ModelOf({{BoxLevel({kBase}), Resolution::kGeometry}, {lowView, Resolution::kViewGeometry}});
  low->SetCanOcclude(true);
  low->BuildConvexComponents();
  EXPECT_EQ(low->OccluderEdges().Size(), 0);
  EXPECT_FALSE(low->CanOcclude());
}

TEST(TreeCrown, ViewComponentsWithASurfaceElseTheViewBoxElseTheModelBox) {
  test_support::RecordingFrameFunctions log;
  Vector3 min, max;
  Ref<LODShape> noView = ModelOf({{BoxLevel({kBase}), 1.0f}});
  // The fallback reads the model box, so that box has to be computed first.
  noView->CalculateMinMax(false);
  noView->TreeCrown(min, max);
  EXPECT_EQ(min, noView->Min());
  EXPECT_EQ(max, noView->Max());
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Tree crown?"});

  Ref<Shape> view = BoxLevel({kBase, kTop});
  Ref<LODShape> tree = ModelOf({{BoxLevel({kBase}), 1.0f}, {view, Resolution::kViewGeometry}});
  tree->BuildConvexComponents();
  tree->TreeCrown(min, max);
  EXPECT_EQ(min, Vector3(-2, 0, -1));
  EXPECT_EQ(max, Vector3(2, 3, 1));
}

TEST(ComponentsOfSelection, FireComponentsHoldingOrHeldByTheSelection) {
  Ref<Shape> fire = BoxLevel({kBase, kTop});
  const int16_t topCorners[] = {8, 9, 10, 11, 12, 13, 14, 15};
  const int16_t oneCorner[] = {3};
  // Vertex 1 belongs to the lower box and 9 to the upper, so neither component holds this
  // selection, and it holds neither of them.
  const int16_t both[] = {1, 9};
  fire->AddNamedSel(NamedSelection("turret", IndexSelection(topCorners, 8), IndexSelection()));
  fire->AddNamedSel(NamedSelection("hatch", IndexSelection(oneCorner, 1), IndexSelection()));
  fire->AddNamedSel(NamedSelection("across", IndexSelection(both, 2), IndexSelection()));
  Ref<LODShape> model = ModelOf({{BoxLevel({kBase}), Resolution::kGeometry}, {fire, Resolution::kFireGeometry}});
  model->BuildConvexComponents();
  struct Case {
    const char* name;
    std::vector<int> components;
  } cases[] = {{"turret", {1}}, {"hatch", {0}}, {"across", {}}, {"absent", {}}};
  for (const Case& c : cases) {
    AutoArray<int> out;
    model->ComponentsOfSelection(out, c.name);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.components) << c.name;
  }
}

}  // namespace
