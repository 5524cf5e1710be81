// Layer masks and clutter position maps: texels decoded from the pixel formats' layouts, the
// cache of decoded masks, the dominant-layer map, and position maps against an independent
// model of the placement rules.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/random_generator.hpp"
#include "d3d9/engine_dummy.hpp"
#include "render_base/texture.hpp"
#include "tests/terrain/clutter_fixture.hpp"

namespace {

using clutter_test::ClutterWorld;
using clutter_test::ModelMix;
using clutter_test::ModelRandom;

std::vector<uint8_t> ClutterLe16(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> out;
  for (uint16_t v : values) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

TEST(ClutterDecodedTexture, TexelsFollowEachFormatsLayout) {
  struct Case {
    const char* what;
    PixelFormat format;
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    float u, v;
    int64_t expected;
  } cases[] = {
      // B, G, R, A in memory.
      {"argb8888", PixelFormat::ARGB8888, 2, 1, 8, {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04}, 0.75f, 0.0f,
       0x04030201},
      {"argb4444", PixelFormat::ARGB4444, 1, 1, 2, ClutterLe16({0x8F0A}), 0.0f, 0.0f, 0x88FF00AA},
      {"rgb565", PixelFormat::RGB565, 1, 1, 2, ClutterLe16({0xF800}), 0.0f, 0.0f, 0xFFFF0000},
      {"argb1555", PixelFormat::ARGB1555, 1, 1, 2, ClutterLe16({0x801F}), 0.0f, 0.0f, 0xFF0000FF},
      // Intensity then alpha.
      {"ai88", PixelFormat::AI88, 1, 1, 2, {0x40, 0x80}, 0.0f, 0.0f, 0x80404040},
      // Coordinates outside clamp to the edge texels.
      {"clamp low", PixelFormat::ARGB8888, 2, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}, -3.0f, -1.0f, 0x04030201},
      {"clamp high", PixelFormat::ARGB8888, 2, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 9.0f, 1.0f, 0x08070605},
  };
  for (const Case& c : cases) {
    DecodedTexture t;
    ASSERT_TRUE(t.Assign(c.bytes.data(), c.bytes.size(), c.width, c.height, c.pitch, c.format)) << c.what;
    EXPECT_EQ(t.TexelAt(c.u, c.v), c.expected) << c.what;
  }
  // DXT1: colours red (0xF800) and blue (0x001F), row 0 indices 0, 1, 2, 3 (four-colour mode).
  std::vector<uint8_t> block = ClutterLe16({0xF800, 0x001F});
  for (uint8_t row : {0xE4, 0x00, 0x00, 0x00}) block.push_back(row);
  DecodedTexture dxt;
  ASSERT_TRUE(dxt.Assign(block.data(), block.size(), 4, 4, 8, PixelFormat::DXT1));
  EXPECT_EQ(dxt.TexelAt(0.0f, 0.0f), 0xFFFF0000);
  EXPECT_EQ(dxt.TexelAt(0.25f, 0.0f), 0xFF0000FF);
  EXPECT_EQ(dxt.TexelAt(0.5f, 0.0f), 0xFFAA0055);
  EXPECT_EQ(dxt.TexelAt(0.75f, 0.0f), 0xFF5500AA);
  EXPECT_EQ(dxt.TexelAt(0.0f, 0.5f), 0xFFFF0000);
}

TEST(ClutterDecodedTexture, LevelsThatDoNotFitTheirBytesAreRefused) {
  const uint8_t bytes[16] = {};
  DecodedTexture t;
  EXPECT_FALSE(t.Assign(bytes, sizeof bytes, 2, 2, 4, PixelFormat::ARGB8888));   // pitch below a row
  EXPECT_FALSE(t.Assign(bytes, sizeof bytes, 3, 2, 12, PixelFormat::ARGB8888));  // 24 bytes needed
  EXPECT_FALSE(t.Assign(bytes, sizeof bytes, 8, 8, 16, PixelFormat::DXT5));     // four blocks needed
  EXPECT_FALSE(t.Assign(bytes, sizeof bytes, 2, 2, 8, PixelFormat::Unknown));
  EXPECT_FALSE(t.Loaded());
  EXPECT_EQ(t.TexelAt(0.5f, 0.5f), -1);
  EXPECT_TRUE(t.Assign(bytes, sizeof bytes, 2, 2, 8, PixelFormat::ARGB8888));
}

class ClutterLayersTest : public ClutterWorld {};

TEST_F(ClutterLayersTest, PositionMapsMatchTheModelOfTheirRules) {
  MakeWorld();
  GroundClutterPosMap* map = GrassMap();
  ASSERT_NE(map, nullptr);
  map->Generate();
  ASSERT_EQ(map->types.size(), 100u);
  // The model: cumulative 0.6 for type 0, 0.9 for type 1, the rest none.
  int counts[3] = {};
  for (int r = 0; r < 10; r++) {
    for (int c = 0; c < 10; c++) {
      const int32_t s = ModelMix(c, r, 1);
      const float p = ModelRandom(s);
      const uint8_t expected = p <= 0.6f ? 0 : (p <= 0.9f ? 1 : 255);
      EXPECT_EQ(map->TypeAt(c, r), expected) << c << "," << r;
      EXPECT_EQ(map->OffsetX(c, r), ModelRandom(s + 1)) << c << "," << r;
      EXPECT_EQ(map->OffsetZ(c, r), ModelRandom(s + 2)) << c << "," << r;
      counts[expected == 255 ? 2 : expected]++;
    }
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);
  // Discarded by the cache's memory release and made again, identically.
  const std::vector<uint8_t> types = map->types;
  const std::vector<float> offsets = map->offsets;
  GroundClutterCache& cache = land_->GetClutterCache();
  cache.posMaps.Touch(map);
  EXPECT_GT(cache.posMaps.FreeOneItem(), 0u);
  EXPECT_FALSE(map->generated);
  EXPECT_TRUE(map->types.empty());
  map->Generate();
  EXPECT_EQ(map->types, types);
  EXPECT_EQ(map->offsets, offsets);
}

// Binding the surfaces gives a map of tall clutter its texture on the engine's bank, made from
// the map generated and touched in the position-map cache first; the bank without a device
// makes none.
TEST_F(ClutterLayersTest, TallPositionMapsGetTheirTextureOnTheEnginesBank) {
  ASSERT_NE(GetClutterPosMapTextureMaker(), nullptr);
  EngineDummy engine;
  Engine* previous = TheEngine;
  TheEngine = &engine;
  MakeWorld();
  TheEngine = previous;
  auto* map = dynamic_cast<GroundClutterPosMapWithTex*>(GrassMap());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->wantsTexture);
  ASSERT_NE(map->texture, nullptr);
  EXPECT_TRUE(map->generated);
  EXPECT_EQ(land_->GetClutterCache().posMaps.Count(), 1);
  // 10 x 10 cells: 32 x 32 texels (the smallest power of two of at least 30).
  EXPECT_EQ(map->texture->MipWidth(0), 32);
  EXPECT_EQ(map->texture->MipHeight(0), 32);
  // The rock layer has no clutter: no map.
  auto* maps = dynamic_cast<GroundClutterPosMaps*>(material_->GetCustomData());
  EXPECT_EQ(maps->layers[1], nullptr);
  land_->UnbindSurfaceClutter();
  MakeWorld();
  map = dynamic_cast<GroundClutterPosMapWithTex*>(GrassMap());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->texture, nullptr);
}

TEST(ClutterPosMap, ProbabilitiesEndingAt70PercentLeaveAboutAThirdEmpty) {
  GroundClutterPosMap map;
  map.width = map.height = 100;
  map.seed = 12345;
  SurfaceClutterType entry;
  entry.probability = 0.7f;
  entry.index = 0;
  map.list.Add(entry);
  SurfaceClutterType unbound;
  unbound.probability = 0.8f;  // an unbound entry chosen stores none as well
  map.list.Add(unbound);
  map.Generate();
  int empty = 0, zero = 0;
  for (uint8_t t : map.types) {
    empty += t == 255;
    zero += t == 0;
  }
  EXPECT_NEAR(zero / 10000.0, 0.7, 0.03);
  EXPECT_NEAR(empty / 10000.0, 0.3, 0.03);
}

TEST_F(ClutterLayersTest, TextureValuesFallWithTheDistanceToTheNearestTallInstance) {
  int w, h, mips;
  PosMapTextureSize(10, 3, w, h, mips);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(mips, 5);
  // One tall instance in the middle of cell (1, 1) of a 4 x 4 map, a low one (below 0.1 m) in
  // the middle of cell (3, 3), which the texture ignores.
  Ref<LODShapeWithShadow> low = clutter_test::ClutterModel("clutter\\low.t3d", 0.05f);
  AutoArray<ClutterType> types;
  types.Append().model = tall_;
  types.Append().model = low;
  GroundClutterPosMap map;
  map.width = map.height = 4;
  map.generated = true;
  map.types.assign(16, 255);
  map.offsets.assign(32, 0.5f);
  map.types[1 * 4 + 1] = 0;
  map.types[3 * 4 + 3] = 1;
  std::vector<uint8_t> out(8 * 8 * 4);
  bool tall[256];
  TallClutterTypes(types, tall);
  EXPECT_TRUE(tall[0]);
  EXPECT_FALSE(tall[1]);
  map.FillTexture(8, 8, 4, out.data(), tall);
  // Texel (3, 3): centre (1.75, 1.75) in cells, 0.25 from the instance along each axis.
  const float d = std::sqrt(0.25f * 0.25f * 2.0f);
  const long value = std::min<long>(255, std::lrint((1.0f - d) * 1020.0f));
  EXPECT_EQ(out[(3 * 8 + 3) * 4], value);
  EXPECT_EQ(out[(3 * 8 + 3) * 4 + 3], value);  // every byte of the texel
  // Texel (7, 7) sees only the low instance: 0.
  EXPECT_EQ(out[(7 * 8 + 7) * 4], 0);
  // Texel (4, 3), centre (2.25, 1.75): 0.79 from the instance, (1 - 0.79) x 1020 = 214.
  EXPECT_EQ(out[(3 * 8 + 4) * 4], 214);
}

TEST_F(ClutterLayersTest, MaskCacheKeepsTenItemsAndWaitsForTextures) {
  MakeWorld();
  LayerMaskCache& cache = land_->GetLayerMaskCache();
  cache.Clear();
  std::vector<Ref<TexMaterial>> materials;
  std::vector<Ref<Texture>> masks;
  std::vector<Ref<LayerMaskCacheItem>> items;
  for (int i = 0; i < 11; i++) {
    Ref<TexMaterial> m = new TexMaterial(("mask_material_" + std::to_string(i)).c_str());
    m->SetVertexShaderID(VSTerrain);
    Ref<Texture> mask = new Texture(("mask_" + std::to_string(i)).c_str());
    m->SetStageTexture(1, mask.GetRef());
    bool ready = false;
    items.push_back(cache.Get(m.GetRef(), true, ready));
    EXPECT_TRUE(ready);
    ASSERT_NE(items.back(), nullptr);
    materials.push_back(m);
    masks.push_back(mask);
  }
  EXPECT_EQ(cache.ItemCount(), 10);
  bool ready = false;
  // The oldest went; the newest is still there.
  EXPECT_NE(cache.Get(materials[0].GetRef(), true, ready).GetRef(), items[0].GetRef());
  EXPECT_EQ(cache.Get(materials[10].GetRef(), true, ready).GetRef(), items[10].GetRef());
  // A material without a mask has no item but is ready; a mask not loaded yet is not, unless
  // the caller waits.
  Ref<TexMaterial> plain = new TexMaterial("plain_material");
  EXPECT_EQ(cache.Get(plain.GetRef(), false, ready), nullptr);
  EXPECT_TRUE(ready);
  cache.Clear();
  masks[3]->SetKeptUnloaded(true);
  EXPECT_EQ(cache.Get(materials[3].GetRef(), false, ready), nullptr);
  EXPECT_FALSE(ready);
  EXPECT_NE(cache.Get(materials[3].GetRef(), true, ready), nullptr);
  EXPECT_TRUE(ready);
}

// A mask texel may choose a layer the material does not have (its terrain layer mask claims
// more layers than its stages hold): the last layer of the material stands for it, so the
// per-layer position maps and surfaces are never read past their end.
TEST_F(ClutterLayersTest, ALayerPastTheMaterialsLastIsItsLastLayer) {
  MakeWorld();
  bool ready = false;
  Ref<LayerMaskCacheItem> item = land_->GetLayerMaskCache().Get(material_.GetRef(), true, ready);
  ASSERT_NE(item, nullptr);
  material_->SetTerrainLayerMask(63);
  // Alpha 0 and full blue: layer 5 covers everything; the material has two layers.
  const uint8_t texel[4] = {0xFF, 0x00, 0x00, 0x00};  // B, G, R, A
  ASSERT_TRUE(item->mask.Assign(texel, sizeof texel, 1, 1, 4, PixelFormat::ARGB8888));
  EXPECT_EQ(item->LayerAt(*material_, 0.5f, 0.5f), 1);
  EXPECT_EQ(item->SurfaceAt(*material_, 0.5f, 0.5f), rock_->GetSurfaceInfo());
  // With layers 0 and 1 alone the same texel (no red) is layer 0.
  material_->SetTerrainLayerMask(3);
  EXPECT_EQ(item->LayerAt(*material_, 0.5f, 0.5f), 0);
}

TEST_F(ClutterLayersTest, DominantLayersFollowTheMask) {
  // Mask columns 4 to 7 (x from 40 m) choose the rock layer.
  MakeWorld(nullptr, 4);
  EXPECT_EQ(land_->DominantLayer(1, 2), 0);
  EXPECT_EQ(land_->DominantLayer(3, 7), 0);
  EXPECT_EQ(land_->DominantLayer(4, 0), 1);
  EXPECT_EQ(land_->DominantLayer(7, 7), 1);
  land_->BuildLayerMap(true);
  const std::vector<int8_t>& map = land_->GetLayerIndex();
  ASSERT_EQ(map.size(), 64u);
  EXPECT_EQ(map[2 * 8 + 3], 0);
  EXPECT_EQ(map[2 * 8 + 5], 1);
  EXPECT_EQ(land_->LayerTextureAtSquare(5, 2), rock_.GetRef());
  EXPECT_EQ(land_->LayerTextureAtSquare(2, 2), grass_.GetRef());
  // The ground under a point has the surface of its texture there (steps and contacts read
  // it) until its cell is given a surface of its own.
  ASSERT_NE(rock_->GetSurfaceInfo(), grass_->GetSurfaceInfo());
  EXPECT_EQ(land_->GetSurface(55.0f, 25.0f), rock_->GetSurfaceInfo());
  EXPECT_EQ(land_->GetSurface(25.0f, 25.0f), grass_->GetSurfaceInfo());
  land_->SetCellSurface(5, 2, grass_->GetSurfaceInfo());
  EXPECT_EQ(land_->GetSurface(55.0f, 25.0f), grass_->GetSurfaceInfo());
  land_->SetCellSurface(5, 2, nullptr);
  land_->BuildLayerMap(false);
  EXPECT_EQ(land_->GetLayerIndex()[2 * 8 + 5], 0);
  // Without a texture reader nothing is read: no layer.
  land_->ClearClutterCaches();
  SetClutterTextureReader(nullptr);
  EXPECT_EQ(land_->DominantLayer(4, 0), -1);
}

}  // namespace
