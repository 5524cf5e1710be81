// The small vehicle helpers: the ground test before a crew is put out, and a canopy's drag.

#include <gtest/gtest.h>

#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "terrain/landscape.hpp"

namespace {

// A 16 x 16 grid of 10 m cells, every cell safe but the one flagged.
struct GroundCase {
  const char* what;
  uint16_t flags;  // of cell (4, 4): x and z from 40 to 50 m
  Vector3 p;
  float r;
  bool safe;
};

TEST(IsGroundSafeAround, ACellCountsWhenItsCentreLiesWithinReach) {
  // Cell (4, 4) spans 40 to 50 m in x and z: its centre is (45, 45).
  const GroundCase cases[] = {
      {"all safe", 0, {45, 0, 45}, 5, true},
      {"deep water under the point", 2, {45, 0, 45}, 5, false},
      {"water of level 3", 3, {45, 0, 45}, 5, false},
      {"shallow water passes", 1, {45, 0, 45}, 5, true},
      {"bit 2 without bit 3", 4, {45, 0, 45}, 5, false},
      {"bits 2 and 3 pass", 12, {45, 0, 45}, 5, true},
      {"the centre exactly 5 m west", 2, {40, 0, 45}, 5, false},
      {"the centre 5.1 m west", 2, {39.9f, 0, 45}, 5, true},
      {"the cell reached but not its centre", 2, {36, 0, 45}, 5, true},
      {"5 m off on both axes", 2, {50, 0, 50}, 5, false},
      {"5.1 m off on one axis", 2, {50, 0, 50.1f}, 5, true},
  };
  for (const GroundCase& c : cases) {
    SCOPED_TRACE(c.what);
    Landscape land(nullptr, nullptr);
    land.InitTerrainGrid(16, 10.0f);
    land.SetGeography(4, 4, c.flags);
    EXPECT_EQ(IsGroundSafeAround(land, c.p, c.r), c.safe);
  }
}

TEST(TrackMarks, TheSecondBoxCentreIsTheMiddleOfTheSecondBox) {
  TrackMarks marks;
  marks.boxMin[0] = Vector3(-2, 0, -3);
  marks.boxMax[0] = Vector3(-1, 0.2f, 3);
  marks.boxMin[1] = Vector3(1, 0, -3);
  marks.boxMax[1] = Vector3(2, 0.4f, 2);
  Vector3 out(9, 9, 9);
  const Vector3& centre = marks.SecondBoxCentre(out);
  EXPECT_EQ(&centre, &out);
  EXPECT_FLOAT_EQ(out.x, 1.5f);
  EXPECT_FLOAT_EQ(out.y, 0.2f);
  EXPECT_FLOAT_EQ(out.z, -0.5f);
}

TEST(ParachuteDrag, ClosedCanopiesKeepFivePercent) {
  const Vector3 v(2, -3, 1);
  const Vector3 full(10 * 2 * 2 + 30 * 2, 30 * -3 * 3 + 100 * -3, 10 * 1 * 1 + 30 * 1);
  const struct {
    float f, share;
  } cases[] = {{0.0f, 0.05f}, {-1.0f, 0.05f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {0.5f, 0.5f * 0.625f * 0.95f + 0.05f}};
  for (const auto& c : cases) {
    const Vector3 force = ParachuteDragForce(v, c.f);
    EXPECT_NEAR(force.x, full.x * c.share, 1e-3f) << c.f;
    EXPECT_NEAR(force.y, full.y * c.share, 1e-3f) << c.f;
    EXPECT_NEAR(force.z, full.z * c.share, 1e-3f) << c.f;
  }
}

// Components take part in the tests until the first one is disabled; then each has its flag.
TEST(AnimationContextComponents, EnabledUntilTheFirstDisable) {
  Ref<Shape> level(new Shape);
  for (int i = 0; i < 4; i++) level->AddVertex(Vector3(float(i & 1), float(i >> 1), 0), Vector3(0, 1, 0), 0, 0, 0);
  Ref<ConvexComponents> components(new ConvexComponents);
  for (int i = 0; i < 3; i++) components->Add(new ConvexComponent);
  AnimationContext context;
  context.Init(*level, components, false);
  for (int c = -1; c < 5; c++) EXPECT_TRUE(context.IsComponentEnabled(c)) << c;
  context.DisableComponent(1);
  EXPECT_TRUE(context.IsComponentEnabled(0));
  EXPECT_FALSE(context.IsComponentEnabled(1));
  EXPECT_TRUE(context.IsComponentEnabled(2));
  EXPECT_TRUE(context.IsComponentEnabled(3));
  context.DisableComponent(7);  // past the records: nothing
  EXPECT_TRUE(context.IsComponentEnabled(2));
}

}  // namespace
