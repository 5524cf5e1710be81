#include <gtest/gtest.h>

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/tree/param_entry.hpp"
#include "sim/effects/particles/cloth.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// A 1 x 0.6 m fabric on a pole at the origin, stiff springs and a light drag.
ClothParams FlagParams(int cols, int rows) {
  ClothParams p;
  p.colPoints = cols;
  p.rowPoints = rows;
  p.stepSize = 0.02f;
  p.stretchCoef = 200.0f;
  p.fricCoef = 0.5f;
  p.windCoef = 1.0f;
  p.gravCoef = 1.0f;
  p.offsetX = 0.0f;
  p.offsetY = 0.0f;
  p.sizeX = 1.0f;
  p.sizeY = 0.6f;
  return p;
}

Matrix4P At(const Vector3& position) {
  Matrix4P m = M4Identity;
  m.SetPosition(position);
  return m;
}

TEST(Cloth, ASquareGridMovesOnlyItsFreeColumnAndRestsOnTheFabricRectangle) {
  const ClothParams p = FlagParams(2, 2);
  Cloth cloth;
  cloth.Init(p, At(Vector3(10, 5, 0)), Vector3());
  // dx = sizeX, dy = sizeY at rest.
  EXPECT_FLOAT_EQ(cloth.Point(0, 1).position.x - cloth.Point(0, 0).position.x, 1.0f);
  EXPECT_FLOAT_EQ(cloth.Point(1, 0).position.y - cloth.Point(0, 0).position.y, 0.6f);
  const Vector3 fixed0 = cloth.Point(0, 0).position;
  const Vector3 fixed1 = cloth.Point(1, 0).position;
  const Vector3 free0 = cloth.Point(0, 1).position;
  cloth.Simulate(p, At(Vector3(10, 5, 0)), Vector3(), 0.1f, Vector3(3, 0, 4), 0);
  EXPECT_EQ(cloth.Point(0, 0).position, fixed0);
  EXPECT_EQ(cloth.Point(1, 0).position, fixed1);
  EXPECT_EQ(cloth.Point(0, 0).velocity, Vector3());
  EXPECT_NE(cloth.Point(0, 1).position, free0);
  EXPECT_LT(cloth.Point(0, 1).velocity.y, 0.0f);
}

TEST(Cloth, APointCountBelowTwoIsRaisedWithOneReportLine) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file,
                                   "class flag { colPoints = 1; rowPoints = 5; stepSize = 0.01; stretchCoef = 3;"
                                   " fricCoef = 0.25; windCoef = 0.5; gravCoef = 0.75; };"),
            0);
  test_support::RecordingFrameFunctions log;
  ClothParams p;
  p.Load(*(file >> "flag")->GetClassInterface());
  EXPECT_EQ(p.colPoints, 2);
  EXPECT_EQ(p.rowPoints, 5);
  EXPECT_FLOAT_EQ(p.stepSize, 0.01f);
  EXPECT_FLOAT_EQ(p.gravCoef, 0.75f);
  ASSERT_EQ(log.Reports().size(), 1u);
  EXPECT_TRUE(log.AnyContains("flag"));
  ClothParams fine = FlagParams(3, 3);
  fine.ClampPointCounts("fine");
  EXPECT_EQ(log.Reports().size(), 1u);
}

TEST(Cloth, StretchAndRelativeSpeedAreLimitedBeforeTheForces) {
  // No forces at all: only the limits act on the moved point.
  ClothParams p = FlagParams(3, 2);
  p.stretchCoef = 0.0f;
  p.fricCoef = 0.0f;
  p.windCoef = 0.0f;
  p.gravCoef = 0.0f;
  const float dx = 0.5f;
  Cloth cloth;
  cloth.Init(p, M4Identity, Vector3());
  // Pulled to 2 dx from its left neighbour along (3, 0, 4) / 5, and 15 m/s faster than the pole.
  ClothPoint& pulled = cloth.Point(1, 1);
  const Vector3 left = cloth.Point(1, 0).position;
  const Vector3 direction(0.6f, 0.0f, 0.8f);
  pulled.position = left + direction * (2.0f * dx);
  pulled.velocity = Vector3(0, 0, 15);
  const Vector3 poleVelocity(0, 0, 0);
  cloth.Simulate(p, M4Identity, poleVelocity, p.stepSize, Vector3(), 0);
  // The speed limit came first, so the point moved by 10 m/s for one sub-step at most.
  const Vector3 moved = cloth.Point(1, 1).position - left;
  EXPECT_NEAR(cloth.Point(1, 1).velocity.Size(), 10.0f, 1e-3f);
  // The last limit pulls the point back to 1.1 dx again after its move.
  EXPECT_NEAR(moved.Size(), 1.1f * dx, 1e-4f);

  // Directly after the limit: 1.1 dx along the same direction.
  Cloth still;
  still.Init(p, M4Identity, Vector3());
  ClothPoint& q = still.Point(0, 1);
  q.position = still.Point(0, 0).position + direction * (2.0f * dx);
  ClothParams frozen = p;
  frozen.stepSize = 1e-6f;
  still.Simulate(frozen, M4Identity, poleVelocity, 1e-6f, Vector3(), 0);
  const Vector3 d = still.Point(0, 1).position - still.Point(0, 0).position;
  EXPECT_NEAR(d.Size(), 1.1f * dx, 1e-4f);
  EXPECT_NEAR(d.x / d.Size(), 0.6f, 1e-4f);
  EXPECT_NEAR(d.z / d.Size(), 0.8f, 1e-4f);

  // A point squeezed to 0.5 dx is pushed out to 0.9 dx.
  Cloth squeezed;
  squeezed.Init(p, M4Identity, Vector3());
  squeezed.Point(0, 1).position = squeezed.Point(0, 0).position + Vector3(0.5f * dx, 0, 0);
  squeezed.Simulate(frozen, M4Identity, poleVelocity, 1e-6f, Vector3(), 0);
  EXPECT_NEAR((squeezed.Point(0, 1).position - squeezed.Point(0, 0).position).Size(), 0.9f * dx, 1e-4f);
}

TEST(Cloth, WithoutWindAtRestItHangsUnderGravityAlone) {
  ClothParams p = FlagParams(4, 3);
  p.windCoef = 50.0f;  // strong, but no relative air: no wind force
  Cloth cloth;
  cloth.Init(p, M4Identity, Vector3());
  cloth.Simulate(p, M4Identity, Vector3(), p.stepSize, Vector3(), 0);
  const float g = -9.8066f * p.stepSize;
  for (int i = 0; i < cloth.Rows(); i++) {
    for (int j = 1; j < cloth.Cols(); j++) {
      const Vector3& v = cloth.Point(i, j).velocity;
      EXPECT_NEAR(v.x, 0.0f, 1e-5f) << i << "," << j;
      EXPECT_NEAR(v.z, 0.0f, 1e-5f) << i << "," << j;
      EXPECT_NEAR(v.y, g, 1e-5f) << i << "," << j;
    }
  }
  // Over a few seconds the free edge falls below the fastened one.
  for (int k = 0; k < 100; k++) cloth.Simulate(p, M4Identity, Vector3(), 0.05f, Vector3(), 0);
  EXPECT_LT(cloth.Point(0, 3).position.y, cloth.Point(0, 0).position.y - 0.5f);
  EXPECT_TRUE(cloth.Point(2, 3).position.IsFinite());
}

TEST(Cloth, OutOfViewDistanceItKeepsTheRestShape) {
  const ClothParams p = FlagParams(3, 3);
  Cloth cloth;
  const Matrix4P far = At(Vector3(50000, 0, 0));
  cloth.Init(p, far, Vector3());
  const Vector3 corner = cloth.Point(2, 2).position;
  for (int k = 0; k < 5; k++) cloth.Step(p, far, Vector3(1, 0, 0), 0.1f, Vector3(5, 0, 0), 0);
  EXPECT_EQ(cloth.Point(2, 2).position, corner);
  EXPECT_EQ(cloth.Point(2, 2).velocity, Vector3(1, 0, 0));
  // Near the camera it moves.
  const Matrix4P near = At(Vector3(10, 0, 0));
  cloth.Init(p, near, Vector3());
  const Vector3 nearCorner = cloth.Point(2, 2).position;
  cloth.Step(p, near, Vector3(), 0.1f, Vector3(5, 0, 0), 0);
  EXPECT_NE(cloth.Point(2, 2).position, nearCorner);
}

TEST(Cloth, ImportanceShortensTheSimulatedTime) {
  const ClothParams p = FlagParams(3, 3);
  const struct {
    int importance;
    float fallSpeed;  // after one step of 0.1 s from rest, before any spring acts
  } cases[] = {{0, 0.1f}, {1, 0.05f}, {2, 0.02f}, {5, 0.02f}};
  for (const auto& c : cases) {
    ClothParams loose = p;
    loose.stretchCoef = 0.0f;
    loose.fricCoef = 0.0f;
    Cloth cloth;
    cloth.Init(loose, M4Identity, Vector3());
    cloth.Simulate(loose, M4Identity, Vector3(), 0.1f, Vector3(), c.importance);
    EXPECT_NEAR(cloth.Point(1, 1).velocity.y, -9.8066f * c.fallSpeed, 1e-4f) << c.importance;
  }
}

TEST(Cloth, AGridBeyondTheStackBufferStillSteps) {
  ClothParams p = FlagParams(80, 60);
  Cloth cloth;
  cloth.Init(p, M4Identity, Vector3());
  cloth.Simulate(p, M4Identity, Vector3(), 0.05f, Vector3(2, 0, 1), 0);
  EXPECT_TRUE(cloth.Point(59, 79).position.IsFinite());
  EXPECT_LT(cloth.Point(59, 79).velocity.y, 0.0f);
}

TEST(Cloth, PointAtRoundsAndClampsToTheGrid) {
  const ClothParams p = FlagParams(5, 3);
  Cloth cloth;
  cloth.Init(p, M4Identity, Vector3());
  EXPECT_EQ(cloth.PointAt(0.0f, 0.0f), cloth.Point(0, 0).position);
  EXPECT_EQ(cloth.PointAt(0.6f, 0.8f), cloth.Point(2, 2).position);
  EXPECT_EQ(cloth.PointAt(-1.0f, 3.0f), cloth.Point(2, 0).position);
  EXPECT_EQ(cloth.NormalAt(0.5f, 0.5f), Vector3(1, 0, 0));
}

}  // namespace
