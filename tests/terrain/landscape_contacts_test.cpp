#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/animation_context.hpp"

#include "landscape_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using geometry_test::Box;
using landscape_test::BoxGeometry;
using landscape_test::EntityAt;
using landscape_test::ModelOf;
using landscape_test::PointsLevel;
using landscape_test::RoadwayQuad;
using landscape_test::StaticAt;

// A level that is never loaded.
class UnloadedLevel : public ShapeRef {
public:
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return false; }
  bool IsLoaded() const override { return false; }
  bool Request(bool loadNow) override { return false; }
};

// A vehicle body: a box geometry and four wheels' contact points 1 m below its origin.
Ref<LODShape> ContactsVehicleModel() {
  return ModelOf("car.t3d", {{BoxGeometry({{{-1, -0.5f, -2}, {1, 1, 2}}}), Resolution::kGeometry},
                             {PointsLevel({{-1, -1, -2}, {1, -1, -2}, {-1, -1, 2}, {1, -1, 2}}),
                              Resolution::kLandContact}});
}

class LandscapeGroundContact : public ::testing::Test {
protected:
  void SetUp() override { land.InitTerrainGrid(8, 10.0f); }
  Landscape land{nullptr, nullptr};
};

TEST_F(LandscapeGroundContact, WheelsBelowTheTerrainAndTheSea) {
  Ref<LODShape> model = ContactsVehicleModel();
  Ref<Entity> car = EntityAt(model, Vector3(20, 0.9f, 20));
  AutoArray<GroundContactPoint> contacts;
  EXPECT_EQ(land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, 0, true), 4);
  ASSERT_EQ(contacts.Size(), 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(contacts[i].under, 0.1f, 1e-5f);
    EXPECT_EQ(contacts[i].vertex, i);
    EXPECT_EQ(contacts[i].level, model->FindLandContactLevel());
    EXPECT_EQ(contacts[i].object, nullptr);
    EXPECT_EQ(contacts[i].water, 0);
  }
  EXPECT_EQ(contacts[3].position.x, 21.0f);
  EXPECT_NEAR(contacts[3].position.y, -0.1f, 1e-6f);
  EXPECT_EQ(contacts[3].position.z, 22.0f);
  // A height offset raises the surface; the contacts append to what the list holds.
  EXPECT_EQ(land.GroundContact(contacts, car, *car->GetVisualState(), 0.5f, 0.0f, 0, true), 4);
  ASSERT_EQ(contacts.Size(), 8);
  EXPECT_NEAR(contacts[7].under, 0.6f, 1e-5f);

  // On a slope: the wheels on the high side go deeper, with the terrain's gradient.
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) land.SetHeight(x, z, 0.1f * 10.0f * x);
  }
  contacts.Clear();
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, 0, true);
  ASSERT_EQ(contacts.Size(), 4);
  EXPECT_NEAR(contacts[1].under, 2.2f, 1e-4f);  // wheel (21, -0.1, 18) under terrain 2.1
  EXPECT_NEAR(contacts[1].dX, 0.1f, 1e-5f);
  EXPECT_NEAR(contacts[1].dZ, 0.0f, 1e-6f);

  // Over the sea: a water contact at the wave height (0 gradient) before each terrain contact.
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) land.SetHeight(x, z, -3.0f);
  }
  land.SetSeaLevel(0.0f);
  contacts.Clear();
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, 0, true);
  ASSERT_EQ(contacts.Size(), 4);
  EXPECT_EQ(contacts[0].water, 1);
  EXPECT_NEAR(contacts[0].under, 0.1f, 1e-5f);
  EXPECT_EQ(contacts[0].position.y, 0.0f);
  EXPECT_EQ(contacts[0].dX, 0.0f);
}

TEST_F(LandscapeGroundContact, TheLandContactLevelOnlyWhileUpright) {
  Ref<LODShape> model = ContactsVehicleModel();
  Ref<Entity> car = EntityAt(model, Vector3(20, 0.9f, 20));
  AutoArray<GroundContactPoint> contacts;
  // The geometry level by default: its bottom lies 0.4 m above the ground, then 0.1 m below.
  EXPECT_EQ(land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, Landscape::kHintGeometry, false), 8);
  ASSERT_EQ(contacts.Size(), 0);
  car->SetPosition(Vector3(20, 0.4f, 20));
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, Landscape::kHintGeometry, false);
  ASSERT_EQ(contacts.Size(), 4);
  EXPECT_EQ(contacts[0].level, model->FindGeometryLevel());
  // Asked for land contact while upright: the land-contact level.
  contacts.Clear();
  EXPECT_EQ(land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, Landscape::kHintLandContact, false), 4);
  EXPECT_EQ(contacts[0].level, model->FindLandContactLevel());
  // Tilted by 40 degrees (cosine 0.77 < 0.86): back to the geometry level.
  Matrix4P tilted = car->Transform();
  Matrix3 roll;
  roll.SetRotationZ(0.698f);
  tilted.SetOrientation(roll);
  car->SetTransform(tilted);
  contacts.Clear();
  EXPECT_EQ(land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, Landscape::kHintLandContact, false), 8);
}

TEST_F(LandscapeGroundContact, MissingAndUnloadedLevels) {
  test_support::RecordingFrameFunctions log;
  AutoArray<GroundContactPoint> contacts;
  // No land-contact level at all: 0 at once, without a message.
  Ref<LODShape> boxOnly = ModelOf("crate.t3d", {{BoxGeometry({{{-1, -1, -1}, {1, 1, 1}}}), Resolution::kGeometry}});
  Ref<Entity> crate = EntityAt(boxOnly, Vector3(20, 0, 20));
  EXPECT_EQ(land.GroundContact(contacts, crate, *crate->GetVisualState(), 0.0f, 0.0f, 0, true), 0);
  // A land-contact level that is not loaded: "!withShape".
  Ref<LODShape> model = ModelOf("car.t3d", {{BoxGeometry({{{-1, -1, -1}, {1, 1, 1}}}), Resolution::kGeometry}});
  model->AddLevelRef(new UnloadedLevel, Resolution::kLandContact);
  model->ScanSpecialLevels();
  ASSERT_GE(model->FindLandContactLevel(), 0);
  Ref<Entity> car = EntityAt(model, Vector3(20, 0, 20));
  EXPECT_EQ(land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, 0, true), 0);
  EXPECT_EQ(contacts.Size(), 0);
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"!withShape"}));
  EXPECT_TRUE(log.Reports().empty());
}

TEST_F(LandscapeGroundContact, RoadwaysReplaceShallowTerrainContacts) {
  // One wheel point; a roadway slab whose surface lies `road` m above the terrain at 0.
  Ref<LODShape> wheel = ModelOf("wheel.t3d", {{PointsLevel({{0, 0, 0}}), Resolution::kLandContact}});
  Ref<SurfaceInfo> asphalt = new SurfaceInfo("asphalt");
  Ref<SurfaceInfo> water = new SurfaceInfo("pond");
  struct Case {
    const char* what;
    float wheelY, road, stepHeight;
    SurfaceInfo* surface;
    int count;
    bool roadway;     // the contact left is the roadway's
    float under;
  };
  const Case cases[] = {
      // Terrain 0.2 deep, roadway 0.1: the deeper terrain contact stays.
      {"terrain deeper", -0.2f, -0.1f, 0.0f, asphalt, 1, false, 0.2f},
      // Terrain 0.05 deep, roadway 0.1: the roadway replaces it.
      {"roadway deeper", -0.05f, 0.05f, 0.0f, asphalt, 1, true, 0.1f},
      // A step height lets the roadway win up to half of it over the roadway's depth.
      {"within the step", -0.2f, -0.1f, 0.4f, asphalt, 1, true, 0.1f},
      // Above the roadway by 1.4 m: a (negative) roadway contact; by 1.6 m: none.
      {"1.4 above", 1.4f, 0.0f, 0.0f, asphalt, 1, true, -1.4f},
      {"1.6 above", 1.6f, 0.0f, 0.0f, asphalt, 0, false, 0.0f},
      // A water roadway keeps the terrain contact beside it.
      {"water roadway", -0.2f, -0.1f, 0.0f, water, 2, true, 0.1f},
  };
  for (const Case& c : cases) {
    Landscape local(nullptr, nullptr);
    local.InitTerrainGrid(8, 10.0f);
    local.MarkWaterSurface(water);
    Ref<LODShape> slab = ModelOf("bridge.t3d", {{RoadwayQuad(-5, 5, -5, 5, 0.0f, c.surface), Resolution::kRoadway}});
    Ref<Object> bridge = StaticAt(slab, Vector3(20, c.road, 20));
    local.AddObject(bridge);
    Ref<Entity> e = EntityAt(wheel, Vector3(21, c.wheelY, 19));
    AutoArray<GroundContactPoint> contacts;
    EXPECT_EQ(local.GroundContact(contacts, e, *e->GetVisualState(), 0.0f, c.stepHeight, 0, true), 1) << c.what;
    ASSERT_EQ(contacts.Size(), c.count) << c.what;
    if (c.count == 0) continue;
    const GroundContactPoint& last = contacts[contacts.Size() - 1];
    EXPECT_EQ(last.object == bridge.GetRef(), c.roadway) << c.what;
    EXPECT_NEAR(last.under, c.under, 1e-5f) << c.what;
    if (c.roadway) {
      EXPECT_EQ(last.surface, c.surface) << c.what;
      EXPECT_EQ(last.water, c.surface == water.GetRef() ? 1 : 0) << c.what;
    }
  }
}

TEST_F(LandscapeGroundContact, RoadwayProbedFromTheReferencePoint) {
  // Without the land-contact flag the probe starts at the body's reference point: a roadway
  // more than 0.15 m below the point gives no contact.
  Ref<LODShape> model = ContactsVehicleModel();
  Ref<LODShape> slab = ModelOf("ramp.t3d", {{RoadwayQuad(-5, 5, -5, 5, 0.0f), Resolution::kRoadway}});
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) land.SetHeight(x, z, -5.0f);
  }
  land.SetSeaLevel(-10.0f);  // a dry hollow: the sea starts at 0 and would fill it
  land.AddObject(StaticAt(slab, Vector3(20, 0, 20)));
  Ref<Entity> car = EntityAt(model, Vector3(20, 0.95f, 20));
  AutoArray<GroundContactPoint> contacts;
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, Landscape::kHintLandContact, false);
  ASSERT_EQ(contacts.Size(), 4);
  EXPECT_NEAR(contacts[0].under, 0.05f, 1e-5f);
  contacts.Clear();
  car->SetPosition(Vector3(20, 1.3f, 20));
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, Landscape::kHintLandContact, false);
  EXPECT_EQ(contacts.Size(), 0);
  // From the contact vertex itself the same roadway is a near contact.
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, 0, true);
  ASSERT_EQ(contacts.Size(), 4);
  EXPECT_NEAR(contacts[0].under, -0.3f, 1e-5f);
}

// An entity whose pose lowers its levels' points by `drop` metres, counting its poses.
class PosedEntity : public Entity {
public:
  PosedEntity(LODShape* model, float drop) : Entity(new EntityPlainType("posed"), model), drop_(drop) {}
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override {
    const Shape* s = GetShape()->GetLevelLocked(level);
    context.BindLevel(*s, true);
    for (Vector3& p : context.Positions()) p.y -= drop_;
    context.RecalculatePlanes(*s);
    animated++;
  }
  void Deanimate(int level, bool engineSkinned) override { deanimated++; }
  int animated = 0, deanimated = 0;

private:
  float drop_;
};

TEST_F(LandscapeGroundContact, BodyAndRoadwaysArePosedForTheQuery) {
  // A wheel point at the origin, 0.3 m above the ground: posed 0.5 m lower it is 0.2 m deep.
  Ref<LODShape> wheel = ModelOf("wheel.t3d", {{PointsLevel({{0, 0, 0}}), Resolution::kLandContact}});
  Ref<PosedEntity> body = new PosedEntity(wheel, 0.5f);
  body->SetPosition(Vector3(21, 0.3f, 19));
  AutoArray<GroundContactPoint> contacts;
  EXPECT_EQ(land.GroundContact(contacts, body, *body->GetVisualState(), 0.0f, 0.0f, 0, true), 1);
  ASSERT_EQ(contacts.Size(), 1);
  EXPECT_NEAR(contacts[0].under, 0.2f, 1e-5f);
  EXPECT_EQ(body->animated, 1);
  EXPECT_EQ(body->deanimated, 1);
  // A roadway deck at 2 m posed 0.5 m lower: the wheel at 1.6 m sinks 0.1 m into it.
  Ref<LODShape> deck = ModelOf("deck.t3d", {{RoadwayQuad(-5, 5, -5, 5, 0.0f), Resolution::kRoadway}});
  Ref<PosedEntity> ferry = new PosedEntity(deck, 0.5f);
  ferry->SetPosition(Vector3(20, 2.0f, 20));
  land.RegisterEntity(ferry);
  Ref<Entity> plain = EntityAt(wheel, Vector3(21, 1.6f, 19));
  contacts.Clear();
  land.GroundContact(contacts, plain, *plain->GetVisualState(), 0.0f, 0.0f, 0, true);
  ASSERT_EQ(contacts.Size(), 1);
  EXPECT_EQ(contacts[0].object, ferry.GetRef());
  EXPECT_NEAR(contacts[0].under, -0.1f, 1e-5f);
  EXPECT_EQ(ferry->animated, 1);
  EXPECT_EQ(ferry->deanimated, 1);
  land.UnregisterEntity(ferry);
}

// A roadway that is no obstacle (a road laid on the ground): only the terrain reader with roads
// finds it.
class RoadObject : public Object {
public:
  explicit RoadObject(LODShape* shape) : Object(shape, 9, ObjectId(-10), true) {}
  bool IsObstacle() const override { return false; }
};

TEST_F(LandscapeGroundContact, AStepHeightReadsTheTerrainWithItsRoads) {
  Ref<SurfaceInfo> asphalt = new SurfaceInfo("asphalt");
  Ref<LODShape> wheel = ModelOf("wheel.t3d", {{PointsLevel({{0, 0, 0}}), Resolution::kLandContact}});
  Ref<LODShape> slab = ModelOf("road.t3d", {{RoadwayQuad(-5, 5, -5, 5, 0.0f, asphalt), Resolution::kRoadway}});
  Ref<Object> road = new RoadObject(slab);
  Matrix4P t = M4Identity;
  t.SetPosition(Vector3(20, 0.3f, 20));
  road->SetTransform(t);
  land.AddObject(road);
  Ref<Entity> car = EntityAt(wheel, Vector3(21, 0.1f, 19));
  AutoArray<GroundContactPoint> contacts;
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.0f, 0, true);
  EXPECT_EQ(contacts.Size(), 0);
  land.GroundContact(contacts, car, *car->GetVisualState(), 0.0f, 0.5f, 0, true);
  ASSERT_EQ(contacts.Size(), 1);
  EXPECT_NEAR(contacts[0].under, 0.2f, 1e-5f);
  EXPECT_EQ(contacts[0].object, nullptr);
  EXPECT_EQ(contacts[0].water, 0);
  EXPECT_EQ(contacts[0].surface, asphalt.GetRef());
}

TEST_F(LandscapeGroundContact, MovingRoadwaysCarryWhatStandsOnThem) {
  Ref<LODShape> deck = ModelOf("deck.t3d", {{RoadwayQuad(-5, 5, -5, 5, 0.0f), Resolution::kRoadway}});
  Ref<Entity> ferry = EntityAt(deck, Vector3(20, 2.0f, 20));
  land.RegisterEntity(ferry);
  Object* found = nullptr;
  EXPECT_NEAR(land.RoadSurfaceY(Vector3(21, 2.2f, 19), nullptr, nullptr, nullptr, 0, &found, nullptr), 2.0f, 1e-5f);
  EXPECT_EQ(found, ferry.GetRef());
  EXPECT_NEAR(land.RoadSurfaceY(Vector3(21, 2.2f, 19), nullptr, nullptr), 2.0f, 1e-5f);
  // The ferry's own roadway is not under itself.
  EXPECT_EQ(land.RoadSurfaceY(Vector3(21, 2.2f, 19), nullptr, nullptr, nullptr, 0, &found, ferry), 0.0f);
  EXPECT_EQ(found, nullptr);
  land.UnregisterEntity(ferry);
}

class LandscapeObjectCollision : public ::testing::Test {
protected:
  void SetUp() override { land.InitTerrainGrid(8, 10.0f); }
  Landscape land{nullptr, nullptr};
  Ref<LODShape> crate = ModelOf("crate.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 1, 1}}}), Resolution::kGeometry}});
};

TEST_F(LandscapeObjectCollision, OverlapWithAStaticObject) {
  // The crate stands across the boundary of cells (1, 1) and (2, 1); the entity's box sinks
  // 0.2 m into its top.
  Ref<Object> box = StaticAt(crate, Vector3(19.5f, 0, 15));
  land.AddObject(box);
  Ref<Entity> e = EntityAt(crate, Vector3(19.5f, 0.8f, 15));
  AutoArray<CollisionContact> contacts;
  bool touchedStatic = false;
  land.ObjectCollision(contacts, e, *e->GetVisualState(), false, &touchedStatic);
  ASSERT_GT(contacts.Size(), 0);
  EXPECT_TRUE(touchedStatic);
  for (const CollisionContact& c : contacts) {
    EXPECT_EQ(c.object, box.GetRef());
    EXPECT_NEAR(c.under, 0.2f, 1e-4f);
    EXPECT_NEAR(c.direction.y, 1.0f, 1e-5f);
    EXPECT_NEAR(c.position.y, 0.8f, 1e-4f);
  }
  // Static objects ignored; and nothing once the entity is clear of the crate.
  contacts.Clear();
  land.ObjectCollision(contacts, e, *e->GetVisualState(), true, &touchedStatic);
  EXPECT_EQ(contacts.Size(), 0);
  EXPECT_FALSE(touchedStatic);
  e->SetPosition(Vector3(19.5f, 1.2f, 15));
  land.ObjectCollision(contacts, e, *e->GetVisualState(), false, nullptr);
  EXPECT_EQ(contacts.Size(), 0);
}

TEST_F(LandscapeObjectCollision, MovingObjectsAreFoundWhereTheyAreNow) {
  Ref<Entity> a = EntityAt(crate, Vector3(55, 0, 55));
  Ref<Entity> b = EntityAt(crate, Vector3(5, 0, 5));
  land.RegisterEntity(a);
  land.RegisterEntity(b);
  AutoArray<CollisionContact> contacts;
  land.ObjectCollision(contacts, a, *a->GetVisualState(), true, nullptr);
  EXPECT_EQ(contacts.Size(), 0);
  // b drives over to a: both are moving objects, found with static objects ignored.
  b->SetPosition(Vector3(55, 0.9f, 55));
  land.ObjectCollision(contacts, a, *a->GetVisualState(), true, nullptr);
  ASSERT_GT(contacts.Size(), 0);
  EXPECT_EQ(contacts[0].object, b.GetRef());
  EXPECT_NEAR(contacts[0].direction.y, -1.0f, 1e-5f);
  // A destroyed entity leaves the grid.
  land.UnregisterEntity(a);
  contacts.Clear();
  Ref<Entity> c = EntityAt(crate, Vector3(55, 0.5f, 55));
  land.ObjectCollision(contacts, c, *c->GetVisualState(), true, nullptr);
  ASSERT_GT(contacts.Size(), 0);
  b.Free();
  contacts.Clear();
  land.ObjectCollision(contacts, c, *c->GetVisualState(), true, nullptr);
  EXPECT_EQ(contacts.Size(), 0);
  EXPECT_EQ(land.RegisteredEntities(), 1);
}

// An entity attached to another, or one that collision queries without statics pass over.
class Rider : public Entity {
public:
  Rider(LODShape* model, Object* carrier, bool passedOver)
      : Entity(new EntityPlainType("rider"), model), carrier_(carrier), passedOver_(passedOver) {}
  Object* GetAttachedTo() const override { return carrier_; }
  bool IgnoredWithStatics() const override { return passedOver_; }

private:
  Object* carrier_;
  bool passedOver_;
};

TEST_F(LandscapeObjectCollision, AttachedPairsAndPassedOverObjects) {
  Ref<Entity> truck = EntityAt(crate, Vector3(55, 0, 55));
  Ref<Entity> onTruck = new Rider(crate, truck, false);
  Ref<Entity> walker = new Rider(crate, nullptr, true);
  onTruck->SetPosition(Vector3(55, 0.9f, 55));
  walker->SetPosition(Vector3(55.5f, 0.9f, 55));
  land.RegisterEntity(truck);
  land.RegisterEntity(onTruck);
  land.RegisterEntity(walker);
  auto touched = [&](Entity* tested, bool ignoreStatic) {
    AutoArray<CollisionContact> contacts;
    land.ObjectCollision(contacts, tested, *tested->GetVisualState(), ignoreStatic, nullptr);
    std::vector<Object*> objects;
    for (const CollisionContact& c : contacts) {
      if (std::find(objects.begin(), objects.end(), c.object) == objects.end()) objects.push_back(c.object);
    }
    std::sort(objects.begin(), objects.end());
    return objects;
  };
  auto sorted = [](std::vector<Object*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // The truck never touches what rides on it; the walker counts unless statics are ignored.
  EXPECT_EQ(touched(truck, false), sorted({walker.GetRef()}));
  EXPECT_EQ(touched(truck, true), std::vector<Object*>{});
  EXPECT_EQ(touched(onTruck, false), sorted({walker.GetRef()}));
  land.UnregisterEntity(truck);
  land.UnregisterEntity(onTruck);
  land.UnregisterEntity(walker);
}

}  // namespace

namespace {

TEST(LandscapeSurfaceWiring, EntitiesStandOnTheLandscapeAndItsRoadways) {
  Ref<LODShape> wheelBase = landscape_test::ModelOf(
      "car.t3d", {{landscape_test::PointsLevel({{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}),
                   Resolution::kLandContact}});
  Ref<Entity> car = landscape_test::EntityAt(wheelBase, Vector3(0, 0, 0));
  {
    Landscape land(nullptr, nullptr);
    land.InitTerrainGrid(8, 10.0f);
    for (int z = 0; z < 8; z++) {
      for (int x = 0; x < 8; x++) land.SetHeight(x, z, 3.0f);
    }
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(25, 100, 25));
    car->PlaceOnLandscape(t);
    EXPECT_NEAR(t.Position().y, 4.0f, 1e-5f);
    // A bridge deck 2 m above the terrain: the road surface is the deck.
    land.AddObject(landscape_test::StaticAt(
        landscape_test::ModelOf("bridge.t3d", {{landscape_test::RoadwayQuad(-5, 5, -5, 5, 0.0f), Resolution::kRoadway}}),
        Vector3(25, 5, 25)));
    t.SetPosition(Vector3(25, 5.2f, 25));
    car->PlaceOnRoadway(t);
    EXPECT_NEAR(t.Position().y, 6.0f, 1e-5f);
    // Below the deck (more than a step under it) the terrain is the road surface.
    t.SetPosition(Vector3(25, 3.5f, 25));
    car->PlaceOnRoadway(t);
    EXPECT_NEAR(t.Position().y, 4.0f, 1e-5f);
  }
  // Without a landscape: flat ground at 0.
  Matrix4P t = M4Identity;
  t.SetPosition(Vector3(25, 100, 25));
  car->PlaceOnLandscape(t);
  EXPECT_NEAR(t.Position().y, 1.0f, 1e-5f);
}

}  // namespace
