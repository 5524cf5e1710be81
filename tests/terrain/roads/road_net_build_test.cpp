// The road network of a world made from its objects: a link per road object from the memory
// points of its model, joined to the neighbouring pieces.

#include <gtest/gtest.h>

#include "model/named_selection.hpp"
#include "model/special_levels.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// A straight piece 6 m wide and 20 m long along z, its start ("LB", "PB") at -10, its end
// ("LE", "PE") at +10.
Ref<LODShape> StraightPiece() {
  Ref<Shape> memory = landscape_test::PointsLevel({{-3, 0, -10}, {3, 0, -10}, {-3, 0, 10}, {3, 0, 10}});
  const char* names[4] = {"LB", "PB", "LE", "PE"};
  for (int16_t v = 0; v < 4; v++) memory->AddNamedSel(NamedSelection(names[v], IndexSelection(&v, 1), IndexSelection()));
  return landscape_test::ModelOf("data3d\\straight.t3d",
                                 {{landscape_test::RoadwayQuad(-3, 3, -10, 10, 0), 1.0f},
                                  {landscape_test::RoadwayQuad(-3, 3, -10, 10, 0), Resolution::kRoadway},
                                  {memory, Resolution::kMemory}});
}

TEST(RoadNetBuild, RoadObjectsBecomeLinksJoinedToTheirNeighbours) {
  test_support::RecordingFrameFunctions quiet;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(8, 50.0f);
  Ref<LODShape> piece = StraightPiece();
  // Two pieces along z with a gap of 5 m, and one of no road kind beside them.
  const Vector3 at[3] = {{100, 0, 100}, {100, 0, 125}, {110, 0, 100}};
  for (int i = 0; i < 3; i++) {
    Ref<Object> o = landscape_test::StaticAt(piece, at[i], i + 1);
    if (i < 2) o->SetKind(KindRoad);
    land.AddObject(o);
  }
  RoadNet net;
  net.Build(land);
  ASSERT_EQ(net.LinkCount(), 2);
  // Both lie in square 2, 2 (100 / 50 - 0.5 = 1.5 rounds to even).
  ASSERT_EQ(net.Links(2, 2).Size(), 2);
  const RoadLink& a = net.Links(2, 2)[0];
  const RoadLink& b = net.Links(2, 2)[1];
  EXPECT_EQ(a.GetShapeType(), 4);
  EXPECT_EQ(a.connections[1], &b);
  EXPECT_EQ(b.connections[0], &a);
  // The near join moved both ends to their midpoint.
  EXPECT_FLOAT_EQ(a.points[1].z, 112.5f);
  EXPECT_FLOAT_EQ(b.points[0].z, 112.5f);
  EXPECT_FLOAT_EQ(a.points[0].z, 90.0f);
  EXPECT_EQ(a.connections[0], nullptr);
  EXPECT_STREQ(a.model.CStr(), "data3d\\straight.t3d");
}

}  // namespace
