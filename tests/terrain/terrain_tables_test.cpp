// The terrain units' start-up tables.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "terrain/terrain_tables.hpp"

namespace {

using namespace terrain_tables;

TEST(TerrainTables, StreetLampStatesReadBothWays) {
  EXPECT_STREQ(FindEnumName(StreetLampStateNames(), 2).CStr(), "AUTO");
  EXPECT_EQ(FindEnumValue(StreetLampStateNames(), "ON"), 1);
  EXPECT_EQ(FindEnumValue(StreetLampStateNames(), "OFF"), 0);
}

// Each ring's squared radius is twice the one before, so ring 19, the outermost tested, is 100 x
// 2^19 = 100 x 524288.
TEST(TerrainTables, DistanceRingsDoubleTheirSquaredRadius) {
  EXPECT_EQ(DistanceRing2(0), 100.0f);
  EXPECT_FLOAT_EQ(DistanceRing2(1), 200.0f);
  EXPECT_FLOAT_EQ(DistanceRing2(19), 100.0f * 524288.0f);
  // A ring includes its outer edge: 100 is still ring 0 and 100.5 already ring 1. 1e12 lies past
  // ring 19's squared radius of 52428800 and is held at ring 19.
  const struct {
    float d2;
    int ring;
  } cases[] = {{0.0f, 0}, {100.0f, 0}, {100.5f, 1}, {200.0f, 1}, {399.0f, 2}, {1e12f, 19}};
  for (const auto& c : cases) EXPECT_EQ(DistanceRingOf(c.d2), c.ring) << c.d2;
  EXPECT_FLOAT_EQ(RoadDistanceConstant(), std::log(1200.0f));
}

TEST(TerrainTables, TimeConstantsSineTableAndClassNames) {
  // Time is counted in years of 365 days, 8760 hours.
  EXPECT_NEAR(kOneSecond * 3600.0f * 8760.0f, 1.0f, 1e-6f);
  EXPECT_EQ(SineTable(0), 0.0f);
  // 256 entries make a full turn, so 64 is 90 degrees and 32 is 45.
  EXPECT_NEAR(SineTable(64), 1.0f, 1e-6f);
  EXPECT_NEAR(SineTable(32), std::sqrt(0.5f), 1e-6f);
  EXPECT_STREQ(WorldFileClassNames()[0].CStr(), "house");
  EXPECT_STREQ(WorldFileClassNames()[kWorldFileClasses - 1].CStr(), "treehard");
  EXPECT_STREQ(LandscapeObjectClassNames()[2].CStr(), "streetlamp");
  EXPECT_STREQ(ForestClassName().CStr(), "forest");
  // Interned: the same name is the same string.
  EXPECT_EQ(LandscapeObjectClassNames()[0].CStr(), ForestClassName().CStr());
}

}  // namespace
