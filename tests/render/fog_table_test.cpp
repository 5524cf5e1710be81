// Fog tables against an independent double-precision computation, the scene's fog settings
// (with the 3 m hysteresis of the distances) and the scene's fog and fade answers to the
// engine.

#include "render/fog_table.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "render/engine_properties.hpp"
#include "render/scene.hpp"
#include "tests/render/scene_fixture.hpp"

namespace {

using scene_test::SceneTest;
using scene_test::TestWorldLink;

// The fog byte of table entry i, computed from the definition in double precision: the squared
// distances step evenly to the squared end, the fog is 1 - e^(r c) faded in linearly between
// start and end, rounded half to even. `ambiguous` tells a value within float noise of a half.
int ReferenceFogByte(int i, double start, double end, double c, bool& ambiguous) {
  ambiguous = false;
  if (i == 255) return 255;
  const double r = std::sqrt(i / 255.0 * end * end);
  double fade = (end - r) / (end - start);
  fade = fade < 0 ? 0 : fade > 1 ? 1 : fade;
  const double v = (1.0 - std::exp(r * c) * fade) * 255.0;
  ambiguous = std::fabs(v - std::floor(v) - 0.5) < 1e-3;
  const double rounded = std::nearbyint(v);
  return rounded < 0 ? 0 : rounded > 255 ? 255 : static_cast<int>(rounded);
}

TEST(FogTable, ConstructionLeavesTheUnitRange) {
  const FogTable table;
  EXPECT_EQ(table.startSquared, 0.0f);
  EXPECT_EQ(table.endSquared, 1.0f);
  EXPECT_EQ(table.scale, 255.0f);
}

TEST(FogTable, BytesMatchTheDefinitionForChosenFogs) {
  struct Case {
    float start, end, c;
  };
  const Case cases[] = {
      {50.0f, 100.0f, -3.218876f / 100.0f},      // short visibility: 4 % of the colour left at the end
      {125.0f, 250.0f, -0.00039400746f},         // the blend band between 200 and 300 m
      {450.0f, 900.0f, -0.00008f},               // the long-view coefficient
      {3500.0f, 5000.0f, -0.00008f},             // the start factor above 2000 m
      {18000.0f, 20000.0f, -0.8f / 20000.0f},    // beyond 10000 m
      {0.0f, 10.0f, -1.0f},                      // fog from the camera on
  };
  for (const Case& c : cases) {
    FogTable table;
    table.Build(c.start, c.end, c.c);
    EXPECT_FLOAT_EQ(table.startSquared, c.start * c.start);
    EXPECT_FLOAT_EQ(table.endSquared, c.end * c.end);
    EXPECT_FLOAT_EQ(table.scale, 255.0f / (c.end * c.end));
    int checked = 0;
    for (int i = 0; i < 256; i++) {
      bool ambiguous = false;
      const int expected = ReferenceFogByte(i, c.start, c.end, c.c, ambiguous);
      if (ambiguous) {
        EXPECT_LE(std::abs(table.table[i] - expected), 1) << "end " << c.end << " byte " << i;
        continue;
      }
      EXPECT_EQ(table.table[i], expected) << "end " << c.end << " byte " << i;
      checked++;
    }
    EXPECT_GT(checked, 250) << c.end;
    EXPECT_EQ(table.table[255], 255);
  }
}

TEST(FogTable, LookupRoundsTheScaledDistanceHalfToEven) {
  FogTable table;
  table.Build(0.0f, 255.0f, 0.0f);
  for (int i = 0; i < 256; i++) table.table[i] = static_cast<uint8_t>(i);
  // A unit scale, so that the squared distance is the scaled value: scaled - 0.5 is rounded,
  // and the scaled value of end squared (255) reads byte 254, from 254.5.
  table.scale = 1.0f;
  struct Case {
    float scaled;
    int byte;
  };
  const Case cases[] = {
      {0.0f, 0},     {0.4f, 0},     {1.0f, 0},     {1.5f, 1},     {2.0f, 2},   {2.5f, 2},
      {3.5f, 3},     {4.0f, 4},     {5.0f, 4},     {100.6f, 100}, {254.0f, 254}, {255.0f, 254},
      {255.9f, 255}, {256.0f, 255}, {1e9f, 255},   {-5.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Lookup(c.scaled), c.byte) << c.scaled;
  // Built tables: 0 reads byte 0, the squared end byte 254, 256/255 of it the last byte.
  FogTable fog;
  fog.Build(40.0f, 100.0f, -0.01f);
  EXPECT_EQ(fog.Lookup(0.0f), fog.table[0]);
  EXPECT_EQ(fog.Lookup(100.0f * 100.0f), fog.table[254]);
  EXPECT_EQ(fog.Lookup(100.0f * 100.0f * 256.0f / 255.0f), 255);
}

TEST_F(SceneTest, SetFogMovesTheDistancesOnlyByThreeMetresOrMore) {
  Scene* published = nullptr;
  TestWorldLink link(published);
  Scene scene(&engine_);
  published = &scene;
  scene.SetWorldLink(&link);
  EXPECT_EQ(scene.GetFogVisibilityForDistances(), 900.0f);

  scene.SetFog(500.0f, 500.0f);
  EXPECT_EQ(link.distanceUpdates, 1);
  EXPECT_EQ(scene.GetFogVisibilityForDistances(), 500.0f);
  // Within 3 m only the visibility is stored.
  scene.SetFog(600.0f, 502.9f);
  EXPECT_EQ(scene.GetFogVisibility(), 600.0f);
  EXPECT_EQ(scene.GetFogVisibilityForDistances(), 500.0f);
  EXPECT_EQ(link.distanceUpdates, 1);
  scene.SetFog(600.0f, 497.1f);
  EXPECT_EQ(link.distanceUpdates, 1);
  // Exactly 3 m moves them, either way.
  scene.SetFog(600.0f, 503.0f);
  EXPECT_EQ(link.distanceUpdates, 2);
  EXPECT_EQ(scene.GetFogVisibilityForDistances(), 503.0f);
  scene.SetFog(600.0f, 500.0f);
  EXPECT_EQ(link.distanceUpdates, 3);
  EXPECT_EQ(scene.GetFogEnd(), 500.0f);
  scene.SetWorldLink(nullptr);
}

TEST_F(SceneTest, RecalculateFogLimitsTheDrawDistanceByTheVisibility) {
  Scene* published = nullptr;
  TestWorldLink link(published);
  link.viewDistance = 1200.0f;
  Scene scene(&engine_);
  published = &scene;
  scene.SetWorldLink(&link);

  scene.SetFog(100.0f, 100.0f);
  EXPECT_EQ(scene.GetDrawDistance(), 120.0f);
  EXPECT_EQ(scene.GetFogEnd(), 100.0f);
  EXPECT_EQ(scene.GetFogStart(), 50.0f);
  FogTable expected;
  expected.Build(50.0f, 100.0f, -3.218876f / 100.0f);
  for (int i = 0; i < 256; i++) {
    ASSERT_EQ(scene.GetDrawingFogTable().table[i], expected.table[i]) << i;
    ASSERT_EQ(scene.GetSightFogTable().table[i], expected.table[i]) << i;
  }
  EXPECT_EQ(scene.DrawingFogAt(0.0f), expected.table[0]);
  EXPECT_EQ(scene.SightFogAt(100.0f * 100.0f), expected.table[254]);

  // A visibility far beyond the view distance leaves the view distance in charge.
  scene.SetFog(1e6f, 1e6f);
  EXPECT_EQ(scene.GetDrawDistance(), 1200.0f);
  EXPECT_EQ(scene.GetFogEnd(), 1180.0f);
  scene.SetWorldLink(nullptr);
}

TEST(SceneFogParams, FollowTheViewDistance) {
  struct Case {
    float distance, coefficient, start;
  };
  const Case cases[] = {
      {50.0f, -0.06437752f, 25.0f},
      {200.0f, -0.01609438f, 100.0f},
      {201.0f, -0.010720427f, 100.5f},       // (1 x 0.024188759 - 3.218876) / (98 + 200)
      {250.0f, -0.00039400746f, 125.0f},    // (50 x 0.024188759 - 3.218876) / (4900 + 200)
      {299.0f, -0.000083234585f, 149.5f},
      {300.0f, -0.00008f, 150.0f},
      {1999.0f, -0.00008f, 999.5f},
      {2000.0f, -0.00008f, 1000.0f},
      {6000.0f, -0.00008f, 4200.0f},        // start factor 0.5 + 4000 x 0.00005
      {10000.0f, -0.00008f, 9000.0f},
      {20000.0f, -0.00004f, 18000.0f},
  };
  const EngineProperties properties;
  const EngineSceneProperties& asked = properties;
  for (const Case& c : cases) {
    const FogParams p = asked.GetFogParams(c.distance);
    EXPECT_NEAR(p.coefficient, c.coefficient, std::fabs(c.coefficient) * 1e-5) << c.distance;
    EXPECT_FLOAT_EQ(p.start, c.start) << c.distance;
    EXPECT_EQ(p.end, c.distance);
  }
}

TEST(SceneFadeRanges, PairEachEndWithItsInverseLength) {
  struct Case {
    float base, detail;
    float out[8];
  };
  const Case cases[] = {
      {1000.0f, 500.0f, {600.0f, 500.0f, 1000.0f, 0.0f, 1.0f / 400.0f, 1.0f / 100.0f, 1.0f / 700.0f, 0.0f}},
      {1000.0f, 3000.0f, {600.0f, 3000.0f, 1000.0f, 0.0f, 1.0f / 400.0f, 1.0f / 2400.0f, 1.0f / 700.0f, 0.0f}},
      {5000.0f, 2000.0f, {3000.0f, 2000.0f, 5000.0f, 0.0f, 1.0f / 2000.0f, 1.0f / 1600.0f, 1.0f / 3500.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    float out[8];
    SceneFadeRanges(c.base, c.detail, out);
    for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.base << " " << c.detail << " [" << i << "]";
  }
}

}  // namespace
