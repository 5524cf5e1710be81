// Damage value, accumulators and the damage entry points of Object.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "render_base/engine.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/object.hpp"

namespace {

// Differences of the damage below this are not worth a change (or a network message).
constexpr float kDamageEpsilon = 0.000001f;
// Crash damage at or below this is dropped.
constexpr float kMinCrashDamage = 0.01f;
// The radius handed on with a blast at a model point, per square root of its energy.
constexpr float kModelPointRadius = -0.27f;

bool IsPrimaryOnNetwork(const Object& object) { return NetworkCreatorOf(object) == 1; }

// No hit is stronger than this however much it carries.
constexpr float kMaxHitStrength = 2000.0f;
// An explosion's share at the near edge not above this is dropped when asked.
constexpr float kNegligibleDamage = 0.001f;

}  // namespace

DamageRecord* Object::EnsureDamageRecord() {
  if (!damage_) damage_ = new DamageRecord();
  return damage_;
}

void Object::DeleteDamageRecord() {
  delete damage_;
  damage_ = nullptr;
}

void Object::AddHitMark(const Vector3& position, float radius) {
  const int limit = TheEngine ? TheEngine->MaxHitMarksPerObject() : 0;
  if (limit <= 0 || !(radius > 0.0f)) return;
  DamageRecord* record = EnsureDamageRecord();
  AutoArray<float>& hits = record->recentHits;
  while (record->HitMarkCount() >= limit) hits.Delete(0, DamageRecord::kHitMarkFloats);
  hits.Add(position.x);
  hits.Add(position.y);
  hits.Add(position.z);
  hits.Add(1.0f / (radius * radius));
  hits.Add(static_cast<float>(GEntityServices().SimulationTimeMs()));
}

float Object::GetTotalDamage() const { return damage_ ? damage_->totalDamage : 0.0f; }

float Object::GetTotalDamageClamped() const {
  const float t = GetTotalDamage();
  return t < 1.0f ? t : 1.0f;
}

void Object::SetTotalDamage(float value) {
  if (std::fabs(value - GetTotalDamageClamped()) < kDamageEpsilon) return;
  if (value <= 0.0f) {
    DeleteDamageRecord();
    return;
  }
  EnsureDamageRecord()->totalDamage = value;
}

void Object::AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) {
  SetTotalDamage(GetTotalDamage() + damage.total);
}

void Object::Repair(float amount) {
  if (!(GetTotalDamageClamped() <= 0.0f && amount >= 0.0f)) {
    if (EnsureDamageRecord()->Repair(amount) <= 0.0f) DeleteDamageRecord();
    if (GetTotalDamageClamped() < 0.9f) {
      DeleteDestructionEffects();
      flags_ |= kFlagCanSmoke;
    }
  }
  flags_ &= static_cast<uint8_t>(~kFlagDestroyed);
  SetDestroyPhase(0);
}

void Object::SetDamageWithEffects(float value) {
  const bool wasDead = IsDead();
  if (wasDead && value < 1.0f) {
    if (Entity* effects = GetDestructionEffects()) {
      if (IExplosion* explosion = effects->GetExplosionInterface()) explosion->RemoveRuins();
    }
    DeleteDestructionEffects();
  }
  SetDamage(value);
  if (!wasDead && IsDead()) {
    // The object is its own killer only when it is an AI entity and no landscape object.
    const EntityType* type = GetEntityType();
    Object* killer = DynCast<Entity>(this) && type && type->IsAIType() && !IsLandscapeObject() ? this : nullptr;
    StartDestructionEffects(killer, value, 0.05f, 0.1f);
  }
  if (wasDead && GetTotalDamageClamped() < 1.0f) {
    flags_ |= kFlagCanSmoke;
    flags_ &= static_cast<uint8_t>(~kFlagDestroyed);
    SetDestroyPhase(0);
  }
}

void Object::ResetStatus() {
  DeleteDamageRecord();
  flags_ |= kFlagCanSmoke;
  flags_ &= static_cast<uint8_t>(~kFlagDestroyed);
  SetDestroyPhase(0);
}

bool Object::NeedsSaving() const {
  if (IsDestroyed() || !(flags_ & kFlagCanSmoke) || GetTotalDamage() > 0.0f) return true;
  return !IsLandscapeObject();
}

namespace {

// 1 within the range, (range / distance)^4 beyond it.
float HitFalloff(float distance, float range) {
  if (distance <= range) return 1.0f;
  const float q = range / distance;
  return q * q * q * q;
}

}  // namespace

float HitDamageToTotal(float strength, float range, float distance, float radius, bool skipNegligible) {
  const float h = std::min(strength, kMaxHitStrength);
  // Without a shape there is no extent to weigh the hit by: the object takes it whole.
  if (radius <= 0.0f) return h;
  if (range <= 0.0f) {
    // A direct hit: -range is the depth the hit reaches into the object.
    float depth = -range;
    if (range == 0.0f) {
      LogMessage("%s", "Obsolete direct damage value");
      depth = std::min(2.0f * h, radius);
    }
    const float f = depth / radius;
    return f * f * h;
  }
  // An explosion: the falloff at the object's near edge, its centre and its far edge.
  const float nearEdge = HitFalloff(std::max(distance - radius, 0.0f), range);
  if (nearEdge * h <= (skipNegligible ? kNegligibleDamage : 0.0f)) return 0.0f;
  return (nearEdge + HitFalloff(distance, range) + HitFalloff(distance + radius, range)) * h * 0.33f;
}

void Object::DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius,
                      const RStringCT& ammo, const Vector3& direction, bool byShot) {
  // The hit zones have had their share (the armed entities' override); what reaches here is the
  // hit's strength.
  out.total += HitDamageToTotal(damage, radius, modelPosition.Size(), GetRadius(), byShot);
}

void Object::LocalDamage(DamageAccumulator& out, Entity* shot, Object* hitting, const Vector3& modelPosition,
                         float damage, float radius) {
  const Object* cause = shot ? shot : hitting;
  if (cause && !cause->IsLocal()) return;
  RStringCT ammo;
  Vector3 direction;
  if (shot) {
    if (const EntityType* type = shot->GetEntityType()) ammo = type->GetName();
    const Vector3& v = shot->Speed();
    direction = v.SquareSize() > 0.0f ? -v.Normalized() : Vector3(0.0f, 0.0f, -1.0f);
  } else {
    direction = Orientation() * modelPosition;
  }
  DoDamage(out, modelPosition, damage, radius, ammo, direction, shot != nullptr);
}

void Object::ComputeCrashDamage(DamageAccumulator& out, Object* killer, float impulse, const Vector3& modelPosition) {
  const float damage = GetInvArmor() * GetInvMass() * impulse * 10.0f;
  if (damage > kMinCrashDamage) LocalDamage(out, nullptr, killer, modelPosition, damage, GetRadius() * 0.3f);
}

void Object::CrashHit(Object* killer, float impulse, const Vector3& modelPosition) {
  if (!IsLocal()) return;
  DamageAccumulator damage;
  ComputeCrashDamage(damage, killer, impulse, modelPosition);
  ApplyDamage(damage, killer, RStringCT());
}

bool Object::CollectWorldPositionDamage(DamageAccumulator& out, Entity* shot, Object* hitting,
                                        const Vector3& worldPosition, float damage, float radius) {
  if (damage <= 0.0f) return false;
  if (GetKind() == KindTemporary || GetKind() == KindTemporaryEntity) return false;
  if (GetDestructionKind() == DestructNo) return false;
  Matrix4P inverse;
  inverse.SetInvertGeneral(Transform());
  LocalDamage(out, shot, hitting, inverse.TransformPoint(worldPosition), damage * GetInvArmor(), radius);
  return true;
}

void Object::DamageAtWorldPosition(Entity* shot, Object* hitting, Object* killer, const Vector3& worldPosition,
                                   float damage, float radius) {
  DamageAccumulator out;
  if (!CollectWorldPositionDamage(out, shot, hitting, worldPosition, damage, radius)) return;
  const EntityType* ammoType = shot ? shot->GetEntityType() : nullptr;
  ApplyDamage(out, killer, ammoType ? ammoType->GetName() : RStringCT());
}

void Object::DamageAtModelPoint(Entity* shot, Object* owner, const Vector3& modelPoint, float energy, float factor) {
  if (energy <= 0.0f) return;
  if (GetKind() == KindTemporary || GetKind() == KindTemporaryEntity) return;
  if (!GetShape()) return;
  const Vector3 world = GetRenderTransform().TransformPoint(modelPoint);
  // The world-position damage weighs by the armour.
  DamageAtWorldPosition(shot, owner, owner, world, energy * factor, kModelPointRadius * std::sqrt(energy));
}

void Object::ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) {
  if (!(damage.total > 0.0f || damage.HasHits())) return;
  if (GetDestructionKind() == DestructNo) return;
  DamageServices& services = GDamageServices();
  if (!IsLocal()) {
    services.AskForApplyDoDamage(*this, killer, damage, ammo);
    return;
  }
  const bool wasDead = IsDead();
  GDestructionFactory().ApplyDoDamage(*this, damage, killer, ammo, true);
  if (IsPrimaryOnNetwork(*this)) {
    services.AskForApplyDoDamage(*this, killer, damage, ammo);
    if (!wasDead && IsDead()) services.StaticObjectDestructed(*this, false, false);
  }
}
