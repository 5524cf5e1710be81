#include "terrain/landscape_filters.hpp"

#include <gtest/gtest.h>

#include "landscape_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using landscape_test::BoxGeometry;
using landscape_test::EntityAt;
using landscape_test::ModelOf;
using landscape_test::StaticAt;

// A crate with collision geometry only (1 m cube standing on its origin, 50 kg at each corner:
// rays pass through models under 10 kg) and a wall with view geometry only.
Ref<LODShape> Crate() {
  Ref<LODShape> crate = ModelOf("crate.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
  AutoArray<float> masses;
  for (int i = 0; i < crate->GeometryLevel()->NVertices(); i++) masses.Add(50.0f);
  crate->SetMassPoints(masses);
  crate->CalculateMass();
  return crate;
}
Ref<LODShape> Screen() {
  return ModelOf("screen.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kViewGeometry}});
}

class LightObject : public Object {
public:
  explicit LightObject(LODShape* shape) : Object(shape, 3, ObjectId(-4), true) {}
  bool IsLightweight() const override { return true; }
};

TEST(RayHitFilter, SkipsWhatRaysPassAndHitsTheRest) {
  Ref<LODShape> crate = Crate();
  Ref<Object> box = StaticAt(crate, Vector3(10, 0, 0));
  LandRayQuery ray;
  ray.from = Vector3(0, 1, 0);
  ray.to = Vector3(20, 1, 0);
  ASSERT_TRUE(RayHitFilter(ray, box));
  ASSERT_EQ(ray.hits.Size(), 1);
  EXPECT_EQ(ray.hits[0].object, box.GetRef());
  EXPECT_NEAR(ray.hits[0].position.x, 9.0f, 1e-5f);
  EXPECT_NEAR(ray.hits[0].under, 0.45f, 1e-6f);
  EXPECT_NEAR(ray.hits[0].direction.x, -1.0f, 1e-5f);
  // Missing it: considered, no hit.
  ray.hits.Clear();
  ray.from.y = ray.to.y = 3.0f;
  EXPECT_TRUE(RayHitFilter(ray, box));
  EXPECT_EQ(ray.hits.Size(), 0);
  // Skipped: its own object, static ones when ignored, lightweight ones, temporary kinds, no model.
  ray.self = box;
  EXPECT_FALSE(RayHitFilter(ray, box));
  ray.self = nullptr;
  ray.ignoreStatic = true;
  EXPECT_FALSE(RayHitFilter(ray, box));
  EXPECT_TRUE(RayHitFilter(ray, EntityAt(crate, Vector3(10, 0, 0))));
  ray.ignoreStatic = false;
  EXPECT_FALSE(RayHitFilter(ray, Ref<Object>(new LightObject(crate))));
  // A model under 10 kg lets rays through.
  Ref<LODShape> feather = ModelOf("feather.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
  EXPECT_FALSE(RayHitFilter(ray, StaticAt(feather, Vector3(10, 0, 0))));
  box->SetKind(KindTemporaryEntity);
  EXPECT_FALSE(RayHitFilter(ray, box));
  EXPECT_FALSE(RayHitFilter(ray, Ref<Object>(new Object())));
}

TEST(SegmentHitFilter, KindsIgnoredObjectsAndTouches) {
  Ref<LODShape> screenModel = Screen();
  Ref<Object> screen = StaticAt(screenModel, Vector3(10, 0, 0));
  LandSegmentQuery view;
  view.from = Vector3(0, 1, 0);
  view.to = Vector3(20, 1, 0);
  view.kind = 0;
  ASSERT_TRUE(SegmentHitFilter(view, screen));
  ASSERT_EQ(view.hits.Size(), 1);
  EXPECT_EQ(view.hits[0].object, screen.GetRef());
  EXPECT_EQ(view.hits[0].component, 0);
  // A collision query does not see a view-only object ...
  LandSegmentQuery collision = view;
  collision.hits.Clear();
  collision.kind = 2;
  EXPECT_FALSE(SegmentHitFilter(collision, screen));
  // ... unless its second kind is view: then the hit is a touch without an object.
  collision.secondKind = 0;
  ASSERT_TRUE(SegmentHitFilter(collision, screen));
  ASSERT_EQ(collision.hits.Size(), 1);
  EXPECT_EQ(collision.hits[0].object, nullptr);
  EXPECT_EQ(collision.hits[0].component, -1);
  EXPECT_EQ(collision.hits[0].otherComponent, -1);
  // Ignored objects, the predicate and spheres that miss.
  view.ignore2 = screen;
  EXPECT_FALSE(SegmentHitFilter(view, screen));
  view.ignore2 = nullptr;
  view.accept = [](const Object& o) { return o.GetObjectNumber() != 1; };
  EXPECT_FALSE(SegmentHitFilter(view, screen));
  view.accept = nullptr;
  view.from.z = view.to.z = 5.0f;
  EXPECT_FALSE(SegmentHitFilter(view, screen));
  view.radius = 3.5f;
  EXPECT_TRUE(SegmentHitFilter(view, screen));
}

// An object with every geometry that blocks view, fire or collision as told.
class Blocker : public Object {
public:
  Blocker(LODShape* shape, bool view, bool fire, bool obstacle)
      : Object(shape, 2, ObjectId(-3), true), view_(view), fire_(fire), obstacle_(obstacle) {}
  bool BlocksView() const override { return view_; }
  bool BlocksFire() const override { return fire_; }
  bool IsObstacle() const override { return obstacle_; }

private:
  bool view_, fire_, obstacle_;
};

TEST(SegmentHitFilter, EachKindAsksItsOwnBlockingQuestion) {
  Ref<LODShape> model = ModelOf("hut.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry},
                                            {BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kViewGeometry},
                                            {BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kFireGeometry}});
  struct Case {
    bool view, fire, obstacle;
    bool taken[3];  // by kind 0 (view), 1 (fire), 2 (collision)
  } cases[] = {
      {true, true, true, {true, true, true}},
      {false, true, true, {false, true, true}},    // a shot: seen through
      {true, false, true, {true, false, true}},    // a soldier: shot through
      {true, true, false, {true, true, false}},    // a fallen tree: walked over
  };
  for (const Case& c : cases) {
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(10, 0, 0));
    Ref<Object> o = new Blocker(model, c.view, c.fire, c.obstacle);
    o->SetTransform(t);
    for (int kind = 0; kind < 3; kind++) {
      LandSegmentQuery query;
      query.from = Vector3(0, 1, 0);
      query.to = Vector3(20, 1, 0);
      query.kind = kind;
      EXPECT_EQ(SegmentHitFilter(query, o), c.taken[kind]) << c.view << c.fire << c.obstacle << " kind " << kind;
      EXPECT_EQ(query.hits.Size(), c.taken[kind] ? 1 : 0);
    }
  }
}

TEST(IsObjectCellLoaded, StaticIdsInsideTheGrid) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(8, 10.0f);
  EXPECT_TRUE(IsObjectCellLoaded(land, ObjectId::Static(3, 2, 7), true));
  EXPECT_FALSE(IsObjectCellLoaded(land, ObjectId::Static(30, 2, 7), false));
  EXPECT_FALSE(IsObjectCellLoaded(land, ObjectId(12), false));
}

}  // namespace
