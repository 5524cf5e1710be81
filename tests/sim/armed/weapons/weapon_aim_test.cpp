// Aim error, the hit tolerance, the missile's aim quality and the line-of-fire search.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/weapons/weapon_aim.hpp"

namespace {

constexpr float kAimDegree = 3.14159265f / 180.0f;

Vector3 AimAt(float degrees, float distance) {
  return Vector3(std::sin(degrees * kAimDegree), 0.0f, std::cos(degrees * kAimDegree)) * distance;
}

TEST(WeaponAim, MissileQualityFallsWithTheAngleAndIsNilUpClose) {
  const Vector3 forward(0, 0, 1);
  EXPECT_NEAR(MissileAimQuality(Vector3(), forward, AimAt(5, 100), 1.0f), 1.0f - 30.0f * (1.0f - std::cos(5 * kAimDegree)),
              1e-5f);
  EXPECT_NEAR(MissileAimQuality(Vector3(), forward, AimAt(5, 100), 1.0f), 0.886f, 0.001f);
  EXPECT_NEAR(MissileAimQuality(Vector3(), forward, AimAt(5, 100), 0.5f), 0.443f, 0.001f);
  EXPECT_EQ(MissileAimQuality(Vector3(), forward, AimAt(0, 25), 1.0f), 0.0f);
  EXPECT_EQ(MissileAimQuality(Vector3(), forward, AimAt(0, 29.9f), 1.0f), 0.0f);
  EXPECT_NEAR(MissileAimQuality(Vector3(), forward, AimAt(0, 30.5f), 1.0f), 1.0f, 1e-5f);
  EXPECT_EQ(MissileAimQuality(Vector3(), forward, AimAt(20, 100), 1.0f), 0.0f) << "never below 0";
}

TEST(WeaponAim, AimErrorAndWillHit) {
  EXPECT_FLOAT_EQ(AimErrorTangent(Vector3(0, 0, 1), Vector3(0, 0, 5)), 0.0f);
  EXPECT_NEAR(AimErrorTangent(Vector3(0, 0, 1), Vector3(1, 0, 10)), 0.1f, 1e-5f);
  EXPECT_EQ(AimErrorTangent(Vector3(0, 0, 1), Vector3(1, 0, 0)), kAimErrorNone);
  EXPECT_EQ(AimErrorTangent(Vector3(0, 0, 1), Vector3(0, 0, -1)), kAimErrorNone);

  // 0.01 off at 200 m misses by 2 m: a 1.5 m target at skill factor 1 is missed, at 2 hit
  // (k = 2.5 allows 3.75 m); a fast target doubles the allowance.
  HitTolerance t;
  t.aimTangent = 0.01f;
  t.distance = 200.0f;
  t.targetSize = 1.5f;
  const struct {
    float skill, speed, indirect, dispersion;
    bool autoFire;
    float reload;
    bool hits;
  } cases[] = {
      {1.0f, 0.0f, 0.0f, 0.0f, false, 1.0f, false},  {2.0f, 0.0f, 0.0f, 0.0f, false, 1.0f, true},
      {1.0f, 11.0f, 0.0f, 0.0f, false, 1.0f, true},  {1.0f, 10.0f, 0.0f, 0.0f, false, 1.0f, false},
      {1.0f, 0.0f, 0.0f, 0.0f, true, 0.08f, true},   {1.0f, 0.0f, 0.0f, 0.0f, true, 0.1f, false},
      {1.0f, 0.0f, 2.0f, 0.0f, false, 1.0f, true},   {1.0f, 0.0f, 0.0f, 0.0025f, false, 1.0f, false},
      {0.5f, 0.0f, 0.0f, 0.0026f, false, 1.0f, true},  // k is at least 1
  };
  for (const auto& c : cases) {
    t.skillFactor = c.skill;
    t.relativeSpeed = c.speed;
    t.indirectHitRange = c.indirect;
    t.dispersion = c.dispersion;
    t.autoFire = c.autoFire;
    t.reloadTime = c.reload;
    EXPECT_EQ(WillHit(t), c.hits) << c.skill << " " << c.speed << " " << c.indirect << " " << c.dispersion;
  }
  t.aimTangent = kAimErrorNone;
  t.targetSize = 1000.0f;
  EXPECT_FALSE(WillHit(t));
}

TEST(WeaponAim, LineOfFireTakesTheNearestToTheLineWithinTheLimits) {
  LineOfFireLimits limits;
  limits.distance = 5.0f;
  limits.angle = 0.05f;
  limits.sizeFactor = 1.0f;
  const LineOfFireCandidate candidates[] = {
      {Vector3(3, 0, 100), 1.0f, true},    // 0: 3 m off, 2 m beyond its size: 0.02 rad
      {Vector3(1, 0, 50), 1.0f, false},    // 1: nearer the line, but not eligible
      {Vector3(0, 0, -40), 5.0f, true},    // 2: behind the weapon
      {Vector3(2, 0, 200), 0.5f, true},    // 3: 2 m off: the nearest
      {Vector3(0.5f, 9, 30), -1.0f, true}, // 4: 9 m off, beyond the miss distance
      {Vector3(2, 0, 20), 0.1f, true},     // 5: as near, but 1.9 m at 20 m is beyond the angle
  };
  EXPECT_EQ(FindTargetInLineOfFire(Vector3(), Vector3(0, 0, 1), candidates, 6, limits), 3);
  EXPECT_EQ(FindTargetInLineOfFire(Vector3(), Vector3(0, 0, 1), candidates, 3, limits), 0);
  limits.angle = 0.1f;  // now the last of equally near ones wins
  EXPECT_EQ(FindTargetInLineOfFire(Vector3(), Vector3(0, 0, 1), candidates, 6, limits), 5);
  EXPECT_EQ(FindTargetInLineOfFire(Vector3(), Vector3(0, 0, 1), candidates, 0, limits), -1);
}

// An entity that may be flying.
class LockTarget : public EntityAI {
public:
  using EntityAI::EntityAI;
  bool IsAirborne() const override { return airborne; }
  bool airborne = false;
};

// Which ammunition locks onto which target: the target's kind decides first (laser, night
// vision, artillery), then laser-only, air and IR rules.
TEST(WeaponAim, WhatAmmunitionCanLockOntoATarget) {
  enum Kind { Plain, Laser, NightVision, Artillery, Ir };
  const struct {
    const char* what;
    Kind kind;
    bool airborne;
    bool laserLock, irLock, airLock, nvLock, artilleryLock;
    bool locks;
  } cases[] = {
      {"plain ammunition, plain target", Plain, false, false, false, false, false, false, true},
      {"laser marker, laser-guided", Laser, false, true, false, false, false, false, true},
      {"laser marker, IR-guided", Laser, false, false, true, false, false, false, false},
      {"night-vision marker", NightVision, false, false, false, false, true, false, true},
      {"night-vision marker, plain", NightVision, false, false, false, false, false, false, false},
      {"artillery target", Artillery, false, false, false, false, false, true, true},
      {"laser-only on a tank", Ir, false, true, false, false, false, false, false},
      {"laser and IR on a tank", Ir, false, true, true, false, false, false, true},
      {"IR on an IR target", Ir, false, false, true, false, false, false, true},
      {"IR on a plain target", Plain, false, false, true, false, false, false, false},
      {"flying, no air lock", Plain, true, false, false, false, false, false, false},
      {"flying, air lock", Plain, true, false, false, true, false, false, true},
  };
  for (const auto& c : cases) {
    Ref<EntityAIType> type(new EntityAIType("LockTargetType"));
    type->laserTarget = c.kind == Laser;
    type->nvTarget = c.kind == NightVision;
    type->artilleryTarget = c.kind == Artillery;
    type->irTarget = c.kind == Ir;
    Ref<LockTarget> target(new LockTarget(type.GetRef()));
    target->airborne = c.airborne;
    Ref<AmmoType> ammo(new AmmoType("LockAmmo"));
    ammo->laserLock = c.laserLock;
    ammo->irLock = c.irLock;
    ammo->airLock = c.airLock;
    ammo->nvLock = c.nvLock;
    ammo->artilleryLock = c.artilleryLock;
    EXPECT_EQ(target->CanBeLockedBy(*ammo), c.locks) << c.what;
  }
}

}  // namespace

namespace {

// An armed entity whose weapon points lie apart by slot, counting how often one is worked out.
class SlotPointEntity : public EntityAIFull {
public:
  SlotPointEntity() : EntityAIFull(nullptr) {}
  Vector3 GetWeaponPoint(const TurretContext&, int slot) const override {
    workedOut++;
    return Vector3(static_cast<float>(slot), 1.0f, 0.0f);
  }
  mutable int workedOut = 0;
};

}  // namespace

// A weapon point kept within a step is the slot's: asked again for that slot it is not worked
// out again; another slot's is worked out and kept in its place; nothing kept without a record.
TEST(WeaponAim, AKeptWeaponPointAnswersOnlyForItsSlot) {
  Ref<SlotPointEntity> entity(new SlotPointEntity);
  entity->SetTransform(Matrix4P(M3Identity, Vector3(10.0f, 0.0f, 0.0f)));
  const TurretContext context;
  EntityAIFull::KeptWeaponPoint kept;
  EXPECT_EQ(entity->GetWeaponWorldPoint(context, 2, &kept), Vector3(12.0f, 1.0f, 0.0f));
  EXPECT_EQ(entity->GetWeaponWorldPoint(context, 2, &kept), Vector3(12.0f, 1.0f, 0.0f));
  EXPECT_EQ(entity->workedOut, 1);
  EXPECT_EQ(entity->GetWeaponWorldPoint(context, 0, &kept), Vector3(10.0f, 1.0f, 0.0f)) << "another slot";
  EXPECT_EQ(kept.slot, 0);
  EXPECT_EQ(entity->workedOut, 2);
  EXPECT_EQ(entity->GetWeaponWorldPoint(context, 0, nullptr), Vector3(10.0f, 1.0f, 0.0f));
  EXPECT_EQ(entity->workedOut, 3);
}
