// The clutter cache: the clutter distance for the camera, instance placement against an
// independent model of the placement rules, the reserve that a returning camera reuses, the
// regeneration around a new building, creases and bending.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "entity/object.hpp"
#include "tests/terrain/clutter_fixture.hpp"

namespace {

using clutter_test::ClutterWorld;
using clutter_test::ModelCellKey;
using clutter_test::ModelMix;
using clutter_test::ModelRandom;
using clutter_test::TestClutterServices;

class ClutterCacheTest : public ClutterWorld {
protected:
  // Every instance of the grid: (type, x, z, scale).
  std::vector<std::tuple<int, float, float, float>> GridInstances() const {
    std::vector<std::tuple<int, float, float, float>> out;
    const GroundClutterCache& cache = land_->GetClutterCache();
    for (int z = 0; z < 8; z++) {
      for (int x = 0; x < 8; x++) {
        const GroundClutterCacheItem* item = cache.GridItem(x, z);
        if (!item) continue;
        for (int t = 0; t < item->typeIndices.Size(); t++) {
          for (const GroundClutterInstance& i : item->instances[t]) {
            // Each instance lies in its own square.
            EXPECT_EQ(static_cast<int>(std::floor(i.position.x / 10.0f)), x);
            EXPECT_EQ(static_cast<int>(std::floor(i.position.z / 10.0f)), z);
            out.emplace_back(item->typeIndices[t], i.position.x, i.position.z, i.scale);
          }
        }
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ClutterCacheTest, DistanceFollowsTheTerrainGridAndTheCamera) {
  MakeWorld();
  struct Case {
    float terrainGrid, speed, height, distance;
  } cases[] = {
      {50.0f, 0.0f, 1.7f, 0.0f},     // no clutter at all
      {12.5f, 0.0f, 1.7f, 40.0f},    // clutterDist
      {3.125f, 0.0f, 1.7f, 80.0f},   // twice clutterDist
      {12.5f, 80.0f, 1.7f, 0.0f},    // flying fast
      {12.5f, 47.5f, 1.7f, 20.0f},   // half way between 20 and 75 m/s
      {12.5f, 0.0f, 49.0f, 0.0f},    // more than 1.2 d above the ground
      {12.5f, 0.0f, 34.0f, 20.0f},   // half way between 0.5 d and 1.2 d
  };
  for (const Case& c : cases) {
    TestClutterServices scene;
    scene.terrainGrid = c.terrainGrid;
    scene.speed = Vector3(c.speed, 0.0f, 0.0f);
    scene.camera.y = c.height;
    EXPECT_NEAR(land_->ClutterDistanceFor(scene.View()), c.distance, 1e-3f)
        << c.terrainGrid << " " << c.speed << " " << c.height;
    land_->PrepareClutter(scene.View());
    EXPECT_EQ(land_->GetClutterCache().ready, c.distance > 0.0f);
  }
}

TEST_F(ClutterCacheTest, InstancesArePlacedOnceWhereThePositionMapPutsThem) {
  MakeWorld();
  TestClutterServices scene;
  land_->PrepareClutter(scene.View());
  ASSERT_TRUE(land_->GetClutterCache().ready);
  // The model: for every clutter cell of every land square the cell's point from the map (seed
  // 1, cumulative 0.6 tuft, 0.9 stone), placed in the square that contains it.
  const AutoArray<ClutterType>& types = land_->GetClutterTypes();
  std::vector<std::tuple<int, float, float, float>> expected;
  for (int jz = 0; jz < 4; jz++) {
    for (int jx = 0; jx < 4; jx++) {
      for (int cz = 0; cz < 10; cz++) {
        for (int cx = 0; cx < 10; cx++) {
          const int32_t s = ModelMix(cx, cz, 1);
          const float p = ModelRandom(s);
          const int type = p <= 0.6f ? 0 : (p <= 0.9f ? 1 : -1);
          if (type < 0) continue;
          const float localX = (static_cast<float>(cx) + ModelRandom(s + 1)) * 2.0f;
          const float localZ = (static_cast<float>(cz) + ModelRandom(s + 2)) * 2.0f;
          const int kx = static_cast<int>(std::floor(localX / 10.0f)), kz = static_cast<int>(std::floor(localZ / 10.0f));
          const int k = jx * 2 + kx, m = jz * 2 + kz;
          const float x = static_cast<float>(k) * 10.0f + (localX - static_cast<float>(kx) * 10.0f);
          const float z = static_cast<float>(m) * 10.0f + (localZ - static_cast<float>(kz) * 10.0f);
          const int key = ModelCellKey(cx, cz);
          const float scale = types[type].scaleMin + ModelRandom(key + 4) * (types[type].scaleMax - types[type].scaleMin);
          expected.emplace_back(type, x, z, scale);
        }
      }
    }
  }
  std::sort(expected.begin(), expected.end());
  const auto actual = GridInstances();
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual, expected);
  // Both types are present, in the order of the type table.
  ASSERT_EQ(land_->GetClutterCache().presentTypes.Size(), 2);
  EXPECT_EQ(land_->GetClutterCache().presentTypes[0], 0);
  EXPECT_EQ(land_->GetClutterCache().presentTypes[1], 1);
}

TEST_F(ClutterCacheTest, RockAndRoadsCarryNoClutter) {
  // The mask chooses rock everywhere: no instance.
  MakeWorld(nullptr, 0);
  TestClutterServices scene;
  land_->PrepareClutter(scene.View());
  EXPECT_TRUE(GridInstances().empty());
}

TEST_F(ClutterCacheTest, ACameraThatComesBackReusesTheReserve) {
  MakeWorld();
  TestClutterServices scene;
  scene.terrainGrid = 48.0f;  // d = 40 x sqrt(12.5 / 48), about 20.4 m
  scene.camera = Vector3(10.0f, 1.7f, 10.0f);
  land_->PrepareClutter(scene.View());
  GroundClutterCache& cache = land_->GetClutterCache();
  ASSERT_TRUE(cache.ready);
  EXPECT_EQ(cache.gridW, 4);  // land squares 0 and 1
  const int first = cache.GeneratedCount();
  EXPECT_EQ(first, 16);
  const auto around = GridInstances();
  scene.camera = Vector3(70.0f, 1.7f, 70.0f);
  land_->PrepareClutter(scene.View());
  EXPECT_EQ(cache.GeneratedCount(), 32);
  EXPECT_EQ(cache.ReserveCount(), 16);
  scene.camera = Vector3(10.0f, 1.7f, 10.0f);
  land_->PrepareClutter(scene.View());
  EXPECT_EQ(cache.GeneratedCount(), 32);  // nothing generated again
  EXPECT_EQ(GridInstances(), around);
}

// A new world of the same size starts without the last one's instances: the next frame builds
// them again instead of finding its rectangle already filled.
TEST_F(ClutterCacheTest, ANewWorldDropsTheLastWorldsInstances) {
  MakeWorld();
  TestClutterServices scene;
  land_->PrepareClutter(scene.View());
  GroundClutterCache& cache = land_->GetClutterCache();
  ASSERT_TRUE(cache.ready);
  const int generated = cache.GeneratedCount();
  ASSERT_GT(generated, 0);
  ASSERT_FALSE(GridInstances().empty());
  ASSERT_TRUE(land_->Init(4, 4, 8, 8, 20.0f));
  EXPECT_TRUE(GridInstances().empty());
  EXPECT_EQ(cache.ReserveCount(), 0);
  EXPECT_EQ(land_->GetLayerMaskCache().ItemCount(), 0);
  land_->ResetAfterInit();
  land_->PrepareClutter(scene.View());
  EXPECT_EQ(cache.GeneratedCount(), 2 * generated);
}

TEST_F(ClutterCacheTest, ABuildingRegeneratesTheClutterWithinItsRadius) {
  MakeWorld();
  TestClutterServices scene;
  land_->PrepareClutter(scene.View());
  GroundClutterCache& cache = land_->GetClutterCache();
  const int before = cache.GeneratedCount();
  Ref<LODShape> house = new LODShape;
  house->SetBoundingSphere(6.0f);
  Ref<Object> object = new Object(house.GetRef(), 1, ObjectId(), true);
  Matrix4P t = M4Identity;
  t.SetPosition(Vector3(15.0f, 0.0f, 15.0f));
  object->SetTransform(t);
  land_->InvalidateClutterAround(*object);
  land_->PrepareClutter(scene.View());
  // Squares 0..2 x 0..2 reach into the 6 m around (15, 15); the others return from the reserve.
  EXPECT_EQ(cache.GeneratedCount() - before, 9);
  EXPECT_TRUE(cache.ready);
}

TEST_F(ClutterCacheTest, InstancesKeepTheirRadiusFromASharpRidge) {
  MakeWorld();
  // A ridge along x = 20 m (vertex column 2), 45 degrees down on both sides.
  for (int z = 0; z < 8; z++)
    for (int x = 0; x < 8; x++) land_->SetHeight(x, z, 20.0f - 10.0f * std::fabs(static_cast<float>(x - 2)));
  TestClutterServices scene;
  scene.camera.y = 25.0f;
  land_->PrepareClutter(scene.View());
  int near = 0;
  const GroundClutterCache& cache = land_->GetClutterCache();
  for (int z = 0; z < 8; z++) {
    for (int x = 1; x <= 2; x++) {
      const GroundClutterCacheItem* item = cache.GridItem(x, z);
      ASSERT_NE(item, nullptr);
      for (const auto& list : item->instances) {
        for (const GroundClutterInstance& i : list) {
          EXPECT_GE(std::fabs(i.position.x - 20.0f), i.radius - 1e-4f) << i.position.x;
          near += std::fabs(i.position.x - 20.0f) < 0.5f;
          // On the slope: the height follows the terrain.
          EXPECT_NEAR(i.position.y, 20.0f - std::fabs(i.position.x - 20.0f), 1e-3f);
        }
      }
    }
  }
  EXPECT_GT(near, 0);  // some were moved right up to their radius
}

TEST_F(ClutterCacheTest, EntitiesBendTallInstancesAround) {
  MakeWorld();
  TestClutterServices scene;
  scene.benders.Add(nullptr);
  scene.bendCentre = Vector3(40.0f, 0.0f, 40.0f);
  scene.bendRadius = 3.0f;
  scene.push = Vector3(1.0f, 0.0f, 0.0f);
  land_->PrepareClutter(scene.View());
  int bent = 0, still = 0;
  const GroundClutterCache& cache = land_->GetClutterCache();
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) {
      const GroundClutterCacheItem* item = cache.GridItem(x, z);
      if (!item) continue;
      for (int t = 0; t < item->typeIndices.Size(); t++) {
        for (const GroundClutterInstance& i : item->instances[t]) {
          const float dx = i.position.x - 40.0f, dz = i.position.z - 40.0f;
          const bool within = dx * dx + i.position.y * i.position.y + dz * dz <= 9.0f;
          // Tufts (bend from scale 0.2) within 3 m bend; stones never do.
          if (within && item->typeIndices[t] == 0) {
            EXPECT_EQ(i.bendX, 1.0f);
            EXPECT_EQ(i.bendTime, scene.time);
            bent++;
          } else {
            EXPECT_EQ(i.bendX, 0.0f);
            EXPECT_EQ(i.bendTime, static_cast<int32_t>(0x80000001u));
            still++;
          }
        }
      }
    }
  }
  EXPECT_GT(bent, 0);
  EXPECT_GT(still, 0);
}

TEST_F(ClutterCacheTest, ReadinessWaitsForTheLayerMasks) {
  MakeWorld();
  TestClutterServices scene;
  land_->ClearClutterCaches();
  mask_->SetKeptUnloaded(true);
  EXPECT_FALSE(land_->IsClutterReady(scene.View(), Vector3(40.0f, 0.0f, 40.0f), 30.0f));
  scene.terrainGrid = 50.0f;  // no clutter: ready
  EXPECT_TRUE(land_->IsClutterReady(scene.View(), Vector3(40.0f, 0.0f, 40.0f), 30.0f));
  scene.terrainGrid = 12.5f;
  mask_->SetKeptUnloaded(false);
  EXPECT_TRUE(land_->IsClutterReady(scene.View(), Vector3(40.0f, 0.0f, 40.0f), 30.0f));
  EXPECT_EQ(land_->GetClutterCache().presentTypes.Size(), 2);
  // The landscape's noise texture is its readiness texture: until it is wholly loaded the
  // clutter is not ready, though the masks and the models are.
  Texture* noise = land_->GetNoiseTexture();
  ASSERT_NE(noise, nullptr);
  noise->SetKeptUnloaded(true);
  EXPECT_FALSE(land_->IsClutterReady(scene.View(), Vector3(40.0f, 0.0f, 40.0f), 30.0f));
  noise->SetKeptUnloaded(false);
  EXPECT_TRUE(land_->IsClutterReady(scene.View(), Vector3(40.0f, 0.0f, 40.0f), 30.0f));
}

TEST(ClutterInstancePush, PushesReplaceShorterBends) {
  struct Case {
    float bendX, pushX, strength;
    float bendAfter;
    bool stamped;
  } cases[] = {
      {1.0f, 1.0f, 0.0f, 1.0f, true},            // as long as the bend: only the time
      {0.0f, 4.0f, 0.0f, 3.0f, true},            // 16 >= 9: scaled to length 3 (approximately)
      {0.0f, std::sqrt(8.99f), 0.0f, std::sqrt(8.99f), true},  // taken as it is
      {2.0f, 1.0f, 1.0f, 2.0f, true},            // weaker, in contact: the time only
      {2.0f, 1.0f, 0.5f, 2.0f, false},           // weaker, no contact: nothing
      {2.995f, 3.0f, 0.0f, 2.995f, true},        // nearly full bends stay
  };
  for (const Case& c : cases) {
    GroundClutterInstance i;
    i.bendX = c.bendX;
    i.bendTime = 5;
    i.ApplyPush(c.pushX, 0.0f, c.strength, 100);
    EXPECT_NEAR(i.bendX, c.bendAfter, 1e-2f) << c.bendX << " " << c.pushX;
    EXPECT_EQ(i.bendTime, c.stamped ? 100 : 5) << c.bendX << " " << c.pushX;
  }
}

TEST(ClutterInstancePush, RandomBytesComeFromTheSeed) {
  GroundClutterInstance i;
  i.InitColor(1234);
  EXPECT_EQ(i.seed, 1234);
  for (int k = 0; k < 4; k++) EXPECT_EQ(i.random[k], std::lrint(ModelRandom(1234 + 5 + k) * 255.0f)) << k;
}

}  // namespace
