// The terrain and ground-clutter routines: analysis levels, clutter fade, the two pools, the
// texture layout period and the segment cache size.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/texture_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "world/utilities/terrain_routines.hpp"

namespace {

TEST(TerrainRoutines, SlopeAndDepthLevels) {
  struct Case {
    float slope;
    int level;
  };
  const Case gradients[] = {{-0.95f, 7}, {0.6f, 6}, {0.59f, 5}, {0.4f, 5}, {0.25f, 4}, {0.15f, 3},
                            {0.1f, 2},   {0.05f, 1}, {0.0499f, 0}, {0.0f, 0}};
  for (const Case& c : gradients) EXPECT_EQ(GradientLevel(c.slope), c.level) << c.slope;
  const Case depths[] = {{-0.5f, 0}, {-0.51f, 1}, {-1.0f, 1}, {-1.01f, 2}, {-2.5f, 2}, {-2.6f, 3}, {3.0f, 0}};
  for (const Case& c : depths) EXPECT_EQ(DepthLevel(c.slope), c.level) << c.slope;
  EXPECT_FLOAT_EQ(CombinedSlope(0.3f, 0.3f), 0.3f * 1.4142135f);
  EXPECT_FLOAT_EQ(CombinedSlope(0.9f, 0.0f), 0.9f);
  // Bits 0-1 and 5-6 the depths, 11-13 the gradient unless the first depth is not 0.
  EXPECT_EQ(SetGeographyLevels(0x8000, 0, 2, 5), 0x8000 | (2 << 5) | (5 << 11));
  EXPECT_EQ(SetGeographyLevels(0x7FFF, 1, 0, 5), (0x7FFF & ~(3 | (3 << 5) | (7 << 11))) | 1);
}

TEST(TerrainRoutines, ClutterFadesWithSpeedAndHeight) {
  struct Case {
    Vector3 speed;
    float height;
    float fade;
  };
  // H = 10: full below 5 m, gone above 12 m; speed full below 20 m/s, gone above 75 m/s.
  const Case cases[] = {
      {Vector3(20, 0, 0), 0, 1.0f},    {Vector3(0, 0, 47.5f), 0, 0.5f}, {Vector3(75, 0, 0), 0, 0.0f},
      {Vector3(0, 500, 0), 0, 1.0f},   {Vector3(), 8.5f, 0.5f},         {Vector3(), 12.5f, 0.0f},
      // The smaller of the two: speed 0.5, height 0.6.
      {Vector3(0, 0, 47.5f), 7.8f, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ClutterFadeFactor(c.speed, 100.0f + c.height, 100.0f, 10.0f), c.fade, 1e-5f)
        << c.speed.x << " " << c.speed.z << " " << c.height;
  }
}

TEST(TerrainRoutines, ClutterArena) {
  ClutterArena arena;
  float* a = arena.Allocate(100);
  float* b = arena.Allocate(100);
  ASSERT_TRUE(arena.Contains(a) && arena.Contains(b));
  EXPECT_EQ(arena.Top(), 2400);
  // Only the topmost block grows in place, and only while it fits.
  EXPECT_EQ(arena.Grow(a, 200), nullptr);
  EXPECT_EQ(arena.Grow(b, 200), b);
  EXPECT_EQ(arena.Top(), 3600);
  EXPECT_EQ(arena.Grow(b, 6000), nullptr);
  // Freeing a block that is not the topmost leaves the top; the topmost gives its room back.
  arena.Free(a);
  EXPECT_EQ(arena.Top(), 3600);
  arena.Free(b);
  EXPECT_EQ(arena.Top(), 1200);
  // What does not fit comes from the heap, and goes back there.
  float* big = arena.Allocate(6000);
  EXPECT_FALSE(arena.Contains(big));
  big = arena.Grow(big, 7000);
  ASSERT_NE(big, nullptr);
  big[6999 * 3] = 1.0f;
  arena.Free(big);
  EXPECT_EQ(arena.Top(), 1200);

  // Freed from the top down, each block gives its room back and the one below becomes the
  // topmost, able to grow again.
  arena.Reset();
  float* first = arena.Allocate(10);
  float* second = arena.Allocate(10);
  float* third = arena.Allocate(10);
  arena.Free(third);
  arena.Free(second);
  EXPECT_EQ(arena.Top(), 120);
  EXPECT_EQ(arena.Grow(first, 20), first);
  EXPECT_EQ(arena.Top(), 240);
  // A count whose byte size passes the int range does not wrap into the arena.
  EXPECT_EQ(arena.Grow(first, 0x7FFFFFFF / 12 + 1000), nullptr);
  EXPECT_EQ(arena.Top(), 240);
}

struct Counted {
  static int live;
  Counted() { live++; }
  ~Counted() { live--; }
  int value[4] = {7, 7, 7, 7};
};
int Counted::live = 0;

TEST(TerrainRoutines, RecordPool) {
  auto pool = std::make_unique<RecordPool<Counted>>();
  std::vector<RecordPool<Counted>::Record*> records;
  for (int i = 0; i < 625; i++) records.push_back(pool->Allocate());
  EXPECT_EQ(pool->Top(), 20000);
  // The 626th record comes from the heap, initialised the same way.
  RecordPool<Counted>::Record* extra = pool->Allocate();
  EXPECT_EQ(extra->cleared[15], 0);
  EXPECT_EQ(extra->member.value[3], 7);
  EXPECT_EQ(Counted::live, 626);
  pool->Release(extra);
  pool->Release(records[10]);
  EXPECT_EQ(pool->Top(), 20000);
  pool->Release(records.back());
  EXPECT_EQ(pool->Top(), 20000 - 32);
  EXPECT_EQ(Counted::live, 623);
  for (int i = 0; i < 624; i++) {
    if (i != 10) pool->Release(records[i]);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(TerrainRoutines, TextureLayoutPeriod) {
  Ref<Texture> grass = LoadTextureByName("grass.paa");
  Ref<Texture> rock = LoadTextureByName("rock.paa");
  auto material = [](PixelShaderID ps, Texture* stage0) {
    Ref<TexMaterial> m = new TexMaterial("terrain");
    m->SetPixelShaderID(ps);
    m->SetStageTexture(0, stage0);
    return m;
  };
  struct Case {
    std::vector<Ref<TexMaterial>> row;
    int period;
    int offset;
  };
  const PixelShaderID terrainX = static_cast<PixelShaderID>(104);
  const PixelShaderID terrain1 = static_cast<PixelShaderID>(26);
  const std::vector<Case> cases = {
      // Runs of 2 and 3: period 3, offset 2.
      {{material(terrainX, grass), material(terrainX, grass), material(terrainX, rock), material(terrainX, rock),
        material(terrainX, rock), material(terrainX, grass)},
       3, 2},
      // Runs of 3 and 1: period 3, offset 0.
      {{material(terrain1, grass), material(terrain1, grass), material(terrain1, grass), material(terrain1, rock)}, 3,
       0},
      // Not a terrain shader, and no material: period 1.
      {{material(PSNormal, grass), material(PSNormal, grass)}, 1, 0},
      {{nullptr, material(terrainX, grass)}, 1, 0},
  };
  for (const Case& c : cases) {
    int period = -1, offset = -1;
    TextureLayoutPeriod(static_cast<int>(c.row.size()), [&](int column) { return c.row[column].GetRef(); }, period,
                        offset);
    EXPECT_EQ(period, c.period);
    EXPECT_EQ(offset, c.offset);
  }
}

TEST(TerrainRoutines, SegmentCacheSizeAndStageMask) {
  EXPECT_EQ(SegmentCacheSize(1.2f, 1.0f), 150);   // n = 2: 25 entries raised to 50
  EXPECT_EQ(SegmentCacheSize(4.2f, 1.0f), 363);   // n = 5: 121
  EXPECT_EQ(SegmentCacheSize(1020.0f, 100.0f), 3 * 23 * 23);
  EXPECT_EQ(SegmentCacheSize(4.0f, 1.0f), 363);  // 4.5 rounds up: n = 5
  // A side of 0 (or below, or a ratio that is no number) takes the largest cache, 1024 across.
  for (float side : {0.0f, -5.0f, std::nanf("")}) EXPECT_EQ(SegmentCacheSize(1200.0f, side), 3 * 2049 * 2049) << side;
  EXPECT_EQ(SegmentCacheSize(1e30f, 1e-30f), 3 * 2049 * 2049);
  test_support::RecordingFrameFunctions frame;
  EXPECT_EQ(CheckStageMask(6, 63), 6);
  EXPECT_TRUE(frame.Logs().empty());
  EXPECT_EQ(CheckStageMask(6, 7), 3);
  EXPECT_TRUE(frame.AnyContains("Old terrain kvmat staging no longer supported"));
}

TEST(TerrainRoutines, SmallLookups) {
  const float table[] = {0.0f, 10.0f, 20.0f};
  EXPECT_EQ(IntervalIndex(table, 3, -1.0f), 0);
  EXPECT_EQ(IntervalIndex(table, 3, 10.0f), 1);
  EXPECT_EQ(IntervalIndex(table, 3, 99.0f), 2);
  EXPECT_EQ(IntervalIndex(table, 0, 5.0f), 0);
  EXPECT_EQ(CoarseGridEntry(40, 20, 0, 0, 8), 1 * 8 + 2);
  EXPECT_EQ(CoarseGridEntry(-1, 0, 0, 0, 8), -1);
  const Vector3 b = BilinearBlend(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(), 1.0f, 0.0f);
  EXPECT_EQ(b, Vector3(0, 1, 0));
  float out[4];
  const float in[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  WeatherColor(in, out);
  EXPECT_FLOAT_EQ(out[1], 0.8f);
  EXPECT_EQ(out[3], 1.0f);
}

}  // namespace

namespace {

TEST(TerrainRoutines, SineTable) {
  const float* table = TerrainSineTable();
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_NEAR(table[64], 1.0f, 1e-7f);
  EXPECT_NEAR(table[192], -1.0f, 1e-7f);
  EXPECT_NEAR(table[32], 0.70710677f, 1e-7f);
}

// Clutter types of a landscape: "grass" 0.05 m high, "bush" 0.6 m, "reed" 0.3 m.
int FindClutter(const char* name) {
  const char* known[] = {"grass", "bush", "reed"};
  for (int i = 0; i < 3; i++) {
    if (std::string(known[i]) == name) return i;
  }
  return -1;
}
float ClutterHeight(int index) {
  const float heights[] = {0.05f, 0.6f, 0.3f};
  return index >= 0 && index < 3 ? heights[index] : -1.0f;
}

TEST(TerrainRoutines, ClutterNamesAndPositionMaps) {
  ClutterName names[3];
  names[0].name = "bush";
  names[1].name = "unknown";
  names[1].clutter = 7;  // an unknown name leaves the entry as it is
  names[2].name = "reed";
  ResolveClutterNames(names, 3, FindClutter);
  EXPECT_EQ(names[0].clutter, 1);
  EXPECT_EQ(names[1].clutter, 7);
  EXPECT_EQ(names[2].clutter, 2);
  // Index 7 is no type: it adds nothing. Hash 1 x 33 + 2; 50 / 12 = 4.17 cells, rounded.
  ClutterMapPlan plan = PlanClutterMap(names, 3, 50.0f, 12.0f, ClutterHeight);
  EXPECT_TRUE(plan.made);
  EXPECT_EQ(plan.hash, 35u);
  EXPECT_EQ(plan.cells, 4);
  EXPECT_TRUE(plan.textured);
  // Grass alone is low: a map without a texture.
  ClutterName grass;
  grass.name = "grass";
  ResolveClutterNames(&grass, 1, FindClutter);
  plan = PlanClutterMap(&grass, 1, 50.0f, 12.0f, ClutterHeight);
  EXPECT_TRUE(plan.made && !plan.textured);
  EXPECT_TRUE(IsLowClutter(ClutterHeight(0)));
  EXPECT_FALSE(IsLowClutter(ClutterHeight(2)));
  // All names unknown: no map.
  ResetClutterNames(names, 3);
  for (const ClutterName& n : names) EXPECT_EQ(n.clutter, -1);
  ResolveClutterNames(&names[1], 1, FindClutter);
  EXPECT_FALSE(PlanClutterMap(&names[1], 1, 50.0f, 12.0f, ClutterHeight).made);

  int width, height, levels;
  ClutterTextureSize(5, 20, width, height, levels);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 64);
  EXPECT_EQ(levels, 6);
}

TEST(TerrainRoutines, HeightSamplingLevels) {
  // A plane h = r + 2c is kept on every level; a bump at (2, 2) shows where it is a corner.
  auto at = [](int r, int c) { return static_cast<float>(r + 2 * c) + (r == 2 && c == 2 ? 10.0f : 0.0f); };
  float out[3];
  SampleHeightLevels(1, 3, 0, at, out);
  EXPECT_FLOAT_EQ(out[0], 7.0f);
  EXPECT_FLOAT_EQ(out[1], 7.0f + 10.0f * 0.5f);  // cell (0, 2) of 2: corner B is the bump, f = 0.5
  EXPECT_FLOAT_EQ(out[2], 7.0f);                 // cell (0, 0) of 4: the plane
  // Past the diagonal (f = g = 0.75) the far triangle B C D, its corner D 8 m up, counts half.
  auto raised = [](int r, int c) { return static_cast<float>(r + 2 * c) + (r == 4 && c == 4 ? 8.0f : 0.0f); };
  SampleHeightLevels(3, 3, 0, raised, out);
  EXPECT_FLOAT_EQ(out[2], 9.0f + 4.0f);
  // Levels below the first take its value.
  SampleHeightLevels(1, 3, 2, at, out);
  EXPECT_FLOAT_EQ(out[0], out[2]);
  EXPECT_FLOAT_EQ(out[1], out[2]);
}

}  // namespace

namespace {

TEST(TerrainRoutines, LandscapeObjectQueryFilter) {
  Ref<LODShape> model = new LODShape("rock.p3d", 1000.0f);
  model->SetBoundingSphere(3.0f);
  Ref<Object> rock = new Object(model, 1, ObjectId(), true);
  rock->SetKind(KindPrimary);
  rock->SetScale(2.0f);
  const float reach = 6.0f;  // the model's radius at the object's scale

  LandscapeObjectFilter filter;
  EXPECT_FALSE(AcceptsLandscapeObject(nullptr, 0.0f, filter));
  EXPECT_TRUE(AcceptsLandscapeObject(rock, 1e6f, filter));
  filter.kindMask = KindRoad | KindEntity;
  EXPECT_FALSE(AcceptsLandscapeObject(rock, 0.0f, filter));
  filter.kindMask = KindPrimary;
  filter.radiusTest = true;
  EXPECT_TRUE(AcceptsLandscapeObject(rock, reach * reach * 0.99f, filter));
  EXPECT_FALSE(AcceptsLandscapeObject(rock, reach * reach * 1.01f, filter));
  filter.ignored = rock;
  EXPECT_FALSE(AcceptsLandscapeObject(rock, 0.0f, filter));
}

}  // namespace

TEST(TerrainRoutines, TerrainMaterialsMergeOverrideAndSkyLayers) {
  const PixelShaderID terrainX = static_cast<PixelShaderID>(104);
  Ref<Texture> grass = LoadTextureByName("grass.paa"), rock = LoadTextureByName("rock.paa");
  Ref<Texture> sand = LoadTextureByName("sand.paa"), mask = LoadTextureByName("mask.paa");
  struct Case {
    PixelShaderID firstShader, secondShader;
    bool merged;
  };
  for (const Case& c : {Case{terrainX, terrainX, true}, Case{terrainX, PSNormal, false}, Case{PSNormal, terrainX, false}}) {
    Ref<TexMaterial> first = new TexMaterial("first"), second = new TexMaterial("second");
    first->SetPixelShaderID(c.firstShader);
    second->SetPixelShaderID(c.secondShader);
    first->SetStageTexture(3, grass);  // pair (3, 4) is the first's own
    second->SetStageTexture(3, rock);
    second->SetStageTexture(4, mask);
    second->SetStageTexture(5, sand);
    second->SetStageTexture(6, mask);
    first->SetRenderFlag(RFNoZWrite, true);
    second->SetRenderFlag(RFRoad, true);
    MergeTerrainMaterials(*first, *second);
    EXPECT_EQ(first->GetStageTexture(3), grass.GetRef());
    EXPECT_EQ(first->GetStageTexture(4), nullptr);
    EXPECT_EQ(first->GetStageTexture(5), c.merged ? sand.GetRef() : nullptr);
    EXPECT_EQ(first->GetStageTexture(6), c.merged ? mask.GetRef() : nullptr);
    EXPECT_EQ(first->LastStage(), c.merged ? 14 : 3);
    // The flags are united whatever the shaders.
    EXPECT_EQ(first->GetRenderFlags(), (1u << RFNoZWrite) | (1u << RFRoad));
  }

  Ref<TexMaterial> terrain = new TexMaterial("terrain");
  Ref<Texture> fallback = LoadTextureByName("default.paa");
  OverrideTerrainTexture(*terrain, rock, fallback);
  EXPECT_EQ(terrain->GetStageTexture(2), rock.GetRef());
  EXPECT_EQ(terrain->GetRenderFlags(), 4u);
  OverrideTerrainTexture(*terrain, nullptr, fallback);
  EXPECT_EQ(terrain->GetStageTexture(2), fallback.GetRef());

  // A sky layer of two levels: every section takes texture A and the material.
  Ref<LODShape> sky = new LODShape("sky.p3d", 1.0f);
  for (float r : {1.0f, 2.0f}) {
    Ref<Shape> level = new Shape;
    level->Sections().Add(ShapeSection());
    level->Sections().Add(ShapeSection());
    sky->AddShape(level, r);
  }
  Ref<TexMaterial> layer = new TexMaterial("sky");
  SetSkyLayerMaterial(sky, *layer, grass, sand, 0.25f);
  EXPECT_EQ(layer->GetStageTexture(1), sand.GetRef());
  EXPECT_GE(layer->LastStage(), 1);
  EXPECT_EQ(layer->GetDiffuse().a, 0.75f);
  for (int l = 0; l < 2; l++) {
    for (const ShapeSection& s : sky->GetLevelLocked(l)->Sections()) {
      EXPECT_EQ(s.texture, grass.GetRef());
      EXPECT_EQ(s.material, layer.GetRef());
    }
  }
  // A layer model without levels changes nothing.
  Ref<TexMaterial> untouched = new TexMaterial("untouched");
  Ref<LODShape> empty = new LODShape("empty.p3d", 1.0f);
  SetSkyLayerMaterial(empty, *untouched, grass, sand, 0.25f);
  EXPECT_EQ(untouched->GetStageTexture(1), nullptr);
}

TEST(TerrainRoutines, GroundClutterCacheKeepsItsTotals) {
  using clutter_routines::GroundClutterCache;
  using clutter_routines::GroundClutterItem;
  GroundClutterCache cache;
  cache.SetFrame(7);
  Ref<GroundClutterItem> a = new GroundClutterItem, b = new GroundClutterItem;
  a->positions = 10;
  a->instances.Add(2);
  a->instances.Add(3);
  cache.Insert(a);
  cache.SetFrame(8);
  cache.Insert(b);
  cache.Insert(nullptr);
  ASSERT_EQ(cache.Size(), 2);
  EXPECT_EQ(cache.Item(1), b.GetRef());  // linked at the tail
  EXPECT_EQ(a->estimate, GroundClutterCache::kFixedBytes + 10 * GroundClutterCache::kBytesPerPosition +
                             5 * GroundClutterCache::kBytesPerInstance);
  EXPECT_EQ(a->frame, 7);
  EXPECT_EQ(b->estimate, GroundClutterCache::kFixedBytes);
  EXPECT_EQ(b->frame, 8);
  // Each of the three totals takes both items' whole estimates.
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(cache.Totals(k).bytes, a->estimate + b->estimate) << k;
    EXPECT_EQ(cache.Totals(k).items, 2) << k;
  }
}

TEST(TerrainRoutines, SingleLevelTextureOfFormatClass800) {
  struct Case {
    int levels;
    uint32_t wanted, format;
    bool isDefault, accepted;
  };
  const Case cases[] = {
      {1, 0x800, 0x8FF, false, true},  {1, 0x812, 0x800, true, false},  // the default texture
      {2, 0x800, 0x800, false, false}, {0, 0x800, 0x800, false, false},  // not exactly one level
      {1, 0x900, 0x800, false, false}, {1, 0x800, 0xC00, false, false},  // another class
      {1, 0x080, 0x800, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSingleLevelClass800Texture(c.levels, c.wanted, c.format, c.isDefault), c.accepted)
        << c.levels << " " << std::hex << c.wanted << " " << c.format << " " << c.isDefault;
  }
}

TEST(TerrainRoutines, LandscapeDrawingFlush) {
  EngineRecording engine;
  Engine* previous = TheEngine;
  TheEngine = &engine;
  DrawCommandBuffer buffer;
  buffer.Add(1);
  buffer.Add(2);
  // Drawn directly: only the end call; the buffer is left alone.
  FlushLandscapeDrawing(buffer, 5, 0, 3);
  EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"endRecorded"}));
  EXPECT_EQ(buffer.Size(), 2);
  GLandscapeRecordsDrawing = true;
  struct Case {
    int level, limit;
    const char* begin;
  };
  const Case cases[] = {{0, 3, "beginRecorded level=1 count=5"}, {3, 3, "beginRecorded level=3 count=5"}};
  for (const Case& c : cases) {
    engine.ClearCalls();
    buffer.Add(7);
    FlushLandscapeDrawing(buffer, 5, c.level, c.limit);
    const int words = c.level == 0 ? 3 : 1;
    EXPECT_EQ(engine.Calls(), (std::vector<std::string>{c.begin, "submitRecorded words=" + std::to_string(words),
                                                        "endRecorded"}))
        << c.level;
    EXPECT_EQ(buffer.Size(), 0);
  }
  GLandscapeRecordsDrawing = false;
  TheEngine = previous;
}

TEST(TerrainRoutines, DrawOrderOfObjects) {
  class Sorted : public Object {
  public:
    Sorted(LODShape* shape, float value) : Object(shape, -1, ObjectId(), true), value_(value) {}
    float GetDrawSortValue() const override { return value_; }

  private:
    float value_;
  };
  Ref<LODShape> m1 = new LODShape("one.p3d", 1.0f), m2 = new LODShape("two.p3d", 1.0f);
  const LODShape* low = std::less<const LODShape*>()(m1.GetRef(), m2.GetRef()) ? m1.GetRef() : m2.GetRef();
  Ref<Sorted> big = new Sorted(m1, 5.0f), small = new Sorted(m2, 1.0f), sameModel = new Sorted(m1, 9.0f);
  Ref<Sorted> equalA = new Sorted(m1, 2.0f), equalB = new Sorted(m2, 2.0f), bare = new Sorted(nullptr, 7.0f);
  struct Case {
    DrawSortEntry a, b;
    int sign;
  };
  const Case cases[] = {
      {{0, big}, {0, small}, -1},                    // larger value first
      {{0, small}, {0x80000000u, big}, 1},           // the flagged entry first
      {{0, big}, {0, sameModel}, 0},                 // one model: equal
      {{0, bare}, {0, small}, 1},                    // no model counts 0
      {{0, equalA}, {0, equalB}, low == m1.GetRef() ? -1 : 1},  // then the lower model address
  };
  for (const Case& c : cases) {
    const int r = CompareDrawOrder(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int back = CompareDrawOrder(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}
