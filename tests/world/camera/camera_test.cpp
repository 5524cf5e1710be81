#include "render_base/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "d3d9/engine_dummy.hpp"
#include "render_base/engine.hpp"

namespace {

class SizedEngine : public EngineDummy {
public:
  SizedEngine(int w, int h) : w_(w), h_(h) {}
  bool HasNoDevice() const override { return false; }
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }
  void ProjectionChanged() override { notices++; }
  int notices = 0;

private:
  int w_, h_;
};

// A camera at `position` looking along +z (aside +x, up +y), near 1, far 100, cLeft 1, cTop 0.75,
// on an 800 x 600 screen.
Camera MakeCamera(SizedEngine& engine, const Vector3& position = VZero) {
  Camera camera;
  camera.SetTransform(Matrix4P(M3Identity, position));
  camera.SetPerspective(1.0f, 100.0f, 1.0f, 0.75f, 10.0f, 20.0f, 30.0f);
  camera.UpdateProjection(&engine);
  return camera;
}

TEST(Camera, FreshCameraHasItsInitialValues) {
  Camera camera;
  EXPECT_EQ(camera.Near(), 1.0f);
  EXPECT_EQ(camera.Far(), 100.0f);
  EXPECT_EQ(camera.Left(), 1.0f);
  EXPECT_EQ(camera.Top(), 1.0f);
  EXPECT_EQ(camera.Projection(), M4Identity);
  EXPECT_EQ(camera.ScreenProjection(), M4Identity);
  EXPECT_EQ(camera.ScaledTransform(), M4Identity);
  EXPECT_EQ(camera.AreaFactor(), 1.0f);
  EXPECT_EQ(camera.Speed(), VZero);
}

TEST(Camera, PerspectiveLimitsOnlyTheHorizontalTangent) {
  struct Case {
    float cLeft, cTop, storedLeft, storedTop;
  } cases[] = {{20, 20, 10, 20}, {0.001f, 0.001f, 0.01f, 0.001f}, {0.5f, 0.4f, 0.5f, 0.4f}};
  for (const Case& c : cases) {
    Camera camera;
    camera.SetPerspective(1, 100, c.cLeft, c.cTop, 1, 1, 1);
    EXPECT_EQ(camera.Left(), c.storedLeft);
    EXPECT_EQ(camera.Top(), c.storedTop);
  }
}

TEST(Camera, ProjectionDepthUsesAFarOfAtLeast500) {
  struct Case {
    float nearDist, farDist, projectionFar;
  } cases[] = {{1, 100, 500}, {2, 400, 500}, {1, 1000, 1010}, {0.5f, 2000, 2020}};
  SizedEngine engine(800, 600);
  for (const Case& c : cases) {
    Camera camera;
    camera.SetPerspective(c.nearDist, c.farDist, 1, 1, 1, 1, 1);
    camera.UpdateProjection(&engine);
    const float q = c.projectionFar / (c.projectionFar - c.nearDist);
    EXPECT_FLOAT_EQ(camera.Projection().Orientation().Get(2, 2), q) << c.farDist;
    EXPECT_FLOAT_EQ(camera.Projection().Position().z, -c.nearDist * q) << c.farDist;
  }
}

TEST(Camera, ScreenProjectionMapsNormalisedViewToPixels) {
  SizedEngine engine(800, 600);
  const Camera camera = MakeCamera(engine);
  EXPECT_EQ(engine.notices, 1);
  // (0.5, 0.25) at depth 2 lands at 400 (1 + 0.25) = 500, 300 (1 - 0.125) = 262.5.
  const Vector3 p = camera.ScreenProjection() * Vector3(0.5f, 0.25f, 2.0f);
  EXPECT_FLOAT_EQ(p.x / 2.0f, 500.0f);
  EXPECT_FLOAT_EQ(p.y / 2.0f, 262.5f);
  const float q = 500.0f / 499.0f;
  EXPECT_FLOAT_EQ(p.z / 2.0f, q * (1.0f - 1.0f / 2.0f));
  // 400 x 300 pixels per unit of normalised area, divided by cLeft cTop.
  EXPECT_FLOAT_EQ(camera.AreaFactor(), 400.0f * 300.0f / 0.75f);
  EXPECT_FLOAT_EQ(camera.InvAreaFactor(), 0.75f / (400.0f * 300.0f));
  // World to normalised view and back.
  const Vector3 world(3.0f, 1.5f, 4.0f);
  const Vector3 view = camera.ScaledInvTransform() * world;
  EXPECT_FLOAT_EQ(view.x, 3.0f);
  EXPECT_FLOAT_EQ(view.y, 2.0f);
  EXPECT_FLOAT_EQ(view.z, 4.0f);
  const Vector3 back = camera.ScaledTransform() * view;
  EXPECT_NEAR(back.x, world.x, 1e-5f);
  EXPECT_NEAR(back.y, world.y, 1e-5f);
  EXPECT_NEAR(back.z, world.z, 1e-5f);
}

TEST(Camera, SphereClipFlagsAgainstHandComputedPlanes) {
  SizedEngine engine(800, 600);
  const Camera camera = MakeCamera(engine);
  struct Case {
    Vector3 centre;
    float radius;
    int flags;
    int clipNeeded;
  } cases[] = {
      {{0, 0, 50}, 1, 0, 0},
      // Straddles the near plane; the side planes are 0.707 and 0.6 away.
      {{0, 0, 1}, 0.5f, 0, kClipNear},
      {{0, 0, 150}, 1, kClipFar, kClipFar},
      {{-20, 0, 10}, 1, kClipLeft, kClipLeft},
      {{20, 0, 10}, 1, kClipRight, kClipRight},
      {{0, 50, 10}, 1, kClipTop, kClipTop},
      {{0, -50, 10}, 1, kClipBottom, kClipBottom},
      // Behind the camera: outside the near and the four side planes, inside the far one.
      {{0, 0, -5}, 1, kClipAll & ~kClipFar, kClipAll & ~kClipFar},
      // Left plane distance (-10 + 10) / sqrt 2 = 0: touching counts as outside.
      {{-10, 0, 10}, 0, kClipLeft, kClipLeft},
  };
  for (const Case& c : cases) {
    int clip = -1;
    EXPECT_EQ(camera.SphereClipFlags(c.centre, c.radius, camera.FarPlane(), &clip), c.flags)
        << c.centre.x << "," << c.centre.y << "," << c.centre.z;
    EXPECT_EQ(clip, c.clipNeeded) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
  }
  // The far-distance form builds its own far plane.
  EXPECT_EQ(camera.SphereClipFlags(Vector3(0, 0, 150), 1, 200.0f), 0);
  EXPECT_EQ(camera.SphereClipFlags(Vector3(0, 0, 150), 1, 120.0f), kClipFar);
}

TEST(Camera, PlanesFollowThePlacedFrame) {
  SizedEngine engine(800, 600);
  Camera camera;
  // Turned to look along +x from (10, 5, 0): SetRotationY(-pi/2) gives direction (1, 0, 0).
  Matrix3 o;
  o.SetRotationY(-1.5707963f);
  camera.SetTransform(Matrix4P(o, Vector3(10, 5, 0)));
  camera.SetPerspective(1, 100, 1, 1, 1, 1, 1);
  camera.UpdateProjection(&engine);
  EXPECT_EQ(camera.SphereClipFlags(Vector3(60, 5, 0), 1, camera.FarPlane()), 0);
  EXPECT_EQ(camera.SphereClipFlags(Vector3(-40, 5, 0), 1, camera.FarPlane()) & kClipNear, kClipNear);
  EXPECT_EQ(camera.SphereClipFlags(Vector3(150, 5, 0), 1, camera.FarPlane()), kClipFar);
  const Vector3 view = camera.GetInvTransform() * Vector3(60, 5, 0);
  EXPECT_NEAR(view.z, 50.0f, 1e-4f);
  EXPECT_NEAR(view.x, 0.0f, 1e-4f);
}

TEST(Camera, DirectionClipFlagsNameThePlanesARayLeaves) {
  SizedEngine engine(800, 600);
  const Camera camera = MakeCamera(engine);
  EXPECT_EQ(camera.DirectionClipFlags(Vector3(0, 0, 1), camera.FarPlane()), kClipFar);
  EXPECT_EQ(camera.DirectionClipFlags(Vector3(0, 0, -1), 100.0f), kClipAll & ~kClipFar);
  EXPECT_EQ(camera.DirectionClipFlags(Vector3(1, 0, 0), camera.FarPlane()), kClipRight);
  EXPECT_EQ(camera.DirectionClipFlags(Vector3(0, 1, 0), camera.FarPlane()), kClipTop);
}

TEST(Camera, SegmentOutsideTests) {
  SizedEngine engine(800, 600);
  const Camera camera = MakeCamera(engine);
  struct Case {
    Vector3 a, b;
    float radius;
    bool outside;
  } cases[] = {
      {{-20, 0, 10}, {20, 0, 10}, 0, false},    // crosses the view
      {{-20, 0, 10}, {-30, 0, 15}, 0, true},    // wholly left of the view
      {{-20, 0, 10}, {-5, 0, 10}, 0, false},    // ends inside
      {{-20, 0, 10}, {-12, 0, 10}, 0, true},    // ends 2/sqrt 2 outside the left plane
      {{-20, 0, 10}, {-12, 0, 10}, 2, false},   // the thickness reaches in
      {{0, 0, -10}, {0, 0, -2}, 0, true},       // behind the camera
      {{0, 0, -10}, {0, 0, 200}, 0, false},     // through the whole depth
      {{0, 0, 150}, {0, 0, 150}, 0, true},      // a point beyond the far plane
      {{0, 0, 50}, {0, 0, 50}, 0, false},       // a point inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.IsSegmentOutside(c.a, c.b, c.radius, camera.FarPlane()), c.outside)
        << c.a.x << "," << c.a.z << " - " << c.b.x << "," << c.b.z << " r " << c.radius;
  }
  EXPECT_FALSE(camera.IsSegmentOutside(Vector3(0, 0, 150), Vector3(0, 0, 150), 0, 200.0f));
}

TEST(Camera, BoxOutsidePlanesTestsOnlyTheMaskedPlanes) {
  SizedEngine engine(800, 600);
  const Camera camera = MakeCamera(engine);
  struct Case {
    Vector3 minimum, maximum;
    int mask;
    int result;
  } cases[] = {
      {{-30, -1, 9}, {-20, 1, 11}, kClipAll, kClipLeft},
      {{-30, -1, 9}, {-20, 1, 11}, kClipAll & ~kClipLeft, 0},
      {{-1, -1, 9}, {1, 1, 11}, kClipAll, 0},
      {{-1, -1, -5}, {1, 1, -3}, kClipAll, kClipAll & ~kClipFar},
      {{-1, -1, -5}, {1, 1, -3}, kClipNear, kClipNear},
      {{-1, -1, 120}, {1, 1, 130}, kClipAll, kClipFar},
      {{-100, -100, -100}, {100, 100, 200}, kClipAll, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.BoxOutsidePlanes(c.minimum, c.maximum, c.mask), c.result) << c.minimum.x << " " << c.mask;
  }
}

// The object test: the sphere decides alone when it lies outside a plane or inside all asked
// ones; for the planes it crosses the box (in its own transform) decides. The left plane's
// distance is (x + z) / sqrt 2, a box of half size 0.5 projects 0.707 onto its normal.
TEST(Camera, ClipTestRefinesCrossedPlanesWithTheBox) {
  SizedEngine engine(800, 600);
  const Camera camera = MakeCamera(engine);
  Matrix3 stretched;
  stretched.SetDiagonal(4.0f, 1.0f, 1.0f);
  struct Case {
    const char* what;
    Vector3 centre;
    float radius;
    Matrix3 orientation;
    int mask;
    bool clipped;
    int maskAfter;
  } cases[] = {
      {"inside every plane", {0, 0, 50}, 1, M3Identity, kClipAll, false, 0},
      {"sphere outside", {-20, 0, 10}, 1, M3Identity, kClipAll, true, kClipAll},
      {"sphere crosses, box inside", {-8, 0, 10}, 3, M3Identity, kClipAll, false, 0},
      {"sphere crosses, box outside", {-11.5f, 0, 10}, 3, M3Identity, kClipAll, true, kClipLeft},
      {"sphere and box cross", {-10, 0, 10}, 3, M3Identity, kClipAll, false, kClipLeft},
      // Stretched four times along x the box projects 1.77 > 1.41 and crosses.
      {"the transform scales the box", {-8, 0, 10}, 3, stretched, kClipAll, false, kClipLeft},
      // A plane not asked is not tested by the box.
      {"unasked plane", {-11.5f, 0, 10}, 3, M3Identity, kClipRight, false, 0},
  };
  const Vector3 box[2] = {Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)};
  for (const Case& c : cases) {
    int mask = c.mask;
    EXPECT_EQ(camera.ClipTest(c.centre, c.radius, Matrix4P(c.orientation, c.centre), box, mask), c.clipped) << c.what;
    EXPECT_EQ(mask, c.maskAfter) << c.what;
  }
  // The box test alone: outside the right plane, crossing the near, top and bottom ones
  // (0.6 from each against a projected half size 1.4), inside the left and far ones.
  int mask = kClipAll;
  const Vector3 nearBox[2] = {Vector3(-1, -1, -1), Vector3(1, 1, 1)};
  EXPECT_EQ(camera.BoxPlaneTest(Matrix4P(M3Identity, Vector3(30, 0, 1)), nearBox, mask), kClipRight);
  EXPECT_EQ(mask, kClipRight | kClipNear | kClipTop | kClipBottom);
}

TEST(Camera, ClipRangeKeepsTheTangentsAndRecomputes) {
  SizedEngine engine(800, 600);
  Camera camera = MakeCamera(engine);
  camera.SetClipRange(2.0f, 40.0f, 5.0f, 6.0f, 7.0f);
  EXPECT_EQ(camera.Left(), 1.0f);
  EXPECT_EQ(camera.Top(), 0.75f);
  EXPECT_EQ(camera.AuxC(), 7.0f);
  EXPECT_FLOAT_EQ(camera.FarPlane().Distance(Vector3(0, 0, 40)), 0.0f);
  EXPECT_FLOAT_EQ(camera.NearPlane().Distance(Vector3(0, 0, 2)), 0.0f);
  EXPECT_FLOAT_EQ(camera.AuxPlaneA().Distance(Vector3(0, 0, 4)), 1.0f);
  EXPECT_FLOAT_EQ(camera.AuxPlaneB().Distance(Vector3(0, 0, 4)), 2.0f);
}

}  // namespace

#include "render/scene.hpp"
#include "world/camera/draw_matrix.hpp"

namespace {

TEST(SceneHelpers, DrawMatrixComposeKeepsItsFlags) {
  Matrix3 turn;
  turn.SetRotationY(1.5707963f);
  const DrawMatrix placement(Matrix4P(turn, Vector3(1, 2, 3)), 0x5a);
  const DrawMatrix composed = placement.Compose(Matrix4P(M3Identity, Vector3(0, 0, 1)));
  EXPECT_EQ(composed.Flags(), 0x5a);
  // The offset (0, 0, 1) is turned to about (-1, 0, 0) and then moved to (1, 2, 3).
  EXPECT_NEAR(composed.Transform().Position().x, 0.0f, 1e-6f);
  EXPECT_NEAR(composed.Transform().Position().y, 2.0f, 1e-6f);
  EXPECT_NEAR(composed.Transform().Position().z, 3.0f, 1e-6f);
}

}  // namespace
