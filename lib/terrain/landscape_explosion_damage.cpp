// The damage of one hit: the direct hit on the object struck, the blast on everything within
// reach, the pushes of both, and the impact effects.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "terrain/object_list.hpp"

namespace {

// The push of a blast never gives an entity more than this outward speed (m/s).
constexpr float kMaxBlastPushSpeed = 15.0f;
// A blast reaches four times the ammunition's hit range.
constexpr float kBlastRangeFactor = 4.0f;
// Direct damage spreads over 0.27 x sqrt(value) around the impact.
constexpr float kDirectHitRadiusFactor = 0.27f;

bool Undamageable(const Object& object) {
  return object.GetKind() == KindTemporary || object.GetKind() == KindTemporaryEntity;
}

// The point (relative to the centre of mass) where a push acts: jittered within r / 6 of the
// model's bounding radius; a blast always pushes below the centre.
Vector3 PushPoint(RandomGenerator& random, const Vector3& rel, float r, bool below) {
  const float x = (2.0f * random.RandomValue() - 1.0f) * r;
  const float y = below ? -(r + 2.0f * random.RandomValue() * r) : (2.0f * random.RandomValue() - 1.0f) * r;
  const float z = (2.0f * random.RandomValue() - 1.0f) * r;
  return rel + Vector3(x, y, z);
}

float PushRadius(const Entity& entity) {
  const LODShape* shape = entity.GetShape();
  return shape ? shape->BoundingSphere() / 6.0f : 0.0f;
}

}  // namespace

bool ApplyExplosionDamage(Object* owner, Entity* shot, const HitInfo& info, Object* hitObject, float energy,
                          const AutoArray<Object*>& candidates, const BlastExposure& exposure) {
  LandscapeHitLink& link = GetLandscapeHitLink();
  RandomGenerator& random = TheLandscape ? TheLandscape->GetWorldLink().Random() : GRandGen;
  bool enemyDamage = false;

  // The direct hit; the object hit takes its blast share with it, in one application at the end.
  DamageAccumulator direct;
  bool directDamaged = false;
  if (hitObject) {
    const float value = info.hit - info.indirectHit;
    if (value > 0.0f && energy > 0.0f) {
      directDamaged = hitObject->CollectWorldPositionDamage(direct, shot, owner, info.position, value * energy,
                                                            kDirectHitRadiusFactor * std::sqrt(value));
    }
    if (Entity* entity = DynCast<Entity>(hitObject); entity && shot) {
      if (link.IsEnemyOfOwner(owner, *entity)) enemyDamage = true;
      const float r = PushRadius(*entity);
      const Vector3 rel = info.position - entity->WorldCenterOfMass();
      const Vector3 point = PushPoint(random, rel, r, false);
      Vector3 impulse = (info.InSpeed() - info.OutSpeed()) * info.shotMass;
      if (info.explosive > 0.0f && rel.SquareSize() > 0.0f) {
        impulse += rel.Normalized() * (info.explosive * (-100.0f * r * (info.hit - info.indirectHit)));
      }
      entity->AddImpulse(impulse, point.CrossProduct(impulse));
    }
  }

  // The blast.
  const float range = kBlastRangeFactor * info.indirectHitRange;
  const float strength0 = info.indirectHit * energy;
  // Each grid entry is considered once; the object hit, listed ahead of the grid's entries,
  // only there.
  bool hitObjectDone = false;
  for (int i = 0; i < candidates.Size(); i++) {
    Object* object = candidates[i];
    if (!object || !object->GetShape() || Undamageable(*object) || object == shot) continue;
    if (object == hitObject) {
      if (hitObjectDone) continue;
      hitObjectDone = true;
    }
    const float radius = object->GetRadius();
    const float reach = radius + range;
    if ((object->Position() - info.position).SquareSize() > reach * reach) continue;

    // The script events of the parts the blast reaches (within half its range).
    link.RaiseBlastHitParts(*object, shot, owner, info.position, range * 0.5f);
    Entity* entity = DynCast<Entity>(object);
    const Vector3 centre = entity ? entity->WorldCenterOfMass() : object->Position();
    const float seenFraction =
        object == hitObject
            ? 1.0f
            : exposure.Fraction(info.position, centre, 0.8f * radius, object, shot ? nullptr : hitObject);
    const float value = seenFraction * strength0;
    if (value <= 0.0f) continue;
    if (object == hitObject) {
      directDamaged |= object->CollectWorldPositionDamage(direct, shot, owner, info.position,
                                                          value * object->GetIndirectHitFactor(), info.indirectHitRange);
    } else {
      object->DamageAtWorldPosition(shot, owner, owner, info.position, value * object->GetIndirectHitFactor(),
                                    info.indirectHitRange);
    }
    if (!entity || !shot) continue;
    if (link.IsEnemyOfOwner(owner, *entity)) enemyDamage = true;
    const float r = PushRadius(*entity);
    const Vector3 rel = info.position - centre;
    const Vector3 point = PushPoint(random, rel, r, true);
    const float rel2 = rel.SquareSize();
    if (rel2 <= 0.0f) continue;
    const float f = std::min(1.0f, info.indirectHitRange * info.indirectHitRange / rel2);
    const Vector3 n = rel.Normalized();
    const Vector3 moving = entity->Speed() + entity->PendingImpulse() * entity->GetInvMass();
    const float closing = std::max(0.0f, n.DotProduct(-moving));
    const float limit = kMaxBlastPushSpeed - closing;
    float k = f * value * r * 100.0f;
    if (entity->GetInvMass() * k > limit) k = std::max(0.0f, entity->GetMass() * limit);
    const Vector3 impulse = n * -k;
    entity->AddImpulse(impulse, point.CrossProduct(impulse));
  }
  if (directDamaged) {
    const EntityType* ammoType = shot ? shot->GetEntityType() : nullptr;
    hitObject->ApplyDamage(direct, owner, ammoType ? ammoType->GetName() : RStringCT());
  }
  return enemyDamage;
}

float Landscape::ExposureFraction(const Vector3& from, const Vector3& centre, float radius, const Object* ignore1,
                                  const Object* ignore2) const {
  const Vector3 offsets[] = {Vector3(0, 0, 0),       Vector3(radius, 0, 0), Vector3(-radius, 0, 0),
                             Vector3(0, radius, 0),  Vector3(0, -radius, 0), Vector3(0, 0, radius),
                             Vector3(0, 0, -radius)};
  float sum = 0.0f;
  for (const Vector3& o : offsets) sum += Visibility(from, centre + o, 0.0f, ignore1, ignore2, 0, false);
  return std::clamp(sum / static_cast<float>(std::size(offsets)), 0.0f, 1.0f);
}

namespace {

class LandscapeExposure : public BlastExposure {
public:
  explicit LandscapeExposure(const Landscape& land) : land_(land) {}
  float Fraction(const Vector3& from, const Vector3& centre, float radius, const Object* ignore1,
                 const Object* ignore2) const override {
    return land_.ExposureFraction(from, centre, radius, ignore1, ignore2);
  }

private:
  const Landscape& land_;
};

}  // namespace

void Landscape::ExplosionDamage(Object* owner, Entity* shot, Object* hitEntity, const HitInfo& info,
                                Object* hitObject, int component, float energy, float explosionFactor) {
  (void)hitEntity;
  const float range = kBlastRangeFactor * info.indirectHitRange;
  AutoArray<Object*> candidates;
  if (hitObject) candidates.Add(hitObject);
  if (range > 0.0f) {
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    GetObjectGridRange(info.position, info.position, range, x0, z0, x1, z1);
    FileMovingObjects();
    for (int z = z0; z <= z1; z++) {
      for (int x = x0; x <= x1; x++) {
        const ObjectListFull* list = GetFiledObjectCell(x, z);
        if (!list) continue;
        for (int i = 0; i < list->Size(); i++) {
          if (Object* o = list->Get(i)) candidates.Add(o);
        }
        // The entities filed in the cell (vehicles, soldiers) are in reach as well.
        for (const OLinkObject& o : list->Moving()) {
          if (Object* entity = o.GetLink()) candidates.Add(entity);
        }
      }
    }
  }
  const bool enemyDamage = ApplyExplosionDamage(owner, shot, info, hitObject, energy, candidates, LandscapeExposure(*this));
  ExplosionDamageEffects(owner, hitObject, info, component, enemyDamage, energy, explosionFactor);
}

void Landscape::ExplosionDamageEffects(Object* owner, Object* hitObject, const HitInfo& info, int component,
                                       bool enemyDamage, float energy, float explosionFactor) {
  HitEffects(GetLandscapeHitLink().ShooterOf(owner), hitObject, info, component, enemyDamage, energy, explosionFactor);
}
