// Smoke grenades and marker shells over flat ground at y = 0; the stand-in world keeps the
// marker targets it was asked for.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/math/random_generator.hpp"
#include "render_base/light.hpp"
#include "sim/armed/reflector_lights.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "sim/effects/shots/special_shells.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

class ShellWorld : public ShotWorld {
public:
  ShellWorld() : previous_(SetShotWorld(this)) {}
  ~ShellWorld() override { SetShotWorld(previous_); }
  RandomGenerator& Random() const override { return random; }
  float GroundDistance(const Vector3& from, const Vector3& d, float) const override {
    return d.y >= 0.0f ? FLT_MAX : from.y / -d.y;
  }
  Vector3 GroundNormal(const Vector3&) const override { return Vector3(0, 1, 0); }
  void ObjectsAlongSegment(AutoArray<CollisionInfo>&, float, const Vector3&, const Vector3&, const Object*,
                           const Object*) const override {}
  void ExplosionDamage(Object*, Entity*, Object*, const HitInfo&, Object*, int, float, float) const override {}
  bool InWater(const Vector3&) const override { return false; }
  void CreateCrater(CraterRequest&) const override {}
  Ref<Object> CreateMarkerTarget(const char* className, const Vector3& at) const override {
    names.push_back(className);
    Ref<Entity> target = new Entity(nullptr, nullptr);
    target->SetPosition(at);
    targets.push_back(target);
    return Ref<Object>(target.GetRef());
  }
  mutable RandomGenerator random{104};
  mutable std::vector<std::string> names;
  mutable std::vector<Ref<Entity>> targets;

private:
  ShotWorld* previous_;
};

class SpecialShellTest : public ::testing::Test {
protected:
  SpecialShellTest() : saved_(now) {
    now = Time(50000);
    ammo_ = new AmmoType("G_Test");
    ammo_->timeToLive = 60;
    ammo_->airFriction = 0;
    ammo_->coefGravity = 1;
  }
  ~SpecialShellTest() override { now = saved_; }
  template <class S>
  Ref<S> Launch(const Vector3& at, const Vector3& v) {
    Ref<S> s = new S(ammo_.GetRef(), nullptr);
    s->SetPosition(at);
    s->SetSpeed(v);
    return s;
  }
  ShellWorld world_;
  Ref<AmmoType> ammo_;

private:
  Time saved_;
};

// A grenade without a timer smokes from its first impact on, stays unfinished where it
// stopped, and never smokes while it touches nothing; with a timer it smokes in the air.
TEST_F(SpecialShellTest, SmokeGrenadeSmokesFromItsFirstHit) {
  Ref<SmokeShell> flying = Launch<SmokeShell>(Vector3(0, 1000, 0), Vector3(0, 0, 20));
  for (int i = 0; i < 50; i++) flying->Simulate(0.1f, 0);
  EXPECT_FALSE(flying->IsSmoking());

  Ref<SmokeShell> dropped = Launch<SmokeShell>(Vector3(0, 0.5f, 0), Vector3(0, -10, 0));
  dropped->Simulate(0.1f, 0);
  EXPECT_TRUE(dropped->IsSmoking());
  EXPECT_FALSE(dropped->IsFinished());

  ammo_->explosionTime = 1.0f;
  Ref<SmokeShell> timed = Launch<SmokeShell>(Vector3(0, 1000, 0), Vector3(0, 0, 20));
  for (int i = 0; i < 9; i++) timed->Simulate(0.1f, 0);
  EXPECT_FALSE(timed->IsSmoking());
  timed->Simulate(0.2f, 0);
  EXPECT_TRUE(timed->IsSmoking());
}

// The marker's class follows the shooter's side; without a shooter, or of sides 2 and 3, it is
// the civilian one.
TEST_F(SpecialShellTest, MarkerShellPicksTheTargetOfItsShootersSide) {
  const struct {
    int side;  // -1: no shooter
    const char* name;
  } cases[] = {{0, "NVG_TargetE"}, {1, "NVG_TargetW"}, {2, "NVG_TargetC"}, {3, "NVG_TargetC"}, {-1, "NVG_TargetC"}};
  for (const auto& c : cases) {
    Ref<Entity> shooter = new Entity(nullptr, nullptr);
    shooter->SetTargetSide(c.side);
    Ref<MarkerLightShell> shell = Launch<MarkerLightShell>(Vector3(0, 0.5f, 0), Vector3(0, -10, 0));
    if (c.side >= 0) shell->SetParent(shooter.GetRef());
    EXPECT_STREQ(shell->TargetClassName(), c.name);
  }
}

// The first impact makes the target and ends the shell. A shell that hits nothing makes it 5 s
// after launch and flies on; a later impact then makes no second target and does not end it;
// the shell goes 10 s after the target was made. A remote copy makes none.
TEST_F(SpecialShellTest, MarkerShellMakesOneTargetAndGoesTenSecondsLater) {
  Ref<MarkerLightShell> hit = Launch<MarkerLightShell>(Vector3(0, 0.5f, 0), Vector3(0, -10, 0));
  hit->Simulate(0.1f, 0);
  ASSERT_EQ(world_.names.size(), 1u);
  EXPECT_EQ(hit->MarkerTarget(), world_.targets[0].GetRef());
  EXPECT_TRUE(hit->IsFinished());

  world_.names.clear();
  Ref<MarkerLightShell> high = Launch<MarkerLightShell>(Vector3(0, 5000, 0), Vector3(0, 0, 10));
  now += 4.9f;
  high->Simulate(0.1f, 0);
  EXPECT_TRUE(world_.names.empty());
  now += 0.2f;
  high->Simulate(0.1f, 0);
  ASSERT_EQ(world_.names.size(), 1u);
  // The target is carried to the moving shell at the start of each of its steps.
  const Vector3 before = high->Position();
  high->Simulate(0.1f, 0);
  EXPECT_EQ(world_.targets.back()->Position(), before);
  EXPECT_NE(high->Position(), before);
  high->SetPosition(Vector3(0, 0.5f, 0));
  high->SetSpeed(Vector3(0, -10, 0));
  high->Simulate(0.1f, 0);
  EXPECT_EQ(world_.names.size(), 1u);
  EXPECT_FALSE(high->IsFinished());
  now += 9.5f;
  high->Simulate(0.1f, 0);
  EXPECT_FALSE(high->IsDeleted());
  now += 0.6f;
  high->Simulate(0.1f, 0);
  EXPECT_TRUE(high->IsDeleted());

  world_.names.clear();
  Ref<MarkerLightShell> remote = Launch<MarkerLightShell>(Vector3(0, 0.5f, 0), Vector3(0, -10, 0));
  remote->SetLocal(false);
  remote->Simulate(0.1f, 0);
  now += 6.0f;
  remote->Simulate(0.1f, 0);
  EXPECT_TRUE(world_.names.empty());
}

// A flare lights two seconds after launch, then sinks with the stronger friction and flickers
// between 60 % and 100 % of its colour; one that lives under two seconds never lights.
TEST_F(SpecialShellTest, FlareLightsTwoSecondsAfterLaunch) {
  ammo_->coefGravity = 0;
  ammo_->timeToLive = 30;
  Ref<Flare> flare = Launch<Flare>(Vector3(0, 500, 0), Vector3(0, 0, 10));
  for (int i = 0; i < 19; i++) flare->Simulate(0.1f, 0);
  EXPECT_FALSE(flare->IsLit());
  flare->Simulate(0.11f, 0);
  ASSERT_TRUE(flare->IsLit());
  EXPECT_FLOAT_EQ(flare->AirFriction(), Flare::kBurningFriction);
  for (int i = 0; i < 20; i++) {
    flare->Simulate(0.1f, 0);
    const float f = flare->CurrentLightColor().r / flare->LightColor().r;
    EXPECT_GE(f, 0.6f - 1e-5f);
    EXPECT_LE(f, 1.0f + 1e-5f);
  }

  ammo_->timeToLive = 1.9f;
  Ref<Flare> brief = Launch<Flare>(Vector3(0, 500, 0), Vector3(0, 0, 10));
  for (int i = 0; i < 30; i++) brief->Simulate(0.1f, 0);
  EXPECT_FALSE(brief->IsLit());
}

// Records the point flares the lights draw.
class PointFlares : public LightDrawServices {
public:
  PointFlares() : previous_(SetLightDrawServices(this)) {}
  ~PointFlares() override { SetLightDrawServices(previous_); }
  float LightVisibility() const override { return visibility; }
  Vector3 CameraPosition() const override { return Vector3(); }
  Ref<RefCount> CreateGlowObject() override { return Ref<RefCount>(); }
  void QueueGlow(RefCount*, const Matrix4P&, const Color&, float) override {}
  void DrawFlareSprite(RefCount*, const Color&, const Matrix4P&, float) override {}
  void DrawReflectorFlare(RefCount*, const Vector3&, const Vector3&, const Color&, const Vector3&) override {}
  void DrawPointFlare(const Vector3& position, float size, const Color& color) override {
    sizes.push_back(size);
    reds.push_back(color.r);
  }
  float visibility = 1.0f;
  std::vector<float> sizes, reds;

private:
  LightDrawServices* previous_;
};

// The lit flare's light takes the type's brightness and "size"; the size is the flare drawn at
// the light at night, none by day; a light without a size draws no flare.
TEST_F(SpecialShellTest, TheFlaresLightShowsAFlareOfItsSize) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class F { timeToLive = 30; lightColor[] = {1, 0.5, 0.25, 1};"
                                         " brightness = 4; size = 2.5; };"),
            0);
  Ref<AmmoType> type = new AmmoType(file.FindEntry("F"));
  type->timeToLive = 30;
  type->coefGravity = 0;
  type->airFriction = 0;
  Ref<Flare> flare = new Flare(type.GetRef(), nullptr);
  flare->SetPosition(Vector3(0, 500, 0));
  for (int i = 0; i < 21; i++) flare->Simulate(0.1f, 0);
  ASSERT_NE(flare->Light(), nullptr);
  EXPECT_FLOAT_EQ(flare->Light()->GetSize(), 2.5f);
  EXPECT_FLOAT_EQ(flare->Light()->GetRange(), 4.0f * 50.0f);

  PointFlares flares;
  const_cast<LightPointOnVehicle*>(flare->Light())->DrawFlare(63, 0);
  ASSERT_EQ(flares.sizes.size(), 1u);
  EXPECT_FLOAT_EQ(flares.sizes[0], 2.5f);
  EXPECT_GE(flares.reds[0], 0.6f - 1e-5f) << "the flare's flickering colour";
  flares.visibility = 0.0f;
  const_cast<LightPointOnVehicle*>(flare->Light())->DrawFlare(63, 0);
  EXPECT_EQ(flares.sizes.size(), 1u) << "no flare by day";
  LightPointOnVehicle plain(Color(1, 1, 1, 1), Color(0, 0, 0, 1), nullptr, Vector3());
  flares.visibility = 1.0f;
  plain.DrawFlare(63, 0);
  EXPECT_EQ(flares.sizes.size(), 1u) << "a light without a size";
}

}  // namespace

namespace {

// A decoy burns for its type's thrust time: with none it answers a negative life after its first
// step while it still falls and smokes, and goes only when its own life ends.
TEST_F(SpecialShellTest, CountermeasureOutlivesItsBurnAndRestsOnTheGround) {
  ammo_->timeToLive = 1.0f;
  ammo_->thrustTime = 0.0f;
  Ref<CounterMessure> decoy = Launch<CounterMessure>(Vector3(0, 1.0f, 0), Vector3(0, -5, 0));
  EXPECT_TRUE(decoy->IsSmoking());
  decoy->Simulate(0.1f, 0);
  EXPECT_LT(decoy->GetTimeToLive(), 0.0f);
  EXPECT_FLOAT_EQ(decoy->GetTimeToLive(), decoy->BurnTime());
  EXPECT_FALSE(decoy->IsDeleted());
  EXPECT_TRUE(decoy->IsSmoking());
  for (int i = 0; i < 5; i++) decoy->Simulate(0.1f, 0);
  EXPECT_FALSE(decoy->IsDeleted());
  EXPECT_TRUE(decoy->IsSmoking());
  for (int i = 0; i < 5; i++) decoy->Simulate(0.1f, 0);
  EXPECT_TRUE(decoy->IsDeleted());

  // Falling onto the ground and resting there, gravity pulling it each step, it stays on the
  // surface rather than sinking through it.
  ammo_->timeToLive = 10.0f;
  ammo_->caliber = 0.01f;
  Ref<CounterMessure> resting = Launch<CounterMessure>(Vector3(0, 0.5f, 0), Vector3(0, -1, 0));
  for (int i = 0; i < 100; i++) {
    resting->Simulate(0.05f, 0);
    ASSERT_GT(resting->Position().y, -0.005f) << "step " << i;
  }
  EXPECT_LT(resting->Position().y, 0.01f);
  EXPECT_FALSE(resting->IsDeleted());

  ammo_->timeToLive = 1.0f;
  ammo_->thrustTime = 3.0f;
  Ref<CounterMessure> burning = Launch<CounterMessure>(Vector3(0, 100, 0), Vector3(0, 0, 10));
  burning->Simulate(0.1f, 0);
  EXPECT_NEAR(burning->GetTimeToLive(), 0.9f, 1e-5f);
}

}  // namespace
