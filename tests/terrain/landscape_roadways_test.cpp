// Roadway surfaces over terrain and water on a fixture world: 16 x 16 vertices 10 m apart at
// 2 m, with a river channel 3 m deep from x = 60 m to 90 m under a sea level of 0. A bridge deck
// 8 m high spans the river (x 50..100 m, z 46..54 m); a pier lies on the water, a pool on the
// bank, a road on the terrain, a ramp turned across the map and a wall too steep to walk.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "landscape_fixture.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "render/surface_match.hpp"

namespace {

using landscape_test::ModelOf;
using landscape_test::RoadwayQuad;
using landscape_test::StaticAt;

// A roadway quad over [x0, x1] x [z0, z1] whose height runs from y0 at x0 to y1 at x1.
Ref<Shape> RoadwayRamp(float x0, float x1, float z0, float z1, float y0, float y1) {
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(x0, y0, z0), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(x0, y0, z1), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(x1, y1, z1), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(x1, y1, z0), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 2, 3});
  ShapeSection section;
  section.beg = 0;
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  level->RecalculatePlanes();
  level->RecalculateBounds();
  return level;
}

class LandscapeRoadways : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(MainConfig(), R"cfg(
class CfgSurfaces {
  class Pond { files = "pond*"; rough = 0; dust = 0; soundEnviron = "water"; impact = ""; isWater = 1; };
};
)cfg"),
              0);
    GSurfaceInfoTable().Load(MainConfig().FindEntry("CfgSurfaces").GetPointer());
    pond = GSurfaceInfoTable().FindSurfaceForTexture("pond.taa");
    ASSERT_TRUE(pond && pond->IsWater());

    land.InitTerrainGrid(16, 10.0f);
    for (int z = 0; z < 16; z++) {
      for (int x = 0; x < 16; x++) land.SetHeight(x, z, x >= 6 && x <= 9 ? -3.0f : 2.0f);
    }
    land.SetSeaLevel(0.0f);
    deckSurface = new SurfaceInfo("planks");
    bridge = Add(ModelOf("bridge.t3d", {{RoadwayQuad(-25, 25, -4, 4, 0, deckSurface), Resolution::kRoadway}}),
                 Vector3(75, 8, 50));
    pier = Add(ModelOf("pier.t3d", {{RoadwayQuad(-5, 5, -5, 5, 0), Resolution::kRoadway}}), Vector3(75, 0.5f, 100));
    pool = Add(ModelOf("pool.t3d", {{RoadwayQuad(-3, 3, -3, 3, 0, pond), Resolution::kRoadway}}),
               Vector3(30, 3, 120));
    Ref<LODShape> roadModel = ModelOf("road.t3d", {{RoadwayQuad(-5, 5, -5, 5, 0.3f), Resolution::kRoadway}});
    roadModel->GetLevelLocked(roadModel->FindRoadwayLevel())->SetHints(0x100, 0x100);
    road = Add(roadModel, Vector3(25, 0, 25));
    wall = Add(ModelOf("wall.t3d", {{RoadwayRamp(-5, 5, -5, 5, 0, 120), Resolution::kRoadway}}), Vector3(120, 2, 20));
    // Model x runs along world z: the ramp rises 0.1 per metre of world z.
    Ref<Object> ramp = StaticAt(ModelOf("ramp.t3d", {{RoadwayRamp(-5, 5, -2, 2, 0, 1), Resolution::kRoadway}}),
                                Vector3(120, 5, 120), 6);
    Matrix4P t(Matrix3(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0)), Vector3(120, 5, 120));
    ramp->SetTransform(t);
    land.AddObject(ramp);
    this->ramp = ramp;
  }
  void TearDown() override {
    GSurfaceInfoTable().Load(nullptr);
    MainConfig().Clear();
  }

  Object* Add(const Ref<LODShape>& model, const Vector3& position) {
    Ref<Object> o = StaticAt(model, position, ++count);
    land.AddObject(o);
    return o.GetRef();
  }

  Landscape land{nullptr, nullptr};
  Ref<SurfaceInfo> deckSurface;
  SurfaceInfo* pond = nullptr;
  Object *bridge = nullptr, *pier = nullptr, *pool = nullptr, *road = nullptr, *wall = nullptr, *ramp = nullptr;
  int count = 0;
};

TEST_F(LandscapeRoadways, OnAndUnderTheBridge) {
  struct Case {
    const char* what;
    Vector3 at;
    float y;
    Object* standOn;
    float aboveWater;  // RoadSurfaceYAboveWater
  };
  const Case cases[] = {
      {"on the deck", {75, 9, 50}, 8, bridge, 8},
      {"exactly at the deck", {75, 8, 50}, 8, bridge, 8},
      {"under the deck, in the river", {75, 1, 50}, -3, nullptr, 0},
      {"under the deck end over the bank's slope", {52, 3, 50}, 1, nullptr, 1},
      {"beside the bridge", {75, 9, 60}, -3, nullptr, 0},
      {"on the pier above the water", {75, 1, 100}, 0.5f, pier, 0.5f},
      {"under the pier", {75, 0, 100}, -3, nullptr, 0},
      {"a road lies on the terrain", {25, 5, 25}, 2, road, 2},
      {"a face too steep to walk", {120, 200, 20}, 2, nullptr, 2},
  };
  for (const Case& c : cases) {
    Object* standOn = reinterpret_cast<Object*>(1);
    EXPECT_NEAR(land.RoadSurfaceY(c.at, nullptr, nullptr, nullptr, 0, &standOn, nullptr), c.y, 1e-4f) << c.what;
    EXPECT_EQ(standOn, c.standOn) << c.what;
    EXPECT_NEAR(land.RoadSurfaceYAboveWater(c.at), c.aboveWater, 1e-4f) << c.what;
    // The two-pointer form the object code reads.
    EXPECT_NEAR(land.RoadSurfaceY(c.at, nullptr, nullptr), c.y, 1e-4f) << c.what;
  }
  // The deck's surface and texture; the terrain's surface without a roadway.
  SurfaceInfo* surface = nullptr;
  Texture* texture = nullptr;
  land.RoadSurfaceY(Vector3(75, 9, 50), nullptr, nullptr, &texture, 0, nullptr, nullptr, &surface);
  EXPECT_EQ(surface, deckSurface.GetRef());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetSurfaceInfo(), deckSurface.GetRef());
  // The bridge ignored (a body standing on it asks past itself).
  EXPECT_FLOAT_EQ(land.RoadSurfaceY(Vector3(75, 9, 50), nullptr, nullptr, nullptr, 0, nullptr, bridge), -3.0f);
}

// Destruction takes the roadway from a fallen tree or a flattened tent; a destroyed building
// (moved by its own transform) and an intact object keep theirs.
TEST_F(LandscapeRoadways, DestroyedObjectsAndTheirRoadway) {
  struct Case {
    int kind;
    bool destroyed;
    float y;
  };
  const Case cases[] = {
      {DestructTree, false, 8}, {DestructTree, true, -3},    {DestructTent, true, -3},
      {DestructBuilding, true, 8}, {DestructEngine, true, 8}, {DestructWreck, true, 8},
  };
  for (const Case& c : cases) {
    Ref<Object> deck = StaticAt(bridge->GetShape(), Vector3(75, 8, 50), 100 + c.kind);
    deck->SetDestructionKind(c.kind);
    if (c.destroyed) deck->MarkDestroyed();
    Object* standOn = nullptr;
    const float y = land.RoadSurfaceY(Vector3(75, 9, 50), nullptr, nullptr, nullptr, 0, &standOn, bridge);
    EXPECT_FLOAT_EQ(y, -3.0f) << "nothing but the bridge there";
    land.AddObject(deck);
    EXPECT_FLOAT_EQ(land.RoadSurfaceY(Vector3(75, 9, 50), nullptr, nullptr, nullptr, 0, &standOn, bridge), c.y)
        << "kind " << c.kind << (c.destroyed ? " destroyed" : "");
    land.RemoveObject(deck);
  }
}

TEST_F(LandscapeRoadways, HighestSurfaceWhateverTheHeight) {
  struct Case {
    const char* what;
    float x, z, y, aboveWater;
  };
  const Case cases[] = {
      {"the deck", 75, 50, 8, 8},
      {"the river", 75, 60, -3, 0},
      {"the pier", 75, 100, 0.5f, 0.5f},
      {"the road on the terrain with its face height", 25, 25, 2.3f, 2.3f},
      {"the steep wall is no roadway", 120, 20, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(land.HighestRoadSurfaceY(c.x, c.z), c.y) << c.what;
    EXPECT_FLOAT_EQ(land.RoadSurfaceYAboveWaterXZ(c.x, c.z), c.aboveWater) << c.what;
  }
  // A higher sea covers the pier.
  land.SetSeaLevel(1.0f);
  EXPECT_FLOAT_EQ(land.RoadSurfaceYAboveWaterXZ(75, 100), 1.0f);
  EXPECT_FLOAT_EQ(land.RoadSurfaceYAboveWater(Vector3(75, 2, 100)), 1.0f);
}

TEST_F(LandscapeRoadways, GradientsInWorldAxes) {
  float dX = 1, dZ = 1;
  EXPECT_NEAR(land.RoadSurfaceY(Vector3(120, 10, 123), &dX, &dZ), 5.8f, 1e-4f);
  EXPECT_NEAR(dX, 0.0f, 1e-5f);
  EXPECT_NEAR(dZ, 0.1f, 1e-5f);
  // The highest-surface query gives the face gradient in the ramp's own axes.
  EXPECT_NEAR(land.HighestRoadSurfaceY(120, 123, &dX, &dZ), 5.8f, 1e-4f);
  EXPECT_NEAR(dX, 0.1f, 1e-5f);
  EXPECT_NEAR(dZ, 0.0f, 1e-5f);
  // Over water the waves are level.
  land.RoadSurfaceYAboveWater(Vector3(75, 1, 60), &dX, &dZ);
  EXPECT_EQ(dX, 0.0f);
  EXPECT_EQ(dZ, 0.0f);
}

TEST_F(LandscapeRoadways, WaterSurfaceAndRoadwaySurfaceLookups) {
  EXPECT_FLOAT_EQ(land.WaterSurfaceY(Vector3(30, 0, 120)), 3.0f);
  EXPECT_FLOAT_EQ(land.WaterSurfaceY(Vector3(30, 10, 120)), 3.0f);
  EXPECT_FLOAT_EQ(land.WaterSurfaceY(Vector3(40, 0, 120)), 0.0f);
  // The bridge deck is no water.
  EXPECT_FLOAT_EQ(land.WaterSurfaceY(Vector3(75, 0, 50)), 0.0f);

  AutoArray<Object*> objects;
  objects.Add(pier);
  objects.Add(bridge);
  EXPECT_EQ(land.RoadwaySurfaceAt(objects, Vector3(75, 7, 50)), deckSurface.GetRef());
  EXPECT_EQ(land.RoadwaySurfaceAt(objects, Vector3(75, 6, 50)), nullptr);
  EXPECT_EQ(land.RoadwaySurfaceAt(objects, Vector3(75, 7, 60)), nullptr);

  int cx, cz;
  land.ObjectCellOf(Vector3(75, 0, 50), cx, cz);
  AutoArray<Object*> found;
  land.CollectRoadwayObjects(cx, cz, found);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_EQ(found[0], bridge);
}

// A road piece as the world writer lays it: a model 6 m wide and 1 m long whose frame stretches
// it from (20, 60) to (20, 100), rising 2 m over its 40 m (its direction axis (0, 2, 40)), its
// centre at 3 m and its top 0.15 m over its axis. The whole piece carries, not only its middle:
// far from its position (18 m, six times its model's radius), on its slope, and all the ground
// queries read the same top.
TEST_F(LandscapeRoadways, AStretchedRoadPieceCarriesAlongItsWholeLength) {
  Ref<SurfaceInfo> concrete = new SurfaceInfo("concrete");
  Ref<Object> piece = StaticAt(ModelOf("piece.t3d", {{RoadwayQuad(-3, 3, -0.5f, 0.5f, 0.15f, concrete), Resolution::kRoadway}}),
                               Vector3(20, 3, 80), 7);
  piece->SetTransform(Matrix4P(Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 2, 40)), Vector3(20, 3, 80)));
  land.AddObject(piece);
  AutoArray<Object*> objects;
  objects.Add(piece.GetRef());
  for (const float z : {62.0f, 80.0f, 98.0f}) {
    SCOPED_TRACE(z);
    const float top = 3.0f + (z - 80.0f) / 20.0f + 0.15f;
    Object* standOn = nullptr;
    EXPECT_NEAR(land.RoadSurfaceY(Vector3(21, 10, z), nullptr, nullptr, nullptr, 0, &standOn, nullptr), top, 1e-3f);
    EXPECT_EQ(standOn, piece.GetRef());
    EXPECT_NEAR(land.HighestRoadSurfaceY(19, z), top, 1e-3f);
    EXPECT_EQ(land.RoadwaySurfaceAt(objects, Vector3(21, top, z)), concrete.GetRef());
  }
  // Beyond its end the terrain carries again.
  EXPECT_NEAR(land.RoadSurfaceY(Vector3(20, 10, 101), nullptr, nullptr), 2.0f, 1e-4f);
}

}  // namespace

namespace {

TEST(LandscapeEntityRoadway, ASoldierOnAShipsDeck) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 10.0f);
  // The ship's deck lies 2 m over its origin; the ship floats with its origin at 1 m.
  Ref<LODShape> hull = ModelOf("ship.t3d", {{RoadwayQuad(-10, 10, -3, 3, 2), Resolution::kRoadway}});
  Ref<Entity> ship = landscape_test::EntityAt(hull, Vector3(50, 1, 50));
  struct Case {
    const char* what;
    Vector3 point, upper;
    float height;
  };
  const Case cases[] = {
      {"standing 0.5 m under the deck", {1, 1.5f, 0}, {1, 3, 0}, 0.5f},
      {"exactly on it", {1, 2, 0}, {1, 3, 0}, 0},
      {"the deck above the window", {1, 0, 0}, {1, 1, 0}, -100},
      {"beside the deck", {1, 1.5f, 5}, {1, 3, 5}, -100},
  };
  for (const Case& c : cases) {
    float dX = 7, dZ = 7;
    EXPECT_NEAR(land.EntityRoadwayHeight(ship, c.point, c.upper, &dX, &dZ, nullptr), c.height, 1e-4f) << c.what;
    if (c.height > -100) {
      EXPECT_NEAR(dX, 0.0f, 1e-5f) << c.what;
      EXPECT_NEAR(dZ, 0.0f, 1e-5f) << c.what;
    } else {
      EXPECT_EQ(dX, 7.0f) << c.what;
    }
  }
}

}  // namespace

namespace {

// A plain type whose every model level lists the proxies given (object, section bound to).
class ProxyListType : public EntityPlainType {
public:
  using EntityPlainType::EntityPlainType;
  int ProxyCount(int) const override { return static_cast<int>(proxies.size()); }
  Object* ProxyObject(int, int i) const override { return proxies[i].first; }
  int ProxySection(int, int i) const override { return proxies[i].second; }
  std::vector<std::pair<Object*, int>> proxies;
};

Ref<Entity> PlacedEntity(EntityType* type, LODShape* model, const Matrix4P& t) {
  Ref<Entity> e = new Entity(type, model);
  e->SetTransform(t);
  return e;
}

TEST(LandscapeRoadwayProxies, AModelListingItselfAsItsProxyEndsTheSearch) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 10.0f);
  Ref<LODShape> deck = ModelOf("deck.t3d", {{RoadwayQuad(-10, 10, -3, 3, 2), Resolution::kRoadway}});
  // The proxy sits at the origin of its parent and names itself as its own proxy.
  Ref<ProxyListType> loopType = new ProxyListType("loop");
  Ref<Entity> loop = PlacedEntity(loopType, deck, M4Identity);
  loopType->proxies = {{loop.GetRef(), -1}};
  Ref<ProxyListType> shipType = new ProxyListType("ship");
  shipType->proxies = {{loop.GetRef(), -1}};
  Matrix4P t = M4Identity;
  t.SetPosition(Vector3(50, 1, 50));
  Ref<Entity> ship = PlacedEntity(shipType, deck, t);
  land.AddObject(ship.GetRef());
  Object* standOn = nullptr;
  EXPECT_NEAR(land.RoadSurfaceY(Vector3(51, 4, 50), nullptr, nullptr, nullptr, 0, &standOn, nullptr), 3.0f, 1e-4f);
  EXPECT_EQ(standOn, ship.GetRef());
  EXPECT_NEAR(land.EntityRoadwayHeight(ship, Vector3(1, 1.5f, 0), Vector3(1, 3, 0), nullptr, nullptr, nullptr), 0.5f,
              1e-4f);
  loopType->proxies.clear();
}

TEST(LandscapeRoadwayProxies, ProxyDecksOfAShip) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 10.0f);
  // The hull's deck lies 2 m over its origin; a platform proxy's deck 4 m over it at x 3..7;
  // the platform's own proxy, a ramp turned so that it rises 0.1 per metre of z, 7.1 m over the
  // hull at (5, 0).
  Ref<LODShape> hull = ModelOf("ship.t3d", {{RoadwayQuad(-10, 10, -3, 3, 2), Resolution::kRoadway}});
  Ref<LODShape> platform = ModelOf("platform.t3d", {{RoadwayQuad(-2, 2, -2, 2, 0), Resolution::kRoadway}});
  Ref<LODShape> ramp = ModelOf("nest.t3d", {{RoadwayRamp(-1, 1, -1, 1, 0, 0.2f), Resolution::kRoadway}});
  Ref<ProxyListType> nestType = new ProxyListType("nest");
  Ref<Entity> nest = PlacedEntity(nestType, ramp,
                                  Matrix4P(Matrix3(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0)),
                                           Vector3(0, 3, 0)));
  Ref<ProxyListType> platformType = new ProxyListType("platform");
  platformType->proxies = {{nest.GetRef(), -1}};
  Matrix4P onHull = M4Identity;
  onHull.SetPosition(Vector3(5, 4, 0));
  Ref<Entity> deck = PlacedEntity(platformType, platform, onHull);
  Ref<ProxyListType> shipType = new ProxyListType("ship");
  shipType->proxies = {{deck.GetRef(), 0}};
  Matrix4P afloat = M4Identity;
  afloat.SetPosition(Vector3(50, 1, 50));
  Ref<Entity> ship = PlacedEntity(shipType, hull, afloat);
  struct Case {
    const char* what;
    Vector3 point, upper;
    float height, dZ;
  };
  const Case cases[] = {
      {"the hull's own deck", {-5, 1.5f, 0}, {-5, 3, 0}, 0.5f, 0},
      {"the platform over the hull", {3.5f, 1.5f, 0}, {3.5f, 5, 0}, 2.5f, 0},
      {"the ramp on the platform", {5, 3.5f, 0}, {5, 8, 0}, 3.6f, 0.1f},
      {"a window under the ramp", {5, 3.5f, 0}, {5, 5, 0}, 0.5f, 0},
      {"beside every deck", {5, 1.5f, 5}, {5, 9, 5}, -100, 7},
  };
  for (const Case& c : cases) {
    float dX = 7, dZ = 7;
    EXPECT_NEAR(land.EntityRoadwayHeight(ship, c.point, c.upper, &dX, &dZ, nullptr), c.height, 1e-4f) << c.what;
    EXPECT_NEAR(dZ, c.dZ, 1e-4f) << c.what;
  }
  // The platform's section hidden: only the hull's deck is left, below the point.
  Shape* level = hull->GetLevelLocked(hull->FindRoadwayLevel());
  level->Sections()[0].special |= drawflags::kSectionHidden;
  EXPECT_EQ(land.EntityRoadwayHeight(ship, Vector3(5, 3.5f, 0), Vector3(5, 8, 0), nullptr, nullptr, nullptr), -100.0f);
}

}  // namespace
