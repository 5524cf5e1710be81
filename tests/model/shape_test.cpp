/*
 * Builds small levels in memory and checks what a level derives from its vertices and how it
 * changes them: box, sphere and clip hints, merged and split vertices, mirroring, copying and
 * clearing, point maps and the vertex data class. Each test makes its own level, either a bare
 * Shape or one that MakeLevel fills from positions and face indices, so no state passes between
 * tests. Box and hints are read back after the matching Recalculate call, except where a test
 * checks that another operation keeps them up to date.
 */
#include "model/shape.hpp"

#include <gtest/gtest.h>

#include "model/special_levels.hpp"
#include "tests/model/model_fixture.hpp"

namespace {

using model_test::MakeLevel;

// With no vertices the box and radius come out as zeros rather than as an inverted or infinite
// box. The hints of a level that never had RecalculateHints called promise nothing: every mask bit
// may be set on some vertex (OR), and no bit is known to be set on all of them (AND).
TEST(ShapeTest, EmptyLevelHasTheZeroBoxAndCountsAsHavingItsGeometry) {
  Shape level;
  level.RecalculateBounds();
  EXPECT_EQ(level.NVertices(), 0);
  EXPECT_EQ(level.Min(), Vector3());
  EXPECT_EQ(level.Max(), Vector3());
  EXPECT_EQ(level.BRadius(), 0.0f);
  EXPECT_TRUE(level.IsGeometryAvailable());
  EXPECT_TRUE(level.IsGeometryHeld());
  EXPECT_EQ(level.OrHint(), kClipHintMask);
  EXPECT_EQ(level.AndHint(), 0u);
}

// The sphere comes from the box: its centre is the middle (1, 2, 2), and the radius is the
// distance to the corner (3, 4, 2), sqrt(2*2 + 2*2 + 0) = sqrt(8). The OR hint joins the flags of
// both vertices, 0x01000300, and the AND hint keeps what they share, 0x01000100.
TEST(ShapeTest, BoundsAndHintsFollowTheVertices) {
  Shape level;
  level.Data().uv[0].SetRange(0, 0, 1, 1);
  level.AddVertex(Vector3(-1, 0, 2), Vector3(0, 1, 0), 0x0100'0300, 0, 0);
  level.AddVertex(Vector3(3, 4, 2), Vector3(0, 1, 0), 0x0100'0100, 1, 1);
  level.RecalculateBounds();
  EXPECT_EQ(level.Min(), Vector3(-1, 0, 2));
  EXPECT_EQ(level.Max(), Vector3(3, 4, 2));
  EXPECT_EQ(level.BCenter(), Vector3(1, 2, 2));
  EXPECT_FLOAT_EQ(level.BRadius(), std::sqrt(8.0f));
  level.RecalculateHints();
  EXPECT_EQ(level.OrHint(), 0x0100'0300u);
  EXPECT_EQ(level.AndHint(), 0x0100'0100u);
  // Clearing a bit goes to every vertex and to the OR hint in the same call; RecalculateHints is
  // not run again before the hint is read.
  level.AndClipFlags(~0x0100'0000u);
  EXPECT_EQ(level.OrHint(), 0x0300u);
  EXPECT_EQ(level.Clip(0), 0x0300u);
  EXPECT_EQ(level.Clip(1), 0x0100u);
}

TEST(ShapeTest, AddVertexMergedReusesOnlyWithinPositiveTolerances) {
  Shape level;
  level.Data().uv[0].SetRange(0, 0, 1, 1);
  const int a = level.AddVertexMerged(Vector3(1, 1, 1), Vector3(0, 1, 0), 0, 0.5f, 0.5f, nullptr, -1, 0.01f, 0.01f);
  // 0.005 off in x lies within the 0.01 position tolerance, so the index of the first vertex comes
  // back and nothing is added.
  EXPECT_EQ(level.AddVertexMerged(Vector3(1.005f, 1, 1), Vector3(0, 1, 0), 0, 0.5f, 0.5f, nullptr, -1, 0.01f, 0.01f), a);
  // Outside the position tolerance, other clip flags, another UV, or no tolerance: new vertices.
  EXPECT_NE(level.AddVertexMerged(Vector3(1.02f, 1, 1), Vector3(0, 1, 0), 0, 0.5f, 0.5f, nullptr, -1, 0.01f, 0.01f), a);
  EXPECT_NE(level.AddVertexMerged(Vector3(1, 1, 1), Vector3(0, 1, 0), 0x100, 0.5f, 0.5f, nullptr, -1, 0.01f, 0.01f), a);
  EXPECT_NE(level.AddVertexMerged(Vector3(1, 1, 1), Vector3(0, 1, 0), 0, 0.6f, 0.5f, nullptr, -1, 0.01f, 0.01f), a);
  // Even an exact duplicate is added when both tolerances are 0, so zero switches merging off
  // instead of asking for an exact match.
  EXPECT_NE(level.AddVertexMerged(Vector3(1, 1, 1), Vector3(0, 1, 0), 0, 0.5f, 0.5f, nullptr, -1, 0, 0), a);
  // The first vertex and the four refused merges; the accepted merge added none.
  EXPECT_EQ(level.NVertices(), 5);
}

// With a map and a point number, the vertex goes to the index equal to its point. Point 2 in an
// empty level therefore grows the vertices to 3 and the map to 3 entries, with -1 marking a point
// that has no vertex yet.
TEST(ShapeTest, AddVertexMergedFillsThePointSlotOfTheMap) {
  Shape level;
  level.Data().uv[0].SetRange(0, 0, 1, 1);
  AutoArray<int16_t> map;
  EXPECT_EQ(level.AddVertexMerged(Vector3(5, 0, 0), Vector3(0, 1, 0), 0, 0, 0, &map, 2, 0.1f, 0.1f), 2);
  EXPECT_EQ(level.NVertices(), 3);
  ASSERT_EQ(map.Size(), 3);
  EXPECT_EQ(map[0], -1);
  EXPECT_EQ(map[2], 2);
  EXPECT_EQ(level.Pos(2), Vector3(5, 0, 0));
  // The slot is taken: an equal vertex of the same point merges with it.
  EXPECT_EQ(level.AddVertexMerged(Vector3(5, 0, 0), Vector3(0, 1, 0), 0, 0, 0, &map, 2, 0.1f, 0.1f), 2);
}

// A split adds a vertex at the given fraction from the first end to the second. Even fraction 0
// adds one, which is why two splits of a two-vertex level leave four vertices.
TEST(ShapeTest, SplitEdgeInterpolatesAndMarksTheClipFlags) {
  Ref<Shape> level = MakeLevel({{0, 0, 0}, {4, 2, 0}}, {});
  level->Data().clipFlags.Set(0, 0x0300'0100u | 0x1u);
  level->Data().clipFlags.Set(1, 0x0100'0100u | 0x2u);
  level->SetVertexByte(0, 0.0f);
  level->SetVertexByte(1, 1.0f);
  const int at0 = level->SplitEdge(0, 1, 0.0f);
  EXPECT_EQ(level->Pos(at0), level->Pos(0));
  EXPECT_EQ(level->PackedNorm(at0), level->PackedNorm(0));
  EXPECT_FLOAT_EQ(level->U(at0), level->U(0));
  // The new vertex keeps only the flags both ends share, 0x03000100 & 0x01000100 = 0x01000100,
  // while the low six bits are all set whatever the ends had (0x1 and 0x2 here).
  EXPECT_EQ(level->Clip(at0), 0x0100'0100u | 0x3Fu);
  const int mid = level->SplitEdge(0, 1, 0.25f);
  EXPECT_EQ(level->Pos(mid), Vector3(1, 0.5f, 0));
  EXPECT_NEAR(level->U(mid), 1.0f, 1e-3);
  EXPECT_EQ(level->VertexByte(mid), 64);  // 63.75
  EXPECT_EQ(level->NVertices(), 4);
}

// Every x and z of the level's positions, normals, box, proxies, keyframes and planes turns
// sign; a second mirror gives back the level exactly.
TEST(ShapeTest, MirroringTwiceRestoresTheLevel) {
  // Turning the sign of x and z together is a half turn about the y axis, which keeps handedness.
  Ref<Shape> level = MakeLevel({{1, 2, 3}, {-4, 0.5f, 2}, {0.5f, -1, -6}}, {{0, 1, 2}});
  level->Data().normals.Set(1, PackedNormal(Vector3(0.6f, 0.0f, 0.8f)));
  level->Data().tangents.Resize(6);
  for (int i = 0; i < 6; i++) level->Data().tangents[i] = PackedNormal(Vector3(0.1f * i, -0.3f, 0.5f));
  level->RecalculatePlanes();
  Ref<ProxyObject> proxy = new ProxyObject;
  proxy->transform.SetRotationY(0.3f);
  proxy->transform.SetPosition(Vector3(2, 1, -3));
  // The inverse is derived from the transform, so it is refreshed after the last change; the test
  // compares both matrices at the end.
  proxy->UpdateInverse();
  level->Proxies().Add(proxy);
  ShapeKeyframe frame;
  frame.points.Add(Vector3(7, 8, 9));
  level->Keyframes().Add(frame);
  // The copy owns its proxies, so mirroring the level leaves the transforms compared against it
  // untouched. It has to be taken after the planes, proxy and keyframe are in place.
  const Shape before(*level);

  level->Mirror();
  EXPECT_EQ(level->Pos(0), Vector3(-1, 2, -3));
  // Negating swaps the ends of a range: x ran from -4 to 1 and now runs from -1 to 4, z ran from
  // -6 to 3 and now runs from -3 to 6. Changing signs without exchanging minimum and maximum would
  // leave the box inside out.
  EXPECT_EQ(level->Min(), Vector3(-1, -1, -3));
  EXPECT_EQ(level->Max(), Vector3(4, 2, 6));
  EXPECT_EQ(level->Keyframes()[0].points[0], Vector3(-7, 8, -9));
  EXPECT_EQ(level->Proxies()[0]->transform.Position(), Vector3(-2, 1, 3));
  EXPECT_FLOAT_EQ(level->FacePlanes()[0].normal.x, -before.FacePlanes()[0].normal.x);
  // Compared as a packed field, with no tolerance: the sign turns without rounding, as an exact
  // return after the second mirror requires.
  EXPECT_EQ(level->PackedNorm(1).Field(0), -before.PackedNorm(1).Field(0));

  level->Mirror();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(level->Pos(i), before.Pos(i));
    EXPECT_EQ(level->PackedNorm(i), before.PackedNorm(i));
  }
  for (int i = 0; i < 6; i++) EXPECT_EQ(level->GetData()->tangents[i], before.GetData()->tangents[i]);
  EXPECT_EQ(level->Min(), before.Min());
  EXPECT_EQ(level->Max(), before.Max());
  EXPECT_EQ(level->BCenter(), before.BCenter());
  EXPECT_EQ(level->Keyframes()[0].points[0], Vector3(7, 8, 9));
  for (int e = 0; e < 12; e++) {
    EXPECT_EQ(level->Proxies()[0]->transform.Element(e), before.Proxies()[0]->transform.Element(e));
    EXPECT_EQ(level->Proxies()[0]->invTransform.Element(e), before.Proxies()[0]->invTransform.Element(e));
  }
  EXPECT_EQ(level->FacePlanes()[0].normal, before.FacePlanes()[0].normal);
}

TEST(ShapeTest, CopyTakesItsOwnProxiesAndClearKeepsThem) {
  Ref<Shape> level = MakeLevel({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  level->Proxies().Add(new ProxyObject);
  level->AddNamedSel(NamedSelection("Wheel", IndexSelection(), IndexSelection()));
  // Switching selections off leaves out the named selections alone; the face is still copied, into
  // storage of the copy's own.
  Shape::CopyOptions noSelections;
  noSelections.selections = false;
  const Shape copy(*level, noSelections);
  EXPECT_NE(copy.Proxies()[0].GetRef(), level->Proxies()[0].GetRef());
  EXPECT_EQ(copy.NamedSelections().Size(), 0);
  EXPECT_EQ(copy.NFaces(), 1);
  EXPECT_NE(copy.GetFaces(), level->GetFaces());

  level->Clear();
  EXPECT_EQ(level->NVertices(), 0);
  EXPECT_EQ(level->NFaces(), 0);
  EXPECT_EQ(level->NamedSelections().Size(), 0);
  EXPECT_EQ(level->Proxies().Size(), 1);
}

// Both conditions must hold, and the two maps are kept or dropped together. The point to vertex
// map is {0, 1} for the identity and {0, 0} otherwise, while the vertex to point map is {0} in
// every case, so the first one decides for both.
TEST(ShapeTest, PointMapsStayOnlyForGeometryLevelsWithAMapThatIsNotTheIdentity) {
  struct Case {
    float resolution;
    bool identity;
    bool kept;
  };
  const Case cases[] = {{1.0f, false, false}, {Resolution::kGeometry, false, true}, {Resolution::kGeometry, true, false},
                        {Resolution::kViewGunnerGeometry, false, true}, {Resolution::kMemory, false, false}};
  for (const Case& c : cases) {
    Shape level;
    level.PointToVertexMap().Add(0);
    level.PointToVertexMap().Add(c.identity ? 1 : 0);
    level.VertexToPointMap().Add(0);
    level.DropPointMaps(c.resolution);
    EXPECT_EQ(level.PointToVertexMap().Size() > 0, c.kept) << c.resolution;
    EXPECT_EQ(level.VertexToPointMap().Size() > 0, c.kept) << c.resolution;
  }
}

// The needs of all sections are joined bit by bit and one class must cover the result: 7 alone
// gives class 2, 7 | 39 = 39 gives class 3, and 39 | 64 = 103 fits no class, so the answer falls
// back to 2.
TEST(ShapeTest, VertexDataClassCoversTheSectionsNeeds) {
  Shape level;
  ShapeSection plain;
  level.Sections().Add(plain);
  EXPECT_EQ(level.VertexDataClass(), 2);  // no material: 7
  Ref<TexMaterial> second = new TexMaterial("second");
  second->SetVertexShaderID(VSNormalMap);  // 39
  ShapeSection withSecond;
  withSecond.material = second;
  level.Sections().Add(withSecond);
  EXPECT_EQ(level.VertexDataClass(), 3);  // 39 itself: 261 and 7 lack bit 32
  Ref<TexMaterial> shadow = new TexMaterial("shadow");
  shadow->SetVertexShaderID(VSShadowVolume);  // 64: no class holds 39 | 64
  ShapeSection withShadow;
  withShadow.material = shadow;
  level.Sections().Add(withShadow);
  EXPECT_EQ(level.VertexDataClass(), 2);
}

}  // namespace
