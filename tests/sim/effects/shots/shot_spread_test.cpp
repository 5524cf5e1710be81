// Shotgun loads over a stand-in world: flat ground at y = 0 and an optional wall across the z
// axis whose faces are either solid or of the black texture bullets pass through.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/math/random_generator.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/shots/shot_spread.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "terrain/landscape_hit_effects.hpp"

namespace {

constexpr float kRadToDeg = 180.0f / 3.14159265f;

class PelletWorld : public ShotWorld {
public:
  PelletWorld() : previous_(SetShotWorld(this)) {}
  ~PelletWorld() override { SetShotWorld(previous_); }
  RandomGenerator& Random() const override { return random; }
  float GroundDistance(const Vector3& from, const Vector3& d, float) const override {
    return d.y >= 0.0f ? FLT_MAX : from.y / -d.y;
  }
  Vector3 GroundNormal(const Vector3&) const override { return Vector3(0, 1, 0); }
  void ObjectsAlongSegment(AutoArray<CollisionInfo>& out, float, const Vector3& from, const Vector3& to,
                           const Object*, const Object*) const override {
    if (!wall || from.z >= wallZ || to.z <= wallZ) return;
    CollisionInfo rec;
    rec.object = wall;
    rec.t = (wallZ - from.z) / (to.z - from.z);
    rec.position = from + (to - from) * rec.t;
    rec.normal = Vector3(0, 0, -1);
    rec.texture = blackWall ? BlackTexture() : nullptr;
    out.Add(rec);
  }
  // Only compared, never read.
  const Texture* BlackTexture() const override { return reinterpret_cast<const Texture*>(&blackTag_); }
  void DamageCrossed(CrossedDamage&, const CollisionInfo&, Object*, float, const RStringCT&) const override {
    crossed++;
  }
  void ExplosionDamage(Object*, Entity*, Object*, const HitInfo& info, Object* hitObject, int, float, float) const override {
    hits.push_back(info.position);
    hitObjects.push_back(hitObject);
  }
  bool InWater(const Vector3&) const override { return false; }
  void CreateCrater(CraterRequest&) const override {}

  mutable RandomGenerator random{102};
  Ref<Object> wall;
  float wallZ = 2.0f;
  bool blackWall = false;
  mutable int crossed = 0;
  mutable std::vector<Vector3> hits;
  mutable std::vector<Object*> hitObjects;

private:
  ShotWorld* previous_;
  int blackTag_ = 0;
};

class ShotSpreadTest : public ::testing::Test {
protected:
  ShotSpreadTest() {
    ammo_ = new AmmoType("Pellets_Test");
    ammo_->hit = 4;
    ammo_->timeToLive = 2;
    ammo_->airFriction = 0;
    ammo_->coefGravity = 0;
    ammo_->typicalSpeedSq = 400.0f * 400.0f;
  }
  Ref<ShotSpread> Load(const MuzzleType* muzzle, const Vector3& at, const Vector3& v) {
    Ref<ShotSpread> load = new ShotSpread(ammo_.GetRef(), nullptr, muzzle, true);
    load->SetPosition(at);
    load->SetSpeed(v);
    return load;
  }
  PelletWorld world_;
  Ref<AmmoType> ammo_;
};

// Without a muzzle the eleven pellets fly along one line; a muzzle's spread opens an inner ring
// of four within a quarter to a half of its angle and an outer ring of six within three
// quarters to the whole of it, round a centre pellet on the line.
TEST_F(ShotSpreadTest, PelletsOpenByTheMuzzlesSpreadAngle) {
  Ref<MuzzleType> muzzle(new MuzzleType("Shotgun_Test"));
  muzzle->fireSpreadAngle = 8.0f;
  const Vector3 v(0, 0, 400);
  for (const MuzzleType* m : {static_cast<const MuzzleType*>(nullptr), static_cast<const MuzzleType*>(muzzle.GetRef())}) {
    Ref<ShotSpread> load = Load(m, Vector3(0, 10, 0), v);
    EXPECT_EQ(load->PelletCount(), 0);
    load->Simulate(0.001f, 0);
    ASSERT_EQ(load->PelletCount(), ShotSpread::kPellets);
    const float spread = m ? 8.0f : 0.0f;
    EXPECT_FLOAT_EQ(load->SpreadAngle(), spread);
    std::vector<float> angles;
    for (int i = 0; i < load->PelletCount(); i++) {
      const Vector3 w = load->Pellet(i).velocity;
      EXPECT_NEAR(w.Size(), 400.0f, 0.01f);
      angles.push_back(std::acos(std::clamp(w.DotProduct(v) / (w.Size() * 400.0f), -1.0f, 1.0f)) * kRadToDeg);
      EXPECT_TRUE(load->Pellet(i).active);
    }
    EXPECT_NEAR(angles[0], 0.0f, 0.05f);
    for (int i = 1; i <= 4; i++) {
      EXPECT_GE(angles[i], 0.25f * spread - 0.05f) << i;
      EXPECT_LE(angles[i], 0.5f * spread + 0.05f) << i;
    }
    for (int i = 5; i <= 10; i++) {
      EXPECT_GE(angles[i], 0.75f * spread - 0.05f) << i;
      EXPECT_LE(angles[i], spread + 0.05f) << i;
    }
  }
}

// Fired at the ground every pellet hits it in the first step; with none left flying the load is
// finished and goes at the next frame start.
TEST_F(ShotSpreadTest, LoadWhosePelletsAllEndedIsDeletedAtTheNextFrameStart) {
  Ref<MuzzleType> muzzle(new MuzzleType("Shotgun_Test"));
  muzzle->fireSpreadAngle = 4.0f;
  Ref<ShotSpread> load = Load(muzzle.GetRef(), Vector3(0, 0.5f, 0), Vector3(0, -400, 1));
  load->Simulate(0.01f, 0);
  EXPECT_EQ(world_.hits.size(), 11u);
  for (int i = 0; i < load->PelletCount(); i++) {
    EXPECT_FALSE(load->Pellet(i).active);
    EXPECT_NEAR(load->Pellet(i).position.y, 0.0f, 1e-4f);
  }
  EXPECT_TRUE(load->IsFinished());
  EXPECT_FALSE(load->IsDeleted());
  load->BeginFrame();
  EXPECT_TRUE(load->IsDeleted());
}

// A solid wall stops each pellet where it meets it, with a hit on the wall; a face of the black
// texture ends the pellets too, but only the damage of crossing it applies.
TEST_F(ShotSpreadTest, PelletsEndAtAWallAndHitOnlyASolidOne) {
  world_.wall = new Entity(nullptr, nullptr);
  for (bool black : {false, true}) {
    world_.blackWall = black;
    world_.hits.clear();
    world_.hitObjects.clear();
    world_.crossed = 0;
    Ref<ShotSpread> load = Load(nullptr, Vector3(0, 10, 0), Vector3(0, 0, 400));
    load->Simulate(0.01f, 0);
    EXPECT_TRUE(load->IsFinished()) << black;
    EXPECT_EQ(world_.hits.size(), black ? 0u : 11u) << black;
    EXPECT_EQ(world_.crossed, black ? 11 : 0) << black;
    for (size_t i = 0; i < world_.hits.size(); i++) {
      EXPECT_NEAR(world_.hits[i].z, 2.0f, 1e-4f);
      EXPECT_EQ(world_.hitObjects[i], world_.wall.GetRef());
      EXPECT_NEAR(load->Pellet(static_cast<int>(i)).position.z, 2.0f, 1e-4f);
    }
  }
}

// Pellets in open air fly on, with gravity, and the load lives until its life runs out.
TEST_F(ShotSpreadTest, PelletsInOpenAirFlyUntilTheLoadsLifeEnds) {
  ammo_->coefGravity = 1.0f;
  Ref<ShotSpread> load = Load(nullptr, Vector3(0, 100, 0), Vector3(0, 0, 100));
  for (int i = 0; i < 19; i++) load->Simulate(0.1f, 0);
  EXPECT_FALSE(load->IsFinished());
  EXPECT_NEAR(load->Pellet(0).position.z, 190.0f, 0.5f);
  EXPECT_LT(load->Pellet(0).position.y, 100.0f - 15.0f);
  // The entity itself keeps the muzzle position and velocity.
  EXPECT_NEAR(load->Position().z, 0.0f, 1e-4f);
  load->Simulate(0.15f, 0);
  EXPECT_TRUE(load->IsFinished());
  EXPECT_TRUE(world_.hits.empty());
}

}  // namespace
