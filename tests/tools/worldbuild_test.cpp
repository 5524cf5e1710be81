// The world-file tool (tools/worldbuild) run as the content build runs it, its output read back
// by the tests' own reader of the file layout (support/world_file_reader.hpp), not by the
// program's world reader.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/temp_dir.hpp"
#include "support/world_file_reader.hpp"
#include "terrain/road.hpp"

namespace {

using namespace test_world_file;

// ---------------------------------------------------------------------------------------------
// Running the tool.

class WorldBuild : public ::testing::Test {
protected:
  // Runs the tool on `description` (a file path); its exit code, stderr in `errors`.
  int Run(const std::string& description, const std::string& output, std::string* errors = nullptr) {
    test_support::ChildProgram child;
    if (!child.Start({SIM_WORLDBUILD, description, output}, dir_.Str(), dir_.Str())) return -1;
    const int code = child.Wait();
    if (errors) *errors = child.Errors();
    return code;
  }
  // Writes `text` as a description, runs the tool and parses what it wrote.
  ::testing::AssertionResult Build(const std::string& text, WorldFile& w) {
    const std::string description = dir_.WriteFile("world.txt", text).string();
    std::string errors;
    if (const int code = Run(description, (dir_.Path() / "world.wrp").string(), &errors); code != 0)
      return ::testing::AssertionFailure() << "exit " << code << ": " << errors;
    return ParseWorld(ReadBytes((dir_.Path() / "world.wrp").string()), w);
  }
  static std::vector<uint8_t> ReadBytes(const std::string& path) { return ReadFileBytes(path); }

  test_support::TempDir dir_;
};

const char kFlatHead[] =
    "landRange 16\nterrainRange 16\nlandGrid 10\nseaFloor -5\n"
    "material ground ground.kvmat 12\ncover ground\n";

// ---------------------------------------------------------------------------------------------

// The shipped island's road links, filed into the road network as the loader files them, answer
// the AI's road queries where the column test mission's trucks drive: on the road north of the
// ridge, not 40 m beside it, and a point of the road ahead of a truck's front.
TEST_F(WorldBuild, TheIslandsRoadAnswersTheRoadQueriesAlongTheColumnsWay) {
  const std::string out = (dir_.Path() / "sampleisland.wrp").string();
  std::string errors;
  ASSERT_EQ(Run(SIM_WORLD_DESCRIPTION, out, &errors), 0) << errors;
  WorldFile w;
  ASSERT_TRUE(ParseWorld(ReadBytes(out), w));
  RoadNet net(w.landX);
  for (const RoadLinkRecord& r : w.roads) {
    RoadLink link;
    for (size_t i = 0; i + 2 < r.points.size(); i += 3) link.points.Add(Vector3(r.points[i], r.points[i + 1], r.points[i + 2]));
    net.Add(r.cellX, r.cellZ, link);
  }
  EXPECT_EQ(net.LinkCount(), static_cast<int>(w.roads.size()));
  struct Case {
    const char* what;
    float x, z;
    bool onRoad;
  };
  const Case cases[] = {
      {"the leader's start", 1484, 1789, true},  {"the follower's start", 1480, 1750, true},
      {"the parked car", 1493, 1867, true},       {"the waypoint", 1507, 1983, true},
      {"40 m west of the road", 1444, 1789, false}, {"the open sea", 100, 100, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net.FindRoadAt(Vector3(c.x, 0, c.z), 0.0f, w.landGrid) != nullptr, c.onRoad) << c.what;
  }
  // A target 10 m west of the road, a truck's front on the road 20 m south of it: a road point
  // at least 6.25 m (a land cell / 8) ahead of the front, on the road.
  Vector3 point;
  const Vector3 front(1480.5f, 0, 1770);
  const Vector3 target(1474, 0, 1790);
  ASSERT_TRUE(net.FindRoadPointNear(point, target, front, w.landGrid / 8, 3, 6, false, w.landGrid));
  EXPECT_NE(net.FindRoadAt(point, 0.0f, w.landGrid), nullptr);
  EXPECT_GT(point.z, front.z + 6.0f);
  EXPECT_LT(std::hypot(point.x - target.x, point.z - target.z), 15.0f);
}

// The shipped island, written from content/world/ as the content build writes it.
TEST_F(WorldBuild, SampleIslandFollowsTheLayout) {
  const std::string out = (dir_.Path() / "sampleisland.wrp").string();
  std::string errors;
  ASSERT_EQ(Run(SIM_WORLD_DESCRIPTION, out, &errors), 0) << errors;
  WorldFile w;
  ASSERT_TRUE(ParseWorld(ReadBytes(out), w));

  EXPECT_EQ(w.landX, 64);
  EXPECT_EQ(w.terrainX, 64);
  EXPECT_EQ(w.landGrid, 50.0f);
  // Every block of 1024 bytes or more is compressed, and compresses well.
  EXPECT_LT(w.heightsPacked, 64u * 64 * 4 / 2);
  EXPECT_LT(w.grassPacked, 64u * 64 / 2);
  // The open sea at the corners, land at the island's centre, the lookout hill above both, the
  // bay north of it under water; the ground's folds are not smooth (neighbouring slopes differ).
  EXPECT_FLOAT_EQ(w.Height(0, 0), -20.0f);
  EXPECT_GT(w.Height(32, 32), 5.0f);
  EXPECT_GT(SurfaceY(w, 720, 1482), 30.0);
  EXPECT_LT(SurfaceY(w, 680, 2250), -3.0);
  int bends = 0;
  for (int x = 20; x < 44; x++) {
    const float a = w.Height(x, 32) - w.Height(x - 1, 32), b = w.Height(x + 1, 32) - w.Height(x, 32);
    if ((a > 0.2f && b < -0.2f) || (a < -0.2f && b > 0.2f)) bends++;
  }
  EXPECT_GE(bends, 2);

  EXPECT_EQ(w.materials, (std::vector<std::string>{"", "island\\sand.kvmat", "island\\grass.kvmat", "island\\rock.kvmat",
                                                   "island\\forest.kvmat", "island\\seabed.kvmat"}));
  ASSERT_EQ(w.models.size(), 19u);
  EXPECT_EQ(w.models[0], "samples\\house.t3d");
  EXPECT_EQ(w.models[10], "samples\\runway.t3d");
  EXPECT_EQ(w.models[13], "samples\\fountain.t3d");
  // The low wall and the ledge stand within a few steps of the squad's start by the meeting point
  // (1520, 2210), the soft tree and the fence beside the road north of the harbour (1405, 1420),
  // once each.
  const struct {
    size_t model;
    const char* name;
    float x, z, within;
  } kNearby[] = {{14, "samples\\lowwall.t3d", 1520, 2210, 30},
                 {15, "samples\\ledge.t3d", 1520, 2210, 30},
                 {16, "samples\\softtree.t3d", 1405, 1420, 20},
                 {17, "samples\\fence.t3d", 1405, 1420, 20}};
  for (const auto& n : kNearby) {
    EXPECT_EQ(w.models[n.model], n.name);
    int placed = 0;
    for (const ObjectRecord& o : w.objects) {
      if (o.model != static_cast<int>(n.model)) continue;
      placed++;
      EXPECT_LT(std::hypot(o.t.m[9] - n.x, o.t.m[11] - n.z), n.within) << n.name;
    }
    EXPECT_EQ(placed, 1) << n.name;
  }
  // Three forest blocks on the eastern side of the wood on the hill east of the bay, each on a
  // land cell's centre and on dry ground, their cells marked as holding a forest.
  EXPECT_EQ(w.models[18], "samples\\forest.t3d");
  int blocks = 0;
  for (const ObjectRecord& o : w.objects) {
    if (o.model != 18) continue;
    blocks++;
    EXPECT_LT(std::hypot(o.t.m[9] - 1160, o.t.m[11] - 1940), 80) << o.id;
    EXPECT_GT(o.t.m[10], 6.0f) << o.id;
    EXPECT_NEAR(std::fmod(o.t.m[9], 50.0f), 25.0f, 1e-3) << o.id;
    EXPECT_NEAR(std::fmod(o.t.m[11], 50.0f), 25.0f, 1e-3) << o.id;
    EXPECT_TRUE(w.summary[static_cast<size_t>(o.cellZ) * 64 + o.cellX] & 8) << o.id;
  }
  EXPECT_EQ(blocks, 3);
  // The road pieces' models: the road's and the runway's.
  auto isRoadPiece = [](const ObjectRecord& o) { return o.model == 2 || o.model == 10; };
  // The open sea's cells take the sea bed (5), the lookout's steep slope rock (3), the wood east of
  // the bay the forest floor (4), the beach below the village sand (1), the fields grass (2);
  // every cell names a material.
  EXPECT_EQ(w.textures->Get(0, 0), 5u);
  EXPECT_EQ(w.textures->Get(CellOf(1020, 50), CellOf(1980, 50)), 4u);
  EXPECT_EQ(w.textures->Get(CellOf(700, 50), CellOf(1760, 50)), 1u);
  EXPECT_EQ(w.textures->Get(CellOf(1500, 50), CellOf(1000, 50)), 2u);
  // The crag by the pier, which the lookout's first view sees beyond the beach, rises well over
  // the beach with bare rock on its flanks.
  EXPECT_GT(SurfaceY(w, 930, 1880), 30.0);
  int cragRock = 0;
  for (int z = CellOf(1760, 50); z <= CellOf(2000, 50); z++)
    for (int x = CellOf(810, 50); x <= CellOf(1050, 50); x++)
      if (w.textures->Get(x, z) == 3u) cragRock++;
  EXPECT_GE(cragRock, 4);
  std::vector<int> used(6, 0);
  for (int z = 0; z < 64; z++)
    for (int x = 0; x < 64; x++) {
      ASSERT_LT(w.textures->Get(x, z), 6u) << x << "," << z;
      used[w.textures->Get(x, z)]++;
    }
  for (int m = 1; m < 6; m++) EXPECT_GT(used[static_cast<size_t>(m)], 0) << m;

  // A peak on each hill's top.
  ASSERT_GE(w.peaks.size(), 15u);
  ASSERT_EQ(w.peaks.size() % 3, 0u);
  for (const auto& [x, z] : std::vector<std::pair<float, float>>{{1500, 1300}, {700, 1330}, {1900, 2600}, {1050, 1950}}) {
    bool found = false;
    for (size_t i = 0; i < w.peaks.size(); i += 3)
      if (std::hypot(w.peaks[i] - x, w.peaks[i + 2] - z) < 150 && w.peaks[i + 1] > 20.0f) found = true;
    EXPECT_TRUE(found) << x << "," << z;
  }

  // The placed objects (houses, trucks, the tower, the pier, road pieces) and the scattered
  // trees and bushes, each in the cell of its position and, but for the road pieces (below),
  // standing on the terrain, with ids 0 up.
  ASSERT_GT(w.objects.size(), 200u);
  const size_t count = w.objects.size();
  EXPECT_EQ(w.lastObjectId, static_cast<int>(count) - 1);
  std::vector<bool> seen(count, false);
  for (const ObjectRecord& o : w.objects) {
    ASSERT_GE(o.id, 0);
    ASSERT_LT(o.id, static_cast<int>(count));
    EXPECT_FALSE(seen[static_cast<size_t>(o.id)]);
    seen[static_cast<size_t>(o.id)] = true;
    EXPECT_EQ(CellOf(o.t.m[9], 50), o.cellX) << o.id;
    EXPECT_EQ(CellOf(o.t.m[11], 50), o.cellZ) << o.id;
    EXPECT_EQ(o.shapeParameter, 2);
    if (isRoadPiece(o)) continue;
    EXPECT_NEAR(o.t.m[10], SurfaceY(w, o.t.m[9], o.t.m[11]), 1e-3) << o.id;
    // The orientation is a turn about the vertical: unit columns, up straight up.
    EXPECT_NEAR(o.t.m[0] * o.t.m[0] + o.t.m[2] * o.t.m[2], 1.0, 1e-5);
    EXPECT_EQ(o.t.m[4], 1.0f);
  }
  // Trucks (model class "truck") and the models marked preload (the houses, the woods) ask for
  // their cells to load with the world; the road does not.
  const ObjectRecord* truck = nullptr;
  for (const ObjectRecord& o : w.objects)
    if (o.model == 1) truck = &o;
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(w.summary[static_cast<size_t>(truck->cellZ) * 64 + truck->cellX] & 3, 3);
  for (const ObjectRecord& o : w.objects) {
    const uint8_t s = w.summary[static_cast<size_t>(o.cellZ) * 64 + o.cellX];
    if (o.model == 0) {
      EXPECT_TRUE(s & 16) << o.id;
      EXPECT_EQ(s & 3, 3) << o.id;
    }
    if (isRoadPiece(o)) {
      EXPECT_TRUE(s & 4) << o.id;
    }
    EXPECT_TRUE(w.geography->Get(o.cellX, o.cellZ) & 0x8000) << o.id;  // the cell holds objects
  }

  // A road link per road piece (the three roads' points make 52 pieces, the taxiway's 11 and the
  // runway's 14, which lies on level ground): its ends on the terrain,
  // start and end roles, the id the loader gives the road object, its model and transform. The
  // piece's model, 1 m long, is stretched from its start to its end: the direction column runs
  // between the two ends, the position lies half way, the aside column stays a level unit
  // vector square to the road.
  ASSERT_EQ(w.roads.size(), 77u);
  int runwayPieces = 0;
  for (const RoadLinkRecord& r : w.roads) {
    ASSERT_EQ(r.points.size(), 6u);
    EXPECT_EQ(r.types, (std::vector<uint8_t>{0, 1}));
    if (r.model == "samples\\runway.t3d") {
      runwayPieces++;
      for (int p = 0; p < 2; p++) EXPECT_NEAR(r.points[p * 3 + 1], 9.0, 1e-3);
    } else {
      EXPECT_EQ(r.model, "samples\\road.t3d");
    }
    for (int p = 0; p < 2; p++) EXPECT_NEAR(r.points[p * 3 + 1], SurfaceY(w, r.points[p * 3], r.points[p * 3 + 2]), 1e-3);
    ASSERT_TRUE(r.objectId & 0x80000000u);
    const int cz = static_cast<int>((r.objectId >> 21) & 0x3FF), cx = static_cast<int>((r.objectId >> 11) & 0x3FF);
    const ObjectRecord* match = nullptr;
    for (const ObjectRecord& o : w.objects)
      if (o.cellX == cx && o.cellZ == cz && static_cast<uint32_t>(o.id & 0x7FF) == (r.objectId & 0x7FF)) match = &o;
    ASSERT_NE(match, nullptr) << std::hex << r.objectId;
    EXPECT_TRUE(isRoadPiece(*match));
    EXPECT_EQ(std::memcmp(match->t.m, r.t.m, sizeof r.t.m), 0);
    const float* m = r.t.m;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(m[9 + k] - 0.5f * m[6 + k], r.points[static_cast<size_t>(k)], 1e-3) << k;
      EXPECT_NEAR(m[9 + k] + 0.5f * m[6 + k], r.points[static_cast<size_t>(3 + k)], 1e-3) << k;
    }
    EXPECT_NEAR(m[0] * m[0] + m[2] * m[2], 1.0, 1e-5);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_NEAR(m[0] * m[6] + m[2] * m[8], 0.0, 1e-3);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(r.cellX, CellOf(r.t.m[9], 50));
    EXPECT_EQ(r.cellZ, CellOf(r.t.m[11], 50));
  }  EXPECT_EQ(runwayPieces, 14);
}

// A world the same everywhere stores each grid as one word: a zero byte and the packed cells.
TEST_F(WorldBuild, UniformGridsAreOneWord) {
  WorldFile w;
  ASSERT_TRUE(Build(kFlatHead, w));
  EXPECT_EQ(w.geographyBytes, 5u);
  EXPECT_EQ(w.environmentBytes, 5u);
  for (const TreeGrid* g : {w.geography.get(), w.environment.get(), w.textures.get(), w.objectIndex.get(), w.mapIndex.get()})
    EXPECT_FALSE(g->IsTree());
  // Sea floor everywhere: depth class 3 in bits 0-1 and 5-6; the sea's weight 3 of 3.
  EXPECT_EQ(w.geography->Get(0, 0), 3u | 3u << 5);
  EXPECT_EQ(w.geography->Get(15, 15), 3u | 3u << 5);
  EXPECT_EQ(w.environment->Get(7, 3), 3u);
  EXPECT_EQ(w.textures->Get(9, 9), 1u);
  EXPECT_TRUE(w.peaks.empty());
  EXPECT_TRUE(w.objects.empty());
  EXPECT_TRUE(w.roads.empty());
  EXPECT_EQ(w.lastObjectId, -1);
  EXPECT_EQ(w.roadBlockSize, 16 * 16 * 4);  // one zero count per cell
  // Under water: no clutter.
  for (uint8_t g : w.grass) ASSERT_EQ(g, 0);
}

// One cell that differs makes a tree down to that cell; its neighbours in the same leaf word
// keep their own values, and every cell reads back through the format's addressing.
TEST_F(WorldBuild, OneDifferentCellMakesATreeToIt) {
  WorldFile w;
  ASSERT_TRUE(Build(std::string(kFlatHead) + "model box box.t3d -\nobject box 55 95\n", w));
  // The object stands in cell (5, 9): bit 15 of its geography word.
  ASSERT_TRUE(w.geography->IsTree());
  EXPECT_EQ(w.geography->Nodes(), 2);  // 16 x 16 cells: two levels, one node on each
  for (int z = 0; z < w.geography->ExtentZ(); z++)
    for (int x = 0; x < w.geography->ExtentX(); x++) {
      const uint32_t expected = (3u | 3u << 5) | (x == 5 && z == 9 ? 0x8000u : 0u);
      ASSERT_EQ(w.geography->Get(x, z), expected) << x << "," << z;
    }
  // The object index: cells before (5, 9) in walk order start at 0, cells after it at 60 (one record of 60 bytes).
  ASSERT_EQ(w.objects.size(), 1u);
  EXPECT_EQ(w.objects[0].cellX, 5);
  EXPECT_EQ(w.objects[0].cellZ, 9);
  EXPECT_EQ(w.objectBlockSize, 60);
  bool after = false;
  for (const auto& [x, z] : w.objectIndex->WalkOrder()) {
    EXPECT_EQ(w.objectIndex->Get(x, z), after ? 60u : 0u) << x << "," << z;
    if (x == 5 && z == 9) after = true;
  }
}

// Blocks of 1024 bytes or more are LZO streams, smaller ones raw: the heights of 16 x 16
// vertices (1024 bytes) are compressed, their grass map (256 bytes) is not.
TEST_F(WorldBuild, BlocksFromTheirSizeOnAreCompressed) {
  WorldFile w;
  ASSERT_TRUE(Build(std::string(kFlatHead) + "island 80 80 60 30 10\n", w));
  EXPECT_LT(w.heightsPacked, 1024u);
  EXPECT_EQ(w.grassPacked, 256u);
  EXPECT_FLOAT_EQ(w.Height(8, 8), 10.0f);  // the island's top
  EXPECT_FLOAT_EQ(w.Height(0, 0), -5.0f);
  EXPECT_EQ(w.grass[8 * 16 + 8], 12);  // land takes its material's clutter height
  EXPECT_EQ(w.geography->Get(8, 8) & 0x63, 0u);  // dry
}

// The file ids 5 and 2053 share their low 11 bits; in one cell the second road piece gets the
// index 5 + 211, as the loader will give it.
TEST_F(WorldBuild, ObjectIdsStepPastTakenIndices) {
  std::ostringstream d;
  d << "landRange 64\nterrainRange 64\nlandGrid 10\nseaFloor 1\nmaterial g g.kvmat 0\ncover g\n"
       "model box box.t3d -\nmodel road road.t3d road\n";
  for (int id = 0; id <= 2053; id++) {
    if (id == 5 || id == 2053)
      d << "road road 292 292 298 298\n";  // one piece, centred in cell (29, 29)
    else
      d << "object box " << (5 + 10 * (id % 60)) << " " << (405 + 10 * (id / 60 % 20)) << "\n";
  }
  WorldFile w;
  ASSERT_TRUE(Build(d.str(), w));
  ASSERT_EQ(w.roads.size(), 2u);
  const uint32_t cell = 0x80000000u | 29u << 21 | 29u << 11;
  EXPECT_EQ(w.roads[0].objectId, cell | 5u);
  EXPECT_EQ(w.roads[1].objectId, cell | 216u);
  EXPECT_EQ(w.lastObjectId, 2053);
  EXPECT_EQ(w.objects.size(), 2054u);
}

struct BadDescription {
  const char* text;
  const char* message;  // what stderr names, after "world.txt:<line>: "
};

class WorldBuildRefuses : public WorldBuild, public ::testing::WithParamInterface<BadDescription> {};

TEST_P(WorldBuildRefuses, ABadDescriptionWithItsLine) {
  const std::string description = dir_.WriteFile("world.txt", GetParam().text).string();
  const std::string out = (dir_.Path() / "world.wrp").string();
  std::string errors;
  EXPECT_EQ(Run(description, out, &errors), 1);
  EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
  EXPECT_FALSE(std::ifstream(out).good());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldBuildRefuses,
    ::testing::Values(
        BadDescription{"landRange 32\nterrainRange 32\nlandGrid 10\nmaterial g g.kvmat 0\ncover g\n",
                       "world.txt: landRange must be a power of 4"},
        BadDescription{"landRange 16\nterrainRange 24\nlandGrid 10\nmaterial g g.kvmat 0\ncover g\n",
                       "terrainRange must be a power of two"},
        BadDescription{"landRange 16\nterrainRange 16\nlandGrid 10\nmaterial g g.kvmat 0\ncover g 5\n",
                       "the last cover line must take the rest"},
        BadDescription{"landRange 16\n\nterrain 16\n", "world.txt:3: unknown key terrain"},
        BadDescription{"landRange 16\nlandGrid x\n", "world.txt:2: not a number: x"},
        BadDescription{"landRange 16\nlandGrid 10\ncover stone\n", "world.txt:3: unknown material stone"},
        BadDescription{"landRange 16\nlandGrid 10\nmodel a a.t3d -\nobject a 160 5\n", "world.txt:4: position outside the world"},
        BadDescription{"landRange 16\nlandGrid 10\nobject a 5 5\n", "world.txt:3: unknown model a"},
        BadDescription{"landRange 16\nlandGrid 10\nmodel r r.t3d road\nroad r 5 5\n",
                       "world.txt:4: road takes a model and at least two x z points"},
        BadDescription{"landRange 16\nlandGrid 10\nmaterial g g.kvmat 300\n", "clutter height in 0..255 cm expected"},
        BadDescription{"bay 5 5 10 20 -3\n", "world.txt:1: bay needs 0 < shore width <= radius"},
        BadDescription{"noise 2 0 1\n", "world.txt:1: noise needs a positive wavelength"},
        BadDescription{"flat 0 0 10 10 0 5 3\n", "world.txt:1: flat needs a positive width"},
        BadDescription{"steep rock 0.5\n", "world.txt:1: unknown material rock"},
        BadDescription{"material g g.kvmat 0\nsteep g 0\n", "world.txt:2: steep needs a positive gradient"},
        BadDescription{"material g g.kvmat 0\npatch g 5 5\n", "world.txt:2: patch takes 4 to 5 values"},
        BadDescription{"landRange 16\nlandGrid 10\nmodel t t.t3d tree\nscatter t 50 50 10 0 1\n",
                       "world.txt:4: scatter needs a positive radius, a count from 1 to 4096"},
        BadDescription{"model t t.t3d tree later\n", "world.txt:1: the word after a model's class can only be preload"}));

// The shaping and dressing keys: a bay lowers the ground to its depth, steep cells take the rock,
// a patch its material above its floor, and scattered objects stand above their floor and off
// the roads, on headings of their own.
TEST_F(WorldBuild, BaysSteepSlopesPatchesAndScatteredObjectsFollowTheirLines) {
  WorldFile w;
  ASSERT_TRUE(Build("landRange 16\nterrainRange 16\nlandGrid 20\nseaFloor -10\n"
                    "island 160 160 150 40 6\nhill 100 100 60 30\nbay 220 220 60 30 -4\nnoise 1 60 3\n"
                    "material sand s.kvmat 0\nmaterial grass g.kvmat 20\nmaterial rock r.kvmat 0\nmaterial wood w.kvmat 5\n"
                    "steep rock 0.5\npatch wood 200 120 30 2\ncover sand 3\ncover grass\n"
                    "model tree t.t3d tree\nmodel road r.t3d road\nroad road 40 160 280 160\n"
                    "scatter tree 160 160 120 60 9 2\n",
                    w));
  EXPECT_NEAR(SurfaceY(w, 220, 220), -4.0, 1.0);
  EXPECT_GT(SurfaceY(w, 160, 160), 4.0);
  // The hill's flank is steep: rock; the patch's cell is wood.
  EXPECT_EQ(w.textures->Get(CellOf(100, 20), CellOf(60, 20)), 3u);
  EXPECT_EQ(w.textures->Get(CellOf(200, 20), CellOf(120, 20)), 4u);
  int trees = 0;
  std::set<float> headings;
  for (const ObjectRecord& o : w.objects) {
    if (o.model != 0) continue;
    trees++;
    EXPECT_GT(o.t.m[10], 2.0f);
    EXPECT_GT(std::fabs(o.t.m[11] - 160.0f), 9.0f) << "on the road";
    EXPECT_LE(std::hypot(o.t.m[9] - 160.0f, o.t.m[11] - 160.0f), 120.5f);
    headings.insert(o.t.m[0]);
  }
  EXPECT_GT(trees, 30);
  EXPECT_LE(trees, 60);
  EXPECT_GT(headings.size(), 20u);
}

// A flat strip levels the ground along its segment to its height over the hill and the noise
// under it, and leaves the land beyond its margin as it was.
TEST_F(WorldBuild, AFlatStripLevelsItsGroundAndLeavesTheRest) {
  const std::string land = "landRange 16\nterrainRange 16\nlandGrid 20\nseaFloor -10\n"
                           "island 160 160 150 40 6\nhill 160 160 100 30\nnoise 2 60 3\n"
                           "material ground ground.kvmat 12\ncover ground\n";
  WorldFile plain, levelled;
  ASSERT_TRUE(Build(land, plain));
  ASSERT_TRUE(Build(land + "flat 100 60 100 260 40 40 12\n", levelled));
  for (int z = 3; z <= 13; z++) {
    SCOPED_TRACE(z);
    for (int x = 4; x <= 6; x++) EXPECT_FLOAT_EQ(levelled.Height(x, z), 12.0f) << x;
    // Within the margin the ground lies between the strip's height and the land's.
    const float edge = levelled.Height(7, z), before = plain.Height(7, z);
    EXPECT_GE(edge, std::min(12.0f, before) - 1e-4f);
    EXPECT_LE(edge, std::max(12.0f, before) + 1e-4f);
    EXPECT_FLOAT_EQ(levelled.Height(10, z), plain.Height(10, z));
  }
  // The hill and the noise made the strip's ground uneven before.
  EXPECT_NE(plain.Height(5, 8), plain.Height(5, 3));
}

// More objects in one cell than its 2048 indices is refused: the loader could not give them ids.
TEST_F(WorldBuild, RefusesAFullCell) {
  std::ostringstream d;
  d << kFlatHead << "model box box.t3d -\n";
  for (int i = 0; i < 2049; i++) d << "object box 55 55\n";
  const std::string description = dir_.WriteFile("world.txt", d.str()).string();
  std::string errors;
  EXPECT_EQ(Run(description, (dir_.Path() / "world.wrp").string(), &errors), 1);
  EXPECT_NE(errors.find("world.txt: more than 2048 objects in cell 5,5"), std::string::npos) << errors;
}

}  // namespace
