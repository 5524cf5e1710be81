// The cover and light caches around a soldier over a source the test sets: terrain cover, the
// objects around him, the light and the clock.

#include "sim/effects/soldier_caches.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/scene.hpp"
#include "render_base/light.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

class TestSource : public SoldierCacheSource {
public:
  void ForObjectsNear(const Vector3&, float, const std::function<void(Object&)>& visit) const override {
    for (const Ref<Object>& o : objects) visit(*o);
  }
  float TerrainCover(const Vector3&) const override { return cover; }
  float LightAt(const Vector3&) const override { return light; }
  Time Now() const override { return Time(nowMs); }

  std::vector<Ref<Object>> objects;
  float cover = 0.0f;
  float light = 0.0f;
  int nowMs = 1000;
};

// An object of the given bounding radius at a position.
Ref<Object> Thing(float radius, const Vector3& at) {
  Ref<Object> o(new Object(new LODShape("thing.p3d", 100.0f, "", radius), 1, ObjectId(-5), true));
  o->SetPosition(at);
  return o;
}

class SoldierCaches : public ::testing::Test {
protected:
  SoldierCaches() : soldier_(Thing(1.0f, Vector3(100.0f, 0.0f, 100.0f))) {}
  float Cover(float distance) { return cache_.Get(*soldier_, soldier_->Position(), distance, source_); }

  TestSource source_;
  Ref<Object> soldier_;
  CoverCache cache_;
};

TEST_F(SoldierCaches, TerrainCoverSetsTheFloorOfNearAndFarAndTheLineBetween) {
  // Open ground: nothing hides him at any distance. The first query always computes (the cache
  // starts at the origin, far from him).
  for (float d : {0.0f, 50.0f, 175.0f, 300.0f, 2000.0f}) EXPECT_FLOAT_EQ(Cover(d), 0.0f) << d;

  CoverCache covered;
  source_.cover = 1.0f;
  EXPECT_FLOAT_EQ(covered.Get(*soldier_, soldier_->Position(), 10.0f, source_), 0.7f);
  EXPECT_FLOAT_EQ(covered.CoverAt(50.0f), 0.7f);    // exactly 50 m: the near value
  EXPECT_FLOAT_EQ(covered.CoverAt(175.0f), 0.8f);   // the mean of near and far
  EXPECT_FLOAT_EQ(covered.CoverAt(300.0f), 0.9f);
  EXPECT_FLOAT_EQ(covered.CoverAt(400.0f), 0.9f);
}

TEST_F(SoldierCaches, ObjectsCoverUpToTheCapAndOnlyOfTheRightKind) {
  // Within 2.5 m an object of the soldier's squared size counts 0.2 near and far; five of them
  // make 1, capped at 0.9.
  for (int i = 0; i < 5; i++) source_.objects.push_back(Thing(1.0f, Vector3(101.0f, 0.0f, 100.0f)));
  EXPECT_FLOAT_EQ(Cover(10.0f), 0.9f);
  EXPECT_FLOAT_EQ(cache_.FarCover(), 0.9f);

  // At 10 m the near share falls to 0.2 x 6.25 / 100; the far share stays whole (within 15 m).
  CoverCache one;
  source_.objects = {Thing(1.0f, Vector3(110.0f, 0.0f, 100.0f))};
  one.Get(*soldier_, soldier_->Position(), 0.0f, source_);
  EXPECT_FLOAT_EQ(one.NearCover(), 0.0125f);
  EXPECT_FLOAT_EQ(one.FarCover(), 0.2f);
  EXPECT_FLOAT_EQ(one.CoverAt(175.0f), (0.0125f + 0.2f) / 2.0f);

  // A larger object counts by r2 / e rather than e / r2.
  source_.objects = {Thing(4.0f, Vector3(101.0f, 0.0f, 100.0f))};
  one.Recompute(*soldier_, soldier_->Position(), source_);
  EXPECT_FLOAT_EQ(one.NearCover(), 0.2f * 1.0f / 4.0f);

  // Roads, temporary objects and effects, objects without the static flag, objects under 0.5 m
  // and the soldier himself give none.
  std::vector<Ref<Object>> none;
  for (ObjectKind kind : {KindRoad, KindTemporary, KindTemporaryEntity}) {
    none.push_back(Thing(1.0f, Vector3(101.0f, 0.0f, 100.0f)));
    none.back()->SetKind(kind);
  }
  none.push_back(Thing(0.4f, Vector3(101.0f, 0.0f, 100.0f)));
  none.push_back(soldier_);
  source_.objects = none;
  one.Recompute(*soldier_, soldier_->Position(), source_);
  EXPECT_FLOAT_EQ(one.NearCover(), 0.0f);
  EXPECT_FLOAT_EQ(one.FarCover(), 0.0f);
}

TEST_F(SoldierCaches, CoverFollowsMovesOver5mOnlyAndLightAlsoEvery5s) {
  source_.cover = 1.0f;
  EXPECT_FLOAT_EQ(Cover(0.0f), 0.7f);
  source_.cover = 0.0f;  // the cover went (a forest burnt down): a soldier standing still keeps it
  source_.nowMs += 60000;
  EXPECT_FLOAT_EQ(Cover(0.0f), 0.7f);
  soldier_->SetPosition(soldier_->Position() + Vector3(5.0f, 0.0f, 0.0f));  // exactly 5 m
  EXPECT_FLOAT_EQ(Cover(0.0f), 0.7f);
  soldier_->SetPosition(soldier_->Position() + Vector3(0.1f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(Cover(0.0f), 0.0f);

  LightLevelCache light;
  const Vector3 p(100.0f, 0.0f, 100.0f);
  source_.light = 3.0f;
  EXPECT_FLOAT_EQ(light.Get(p, source_), 1.0f);  // clamped
  source_.light = 0.25f;
  source_.nowMs += 5000;
  EXPECT_FLOAT_EQ(light.Get(p, source_), 1.0f);  // 5 s are not more than 5 s
  source_.nowMs += 1;
  EXPECT_FLOAT_EQ(light.Get(p, source_), 0.25f);
  source_.light = 0.5f;
  EXPECT_FLOAT_EQ(light.Get(p + Vector3(0.0f, 0.0f, 6.0f), source_), 0.5f);
}

// The default source sums the scene's lights at the point and scales them by the scene's global
// lighting factor.
TEST(SoldierCacheDefaultSource, TheSceneLightsAreScaledByTheGlobalLightingFactor) {
  Scene scene;
  Scene* before = TheScene;
  TheScene = &scene;
  Ref<LightPoint> lamp(new LightPoint(Color(1, 1, 1, 1), Color(0, 0, 0, 1)));
  lamp->SetPosition(Vector3(10.0f, 3.0f, 10.0f));  // straight above the point, within its range
  scene.AddLight(lamp.GetRef());
  const SoldierCacheSource source;
  const Vector3 below(10.0f, 1.0f, 10.0f);
  EXPECT_FLOAT_EQ(source.LightAt(below), 1.0f);
  scene.SetGlobalLightingFactor(0.4f);
  EXPECT_FLOAT_EQ(source.LightAt(below), 0.4f);
  LightLevelCache light;
  EXPECT_FLOAT_EQ(light.Get(below, source), 0.4f);
  TheScene = before;
}

// The installed estimates answer the soldier's own queries, each soldier with his caches.
TEST_F(SoldierCaches, TheSoldiersQueriesReadTheInstalledCaches) {
  SoldierSurroundings* before = SetSoldierSurroundings(nullptr);
  InstallSoldierCaches();
  const SoldierCacheSource* previous = SetSoldierCacheSource(&source_);
  Ref<Man> man(new Man(nullptr));
  man->SetPosition(Vector3(50.0f, 0.0f, 50.0f));
  source_.cover = 0.5f;
  source_.light = 0.3f;
  EXPECT_FLOAT_EQ(man->GetHiddenValue(10.0f), 1.0f - 0.35f);
  EXPECT_FLOAT_EQ(man->GetHiddenValue(400.0f), 1.0f - 0.45f);
  EXPECT_FLOAT_EQ(man->GetLightLevel(), 0.3f);
  SetSoldierCacheSource(previous);
  SetSoldierSurroundings(before);
}

}  // namespace
