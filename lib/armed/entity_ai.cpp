/*
 * Covers the base behaviour of armed entities: reading their type's settings, coming to rest,
 * taking damage, how they look to others and how closely they are simulated. EntityAIType supplies
 * the numbers, and each EntityAI method that reads them has a fallback for an entity whose type is
 * not an AI type. Damage from crashes is gathered into an accumulator first and applied in a
 * second step, only where the entity is local. EntityAIFull adds the weapons of its own seat,
 * handed out through a TurretContext.
 */
#include "armed/entity_ai.hpp"

#include <algorithm>
#include <cmath>

#include "entity/damage/damage_record.hpp"
#include "entity/entity_services.hpp"
#include "entity/entity_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(EntityAIType)
SIM_DEFINE_CLASS_TOKEN(EntityAI)
SIM_DEFINE_CLASS_TOKEN(EntityAIFull)

void EntityAIType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr e = cls->FindEntry("isbackpack")) SetBackpack(e->GetBool());
  // A kind outside DestructNo .. DestructWreck becomes -1, which the EntityAI constructor takes as
  // "leave the destruction kind alone". Without the entry destrType keeps its value.
  if (const ParamEntryPtr e = cls->FindEntry("destrType")) {
    const int kind = e->GetInt();
    destrType = kind >= DestructNo && kind <= DestructWreck ? kind : -1;
  }
}

EntityAI::EntityAI(EntityType* type) : EntityAI(type, nullptr) {}

EntityAI::EntityAI(EntityType* type, LODShape* shape) : Entity(type, shape) {
  if (const EntityAIType* t = GetAIType(); t && t->destrType >= 0) SetDestructionKind(t->destrType);
}

// Puts one list entry per piece straight into the cargo, with none of the capacity checks or
// ground holders of AddWeaponCargo, so the list can grow past the type's limit.
void EntityAI::AddWeaponCargoGlobal(WeaponType* type, int count) {
  if (!type) return;
  for (int i = 0; i < count; i++) weaponCargo_.emplace_back(type);
}

void EntityAI::AddMagazineCargoGlobal(MagazineType* type, int count) {
  if (!type) return;
  for (int i = 0; i < count; i++) magazineCargo_.emplace_back(type);
}

void EntityAI::AddBackpackCargo(Entity* backpack) {
  if (backpack) backpackCargo_.emplace_back(backpack);
}

// Time adds up over calls, and the entity rests only once kRestDelay is reached. From then on each
// call clears speed and spin again, so leftover motion cannot build up.
void EntityAI::UpdateStop(float dt) {
  stopTime_ += dt;
  if (stopTime_ < kRestDelay) return;
  resting_ = true;
  SetSpeed(Vector3());
  SetAngularMomentum(Vector3());
}

void EntityAI::UpdateFlag() {
  isDead_ = IsDead();
  upsideDown_ = Orientation().Up().y < 0.0f;
}

// Picks the simulation level from the distance to the nearest given position. A remote entity
// keeps a level already set, and one worked out here is stored for local entities only. With no
// positions the distance stays huge and the result is the farthest level, within the type's
// limits.
int EntityAIFull::EstimateImportance(const Vector3* positions, int count) {
  if (!IsLocal() && GetPrecisionLevel() != kPrecisionUnset) return GetPrecisionLevel();
  const int hi = GetMaxImportance();
  const int lo = GetMinImportance();
  // Also guards the clamp below, which is undefined when its lower bound exceeds the upper.
  if (lo >= hi) return hi;
  float d2 = 1e20f;
  for (int i = 0; i < count; i++) d2 = std::min(d2, (positions[i] - Position()).SquareSize());
  // A large entity counts from its surface once it fills a fifth of the distance.
  const float r = GetRadius();
  // Squares are compared to spare a root: r >= d / 5. With r = 30 and d = 120, 900 >= 576 holds,
  // so the entity counts as 90 away and falls inside a near limit of 100.
  if (r * r >= 0.04f * d2 && d2 > 0.0f) {
    const float surface = std::max(0.0f, std::sqrt(d2) - r);
    d2 = surface * surface;
  }
  const float v = GEntityServices().ObjectViewDistance();
  const float nearLimit = std::min(0.3f * v, 100.0f);
  int level = SimImportanceNear;
  if (d2 > (v + 500.0f) * (v + 500.0f)) {
    level = SimImportanceInvisFar;
  } else if (d2 > v * v) {
    level = SimImportanceInvisNear;
  } else if (d2 > nearLimit * nearLimit) {
    level = SimImportanceFar;
  }
  level = std::clamp(level, lo, hi);
  if (IsLocal()) SetPrecisionLevel(level);
  return level;
}

void EntityAI::DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius,
                        const RStringCT& ammo, const Vector3& direction, bool byShot) {
  // Hit points take their damage first and return the share that passes on to the body: damage 2
  // with a share of 0.25 leaves 0.5 for the whole object.
  const float through = DamageHitPointsNear(out, modelPosition, damage, radius);
  Object::DoDamage(out, modelPosition, damage * through, radius, ammo, direction, byShot);
}

void EntityAI::CrashDamage(const Vector3& modelPosition, float amount, float radius) {
  if (!IsLocal() || amount <= 0.0f) return;
  DamageAccumulator damage;
  LocalDamage(damage, nullptr, nullptr, modelPosition, amount, radius);
  ApplyDamage(damage, nullptr, RStringCT());
}

void EntityAI::CrashDamageScaled(float amount, const Vector3& modelPosition) {
  if (!IsLocal()) return;
  const LODShape* shape = GetShape();
  // Dividing by armor makes the same blow weaker on a tougher entity: 50 on armor 200 gives 0.25.
  // The radius spans the whole shape.
  CrashDamage(modelPosition, GetInvArmor() * amount, shape ? shape->BoundingSphere() : GetRadius());
}

float EntityAI::GetVisibility() const {
  const EntityAIType* type = GetAIType();
  return type ? type->camouflage : 1.0f;
}

float EntityAI::GetAudibility() const {
  const EntityAIType* type = GetAIType();
  return type ? type->audible : 1.0f;
}

// Captivity overrides even perfect knowledge; below an accuracy of 1.5 the observer sees only the
// side typical of the type.
int EntityAI::ApparentSide(float accuracy) const {
  if (captive_) return 3;
  if (accuracy >= 1.5f) return trueSide_;
  const EntityAIType* type = GetAIType();
  return type ? type->typicalSide : 4;
}

float EntityAI::ThreatFactor(const EntityAIType& targetType, float distance2, float u) const {
  const EntityAIType* own = GetAIType();
  const int cls = own ? own->typeClass : 0;
  const float v = targetType.ClassValueAt(cls, distance2);
  if (v <= 0.0f) return 0.0f;
  const float armor = 1.0f / GetInvArmor();
  float b = u / (armor / v * 60.0f);
  // Flattens large values without a jump: 10 stays 10, 20 becomes 15, and the result never reaches
  // 20.
  if (b > 10.0f) b = (2.0f - 10.0f / b) * 10.0f;
  float c = 1.0f;
  if (distance2 < 400.0f) {
    c = 7.0f;
  } else if (distance2 <= 3600.0f) {
    // Falls linearly from 7 at 20 m to 1 at 60 m, so it meets both neighbouring cases: a squared
    // distance of 2000 gives 4.
    c = 7.0f - 6.0f * (distance2 - 400.0f) / 3200.0f;
  }
  const float cost = own ? own->cost : 1.0f;
  return cost * c * b;
}

bool EntityAIFull::GetPrimaryGunnerTurret(TurretContext& context) const {
  context = TurretContext();
  // The context points at the entity's own weapons and copies nothing, so it must not outlive the
  // entity.
  context.weapons = &weapons_;
  return true;
}

bool EntityAIFull::ForEachTurret(ITurretFunc& func) {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context)) return false;
  return func(*this, context);
}

void RegisterArmedEntityKinds() {
  RegisterEntityTypeClass("EntityAIType", [](const ParamEntryPtr& cls) -> EntityType* { return new EntityAIType(cls); });
}
