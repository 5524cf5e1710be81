// Hit points of entities: how hits are spread over them, how their damages are set and follow
// one another, and the destruction effects of a destroyed hit point.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "model/animation_context.hpp"

namespace {

// Hit values smaller than this are not worth an accumulator entry.
constexpr float kMinHitDamage = 0.0001f;
// The total damage from which every hit point shows damage, reaching 1 at total 1.
constexpr float kHitFromTotalStart = 0.8f;
constexpr float kHitFromTotalSlope = 5.0000005f;
// Scale of the share of an explosion a hit point's size catches (3 / (16 π)).
constexpr float kCatchShare = 0.059683103f;
// Extent (m) below which a hit point counts as half a metre for its effects.
constexpr float kMinHalfExtent = 0.5f;

struct PointStats {
  float minDist2 = 0.0f;
  float maxDist2 = 0.0f;
  float meanDist2 = 0.0f;
  Vector3 min;
  Vector3 max;
};

// The named selection of a hit point in the hit-points level, or null.
const NamedSelection* HitSelection(const Shape* level, const HitPointRecord& hit) {
  if (!level || hit.selection < 0 || hit.selection >= level->NamedSelections().Size()) return nullptr;
  const NamedSelection& sel = level->NamedSel(hit.selection);
  return sel.Points().Size() > 0 ? &sel : nullptr;
}

bool ValidPoint(const Shape& level, int index) { return level.GetData() && index >= 0 && index < level.NVertices(); }

// The distances of a selection's points from p and their box, with the positions a context gives
// (the level's own without one).
PointStats Measure(const Shape& level, const NamedSelection& sel, const Vector3& p,
                   const AnimationContext* context = nullptr) {
  PointStats s;
  bool first = true;
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; i < sel.Points().Size(); i++) {
    const int index = sel.Points()[i];
    if (!ValidPoint(level, index)) continue;
    const Vector3& q = ContextPos(context, level, index);
    const float d2 = (q - p).SquareSize();
    if (first) {
      s.minDist2 = s.maxDist2 = d2;
      s.min = s.max = q;
      first = false;
    } else {
      s.minDist2 = d2 < s.minDist2 ? d2 : s.minDist2;
      s.maxDist2 = d2 > s.maxDist2 ? d2 : s.maxDist2;
      Vector3::SetMinMax(s.min, s.max, q);
    }
    sum += d2;
    n++;
  }
  if (n > 0) s.meanDist2 = sum / static_cast<float>(n);
  return s;
}

}  // namespace

float Entity::GetHitPointDamage(int index) const {
  const float total = GetTotalDamageClamped();
  float t = 0.0f;
  if (total > 1.0f) {
    t = 1.0f;
  } else if (total >= kHitFromTotalStart) {
    t = (total - kHitFromTotalStart) * kHitFromTotalSlope;
  }
  if (t > 1.0f) t = 1.0f;
  if (index < 0 || index >= hitDamages_.Size()) return t;
  const float h = hitDamages_[index] > t ? hitDamages_[index] : t;
  return h < 1.0f ? h : 1.0f;
}

float Entity::GetMaxHitDamage() const {
  float m = 0.0f;
  for (int i = 0; i < hitDamages_.Size(); i++) m = hitDamages_[i] > m ? hitDamages_[i] : m;
  return m;
}

float Entity::GetHitDamageRaw(int index) const {
  return index >= 0 && index < hitDamages_.Size() ? hitDamages_[index] : 0.0f;
}

void Entity::SetHit(Object* source, int index, float value, bool notify) {
  // Callers pass indices below the hit count; any other changes nothing.
  if (index < 0 || index >= hitDamages_.Size()) return;
  if (value > 1.0f) value = 1.0f;
  if (!notify) {
    hitDamages_[index] = value;
    return;
  }
  const float old = GetHitPointDamage(index);
  hitDamages_[index] = value;
  const float now = GetHitPointDamage(index);
  if ((old < 0.5f && now >= 0.5f) || (old < 0.7f && now >= 0.7f)) OnHitPointThreshold(index, source);
  if (old < 1.0f && now >= 1.0f) DestroyHitPoint(source, index);
}

Entity* Entity::CreateHitPointEffects(Object* killer, int index) {
  const EntityType* type = GetEntityType();
  if (!type || index >= type->HitPoints().Size()) return nullptr;
  const HitPointRecord& hit = type->HitPoints()[index];
  if (hit.destructionEffects.Size() == 0) return nullptr;
  const LODShape* shape = GetShape();
  const int levelIndex = shape ? shape->FindHitpoints() : -1;
  // Level 0 is never the hit-points level: it counts as none.
  if (levelIndex <= 0) return nullptr;
  const ShapeUsed level = shape->LevelLocked(levelIndex);
  const NamedSelection* sel = HitSelection(level.GetShape(), hit);
  if (!sel) return nullptr;
  const PointStats stats = Measure(*level.GetShape(), *sel, Vector3());
  const Vector3 centre = (stats.min + stats.max) * 0.5f;
  float h = (stats.max - stats.min).Size() * 0.5f;
  if (h < kMinHalfExtent) h = kMinHalfExtent;
  const float radius = shape->BoundingSphere();
  float ratio = radius > 0.0f ? h / radius : 1.0f;
  if (ratio > 1.0f) ratio = 1.0f;
  const DestructionEffectSize size = DestructionEffectSizes(GetDestructionAmount() * ratio, h);
  return GDestructionFactory().NewDestructionEffects(hit.destructionEffects, killer, this, size.smoke,
                                                     size.smokeScaled, size.fire, size.fireScaled, size.duration,
                                                     &centre, false);
}

void Entity::DestroyHitPoint(Object* source, int index) {
  if (index < 0 || index >= hitEffects_.Size()) return;
  Entity* effects = CreateHitPointEffects(source, index);
  if (!effects) return;
  effects->SetPosition(Position());
  GDamageServices().AddDistributedEntity(effects);
  hitEffects_[index] = effects;
  if (IExplosion* explosion = effects->GetExplosionInterface()) explosion->ExplodeAt(now);
}

Entity* Entity::GetHitEffect(int index) const {
  return index >= 0 && index < hitEffects_.Size() ? hitEffects_[index].GetLink() : nullptr;
}

float Entity::DamageHitPoint(DamageAccumulator& damage, int component, float amount) {
  if (component < 0) return 1.0f;
  const EntityType* type = GetEntityType();
  if (!type) return 1.0f;
  const AutoArray<HitPointRecord>& hits = type->HitPoints();
  for (int i = 0; i < hits.Size() && i < hitDamages_.Size(); i++) {
    const AutoArray<int>& components = hits[i].convexComponents;
    bool found = false;
    for (int j = 0; j < components.Size() && components[j] <= component; j++) {
      if (components[j] == component) found = true;
    }
    if (!found) continue;
    const float a = hits[i].invArmor * amount;
    if (a > kMinHitDamage) {
      damage.ResizeHits(i + 1);
      damage.hits[i] += a;
    }
    return hits[i].passThrough;
  }
  return 1.0f;
}

float Entity::DamageHitPointsNear(DamageAccumulator& damage, const Vector3& modelPosition, float amount,
                                  float radius) {
  const LODShape* shape = GetShape();
  const EntityType* type = GetEntityType();
  const int levelIndex = shape ? shape->FindHitpoints() : -1;
  if (!type || levelIndex < 0) return 1.0f;
  const ShapeUsed used = shape->LevelLocked(levelIndex);
  const Shape* level = used.GetShape();
  if (!level) return 1.0f;
  // The hit points where the current state poses them (a soldier's head moves with his bones).
  AnimationContext animation(GetVisualState(), Transform());
  Animate(animation, levelIndex, false, this, 0.0f);
  if (radius < 0.0f) radius *= 0.25f;
  const float r2 = radius * radius;
  const float k = radius != 0.0f ? 1.0f / std::fabs(radius) : 0.0f;
  const float minSize = 0.05f * GetGeometrySize();
  float pass = 1.0f;
  const AutoArray<HitPointRecord>& hits = type->HitPoints();
  for (int i = 0; i < hits.Size() && i < hitDamages_.Size(); i++) {
    const NamedSelection* sel = HitSelection(level, hits[i]);
    if (!sel) continue;
    const PointStats s = Measure(*level, *sel, modelPosition, &animation);
    const Vector3 centre = (s.min + s.max) * 0.5f;
    float size = 0.0f;
    for (int j = 0; j < sel->Points().Size(); j++) {
      const int index = sel->Points()[j];
      if (!ValidPoint(*level, index)) continue;
      const float d = ContextPos(&animation, *level, index).Distance(centre);
      size = d > size ? d : size;
    }
    size = size > minSize ? size : minSize;
    // Squared distances into the falloff: beyond the radius it falls with the fourth power.
    const float f = (DamageFalloff(s.maxDist2, r2) + DamageFalloff(s.meanDist2, r2) + DamageFalloff(s.minDist2, r2)) *
                    0.33333334f;
    const float a = hits[i].invArmor * f * amount;
    float q = size * size * size * k * k * k * f * kCatchShare;
    q = q < 1.0f ? q : 1.0f;
    const float through = hits[i].passThrough * q + (1.0f - q);
    pass = through < pass ? through : pass;
    if (a >= hits[i].minimalHit) {
      damage.ResizeHits(i + 1);
      damage.hits[i] += a;
    }
  }
  Deanimate(levelIndex, false);
  return type->GetInvStructuralArmor() * pass;
}

void Entity::AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) {
  // 1.
  const float t = GetTotalDamage();
  bool handled = false;
  const float d = FilterDamage(-1, t + damage.total, killer, ammo, handled);
  if (handled) {
    DamageAccumulator filtered;
    filtered.total = (d > t ? d : t) - t;
    Object::AddDamage(filtered, killer, ammo);
  } else {
    Object::AddDamage(damage, killer, ammo);
  }
  // 2.
  for (int i = 0; i < damage.hits.Size() && i < hitDamages_.Size(); i++) {
    const float h = hitDamages_[i];
    bool hitHandled = false;
    const float v = FilterDamage(i, damage.hits[i] + h, killer, ammo, hitHandled);
    SetHit(killer, i, v > h ? v : h, true);
  }
  // 3.
  OnDamageChanged();
  UpdateDependentHits(killer);
}

void Entity::UpdateDependentHits(Object* source) {
  const EntityType* type = GetEntityType();
  if (!type) return;
  const AutoArray<HitPointRecord>& hits = type->HitPoints();
  const int n = hits.Size() < hitDamages_.Size() ? hits.Size() : hitDamages_.Size();
  bool any = false;
  for (int i = 0; i < n; i++) any = any || hits[i].dependsExpression.GetSteps().Size() > 0;
  if (!any) return;
  // Inputs: "Total", then every hit point by its name, in the type's order (the order the
  // type compiled the expressions with).
  AutoArray<float> values;
  values.Add(GetTotalDamageClamped());
  for (int i = 0; i < n; i++) values.Add(hitDamages_[i]);
  for (int i = 0; i < n; i++) {
    const SimpleExpression& expression = hits[i].dependsExpression;
    if (expression.GetSteps().Size() == 0) continue;
    // Hit points changed above are seen by the ones after them.
    for (int j = 0; j < n; j++) values[j + 1] = hitDamages_[j];
    float v = 0.0f;
    if (!expression.Evaluate(v, values.Data(), values.Size())) continue;
    if (v > hitDamages_[i]) SetHit(source, i, v, true);
  }
}

void Entity::SetDamage(float value) {
  for (int i = 0; i < hitDamages_.Size(); i++) hitDamages_[i] = value;
  Object::SetDamage(value);
  UpdateDependentHits(nullptr);
}

void Entity::Repair(float amount) {
  Object::Repair(amount);
  const float total = GetTotalDamageClamped();
  for (int i = 0; i < hitDamages_.Size(); i++) {
    if (hitDamages_[i] > total) hitDamages_[i] = total;
    if (hitDamages_[i] < 1.0f && i < hitEffects_.Size()) {
      if (Entity* effects = hitEffects_[i].GetLink()) effects->SetDelete();
      hitEffects_[i].Free();
    }
  }
}

void Entity::ResetStatus() {
  Object::ResetStatus();
  // Back as new: shown, animation sources at their initial phases, undamaged, and drawn from
  // the current state without the history that led here.
  invisible_ = false;
  InitSources();
  for (int i = 0; i < hitDamages_.Size(); i++) hitDamages_[i] = 0.0f;
  for (int i = 0; i < hitEffects_.Size(); i++) {
    if (Entity* effects = hitEffects_[i].GetLink()) effects->SetDelete();
    hitEffects_[i].Free();
  }
  if (history_.Size() > 1) history_.Delete(0, history_.Size() - 1);
  HistoryChanged();
}
