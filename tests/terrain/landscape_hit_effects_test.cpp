// Landscape::HitEffects with a recording stand-in of the effects, sound and AI above the
// landscape: bullets and shells on the ground, in shallow water and on objects, their craters,
// explosions, sounds, debris and alerts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "terrain/landscape_world_link.hpp"
#include "tests/terrain/editable_world_writer.hpp"

namespace {

namespace ew = editable_world;

// Stands in for the world around the landscape: it reports a camera the tests can move, and random
// numbers from a fixed seed, so the crater sizes and lifetimes drawn are the same on each run.
struct TestWorld : LandscapeWorldLink {
  Vector3 camera{100, 2, 100};
  // Mutable because Random() is const in the interface but hands out a generator whose state
  // advances with use.
  mutable RandomGenerator random{12345};
  Vector3 CameraPosition() const override { return camera; }
  RandomGenerator& Random() const override { return random; }
};

// Keeps what the landscape asks for instead of carrying it out. Nothing here resets itself, so a
// test that fires several shots must clear a list or counter before checking it, or expect the
// running total.
struct RecordingHits : LandscapeHitLink {
  struct Explosion {
    std::string effects;
    float intensity;
  };
  std::vector<Explosion> explosions;
  std::vector<CraterRequest> craters;
  std::vector<std::string> sounds;
  std::vector<float> alerts;  // radii
  // Filled together with alerts, so the same index in both vectors describes one alert.
  std::vector<bool> loudAlerts;
  int debris = 0, recentHits = 0;
  int blood = 1;
  // The one object that counts as a soldier. While it is null IsMan is false for every object,
  // since no object has a null address.
  const Object* man = nullptr;
  Vector3 listener{100, 2, 100};

  void CreateExplosion(const RStringCT& effects, EntityAI*, float intensity, const Vector3&) override {
    explosions.push_back({effects.CStr(), intensity});
  }
  void CreateCrater(const CraterRequest& crater) override { craters.push_back(crater); }
  // Does no distance check of its own, so a sound missing from the list means the landscape never
  // asked for it.
  void PlayHitSound(const HitSoundEntry& sound, const Vector3&, float) override { sounds.push_back(sound.name.CStr()); }
  void AddRecentHit(const Vector3&, const HitAmmo*) override { recentHits++; }
  void SpawnDebris(const Vector3&, const Vector3&, float, float, bool) override { debris++; }
  void AlertNearbyEnemies(int, EntityAI*, const Vector3&, float radius, bool loud, bool) override {
    alerts.push_back(radius);
    loudAlerts.push_back(loud);
  }
  // Only tests the pointer and never reads through it, which lets the tests pass a made-up shooter
  // address.
  bool ShooterHasCentre(EntityAI* shooter) const override { return shooter != nullptr; }
  Vector3 ListenerPosition() const override { return listener; }
  int BloodOption() const override { return blood; }
  bool IsMan(const Object& object) const override { return &object == man; }
};

// A plain bullet: no indirect hit, explosive or crater effect is set. Its hitEffects pair gives
// the effect for a hit on a vehicle, and its single sound entry is the one checked by name.
HitAmmo Bullet() {
  HitAmmo a;
  a.hit = 10;
  a.hitSounds[0] = {HitSoundEntry{RStringCT("bullet_ground"), 1, 1, 50, 1}};
  a.hitEffects = {{RStringCT("vehicle"), RStringCT("ImpactMetal")}};
  return a;
}

// An explosive shell whose values feed the expected numbers: indirectHitRange x indirectHit = 8 x
// 100 = 800 enters the crater size, and adding hit = 300 gives 1100, halved to an alert radius of
// 550 m.
HitAmmo Shell() {
  HitAmmo a;
  a.hit = 300;
  a.indirectHit = 100;
  a.indirectHitRange = 8;
  a.explosive = 1;
  a.visibleFire = 20;
  a.explosionEffects = "ShellExplosion";
  a.craterEffects = "ShellCrater";
  return a;
}

// Googletest builds a new fixture for each test, so every test starts with a freshly loaded world,
// empty records and the generator back at its seed.
class HitEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ew::World w;
    w.heights.assign(16 * 16, 2.0f);
    // Heights are stored row by row, index z * 16 + x. This sinks columns 0 to 3 of the last two
    // rows to -0.1 m; with vertices 25 m apart, the water hit at (40, 370) lies between columns 1
    // and 2 and rows 14 and 15.
    for (int x = 0; x < 4; x++) w.heights[size_t(15 * 16 + x)] = w.heights[size_t(14 * 16 + x)] = -0.1f;
    w.materials.assign(8 * 8, 0);
    w.names = {""};
    w.objects = {ew::ObjectAt(1, "data3d\\truck.t3d", 120, 2, 100)};
    const ew::Bytes bytes = ew::Write(w);
    const auto path = dir_.WriteFile("range.wvk", std::string(bytes.begin(), bytes.end()));
    land_ = std::make_unique<Landscape>(nullptr, nullptr);
    ASSERT_EQ(land_->LoadWorld(path.string().c_str(), ParamEntryPtr()), 0);
    land_->SetWorldLink(&world_);
    SetLandscapeHitLink(&hits_);
    // The object at (120, 100) falls in land cell (2, 2) with cells of 50 m. The raw pointer is
    // usable only while land_ keeps the object.
    target_ = land_->GetObjectCell(2, 2)->Objects()[0].GetRef();
  }
  void TearDown() override {
    // The hit link is set through a free function, not on the landscape, so it would outlive the
    // fixture and point at a destroyed hits_ if it were not reset here.
    SetLandscapeHitLink(nullptr);
    land_->SetWorldLink(nullptr);
  }
  // Any address stands for the shooter: the landscape only hands it on.
  EntityAI* Shooter() { return reinterpret_cast<EntityAI*>(&shooterToken_); }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  TestWorld world_;
  RecordingHits hits_;
  std::unique_ptr<Landscape> land_;
  Object* target_ = nullptr;
  int shooterToken_ = 0;
};

TEST_F(HitEffectsTest, BulletOnTheGroundLeavesASmallCraterAndItsSound) {
  const HitAmmo ammo = Bullet();
  // Read before the shot, because the crater is expected to take the next object id.
  const int before = land_->GetLastObjectId();
  land_->HitEffects(Shooter(), nullptr, HitInfo(&ammo, Vector3(110, 2, 110), {}, Vector3(0, 1, 0), {}), -1, false, 1, 1);
  EXPECT_TRUE(hits_.explosions.empty());
  ASSERT_EQ(hits_.craters.size(), 1u);
  const CraterRequest& c = hits_.craters[0];
  EXPECT_FALSE(c.onObject);
  // Bullet() names no crater effect, so this name is a default, and the ammo's vehicle entry plays
  // no part on bare ground.
  EXPECT_EQ(std::string(c.effects.CStr()), "ImpactEffectsSmall");
  EXPECT_LE(c.size, 0.025f);  // half of at most 0.05
  EXPECT_GE(c.lifetime, 10.0f);
  EXPECT_LE(c.lifetime, 30.0f);
  EXPECT_GE(c.effectScale, 0.02f);
  EXPECT_LE(c.effectScale, 0.2f);
  EXPECT_EQ(c.id, before + 1);
  EXPECT_EQ(hits_.sounds, (std::vector<std::string>{"bullet_ground"}));
  EXPECT_EQ(hits_.recentHits, 1);
  ASSERT_EQ(hits_.alerts.size(), 1u);
  EXPECT_FLOAT_EQ(hits_.alerts[0], 5.0f);  // (0 + 10) x 0.5
  // A listener beyond the entry's distance hears nothing.
  hits_.listener = Vector3(500, 2, 500);
  land_->HitEffects(Shooter(), nullptr, HitInfo(&ammo, Vector3(110, 2, 110), {}, Vector3(0, 1, 0), {}), -1, false, 1, 1);
  // Still the one sound of the first shot, as the list was not cleared in between.
  EXPECT_EQ(hits_.sounds.size(), 1u);
}

TEST_F(HitEffectsTest, ShellOnTheGroundExplodesCratersAndThrowsDebrisNearTheCamera) {
  const HitAmmo ammo = Shell();
  land_->HitEffects(Shooter(), nullptr, HitInfo(&ammo, Vector3(110, 2, 110), {}, Vector3(0, 1, 0), {}), -1, false, 1, 1);
  ASSERT_EQ(hits_.explosions.size(), 1u);
  EXPECT_EQ(hits_.explosions[0].effects, "ShellExplosion");
  EXPECT_FLOAT_EQ(hits_.explosions[0].intensity, 1.0f);
  ASSERT_EQ(hits_.craters.size(), 1u);
  EXPECT_EQ(std::string(hits_.craters[0].effects.CStr()), "ShellCrater");
  // k = w x 0.005 = 800 x 0.005, capped at 2: the size lies in [0.8, 1.1] x 2, halved.
  EXPECT_GE(hits_.craters[0].size, 0.8f);
  EXPECT_LE(hits_.craters[0].size, 1.1f);
  EXPECT_FLOAT_EQ(hits_.craters[0].effectScale, 1.0f);
  EXPECT_EQ(hits_.debris, 20);  // round(2 x 10 - 0.5)
  ASSERT_EQ(hits_.alerts.size(), 1u);
  EXPECT_FLOAT_EQ(hits_.alerts[0], 550.0f);  // (8 x 100 + 300) x 0.5, within the view distance of 900 m
  EXPECT_TRUE(hits_.loudAlerts[0]);

  // High above the ground: no crater; 400 m from the camera debris, 600 m none.
  struct Case {
    const char* name;
    Vector3 hit;
    size_t craters;
    int debris;
  };
  // The ground is at 2 m, so the first hit is 16.5 m up. The other two lie straight along z from
  // the camera at z = 100: 500 - 100 = 400 m and 700 - 100 = 600 m. The last row shows that debris
  // stops at a shorter distance than craters do.
  const Case cases[] = {{"16 m above the ground", {110, 18.5f, 110}, 0, 0},
                        {"400 m from the camera", {100, 2, 500}, 1, 20},
                        {"600 m from the camera", {100, 2, 700}, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hits_.craters.clear();
    hits_.debris = 0;
    land_->HitEffects(Shooter(), nullptr, HitInfo(&ammo, c.hit, {}, Vector3(0, 1, 0), {}), -1, false, 1, 1);
    EXPECT_EQ(hits_.craters.size(), c.craters);
    EXPECT_EQ(hits_.debris, c.debris);
  }
}

TEST_F(HitEffectsTest, WaterObjectsAndSoldiersChooseTheirEffects) {
  const HitAmmo ammo = Bullet();
  struct Case {
    const char* name;
    Vector3 hit;
    bool onObject;
    bool man;
    int blood;
    const char* effects;
  };
  // The last three rows hit the same object at the same point, so only the man and blood settings
  // can change the effect. Blood needs both; with the option off, a soldier gets the ammo's
  // vehicle effect.
  const Case cases[] = {
      {"0.1 m of water", {40, -0.1f, 370}, false, false, 1, "ImpactEffectsWater"},
      {"a vehicle", {120, 3, 100}, true, false, 1, "ImpactMetal"},
      {"a soldier, blood on", {120, 3, 100}, true, true, 1, "ImpactEffectsBlood"},
      {"a soldier, blood off", {120, 3, 100}, true, true, 0, "ImpactMetal"},
  };
  // From here the water hit is about 92 m away and the object about 201 m.
  world_.camera = Vector3(100, 2, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hits_.craters.clear();
    hits_.blood = c.blood;
    hits_.man = c.man ? target_ : nullptr;
    land_->HitEffects(Shooter(), c.onObject ? target_ : nullptr, HitInfo(&ammo, c.hit, {}, Vector3(0, 2, 0), {}), -1,
                      false, 1, 1);
    ASSERT_EQ(hits_.craters.size(), 1u);
    EXPECT_EQ(std::string(hits_.craters[0].effects.CStr()), c.effects);
    EXPECT_EQ(hits_.craters[0].onObject, c.onObject);
    if (c.onObject) {
      // The hit relative to the object: (120, 3, 100) less its position (120, 2, 100).
      EXPECT_EQ(hits_.craters[0].modelPosition, Vector3(0, 1, 0));
      // The vector (0, 2, 0) passed in has length 2, so a length of 1 here shows that it was
      // normalized.
      EXPECT_FLOAT_EQ(hits_.craters[0].normal.Size(), 1.0f);
    }
  }
}

TEST_F(HitEffectsTest, ZeroHitValuesAlertWithinThreeMetresAndBeyondTheViewNothingShows) {
  HitAmmo ammo;
  land_->HitEffects(Shooter(), nullptr, HitInfo(&ammo, Vector3(110, 2, 110), {}, {}, {}), -1, false, 1, 1);
  ASSERT_EQ(hits_.alerts.size(), 1u);
  // The usual formula would give (0 + 0) x 0.5 = 0, so the 3 m radius is a floor for ammo without
  // hit values.
  EXPECT_FLOAT_EQ(hits_.alerts[0], 3.0f);
  EXPECT_FALSE(hits_.loudAlerts[0]);
  hits_.craters.clear();
  // Puts the camera 1890 m along z from the hit, well past the 900 m view distance.
  world_.camera = Vector3(100, 2, 2000);
  const HitAmmo shell = Shell();
  land_->HitEffects(Shooter(), nullptr, HitInfo(&shell, Vector3(110, 2, 110), {}, {}, {}), -1, false, 1, 1);
  EXPECT_EQ(hits_.explosions.size(), 1u);  // the explosion and the alert happen anyway
  EXPECT_EQ(hits_.alerts.size(), 2u);
  EXPECT_TRUE(hits_.craters.empty());
  // A total over both shots, so just one of them was recorded as a recent hit.
  EXPECT_EQ(hits_.recentHits, 1);
}

}  // namespace
