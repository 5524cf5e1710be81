// Land segments: the hash that keeps them by rectangle, the layout and level choices, and the
// building of a segment level, checked against a model that computes the vertex table, the faces
// and the shore faces straight from the building rules (its own packing of directions included).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "model/materials/tex_material.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/terrain_synth.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

// ---- The hash

Ref<LandSegment> SegmentAt(int x, int z, int size = 4) { return new LandSegment({x, z, x + size, z + size}, 50.0f); }

TEST(SegmentHash, GrowsTo2NMinus1BucketsWhenFourPerBucketAreExceeded) {
  SegmentHash hash;
  std::vector<Ref<LandSegment>> segments;
  auto add = [&](int i) {
    segments.push_back(SegmentAt((i % 16) * 4, (i / 16) * 4));
    return hash.Add(segments.back());
  };
  for (int i = 0; i < 60; i++) add(i);
  EXPECT_EQ(hash.BucketCount(), 15);
  // The 61st: 4 x 15 < 61.
  add(60);
  EXPECT_EQ(hash.BucketCount(), 31);
  for (int i = 61; i < 124; i++) add(i);
  EXPECT_EQ(hash.BucketCount(), 31);
  add(124);
  EXPECT_EQ(hash.BucketCount(), 63);
  EXPECT_EQ(hash.ItemCount(), 125);
  // Every item moved to its new bucket.
  for (const Ref<LandSegment>& s : segments) EXPECT_EQ(hash.Find(s->Rect())->GetRef(), s.GetRef());

  // The same rectangle again replaces the reference; the old one is released.
  Ref<LandSegment> again = SegmentAt(0, 0);
  const int bucket = hash.Add(again);
  EXPECT_EQ(bucket, hash.BucketOf(again->Rect()));
  EXPECT_EQ(hash.ItemCount(), 125);
  EXPECT_EQ(hash.Find({0, 0, 4, 4})->GetRef(), again.GetRef());
  EXPECT_EQ(segments[0]->RefCounter(), 1);

  EXPECT_TRUE(hash.Find({1, 0, 5, 4})->IsNull());
  for (const Ref<LandSegment>& s : segments) EXPECT_TRUE(hash.Remove(s->Rect()));
  EXPECT_FALSE(hash.Remove({0, 0, 4, 4}));
  EXPECT_EQ(hash.ItemCount(), 0);
  EXPECT_EQ(hash.BucketCount(), 15);
}

TEST(SegmentHash, BucketsAreComputedUnsigned) {
  SegmentHash hash;
  // (0 x 33 - 1) as unsigned is 2^32 - 1, a multiple of 15; signed it would be -1.
  EXPECT_EQ(hash.BucketOf({-1, 0, 3, 4}), 0);
  EXPECT_EQ(hash.BucketOf({2, 1, 6, 5}), 35 % 15);
  Ref<LandSegment> outside = SegmentAt(-4, -4);
  EXPECT_EQ(hash.Add(outside), hash.BucketOf(outside->Rect()));
  EXPECT_EQ(hash.Find(outside->Rect())->GetRef(), outside.GetRef());
}

// ---- Layout and levels

TEST(SegmentLayout, SizeLevelsAndCapacities) {
  struct Case {
    int perLand;
    float landGrid, view;
    int tile, tileOffset;
    int size, offset, levels, water;
    bool merged;
  };
  const Case cases[] = {
      // 256 x 256 land of 50 m on 1024 x 1024 terrain: m = 12; 1,600 m wants 13, made 12.
      {4, 50, 1600, 1, 0, 12, 0, 3, 4, false},
      // Up to 1,200 m the wanted width is 500 m; 1,201 m wants 500.4 m: both give 10 -> 12.
      {4, 50, 1200, 1, 0, 12, 0, 3, 4, false},
      {4, 50, 1201, 1, 0, 12, 0, 3, 4, false},
      // 8 terrain squares a square: m = round(sqrt(128) - 0.5) = 11; 12 is cut to 11, odd.
      {8, 50, 1600, 1, 0, 11, 0, 1, 4, false},
      // Tiles of 4 at offset 6: 12 is three tiles; offset 6 mod 12.
      {4, 50, 1600, 4, 6, 12, 6, 3, 4, false},
      // Tiles of 5 below the wanted 12: two tiles (10) are nearer than three (15 > m).
      {4, 50, 1600, 5, 0, 10, 0, 2, 4, false},
      // Tiles of 18 above it: the divisors 18, 9, 6 that fit m = 12: 9 and 6, 9 nearer to 8.
      // Merged materials when the segment divides the tile.
      {4, 100, 1600, 18, 0, 9, 0, 1, 4, true},
      {4, 50, 3200, 12, 0, 12, 0, 3, 8, true},
  };
  for (const Case& c : cases) {
    const SegmentLayout l = ChooseSegmentSize(c.perLand, 1.0f / c.landGrid, c.view, c.tile, c.tileOffset);
    EXPECT_EQ(std::vector<int>({l.segmentSize, l.segmentOffset, l.segmentLevels, l.waterSegmentSize}),
              std::vector<int>({c.size, c.offset, c.levels, c.water}))
        << c.perLand << " " << c.view << " " << c.tile;
    EXPECT_EQ(l.mergedMaterials, c.merged) << c.tile;
  }
  // Made-up configuration values (a grid of 1e-35 m, an infinite or NaN distance) keep the
  // level-0 limit instead of overflowing the count.
  for (float view : {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(ChooseSegmentSize(4, 1e35f, view, 1, 0).segmentSize, 12) << view;
    EXPECT_EQ(SegmentCacheLimit(view, 1e-35f), view == view ? 3 * 2001 * 2001 : 150) << view;
  }
  // 1800 / 400 + 0.5 = 5: 3 x 11^2; 1600 / 400 + 0.5 = 4.5 rounds to the even 4: 3 x 9^2.
  EXPECT_EQ(SegmentCacheLimit(1800.0f, 400.0f), 363);
  EXPECT_EQ(SegmentCacheLimit(1600.0f, 400.0f), 243);
  EXPECT_EQ(SegmentCacheLimit(100.0f, 400.0f), 150);
}

TEST(SegmentLayout, LevelPairsRoundHalvesToEven) {
  struct Case {
    float value;
    int drawn, coarser;
  };
  const Case cases[] = {{2.3f, 2, 2}, {0.7f, 0, 1}, {0.2f, 0, 1}, {-2.0f, 0, 0},
                        {3.0f, 2, 2}, {1.0f, 0, 1}, {2.0f, 2, 2}, {1.5f, 1, 2}};
  for (const Case& c : cases) {
    int drawn = -1, coarser = -1;
    SegmentLevelPair(c.value, 3, drawn, coarser);
    EXPECT_EQ(std::vector<int>({drawn, coarser}), std::vector<int>({c.drawn, c.coarser})) << c.value;
  }
  // The wanted grid equal to the terrain grid (bias log2 0.8): level 1 from 2^(10 - log2 0.8).
  const float bias = std::log2(0.8f);
  EXPECT_NEAR(SegmentLevelValue(1280.0f, 3, bias), 1.0f, 1e-5f);
  EXPECT_NEAR(SegmentLevelValue(2560.0f, 3, bias), 2.0f, 1e-5f);
}

// ---- Building a level

// 8 x 8 landscape squares of 50 m over 32 x 32 terrain points of 12.5 m (4 a square).
constexpr int kTerrain = 32;
constexpr float kTerrainGrid = 12.5f;

float TestHeight(int x, int z) {
  x = std::clamp(x, 0, kTerrain - 1);
  z = std::clamp(z, 0, kTerrain - 1);
  return 0.7f * static_cast<float>(x - 12) + 0.3f * static_cast<float>((x * 7 + z * 13) % 5) - 1.0f;
}
uint8_t TestGrass(int x, int z) { return static_cast<uint8_t>(((x * 3 + z) % 4) * 20); }

uint32_t PackDirection(const Vector3& v) {
  uint32_t packed = 0;
  const float c[3] = {v.x, v.y, v.z};
  for (int axis = 0; axis < 3; axis++) {
    const int field = std::clamp(static_cast<int>(std::nearbyint(-511.0f * c[axis])), -511, 511);
    packed |= (static_cast<uint32_t>(field) & 0x3FFu) << (10 * axis);
  }
  return packed;
}

struct ModelVertex {
  Vector3 position, extra;
  float u, v;
  uint32_t normal, s, t;
};

// What vertex (column i, row j) of level k of the segment (2, 1)-(4, 3) holds: terrain points
// 8 .. 16 along x and 4 .. 12 along z, the segment pattern's centre at square (4, 3).
ModelVertex ModelVertexAt(int k, int i, int j) {
  const int tx0 = 8, tz0 = 4, tx1 = 16, tz1 = 12;
  const int x = tx0 + (i << k), z = tz0 + (j << k);
  auto level = [&](int i, int x, int z) {
    if (i <= k) return TestHeight(x, z);
    const int a = 1 << i;
    const int bx = x & -a, bz = z & -a;
    const float f = static_cast<float>(z - bz) / static_cast<float>(a);
    const float g = static_cast<float>(x - bx) / static_cast<float>(a);
    const float b = TestHeight(bx, bz), c = TestHeight(bx, bz + a), d = TestHeight(bx + a, bz),
                e = TestHeight(bx + a, bz + a);
    return f + g <= 1.0f ? b + (c - b) * f + (d - b) * g : c + d - e + (e - c) * g + (e - d) * f;
  };
  ModelVertex m;
  const int cx = (tx0 + tx1) / 2, cz = (tz0 + tz1) / 2;
  float px = static_cast<float>(x - cx) * kTerrainGrid, pz = static_cast<float>(z - cz) * kTerrainGrid;
  px += x == tx0 ? -0.0001f : x == tx1 ? 0.0001f : 0.0f;
  pz += z == tz0 ? -0.0001f : z == tz1 ? 0.0001f : 0.0f;
  m.position = Vector3(px, TestHeight(x, z), pz);
  const bool onGrid = x >= 0 && z >= 0 && x < kTerrain && z < kTerrain;
  const float grass = onGrid ? static_cast<float>(TestGrass(x, z)) * 0.01f : 0.0f;
  m.extra = Vector3(level(1, x, z), level(2, x, z), grass > 0.0f ? grass : -0.1f);
  Vector3 n(TestHeight(x + 1, z) - TestHeight(x - 1, z), -kTerrainGrid, TestHeight(x, z + 1) - TestHeight(x, z - 1));
  n = n * (1.0f / std::sqrt(n.SquareSize()));
  m.normal = PackDirection(n);
  Vector3 t = Vector3(1, 0, 1) - n * n.DotProduct(Vector3(1, 0, 1));
  t = t * (1.0f / std::sqrt(t.SquareSize()));
  const Vector3 w(t.y * n.z - t.z * n.y, t.z * n.x - t.x * n.z, t.x * n.y - t.y * n.x);
  m.s = PackDirection((w + t) * 0.70710677f);
  m.t = PackDirection((t - w) * 0.70710677f);
  const float per = static_cast<float>(4 >> k);
  m.u = -2.0f + static_cast<float>(i) / per;
  m.v = -2.0f + static_cast<float>(j) / per;
  return m;
}

class SegmentBuild : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(land.Init(8, 8, kTerrain, kTerrain, 50.0f));
    land.ResetAfterInit();
    land.SetSegmentLayout(4, 0);
    for (int z = 0; z < kTerrain; z++) {
      for (int x = 0; x < kTerrain; x++) {
        land.SetHeight(x, z, TestHeight(x, z));
        land.SetGrassMap(x, z, TestGrass(x, z));
      }
    }
    // Squares (2, 1), (3, 1) and (3, 2) of material 1, (2, 2) of material 2.
    land.SetLandMaterialObject(1, first);
    land.SetLandMaterialObject(2, second);
    land.SetSquareMaterial(2, 1, 1);
    land.SetSquareMaterial(3, 1, 1);
    land.SetSquareMaterial(2, 2, 2);
    land.SetSquareMaterial(3, 2, 1);
  }
  static std::vector<std::array<int, 3>> Faces(const Shape& shape, int from, int to) {
    std::vector<std::array<int, 3>> faces;
    for (int o = from; o < to; o = shape.GetFaces()->Next(o)) {
      EXPECT_EQ(shape.GetFaces()->VertexCount(o), 3);
      faces.push_back({shape.GetFaces()->Vertex(o, 0), shape.GetFaces()->Vertex(o, 1), shape.GetFaces()->Vertex(o, 2)});
    }
    return faces;
  }

  Landscape land{nullptr, nullptr};
  Ref<TexMaterial> first = new TexMaterial("first");
  Ref<TexMaterial> second = new TexMaterial("second");
  const LandCellRect rect{2, 1, 4, 3};
};

void ExpectVertex(const Shape& shape, int index, const ModelVertex& m, const char* what) {
  const VertexTableData& d = *shape.GetData();
  EXPECT_EQ(shape.Pos(index).x, m.position.x) << what << " " << index;
  EXPECT_EQ(shape.Pos(index).y, m.position.y) << what << " " << index;
  EXPECT_EQ(shape.Pos(index).z, m.position.z) << what << " " << index;
  EXPECT_EQ(d.customVectors[index].x, m.extra.x) << what << " " << index;
  EXPECT_EQ(d.customVectors[index].y, m.extra.y) << what << " " << index;
  EXPECT_EQ(d.customVectors[index].z, m.extra.z) << what << " " << index;
  EXPECT_EQ(shape.PackedNorm(index).Raw(), m.normal) << what << " " << index;
  EXPECT_EQ(d.tangents[2 * index].Raw(), m.s) << what << " " << index;
  EXPECT_EQ(d.tangents[2 * index + 1].Raw(), m.t) << what << " " << index;
  EXPECT_NEAR(shape.U(index), m.u, 1e-4f) << what << " " << index;
  EXPECT_NEAR(shape.V(index), m.v, 1e-4f) << what << " " << index;
  EXPECT_EQ(shape.Clip(index), 63u) << what << " " << index;
}

TEST_F(SegmentBuild, EveryLevelHoldsTheGridTheSkirtsAndTheShoreFacesOfTheRules) {
  Ref<LandSegment> segment = land.BuildSegment(rect, nullptr, 0);
  ASSERT_TRUE(segment.NotNull());
  EXPECT_EQ(segment->RefCounter(), 1);
  EXPECT_EQ(segment->Valid(), 1);
  EXPECT_EQ(segment->Centre().x, 150.0f);
  EXPECT_EQ(segment->Centre().z, 100.0f);
  for (int k = 0; k < 3; k++) {
    if (k > 0) {
      EXPECT_EQ(land.BuildSegment(rect, segment, k).GetRef(), segment.GetRef());
    }
    SCOPED_TRACE(k);
    const LandSegmentLevel& level = segment->Level(k);
    const Shape& shape = *level.terrainShape;
    const int per = 4 >> k;
    const int columns = 2 * per + 1;
    const int grid = columns * columns;
    ASSERT_EQ(shape.NVertices(), grid + 4 * 2 * (columns - 1));
    for (int j = 0; j < columns; j++) {
      for (int i = 0; i < columns; i++) {
        ExpectVertex(shape, j * columns + i, ModelVertexAt(k, i, j), "grid");
      }
    }
    // Sections in drawing order: one per material (material 1 over squares (2, 1), (3, 1) and
    // (3, 2), material 2 over (2, 2)); their plain copies as the simple sections (neither material
    // is multi-layer); then the three shore sections over one face range.
    ASSERT_EQ(shape.NSections(), 7);
    EXPECT_EQ(std::vector<int>({level.terrainSections.begin, level.terrainSections.end, level.simpleSections.begin,
                                level.simpleSections.end}),
              std::vector<int>({0, 2, 2, 4}));
    EXPECT_EQ(std::vector<int>({level.shoreSections.begin, level.shoreFoamSections.begin, level.shoreWetSections.begin}),
              std::vector<int>({4, 5, 6}));
    const ShapeSection* sections = shape.Sections().Data();
    const int firstAt = sections[0].material.GetRef() == first.GetRef() ? 0 : 1;
    EXPECT_EQ(sections[firstAt].material.GetRef(), first.GetRef());
    EXPECT_EQ(sections[1 - firstAt].material.GetRef(), second.GetRef());
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(sections[2 + i].material.GetRef(), sections[i].material.GetRef());
      EXPECT_EQ(sections[2 + i].beg, sections[i].beg);
      EXPECT_EQ(sections[2 + i].end, sections[i].end);
    }
    EXPECT_EQ(sections[0].areaOverTex[0], 2500.0f);
    EXPECT_EQ(sections[0].areaOverTex[1], -1000.0f);
    EXPECT_EQ(sections[4].special, 0x2190u);
    EXPECT_EQ(sections[5].beg, sections[4].beg);
    EXPECT_EQ(sections[6].end, sections[4].end);
    EXPECT_EQ(sections[1].end, sections[4].beg);

    // The faces square by square: each vertex step's two triangles, then its skirts; the skirt
    // vertices follow the grid in the order the skirts are made.
    std::vector<std::array<int, 3>> expected, shore;
    std::vector<std::pair<int, int>> skirtSources;  // (source vertex, skirt vertex)
    std::vector<std::array<int, 3>> bySquare[4];
    int next = grid;
    auto skirt = [&](int source) {
      skirtSources.emplace_back(source, next);
      return next++;
    };
    for (int sz = 0; sz < 2; sz++) {
      for (int sx = 0; sx < 2; sx++) {
        for (int r = 0; r < per; r++) {
          for (int q = 0; q < per; q++) {
            const int i = sx * per + q, j = sz * per + r;
            const int p = j * columns + i, o = p + columns;
            const size_t stepBegin = expected.size();
            expected.push_back({p + 1, p, o});
            expected.push_back({p + 1, o, o + 1});
            float lo = 1e9f, hi = -1e9f;
            for (const int v : {p, p + 1, o, o + 1}) {
              lo = std::min(lo, shape.Pos(v).y);
              hi = std::max(hi, shape.Pos(v).y);
            }
            if (lo < 2.75f && hi > -2.25f) {
              shore.push_back({p + 1, p, o});
              shore.push_back({p + 1, o, o + 1});
            }
            if (i == 0) {
              const int a = skirt(p), b = skirt(o);
              expected.push_back({o, p, a});
              expected.push_back({o, a, b});
            }
            if (i == columns - 2) {
              const int c = skirt(p + 1), d = skirt(o + 1);
              expected.push_back({p + 1, o + 1, d});
              expected.push_back({p + 1, d, c});
            }
            if (j == 0) {
              const int e = skirt(p), f = skirt(p + 1);
              expected.push_back({p, p + 1, f});
              expected.push_back({p, f, e});
            }
            if (j == columns - 2) {
              const int g = skirt(o), h = skirt(o + 1);
              expected.push_back({o + 1, o, g});
              expected.push_back({o + 1, g, h});
            }
            auto& square = bySquare[sz * 2 + sx];
            square.insert(square.end(), expected.begin() + static_cast<std::ptrdiff_t>(stepBegin), expected.end());
          }
        }
      }
    }
    // Each material's faces square by square in build order.
    std::vector<std::array<int, 3>> ofFirst = bySquare[0];
    ofFirst.insert(ofFirst.end(), bySquare[1].begin(), bySquare[1].end());
    ofFirst.insert(ofFirst.end(), bySquare[3].begin(), bySquare[3].end());
    EXPECT_EQ(Faces(shape, sections[firstAt].beg, sections[firstAt].end), ofFirst);
    EXPECT_EQ(Faces(shape, sections[1 - firstAt].beg, sections[1 - firstAt].end), bySquare[2]);
    EXPECT_EQ(sections[0].beg, 0);
    EXPECT_EQ(sections[0].end, sections[1].beg);
    EXPECT_FALSE(shore.empty());
    // At level 0 the coast runs through the segment: some steps are no shore.
    if (k == 0) {
      EXPECT_LT(shore.size(), static_cast<size_t>(2 * 4 * per * per));
    }
    EXPECT_EQ(Faces(shape, sections[4].beg, sections[4].end), shore);
    ASSERT_EQ(next, shape.NVertices());
    for (const auto& [source, vertex] : skirtSources) {
      const int i = source % columns, j = source / columns;
      ModelVertex m = ModelVertexAt(k, i, j);
      m.position.y -= 2.0f;
      m.extra = Vector3(m.extra.x - 2.0f, m.extra.y - 2.0f, m.extra.z - 2.0f);
      ExpectVertex(shape, vertex, m, "skirt");
    }
  }
}

TEST_F(SegmentBuild, TheCoarsestLevelMatchesAHandWrittenIndexList) {
  // Level 2: one vertex step per square, a 3 x 3 grid; skirt vertices 9 .. 24. One material, so
  // that the faces stay in build order.
  land.SetSquareMaterial(2, 2, 1);
  Ref<LandSegment> segment = land.BuildSegment(rect, nullptr, 2);
  const Shape& shape = *segment->Level(2).terrainShape;
  const std::vector<std::array<int, 3>> expected = {
      {1, 0, 3}, {1, 3, 4}, {3, 0, 9},  {3, 9, 10},  {0, 1, 12},  {0, 12, 11},                          // (2, 1)
      {2, 1, 4}, {2, 4, 5}, {2, 5, 14}, {2, 14, 13}, {1, 2, 16},  {1, 16, 15},                          // (3, 1)
      {4, 3, 6}, {4, 6, 7}, {6, 3, 17}, {6, 17, 18}, {7, 6, 19},  {7, 19, 20},                          // (2, 2)
      {5, 4, 7}, {5, 7, 8}, {5, 8, 22}, {5, 22, 21}, {8, 7, 23},  {8, 23, 24},                          // (3, 2)
  };
  ASSERT_EQ(shape.NVertices(), 25);
  EXPECT_EQ(Faces(shape, 0, shape.Sections()[0].end), expected);
  // Skirt 9 is vertex 0 two metres lower; 24 is vertex 8.
  EXPECT_EQ(shape.Pos(9).y, shape.Pos(0).y - 2.0f);
  EXPECT_EQ(shape.Pos(24).x, shape.Pos(8).x);
  EXPECT_EQ(shape.Pos(24).y, shape.Pos(8).y - 2.0f);
  // The other levels of the new segment are not built.
  EXPECT_FALSE(segment->Level(0).IsBuilt());
  EXPECT_EQ(segment->Level(0).terrainSections.begin, -1);
}

TEST_F(SegmentBuild, AFlatSquareOutsideTheShoreBandHasNoShoreSections) {
  // Heights of 3 .. 5 m and of -3 .. +1 m: only the second is shore.
  struct Case {
    float lo, hi;
    bool shore;
  };
  for (const Case& c : {Case{3.0f, 5.0f, false}, Case{-3.0f, 1.0f, true}}) {
    for (int z = 0; z < kTerrain; z++) {
      for (int x = 0; x < kTerrain; x++) land.SetHeight(x, z, (x + z) % 2 ? c.hi : c.lo);
    }
    Ref<LandSegment> segment = land.BuildSegment(rect, nullptr, 0);
    const LandSegmentLevel& level = segment->Level(0);
    EXPECT_EQ(!level.shoreSections.IsEmpty(), c.shore) << c.lo;
    EXPECT_EQ(level.terrainShape->NSections(), c.shore ? 7 : 4) << c.lo;
  }
}

// ---- Against an independent dump

// golden/land_segment_levels.txt is written by segment_golden_gen.py, a generator that shares no
// code with the builder: one segment of a fixed world at levels 0, 1 and 2 with its skirts and
// shore faces. Positions, extra floats, packed directions, clip flags and face indices must match
// bit for bit; texture coordinates within 1e-4 (the vertex table keeps them quantised over the
// shape's coordinate range).
struct GoldenVertex {
  float pos[3], extra[3], u, v;
  uint32_t normal, s, t;
};
struct GoldenLevel {
  int columns = 0, rows = 0;
  std::vector<GoldenVertex> vertices;
  std::map<int, std::vector<std::array<int, 3>>> byMaterial;
  std::vector<std::array<int, 3>> shore;
};
struct GoldenSegment {
  int terrain = 0, land = 0;
  float landGrid = 0;
  LandCellRect rect{};
  std::vector<float> heights;
  std::vector<int> grass, materials;
  GoldenLevel levels[3];
};

float ReadFloat(std::istream& in) {
  std::string word;
  in >> word;
  return std::strtof(word.c_str(), nullptr);
}

bool ReadGolden(const std::string& path, GoldenSegment& g) {
  std::ifstream in(path);
  std::string word;
  GoldenLevel* level = nullptr;
  auto faces = [&](std::vector<std::array<int, 3>>& list) {
    size_t n = 0;
    in >> n;
    list.resize(n);
    for (auto& f : list) in >> f[0] >> f[1] >> f[2];
  };
  while (in >> word) {
    if (word[0] == '#') {
      std::getline(in, word);
    } else if (word == "world") {
      in >> g.terrain >> g.land;
      g.landGrid = ReadFloat(in);
    } else if (word == "segment") {
      in >> g.rect.xMin >> g.rect.zMin >> g.rect.xMax >> g.rect.zMax;
    } else if (word == "heights") {
      g.heights.resize(static_cast<size_t>(g.terrain * g.terrain));
      for (float& h : g.heights) h = ReadFloat(in);
    } else if (word == "grass") {
      g.grass.resize(static_cast<size_t>(g.terrain * g.terrain));
      for (int& v : g.grass) in >> v;
    } else if (word == "materials") {
      g.materials.resize(static_cast<size_t>(g.land * g.land));
      for (int& v : g.materials) in >> v;
    } else if (word == "level") {
      int k = -1;
      in >> k >> word;
      if (k < 0 || k > 2) return false;
      level = &g.levels[k];
      in >> level->columns >> word >> level->rows;
    } else if (word == "vertices" && level) {
      size_t n = 0;
      in >> n;
      level->vertices.resize(n);
      for (GoldenVertex& v : level->vertices) {
        int index = 0;
        in >> index;
        for (float& c : v.pos) c = ReadFloat(in);
        for (float& c : v.extra) c = ReadFloat(in);
        v.u = ReadFloat(in);
        v.v = ReadFloat(in);
        in >> std::hex >> v.normal >> v.s >> v.t >> std::dec;
      }
    } else if (word == "faces" && level) {
      in >> word;
      if (word == "shore") {
        faces(level->shore);
      } else {
        int material = 0;
        in >> material;
        faces(level->byMaterial[material]);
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

// Builds the segment of the dump at each level and compares.
void ExpectGoldenSegment(const std::string& name) {
  SCOPED_TRACE(name);
  GoldenSegment g;
  ASSERT_TRUE(ReadGolden(std::string(TERRAIN_GOLDEN_DIR) + "/" + name, g));
  Landscape land{nullptr, nullptr};
  ASSERT_TRUE(land.Init(g.land, g.land, g.terrain, g.terrain, g.landGrid));
  land.ResetAfterInit();
  land.SetSegmentLayout(4, 0);
  for (int z = 0; z < g.terrain; z++) {
    for (int x = 0; x < g.terrain; x++) {
      land.SetHeight(x, z, g.heights[static_cast<size_t>(z * g.terrain + x)]);
      land.SetGrassMap(x, z, static_cast<uint8_t>(g.grass[static_cast<size_t>(z * g.terrain + x)]));
    }
  }
  std::map<int, Ref<TexMaterial>> materials;
  for (int z = 0; z < g.land; z++) {
    for (int x = 0; x < g.land; x++) {
      const int m = g.materials[static_cast<size_t>(z * g.land + x)];
      if (!materials.count(m)) {
        materials[m] = new TexMaterial(("golden" + std::to_string(m)).c_str());
        land.SetLandMaterialObject(m, materials[m]);
      }
      land.SetSquareMaterial(x, z, m);
    }
  }

  Ref<LandSegment> segment;
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    segment = land.BuildSegment(g.rect, segment, k);
    ASSERT_TRUE(segment.NotNull());
    const GoldenLevel& want = g.levels[k];
    const LandSegmentLevel& level = segment->Level(k);
    const Shape& shape = *level.terrainShape;
    const VertexTableData& d = *shape.GetData();
    ASSERT_EQ(shape.NVertices(), static_cast<int>(want.vertices.size()));
    auto bits = [](float f) {
      uint32_t u;
      std::memcpy(&u, &f, sizeof u);
      return u;
    };
    for (int i = 0; i < shape.NVertices(); i++) {
      const GoldenVertex& v = want.vertices[static_cast<size_t>(i)];
      const Vector3 p = shape.Pos(i);
      const Vector3 e = d.customVectors[i];
      EXPECT_EQ(std::vector<uint32_t>({bits(p.x), bits(p.y), bits(p.z), bits(e.x), bits(e.y), bits(e.z)}),
                std::vector<uint32_t>({bits(v.pos[0]), bits(v.pos[1]), bits(v.pos[2]), bits(v.extra[0]),
                                       bits(v.extra[1]), bits(v.extra[2])}))
          << "vertex " << i;
      EXPECT_EQ(std::vector<uint32_t>({shape.PackedNorm(i).Raw(), d.tangents[2 * i].Raw(), d.tangents[2 * i + 1].Raw(),
                                       shape.Clip(i)}),
                std::vector<uint32_t>({v.normal, v.s, v.t, 63u}))
          << "vertex " << i;
      EXPECT_NEAR(shape.U(i), v.u, 1e-4f) << "vertex " << i;
      EXPECT_NEAR(shape.V(i), v.v, 1e-4f) << "vertex " << i;
    }
    // Each material's faces, over all of its terrain sections in order.
    std::map<int, std::vector<std::array<int, 3>>> byMaterial;
    for (int s = level.terrainSections.begin; s < level.terrainSections.end; s++) {
      const ShapeSection& section = shape.Sections()[s];
      int m = -1;
      for (const auto& [id, material] : materials) {
        if (material.GetRef() == section.material.GetRef()) m = id;
      }
      ASSERT_NE(m, -1) << "section " << s;
      auto& list = byMaterial[m];
      for (int o = section.beg; o < section.end; o = shape.GetFaces()->Next(o)) {
        ASSERT_EQ(shape.GetFaces()->VertexCount(o), 3);
        list.push_back({shape.GetFaces()->Vertex(o, 0), shape.GetFaces()->Vertex(o, 1), shape.GetFaces()->Vertex(o, 2)});
      }
    }
    EXPECT_EQ(byMaterial, want.byMaterial);
    std::vector<std::array<int, 3>> shore;
    ASSERT_FALSE(level.shoreSections.IsEmpty());
    const ShapeSection& shoreSection = shape.Sections()[level.shoreSections.begin];
    for (int o = shoreSection.beg; o < shoreSection.end; o = shape.GetFaces()->Next(o)) {
      shore.push_back({shape.GetFaces()->Vertex(o, 0), shape.GetFaces()->Vertex(o, 1), shape.GetFaces()->Vertex(o, 2)});
    }
    EXPECT_EQ(shore, want.shore);
  }
}

// Four terrain squares a landscape square: each level has a grid of its own.
TEST(SegmentGolden, EveryLevelMatchesTheIndependentDump) { ExpectGoldenSegment("land_segment_levels.txt"); }

// Two a square and no merged materials: level 2 is built with level 1's grid.
TEST(SegmentGolden, ALevelCoarserThanTheLandscapeSquareIsClampedToIt) {
  ExpectGoldenSegment("land_segment_clamped.txt");
}

// A world of 32 x 32 land cells over 64 x 64 terrain points (two a cell) whose terrain goes on
// beyond the grid.
class SegmentBeyondTheGrid : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config_, R"(
class CfgWorlds { class Beyond { LandGrid = 50; class OutsideTerrain { enableTerrainSynth = 1; }; }; };
)"),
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
    ASSERT_NE(land.GetTerrainSynth(), nullptr);
    land.SetSegmentLayout(4, 0);
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  ParamFile config_;
  Landscape land{nullptr, nullptr};
};

TEST_F(SegmentBeyondTheGrid, ASegmentStraddlingTheEdgeJoinsItsInsideNeighbour) {
  const TerrainSynth& synth = *land.GetTerrainSynth();
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    // The last segment of the grid (ending at its far edge) and the first beyond it; the level
    // is clamped to one step per land cell (two terrain points).
    Ref<LandSegment> inner = land.BuildSegment({28, 8, 32, 12}, nullptr, k);
    Ref<LandSegment> outer = land.BuildSegment({32, 8, 36, 12}, nullptr, k);
    const Shape& a = *inner->Level(k).terrainShape;
    const Shape& b = *outer->Level(k).terrainShape;
    const int columns = k == 0 ? 9 : 5;
    ASSERT_GE(a.NVertices(), columns * columns);
    ASSERT_EQ(b.NVertices(), a.NVertices());
    for (int j = 0; j < columns; j++) {
      const int ia = j * columns + columns - 1, ib = j * columns;
      EXPECT_EQ(a.Pos(ia).y, b.Pos(ib).y) << j;
      EXPECT_EQ(a.PackedNorm(ia), b.PackedNorm(ib)) << j;
      EXPECT_EQ(a.GetData()->customVectors[ia].x, b.GetData()->customVectors[ib].x) << j;
      EXPECT_EQ(a.GetData()->customVectors[ia].y, b.GetData()->customVectors[ib].y) << j;
      // Both share the world x of the edge, each moved outwards by 0.1 mm.
      EXPECT_NEAR(a.Pos(ia).x + inner->Centre().x, 1600.0f, 0.001f);
      EXPECT_NEAR(b.Pos(ib).x + outer->Centre().x, 1600.0f, 0.001f);
    }
    // Beyond the grid the heights are the synthesiser's: the far corner is point (72, 24).
    const int last = columns * columns - 1;
    EXPECT_EQ(b.Pos(last).y, synth.Height(72, 24));
    EXPECT_NE(b.Pos(last).y, a.Pos(columns - 1 + (columns - 1) * columns).y);
    // Below the low edge as well: vertex 0 of (-4, -4)-(0, 0) is point (-8, -8).
    Ref<LandSegment> low = land.BuildSegment({-4, -4, 0, 0}, nullptr, k);
    EXPECT_EQ(low->Level(k).terrainShape->Pos(0).y, synth.Height(-8, -8));
    EXPECT_EQ(low->Centre().x, -100.0f);
  }
}

}  // namespace
