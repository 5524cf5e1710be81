// The sea: water levels of detail, the shared water meshes, water segment records and the
// water segment cache, and the sea drawing loop on the recording engine, immediate and on the
// drawing pool.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/threads/micro_jobs.hpp"
#include "d3d9/engine_recording.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/land_cache_water.hpp"
#include "terrain/landscape.hpp"
#include "terrain/water_segment.hpp"
#include "scene_services_fixture.hpp"
#include "tests/terrain/land_layout_fixture.hpp"

namespace {

// Everything visible, projection values 1 and 1, lights none; jobs on a pool when given one.
class WaterScene : public TestSceneServices {
public:
  void ProjectionValues(const Scene&, float& p, float& q) const override { p = q = 1.0f; }
  float ViewDistance(const Scene&) const override { return 1e6f; }
  bool SphereOutsideView(const Scene&, const Vector3&, float) const override { return false; }
  bool BoxOutsideView(const Scene&, const Vector3&, const Vector3&) const override { return false; }
  bool ThreadedDrawing() const override { return pool != nullptr; }
  MicroJobManager* DrawJobPool() const override { return pool; }

  MicroJobManager* pool = nullptr;
};

// The recording engine, which also keeps the (job, worker) pair of every buffer prepared: the
// device engine files a worker's buffer under its job's reserved slot, so a worker of 0 or more
// must come with a job of 0 or more.
class PrepareRecordingEngine : public EngineRecording {
public:
  int PrepareCommandBuffer(int job, int worker) override {
    {
      std::lock_guard<std::mutex> lock(preparedLock_);
      prepared_.emplace_back(job, worker);
    }
    return EngineRecording::PrepareCommandBuffer(job, worker);
  }
  std::vector<std::pair<int, int>> Prepared() const {
    std::lock_guard<std::mutex> lock(preparedLock_);
    return prepared_;
  }

private:
  mutable std::mutex preparedLock_;
  std::vector<std::pair<int, int>> prepared_;
};

// The recording engine published for the shapes' drawing; put back after.
class WaterDrawing : public ::testing::Test {
protected:
  WaterDrawing() : previous_(TheEngine) { TheEngine = &engine; }
  ~WaterDrawing() override { TheEngine = previous_; }

  // 32 x 32 cells of 50 m (four water segments of 8 cells a side), all 10 m under the sea.
  void FlatSeaBed(Landscape& land) {
    land.InitTerrainGrid(32, 50.0f);
    land_layout_test::UseEightCellWaterSegments(land);
    for (int z = 0; z < 32; z++)
      for (int x = 0; x < 32; x++) land.SetHeight(x, z, -10.0f);
  }
  // The water-data lines of the log: "waterData context count=81 first=h,u,v,1".
  std::vector<std::string> WaterLines() const {
    std::vector<std::string> out;
    for (const std::string& c : engine.Calls())
      if (c.rfind("waterData", 0) == 0) out.push_back(c);
    return out;
  }

  PrepareRecordingEngine engine;

private:
  Engine* previous_;
};

struct LevelCase {
  float d, nearClip;
  int level;
};

TEST(WaterLevelOfDetail, FollowsTheDistanceInSegmentWidths) {
  const float l = 400.0f;
  const LevelCase cases[] = {
      {50.0f, 0.1f, 0},       // within 100 x sqrt(p q): always the finest level
      {l, 0.1f, 0},           // 3 - 0 - 3.5 = -0.5 rounds to 0
      {3.0f * l, 0.1f, 1},    // 3 + log2 3 - 3.5 = 1.08
      {16.0f * l, 0.1f, 3},   // 3.5 rounds (halves to even) to 4, clamped to 3
      {300.0f, 3.0f * l, 1},  // the near clip distance stands in for a nearer segment
  };
  for (const LevelCase& c : cases) {
    EXPECT_EQ(WaterLevelOfDetail(c.d, l, 1.0f, 1.0f, c.nearClip), c.level) << "d=" << c.d << " near=" << c.nearClip;
  }
}

TEST(WaterMeshSubdivision, FollowsTheSceneComplexity) {
  EXPECT_EQ(WaterMeshSubdivision(8, 300000.0f), 8);  // q 15000, J 2
  EXPECT_EQ(WaterMeshSubdivision(8, 100000.0f), 6);  // q clamped up to 10000
  EXPECT_EQ(WaterMeshSubdivision(8, 1e9f), 16);      // clamped to 16
  // Four cells a side: e kept a multiple of 8 / 4 = 2, at least 2.
  EXPECT_EQ(WaterMeshSubdivision(4, 300000.0f), 8);
  EXPECT_EQ(WaterMeshSubdivision(4, 0.0f), 6);
}

TEST_F(WaterDrawing, SharedMeshIsBuiltOncePerSubdivision) {
  // Without a vertex buffer the mesh keeps its geometry to look at.
  engine.Answers().canCreateBuffers = false;
  Landscape land(&engine, nullptr);
  land_layout_test::UseEightCellWaterSegments(land);
  land.SetWaterComplexity(300000.0f);
  land.BuildWaterMesh(0);
  Ref<Shape> mesh = land.WaterCache().grids[0];
  ASSERT_TRUE(mesh.NotNull());
  // 64 x 64 cells of 0.125 wave units (6.25 m), the edges 1 cm further out, two triangles each.
  ASSERT_EQ(mesh->NVertices(), 65 * 65);
  EXPECT_EQ(mesh->NFaces(), 64 * 64 * 2);
  EXPECT_FLOAT_EQ(mesh->Pos(0).x, -200.01f);
  EXPECT_FLOAT_EQ(mesh->Pos(2).x - mesh->Pos(1).x, 6.25f);
  EXPECT_FLOAT_EQ(mesh->Pos(64).x, 200.01f);
  EXPECT_NEAR(mesh->U(1), 0.125f, 1e-4f);
  ASSERT_EQ(mesh->NSections(), 1);
  EXPECT_EQ(mesh->Sections()[0].special, 0x9100u);
  // The coarsest level halves the cells three times.
  land.BuildWaterMesh(3);
  EXPECT_EQ(land.WaterCache().grids[3]->NVertices(), 9 * 9);

  // Same subdivision: the mesh stays; another one: a new mesh.
  land.BuildWaterMesh(0);
  EXPECT_EQ(land.WaterCache().grids[0].GetRef(), mesh.GetRef());
  land.SetWaterComplexity(100000.0f);
  land.BuildWaterMesh(0);
  EXPECT_NE(land.WaterCache().grids[0].GetRef(), mesh.GetRef());
  EXPECT_EQ(land.WaterCache().grids[0]->NVertices(), 49 * 49);
}

TEST_F(WaterDrawing, SegmentRecordsHoldTheGroundAndTheWaveCells) {
  struct Case {
    int size;
    float cell;
  };
  // A 50 m land grid reads the vertices; a 25 m one the surface every 50 m.
  for (const Case c : {Case{32, 50.0f}, Case{64, 25.0f}}) {
    Landscape land(&engine, nullptr);
    land.InitTerrainGrid(c.size, c.cell);
    land_layout_test::UseEightCellWaterSegments(land);
    for (int z = 0; z < c.size; z++)
      for (int x = 0; x < c.size; x++) land.SetHeight(x, z, static_cast<float>(x) + 0.5f * static_cast<float>(z));
    Ref<WaterSegment> segment;
    land.BuildWaterSegment(segment, LandCellRect{8, 0, 16, 8});
    ASSERT_TRUE(segment.NotNull());
    ASSERT_EQ(segment->Vertices().Size(), 81);
    // Row 1 (z = 1), column 2 (x = 10): the ground at (500 m, 50 m).
    const WaterSegment::Vertex& v = segment->Vertices()[1 * 9 + 2];
    const float expected = land.SurfaceY(500.0f, 50.0f);
    EXPECT_FLOAT_EQ(v.height, expected) << c.cell;
    EXPECT_FLOAT_EQ(v.u, 10.0f);
    EXPECT_FLOAT_EQ(v.v, 1.0f);
    EXPECT_FLOAT_EQ(v.one, 1.0f);
  }
}

TEST_F(WaterDrawing, SegmentCacheKeepsTheRecentAndDropsTheOldest) {
  Landscape land(&engine, nullptr);
  FlatSeaBed(land);
  LandCacheWater& water = land.WaterCache();
  water.waterCapacity = 2;
  const LandCellRect a{0, 0, 8, 8}, b{8, 0, 16, 8}, c{16, 0, 24, 8};
  Ref<WaterSegment> first = water.GetWaterSegment(land, a);
  EXPECT_EQ(water.GetWaterSegment(land, a).GetRef(), first.GetRef());
  water.GetWaterSegment(land, b);
  water.GetWaterSegment(land, a);  // a is now the most recent
  water.GetWaterSegment(land, c);  // b goes
  EXPECT_EQ(water.Count(), 2);
  EXPECT_TRUE(water.hash.Find(b)->IsNull());
  EXPECT_EQ(water.hash.Find(a)->GetRef(), first.GetRef());
  // The rebuild switch makes a new segment under the same rectangle.
  GWaterRebuild = true;
  Ref<WaterSegment> rebuilt = water.GetWaterSegment(land, a);
  GWaterRebuild = false;
  EXPECT_NE(rebuilt.GetRef(), first.GetRef());
  EXPECT_EQ(water.hash.Find(a)->GetRef(), rebuilt.GetRef());
  EXPECT_EQ(water.recentlyUsed.Size(), 2);
}

// The water part is the land cache's own: memory on demand gives back its oldest segment, and
// a new water segment size or emptying the cache drops its segments and meshes.
TEST_F(WaterDrawing, TheLandCacheOwnsTheWaterSegments) {
  Landscape land(&engine, nullptr);
  FlatSeaBed(land);
  LandCache& cache = land.GetLandCache();
  LandCacheWater& water = land.WaterCache();
  ASSERT_EQ(&water, &cache.water);
  const LandCellRect a{0, 0, 8, 8}, b{8, 0, 16, 8};
  cache.GetWaterSegment(land, a);
  cache.GetWaterSegment(land, b);
  EXPECT_EQ(cache.WaterSegments(), 2);
  EXPECT_EQ(cache.FreeOneItem(), 1344u);
  EXPECT_TRUE(water.hash.Find(a)->IsNull());
  EXPECT_TRUE(water.hash.Find(b)->NotNull());

  land.BuildWaterMesh(0);
  ASSERT_TRUE(water.grids[0].NotNull());
  // The same layout keeps them; another water segment size drops them.
  cache.SetLayout(cache.SegmentSize(), cache.SegmentOffset(), cache.SegmentLevels(), cache.WaterSegmentSize(),
                  cache.MergedMaterials());
  EXPECT_EQ(water.Count(), 1);
  cache.SetLayout(cache.SegmentSize(), cache.SegmentOffset(), cache.SegmentLevels(), 4, cache.MergedMaterials());
  EXPECT_EQ(water.Count(), 0);
  EXPECT_TRUE(water.grids[0].IsNull());
  EXPECT_EQ(water.waterSegmentSize, 4);
  cache.GetWaterSegment(land, LandCellRect{0, 0, 4, 4});
  land.BuildWaterMesh(0);
  cache.Clear();
  EXPECT_EQ(water.Count(), 0);
  EXPECT_TRUE(water.grids[0].IsNull());
}

TEST_F(WaterDrawing, DrySegmentsAreSkipped) {
  // Ground of the second segment along x: 1 m above the highest sea + 0.25 m, or just under it.
  struct Case {
    float ground;
    int drawn;
  };
  for (const Case c : {Case{1.25f, 15}, Case{0.2f, 16}}) {
    Landscape land(&engine, nullptr);
    FlatSeaBed(land);
    for (int z = 8; z <= 16; z++)
      for (int x = 8; x <= 16; x++) land.SetHeight(x, z, c.ground);
    land.RebuildWaterCells(false);
    engine.ClearCalls();
    WaterScene scene;
    land.DrawWater(LandCellRect{0, 0, 32, 32}, scene.frame);
    EXPECT_EQ(static_cast<int>(WaterLines().size()), c.drawn) << c.ground;
    EXPECT_EQ(land.WaterCache().hash.Find(LandCellRect{8, 8, 16, 16})->IsNull(), c.drawn == 15);
  }
}

// A water cell keeps its lowest ground in steps of 0.05 m rounded down, so that it never looks
// higher than its ground, within [-127, 127] steps.
TEST_F(WaterDrawing, AWaterCellsLowestGroundIsRoundedDownWithinItsRange) {
  struct Case {
    float ground, stored;
  };
  for (const Case c : {Case{5.04f, 5.0f}, Case{5.01f, 5.0f}, Case{-0.01f, -0.05f}, Case{-0.04f, -0.05f},
                       Case{6.35f, 6.35f}, Case{6.44f, 6.35f}, Case{-6.35f, -6.35f}, Case{-6.44f, -6.35f}}) {
    Landscape land(&engine, nullptr);
    FlatSeaBed(land);
    for (int z = 0; z < 32; z++)
      for (int x = 0; x < 32; x++) land.SetHeight(x, z, c.ground);
    land.RebuildWaterCells(false);
    EXPECT_FLOAT_EQ(land.WaterCellLowestGround(1, 2), c.stored) << c.ground;
  }
  // The lowest point of the cell's ground counts, on the cell's far edge too (cell 1 along x and
  // 2 along z spans grid points 8 to 16 and 16 to 24); its neighbours past that edge don't see it.
  Landscape land(&engine, nullptr);
  FlatSeaBed(land);
  for (int z = 0; z < 32; z++)
    for (int x = 0; x < 32; x++) land.SetHeight(x, z, 3.0f);
  land.SetHeight(16, 24, 1.02f);
  land.RebuildWaterCells(false);
  EXPECT_FLOAT_EQ(land.WaterCellLowestGround(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(land.WaterCellLowestGround(2, 3), 1.0f);
  EXPECT_FLOAT_EQ(land.WaterCellLowestGround(0, 2), 3.0f);
  EXPECT_FLOAT_EQ(land.WaterCellLowestGround(1, 1), 3.0f);
}

// A world configuration starts the ground over at 0 m: the sea drawing measures it again
// instead of skipping segments by the last world's dry ground.
TEST_F(WaterDrawing, AWorldConfigurationForgetsTheLastGround) {
  Landscape land(&engine, nullptr);
  FlatSeaBed(land);
  for (int z = 0; z < 32; z++)
    for (int x = 0; x < 32; x++) land.SetHeight(x, z, 5.0f);
  land.RebuildWaterCells(false);
  EXPECT_EQ(land.WaterCellLowestGround(0, 0), 5.0f);
  land.LoadWorldConfig(nullptr);
  EXPECT_EQ(land.SurfaceY(10.0f, 10.0f), 0.0f);
  engine.ClearCalls();
  WaterScene scene;
  land.DrawWater(LandCellRect{0, 0, 32, 32}, scene.frame);
  // The configuration chose the layout for the view distance of 900 m: water segments of 4
  // cells, 8 x 8 of them.
  EXPECT_EQ(land.WaterCache().waterSegmentSize, 4);
  EXPECT_EQ(WaterLines().size(), 64u);
  EXPECT_EQ(land.WaterCellLowestGround(0, 0), 0.0f);
}

TEST_F(WaterDrawing, SeaParametersAndImmediateSegments) {
  Landscape land(&engine, nullptr);
  FlatSeaBed(land);
  land.SetSeaLevel(1.5f);
  land.RebuildWaterCells(false);
  engine.ClearCalls();
  WaterScene scene;
  land.DrawWater(LandCellRect{0, 0, 16, 8}, scene.frame);
  const std::vector<std::string>& calls = engine.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "seaParams 1.5 -0.5 -3 -1 -8 9 9 50");
  const std::vector<std::string> water = WaterLines();
  ASSERT_EQ(water.size(), 2u);
  // Immediate: context -1, the segments in x order, each drawn at its centre on the sea.
  EXPECT_EQ(water[0], "waterData -1 count=81 first=-10,0,0,1");
  EXPECT_EQ(water[1], "waterData -1 count=81 first=-10,8,0,1");
  int objects = 0;
  for (const std::string& c : calls) {
    if (c.rfind("beginObject -1", 0) != 0) continue;
    const char* where = objects++ == 0 ? "|200,1.5,200 " : "|600,1.5,200 ";
    EXPECT_NE(c.find(where), std::string::npos) << c;
  }
  EXPECT_EQ(objects, 2);
  // Without jobs the buffers are started with no workers and ended after the loop, and each
  // segment is prepared on the main context (no job, no worker).
  EXPECT_EQ(engine.StartedBuffers(), std::vector<int>{0});
  EXPECT_EQ(engine.Prepared(), (std::vector<std::pair<int, int>>{{-1, -1}, {-1, -1}}));
  // The shared mesh is a static buffer: the sea's fine meshes hold more vertices than a
  // dynamic one may.
  int meshes = 0;
  for (const std::string& c : calls) {
    if (c.rfind("vbCreate", 0) != 0) continue;
    meshes++;
    EXPECT_NE(c.find(" kind=3 "), std::string::npos) << c;
  }
  EXPECT_GE(meshes, 1);
}

// The drawing lines of the log (buffers are made whenever a mesh is first needed and refreshed
// on the main thread before the jobs run) with the context number after the call's name
// removed.
std::vector<std::string> WithoutContexts(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (std::string c : calls) {
    if (c.rfind("vbCreate", 0) == 0 || c.rfind("vbRefresh", 0) == 0) continue;
    const size_t space = c.find(' ');
    if (space != std::string::npos) {
      const size_t next = c.find(' ', space + 1);
      const std::string word = c.substr(space + 1, next - space - 1);
      if (!word.empty() && (word == "-1" || std::isdigit(static_cast<unsigned char>(word[0]))))
        c.erase(space, next == std::string::npos ? std::string::npos : next - space);
    }
    out.push_back(c);
  }
  return out;
}

TEST_F(WaterDrawing, JobsRecordOneBufferPerSegmentOnThePool) {
  WaterScene immediate;
  std::vector<std::string> serial;
  {
    Landscape land(&engine, nullptr);
    FlatSeaBed(land);
    land.RebuildWaterCells(false);
    engine.ClearCalls();
    land.DrawWater(LandCellRect{0, 0, 32, 32}, immediate.frame);
    serial = engine.Calls();
  }
  MicroJobManager pool;
  pool.CreateThreads(2);
  WaterScene threaded;
  threaded.pool = &pool;
  Landscape land(&engine, nullptr);
  FlatSeaBed(land);
  land.RebuildWaterCells(false);
  engine.ClearCalls();
  land.DrawWater(LandCellRect{0, 0, 32, 32}, threaded.frame);
  const std::vector<std::string> calls = engine.Calls();
  pool.Stop();

  // The immediate drawing started no workers; the jobs the caller and two threads.
  EXPECT_EQ(engine.StartedBuffers(), (std::vector<int>{0, 3}));
  // Each segment's buffer is one run of lines from its water data to its mesh's end, recorded
  // in a worker context, and the runs come back in the loop's order (x outer, z inner).
  int segments = 0;
  int context = -2;
  for (const std::string& c : calls) {
    if (c.rfind("waterData", 0) == 0) {
      ASSERT_EQ(context, -2) << "a buffer started inside another: " << c;
      context = std::stoi(c.substr(10));
      EXPECT_GE(context, 0);
      char expected[64];
      std::snprintf(expected, sizeof expected, "first=-10,%d,%d,1", segments / 4 * 8, segments % 4 * 8);
      EXPECT_NE(c.find(expected), std::string::npos) << c;
      segments++;
    } else if (c.rfind("endMesh", 0) == 0) {
      EXPECT_EQ(std::stoi(c.substr(8)), context);
      context = -2;
    } else if (context != -2 && c.find(' ') != std::string::npos && c.rfind("beginObject", 0) == 0) {
      EXPECT_EQ(std::stoi(c.substr(12)), context);
    }
  }
  EXPECT_EQ(segments, 16);
  // The same drawing as the immediate one, context numbers aside.
  std::vector<std::string> serialDrawing(serial.begin() + 1, serial.end());
  std::vector<std::string> threadedDrawing(calls.begin() + 1, calls.end());
  EXPECT_EQ(WithoutContexts(threadedDrawing), WithoutContexts(serialDrawing));
}

}  // namespace
