// The start of an object's destruction effects by its destruction kind.

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/damage/explosion.hpp"
#include "entity/entity.hpp"
#include "entity/object.hpp"
#include "entity/object_subclasses.hpp"

namespace {

// Objects farther than this beyond the destroyed object's radius are never woken.
constexpr float kWakeMargin = 25.0f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// U(a, b) of the global generator.
float Uniform(float a, float b) { return a + (b - a) * GRandGen.RandomValue(); }

class DestructionStart {
public:
  DestructionStart(Object& object) : object_(object), services_(GDamageServices()) {}

  bool LocalOrPrimary() const { return object_.IsLocal() || NetworkCreatorOf(object_) == 1; }

  // Handed to the world where it was placed.
  void AddToWorld(Entity* entity) const { services_.AddDistributedEntity(entity); }

  // Told to the other machines when this one owns the object and the others do not already
  // know it by its landscape id.
  void Announce(Entity& entity) const {
    if (object_.IsLocal() && NetworkCreatorOf(object_) != 1) services_.CreateVehicle(entity, 1, RStringCT(), -1);
  }

  // Placed at the object's position, handed to the world, then announced.
  void Add(Entity* entity) const {
    if (!entity) return;
    entity->SetPosition(object_.Position());
    AddToWorld(entity);
    Announce(*entity);
  }

  void Marker(float duration) const { Add(GDestructionFactory().NewObjectDestructed(&object_, duration)); }

  void WakeNeighbours() const {
    const float radius = object_.GetRadius();
    AutoArray<Object*> near;
    services_.ObjectsInRange(object_.Position(), radius + kWakeMargin, near);
    for (int i = 0; i < near.Size(); i++) {
      Object* other = near[i];
      if (!other || other == &object_) continue;
      const float reach = radius + other->GetRadius();
      if (other->Position().Distance(object_.Position()) <= reach) other->WakeUp();
    }
  }

private:
  Object& object_;
  DamageServices& services_;
};

}  // namespace

void Object::StartDestructionEffects(Object* killer, float damage, float a, float b) {
  DestructionStart start(*this);
  DamageServices& services = GDamageServices();
  const float r = services.ObjectRandom(*this, 0);
  const ObjectDestroyAnim* animations = GetDestructionAnimation();
  switch (GetDestructionKind()) {
    case DestructBuilding:
    case DestructBuildingNoDeformation: {
      Entity* existing = GetDestructionEffects();
      if (existing && existing->GetExplosionInterface()) break;
      const bool described = CanSmoke() && GetDestructionEffectsDescription();
      if (described && start.LocalOrPrimary()) {
        CreateDestructionEffects(killer, nullptr, true);
      } else if (!described) {
        float duration;
        if (animations && animations->Size() > 0) {
          duration = r * animations->GetDestroyAnimationValue(r);
        } else {
          const float top = Position().y + GetRadius();
          const float ground = services.SurfaceY(Position().x, Position().z);
          const float height = top > ground ? top - ground : 0.0f;
          duration = std::sqrt(height) * (0.8f * r + 0.4f) * 0.44f;
        }
        start.Marker(duration);
      }
      break;
    }
    case DestructEngine:
    case DestructWreck: {
      if (!CanSmoke() || GetDestructionEffects() || !start.LocalOrPrimary()) break;
      if (!CreateDestructionEffects(killer, nullptr, true)) {
        const float s = GetRadius() / 3.0f;
        const float size1 = Clamp(s, 0.25f, 2.0f) * Uniform(0.8f, 1.2f);
        const float size2 = Clamp(s, 0.25f, 4.0f) * Uniform(0.8f, 1.2f);
        const float times = Uniform(0.8f, 1.2f);
        const float shade = Uniform(0.0f, 1.0f);
        if (Entity* smoke = GDestructionFactory().NewEngineSmoke(this, killer, size1, size2, times, shade)) {
          // The smoke rises from the centre of mass, not from the object's origin; it is
          // placed there before the world and the session see it.
          const LODShape* shape = GetShape();
          smoke->SetPosition(shape ? Transform().TransformPoint(shape->CenterOfMass()) : Position());
          start.AddToWorld(smoke);
          SetDestructionEffects(smoke);
          start.Announce(*smoke);
        }
      }
      start.Marker(animations && animations->Size() > 0 ? animations->GetDestroyAnimationValue(r) : 0.5f);
      break;
    }
    case DestructTree:
      start.Marker(1.5f);
      break;
    case DestructTent:
      start.Marker(0.75f);
      break;
    default:
      break;
  }
  start.WakeNeighbours();
}

bool Object::CreateDestructionEffects(Object* killer, const Vector3* extraPosition, bool start) {
  const AutoArray<DestructionEffectRecord>* records = GetDestructionEffectsDescription();
  if (!records) return false;
  const DestructionEffectSize size = DestructionEffectSizes(GetDestructionAmount(), GetRadius());
  Entity* effects = GDestructionFactory().NewDestructionEffects(*records, killer, this, size.smoke, size.smokeScaled,
                                                                size.fire, size.fireScaled, size.duration,
                                                                extraPosition, start);
  // Without an effects library nothing is built, and the caller falls back to its own effects.
  if (!effects) return false;
  DamageServices& services = GDamageServices();
  effects->SetPosition(Position());
  services.AddDistributedEntity(effects);
  SetDestructionEffects(effects);
  if (NetworkCreatorOf(*this) != 1) services.CreateVehicle(*effects, 1, RStringCT(), -1);
  if (start) {
    if (IExplosion* explosion = effects->GetExplosionInterface()) explosion->ExplodeAt(now);
  }
  return true;
}

bool Object::DestroySound(SoundPars& out) const {
  const int kind = GetDestructionKind();
  const char* name = kind == DestructTree || kind == DestructTent ? "TreeHit" : "BuildingHit";
  // A missing class or array is reported by the configuration's look-up.
  const ParamEntryPtr sound = MainConfig() >> "CfgDestroy" >> name >> "sound";
  if (sound.IsNull() || !sound->IsArray()) {
    out = SoundPars();
    return false;
  }
  return ReadSoundPars(*sound, out);
}
