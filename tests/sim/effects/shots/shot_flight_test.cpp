// Shells and bullets in flight over a stand-in world: flat ground at y = 0 and walls across
// the z axis, with the damage, hits and suppression they cause recorded.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "model/lod_shape.hpp"
#include "render/surface_match.hpp"
#include "render_base/surface_info.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

struct Wall {
  float z;  // the plane z = const, faced from -z
  Ref<Object> object;
  Ref<SurfaceInfo> surface;
  float depth = 0.2f;
  int component = -1;
};

struct Damage {
  Object* hitObject;
  float energy, explosionFactor;
  Vector3 position;
};

struct Suppress {
  Vector3 from, to;
};

class TestWorld : public ShotWorld {
public:
  TestWorld() : previous_(SetShotWorld(this)) {}
  ~TestWorld() override { SetShotWorld(previous_); }
  RandomGenerator& Random() const override { return random; }
  float GroundDistance(const Vector3& from, const Vector3& d, float length) const override {
    if (d.y >= 0.0f) return FLT_MAX;
    return from.y / -d.y;
  }
  Vector3 GroundNormal(const Vector3&) const override { return Vector3(0, 1, 0); }
  void ObjectsAlongSegment(AutoArray<CollisionInfo>& out, float, const Vector3& from, const Vector3& to,
                           const Object*, const Object*) const override {
    for (const Wall& w : walls) {
      if (from.z >= w.z || to.z <= w.z) continue;
      const float t = (w.z - from.z) / (to.z - from.z);
      CollisionInfo rec;
      rec.object = w.object;
      rec.surface = w.surface.GetRef();
      rec.t = t;
      rec.position = from + (to - from) * t;
      rec.normal = Vector3(0, 0, -1);
      rec.crossing = Vector3(0, 0, w.depth);
      rec.component = w.component;
      out.Add(rec);
    }
  }
  void DamageCrossed(CrossedDamage& damage, const CollisionInfo& record, Object* owner, float hit,
                     const RStringCT& ammo) const override {
    crossed.push_back(record.object.GetRef());
    if (componentDamage) ShotWorld::DamageCrossed(damage, record, owner, hit, ammo);
  }
  void ExplosionDamage(Object*, Entity*, Object*, const HitInfo& info, Object* hitObject, int, float energy,
                       float explosionFactor) const override {
    damage.push_back({hitObject, energy, explosionFactor, info.position});
  }
  bool InWater(const Vector3&) const override { return false; }
  void CreateCrater(CraterRequest& crater) const override { craters.push_back(crater); }
  void AddSuppressShot(Entity*, float, float, const Vector3& from, const Vector3& to) const override {
    suppress.push_back({from, to});
  }

  // Whether the crossed components are damaged as the landscape's world damages them.
  bool componentDamage = false;
  mutable RandomGenerator random{4242};
  std::vector<Wall> walls;
  mutable std::vector<Object*> crossed;
  mutable std::vector<Damage> damage;
  mutable std::vector<Suppress> suppress;
  mutable std::vector<CraterRequest> craters;

private:
  ShotWorld* previous_;
};

class ShotFlightTest : public ::testing::Test {
protected:
  ShotFlightTest() {
    bullet_ = new AmmoType("B_Test");
    bullet_->hit = 10;
    bullet_->caliber = 1;
    bullet_->deflecting = std::sin(20.0f * 3.14159265f / 180.0f);
    bullet_->typicalSpeedSq = 900.0f * 900.0f;
    bullet_->timeToLive = 10;
    bullet_->airFriction = 0;
    bullet_->coefGravity = 0;
    shell_ = new AmmoType("Sh_Test");
    shell_->hit = 300;
    shell_->indirectHit = 100;
    shell_->indirectHitRange = 8;
    shell_->explosive = 1;
    shell_->caliber = 5;
    shell_->typicalSpeedSq = 800.0f * 800.0f;
    shell_->timeToLive = 10;
    shell_->airFriction = 0;
    shell_->coefGravity = 0;
  }
  // A surface with the penetration resistance R (1,000,000 / "bulletPenetrability").
  Ref<SurfaceInfo> Surface(float resistance) {
    const std::string text = "rough = 0; dust = 0; soundEnviron = \"\"; impact = \"\"; isWater = 0;\n"
                             "bulletPenetrability = " + std::to_string(1000000.0f / resistance) + ";\n";
    const auto path = dir_.WriteFile("s" + std::to_string(files_++) + ".bisurf", text);
    return CreateSurfaceInfo(path.string().c_str());
  }
  // The same with a "thickness" in millimetres.
  Ref<SurfaceInfo> ThickSurface(float resistance, float millimetres) {
    const std::string text = "rough = 0; dust = 0; soundEnviron = \"\"; impact = \"\"; isWater = 0;\n"
                             "bulletPenetrability = " + std::to_string(1000000.0f / resistance) + ";\n" +
                             "thickness = " + std::to_string(millimetres) + ";\n";
    const auto path = dir_.WriteFile("s" + std::to_string(files_++) + ".bisurf", text);
    return CreateSurfaceInfo(path.string().c_str());
  }
  Ref<ShotBullet> Bullet(const Vector3& at, const Vector3& v, bool tracer = false) {
    Ref<ShotBullet> b = new ShotBullet(bullet_.GetRef(), nullptr, tracer, 0.0f);
    b->SetPosition(at);
    b->SetSpeed(v);
    b->SetParent(shooter_);
    return b;
  }
  Ref<ShotShell> Shell(const Vector3& at, const Vector3& v) {
    Ref<ShotShell> s = new ShotShell(shell_.GetRef(), nullptr);
    s->SetPosition(at);
    s->SetSpeed(v);
    s->SetParent(shooter_);
    return s;
  }

  test_support::TempDir dir_;
  int files_ = 0;
  TestWorld world_;
  Ref<AmmoType> bullet_, shell_;
  Ref<AmmoType> shooterType_ = new AmmoType("Shooter");
  Ref<Entity> shooter_ = new Entity(shooterType_.GetRef());
};


TEST_F(ShotFlightTest, RicochetsNeedAGrazingAngleAndSpeed) {
  struct Case {
    const char* what;
    float degrees, speed;
    bool can;
  };
  const Case cases[] = {
      {"head-on", 90.0f, 800.0f, false},
      {"3 degrees", 3.0f, 800.0f, true},
      {"3 degrees at 4.9 m/s", 3.0f, 4.9f, false},
  };
  for (const Case& c : cases) {
    int ricochets = 0;
    for (int seed = 1; seed <= 40; seed++) {
      world_.random.SetSeed(static_cast<uint32_t>(seed));
      world_.damage.clear();
      const float a = c.degrees * 3.14159265f / 180.0f;
      const Vector3 v(0.0f, -std::sin(a) * c.speed, std::cos(a) * c.speed);
      Ref<ShotBullet> b = Bullet(Vector3(0, 0.05f, 0), v);
      b->MoveAndCollide(1.0f, false, false);
      // A ricochet flies on upwards after its impact; anything else stops with its hit.
      const bool ricochet = !b->IsFinished() && b->Speed().y > 0.0f && !world_.damage.empty();
      if (ricochet) ricochets++;
      if (!c.can) {
        EXPECT_TRUE(b->IsFinished()) << c.what << " seed " << seed;
      }
    }
    if (c.can) {
      EXPECT_GT(ricochets, 0) << c.what;
    } else {
      EXPECT_EQ(ricochets, 0) << c.what;
    }
  }
}

// An explosive shell glancing off the ground leaves a small crater with effects and no
// damage, and flies on.
// A ricochet keeps 1 - (c / s)^2 of its speed, but never more than the type's
// "deflectionSlowDown", times a bell-shaped factor of at most 1: with a slow-down of 0.5 a bullet
// glancing off at 800 m/s flies on at no more than 400 m/s, however the surface's jitter falls.
TEST_F(ShotFlightTest, ARicochetKeepsNoMoreThanTheTypesSlowDownOfItsSpeed) {
  bullet_->deflectionSlowDown = 0.5f;
  int ricochets = 0;
  for (int seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    world_.random.SetSeed(static_cast<uint32_t>(seed));
    const float a = 3.0f * 3.14159265f / 180.0f;
    Ref<ShotBullet> b = Bullet(Vector3(0, 0.05f, 0), Vector3(0.0f, -std::sin(a) * 800.0f, std::cos(a) * 800.0f));
    b->MoveAndCollide(0.01f, false, false);
    if (b->IsFinished() || b->Speed().y <= 0.0f) continue;
    ricochets++;
    EXPECT_LE(b->Speed().Size(), 400.0f + 0.01f);
  }
  EXPECT_GT(ricochets, 0);
}

TEST_F(ShotFlightTest, AGlancingShellMarksTheGroundOnly) {
  shell_->deflecting = std::sin(30.0f * 3.14159265f / 180.0f);
  int ricochets = 0;
  for (int seed = 1; seed <= 20; seed++) {
    world_.random.SetSeed(static_cast<uint32_t>(seed));
    world_.craters.clear();
    world_.damage.clear();
    Ref<ShotShell> shell = Shell(Vector3(0, 0.5f, 0), Vector3(0, -20, 400));
    shell->MoveAndCollide(0.1f, false, false);
    if (shell->IsFinished()) continue;
    ricochets++;
    EXPECT_TRUE(world_.damage.empty());
    ASSERT_EQ(world_.craters.size(), 1u);
    EXPECT_EQ(std::string(world_.craters[0].effects.CStr()), "ImpactEffectsSmall");
    EXPECT_LE(world_.craters[0].size, 0.025f);
    EXPECT_GE(world_.craters[0].lifetime, 10.0f);
    EXPECT_GT(shell->Speed().y, 0.0f);
  }
  EXPECT_GT(ricochets, 0);
}

// An explosive shell passing through a wall marks it with the effects its "HitEffects" give the
// wall's surface, or the small impact effects for a surface it does not list; it damages nothing.
TEST_F(ShotFlightTest, AShellThroughAWallMarksItWithTheEffectsOfItsSurface) {
  Ref<SurfaceInfo> listed = Surface(50.0f);
  Ref<SurfaceInfo> unlisted = Surface(50.0f);
  shell_->hitEffects.Add(AmmoType::HitEffect{listed->GetName(), RStringCT("ImpactEffectsConcrete")});
  const struct {
    Ref<SurfaceInfo> surface;
    const char* effects;
  } cases[] = {{listed, "ImpactEffectsConcrete"}, {unlisted, "ImpactEffectsSmall"}};
  for (const auto& c : cases) {
    world_.walls.clear();
    world_.craters.clear();
    world_.damage.clear();
    world_.walls.push_back({20.0f, new Object(), c.surface, 0.2f});
    Ref<ShotShell> shell = Shell(Vector3(0, 1, 0), Vector3(0, 0, 400));
    shell->MoveAndCollide(0.1f, false, false);
    EXPECT_FALSE(shell->IsFinished()) << c.effects;
    EXPECT_GT(shell->Position().z, 20.0f) << c.effects;
    ASSERT_EQ(world_.craters.size(), 1u) << c.effects;
    EXPECT_STREQ(world_.craters[0].effects.CStr(), c.effects);
    EXPECT_TRUE(world_.damage.empty()) << c.effects;
  }
}

// A bullet stopped by a wall releases min(2, speed / typical speed) with factor 0.1; one that
// passes through releases the lost speed with 0.3 at the entry point and flies on. An
// explosive shell is stopped by any surface above resistance 100.
TEST_F(ShotFlightTest, HitsReleaseTheLostSpeed) {
  Ref<Object> wall = new Object();
  world_.walls.push_back({20.0f, wall, Ref<SurfaceInfo>(), 0.2f});
  Ref<ShotBullet> stopped = Bullet(Vector3(0, 1, 0), Vector3(0, 0, 450));
  stopped->MoveAndCollide(0.1f, false, false);
  ASSERT_EQ(world_.damage.size(), 1u);
  EXPECT_EQ(world_.damage[0].hitObject, wall.GetRef());
  EXPECT_NEAR(world_.damage[0].energy, 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(world_.damage[0].explosionFactor, 0.1f);
  EXPECT_TRUE(stopped->IsFinished());
  EXPECT_NEAR(stopped->Position().z, 20.0f, 0.01f);

  // Resistance 500 over 0.2 m with caliber 1 takes 100 m/s.
  world_.damage.clear();
  world_.walls[0].surface = Surface(500.0f);
  Ref<ShotBullet> through = Bullet(Vector3(0, 1, 0), Vector3(0, 0, 450));
  through->MoveAndCollide(0.1f, false, false);
  ASSERT_EQ(world_.damage.size(), 1u);
  EXPECT_NEAR(world_.damage[0].energy, 100.0f / 900.0f, 2e-3f);
  EXPECT_FLOAT_EQ(world_.damage[0].explosionFactor, 0.3f);
  EXPECT_NEAR(world_.damage[0].position.z, 20.0f, 0.01f);
  EXPECT_FALSE(through->IsFinished());
  EXPECT_NEAR(through->Speed().Size(), 350.0f, 0.5f);
  EXPECT_GT(through->Position().z, 20.1f);

  // Resistance 200 stops an explosive shell with its full energy; it explodes stopped.
  world_.damage.clear();
  world_.walls[0].surface = Surface(200.0f);
  Ref<ShotShell> shell = Shell(Vector3(0, 1, 0), Vector3(0, 0, 400));
  shell->MoveAndCollide(0.1f, false, false);
  ASSERT_EQ(world_.damage.size(), 1u);
  EXPECT_NEAR(world_.damage[0].energy, 1.0f, 1e-4f);
  EXPECT_TRUE(shell->IsFinished());
}

// The energy a hit hands on is the lost speed over the typical speed (900 m/s), at most 2.
TEST_F(ShotFlightTest, TheHitEnergyIsTheLostSpeedOverTheTypicalSpeedAtMostTwo) {
  Ref<Object> wall = new Object();
  world_.walls.push_back({20.0f, wall, Ref<SurfaceInfo>(), 0.2f});
  const struct {
    float speed, energy;
  } cases[] = {{450.0f, 0.5f}, {1350.0f, 1.5f}, {1800.0f, 2.0f}, {2700.0f, 2.0f}};
  for (const auto& c : cases) {
    world_.damage.clear();
    Ref<ShotBullet> stopped = Bullet(Vector3(0, 1, 0), Vector3(0, 0, c.speed));
    stopped->MoveAndCollide(0.1f, false, false);
    ASSERT_EQ(world_.damage.size(), 1u) << c.speed;
    EXPECT_NEAR(world_.damage[0].energy, c.energy, 2e-3f) << c.speed;
  }
}

// A hit of a half-explosive shell at 400 m/s (typical speed 800): the lost speed's energy counts
// half, and the explosive half is added and the blast factor is 0.1 only when the shell stops
// (an outgoing speed under 0.001 m/s); flying on, the factor is 0.3.
TEST_F(ShotFlightTest, TheExplosivePartAndTheSmallBlastFactorBelongToAStoppedShell) {
  shell_->explosive = 0.5f;
  const struct {
    float out, energy, factor;
  } cases[] = {
      {0.0f, 0.75f, 0.1f},     // 0.5 x 0.5 + 0.5
      {0.0009f, 0.75f, 0.1f},  // 8.1e-7 squared: still stopped
      {0.005f, 0.25f, 0.3f},   // 2.5e-5 squared: flies on
      {200.0f, 0.125f, 0.3f},  // 200 m/s lost: 0.25 x 0.5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    world_.damage.clear();
    Ref<ShotShell> shell = Shell(Vector3(0, 1, 20), Vector3(0, 0, 400));
    ASSERT_TRUE(shell->OnHit(nullptr, Vector3(0, 1, 20), Vector3(0, 0, -1), Vector3(0, 0, c.out)));
    ASSERT_EQ(world_.damage.size(), 1u);
    EXPECT_NEAR(world_.damage[0].energy, c.energy, 2e-3f);
    EXPECT_FLOAT_EQ(world_.damage[0].explosionFactor, c.factor);
  }
}

// Through a surface with a thickness: a thin face costs its thickness along the flight (capped by
// the depth crossed when the record says so); a thick solid that is not thin barely brakes
// (resistance 0.01).
TEST_F(ShotFlightTest, AThinFaceCostsItsThicknessAndAThickSolidBarelyBrakes) {
  Ref<Object> wall = new Object();
  const Ref<SurfaceInfo> surface = ThickSurface(500.0f, 100.0f);  // 0.1 m
  const struct {
    bool thin, capped;
    float crossing, speed;  // the depth crossed, the speed after (caliber 1: loss = depth x R)
  } cases[] = {
      {true, false, 0.2f, 400.0f},    // 0.1 m x 500
      {true, true, 0.05f, 425.0f},    // the 0.05 m crossed
      {true, true, 0.2f, 400.0f},     // the thickness, less than the crossing
      {false, false, 0.2f, 449.998f}, // 0.2 m x 0.01
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.thin) + std::to_string(c.capped) + " " + std::to_string(c.crossing));
    world_.damage.clear();
    CollisionInfo rec;
    rec.object = wall;
    rec.surface = surface.GetRef();
    rec.position = Vector3(0, 1, 20);
    rec.normal = Vector3(0, 0, -1);
    rec.crossing = Vector3(0, 0, c.crossing);
    rec.thin = c.thin;
    rec.thicknessCapped = c.capped;
    ASSERT_NEAR(rec.Thickness(), 0.1f, 1e-6f);
    Ref<ShotBullet> bullet = Bullet(Vector3(0, 1, 20), Vector3(0, 0, 450));
    ASSERT_TRUE(bullet->Penetrate(rec, rec.normal, rec.position, 0.0f, 0.001f));
    EXPECT_NEAR(bullet->Speed().Size(), c.speed, 0.01f);
  }
}

// A shell passes a surface only while the speed it loses (depth / caliber x resistance) is less
// than its speed: at 250 m/s through resistance 500, 0.5 m would take it all, so 0.6 m holds it
// inside the material and 0.498 m lets it out at 1 m/s.
TEST_F(ShotFlightTest, AShellThatWouldLoseAllItsSpeedStaysInTheMaterial) {
  Ref<Object> wall = new Object();
  const Ref<SurfaceInfo> surface = Surface(500.0f);
  const struct {
    float crossing;
    bool through;
    float speed;  // after
  } cases[] = {{0.6f, false, 250.0f}, {0.498f, true, 1.0f}, {0.25f, true, 125.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crossing);
    CollisionInfo rec;
    rec.object = wall;
    rec.surface = surface.GetRef();
    rec.position = Vector3(0, 1, 20);
    rec.normal = Vector3(0, 0, -1);
    rec.crossing = Vector3(0, 0, c.crossing);
    ASSERT_EQ(rec.Resistance(), 500.0f);
    Ref<ShotBullet> bullet = Bullet(Vector3(0, 1, 20), Vector3(0, 0, 250));
    EXPECT_EQ(bullet->Penetrate(rec, rec.normal, rec.position, 0.0f, 0.001f), c.through);
    EXPECT_NEAR(bullet->Speed().Size(), c.speed, 0.01f);
  }
}

// The component damage of a shell's step reaches what it crosses up to the nearest blocking
// object and nothing behind the ground; a remote shell neither damages nor moves on contact.
TEST_F(ShotFlightTest, CrossedObjectsAndRemoteShells) {
  Ref<Object> near1 = new Object(), near2 = new Object(), behind = new Object();
  world_.walls = {{10.0f, near1, {}, 0.2f}, {10.0f, near2, {}, 0.2f}, {30.0f, behind, {}, 0.2f}};
  // Down 1 m over 40 m: the ground is met at z = 20.
  Ref<ShotShell> shell = Shell(Vector3(0, 1, 0), Vector3(0, -10, 400));
  shell->MoveAndCollide(0.1f, false, false);
  EXPECT_EQ(world_.crossed, (std::vector<Object*>{near1.GetRef(), near2.GetRef()}));
  ASSERT_EQ(world_.damage.size(), 1u);
  EXPECT_EQ(world_.damage[0].hitObject, near1.GetRef());

  world_.crossed.clear();
  world_.damage.clear();
  Ref<ShotShell> remote = Shell(Vector3(0, 1, 0), Vector3(0, -10, 400));
  remote->SetLocal(false);
  remote->MoveAndCollide(0.1f, false, false);
  EXPECT_TRUE(world_.crossed.empty());
  EXPECT_TRUE(world_.damage.empty());
  EXPECT_EQ(remote->Position().z, 0.0f);
}

// An entity whose components are its hit points, recording the damage applied to it.
class ComponentTarget : public Entity {
public:
  struct Applied {
    std::vector<float> hits;
    float total;
    Object* killer;
    std::string ammo;
  };
  ComponentTarget() : Entity(new EntityType("ComponentTarget")) {}
  float DamageHitPoint(DamageAccumulator& damage, int component, float amount) override {
    if (component < 0) return 1.0f;
    damage.ResizeHits(component + 1);
    damage.hits[component] += amount;
    return 1.0f;
  }
  void ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) override {
    applied.push_back({std::vector<float>(damage.hits.Data(), damage.hits.Data() + damage.hits.Size()), damage.total,
                       killer, ammo.CStr()});
  }
  std::vector<Applied> applied;
};

// The components a shell's step crosses are damaged on their hit points with the ammunition's
// "hit": one result per run of records of one object and owner, applied with the shooter and
// the ammunition's name; a plain object has no hit points and takes nothing, and an entity
// crossed where no hit point lies has nothing applied (so the shooter is not its damager).
TEST_F(ShotFlightTest, CrossedComponentsDamageTheirHitPointsOncePerObjectAndOwner) {
  Ref<ComponentTarget> first = new ComponentTarget(), second = new ComponentTarget(), missed = new ComponentTarget();
  Ref<Object> plain = new Object();
  world_.componentDamage = true;
  world_.walls = {{10.0f, first, {}, 0.2f, 0},  {10.0f, first, {}, 0.2f, 2},  {10.0f, plain, {}, 0.2f, 0},
                  {10.0f, second, {}, 0.2f, 1}, {10.0f, missed, {}, 0.2f, -1}, {10.0f, first, {}, 0.2f, 3}};
  Ref<ShotShell> shell = Shell(Vector3(0, 1, 0), Vector3(0, 0, 400));
  shell->MoveAndCollide(0.1f, false, false);
  ASSERT_EQ(world_.crossed.size(), 6u);
  EXPECT_TRUE(missed->applied.empty());
  ASSERT_EQ(first->applied.size(), 2u);
  EXPECT_EQ(first->applied[0].hits, (std::vector<float>{300.0f, 0.0f, 300.0f}));
  EXPECT_EQ(first->applied[1].hits, (std::vector<float>{0.0f, 0.0f, 0.0f, 300.0f}));
  ASSERT_EQ(second->applied.size(), 1u);
  EXPECT_EQ(second->applied[0].hits, (std::vector<float>{0.0f, 300.0f}));
  for (const ComponentTarget::Applied& a : {first->applied[0], first->applied[1], second->applied[0]}) {
    EXPECT_EQ(a.total, 0.0f);
    EXPECT_EQ(a.killer, shooter_.GetRef());
    EXPECT_EQ(a.ammo, "Sh_Test");
  }
  EXPECT_EQ(plain->GetTotalDamage(), 0.0f);
}

// The timer fuse fires "explosionTime" after the start delay; an unarmed grenade meeting the
// ground slowly slides and brakes instead of bouncing, and rests until its timer fires.
TEST_F(ShotFlightTest, TimerFuseAndSlidingGrenade) {
  Ref<AmmoType> grenade = new AmmoType("G_Test");
  grenade->initTime = 1.0f;
  grenade->explosionTime = 3.0f;
  grenade->hit = 20;
  grenade->explosive = 1;
  grenade->caliber = 0.1f;
  grenade->timeToLive = 20;
  grenade->airFriction = 0;
  grenade->coefGravity = 0;
  grenade->deflecting = std::sin(30.0f * 3.14159265f / 180.0f);
  Ref<ShotShell> g = new ShotShell(grenade.GetRef(), nullptr);
  g->SetPosition(Vector3(0, 0.02f, 0));
  g->SetSpeed(Vector3(0, -1.0f, 3.0f));
  int steps = 0;
  bool touched = false;
  while (!g->IsFinished() && steps < 100) {
    const bool waiting = g->IsSilent();
    g->Simulate(0.1f, 0);
    steps++;
    if (steps == 9) {
      EXPECT_EQ(g->Speed().z, 3.0f);  // waiting out its start delay
    }
    if (waiting && !g->IsSilent() && !touched) {
      touched = true;
      // Its first step meets the ground: no speed into it is left, none bounces it back, and it
      // brakes along it.
      EXPECT_NEAR(g->Speed().y, 0.0f, 1e-3f);
      EXPECT_GE(g->Position().y, 0.0f);
      EXPECT_LT(g->Speed().z, 2.8f);
      EXPECT_GT(g->Speed().z, 2.6f);
      EXPECT_FALSE(g->IsArmed());
    }
  }
  EXPECT_TRUE(touched);
  // 1 s start delay + 3 s timer.
  EXPECT_EQ(steps, 40);
  ASSERT_EQ(world_.damage.size(), 1u);
  EXPECT_NEAR(world_.damage[0].energy, 1.0f, 1e-4f);
}

// A hand grenade (ricochets below 10 degrees, gravity and drag, a timer fuse) landing on flat
// ground: steeply, as a lobbed throw comes down, it stops where it lands and waits there for its
// timer; at a grazing angle it can skip off the ground and run on, slowing, before it rests.
// A grenade not yet armed that meets the ground under 2 m/s into it slides: the part into the
// surface goes, and it brakes by (3 + 0.1 x its speed) x k per second along it, k = -100 x the
// cosine between its speed and the surface normal, at most 1.
TEST_F(ShotFlightTest, ASlidingGrenadeBrakesByItsAngleToTheGround) {
  Ref<AmmoType> grenade = new AmmoType("G_Slide");
  grenade->explosionTime = 3.0f;
  grenade->explosive = 1;
  grenade->caliber = 0.1f;
  grenade->timeToLive = 20;
  grenade->airFriction = 0;
  grenade->coefGravity = 0;
  grenade->deflecting = 0.5f;
  const struct {
    float into, along;
    float after;  // the speed along after 0.1 s
  } cases[] = {
      {0.01f, 3.0f, 2.89f},   // k = 1/3: (3 + 0.3) / 3 x 0.1 = 0.11
      {0.005f, 3.0f, 2.945f}, // k = 1/6
      {0.5f, 3.0f, 2.67f},    // k at most 1: 0.33
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.into);
    Ref<ShotShell> g = new ShotShell(grenade.GetRef(), nullptr);
    g->SetPosition(Vector3(0, 0.05f, 0));
    g->SetSpeed(Vector3(0, -c.into, c.along));
    ASSERT_FALSE(g->IsArmed());
    ASSERT_TRUE(g->Deflect(nullptr, Vector3(0, 1, 0), Vector3(0, 0.05f, 0), 0.05f, 0.1f, 1.0f));
    EXPECT_NEAR(g->Speed().y, 0.0f, 1e-6f);
    EXPECT_NEAR(g->Speed().z, c.after, 1e-3f);
  }
}

TEST_F(ShotFlightTest, AGrenadeLandingSteeplyStopsWhereItLandsAndAGrazingOneCanRunOn) {
  Ref<AmmoType> grenade = new AmmoType("G_Hand");
  grenade->explosionTime = 4.0f;
  grenade->hit = 12;
  grenade->explosive = 1;
  grenade->caliber = 0.01f;
  grenade->timeToLive = 6;
  grenade->airFriction = -0.03f;
  grenade->deflecting = std::sin(10.0f * 3.14159265f / 180.0f);
  struct Case {
    const char* what;
    float degrees, speed;  // below the horizon, m/s
    bool runsOn;
  };
  const Case cases[] = {{"steep", 34.0f, 13.5f, false}, {"grazing", 3.0f, 14.0f, true}};
  for (const Case& c : cases) {
    int ranOn = 0;
    for (int seed = 1; seed <= 40; seed++) {
      world_.random.SetSeed(static_cast<uint32_t>(seed));
      const float a = c.degrees * 3.14159265f / 180.0f;
      Ref<ShotShell> g = new ShotShell(grenade.GetRef(), nullptr);
      g->SetPosition(Vector3(0, 0.02f, 0));
      g->SetSpeed(Vector3(0.0f, -std::sin(a) * c.speed, std::cos(a) * c.speed));
      // Where it first meets the ground (it starts 2 cm over it).
      const float landed = 0.02f / std::tan(a);
      for (int step = 0; step < 60; step++) {
        g->Simulate(0.05f, 0);
        ASSERT_FALSE(g->IsFinished()) << c.what << " seed " << seed << ": its timer has not run out";
        ASSERT_GE(g->Position().y, -1e-3f) << c.what << " seed " << seed;
      }
      const float beyond = g->Position().z - landed;
      if (beyond > 1.0f) ranOn++;
      if (!c.runsOn) {
        EXPECT_LT(std::fabs(beyond), 0.05f) << c.what << " seed " << seed;
      }
      EXPECT_LT(g->Speed().Size(), 0.5f) << c.what << " seed " << seed << ": at rest after 3 s";
    }
    if (c.runsOn) {
      EXPECT_GT(ranOn, 0) << c.what;
    } else {
      EXPECT_EQ(ranOn, 0) << c.what;
    }
  }
}

// A bullet registers the first 150 m of its path, the last piece cut at exactly 150 m, and
// nothing after a ricochet.
TEST_F(ShotFlightTest, SuppressionStopsAtOneHundredFiftyMetres) {
  Ref<ShotBullet> b = Bullet(Vector3(0, 100, 0), Vector3(0, 0, 400));
  for (int frame = 0; frame < 10; frame++) {
    b->BeginFrame();
    b->Simulate(0.05f, 0);
    b->EndFrame();
  }
  float registered = 0.0f;
  for (const Suppress& s : world_.suppress) registered += (s.to - s.from).Size();
  EXPECT_NEAR(registered, 150.0f, 1e-3f);
  EXPECT_NEAR(world_.suppress.back().to.z, 150.0f, 1e-3f);
  EXPECT_EQ(b->SuppressLeft(), 0.0f);
  EXPECT_NEAR(b->Position().z, 200.0f, 1e-2f);
}

// The tracer shows only for a non-negative "tracerStartTime", and "tracerEndTime" 4 hides it
// after 4 s +- 5 %.
TEST_F(ShotFlightTest, TracerWindow) {
  Ref<ShotBullet> plain = Bullet(Vector3(0, 100, 0), Vector3(0, 0, 10), true);
  plain->AdvanceTimers(1.0f);
  EXPECT_FALSE(plain->TracerVisible());

  bullet_->tracerStartTime = 0.0f;
  bullet_->tracerEndTime = 4.0f;
  Ref<ShotBullet> tracer = Bullet(Vector3(0, 100, 0), Vector3(0, 0, 10), true);
  float shown = 0.0f;
  for (int i = 0; i < 100 && (shown == 0.0f || tracer->TracerVisible()); i++) {
    tracer->AdvanceTimers(0.05f);
    if (tracer->TracerVisible()) shown += 0.05f;
  }
  EXPECT_GT(shown, 3.7f);
  EXPECT_LT(shown, 4.25f);
  bullet_->tracerEndTime = -1.0f;
  Ref<ShotBullet> endless = Bullet(Vector3(0, 100, 0), Vector3(0, 0, 10), true);
  endless->AdvanceTimers(100.0f);
  EXPECT_TRUE(endless->TracerVisible());
}

// The tracer of a bullet whose first frame covered 10 m is at most 6 m long; a night-vision-only
// tracer shows in thermal view and with night vision, not in plain view.
TEST_F(ShotFlightTest, TracerLengthAndVisionFilter) {
  bullet_->tracerStartTime = 0.0f;
  bullet_->nvgOnly = true;
  Ref<ShotBullet> b = new ShotBullet(bullet_.GetRef(), new LODShape("tracer.p3d", 1.0f), true, 0.0f);
  b->SetPosition(Vector3(0, 100, 0));
  b->SetSpeed(Vector3(0, 0, 400));
  b->BeginFrame();
  b->Simulate(0.025f, 0);
  b->EndFrame();
  TracerView view;
  view.camera = Vector3(5, 100, 0);
  view.thermalVision = true;
  const TracerShape shape = b->Tracer(view);
  ASSERT_TRUE(shape.drawn);
  EXPECT_LE(shape.length, 6.0f + 1e-4f);
  EXPECT_GT(shape.length, 5.9f);
  EXPECT_NEAR(shape.direction.z, 1.0f, 1e-6f);
  EXPECT_NEAR(shape.alpha, std::min(1.0f, 500.0f / (shape.width * shape.width * shape.length)), 1e-6f);
  view.thermalVision = false;
  EXPECT_FALSE(b->Tracer(view).drawn);
  view.nightVision = true;
  EXPECT_TRUE(b->Tracer(view).drawn);
}

// Counts the events queued (without running them).
class CountingServices : public EntityServices {
public:
  CountingServices() : previous_(SetEntityServices(this)) {}
  ~CountingServices() override { SetEntityServices(previous_); }
  void AddPostponedEvent(IPostponedEvent* event) override {
    Ref<IPostponedEvent> hold(event);
    queued++;
  }
  int queued = 0;

private:
  EntityServices* previous_;
};

// A bullet stopping in an armed entity with a "HitPart" handler raises the event, unless its
// creator disabled its hits.
TEST_F(ShotFlightTest, HitPartOfTheEntityHit) {
  CountingServices services;
  Ref<EntityAI> target = new EntityAI(static_cast<EntityType*>(nullptr));
  world_.walls.push_back({20.0f, target.GetRef(), Ref<SurfaceInfo>(), 0.2f});
  Ref<ShotBullet> quiet = Bullet(Vector3(0, 1, 0), Vector3(0, 0, 450));
  quiet->MoveAndCollide(0.1f, false, false);
  EXPECT_EQ(services.queued, 0);  // no handler yet

  target->AddEventHandler(EEHitPart, RStringCT("hit = _this"));
  Ref<ShotBullet> disabled = Bullet(Vector3(0, 1, 0), Vector3(0, 0, 450));
  disabled->SetHitsEnabled(false);
  disabled->MoveAndCollide(0.1f, false, false);
  EXPECT_EQ(services.queued, 0);

  Ref<ShotBullet> hit = Bullet(Vector3(0, 1, 0), Vector3(0, 0, 450));
  hit->MoveAndCollide(0.1f, false, false);
  EXPECT_EQ(services.queued, 1);
}

// The record of a hit component names the selections of the fire geometry that hold it and
// gives its radius; a component the model lacks leaves the record as it was.
TEST_F(ShotFlightTest, HitPartNamesTheSelectionsOfTheComponentHit) {
  using geometry_test::kBase;
  using geometry_test::kTop;
  Ref<LODShape> model = geometry_test::BoxModel("tank_test.t3d", {kBase, kTop});
  Shape* level = model->GetLevelLocked(model->FindGeometryLevel());
  ASSERT_NE(level, nullptr);
  int16_t base[8], top[8];
  for (int16_t i = 0; i < 8; i++) {
    base[i] = i;
    top[i] = static_cast<int16_t>(8 + i);
  }
  level->AddNamedSel(NamedSelection("hull", IndexSelection(base, 8), IndexSelection()));
  level->AddNamedSel(NamedSelection("turret", IndexSelection(top, 8), IndexSelection()));
  Ref<Entity> tank = new Entity(shooterType_.GetRef(), model.GetRef());
  struct Case {
    int component;
    std::vector<std::string> selections;
    float radius;
  };
  const Case cases[] = {
      {0, {"component01", "hull"}, std::sqrt(4.0f + 1.0f + 1.0f)},
      {1, {"component02", "turret"}, std::sqrt(1.0f + 0.25f + 1.0f)},
      {2, {}, 1.0f},
      {-1, {}, 1.0f},
  };
  for (const Case& c : cases) {
    HitPartRecord hit;
    FillHitPartComponent(hit, *tank, c.component);
    std::vector<std::string> names;
    for (int i = 0; i < hit.selections.Size(); i++) names.emplace_back(hit.selections[i].CStr());
    EXPECT_EQ(names, c.selections) << c.component;
    EXPECT_NEAR(hit.radius, c.radius, 1e-4f) << c.component;
  }
}

class SavedShell : public SerializeClass {
public:
  explicit SavedShell(ShotShell& s) : shell(s) {}
  LSError Serialize(ParamArchive& ar) override { return shell.ShotShell::Serialize(ar); }
  ShotShell& shell;
};

// A saved shell keeps its start delay, arming distance and timer; a missing key loads as 0.
TEST_F(ShotFlightTest, SavedShellKeepsItsFuses) {
  shell_->initTime = 0.25f;
  shell_->fuseDistance = 17.5f;
  shell_->explosionTime = 2.5f;
  Ref<ShotShell> saved = Shell(Vector3(1, 2, 3), Vector3());
  SavedShell out(*saved);
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Shell", out, 1), LSOK);
  QOStrStream stream;
  ASSERT_TRUE(save.SaveToStream(stream));
  std::string text(stream.str(), stream.pcount());

  auto load = [&](const std::string& source) {
    shell_->initTime = shell_->fuseDistance = 0.0f;
    shell_->explosionTime = FLT_MAX;
    Ref<ShotShell> loaded = Shell(Vector3(), Vector3());
    ParamFile file;
    EXPECT_EQ(config_test::ParseText(file, source), 0);
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Shell"));
    ar.SetArVersion(1);
    EXPECT_EQ(loaded->ShotShell::Serialize(ar), LSOK);
    return loaded;
  };
  Ref<ShotShell> loaded = load(text);
  EXPECT_EQ(loaded->InitDelay(), 0.25f);
  EXPECT_EQ(loaded->FuseDistanceLeft(), 17.5f);
  EXPECT_EQ(loaded->TimeToExplosion(), 2.5f);

  const size_t key = text.find("fuseDistanceLeft");
  ASSERT_NE(key, std::string::npos);
  text.replace(key, 16, "someOtherKey");
  EXPECT_EQ(load(text)->FuseDistanceLeft(), 0.0f);
}

}  // namespace

// A missile flies on through what its caliber pierces (a resistance up to 1000 x its caliber,
// however deep) and stops at the first wall past that (however thin), raising "HitPart" on an
// armed entity it meets there.
TEST_F(ShotFlightTest, AMissileFliesThroughWhatItsCaliberPiercesAndStopsAtTheRest) {
  CountingServices services;
  Ref<AmmoType> ammo = new AmmoType("M_Walls");
  ammo->hit = 100;
  ammo->timeToLive = 20;
  ammo->caliber = 1.0f;
  Ref<Object> thick = new Object();
  Ref<EntityAI> thin = new EntityAI(static_cast<EntityType*>(nullptr));
  thin->AddEventHandler(EEHitPart, RStringCT("hit = _this"));
  world_.walls.push_back({20.0f, thick, Surface(900.0f), 2.0f});
  world_.walls.push_back({30.0f, thin.GetRef(), Surface(5000.0f), 0.01f});
  Ref<Missile> missile = new Missile(ammo.GetRef(), nullptr, nullptr);
  missile->SetPosition(Vector3(0, 1, 0));
  missile->SetSpeed(Vector3(0, 0, 450));
  missile->Simulate(0.1f, 0);
  ASSERT_TRUE(missile->HasDetonated());
  ASSERT_EQ(world_.damage.size(), 1u);
  EXPECT_EQ(world_.damage[0].hitObject, thin.GetRef());
  EXPECT_NEAR(world_.damage[0].position.z, 30.0f, 1e-3f);
  EXPECT_EQ(services.queued, 1);
}
