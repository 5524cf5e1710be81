#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entity/entity.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/special_levels.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// A terrain plane y = y0 + gx x + gz z.
class PlaneSurface : public LandscapeSurface {
public:
  PlaneSurface(float y0, float gx, float gz) : y0_(y0), gx_(gx), gz_(gz) {}
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (dX) *dX = gx_;
    if (dZ) *dZ = gz_;
    return y0_ + gx_ * x + gz_ * z;
  }

private:
  float y0_, gx_, gz_;
};

Ref<Shape> Points(std::initializer_list<Vector3> points) {
  Ref<Shape> level = new Shape;
  for (const Vector3& p : points) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  return level;
}

// A fence: a geometry box with a placement property, optionally land-contact points.
Ref<LODShape> Fence(const char* placement, std::initializer_list<Vector3> landContact = {}, int special = 0) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("fence.t3d");
  Ref<Shape> geometry = geometry_test::BoxLevel({{{-2, 0, -0.5f}, {2, 2, 0.5f}}});
  if (placement) geometry->SetProperty("placement", placement);
  model->AddShape(geometry, Resolution::kGeometry);
  if (landContact.size() > 0) model->AddShape(Points(landContact), Resolution::kLandContact);
  model->ScanSpecialLevels();
  model->SetSpecial(special);
  return model;
}

Ref<Object> ObjectOf(LODShape* model) { return new Object(model, 1, ObjectId(-2), true); }

Matrix4P At(const Vector3& p, float yaw = 0.0f) {
  Matrix4P t;
  t.SetRotationY(yaw);
  t.SetPosition(p);
  return t;
}

void ExpectVector(const Vector3& a, const Vector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST(PlaceOnSurface, PlacementKindsShearAlongTheirGradients) {
  const PlaneSurface slope(1.0f, 0.2f, 0.1f);
  struct Case {
    const char* placement;
    float yaw;
  };
  // Unturned, and turned a quarter (the aside axis then runs along z, the direction along x).
  const Case cases[] = {{"slope", 0.0f},        {"slopex", 0.0f},        {"slopez", 0.0f},
                        {"slope", 1.5707964f}, {"slopex", 1.5707964f}, {"slopez", 1.5707964f}};
  for (const Case& k : cases) {
    Ref<LODShape> model = Fence(k.placement);
    Ref<Object> fence = ObjectOf(model);
    Matrix4P t = At(Vector3(10, 7, 20), k.yaw);
    ASSERT_TRUE(fence->PlaceOnSurface(slope, t)) << k.placement;
    const Matrix3 turned = At(Vector3(), k.yaw).Orientation();
    // Sheared: every axis gets the rise of the gradient over its horizontal part; up stays up.
    const Vector3 aside = turned.Aside(), dir = turned.Direction();
    float dX = 0, dZ = 0;
    if (std::string(k.placement) == "slope") {
      dX = 0.2f;
      dZ = 0.1f;
    } else {
      const Vector3& axis = std::string(k.placement) == "slopex" ? aside : dir;
      const float p = axis.x * 0.2f + axis.z * 0.1f;
      dX = axis.x * p;
      dZ = axis.z * p;
    }
    ExpectVector(t.Orientation().Aside(), Vector3(aside.x, dX * aside.x + dZ * aside.z, aside.z), k.placement);
    ExpectVector(t.Orientation().Direction(), Vector3(dir.x, dX * dir.x + dZ * dir.z, dir.z), k.placement);
    ExpectVector(t.Orientation().Up(), Vector3(0, 1, 0), k.placement);
    // The origin keeps its height.
    EXPECT_NEAR(t.Position().y, 7.0f, 1e-5f) << k.placement;
  }
  // "slopex" on a slope that rises only along the direction axis: not sheared.
  const PlaneSurface alongZ(0.0f, 0.0f, 0.3f);
  Matrix4P t = At(Vector3(10, 7, 20));
  ASSERT_TRUE(ObjectOf(Fence("slopex"))->PlaceOnSurface(alongZ, t));
  EXPECT_EQ(t, At(Vector3(10, 7, 20)));
}

TEST(PlaceOnSurface, WhatIsPlacedAndWhatIsNot) {
  const PlaneSurface slope(0.0f, 0.3f, 0.0f);
  const PlaneSurface flat(2.0f, 0.0f, 0.0f);
  // No property and no 0x800 in bits 8 to 11: never placed.
  Matrix4P t = At(Vector3(1, 5, 1));
  EXPECT_FALSE(ObjectOf(Fence(nullptr))->PlaceOnSurface(slope, t));
  EXPECT_FALSE(ObjectOf(Fence(nullptr, {}, 0x900))->PlaceOnSurface(slope, t));
  EXPECT_EQ(t, At(Vector3(1, 5, 1)));
  // The flag places primary objects unless their vertices follow the terrain.
  Ref<LODShape> flagged = Fence(nullptr, {}, 0x800);
  EXPECT_TRUE(ObjectOf(flagged)->PlaceOnSurface(slope, t));
  EXPECT_NEAR(t.Orientation().Aside().y, 0.3f, 1e-6f);
  flagged->SetModelKind(1);
  EXPECT_FALSE(ObjectOf(flagged)->PlaceOnSurface(slope, t));
  // Other objects unless skeletal; placing them clears the model kind.
  Ref<Object> temporary = ObjectOf(flagged);
  temporary->SetKind(KindTemporary);
  EXPECT_TRUE(temporary->PlaceOnSurface(slope, t));
  EXPECT_EQ(flagged->ModelKind(), 0);
  flagged->SetModelKind(2);
  EXPECT_FALSE(temporary->PlaceOnSurface(slope, t));
  // On flat terrain every kind leaves the orientation as it was.
  for (const char* p : {"slope", "slopex", "slopez", "slopelandcontact"}) {
    Matrix4P flatT = At(Vector3(3, 9, 4), 0.4f);
    ASSERT_TRUE(ObjectOf(Fence(p, {{0, 0, 0}}))->PlaceOnSurface(flat, flatT)) << p;
    EXPECT_EQ(flatT.Orientation(), At(Vector3(), 0.4f).Orientation()) << p;
  }
  // No model: false.
  Ref<Object> bare = new Object();
  EXPECT_FALSE(bare->PlaceOnSurface(slope, t));
}

TEST(PlaceOnSurface, LandContactPoints) {
  const PlaneSurface slope(1.0f, 0.2f, -0.1f);
  struct Case {
    const char* what;
    std::vector<Vector3> points;
    float dX, dZ;
  };
  const Case cases[] = {
      // One point: no shear, only height.
      {"one", {{0, -1, 0}}, 0.0f, 0.0f},
      // Two points along x: the slope along their line.
      {"two", {{-2, -1, 0}, {2, -1, 0}}, 0.2f, 0.0f},
      // Three points: the terrain plane itself.
      {"three", {{-2, -1, 0}, {2, -1, 0.5f}, {0, -1, -0.5f}}, 0.2f, -0.1f},
      // Two points over one spot and three in a line span nothing: no shear.
      {"two at one spot", {{1, -1, 0}, {1, 0, 0}}, 0.0f, 0.0f},
      {"three in a line", {{-2, -1, 0}, {0, -1, 0}, {2, -1, 0}}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Ref<LODShape> model = new LODShape;
    model->SetName("wall.t3d");
    Ref<Shape> geometry = geometry_test::BoxLevel({{{-2, 0, -0.5f}, {2, 2, 0.5f}}});
    geometry->SetProperty("placement", "slopelandcontact");
    model->AddShape(geometry, Resolution::kGeometry);
    Ref<Shape> points = new Shape;
    for (const Vector3& p : c.points) points->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
    model->AddShape(points, Resolution::kLandContact);
    model->ScanSpecialLevels();
    Matrix4P t = At(Vector3(10, 6, 20));
    ASSERT_TRUE(ObjectOf(model)->PlaceOnSurface(slope, t)) << c.what;
    EXPECT_NEAR(t.Orientation().Aside().y, c.dX, 1e-5f) << c.what;
    EXPECT_NEAR(t.Orientation().Direction().y, c.dZ, 1e-5f) << c.what;
    // The first point lies at the terrain under it plus the origin's former height above the
    // terrain.
    const Vector3 q1 = t.TransformPoint(c.points[0]);
    const float above = 6.0f - slope.SurfaceY(10, 20, nullptr, nullptr);
    EXPECT_NEAR(q1.y, slope.SurfaceY(q1.x, q1.z, nullptr, nullptr) + above, 1e-4f) << c.what;
  }
}

TEST(PlaceOnSurface, LandContactFailuresAreReported) {
  const PlaneSurface slope(0.0f, 0.2f, 0.0f);
  test_support::RecordingFrameFunctions log;
  Matrix4P t = At(Vector3(1, 2, 3));
  EXPECT_FALSE(ObjectOf(Fence("slopelandcontact"))->PlaceOnSurface(slope, t));
  EXPECT_FALSE(ObjectOf(Fence("slopelandcontact", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}))->PlaceOnSurface(slope, t));
  EXPECT_EQ(t, At(Vector3(1, 2, 3)));
  EXPECT_EQ(log.Reports(),
            (std::vector<std::string>{
                "Placement slopelandcontact failed on model fence.t3d. Missing landcontact or no points in it.",
                "Placement slopelandcontact failed on model fence.t3d. Too many (4) points in landcontact."}));
  // Aligning fails the same way without a word.
  float height = -1.0f;
  ObjectOf(Fence("slopelandcontact"))->AlignToLandscape(slope, t, height);
  EXPECT_EQ(t, At(Vector3(1, 2, 3)));
  EXPECT_EQ(log.Reports().size(), 2u);
}

TEST(AlignToLandscape, FitsLikePlacementOrReportsTheHeight) {
  const PlaneSurface slope(1.0f, 0.2f, 0.0f);
  // Not fitted: the origin's height above the terrain comes back, the transform stays.
  Matrix4P t = At(Vector3(10, 6, 20));
  float height = 0.0f;
  ObjectOf(Fence(nullptr))->AlignToLandscape(slope, t, height);
  EXPECT_NEAR(height, 3.0f, 1e-5f);
  EXPECT_EQ(t, At(Vector3(10, 6, 20)));
  // "slope": sheared, the origin keeps its height.
  ObjectOf(Fence("slope"))->AlignToLandscape(slope, t, height);
  EXPECT_NEAR(t.Orientation().Aside().y, 0.2f, 1e-6f);
  EXPECT_NEAR(t.Position().y, 6.0f, 1e-5f);
  // "slopelandcontact": the first point's height above the terrain (at x = 8: 6 - 1 - 1.6 - 1
  // = 2.4 m up, with the point 1 m below the origin) is kept, measured at the origin.
  t = At(Vector3(10, 6, 20));
  ObjectOf(Fence("slopelandcontact", {{-2, -1, 0}}))->AlignToLandscape(slope, t, height);
  EXPECT_NEAR(t.Position().y, slope.SurfaceY(10, 20, nullptr, nullptr) + (5.0f - slope.SurfaceY(8, 20, nullptr, nullptr)),
              1e-5f);
}

// ---- Entities

Ref<Entity> EntityOf(LODShape* model, EntityType* type = nullptr) {
  Ref<EntityType> plain = type ? type : new EntityPlainType("thing");
  return new Entity(plain, model);
}

Ref<LODShape> Body(std::initializer_list<Vector3> landContact, const char* placement = nullptr) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("car.t3d");
  Ref<Shape> geometry = geometry_test::BoxLevel({{{-1, -0.5f, -2}, {1, 1, 2}}});
  if (placement) geometry->SetProperty("placement", placement);
  model->AddShape(geometry, Resolution::kGeometry);
  if (landContact.size() > 0) model->AddShape(Points(landContact), Resolution::kLandContact);
  model->ScanSpecialLevels();
  return model;
}

// Installs a surface for the test's lifetime.
class SurfaceScope {
public:
  explicit SurfaceScope(const LandscapeSurface* s) : previous_(SetLandscapeSurface(s)) {}
  ~SurfaceScope() { SetLandscapeSurface(previous_); }

private:
  const LandscapeSurface* previous_;
};

TEST(EntityGroundPlacement, LandContactPlanes) {
  struct Case {
    const char* what;
    std::vector<Vector3> points;
    Plane expected;
  };
  const Case cases[] = {
      {"four corners", {{-1, -1, -2}, {1, -1, -2}, {-1, -1, 2}, {1, -1, 2}}, Plane(Vector3(0, 1, 0), 1)},
      {"two points: the level through the lowest", {{0, -1, 0}, {0, -0.5f, 1}}, Plane(Vector3(0, 1, 0), 1)},
      // A wedge whose points all lie on one tilted plane: that plane.
      {"tilted", {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}}, Plane(Vector3(-0.70710677f, 0.70710677f, 0), 0)},
  };
  for (const Case& c : cases) {
    Ref<LODShape> model = new LODShape;
    model->AddShape(Points({}), Resolution::kGeometry);
    Ref<Shape> level = new Shape;
    for (const Vector3& p : c.points) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
    model->AddShape(level, Resolution::kLandContact);
    model->ScanSpecialLevels();
    const Plane plane = EntityOf(model)->GetLandContactPlane();
    ExpectVector(plane.normal, c.expected.normal, c.what);
    EXPECT_NEAR(plane.d, c.expected.d, 1e-5f) << c.what;
  }
  // Without a land-contact level: the geometry level's lowest point; with neither, the model's.
  EXPECT_NEAR(EntityOf(Body({}))->GetLandContactPlane().d, 0.5f, 1e-6f);
  Ref<LODShape> empty = new LODShape;
  empty->SetBox(Vector3(-1, -3, -1), Vector3(1, 1, 1));
  EXPECT_EQ(EntityOf(empty)->GetLandContactPlane().d, 3.0f);
}

TEST(EntityGroundPlacement, StandsOnItsContactPlaneOnTheSlope) {
  const PlaneSurface slope(2.0f, 0.2f, 0.0f);
  SurfaceScope scope(&slope);
  Ref<Entity> car = EntityOf(Body({{-1, -1, -2}, {1, -1, -2}, {-1, -1, 2}, {1, -1, 2}}));
  Matrix4P t = At(Vector3(10, 50, 20));
  car->PlaceOnLandscape(t);
  // Every wheel touches the terrain and the body is tilted onto the slope.
  for (const Vector3& w : {Vector3(-1, -1, -2), Vector3(1, -1, -2), Vector3(-1, -1, 2), Vector3(1, -1, 2)}) {
    const Vector3 p = t.TransformPoint(w);
    EXPECT_NEAR(p.y, slope.SurfaceY(p.x, p.z, nullptr, nullptr), 1e-4f);
  }
  ExpectVector(t.Orientation().Up(), Vector3(-0.2f, 1, 0) * (1.0f / std::sqrt(1.04f)), "up");
  // "vertical" keeps it upright: the lowest point on the surface under the origin.
  Ref<Entity> upright = EntityOf(Body({{-1, -1, -2}, {1, -1, -2}, {-1, -1, 2}, {1, -1, 2}}, "vertical"));
  t = At(Vector3(10, 50, 20));
  upright->PlaceOnLandscape(t);
  ExpectVector(t.Orientation().Up(), Vector3(0, 1, 0), "vertical up");
  EXPECT_NEAR(t.Position().y, 4.0f + 1.0f, 1e-5f);
  // No land-contact or geometry level: the model's lowest point touches the surface.
  Ref<LODShape> bare = new LODShape;
  bare->SetBox(Vector3(-1, -3, -1), Vector3(1, 1, 1));
  const PlaneSurface flat(2.0f, 0.0f, 0.0f);
  SurfaceScope flatScope(&flat);
  t = At(Vector3(10, 50, 20));
  EntityOf(bare)->PlaceOnLandscape(t);
  EXPECT_NEAR(t.Position().y, 5.0f, 1e-5f);
}

TEST(EntityGroundPlacement, RoadwayPlacementLaysBackpacksDown) {
  const PlaneSurface flat(1.0f, 0.0f, 0.0f);
  SurfaceScope scope(&flat);
  Ref<EntityType> pack = new EntityPlainType("backpack");
  pack->SetBackpack(true);
  Ref<Entity> e = EntityOf(Body({{0, -1, -0.3f}, {0, -1, 0.4f}}), pack);
  Matrix4P t = At(Vector3(3, 9, 4));
  e->PlaceOnRoadway(t);
  // Turned on its back about the x axis and raised by the contact level's largest z.
  Matrix3 down;
  down.SetRotationX(1.57f);
  ExpectVector(t.Orientation().Direction(), down.Direction(), "direction");
  EXPECT_NEAR(t.Position().y, 1.0f + 1.0f + 0.4f, 1e-5f);
}

TEST(EntityGroundPlacement, ShapeOriginOffset) {
  EXPECT_EQ(EntityOf(nullptr)->GetShapeOriginOffset(), Vector3(0, 0, 0));
  // Through the lowest contact point 1 m below the origin: h = -d / normal.y = -1.
  EXPECT_EQ(EntityOf(Body({{0, -1, 0}}))->GetShapeOriginOffset(), Vector3(0, -1, 0));
  // A contact plane standing nearly on end (normal.y 0.0005) gives no offset.
  Ref<LODShape> model = new LODShape;
  model->AddShape(Points({}), Resolution::kGeometry);
  model->AddShape(Points({{0, -2, 0}, {0, -2, 0.5f}, {-0.0005f, -1, 0}}), Resolution::kLandContact);
  model->ScanSpecialLevels();
  Ref<Entity> e = EntityOf(model);
  ASSERT_NEAR(e->GetLandContactPlane().normal.y, 0.0005f, 1e-5f);
  EXPECT_EQ(e->GetShapeOriginOffset(), Vector3(0, 0, 0));
}

}  // namespace
