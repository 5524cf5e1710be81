// The road shapes of land segment levels: the road pieces near a segment laid onto its terrain,
// bridges left as objects, and each level's roads built once.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "support/temp_dir.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

// A road piece of the network: its model placed at the middle of its two ends, turned along it.
wfw::RoadLink PieceOf(float x0, float z0, float x1, float z1, const char* model, int32_t id) {
  const float x = 0.5f * (x0 + x1), z = 0.5f * (z0 + z1);
  const float heading = std::atan2(x1 - x0, z1 - z0);
  const float s = std::sin(heading), c = std::cos(heading);
  const int cx = static_cast<int>(std::nearbyint(x / 50.0f - 0.5f));
  const int cz = static_cast<int>(std::nearbyint(z / 50.0f - 0.5f));
  return wfw::RoadLink{cx, cz, {{x0, 0, z0}, {x1, 0, z1}}, id, model, {c, 0, -s, 0, 1, 0, s, 0, c, x, 0, z}};
}

Texture* RoadSurface() {
  static Ref<Texture> surface = new Texture("road surface");
  return surface.GetRef();
}

// A flat road strip 6 m wide and 40 m long along z, on its origin; v runs from 0 at its start
// to 1 at its end, or back.
Ref<Shape> StripLevel(bool back = false) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0.0f, 0.0f, 1.0f, 1.0f);
  for (int i = 0; i < 4; i++) {
    level->AddVertex(Vector3(i & 1 ? 3.0f : -3.0f, 0.0f, i & 2 ? 20.0f : -20.0f), Vector3(0, 1, 0), 0,
                     i & 1 ? 1.0f : 0.0f, static_cast<float>(((i >> 1) & 1) ^ (back ? 1 : 0)));
  }
  level->Faces().Add({0, 2, 3});
  level->Faces().Add({0, 3, 1});
  ShapeSection section;
  section.texture = RoadSurface();
  section.beg = 0;
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  level->RecalculateBounds();
  return level;
}

// The sample island's ground (64 x 64 squares of 50 m, one height per square corner) rising
// gently to the north-east, with the island's road from the harbour to the crossing (six
// pieces) and a bridge far from it.
class SegmentRoads : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config_, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
    road_ = ShapeBank::Global().New("data3d\\road.t3d", 2);
    road_->AddShape(StripLevel(), 1.0f);
    road_->ScanSpecialLevels();
    back_ = ShapeBank::Global().New("data3d\\roadback.t3d", 2);
    back_->AddShape(StripLevel(true), 1.0f);
    back_->ScanSpecialLevels();
    bridge_ = ShapeBank::Global().New("data3d\\bridge.t3d", 2);
    bridge_->AddShape(StripLevel(), 1.0f);
    bridge_->AddShape(landscape_test::BoxGeometry({{{-3, -1, -20}, {3, 0, 20}}}), Resolution::kGeometry);
    bridge_->ScanSpecialLevels();
    bridge_->BuildConvexComponents();
    switch_ = Road::RoadSwitch();
    Road::SetRoadSwitch(true);

    wfw::World world;
    world.landRange = 64;
    world.terrainRange = 64;
    world.height = [](int x, int z) { return 2.0f + 0.3f * float(x) + 0.2f * float(z) + (x % 3 == 0 ? 0.5f : 0.0f); };
    world.objects.clear();
    world.classEntries.clear();
    world.models = {"data3d\\road.t3d", "data3d\\bridge.t3d"};
    world.roads.clear();
    const float road[] = {1250, 880, 1320, 1100, 1400, 1400, 1480, 1750, 1520, 2100, 1600, 2300, 1700, 2400};
    for (int i = 0; i + 3 < 14; i += 2) {
      world.roads.push_back(PieceOf(road[i], road[i + 1], road[i + 2], road[i + 3], "data3d\\road.t3d", 100 + i));
    }
    world.roads.push_back(PieceOf(300, 300, 300, 340, "data3d\\bridge.t3d", 200));
    // Two pairs of pieces meeting at z = 1045: one whose texture coordinates match there, one
    // 0.2 m apart whose do not.
    world.roads.push_back(PieceOf(1010, 1005, 1010, 1045, "data3d\\road.t3d", 300));
    world.roads.push_back(PieceOf(1010, 1045, 1010, 1085, "data3d\\roadback.t3d", 301));
    world.roads.push_back(PieceOf(1110, 1005, 1110, 1045, "data3d\\road.t3d", 302));
    world.roads.push_back(PieceOf(1110, 1045.2f, 1110, 1085.2f, "data3d\\road.t3d", 303));
    const wfw::Bytes bytes = wfw::Write(world);
    const auto path = dir_.WriteFile("roads.qtr", std::string(bytes.begin(), bytes.end()));
    land_ = std::make_unique<Landscape>(nullptr, nullptr);
    ASSERT_EQ(land_->LoadWorld(path.string().c_str(), config_.FindEntryPath("CfgWorlds/Plain")), 0);
    ASSERT_NE(land_->GetRoadNet(), nullptr);
    land_->SetSegmentLayout(4, 0);
  }
  void TearDown() override {
    Road::SetRoadSwitch(switch_);
    land_.reset();
    road_ = Ref<LODShapeWithShadow>();
    bridge_ = Ref<LODShapeWithShadow>();
    back_ = Ref<LODShapeWithShadow>();
    ShapeBank::Global().ReleaseAll();
  }

  test_support::TempDir dir_;
  ParamFile config_;
  Ref<LODShapeWithShadow> road_, back_, bridge_;
  std::unique_ptr<Landscape> land_;
  bool switch_ = false;
};

TEST_F(SegmentRoads, ASegmentTheRoadCrossesGetsItsFacesOnTheGroundOthersNone) {
  struct Case {
    LandCellRect rect;
    bool roads;
  };
  const Case cases[] = {
      {{24, 16, 28, 20}, true},   // the first piece's middle (1285, 990)
      {{24, 24, 28, 28}, true},   // the second's (1360, 1250)
      {{28, 24, 32, 28}, false},  // the second is scanned from the square west of it, but ends short
      {{0, 0, 4, 4}, false},      // far from every road
      {{4, 4, 8, 8}, false},      // the bridge stays an object of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.xMin * 100 + c.rect.zMin);
    for (int k = 0; k < LandSegment::kLevels; k++) {
      Ref<LandSegment> segment = land_->BuildSegment(c.rect, nullptr, k);
      land_->BuildSegmentRoads(*segment, k);
      const LandSegmentLevel& level = segment->Level(k);
      EXPECT_TRUE(level.roadsBuilt);
      const Shape& roads = *level.roadShape;
      EXPECT_EQ(roads.NFaces() > 0, c.roads) << k;
      if (!c.roads) continue;
      // The level's grid is one vertex a square: every level lays the roads on level 0.
      const Vector3& centre = segment->Centre();
      ASSERT_EQ(roads.GetData()->customVectors.Size(), roads.NVertices());
      // The faces' corners lie within the segment (its edge shift aside), on the ground, and
      // carry the heights of the coarser levels.
      for (int o = 0; o < roads.GetFaces()->Bytes(); o = roads.GetFaces()->Next(o)) {
        for (int n = 0; n < roads.GetFaces()->VertexCount(o); n++) {
          const int i = roads.GetFaces()->Vertex(o, n);
          const Vector3 p = roads.Pos(i) + centre;
          EXPECT_LE(std::fabs(roads.Pos(i).x), 100.2f) << i;
          EXPECT_LE(std::fabs(roads.Pos(i).z), 100.2f) << i;
          EXPECT_NEAR(p.y, land_->SurfaceYAtLevel(p.x, p.z, 0), 1e-3f) << i;
          EXPECT_NEAR(roads.GetData()->customVectors[i].x, land_->SurfaceYAtLevel(p.x, p.z, 1), 1e-3f) << i;
          EXPECT_NEAR(roads.GetData()->customVectors[i].y, land_->SurfaceYAtLevel(p.x, p.z, 2), 1e-3f) << i;
        }
      }
      for (const ShapeSection& s : roads.Sections()) EXPECT_EQ(s.special & 0x8000100u, 0x8000100u);
    }
  }
}

TEST_F(SegmentRoads, TheRoadTexturesAreListedInTheSquareOfTheirPiece) {
  // The first piece's middle (1285, 990) lies in square (25, 19) of the segment (24, 16)-(28, 20).
  Ref<LandSegment> crossed = land_->BuildSegment({24, 16, 28, 20}, nullptr, 0);
  land_->BuildSegmentRoads(*crossed, 0);
  const SegmentTextureList& list = crossed->RoadTextures();
  ASSERT_EQ(list.Textures().Size(), 1);
  EXPECT_EQ(list.Textures()[0].texture.GetRef(), RoadSurface());
  ASSERT_EQ(list.SquareCount(), 16);
  for (int square = 0; square < 16; square++) {
    EXPECT_EQ(list.Square(square).Size() > 0, square == (19 - 16) * 4 + (25 - 24)) << square;
  }
  // Far from every road the list stays empty.
  Ref<LandSegment> far = land_->BuildSegment({0, 0, 4, 4}, nullptr, 0);
  land_->BuildSegmentRoads(*far, 0);
  EXPECT_EQ(far->RoadTextures().Textures().Size(), 0);
}

TEST_F(SegmentRoads, EachLevelsRoadsAreBuiltOnceWhenNearerThanTheObjectViewDistance) {
  LandCache& cache = land_->GetLandCache();
  const LandCellRect rect{24, 16, 28, 20};
  Ref<LandSegment> segment = cache.GetSegment(rect, 0);
  // Beyond the object view distance nothing is built.
  cache.EnsureSegmentRoads(*segment, 0, 900.0f, 800.0f);
  EXPECT_FALSE(segment->Level(0).roadsBuilt);
  cache.EnsureSegmentRoads(*segment, 0, 100.0f, 800.0f);
  ASSERT_TRUE(segment->Level(0).roadsBuilt);
  const Shape* built = segment->Level(0).roadShape.GetRef();
  EXPECT_GT(built->NFaces(), 0);
  cache.EnsureSegmentRoads(*segment, 0, 50.0f, 800.0f);
  EXPECT_EQ(segment->Level(0).roadShape.GetRef(), built);
  EXPECT_FALSE(segment->Level(1).roadsBuilt);
  // With the road switch off roads stay objects: no level gets a road shape.
  Road::SetRoadSwitch(false);
  cache.EnsureSegmentRoads(*segment, 1, 100.0f, 800.0f);
  EXPECT_FALSE(segment->Level(1).roadsBuilt);
  EXPECT_EQ(segment->Level(1).roadShape->NFaces(), 0);
}

TEST_F(SegmentRoads, PiecesMeetingAtAPointShareItsVerticesWhenTheirAttributesMatch) {
  Ref<LandSegment> segment = land_->BuildSegment({20, 20, 24, 24}, nullptr, 0);
  land_->BuildSegmentRoads(*segment, 0);
  const Shape& roads = *segment->Level(0).roadShape;
  const Vector3& centre = segment->Centre();
  // The face corners at a world point (x, z).
  auto cornersAt = [&](float x, float z) {
    std::vector<int> found;
    for (int o = 0; o < roads.GetFaces()->Bytes(); o = roads.GetFaces()->Next(o)) {
      for (int n = 0; n < roads.GetFaces()->VertexCount(o); n++) {
        const int i = roads.GetFaces()->Vertex(o, n);
        const Vector3 p = roads.Pos(i) + centre;
        if (std::fabs(p.x - x) < 1e-3f && std::fabs(p.z - z) < 1e-3f &&
            std::find(found.begin(), found.end(), i) == found.end()) {
          found.push_back(i);
        }
      }
    }
    return found.size();
  };
  // Matching ends become one vertex.
  EXPECT_EQ(cornersAt(1007.0f, 1045.0f), 1u);
  EXPECT_EQ(cornersAt(1013.0f, 1045.0f), 1u);
  // Ends 0.2 m apart with other texture coordinates: the second is a vertex of its own, placed
  // exactly on the first.
  EXPECT_EQ(cornersAt(1107.0f, 1045.0f), 2u);
  EXPECT_EQ(cornersAt(1113.0f, 1045.0f), 2u);
  EXPECT_EQ(cornersAt(1107.0f, 1045.2f), 0u);
}

// One texture is drawn with one texture mode: the two strip models share the road surface, so
// their sections end up with the mode bits they share (no clamping when they share none).
TEST_F(SegmentRoads, SectionsOfOneTextureShareTheirTextureMode) {
  struct Case {
    uint32_t road, back, expected;
  };
  const Case cases[] = {
      {0xC000, 0x4000, 0x4000},
      {0x4000, 0x8000, 0x2000},
      {0xC000, 0xC000, 0xC000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road * 0x10000 + c.back);
    road_->GetLevelLocked(0)->Sections()[0].special = c.road;
    back_->GetLevelLocked(0)->Sections()[0].special = c.back;
    // Pieces of both models meet at (1010, 1045).
    Ref<LandSegment> segment = land_->BuildSegment({20, 20, 24, 24}, nullptr, 0);
    land_->BuildSegmentRoads(*segment, 0);
    const Shape& roads = *segment->Level(0).roadShape;
    ASSERT_GE(roads.Sections().Size(), 1);
    for (const ShapeSection& section : roads.Sections()) {
      ASSERT_EQ(section.texture.GetRef(), RoadSurface());
      EXPECT_EQ(section.special & 0xE000u, c.expected);
      EXPECT_EQ(section.special & 0x8000100u, 0x8000100u);
    }
  }
}

// ---- Against an independent dump

// golden/land_segment_road.txt is written by segment_golden_gen.py, which shares no code with the
// builder: one straight piece laid onto each level of a small segment. The cutter's own order of
// faces and vertices is not fixed, so the check is on the set of distinct vertex positions and on
// their heights (within 1e-3 m: the generator works in double at points between grid points),
// and on the faces covering the piece once, all facing up.
struct GoldenRoadLevel {
  int laidOn = 0;
  std::vector<std::array<float, 5>> vertices;  // world x, z, y, h1, h2
};
struct GoldenRoad {
  int terrain = 0, land = 0;
  float landGrid = 0, x0 = 0, z0 = 0, x1 = 0, z1 = 0, width = 0;
  LandCellRect rect{};
  std::vector<float> heights;
  GoldenRoadLevel levels[3];
};

bool ReadGoldenRoad(const std::string& path, GoldenRoad& g) {
  std::ifstream in(path);
  std::string word;
  auto number = [&] {
    std::string w;
    in >> w;
    return std::strtof(w.c_str(), nullptr);
  };
  while (in >> word) {
    if (word[0] == '#') {
      std::getline(in, word);
    } else if (word == "world") {
      in >> g.terrain >> g.land;
      g.landGrid = number();
    } else if (word == "segment") {
      in >> g.rect.xMin >> g.rect.zMin >> g.rect.xMax >> g.rect.zMax;
    } else if (word == "heights") {
      g.heights.resize(static_cast<size_t>(g.terrain * g.terrain));
      for (float& h : g.heights) h = number();
    } else if (word == "road") {
      g.x0 = number();
      g.z0 = number();
      g.x1 = number();
      g.z1 = number();
      g.width = number();
    } else if (word == "level") {
      int k = -1;
      size_t n = 0;
      in >> k >> word;
      if (k < 0 || k > 2) return false;
      in >> g.levels[k].laidOn >> word >> n;
      g.levels[k].vertices.resize(n);
      for (auto& v : g.levels[k].vertices) {
        for (float& c : v) c = number();
      }
    } else if (word == "end") {
      return static_cast<bool>(in);
    } else {
      return false;
    }
    if (!in) return false;
  }
  return false;
}

TEST(SegmentRoadGolden, APieceLaidOnEachLevelMatchesTheIndependentDump) {
  GoldenRoad g;
  ASSERT_TRUE(ReadGoldenRoad(std::string(TERRAIN_GOLDEN_DIR) + "/land_segment_road.txt", g));
  ASSERT_EQ(g.width, 6.0f);  // the strip model's width
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
  // The road switch and the shape bank are left as found, whatever fails.
  struct Restore {
    bool roadSwitch = Road::RoadSwitch();
    ~Restore() {
      Road::SetRoadSwitch(roadSwitch);
      ShapeBank::Global().ReleaseAll();
    }
  } restore;
  Road::SetRoadSwitch(true);
  Ref<LODShapeWithShadow> road = ShapeBank::Global().New("data3d\\road.t3d", 2);
  road->AddShape(StripLevel(), 1.0f);
  road->ScanSpecialLevels();
  wfw::World world;
  world.landRange = g.land;
  world.terrainRange = g.terrain;
  world.height = [&](int x, int z) { return g.heights[static_cast<size_t>(z * g.terrain + x)]; };
  world.objects.clear();
  world.classEntries.clear();
  world.models = {"data3d\\road.t3d"};
  world.roads = {PieceOf(g.x0, g.z0, g.x1, g.z1, "data3d\\road.t3d", 1)};
  const wfw::Bytes bytes = wfw::Write(world);
  test_support::TempDir dir;
  const auto path = dir.WriteFile("golden_road.qtr", std::string(bytes.begin(), bytes.end()));
  auto land = std::make_unique<Landscape>(nullptr, nullptr);
  ASSERT_EQ(land->LoadWorld(path.string().c_str(), config.FindEntryPath("CfgWorlds/Plain")), 0);
  ASSERT_EQ(land->GetLandGrid(), g.landGrid);
  land->SetSegmentLayout(4, 0);

  const float area = g.width * std::fabs(g.z1 - g.z0);
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    Ref<LandSegment> segment = land->BuildSegment(g.rect, nullptr, k);
    land->BuildSegmentRoads(*segment, k);
    const Shape& roads = *segment->Level(k).roadShape;
    const Vector3& centre = segment->Centre();
    ASSERT_EQ(roads.GetData()->customVectors.Size(), roads.NVertices());
    // Distinct positions of the face corners.
    std::vector<int> corners;
    float covered = 0.0f;
    for (int o = 0; o < roads.GetFaces()->Bytes(); o = roads.GetFaces()->Next(o)) {
      const int n = roads.GetFaces()->VertexCount(o);
      ASSERT_GE(n, 3);
      const Vector3 a = roads.Pos(roads.GetFaces()->Vertex(o, 0));
      for (int c = 0; c < n; c++) {
        const int i = roads.GetFaces()->Vertex(o, c);
        const Vector3 p = roads.Pos(i);
        const bool seen = std::any_of(corners.begin(), corners.end(), [&](int j) {
          return std::fabs(roads.Pos(j).x - p.x) < 1e-3f && std::fabs(roads.Pos(j).z - p.z) < 1e-3f;
        });
        if (!seen) corners.push_back(i);
        if (c >= 2) {
          // Each fan triangle's upward area: no face looks down, and together they cover the
          // piece once (a corner on a straight edge gives a fan triangle of no area).
          const Vector3 b = roads.Pos(roads.GetFaces()->Vertex(o, c - 1));
          const float up = (b.z - a.z) * (p.x - a.x) - (b.x - a.x) * (p.z - a.z);
          EXPECT_GE(up, -1e-3f) << "face at " << o;
          covered += 0.5f * up;
        }
      }
    }
    EXPECT_NEAR(covered, area, 1e-2f);
    const GoldenRoadLevel& want = g.levels[k];
    EXPECT_EQ(corners.size(), want.vertices.size());
    for (const auto& v : want.vertices) {
      const auto found = std::find_if(corners.begin(), corners.end(), [&](int i) {
        return std::fabs(roads.Pos(i).x + centre.x - v[0]) < 1e-3f && std::fabs(roads.Pos(i).z + centre.z - v[1]) < 1e-3f;
      });
      ASSERT_NE(found, corners.end()) << v[0] << " " << v[1];
      const Vector3 extra = roads.GetData()->customVectors[*found];
      EXPECT_NEAR(roads.Pos(*found).y, v[2], 1e-3f) << v[0] << " " << v[1];
      EXPECT_NEAR(extra.x, v[3], 1e-3f) << v[0] << " " << v[1];
      EXPECT_NEAR(extra.y, v[4], 1e-3f) << v[0] << " " << v[1];
    }
  }
}

}  // namespace
