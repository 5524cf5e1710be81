// Object queries over the grid on a flat fixture world of 16 x 16 cells of 10 m: the geometric
// helpers, the first collision of a moving box, the free space of a box among crates and a
// vehicle, vehicles on a collision course, lines of sight through walls and bushes, and the
// objects containing a point.

#include <gtest/gtest.h>

#include <cmath>

#include "config/files/param_file.hpp"
#include "core/math/time_values.hpp"
#include "config/main/main_config.hpp"
#include "landscape_fixture.hpp"
#include "render/surface_match.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"
#include "terrain/object_segment_query.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

using geometry_test::Box;
using landscape_test::BoxGeometry;
using landscape_test::EntityAt;
using landscape_test::ModelOf;
using landscape_test::StaticAt;

TEST(ObjectQueryGeometry, GradientsSpheresAndSegmentsAgainstBoxes) {
  struct GradientCase {
    Vector3 normal;
    float dX, dZ;
  };
  const GradientCase gradients[] = {
      {{0, 1, 0}, 0, 0}, {{0.1f, 1, -0.2f}, -0.1f, 0.2f}, {{1, 0, 0}, 0, 0}, {{0.5f, 0.005f, 0}, 0, 0}};
  for (const GradientCase& c : gradients) {
    float dX = 9, dZ = 9;
    GradientFromNormal(c.normal, dX, dZ);
    EXPECT_FLOAT_EQ(dX, c.dX);
    EXPECT_FLOAT_EQ(dZ, c.dZ);
  }
  const Vector3 lo(-1, -1, -1), hi(1, 1, 1);
  EXPECT_TRUE(SphereTouchesBox(Vector3(0, 0, 0), hi, lo, 0.0f));
  EXPECT_TRUE(SphereTouchesBox(Vector3(2, 2, 1), hi, lo, 1.42f));
  EXPECT_FALSE(SphereTouchesBox(Vector3(2, 2, 1), hi, lo, 1.41f));
  struct SegmentCase {
    const char* what;
    Vector3 a, b;
    bool hits;
  };
  const SegmentCase segments[] = {
      {"through", {-3, 0, 0}, {3, 0, 0}, true},
      {"inside", {0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}, true},
      {"short of the box", {-3, 0, 0}, {-1.5f, 0, 0}, false},
      {"past the corner: only a cross axis separates", {-2, 0.2f, 0}, {0.5f, 2.7f, 0}, false},
      {"clipping the corner", {-2, -0.2f, 0}, {0.5f, 2.3f, 0}, true},
  };
  for (const SegmentCase& c : segments) EXPECT_EQ(SegmentIntersectsBox(lo, hi, c.a, c.b), c.hits) << c.what;
}

class LandscapeObjectQueries : public ::testing::Test {
protected:
  void SetUp() override { land.InitTerrainGrid(16, 10.0f); }

  Object* AddStatic(LODShape* model, const Vector3& p) {
    Ref<Object> o = StaticAt(model, p, ++count);
    land.AddObject(o);
    return o.GetRef();
  }

  Landscape land{nullptr, nullptr};
  Ref<LODShape> crate = ModelOf("crate.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 1, 1}}}), Resolution::kGeometry}});
  int count = 0;
};

TEST_F(LandscapeObjectQueries, FirstCollisionOfAMovingBox) {
  Object* target = AddStatic(crate, Vector3(50, 0, 50));
  Ref<Entity> mover = EntityAt(crate, Vector3(40, 0, 50));
  Ref<Entity> parked = EntityAt(crate, Vector3(50, 0, 70));
  land.RegisterEntity(parked);
  struct Case {
    const char* what;
    Vector3 start, offset;
    bool ignoreStatic;
    float fraction;
  };
  const Case cases[] = {
      {"into the crate", {40, 0, 50}, {20, 0, 0}, false, 0.4f},
      {"stops short of it", {40, 0, 50}, {5, 0, 0}, false, 1},
      {"passes beside it", {40, 0, 55}, {20, 0, 0}, false, 1},
      {"passes over it", {40, 1.5f, 50}, {20, 0, 0}, false, 1},
      {"static objects ignored", {40, 0, 50}, {20, 0, 0}, true, 1},
      {"into the registered entity, also with statics ignored", {50, 0, 60}, {0, 0, 10}, true, 0.8f},
  };
  for (const Case& c : cases) {
    Matrix4P frame = M4Identity;
    frame.SetPosition(c.start);
    mover->SetTransform(frame);
    MovingObjectQuery query;
    query.object = mover;
    query.frame = frame;
    query.offset = c.offset;
    query.ignoreStatic = c.ignoreStatic;
    Vector3 contact;
    const float f = land.FindFirstObjectCollision(contact, query);
    EXPECT_NEAR(f, c.fraction, 1e-3f) << c.what;
    EXPECT_NEAR((contact - (c.start + c.offset * c.fraction)).Size(), 0.0f, 1e-2f) << c.what;
  }
  (void)target;
  land.UnregisterEntity(parked);
}

TEST_F(LandscapeObjectQueries, FreeBoxClippedByTheObjectsAround) {
  AddStatic(crate, Vector3(50, 0, 60));  // ahead, beyond the forward threshold
  AddStatic(crate, Vector3(53, 0, 50));  // on the right
  AddStatic(crate, Vector3(46, 0, 47));  // on the left, behind
  AddStatic(crate, Vector3(40, 0, 50));  // outside the box
  Ref<Entity> vehicle = EntityAt(crate, Vector3(50, 0, 45));  // behind, across the middle
  land.RegisterEntity(vehicle);
  Ref<Entity> self = EntityAt(crate, Vector3(50, 0, 50));
  land.RegisterEntity(self);
  struct Case {
    const char* what;
    bool excludeVehicles;
    const Object* ignore;
    Vector3 min, max;
  };
  const Case cases[] = {
      {"everything counts", false, nullptr, {-3, 0, -4}, {2, 2, 9}},
      {"vehicles excluded", true, nullptr, {-3, 0, -5}, {2, 2, 9}},
      {"the vehicle ignored", false, vehicle, {-3, 0, -5}, {2, 2, 9}},
  };
  for (const Case& c : cases) {
    Vector3 lo(-5, 0, -5), hi(5, 2, 20);
    land.ClipBoxByObjects(lo, hi, c.ignore, *self, c.excludeVehicles, 5.0f);
    EXPECT_NEAR((lo - c.min).Size(), 0.0f, 1e-4f) << c.what;
    EXPECT_NEAR((hi - c.max).Size(), 0.0f, 1e-4f) << c.what;
  }
  land.UnregisterEntity(vehicle);
  land.UnregisterEntity(self);
}

// A crate turned 45 degrees off the box's corner (5, -8): its box reaches into the query box,
// the crate itself does not, and the box stays whole. Moved nearer, the crate cuts the box by its
// true extent: from x = 5.5 - (sqrt 2 - 0.3) and up to z = -8.3 + sqrt 2 - 0.5, the z cut
// keeping more (its box alone would cut to z = -8.3 + sqrt 2).
TEST_F(LandscapeObjectQueries, ATurnedCrateClipsByItsOwnShape) {
  Ref<Entity> self = EntityAt(crate, Vector3(50, 0, 50));
  land.RegisterEntity(self);
  Matrix3 turned;
  turned.SetRotationY(0.78539816f);
  struct Case {
    Vector3 at;
    float minZ;
  };
  const Case cases[] = {{{56, 0, 41}, -8}, {{55.5f, 0, 41.7f}, -8.3f + std::sqrt(2.0f) - 0.5f}};
  for (const Case& c : cases) {
    Object* diamond = AddStatic(crate, c.at);
    diamond->SetTransform(Matrix4P(turned, c.at));
    Vector3 lo(-5, 0, -8), hi(5, 2, 20);
    land.ClipBoxByObjects(lo, hi, nullptr, *self, false, 5.0f);
    EXPECT_NEAR((lo - Vector3(-5, 0, c.minZ)).Size(), 0.0f, 1e-4f) << c.at.x;
    EXPECT_NEAR((hi - Vector3(5, 2, 20)).Size(), 0.0f, 1e-4f) << c.at.x;
    land.RemoveObject(diamond);
  }
  land.UnregisterEntity(self);
}

TEST_F(LandscapeObjectQueries, VehiclesOnACollisionCourse) {
  // The crate's collision radius is its bounding radius, sqrt(3).
  const float r = std::sqrt(3.0f);
  Ref<Entity> vehicle = EntityAt(crate, Vector3(20, 0, 20));
  Ref<Entity> near = EntityAt(crate, Vector3(23, 0, 20));
  Ref<Entity> far = EntityAt(crate, Vector3(23.5f, 0, 20));
  Ref<Entity> crossing = EntityAt(crate, Vector3(22, 0, 39));
  for (Entity* e : {vehicle.GetRef(), near.GetRef(), far.GetRef(), crossing.GetRef()}) land.RegisterEntity(e);

  // Parked, t = 0: within the minimum distance and the allowance 0.8 r + 0.2 margin + r.
  AutoArray<PredictedCollision> found;
  land.PredictVehicleCollisions(found, *vehicle, 0.0f, 1.0f, 5.0f);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_EQ(found[0].object, near.GetRef());
  EXPECT_FLOAT_EQ(found[0].time, 0.0f);
  EXPECT_NEAR(found[0].distance, 3.0f - 1.8f * r, 1e-4f);
  EXPECT_NEAR(found[0].lateral, 3.0f, 1e-4f);

  // Driving north at 10 m/s for 2 s: the crossing crate is closest at 1.9 s, 2 m to the side,
  // and the closing speed adds nearly the whole margin.
  vehicle->SetSpeed(Vector3(0, 0, 10));
  found.Clear();
  land.PredictVehicleCollisions(found, *vehicle, 2.0f, 1.0f, 2.5f);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_EQ(found[0].object, crossing.GetRef());
  EXPECT_NEAR(found[0].time, 1.9f, 1e-4f);
  EXPECT_NEAR((found[0].position - Vector3(22, 0, 39)).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR(found[0].lateral, 2.0f, 1e-4f);
  for (Entity* e : {vehicle.GetRef(), near.GetRef(), far.GetRef(), crossing.GetRef()}) land.UnregisterEntity(e);
}

TEST_F(LandscapeObjectQueries, CloseApproachesAreFiledOnceAStepAndStillMeetAVehicleMovedWithinIt) {
  const Time saved = now;
  now = Time(100);
  Ref<Entity> aircraft = EntityAt(crate, Vector3(55, 0, 55));
  Ref<Entity> other = EntityAt(crate, Vector3(58, 0, 55));
  for (Entity* e : {aircraft.GetRef(), other.GetRef()}) land.RegisterEntity(e);
  AutoArray<PredictedCollision> found;
  land.FindCloseApproaches(found, *aircraft, 0.0f, 1.0f, 5.0f);
  ASSERT_EQ(found.Size(), 1);
  // Later in the same step the other one moves by less than a cell into the next one: it is
  // still filed where it was, outside the cells of the search, and the widened search meets it.
  other->SetPosition(Vector3(58, 0, 63.5f));
  aircraft->SetPosition(Vector3(58, 0, 66));
  found.Clear();
  land.FindCloseApproaches(found, *aircraft, 0.0f, 1.0f, 5.0f);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_EQ(found[0].object, other.GetRef());
  // Once the time moves on, everything is filed where it stands.
  now = Time(101);
  other->SetPosition(Vector3(140, 0, 140));
  found.Clear();
  land.FindCloseApproaches(found, *aircraft, 0.0f, 1.0f, 5.0f);
  EXPECT_EQ(found.Size(), 0);
  for (Entity* e : {aircraft.GetRef(), other.GetRef()}) land.UnregisterEntity(e);
  now = saved;
}

class LandscapeLineThroughObjects : public LandscapeObjectQueries {
protected:
  void SetUp() override {
    LandscapeObjectQueries::SetUp();
    ASSERT_EQ(config_test::ParseText(MainConfig(), R"cfg(
class CfgSurfaces {
  class Steel { files = "steel*"; rough = 0; dust = 0; soundEnviron = ""; impact = ""; isWater = 0;
                bulletPenetrability = 200; };
  class Plate { files = "plate*"; rough = 0; dust = 0; soundEnviron = ""; impact = ""; isWater = 0;
                bulletPenetrability = 200; thickness = 10; };
};
class CfgCoreData { textureBlack = "black.taa"; };
)cfg"),
              0);
    GSurfaceInfoTable().Load(MainConfig().FindEntry("CfgSurfaces").GetPointer());
  }
  void TearDown() override {
    GSurfaceInfoTable().Load(nullptr);
    MainConfig().Clear();
  }

  // A wall 0.05 m thick across the z axis whose faces carry the texture (a surface of the
  // table by its name), at (x, 0, 50).
  Object* Wall(const char* texture, float x) {
    Ref<Shape> level = BoxGeometry({{{-1, 0, -0.025f}, {1, 2, 0.025f}}});
    if (texture) {
      Ref<Texture> t = new Texture(texture);
      t->SetSurfaceInfo(GSurfaceInfoTable().FindSurfaceForTexture(texture));
      level->Sections()[0].texture = t;
    }
    walls.Add(ModelOf("wall.t3d", {{level, Resolution::kGeometry}}));
    return AddStatic(walls[walls.Size() - 1], Vector3(x, 0, 50));
  }
  // A bush: a 2 m box of that log transparency per metre at (x, 0, 50).
  Object* Bush(float logTransparency, float x) {
    Ref<LODShape> model = ModelOf("bush.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
    model->SetViewDensity(logTransparency);
    walls.Add(model);
    return AddStatic(model, Vector3(x, 0, 50));
  }
  float Through(float x, int mode, const Object* ignore = nullptr) {
    VisibilityRay ray;
    ray.origin = Vector3(x, 1, 45);
    ray.end = Vector3(x, 1, 55);
    ray.direction = Vector3(0, 0, 1);
    ray.length = 10;
    ray.ignore1 = ignore;
    int cx, cz;
    land.ObjectCellOf(Vector3(x, 0, 50), cx, cz);
    return land.CellObjectsVisibility(cx, cz, ray, mode);
  }
  AutoArray<Ref<LODShape>> walls;
};

TEST_F(LandscapeLineThroughObjects, BulletsByTheSurfacesPenetrability) {
  struct Case {
    const char* what;
    const char* texture;
    float passes;
  };
  const Case cases[] = {
      {"0.05 m of steel adds 250 and stops the bullet", "steel.taa", 0},
      {"a 0.01 m plate counts 0.02 m, adds 100 and passes", "plate.taa", 1},
      {"a face without a surface stops it at once", nullptr, 0},
      {"the core black texture is passed", "black.taa", 1},
  };
  float x = 15;
  for (const Case& c : cases) {
    Object* wall = Wall(c.texture, x);
    EXPECT_EQ(Through(x, 0), c.passes) << c.what;
    EXPECT_EQ(Through(x, 0, wall), 1.0f) << c.what << " (ignored)";
    x += 30;
  }
}

TEST_F(LandscapeLineThroughObjects, SightThroughBushes) {
  struct Case {
    const char* what;
    float logTransparency;
    int mode;
    float factor;
  };
  const Case cases[] = {
      {"a thin bush: e^(t L)", -1, 1, std::exp(-2.0f)},
      {"the same through the collision geometry", -1, 2, std::exp(-2.0f)},
      {"t L at -6 blocks", -3, 1, 0},
      {"an opaque object blocks at once", -9, 1, 0},
      {"by view density there is no cut-off", -3, 3, std::exp(-6.0f)},
  };
  float x = 15;
  for (const Case& c : cases) {
    Bush(c.logTransparency, x);
    EXPECT_NEAR(Through(x, c.mode), c.factor, 1e-5f) << c.what;
    x += 20;
  }
  // Two bushes in one cell multiply; a ray between them passes; a cell off the grid lets
  // everything through.
  Bush(-1, 142);
  Bush(-1, 146);
  EXPECT_NEAR(Through(144, 1), 1.0f, 1e-6f);
  VisibilityRay ray;
  ray.origin = Vector3(140, 1, 50);
  ray.end = Vector3(148, 1, 50);
  ray.direction = Vector3(1, 0, 0);
  ray.length = 8;
  int cx, cz;
  land.ObjectCellOf(Vector3(144, 0, 50), cx, cz);
  EXPECT_NEAR(land.CellObjectsVisibility(cx, cz, ray, 1), std::exp(-4.0f), 1e-5f);
  EXPECT_EQ(land.CellObjectsVisibility(-1, 3, ray, 1), 1.0f);
  // A thick ray between the two bushes (1 m from each): a radius under 1 m passes, a wider one
  // brushes both.
  ray.origin = Vector3(144, 1, 45);
  ray.end = Vector3(144, 1, 55);
  ray.direction = Vector3(0, 0, 1);
  ray.length = 10;
  ray.radius = 0.9f;
  EXPECT_NEAR(land.CellObjectsVisibility(cx, cz, ray, 1), 1.0f, 1e-6f);
  ray.radius = 1.1f;
  EXPECT_LT(land.CellObjectsVisibility(cx, cz, ray, 1), 0.5f);
}

// A bush whose destruction kind is set by hand (a model's property picks it otherwise).
class KindedBush : public Object {
public:
  KindedBush(LODShape* model, int number, DestructionKind kind) : Object(model, number, ObjectId(-number - 1), true) {
    destructionKind_ = kind;
  }
};

TEST_F(LandscapeLineThroughObjects, FallenTreesAndWhatTheSecondIgnoredObjectCarries) {
  Ref<LODShape> model = ModelOf("bush.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
  model->SetViewDensity(-3);
  auto ray = [](float x, const Object* ignore2) {
    VisibilityRay r;
    r.origin = Vector3(x, 1, 45);
    r.end = Vector3(x, 1, 55);
    r.direction = Vector3(0, 0, 1);
    r.length = 10;
    r.ignore2 = ignore2;
    return r;
  };
  auto through = [&](float x, const Object* ignore2) {
    int cx, cz;
    land.ObjectCellOf(Vector3(x, 0, 50), cx, cz);
    return land.CellObjectsVisibility(cx, cz, ray(x, ignore2), 1);
  };
  auto placed = [&](Ref<Object> o, float x) {
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(x, 0, 50));
    o->SetTransform(t);
    land.AddObject(o);
    return o.GetRef();
  };
  // A rider on a carrier far off the ray, and a carrier whose rider stands off the ray.
  Ref<Entity> farCarrier = EntityAt(model, Vector3(200, 0, 200));
  Ref<Entity> rider = EntityAt(model, Vector3(75, 0, 50));
  land.AddObject(rider.GetRef());
  rider->AttachTo(farCarrier.GetRef());
  Ref<Entity> carrier = EntityAt(model, Vector3(105, 0, 50));
  land.AddObject(carrier.GetRef());
  Ref<Entity> farRider = EntityAt(model, Vector3(200, 0, 220));
  farRider->AttachTo(carrier.GetRef());
  struct Case {
    const char* what;
    float x;
    const Object* ignore2;
    float factor;
  };
  Object* fallen = placed(new KindedBush(model, 1, DestructTree), 15);
  fallen->MarkDestroyed();
  placed(new KindedBush(model, 2, DestructTree), 35);
  Object* ruin = placed(new KindedBush(model, 3, DestructBuilding), 55);
  ruin->MarkDestroyed();
  const Case cases[] = {
      {"a fallen tree lets the line through", 15, nullptr, 1},
      {"a standing tree does not", 35, nullptr, 0},
      {"a destroyed building does not", 55, nullptr, 0},
      {"what rides on the second ignored object is passed", 75, farCarrier.GetRef(), 1},
      {"a rider on another carrier is not", 75, farRider.GetRef(), 0},
      {"nor a rider with no second ignored object", 75, nullptr, 0},
      {"what the second ignored object rides on is passed", 105, farRider.GetRef(), 1},
      {"a carrier it does not ride on is not", 105, farCarrier.GetRef(), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(through(c.x, c.ignore2), c.factor, 1e-6f) << c.what;
  rider->AttachTo(nullptr);
  farRider->AttachTo(nullptr);
}

TEST_F(LandscapeObjectQueries, ObjectsContainingAPoint) {
  Object* a = AddStatic(crate, Vector3(50, 0, 50));
  AutoArray<OLinkObject> found;
  land.CollectObjectsContainingPoint(found, nullptr, Vector3(50.5f, 0.5f, 50), kContainingGeometry);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_EQ(found[0].GetLink(), a);
  found.Clear();
  land.CollectObjectsContainingPoint(found, nullptr, Vector3(50.5f, 1.5f, 50), kContainingGeometry);
  EXPECT_EQ(found.Size(), 0);
  land.CollectObjectsContainingPoint(found, a, Vector3(50.5f, 0.5f, 50), kContainingGeometry);
  EXPECT_EQ(found.Size(), 0);
}

}  // namespace

namespace {

int gFilterCalls = 0;
bool CountingFilter(const Object&) {
  gFilterCalls++;
  return true;
}

// A static entity, as a building a script makes is: registered in the moving tail of its cell.
class StaticEntity : public Entity {
public:
  StaticEntity(EntityType* type, LODShape* model) : Entity(type, model) { flags_ |= kFlagStatic; }
};

TEST_F(LandscapeObjectQueries, ObjectsAlongASegment) {
  Object* a = AddStatic(crate, Vector3(52, 0, 52));
  AddStatic(crate, Vector3(56, 0, 56));
  Ref<Entity> truck = EntityAt(crate, Vector3(54, 3, 54));
  Ref<EntityType> wallType = new EntityPlainType("wall");
  Ref<Entity> wall = new StaticEntity(wallType.GetRef(), crate);
  wall->SetPosition(Vector3(54, 3, 54));
  ASSERT_TRUE(wall->IsStatic());
  SegmentQuery query;
  query.accept = CountingFilter;
  struct Case {
    const char* what;
    Vector3 start, end;
    bool withTruck;
    int filterCalls;
    int hits;
  };
  const Case cases[] = {
      {"through the first crate", {45, 0.5f, 52}, {53, 0.5f, 52}, false, 2, 1},
      {"over the cell's static box: no object is tested", {45, 2, 54}, {60, 2, 54}, false, 0, 0},
      {"over the box with a vehicle there: only the vehicle", {45, 3.5f, 54}, {60, 3.5f, 54}, true, 1, 1},
  };
  // A registered entity that is static lies outside the cell's static box and is still met.
  {
    land.RegisterEntity(wall);
    gFilterCalls = 0;
    query.SetSegment(Vector3(45, 3.5f, 54), Vector3(60, 3.5f, 54));
    AutoArray<SegmentHit> hits;
    query.results = &hits;
    int cx, cz;
    land.ObjectCellOf(Vector3(54, 0, 54), cx, cz);
    land.ObjectsAlongSegmentInCell(cz, cx, query);
    land.UnregisterEntity(wall);
    ASSERT_EQ(hits.Size(), 1);
    EXPECT_EQ(hits[0].object.GetRef(), static_cast<Object*>(wall.GetRef()));
  }
  for (const Case& c : cases) {
    if (c.withTruck) land.RegisterEntity(truck);
    gFilterCalls = 0;
    query.SetSegment(c.start, c.end);
    AutoArray<SegmentHit> hits;
    query.results = &hits;
    int cx, cz;
    land.ObjectCellOf(Vector3(54, 0, 54), cx, cz);
    land.ObjectsAlongSegmentInCell(cz, cx, query);
    EXPECT_EQ(gFilterCalls, c.filterCalls) << c.what;
    ASSERT_EQ(hits.Size(), c.hits) << c.what;
    if (c.hits > 0) {
      EXPECT_EQ(hits[0].object.GetRef(), c.withTruck ? static_cast<Object*>(truck.GetRef()) : a) << c.what;
    }
    if (c.withTruck) land.UnregisterEntity(truck);
  }
  // The whole segment over the grid: the crate's entry at x = 51 m.
  AutoArray<SegmentHit> hits;
  land.ObjectsAlongSegment(0.0f, hits, nullptr, Vector3(45, 0.5f, 52), Vector3(53, 0.5f, 52), 0.0f, 0, 0);
  ASSERT_EQ(hits.Size(), 1);
  EXPECT_NEAR(hits[0].point.x, 51.0f, 1e-4f);
  EXPECT_NEAR(hits[0].t, 0.75f, 1e-5f);
  hits.Clear();
  land.ObjectsAlongSegment(0.0f, hits, a, Vector3(45, 0.5f, 52), Vector3(53, 0.5f, 52), 0.0f, 0, 0);
  EXPECT_EQ(hits.Size(), 0);
  // The second ignored object through a filled query.
  query.accept = nullptr;
  query.SetSegment(Vector3(45, 0.5f, 52), Vector3(53, 0.5f, 52));
  query.results = &hits;
  query.ignore2 = a;
  land.WalkSegmentQuery(query);
  EXPECT_EQ(hits.Size(), 0);
}

}  // namespace
