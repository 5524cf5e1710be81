// The 2-D map's objects of the landscape: map cells read on use from the map-object block of a
// world file written here from the format (records int32 type, int32 id, then the members),
// cached and freed under memory pressure, held by single-cell and rectangle handles and
// preloaded within the frame's map-loading time; and, for worlds without map data, the map
// objects built from the static objects with forest and rock squares (against a golden list).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_caches.hpp"
#include "terrain/map_objects.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

// Map-object records as the format lays them out.
struct MapRecords {
  wfw::Bytes bytes;
  MapRecords& I32(int32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + 4);
    return *this;
  }
  MapRecords& F32(float v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + 4);
    return *this;
  }
  MapRecords& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // A position-only object (types such as 10, the cross): 16 bytes.
  MapRecords& Pos(int32_t type, int32_t id, float x, float z) { return I32(type).I32(id).F32(x).F32(z); }
  // A coloured rectangle (3, a building): 44 bytes, the colour 0xAARRGGBB last.
  MapRecords& Building(int32_t id, uint32_t argb) {
    I32(3).I32(id);
    for (float f : {60.0f, 60.0f, 70.0f, 60.0f, 60.0f, 70.0f, 70.0f, 70.0f}) F32(f);
    return I32(static_cast<int32_t>(argb));
  }
};

// The frame budget is the program's: a test gives it its own frame and puts it back after.
class SavedFrameBudget {
public:
  SavedFrameBudget() : saved_(GFrameTimeBudget()) {}
  ~SavedFrameBudget() { GFrameTimeBudget() = saved_; }

private:
  FrameTimeBudget saved_;
};

class MapCells : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
    wfw::World world;
    world.landRange = 8;
    world.terrainRange = 8;
    world.models = {""};
    world.classEntries.clear();
    world.objects.clear();
    world.roads.clear();
    world.mapCells[{1, 1}] = MapRecords().Pos(10, 7, 61.5f, 72.25f).Building(8, 0x0AC86432u).bytes;
    world.mapCells[{2, 1}] = MapRecords().I32(36).I32(9).bytes;
    world.mapCells[{3, 3}] = MapRecords().Pos(14, 3, 160, 170).Pos(15, 4, 165, 175).bytes;
    const wfw::Bytes bytes = wfw::Write(world);
    path = dir.WriteFile("map.qtr", std::string(bytes.begin(), bytes.end())).string();
    ASSERT_EQ(land.LoadWorld(path.c_str(), config.FindEntryPath("CfgWorlds/Plain")), 0);
    ASSERT_TRUE(land.IsMapStreaming());
  }
  int Uses(int x, int z) const {
    const MapObjectListFull* list = land.MapObjectsAt(x, z);
    return list ? list->GetUsed() : -1;
  }

  test_support::TempDir dir;
  ParamFile config;
  std::string path;
  Landscape land{nullptr, nullptr};
};

TEST_F(MapCells, ACellIsReadOnUseWaitsInTheCacheAndIsReadAgainAfterMemoryPressure) {
  EXPECT_EQ(land.MapObjectsAt(1, 1), nullptr);
  {
    MapObjectListUsed used = land.UseMapObjects(1, 1);
    ASSERT_TRUE(used.HoldsUse());
    ASSERT_EQ(used.Size(), 2);
    const MapObject& cross = *used.GetList()->Get(0);
    EXPECT_EQ(cross.Type(), 10);
    EXPECT_EQ(cross.Id(), 7);
    EXPECT_EQ(cross.Value(0), 61.5f);
    EXPECT_EQ(cross.Value(1), 72.25f);
    // Stored (200, 100, 50) with alpha 10: opaque and scaled to 128 at most.
    const MapObject& building = *used.GetList()->Get(1);
    EXPECT_EQ(building.Id(), 8);
    EXPECT_EQ(building.Value(7), 70.0f);
    EXPECT_EQ(building.Color(), 0xFF804020u);
    EXPECT_EQ(Uses(1, 1), 2);  // the handle's and the cache's
  }
  // Released: it waits in the cache with the cache's use.
  MapObjectListCache& cache = *land.GetMapObjectListCache();
  EXPECT_EQ(cache.GetDebugName(), RStringCT("Map lists"));
  EXPECT_FLOAT_EQ(cache.Priority(), 0.1f);
  ASSERT_TRUE(land.MapObjectsAt(1, 1)->IsInCache());
  EXPECT_EQ(Uses(1, 1), 1);
  EXPECT_EQ(cache.MemoryControlled(), static_cast<size_t>(land.MapObjectsAt(1, 1)->GetMemoryUsed()));
  // Memory pressure: the objects go, the record stays in its cell, empty.
  EXPECT_GT(cache.FreeAll(), 0u);
  ASSERT_NE(land.MapObjectsAt(1, 1), nullptr);
  EXPECT_EQ(land.MapObjectsAt(1, 1)->Size(), 0);
  EXPECT_EQ(cache.MemoryControlled(), 0u);
  MapObjectListUsed again = land.UseMapObjects(1, 1);
  ASSERT_EQ(again.Size(), 2);
  EXPECT_EQ(again.GetList()->Get(1)->Color(), 0xFF804020u);
}

TEST_F(MapCells, ABadTypeEndsTheCellWithOneReport) {
  test_support::RecordingFrameFunctions log;
  MapObjectListUsed used = land.UseMapObjects(2, 1);
  EXPECT_EQ(used.Size(), 0);
  EXPECT_EQ(land.MapObjectsAt(2, 1), nullptr);
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{path + ": Bad type reached: 2,1: 36"}));
}

TEST_F(MapCells, RectangleHandlesUseTheCellsTheyCoverAndMoveByTheDifference) {
  MapObjectListRectUsed rect(&land);
  land.UseMapObjectsInRect(rect, -3, -3, 3, 3);
  EXPECT_EQ(rect.X0(), 0);
  EXPECT_EQ(rect.Z0(), 0);
  EXPECT_EQ(Uses(1, 1), 2);  // the rectangle's and the cache's
  EXPECT_EQ(land.MapObjectsAt(3, 3), nullptr);
  // The same rectangle: nothing loaded or released.
  land.UseMapObjectsInRect(rect, 0, 0, 3, 3);
  EXPECT_EQ(Uses(1, 1), 2);
  // A copy holds its own uses.
  {
    MapObjectListRectUsed copy(rect);
    EXPECT_EQ(Uses(1, 1), 3);
  }
  EXPECT_EQ(Uses(1, 1), 2);
  // Moved on: (1, 1) left (the cache keeps it), (3, 3) entered; clamped to the grid.
  land.UseMapObjectsInRect(rect, 2, 2, 100, 100);
  EXPECT_EQ(rect.X1(), 8);
  EXPECT_EQ(Uses(1, 1), 1);
  EXPECT_EQ(Uses(3, 3), 2);
  rect.Release();
  EXPECT_EQ(Uses(3, 3), 1);
}

TEST_F(MapCells, PreloadingLoadsWithinTheFramesMapLoadingTime) {
  SavedFrameBudget keep;
  // No frame started: no time, not ready, nothing read.
  GFrameTimeBudget().Start(0.0f);
  EXPECT_FALSE(land.PreloadMapObjects(3, 3));
  EXPECT_EQ(land.MapObjectsAt(3, 3), nullptr);
  // A frame with time: ready, loaded and waiting in the cache.
  GFrameTimeBudget().Start(0.1f);
  EXPECT_TRUE(land.PreloadMapObjects(3, 3));
  ASSERT_NE(land.MapObjectsAt(3, 3), nullptr);
  EXPECT_EQ(land.MapObjectsAt(3, 3)->Size(), 2);
  EXPECT_TRUE(land.MapObjectsAt(3, 3)->IsInCache());
  // The frame's map time used up (charged as the clock would): the next cell waits.
  GFrameTimeBudget().Consume(7, 1.0f);
  EXPECT_FALSE(land.PreloadMapObjects(1, 1));
  EXPECT_EQ(land.MapObjectsAt(1, 1), nullptr);
  // A loaded cell and cells without data answer at once, time or not.
  EXPECT_TRUE(land.PreloadMapObjects(3, 3));
  EXPECT_TRUE(land.PreloadMapObjects(5, 5));
  EXPECT_TRUE(land.PreloadMapObjects(-1, 0));
  // The next frame goes on; a rectangle minus the part already done asks only for the rest.
  GFrameTimeBudget().Start(0.1f);
  EXPECT_TRUE(land.PreloadMapObjectsInRect(0, 0, 4, 4, 2, 2, 4, 4));
  EXPECT_NE(land.MapObjectsAt(1, 1), nullptr);
  // Memory pressure empties the cached records, which stay in their cells: not loaded any
  // more, so a frame without time answers not ready, and the next frame reads them again.
  EXPECT_GT(land.GetMapObjectListCache()->FreeAll(), 0u);
  ASSERT_NE(land.MapObjectsAt(3, 3), nullptr);
  EXPECT_EQ(land.MapObjectsAt(3, 3)->Size(), 0);
  GFrameTimeBudget().Start(0.0f);
  EXPECT_FALSE(land.PreloadMapObjects(3, 3));
  GFrameTimeBudget().Start(0.1f);
  EXPECT_TRUE(land.PreloadMapObjects(3, 3));
  EXPECT_EQ(land.MapObjectsAt(3, 3)->Size(), 2);
}

// ---- Map objects built from the static objects

// Tokens of a line, numbers within 1e-4 of the golden ones (other tokens exactly).
::testing::AssertionResult LinesMatch(const std::string& line, const std::string& golden) {
  std::istringstream a(line), b(golden);
  std::string x, y;
  while (true) {
    const bool ha = static_cast<bool>(a >> x), hb = static_cast<bool>(b >> y);
    if (!ha || !hb) {
      if (ha == hb) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "token count differs";
    }
    char* endX = nullptr;
    char* endY = nullptr;
    const double dx = std::strtod(x.c_str(), &endX), dy = std::strtod(y.c_str(), &endY);
    const bool numbers = *endX == 0 && *endY == 0;
    if (numbers ? std::fabs(dx - dy) > 1e-4 : x != y) return ::testing::AssertionFailure() << x << " vs " << y;
  }
}

std::string Describe(int cx, int cz, const MapObject& o) {
  char text[256];
  const int id = o.Id() < 0 && o.Id() != -1 ? (o.Id() & 0x7FF) : o.Id();
  std::snprintf(text, sizeof(text), "%d %d %d %d %d %d %d %d %g %g %g %g %g %g %g %g %08x", cx, cz, o.Type(), id,
                o.Byte(0), o.Byte(1), o.Byte(2), o.Byte(3), o.Value(0), o.Value(1), o.Value(2), o.Value(3), o.Value(4),
                o.Value(5), o.Value(6), o.Value(7), o.Color());
  return text;
}

Ref<LODShape> MapModel(const char* name, int mapType, Vector3 lo = Vector3(0, 0, 0), Vector3 hi = Vector3(0, 0, 0)) {
  Ref<LODShape> model = landscape_test::ModelOf(name, {{landscape_test::PointsLevel({lo, hi}), 1.0f}});
  model->SetMapType(mapType);
  return model;
}

class MapBuild : public ::testing::Test {
protected:
  void Build(const char* settings) {
    Configure(settings);
    struct Placed {
      LODShape* model;
      int index;
      float x, z;
    };
    // Cell (1, 1) covers x and z from 50 to 100 m; its 2 x 2 sub-squares are 25 m.
    const Placed cell11[] = {{tree, 1, 52, 52},  {tree, 2, 54, 51},   {tree, 3, 51, 55},  {tree, 4, 56, 58},
                             {tree, 5, 70, 62},  {bush, 6, 53, 60},   {bush, 7, 95, 95},  {small, 8, 80, 70},
                             {rock, 9, 60, 90},  {house, 10, 75, 75}, {tree, 11, 130, 85}};
    for (const Placed& p : cell11) Place(p.model, 1, 1, p.index, p.x, p.z);
    Place(tree, 2, 1, 1, 101, 52);
    land.BuildMapObjects();
  }
  void Configure(const char* settings) {
    ParamFile config;
    ASSERT_EQ(config_test::ParseText(config, std::string("class CfgWorlds { class W { ") + settings + " }; };"), 0);
    land.LoadWorldConfig(config.FindEntryPath("CfgWorlds/W").GetPointer());
    land.InitTerrainGrid(4, 50.0f);
    tree = MapModel("tree", 0);
    small = MapModel("small", 1);
    bush = MapModel("bush", 2);
    rock = MapModel("rock", 11);
    house = MapModel("house", 4, Vector3(-5, 0, -4), Vector3(5, 6, 4));
  }
  void Place(LODShape* model, int cx, int cz, int index, float x, float z) {
    Ref<Object> o = new Object(model, index, ObjectId::Static(cx, cz, index), true);
    o->SetKind(KindPrimary);
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(x, 0, z));
    o->SetTransform(t);
    land.AddObjectToCell(o, cx, cz, false);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (int z = 0; z < 4; z++) {
      for (int x = 0; x < 4; x++) {
        const MapObjectListFull* list = land.MapObjectsAt(x, z);
        for (int i = 0; list && i < list->Size(); i++) lines.push_back(Describe(x, z, *list->Get(i)));
      }
    }
    return lines;
  }

  Landscape land{nullptr, nullptr};
  Ref<LODShape> tree, small, bush, rock, house;
};

// minTreesInForestSquare 4 (threshold 1 per corner) and minRocksInRockSquare 2 (0.5): the
// dense trees of cell (1, 1) make one forest square whose outline hides the trees and the bush
// inside it; the rock makes a rock square and stays outside its outline; the tree listed in
// (1, 1) but standing in (2, 1) is reported and left off.
TEST_F(MapBuild, ForestAndRockSquaresFromTheStaticObjects) {
  test_support::RecordingFrameFunctions log;
  Build("minTreesInForestSquare = 4; minRocksInRockSquare = 2;");
  const std::string path = std::string(TERRAIN_GOLDEN_DIR) + "/map_squares.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') golden.push_back(line);
  }
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), golden.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); i++) EXPECT_TRUE(LinesMatch(lines[i], golden[i])) << lines[i];
  EXPECT_EQ(log.Reports(),
            (std::vector<std::string>{"Tree at 130.000, 85.000 out of grid (x-axis) - 0.200 rounded to 3"}));
}

TEST_F(MapBuild, WithoutTheSettingsEveryObjectKeepsItsOwnMapObject) {
  Build("minTreesInForestSquare = 0; minRocksInRockSquare = 0;");
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.size(), 12u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(" 25 "), std::string::npos) << line;
    EXPECT_EQ(line.find(" 33 "), std::string::npos) << line;
  }
}

// Three corners of a sub-square above the threshold and the fourth exactly at it: the area
// covers the whole sub-square, so the bush and the trees standing in it are hidden.
TEST_F(MapBuild, ASubSquareWhoseLastCornerLiesAtTheThresholdIsCoveredWhole) {
  Configure("minTreesInForestSquare = 4;");  // n = 2, threshold 1 per corner
  const float trees[][2] = {{51, 51}, {52, 52}, {74, 51}, {76, 51}, {51, 74}, {51, 76}, {74, 74}};
  int index = 1;
  for (const auto& p : trees) Place(tree, 1, 1, index++, p[0], p[1]);
  Place(bush, 1, 1, index, 60, 60);
  land.BuildMapObjects();
  const MapObjectListFull* list = land.MapObjectsAt(1, 1);
  ASSERT_NE(list, nullptr);
  int squares = 0;
  for (int i = 0; i < list->Size(); i++) {
    const MapObject& o = *list->Get(i);
    if (o.Type() == kMapForest) {
      squares++;
      continue;
    }
    EXPECT_FALSE(o.Value(0) < 75.0f && o.Value(1) < 75.0f) << "type " << o.Type() << " at " << o.Value(0) << ", "
                                                           << o.Value(1);
  }
  EXPECT_GE(squares, 1);
}

}  // namespace
