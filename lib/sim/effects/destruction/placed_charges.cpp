/*
 * Steps the laid charges until something sets them off, and carries out the explosion for both
 * kinds. Each Simulate counts down the shot's timeToLive_, which is the wait until the next
 * vehicle check for a mine and the fuse for a time bomb. Only the local machine acts on the
 * result: it sets exploded_, which ends all later steps, and then calls ExplodeCharge.
 */
#include "sim/effects/destruction/placed_charges.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "core/math/random_generator.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "terrain/landscape_hit_effects.hpp"

SIM_DEFINE_CLASS_TOKEN(Mine)
SIM_DEFINE_CLASS_TOKEN(PipeBomb)

namespace {
// The period of a mine's vehicle check: 0.5 s give or take 0.1 s.
float CheckPeriod() { return GShotWorld().Random().PlusMinus(0.5f, 0.1f); }
// A deactivated mine rolls until the y component of its aside axis reaches this (30 degrees).
constexpr float kRestTilt = 0.5f;
constexpr float kRollSpeed = 0.5f;
}  // namespace

// A charge without an ammo type still goes through the damage call, with a null ammo in the hit.
// It is marked dead and for deletion only after its position and parent have been used.
void ExplodeCharge(Shot& charge) {
  const AmmoType* type = charge.GetAmmoType();
  HitAmmo ammo;
  if (type) FillHitAmmo(ammo, *type);
  const HitInfo info(type ? &ammo : nullptr, charge.Position(), Vector3(0.0f, 1.0f, 0.0f), Vector3(), Vector3());
  GShotWorld().ExplosionDamage(charge.GetParent(), &charge, nullptr, info, nullptr, -1, 1.0f, 0.3f);
  charge.SetDead(true);
  charge.SetDelete();
}

// ---- Mine

Mine::Mine(AmmoType* type, LODShape* shape) : Shot(type, shape) { timeToLive_ = CheckPeriod(); }

bool Mine::IsHeavyVehicleNear(const Object& entity) const {
  // Both limits are inclusive: 10000 kg at exactly 6 m sets the mine off.
  return &entity != this && entity.GetMass() >= kTriggerMass &&
         (entity.Position() - Position()).SquareSize() <= kTriggerDistance2;
}

void Mine::Simulate(float deltaT, int precision) {
  if (exploded_) return;
  if (!active_) {
    const Matrix3& orientation = Orientation();
    const float tilt = orientation.Aside().y;
    if (tilt >= kRestTilt) return;
    // The gap in the y component is used as the angle in radians. At 0.1 s a step turns at most
    // 0.05, so a tilt of 0.2 takes the full 0.05, while 0.48 takes only 0.02.
    const float angle = std::clamp(kRestTilt - tilt, -kRollSpeed * deltaT, kRollSpeed * deltaT);
    Matrix3 roll;
    roll.SetRotationZ(angle);
    SetOrientation(orientation * roll);
    return;
  }
  timeToLive_ -= deltaT;
  if (!IsLocal() || timeToLive_ >= 0.0f) return;
  const auto heavy = [](const Object& o, const void* mine) { return static_cast<const Mine*>(mine)->IsHeavyVehicleNear(o); };
  if (GShotWorld().AnyVehicleNear(Position(), std::sqrt(kTriggerDistance2), heavy, this)) {
    exploded_ = true;
    ExplodeCharge(*this);
    return;
  }
  timeToLive_ = CheckPeriod();
}

LSError Mine::Serialize(ParamArchive& ar) {
  if (LSError e = Shot::Serialize(ar)) return e;
  return ar.SerializeBoolDef("active", active_, 1, true);
}

// ---- PipeBomb

PipeBomb::PipeBomb(AmmoType* type, LODShape* shape) : Shot(type, shape) { timeToLive_ = FLT_MAX; }

void PipeBomb::Simulate(float deltaT, int precision) {
  if (exploded_) return;
  timeToLive_ -= deltaT;
  // An unset timer stays at FLT_MAX, since subtracting a step is lost in rounding. The test is
  // strict: 1 s in steps of 0.25 s reaches 0 on the fourth step and explodes on the fifth.
  if (IsLocal() && (explosion_ || timeToLive_ < 0.0f)) {
    exploded_ = true;
    ExplodeCharge(*this);
  }
}

LSError PipeBomb::Serialize(ParamArchive& ar) {
  if (LSError e = Shot::Serialize(ar)) return e;
  return ar.SerializeBoolDef("explosion", explosion_, 1, false);
}
