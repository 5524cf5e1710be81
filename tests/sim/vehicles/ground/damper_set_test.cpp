// The wheel dampers: static loads, springs, the rest position, one step's contacts and the
// relaxation of the free dampers.

#include <gtest/gtest.h>

#include "model/skeleton.hpp"
#include "sim/vehicles/ground/damper_set.hpp"

namespace {

TEST(DamperStaticLoads, BalanceTheMomentAboutTheCentre) {
  const struct {
    const char* what;
    std::vector<float> z;
    std::vector<float> loads;
  } cases[] = {
      {"two ahead, two behind", {1, 1, -0.5f, -0.5f}, {166.6667f, 166.6667f, 333.3333f, 333.3333f}},
      {"balanced already", {1, -1}, {500, 500}},
      // No point behind, or none ahead (a zero divisor): the even share.
      {"all ahead", {1, 2}, {500, 500}},
      {"all behind", {-1, -3}, {500, 500}},
      {"one on the centre", {0}, {1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> loads(c.z.size());
    DamperStaticLoads(c.z.data(), static_cast<int>(c.z.size()), 1000.0f, 0.0f, loads.data());
    for (size_t k = 0; k < loads.size(); k++) EXPECT_NEAR(loads[k], c.loads[k], 1e-3f) << k;
  }
}

// Two dampers on bones 0 and 1; points 0, 1 on damper 0, point 2 on damper 1, point 3 on none.
DamperSet TwoDampers(float size, float force) {
  DamperSet set;
  set.SetParams(size, force, 1.0f);
  set.CreateSourceUnnamed("damper")->bone = 0;
  set.CreateSourceUnnamed("damper")->bone = 1;
  const int bones[] = {0, 0, 1, -1};
  const float z[] = {1, 1, -0.5f, -0.5f};
  set.MapPoints(bones, z, 4, 1000.0f, 0.0f);
  return set;
}

TEST(DamperSet, SpringsFromTheLastPointOfEachDamper) {
  const DamperSet set = TwoDampers(0.2f, 2.0f);
  EXPECT_TRUE(set.hasDampers);
  ASSERT_EQ(set.springs.Size(), 2);
  EXPECT_EQ(set.pointDamper[3], -1);
  const float load[] = {1000.0f / 6.0f, 1000.0f / 3.0f};
  for (int o = 0; o < 2; o++) {
    EXPECT_NEAR(set.springs[o].stiffness, 2.0f * load[o] * 19.6132f / 0.4f, 0.05f) << o;
    EXPECT_FLOAT_EQ(set.springs[o].travel, 0.4f);
    EXPECT_NEAR(set.springs[o].damping, load[o] * 4.0f, 1e-3f);
    EXPECT_NEAR(set.springs[o].quadDamping, load[o] * 0.5f / 0.4f, 1e-3f);
  }
}

TEST(DamperSet, RestPosition) {
  const struct {
    float size, force, rest;
  } cases[] = {{0.2f, 1.0f, 0.0f}, {0.2f, 2.0f, -0.1f}, {0.2f, 0.5f, 0.2f}, {0.2f, 0.1f, 0.2f}, {0.2f, 0.0f, -0.2f}};
  for (const auto& c : cases) {
    DamperSet set = TwoDampers(c.size, c.force);
    EXPECT_NEAR(set.RestPosition(), c.rest, 1e-6f) << c.force;
    AutoArray<float> positions;
    set.InitPositions(positions);
    ASSERT_EQ(positions.Size(), 2);
    EXPECT_NEAR(positions[1], c.rest, 1e-6f);
  }
}

// The damping force has the sign of the point's speed both ways: an extending damper is held
// back as a compressing one is, by the same amount.
TEST(DamperSet, TheDampingForceOpposesExtensionAsItOpposesCompression) {
  const DamperSet set = TwoDampers(0.2f, 1.0f);
  const DampedSpring& s = set.springs[0];
  ASSERT_GT(s.quadDamping, 0.0f);
  for (const float v : {0.5f, 2.0f, 7.0f}) {
    AutoArray<float> positions;
    set.InitPositions(positions);
    float f = 0, compressing = 0, extending = 0, x = 0.0f;
    DamperTouched first, second;
    set.DamperStep(f, compressing, positions, 0, true, x, v, first);
    set.DamperStep(f, extending, positions, 0, true, x, -v, second);
    EXPECT_GT(compressing, 0.0f) << v;
    EXPECT_FLOAT_EQ(extending, -compressing) << v;
    EXPECT_NEAR(compressing, v * v * s.quadDamping + v * s.damping, 1e-3f * compressing) << v;
  }
}

TEST(DamperSet, OneStepOfContacts) {
  const DamperSet set = TwoDampers(0.2f, 1.0f);
  AutoArray<float> positions;
  set.InitPositions(positions);
  positions[0] = 0.18f;
  DamperTouched touched;
  float f = -1, d = -1, x = 0.05f;
  set.DamperStep(f, d, positions, 0, true, x, 2.0f, touched);
  EXPECT_FLOAT_EQ(positions[0], 0.2f);
  EXPECT_NEAR(x, 0.03f, 1e-6f);
  EXPECT_NEAR(f, 0.4f * set.springs[0].stiffness, 1e-2f);
  EXPECT_NEAR(d, 2.0f * (2.0f * set.springs[0].quadDamping + set.springs[0].damping), 1e-2f);
  // The damper's second point in the same step: nothing, and x stays.
  x = 0.05f;
  set.DamperStep(f, d, positions, 1, true, x, 2.0f, touched);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(d, 0.0f);
  EXPECT_FLOAT_EQ(x, 0.05f);
  // A point of no damper, an index outside the map, the other level unmapped: nothing.
  for (const auto& [k, land] : {std::pair{3, true}, std::pair{9, true}, std::pair{-1, true}, std::pair{2, false}}) {
    x = 0.05f;
    set.DamperStep(f, d, positions, k, land, x, 1.0f, touched);
    EXPECT_EQ(f, 0.0f) << k;
    EXPECT_FLOAT_EQ(x, 0.05f) << k;
  }
  // An extension fits whole and stops at the full extension.
  x = -0.5f;
  set.DamperStep(f, d, positions, 2, true, x, 0.0f, touched);
  EXPECT_FLOAT_EQ(positions[1], -0.2f);
  EXPECT_FLOAT_EQ(f, 0.0f);
  // Positions shorter than the dampers: skipped.
  AutoArray<float> shortPositions;
  shortPositions.Resize(1);
  shortPositions[0] = 0.0f;
  DamperTouched fresh;
  x = 0.05f;
  set.DamperStep(f, d, shortPositions, 2, true, x, 0.0f, fresh);
  EXPECT_FLOAT_EQ(x, 0.05f);
  set.Relax(shortPositions, 1.0f, fresh);
  EXPECT_FLOAT_EQ(shortPositions[0], -0.15f);
}

TEST(DamperSet, RelaxExtendsOnlyUntouchedDampersWithPoints) {
  DamperSet set = TwoDampers(0.2f, 1.0f);
  set.CreateSourceUnnamed("damper")->bone = 7;  // no point carries it
  AutoArray<float> positions;
  positions.Resize(3);
  for (float& p : positions) p = 0.1f;
  DamperTouched touched;
  float f, d, x = 0.0f;
  set.DamperStep(f, d, positions, 0, true, x, 0.0f, touched);
  set.Relax(positions, 1.0f, touched);
  EXPECT_FLOAT_EQ(positions[0], 0.1f);
  EXPECT_FLOAT_EQ(positions[1], -0.05f);
  EXPECT_FLOAT_EQ(positions[2], 0.1f);
  set.Relax(positions, 10.0f, DamperTouched());
  EXPECT_FLOAT_EQ(positions[0], -0.2f);
}

TEST(DamperTouched, PastTheInlineFlags) {
  DamperTouched t;
  for (int i : {0, 31, 32, 70}) {
    EXPECT_FALSE(t.Test(i));
    t.Set(i);
    EXPECT_TRUE(t.Test(i));
  }
  EXPECT_FALSE(t.Test(33));
  t.Clear();
  EXPECT_FALSE(t.Test(31));
  EXPECT_FALSE(t.Test(70));
}

TEST(DamperSet, SkeletonMapsPointsBelowADamperBone) {
  Skeleton skeleton("test", true);
  const int body = skeleton.AddBone("body");
  const int wheel = skeleton.AddBone("wheel", body);
  const int hub = skeleton.AddBone("hub", wheel);
  DamperSet set;
  set.CreateSourceUnnamed("damper")->bone = wheel;
  const int bones[] = {hub, wheel, body, -1};
  set.MapPointsThroughSkeleton(bones, 4, &skeleton);
  EXPECT_EQ(set.pointDamperOther[0], 0);
  EXPECT_EQ(set.pointDamperOther[1], 0);
  EXPECT_EQ(set.pointDamperOther[2], -1);
  EXPECT_EQ(set.pointDamperOther[3], -1);
  EXPECT_TRUE(set.IsWheelPoint(0, false));
  EXPECT_FALSE(set.IsWheelPoint(2, false));
  EXPECT_TRUE(set.IsWheelPoint(2, true));
}

}  // namespace
