// The texture of a clutter position map: its size, texel values falling with the distance to
// the nearest tall instance, both pixel formats, and a map the cache discards afterwards.

#include "render/textures/clutter_texture_source.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "model/lod_shape.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

TEST(ClutterTextureSource, NearnessOfTheClosestTallInstanceInEveryByte) {
  test_support::RecordingFrameFunctions log;
  // A 2 x 2 map: one instance of a 1 m type in the middle of cell (0, 0).
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow;
  model->SetBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
  AutoArray<ClutterType> types;
  types.Append().model = model;
  Ref<GroundClutterPosMap> map = new GroundClutterPosMap;
  map->width = map->height = 2;
  SurfaceClutterType only;
  only.probability = 0.0f;  // nothing grows, except the cell set below
  only.index = 0;
  map->list.Add(only);
  map->Generate();
  std::fill(map->types.begin(), map->types.end(), 255);
  map->types[0] = 0;
  map->offsets[0] = map->offsets[1] = 0.5f;
  PosMapCache cache;
  GroundClutterTextureSource source(*map, cache, types);
  EXPECT_EQ(cache.Count(), 1);
  MipmapInfo levels[8];
  ASSERT_TRUE(source.Init(levels, 8));
  EXPECT_EQ(levels[0].width, 8);  // 3 x 2 up to a power of two
  EXPECT_EQ(levels[0].height, 8);
  EXPECT_EQ(source.GetMipmapCount(), 3);
  EXPECT_EQ(source.GetAverageColor(), PackedColor(0xFF000000u));
  // The cache lets the map go; the texture keeps what it copied.
  EXPECT_GT(cache.FreeOneItem(), 0u);
  EXPECT_FALSE(map->generated);
  MipmapInfo level = levels[0];
  level.destinationFormat = PixelFormat::ARGB8888;
  level.pitch = 40;  // rows 40 bytes apart
  std::vector<uint8_t> argb(40 * 8, 0xEE);
  ASSERT_TRUE(source.GetMipmapData(argb.data(), level, 0, 0));
  // Texel (4, 4): centre (1.125, 1.125) in cells, 0.884 from the instance: (1 - 0.884) x 1020.
  for (int b = 0; b < 4; b++) EXPECT_EQ(argb[4 * 40 + 4 * 4 + b], 118) << b;
  EXPECT_EQ(argb[1 * 40 + 1 * 4], 255);  // right by it
  EXPECT_EQ(argb[0 * 40 + 32], 0xEE);   // beyond the row: untouched
  level.destinationFormat = PixelFormat::AI88;
  level.pitch = 16;
  std::vector<uint8_t> ai(16 * 8);
  ASSERT_TRUE(source.GetMipmapData(ai.data(), level, 0, 0));
  EXPECT_EQ(ai[4 * 16 + 4 * 2], 118);
  EXPECT_EQ(ai[4 * 16 + 4 * 2 + 1], 118);
  level.destinationFormat = PixelFormat::DXT1;
  EXPECT_FALSE(source.GetMipmapData(ai.data(), level, 0, 0));
  int warnings = 0;
  for (const std::string& l : log.Logs())
    warnings += l == "GroundClutterTextureSource::GetMipmapData not thread safe - fix before using again";
  EXPECT_LE(warnings, 1);
}

}  // namespace
