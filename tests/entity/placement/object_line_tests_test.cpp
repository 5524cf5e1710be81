// Line tests of objects: a two-box vehicle whose top box its pose slides sideways, with a crew
// member shown as a proxy; entry and exit of each component crossed, segments that start or end
// inside, the proxy's hits and the objects no line test meets.

#include <gtest/gtest.h>

#include <cmath>

#include "entity/collision_buffer.hpp"
#include "entity/entity_services.hpp"
#include "entity/object.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "tests/model/geometry/box_fixture.hpp"

namespace {

using geometry_test::Box;

using geometry_test::BoxModel;

// The crew member: a half-metre box about its origin.
class Crew : public Object {
public:
  Crew() : Object(BoxModel("crew.t3d", {{{-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}}}), 2, ObjectId(), true) {}
};

// The vehicle: a 4 x 2 x 2 base with a 2 x 1 x 2 box on top that its pose slides 0.8 m towards
// -x, and the crew member seated at (1.5, 2.5, 0) as the geometry level's one proxy.
class Vehicle : public Object {
public:
  Vehicle()
      : Object(BoxModel("vehicle.t3d", {geometry_test::kBase, geometry_test::kTop}), 1, ObjectId(), true),
        crew_(new Crew) {
    crew_->SetTransform(Matrix4P(M3Identity, Vector3(1.5f, 2.5f, 0)));
  }
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override {
    Shape* s = GetShape()->GetLevelLocked(level);
    context.BindLevel(*s, true);
    for (int v = 8; v < 16; v++) context.Positions()[v].x -= 0.8f;
    context.RecalculatePlanes(*s);
    animated++;
  }
  void Deanimate(int level, bool engineSkinned) override { deanimated++; }
  int GetProxyCount(int level) const override { return 1; }
  Object* GetProxyObject(int level, int proxy) const override { return crew_; }
  Matrix4P GetProxyTransform(int level, int proxy, const Matrix4P& frame, const Matrix4P& parent) const override {
    return parent * frame;
  }
  void MakeFallenTree() {
    destructionKind_ = DestructTree;
    MarkDestroyed();
  }
  Crew* GetCrew() const { return crew_; }
  int animated = 0;
  int deanimated = 0;

private:
  Ref<Crew> crew_;
};

struct LineCase {
  const char* what;
  Vector3 from, to;  // model space of the vehicle, which stands at (10, 0, 0)
  struct Hit {
    int component;
    bool crew;
    float under;
    float inside;  // length of the path inside
    bool entered, exited;
  };
  std::vector<Hit> hits;
};

TEST(ObjectLineTests, SegmentsMeetTheAnimatedComponentsAndTheCrew) {
  const LineCase cases[] = {
      {"through the base", {-5, 1, 0}, {5, 1, 0}, {{0, false, 0.3f, 4.0f, true, true}}},
      {"starting inside", {0, 1, 0}, {5, 1, 0}, {{0, false, 0.0f, 2.0f, false, true}}},
      {"ending inside", {-5, 1, 0}, {0, 1, 0}, {{0, false, 0.6f, 2.0f, true, false}}},
      {"starting and ending inside", {-1, 1, 0.5f}, {1, 1, 0.5f}, {{0, false, 0.0f, 2.0f, false, false}}},
      // The top box spans x -1.8 .. 0.2 in the pose (-1 .. 1 as the model holds it).
      {"the top box as posed, then the crew", {-5, 2.5f, 0}, {5, 2.5f, 0},
       {{1, false, 0.32f, 2.0f, true, true}, {0, true, 0.625f, 0.5f, true, true}}},
      {"beside the crew", {-5, 2.5f, -0.7f}, {5, 2.5f, -0.7f}, {{1, false, 0.32f, 2.0f, true, true}}},
      {"where only the unposed top box was", {0.5f, 2.5f, -0.7f}, {0.9f, 2.5f, -0.7f}, {}},
      {"above everything", {-5, 4, 0}, {5, 4, 0}, {}},
      {"down through the crew into the base", {1.5f, 2.9f, 0}, {1.5f, 1.9f, 0},
       {{0, false, 0.9f, 0.1f, true, false}, {0, true, 0.15f, 0.5f, true, true}}},
      // Along the plane between the base and the top box, crossing it by a rounding step: the
      // face is passed over (not divided by), so both boxes hold the whole run across them.
      {"along the face between the boxes", {-5, std::nextafter(2.0f, 0.0f), 0}, {5, std::nextafter(2.0f, 3.0f), 0},
       {{0, false, 0.3f, 4.0f, true, true}, {1, false, 0.32f, 2.0f, true, true}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Vehicle> vehicle(new Vehicle);
    vehicle->SetTransform(Matrix4P(M3Identity, Vector3(10, 0, 0)));
    const Vector3 offset(10, 0, 0);
    CollisionBuffer buffer;
    vehicle->IntersectLine(*vehicle->GetVisualState(), buffer, c.from + offset, c.to + offset, 0.0f,
                           Object::kLineGeometry);
    ASSERT_EQ(buffer.Size(), static_cast<int>(c.hits.size()));
    const float length = (c.to - c.from).Size();
    for (int i = 0; i < buffer.Size(); i++) {
      const CollisionHit& got = buffer[i];
      const LineCase::Hit& want = c.hits[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(got.component, want.component);
      EXPECT_EQ(got.object.GetRef(), want.crew ? static_cast<Object*>(vehicle->GetCrew()) : vehicle.GetRef());
      EXPECT_EQ(got.parentObject.GetRef(), want.crew ? vehicle.GetRef() : nullptr);
      EXPECT_EQ(got.depth, want.crew ? 1 : 0);
      EXPECT_NEAR(got.under, want.under, 1e-5f);
      EXPECT_NEAR(got.direction.Size(), want.inside, 1e-4f);
      const Vector3 entry = c.from + offset + (c.to - c.from) * want.under;
      EXPECT_NEAR((got.position - entry).Size(), 0.0f, 1e-4f);
      EXPECT_NEAR((got.direction - (c.to - c.from) * (want.inside / length)).Size(), 0.0f, 1e-4f);
      EXPECT_EQ(got.entered, want.entered);
      EXPECT_EQ(got.exited, want.exited);
      // The entry face's normal points out of the component, against the segment.
      if (want.entered) {
        EXPECT_NEAR(got.normal.Size(), 1.0f, 1e-5f);
        EXPECT_LT(got.normal.DotProduct(c.to - c.from), 0.0f);
      } else {
        EXPECT_EQ(got.normal, Vector3());
      }
      EXPECT_EQ(got.level, vehicle->GetShape()->FindGeometryLevel());
    }
    // Every pose taken is undone.
    EXPECT_EQ(vehicle->animated, vehicle->deanimated);
  }
}

TEST(ObjectLineTests, RejectedSegmentsAndFallenTreesAreNotAnimated) {
  Ref<Vehicle> vehicle(new Vehicle);
  CollisionBuffer buffer;
  // Far beside the object: the sphere test ends it before any pose.
  vehicle->IntersectLine(*vehicle->GetVisualState(), buffer, Vector3(-5, 1, 30), Vector3(5, 1, 30), 0.0f,
                         Object::kLineFire);
  EXPECT_EQ(buffer.Size(), 0);
  EXPECT_EQ(vehicle->animated, 0);
  // Every kind falls back to the geometry level this model has.
  for (int kind : {Object::kLineFire, Object::kLineView, Object::kLineGeometry, Object::kLineFireAndView}) {
    vehicle->IntersectLine(*vehicle->GetVisualState(), buffer, Vector3(-5, 1, 0), Vector3(5, 1, 0), 0.0f, kind);
  }
  EXPECT_EQ(buffer.Size(), 4);
  buffer.Clear();
  // A fallen tree is passed over by every line test.
  vehicle->MakeFallenTree();
  vehicle->IntersectLine(*vehicle->GetVisualState(), buffer, Vector3(-5, 1, 0), Vector3(5, 1, 0), 0.0f,
                         Object::kLineGeometry);
  EXPECT_EQ(buffer.Size(), 0);
  // As is a state of scale 0.
  Ref<Vehicle> flat(new Vehicle);
  Ref<ObjectVisualState> zero(flat->GetVisualState()->Clone());
  zero->SetScale(0.0f);
  flat->IntersectLine(*zero, buffer, Vector3(-5, 1, 0), Vector3(5, 1, 0), 0.0f, Object::kLineGeometry);
  EXPECT_EQ(buffer.Size(), 0);
}

// A crew-sized box swept at the vehicle: the fraction of the sweep at first contact, with the
// top box as posed, the crew proxy met before the base, and sweeps that start far away.
TEST(ObjectSweepTests, TheFractionIsWhereTheSweptBoxFirstTouches) {
  struct SweepCase {
    const char* what;
    Vector3 from, sweep;  // the box's start and motion, vehicle space (the vehicle at the origin)
    float fraction;
    int component;
    bool crew;  // met the crew proxy first
  };
  const SweepCase cases[] = {
      {"into the base's side", {-5, 1, 0}, {10, 0, 0}, 0.275f, 0, false},
      // The posed top box starts at x -1.8; as the model holds it, at -1 (fraction 0.375).
      {"into the posed top box", {-5, 2.5f, 0}, {10, 0, 0}, 0.295f, 1, false},
      {"down onto the crew, above the base", {1.5f, 6, 0}, {0, -6, 0}, 0.5f, 0, true},
      {"down beside the crew onto the base", {1.5f, 6, -0.7f}, {0, -6, 0}, 0.625f, 0, false},
      {"over everything", {-5, 5, 0}, {10, 0, 0}, 1.0f, 0, false},
      {"stopping short", {-5, 1, 0}, {2, 0, 0}, 1.0f, 0, false},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Vehicle> vehicle(new Vehicle);
    Ref<Crew> box(new Crew);
    box->SetTransform(Matrix4P(M3Identity, c.from));
    float fraction = 1.0f;
    Vector3 contact;
    const int component =
        vehicle->IntersectObject(fraction, contact, *vehicle->GetVisualState(), *box, *box->GetVisualState(), c.sweep);
    EXPECT_NEAR(fraction, c.fraction, 1e-3f);
    EXPECT_EQ(component, c.component);
    if (c.fraction < 1.0f) {
      EXPECT_NEAR((contact - (c.from + c.sweep * c.fraction)).Size(), 0.0f, 1e-2f);
    }
    EXPECT_EQ(vehicle->animated, vehicle->deanimated);
    // The crew proxy's own test is the only one that can lower the fraction below the base's.
    if (c.crew) {
      float base = 1.0f;
      Ref<Crew> alone(new Crew);
      Vector3 unused;
      alone->SetTransform(Matrix4P(M3Identity, Vector3(1.5f, 2.5f, 0)));
      alone->IntersectObject(base, unused, *alone->GetVisualState(), *box, *box->GetVisualState(), c.sweep);
      EXPECT_NEAR(base, c.fraction, 1e-3f);
    }
  }
}

// The view distance over the flat default ground, then with objects filed along the line and an
// entity in the view cone.
class ObjectsOnTheLine : public LandscapeSurface {
public:
  void ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3& from, const Vector3& to, float radius,
                           const Object* ignore) const override {
    for (Object* o : objects) {
      if (o != ignore) out.Add(o);
    }
  }
  std::vector<Object*> objects;
};

class EntityInView : public EntityServices {
public:
  Object* FindEntityInViewCone(const Vector3& origin, const Vector3& direction, const Object* ignore, float narrowing,
                               float range, float minimum) const override {
    lastNarrowing = narrowing;
    return entity;
  }
  Object* entity = nullptr;
  mutable float lastNarrowing = -1.0f;
};

TEST(ObjectViewDistance, NothingInViewGivesTheGroundWithinAHundredMetres) {
  const float diagonal = 10.0f * std::sqrt(2.0f);
  struct ViewCase {
    const char* what;
    Vector3 direction;
    float minimum, distance;
  } cases[] = {
      {"down at 45 degrees onto the ground", {1, -1, 0}, 5.0f, diagonal},
      {"the minimum beyond the ground", {1, -1, 0}, 20.0f, 20.0f},
      {"level: never more than 100 m", {0, 0, 3}, 5.0f, 100.0f},
      {"up: the minimum when it is farther", {0, 1, 0}, 150.0f, 150.0f},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(Object::DistanceAlongView(0.0f, nullptr, {0, 10, 0}, c.direction, 1.0f, 0.0f, c.minimum), c.distance,
                1e-3f);
  }
}

TEST(ObjectViewDistance, ObjectsAndEntitiesAlongTheLine) {
  ObjectsOnTheLine surface;
  const LandscapeSurface* previousSurface = SetLandscapeSurface(&surface);
  EntityInView services;
  EntityServices* previousServices = SetEntityServices(&services);
  Ref<Crew> near(new Crew), far(new Crew), tooClose(new Crew), farEntity(new Crew);
  tooClose->SetTransform(Matrix4P(M3Identity, Vector3(2, 10, 0)));
  near->SetTransform(Matrix4P(M3Identity, Vector3(30, 10, 0)));
  far->SetTransform(Matrix4P(M3Identity, Vector3(60, 10, 0)));
  farEntity->SetTransform(Matrix4P(M3Identity, Vector3(150, 10, 0)));
  const Vector3 origin(0, 10, 0), level(1, 0, 0);
  // Nearer than the minimum, then the nearest between it and the 100 m limit.
  surface.objects = {far.GetRef(), tooClose.GetRef(), near.GetRef()};
  EXPECT_NEAR(Object::DistanceAlongView(1.0f, nullptr, origin, level, 1.0f, 0.0f, 5.0f), 30.0f, 1e-4f);
  EXPECT_NEAR(Object::DistanceAlongView(1.0f, near.GetRef(), origin, level, 1.0f, 0.0f, 5.0f), 60.0f, 1e-4f);
  // An object beyond the ground is hidden by it.
  surface.objects = {far.GetRef()};
  EXPECT_NEAR(Object::DistanceAlongView(1.0f, nullptr, origin, {1, -0.2f, 0}, 1.0f, 0.0f, 5.0f),
              10.0f * std::sqrt(1.04f) / 0.2f, 1e-3f);
  // An entity in the cone is taken as it is, beyond 100 m too; the cone parameter p as 1/p - 1.
  services.entity = farEntity.GetRef();
  EXPECT_NEAR(Object::DistanceAlongView(1.0f, nullptr, origin, level, 0.25f, 0.0f, 5.0f), 150.0f, 1e-4f);
  EXPECT_FLOAT_EQ(services.lastNarrowing, 3.0f);
  Object::DistanceAlongView(1.0f, nullptr, origin, level, 0.0f, 0.0f, 5.0f);
  EXPECT_FLOAT_EQ(services.lastNarrowing, 100000.0f);
  SetEntityServices(previousServices);
  SetLandscapeSurface(previousSurface);
}

}  // namespace
