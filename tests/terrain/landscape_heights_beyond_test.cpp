// Heights past the edge of the height grid in a world that makes terrain beyond it: the height
// query answers the ground that is drawn there (the triangles of the built land segments),
// and a world without the synthesis keeps the edge heights.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/files/param_file.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/terrain_synth.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

// 32 x 32 land cells of 50 m over 64 x 64 terrain points (25 m apart).
class HeightsBeyondTheGrid : public ::testing::Test {
protected:
  void Load(bool synthesis) {
    ASSERT_EQ(config_test::ParseText(config_, std::string("class CfgWorlds { class Beyond { LandGrid = 50; "
                                                          "class OutsideTerrain { enableTerrainSynth = ") +
                                                  (synthesis ? "1" : "0") + "; }; }; };"),
              0);
    world_file_writer::World world;
    world.landRange = 32;
    world.terrainRange = 64;
    world.height = [](int x, int z) { return 10.0f + 3.0f * std::sin(float(x) * 0.3f) + 0.2f * float(z); };
    world.objects.clear();
    world.classEntries.clear();
    world.roads.clear();
    const world_file_writer::Bytes bytes = world_file_writer::Write(world);
    const auto path = dir_.WriteFile("beyond.qtr", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(land.LoadWorld(path.string().c_str(), config_.FindEntryPath("CfgWorlds/Beyond")), 0);
    land.SetSegmentLayout(4, 0);
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  ParamFile config_;
  Landscape land{nullptr, nullptr};
};

// Every ground triangle of level-0 segments beyond each edge, at the edge and at a corner:
// the query at points inside the triangle (its centroid and near each corner) gives the
// triangle's plane, with and without the gradient.
TEST_F(HeightsBeyondTheGrid, TheQueryAnswersTheDrawnGroundPastEveryEdge) {
  Load(true);
  ASSERT_NE(land.GetTerrainSynth(), nullptr);
  const LandCellRect rects[] = {{32, 8, 36, 12}, {-4, 8, 0, 12}, {8, 32, 12, 36}, {8, -4, 12, 0},
                                {30, 30, 34, 34}, {-6, -6, -2, -2}, {28, 8, 32, 12}};
  float largestChange = 0.0f;
  int triangles = 0;
  for (const LandCellRect& r : rects) {
    SCOPED_TRACE(testing::Message() << r.xMin << ", " << r.zMin);
    Ref<LandSegment> segment = land.BuildSegment(r, nullptr, 0);
    const Shape& shape = *segment->Level(0).terrainShape;
    const Vector3 centre = segment->Centre();
    const int grid = 9 * 9;  // the segment's grid vertices come first; skirts after them
    ASSERT_GE(shape.NVertices(), grid);
    const FaceData& faces = *shape.GetFaces();
    for (int o = 0; o < faces.Bytes(); o = faces.Next(o)) {
      if (faces.VertexCount(o) != 3) continue;
      const int a = faces.Vertex(o, 0), b = faces.Vertex(o, 1), c = faces.Vertex(o, 2);
      if (a >= grid || b >= grid || c >= grid) continue;
      const Vector3 p[3] = {shape.Pos(a) + centre, shape.Pos(b) + centre, shape.Pos(c) + centre};
      triangles++;
      // Weights of the centroid and of points near each corner.
      const float weights[4][3] = {{1 / 3.0f, 1 / 3.0f, 1 / 3.0f}, {0.8f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f},
                                   {0.1f, 0.1f, 0.8f}};
      for (const auto& w : weights) {
        const float x = w[0] * p[0].x + w[1] * p[1].x + w[2] * p[2].x;
        const float z = w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z;
        const float drawn = w[0] * p[0].y + w[1] * p[1].y + w[2] * p[2].y;
        EXPECT_NEAR(land.SurfaceY(x, z), drawn, 2e-3f) << x << ", " << z;
        float dX = 0.0f, dZ = 0.0f;
        EXPECT_NEAR(land.SurfaceY(x, z, &dX, &dZ), drawn, 2e-3f) << x << ", " << z;
        EXPECT_NEAR(land.SurfaceYWithGradient(x, z, &dX, &dZ), drawn, 2e-3f) << x << ", " << z;
        // How far the nearest edge vertex's height lies from what is drawn.
        const float cx = std::fmin(std::fmax(x, 0.0f), 63.0f * 25.0f);
        const float cz = std::fmin(std::fmax(z, 0.0f), 63.0f * 25.0f);
        largestChange = std::fmax(largestChange, std::fabs(drawn - land.SurfaceY(cx, cz)));
      }
    }
  }
  EXPECT_GT(triangles, 7 * 100);
  // The synthesis gives other ground than the edge heights would.
  EXPECT_GT(largestChange, 1.0f);
}

TEST_F(HeightsBeyondTheGrid, WithoutTheSynthesisThePointsPastTheEdgeTakeTheEdgeHeights) {
  Load(false);
  ASSERT_EQ(land.GetTerrainSynth(), nullptr);
  const float edge = 63.0f * 25.0f;
  for (const float along : {0.0f, 130.0f, 812.5f, edge}) {
    SCOPED_TRACE(along);
    EXPECT_NEAR(land.SurfaceY(edge + 40.0f, along), land.SurfaceY(edge, along), 1e-4f);
    EXPECT_NEAR(land.SurfaceY(along, -300.0f), land.SurfaceY(along, 0.0f), 1e-4f);
    EXPECT_NEAR(land.SurfaceY(-1e9f, along), land.SurfaceY(0.0f, along), 1e-4f);
  }
}

}  // namespace
