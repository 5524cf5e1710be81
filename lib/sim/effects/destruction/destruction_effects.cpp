/*
 * Carries out the destruction of objects: explosion of stored fuel, lights, particles, sounds,
 * ruins, damage to the surroundings and the hiding of the object itself. The factory installed at
 * the end creates the entities, and each of them advances in its own Simulate until it deletes
 * itself. DestructionEffects waits for its explosion time, then runs its entries, holding damage
 * and hiding back until the ruins' types are loaded. It shares the object's destroy phase with
 * ObjectDestructed, and the steps of both only raise it. Other machines rebuild the entities from
 * creation messages and show them without dealing damage.
 */
#include "sim/effects/destruction/destruction_effects.hpp"

#include <cfloat>
#include <cmath>

#include "audio/sound_scene.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "core/strings/path_utils.hpp"
#include "core/strings/rstring.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/effect_params/effect_variables.hpp"
#include "entity/entity_services.hpp"
#include "entity/entity_type.hpp"
#include "entity/network/replication_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_codec.hpp"
#include "render/scene.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "sim/soldier/pose/shape_named_point.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"

SIM_DEFINE_CLASS_TOKEN(ObjectDestructed)
SIM_DEFINE_CLASS_TOKEN(DestructionEffects)
SIM_DEFINE_CLASS_TOKEN(SmokeSourceVehicle)
SIM_DEFINE_CLASS_TOKEN(SmokeSourceOnVehicle)

namespace {

// The period of a smoke-like entity's simulation.
constexpr float kDestructionStep = 0.2f;
// The path-planning cache around new ruins: 50 m around them plus the grid range's 25 m.
constexpr float kRuinsCacheMargin = 75.0f;
// Above this hit the stored explosives of a destroyed object do damage.
constexpr float kFuelExplosionMinHit = 50.0f;

float ClampTo(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// Used on numbers from a message, so that an infinity or NaN becomes 0 and does not spread through
// the products formed in Init.
float FiniteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

// The class `table` >> name of the main configuration, or null when there is none (the
// configuration's look-up reports it).
ParamEntryPtr DestructionConfigClass(const char* table, const char* name) {
  const ParamEntryPtr c = MainConfig() >> table >> name;
  // An error entry is turned into null as well, so callers need a single test.
  return c.NotNull() && c->IsClass() && !c->IsError() ? c : ParamEntryPtr();
}

EntityType* DestructionInternalType(const char* name) { return VehicleTypes().New(name); }

// The explosives an object holds (an armed entity's by its type, fuel and ammunition).
float SecondaryExplosionOf(Object* object) {
  EntityAIFull* ai = DynCast<EntityAIFull>(object);
  // Any other kind of object holds no explosives. The resulting hit of 0 stays below the explosion
  // threshold.
  return ai ? ai->GetSecondaryExplosion() : 0.0f;
}

// The hit of the fuel explosion: the "FuelExplosion" ammunition's, or with an object its stored
// explosives times a random factor, the indirect hit scaled alike. False when the ammunition is
// missing (reported).
bool FuelExplosionHit(IExplosion& explosion, Object* object, const Vector3& at, HitAmmo& ammo, HitInfo& info) {
  // Shared by both ExplodeIfDue methods. The caller supplies ammo and info together because info
  // keeps a pointer to ammo, which must therefore live as long as info is used.
  const Ref<EntityType> type = VehicleTypes().New("FuelExplosion");
  const AmmoType* ammoType = DynCast<AmmoType>(type.GetRef());
  if (!ammoType) {
    LogMessage("No explosion type");
    return false;
  }
  FillHitAmmo(ammo, *ammoType);
  info = HitInfo(&ammo, at, Vector3(), Vector3(0.0f, 1.0f, 0.0f), Vector3());
  if (object) {
    const float r1 = GRandGen.RandomValue();
    const float r2 = GRandGen.RandomValue();
    // Two draws are added, which favours middle values over extremes. With factors 0.5 and 0.75,
    // draws of 0.2 and 0.4 give 0.5 + 0.6 * 0.25 = 0.65.
    const float factor = explosion.minExplosionFactor +
                         (r1 + r2) * (explosion.maxExplosionFactor - explosion.minExplosionFactor);
    const float hit = SecondaryExplosionOf(object) * factor;
    // Must come before the hit is overwritten, since it needs the ammunition's original value.
    // Ammunition with hit 200 and indirect hit 100 scaled to a hit of 300 gets an indirect hit of
    // 150; an original hit of 0 gives 0 instead of a division by zero.
    info.indirectHit = info.hit > 0.0f ? info.indirectHit * hit / info.hit : 0.0f;
    info.hit = hit;
  }
  return true;
}

// The sound of an engine's fuel going up ("CfgDestroy" >> "EngineHit" >> "sound") at the point,
// its frequency varied by up to 5 %; nothing when the configuration has none.
void PlayEngineHit(const Vector3& at, const Vector3& speed) {
  ParamEntryPtr entry = MainConfig().FindEntry("CfgDestroy");
  // Each level is tested before the next name is looked up in it, so a missing class ends the call
  // without a sound.
  for (const char* name : {"EngineHit", "sound"}) {
    if (entry.IsNull() || entry->IsError()) return;
    entry = entry->FindEntry(name);
  }
  SoundPars pars;
  if (entry.IsNull() || !entry->IsArray() || !ReadSoundPars(*entry, pars)) return;
  const float frequency = pars.freq * (0.95f + 0.1f * GRandGen.RandomValue());
  GetSoundScene().OpenAndPlayOnce(pars.name.CStr(), at, speed, pars.vol, frequency, pars.distance);
}

}  // namespace

// ---- ObjectDestructed

ObjectDestructed::ObjectDestructed(EntityType* type) : Entity(type) { SetInterpolationTimes(0.0f, 0.0f); }

ObjectDestructed::ObjectDestructed(Object* object, float duration)
    : Entity(DestructionInternalType("#objectdestructed")), destroy_(object) {
  SetInterpolationTimes(0.0f, 0.0f);
  SetDuration(duration);
}

// Stored as progress per second: 4 seconds become 0.25. Zero, negative, infinite and NaN durations
// all become FLT_MAX, which completes the destruction in the first step that has any length.
void ObjectDestructed::SetDuration(float duration) {
  destSpeed_ = duration > 0.0f && std::isfinite(duration) ? 1.0f / duration : FLT_MAX;
}

// The reverse of SetDuration. FLT_MAX reads back as 0, which SetDuration turns into FLT_MAX again,
// so an instant destruction survives being sent in a message.
float ObjectDestructed::GetDuration() const { return destSpeed_ < FLT_MAX ? 1.0f / destSpeed_ : 0.0f; }

// Advances the object's destroy phase from 0 to 1 over the duration and then removes this driver.
void ObjectDestructed::Simulate(float deltaT, int precision) {
  // Where nobody can see it, the destruction completes at once.
  if (!GEntityServices().IsWithinCameraView(Position())) anim_ = 1.0f;
  Object* object = destroy_.GetLink();
  // With the object gone or without a model there is nothing left to drive.
  if (!object || !object->GetShape()) {
    SetDelete();
    return;
  }
  anim_ += destSpeed_ * deltaT;
  // Written as a negated comparison so that a NaN progress also counts as done and the driver
  // cannot run on forever.
  const bool done = !(anim_ < 1.0f);
  if (done) anim_ = 1.0f;
  // Slow start, fast end.
  const float phase = 0.8f * anim_ * anim_ + 0.2f * anim_;
  // The phase is compared on the byte scale and only raised. Half-way through, the phase is 0.8 *
  // 0.25 + 0.2 * 0.5 = 0.3, or 76.5 of 255, so an object already at 100 is left alone.
  if (phase * 255.0f > static_cast<float>(object->GetDestroyPhaseByte())) object->SetDestroyed(phase);
  if (done) SetDelete();
}

// Progress and speed are both saved, so a loaded game continues the destruction where it stood.
LSError ObjectDestructed::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  if (LSError e = ar.SerializeObjectLink("destroy", destroy_, 1)) return e;
  if (LSError e = ar.Serialize("anim", anim_, 1)) return e;
  return ar.Serialize("destSpeed", destSpeed_, 1);
}

int ObjectDestructed::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCCreate) return NMTCreateObjectDestructed;
  // No position messages: a receiver's driver runs by itself from the object and duration in the
  // creation message.
  if (messageClass == NMCUpdatePosition) return -1;
  return Entity::GetNetworkMessageType(messageClass);
}

namespace {

NetworkIdField IdFieldOf(const Object* object) {
  const NetworkId id = object ? object->GetNetworkId() : NetworkId();
  return NetworkIdField{id.creator, id.id};
}

}  // namespace

int ObjectDestructed::TransferMsg(MessageTransferContext& context) {
  // Only the sending of a creation adds fields here. Receiving goes through the create function
  // registered for the message.
  if (context.GetClass() != NMCCreate || !context.IsSending()) return Entity::TransferMsg(context);
  auto* message = dynamic_cast<NetworkMessageCreateObjectDestructed*>(context.GetMessage());
  if (message == nullptr) return Entity::TransferMsg(context);
  if (const int err = Entity::TransferMsg(context); err != TMOK) return err;
  message->destroy = IdFieldOf(GetObject());
  message->timeToLive = GetDuration();
  return TMOK;
}

// ---- DestructionEffects

DestructionEffects::DestructionEffects(EntityType* type) : Entity(type) {
  SetSimulationPrecision(kDestructionStep);
  SetInterpolationTimes(0.0f, 0.0f);
}

DestructionEffects::DestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner,
                                       Object* object, float intensity, float interval, float fireIntensity,
                                       float fireInterval, float lifeTime, const Vector3* defaultPoint,
                                       bool doDamage)
    : DestructionEffects(DestructionInternalType("#destructioneffects")) {
  Init(records, owner, object, intensity, interval, fireIntensity, fireInterval, lifeTime, defaultPoint, doDamage);
}

DestructionEffects::~DestructionEffects() { ReleaseLights(); }

void DestructionEffects::ReleaseLights() {
  // The scene's links read null once a light is gone.
  for (int i = 0; i < lights_.Size(); i++) lights_[i].light = nullptr;
}

void DestructionEffects::Init(const AutoArray<DestructionEffectRecord>& records, Object* owner, Object* object,
                              float intensity, float interval, float fireIntensity, float fireInterval,
                              float lifeTime, const Vector3* defaultPoint, bool doDamage) {
  const RStringCT objectName = object ? object->GetDebugName() : RStringCT("<none>");
  if (owner && owner->IsLandscapeObject()) {
    LogMessage("Warning: Destruction of %s owned by a static object (%s)", objectName.CStr(),
               owner->GetDebugName().CStr());
    // The effects still run, but the explosions and the creation message then name no owner.
    owner = nullptr;
  }
  object_ = object;
  owner_ = owner;
  doDamage_ = doDamage;
  // The unscaled inputs are kept because TransferMsg sends them. The receiver applies the records'
  // factors itself, so scaled values would be multiplied twice.
  intensity_ = intensity;
  interval_ = interval;
  fireIntensity_ = fireIntensity;
  fireInterval_ = fireInterval;
  lifeTime_ = lifeTime;
  ReleaseLights();
  lights_.Clear();
  particleSources_.Clear();
  sounds_.Clear();
  destructPos_.Clear();
  ruins_.Clear();
  damageAround_.Clear();
  // Every list is already empty here, so effects without an object hold nothing and are deleted by
  // their next step.
  if (!object) return;
  EffectVariables variables(0, EffectNaNMarker());
  for (int i = 0; i < records.Size(); i++) {
    const DestructionEffectRecord& r = records[i];
    // A record's numbers are factors on the values passed in: a record life of 0.5 with a passed
    // life of 60 gives 30. The result is both the entry's own time and the fifth variable.
    const float entryLife = r.lifeTime * lifeTime;
    // The configuration's expressions receive these five by place, so their order is part of the
    // contract: intensity, interval, fire intensity, fire interval, life.
    variables.SetFirstFive(r.intensity * intensity, r.interval * interval, r.intensity * fireIntensity,
                           r.interval * fireInterval, entryLife);
    const char* simulation = r.simulation.CStr();
    if (CompareNoCase(simulation, "light") == 0) {
      const Ref<LightEffectType> type = FindLightEffectType(r.type.CStr(), variables.Kind(), false);
      Color diffuse(1.0f, 1.0f, 1.0f, 1.0f), ambient(0.0f, 0.0f, 0.0f, 1.0f);
      float brightness = 0.0f;
      type->diffuse.Evaluate(diffuse, variables.Values(), variables.Count());
      type->ambient.Evaluate(ambient, variables.Values(), variables.Count());
      type->brightness.Evaluate(brightness, variables.Values(), variables.Count());
      EffectsSource::LightEntry& light = lights_.Append();
      // Created here but not yet given to the scene; ExplodeIfDue adds it when the explosion is
      // due.
      light.light = new LightPoint(diffuse, ambient);
      light.light->SetBrightness(brightness);
      // Kept in the model's space. It is turned into a world position at the explosion and in each
      // step after it, so the light follows a moving object.
      light.offset = ShapeNamedPoint(r.position, defaultPoint, object->GetShape());
      light.timeToLive = entryLife;
    } else if (CompareNoCase(simulation, "particles") == 0) {
      EffectsSource::ParticleEntry& p = particleSources_.Append();
      FindParticleSourceType(r.type.CStr(), variables.Kind())->InitSource(p.source, variables.Values(),
                                                                          variables.Count());
      if (CParticleType* type = p.source.params.type.GetRef()) {
        // The point belongs to the object's model, which is why the object and the attached flag
        // are set along with it.
        type->position = ShapeNamedPoint(r.position, defaultPoint, object->GetShape());
        type->object = object;
        type->attached = true;
      }
      p.timeToLive = entryLife;
    } else if (CompareNoCase(simulation, "sound") == 0) {
      EffectsSource::SoundEntry& sound = sounds_.Append();
      sound.name = r.type;
      sound.sound = new DynSoundObject(r.type);
      sound.timeToLive = entryLife;
    } else if (CompareNoCase(simulation, "destroy") == 0) {
      const ParamEntryPtr cls = DestructionConfigClass("CfgDestructPos", r.type.CStr());
      // Left before Append, so a missing class adds no empty entry to the list.
      if (cls.IsNull()) continue;
      DestructPosEntry& d = destructPos_.Append();
      d.timeBeforeHiding = EvaluateEffectParameter(variables, cls >> "timeBeforeHiding");
      d.hideDuration = EvaluateEffectParameter(variables, cls >> "hideDuration");
      // Counts down from the duration, while the duration itself stays fixed as the divisor for
      // the hiding progress.
      d.timeLeft = d.hideDuration;
    } else if (CompareNoCase(simulation, "ruin") == 0) {
      RuinEntry& ruin = ruins_.Append();
      // Only the model's name is noted. The ruin itself is made by CreateRuins once its type is
      // ready.
      ruin.name = NormalizeShapeName(r.type);
    } else if (CompareNoCase(simulation, "damageAround") == 0) {
      const ParamEntryPtr cls = DestructionConfigClass("CfgDamageAround", r.type.CStr());
      if (cls.IsNull()) continue;
      DamageAroundEntry& d = damageAround_.Append();
      d.radiusRatio = EvaluateEffectParameter(variables, cls >> "radiusRatio");
      d.indirectHit = EvaluateEffectParameter(variables, cls >> "indirectHit");
    } else {
      LogMessage("Unknown destruction effect %s for %s", simulation, objectName.CStr());
    }
  }
}

// Runs its body once. The flag is set before the ammunition is looked up, so a missing type is
// reported a single time and the remaining effects still go ahead.
void DestructionEffects::ExplodeIfDue() {
  if (exploded || now < explosionTime) return;
  // The lights appear with the explosion, where the object holds them.
  Object* object = GetObject();
  Scene* scene = GEntityServices().GetScene();
  for (int i = 0; i < lights_.Size(); i++) {
    EffectsSource::LightEntry& e = lights_[i];
    if (!e.light) continue;
    // Placed before it joins the scene, so that it does not shine from its default position.
    if (object) e.light->SetPosition(object->Transform() * e.offset);
    if (scene) scene->AddLight(e.light.GetRef());
  }
  exploded = true;
  HitAmmo ammo;
  HitInfo info(nullptr, Position(), Vector3(), Vector3(0.0f, 1.0f, 0.0f), Vector3());
  if (!FuelExplosionHit(*this, object, Position(), ammo, info)) return;
  // The hit must exceed 50; exactly 50 does nothing. Only the machine where the effects are local
  // deals the damage, so it is not dealt again by those that merely show them.
  if (info.hit > kFuelExplosionMinHit && IsLocal()) {
    GShotWorld().ExplosionDamage(GetOwner(), nullptr, object, info, nullptr, -1, 1.0f, 0.3f);
  }
}

// Both the object and the surface beneath or above it must be below sea level. With the sea at 0,
// an object at -3 over a surface at -5 is under water, while one at -3 in a hollow under ground at
// 10 is not.
bool DestructionEffects::IsUnderWater(const Object& object) const {
  const DamageServices& services = GDamageServices();
  const Vector3& p = object.Position();
  return p.y < services.SeaLevel() && services.SurfaceY(p.x, p.z) < services.SeaLevel();
}

// One step of the effects. The entity stays while an entry still has time, a ruin is still to come
// or a ruin still stands.
void DestructionEffects::Simulate(float deltaT, int precision) {
  Object* object = GetObject();
  if (!object) {
    SetDelete();
    return;
  }
  // Comes first because the explosion and the particles take their place from this entity.
  SetTransform(object->Transform());
  ExplodeIfDue();
  const bool underWater = IsUnderWater(*object);
  // Until the explosion no entry runs and no time is counted down, so every life time starts from
  // the explosion.
  if (!exploded) return;
  bool alive = false;
  for (int i = 0; i < lights_.Size(); i++) {
    EffectsSource::LightEntry& e = lights_[i];
    // Under water the time is set to 0 rather than paused, so an entry put out stays out even if
    // the object surfaces again.
    e.timeToLive = underWater && !e.doUnderWater ? 0.0f : e.timeToLive - deltaT;
    if (e.timeToLive > 0.0f && e.light) {
      e.light->SetPosition(object->Transform() * e.offset);
      alive = true;
    } else {
      e.light = nullptr;
    }
  }
  for (int i = 0; i < particleSources_.Size(); i++) {
    EffectsSource::ParticleEntry& e = particleSources_[i];
    e.timeToLive = underWater && !e.doUnderWater ? 0.0f : e.timeToLive - deltaT;
    if (e.timeToLive > 0.0f) {
      e.source.Emit(this, deltaT);
      alive = true;
    }
  }
  for (int i = 0; i < sounds_.Size(); i++) {
    EffectsSource::SoundEntry& e = sounds_[i];
    if (underWater && !e.doUnderWater) e.timeToLive = 0.0f;
    if (e.timeToLive > 0.0f && e.sound) {
      // The step that uses up the remaining time still counts as alive. The next step therefore
      // still takes place and stops the sound before the entity can be deleted.
      e.timeToLive -= deltaT;
      e.sound->Step(*object, deltaT, precision);
      alive = true;
    } else if (e.sound) {
      e.sound->Stop();
      e.sound = nullptr;
    }
  }
  // Damage around and hiding both wait for the ruins, so the object does not vanish while its
  // replacement is still loading.
  if (CreateRuins(true)) {
    if (doDamage_) {
      for (int i = 0; i < damageAround_.Size(); i++) {
        const DamageAroundEntry& d = damageAround_[i];
        if (underWater && !d.doUnderWater) continue;
        HitInfo info(nullptr, object->Position(), Vector3(), Vector3(0.0f, 1.0f, 0.0f), Vector3());
        info.indirectHit = d.indirectHit;
        // The range grows with the object: a radius of 12 and a ratio of 1.5 give 18.
        info.indirectHitRange = object->GetRadius() * d.radiusRatio;
        GShotWorld().ExplosionDamage(GetOwner(), nullptr, object, info, nullptr, -1, 1.0f, 0.3f);
      }
    }
    // Emptied even when no damage was dealt, so the damage happens in the first step with the
    // ruins ready and is not repeated.
    damageAround_.Clear();
    for (int i = 0; i < destructPos_.Size(); i++) {
      DestructPosEntry& d = destructPos_[i];
      if (d.timeBeforeHiding > 0.0f) {
        d.timeBeforeHiding -= deltaT;
        alive = true;
        // The step that ends the delay does not yet hide anything; hiding begins with the
        // following one.
        continue;
      }
      if (!(d.timeLeft > 0.0f)) continue;
      d.timeLeft -= deltaT;
      if (d.timeLeft > 0.0f) alive = true;
      // Progress is the used share of the duration: with a duration of 4 and 1 left it is 0.75, or
      // about 191 on the byte scale.
      const float u = d.hideDuration > 0.0f ? ClampTo(1.0f - d.timeLeft / d.hideDuration, 0.0f, 1.0f) : 1.0f;
      // The time has already been counted down above, so an entry that may not act under water
      // still comes to its end and does not keep the entity alive.
      if (underWater && !d.doUnderWater) continue;
      if (u * 255.0f > static_cast<float>(object->GetDestroyPhaseByte())) object->SetDestroyed(u);
    }
  } else {
    // Ruins still to come keep the hiding waiting.
    alive = true;
  }
  // Standing ruins keep the entity although nothing else runs, because its links are what
  // RemoveRuins works from.
  if (!alive && ruins_.Size() == 0) SetDelete();
}

// Makes the ruins still outstanding and returns false while a type is loading. An entry's name
// tells its state: filled means still to be made, empty with a ruin means made, empty without one
// means given up or gone.
bool DestructionEffects::CreateRuins(bool wait) {
  Object* object = GetObject();
  bool all = true;
  for (int i = 0; i < ruins_.Size(); i++) {
    RuinEntry& e = ruins_[i];
    if (e.name.IsEmpty()) continue;
    // A type still loading ends this call; the next step tries again.
    if (wait && !VehicleTypes().IsModelClassReady(e.name.CStr())) {
      all = false;
      break;
    }
    const Ref<EntityType> type = VehicleTypes().NewForModel(e.name.CStr());
    if (!type) {
      LogMessage("Failed ruin creation: no type for %s", e.name.CStr());
      // An empty name marks the entry as given up, so the failure is logged once and not tried
      // again in every step.
      e.name = RStringCT();
      continue;
    }
    Ref<Object> created(type->CreateEntity(0));
    Entity* ruin = DynCast<Entity>(created.GetRef());
    if (!ruin) {
      LogMessage("Failed ruin creation: type %s", e.name.CStr());
      e.name = RStringCT();
      continue;
    }
    // Without the object the ruin keeps the place its creation gave it.
    if (object) {
      // Both models' modelling origins coincide.
      const LODShape* ruinShape = ruin->GetShape();
      const LODShape* objectShape = object->GetShape();
      const Vector3 ruinCentre = ruinShape ? ruinShape->BoundingCenter() : Vector3();
      const Vector3 objectCentre = objectShape ? objectShape->BoundingCenter() : Vector3();
      ruin->SetTransform(
          Matrix4P(object->Orientation(), object->Position() + object->Orientation() * (ruinCentre - objectCentre)));
    }
    ruin->SetDestructionKind(DestructNo);
    // Added only after transform and destruction kind are set, so the world receives the ruin in
    // its final state.
    GDamageServices().AddDistributedEntity(ruin);
    e.ruin = ruin;
    e.name = RStringCT();
  }
  // Entries given up hold nothing.
  for (int i = ruins_.Size() - 1; i >= 0; i--) {
    if (ruins_[i].name.IsEmpty() && !ruins_[i].ruin.GetLink()) ruins_.Delete(i);
  }
  // Done once, and only when no ruin is outstanding, because the area to clear is spanned by the
  // positions of all of them.
  if (all && !ruinsMapUpdated_) {
    ruinsMapUpdated_ = true;
    ClearRuinsPathCache(object);
  }
  return all;
}

// Clears the path-planning cache in the rectangle around all ruins, and around the object itself
// if it was a static obstacle, so that routes are planned with the new situation.
void DestructionEffects::ClearRuinsPathCache(const Object* object) {
  bool any = false;
  Vector3 lo, hi;
  // Only x and z matter for the grid; the height carried along is not used.
  auto take = [&](const Vector3& p) {
    if (!any) {
      lo = hi = p;
      any = true;
      return;
    }
    lo = Vector3(std::min(lo.x, p.x), 0.0f, std::min(lo.z, p.z));
    hi = Vector3(std::max(hi.x, p.x), 0.0f, std::max(hi.z, p.z));
  };
  for (int i = 0; i < ruins_.Size(); i++) {
    if (const Entity* ruin = ruins_[i].ruin.GetLink()) take(ruin->Position());
  }
  // A fallen tree or flattened tent no longer stands in the way.
  if (object && object->IsObstacle() && (object->GetFlags() & Object::kFlagStatic) != 0) take(object->Position());
  if (!any) return;
  DamageServices& services = GDamageServices();
  const float grid = services.LandGrid();
  if (!(grid > 0.0f)) return;
  const int range = services.LandRange();
  if (range <= 0) return;
  // Only the cells inside the grid are cleared; positions that are no numbers clear nothing.
  const float last = static_cast<float>(range - 1);
  // With a grid of 50 and a single ruin at x = 1000, the area reaches from 925 to 1075, which
  // gives the columns 18 to 21.
  const float x0f = std::floor((lo.x - kRuinsCacheMargin) / grid);
  const float x1f = std::floor((hi.x + kRuinsCacheMargin) / grid);
  const float z0f = std::floor((lo.z - kRuinsCacheMargin) / grid);
  const float z1f = std::floor((hi.z + kRuinsCacheMargin) / grid);
  if (!(x1f >= 0.0f && z1f >= 0.0f && x0f <= last && z0f <= last)) return;
  // Limited while still floating point, since converting a float outside the range of int is
  // undefined.
  const int x0 = static_cast<int>(std::max(x0f, 0.0f));
  const int x1 = static_cast<int>(std::min(x1f, last));
  const int z0 = static_cast<int>(std::max(z0f, 0.0f));
  const int z1 = static_cast<int>(std::min(z1f, last));
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) services.DropOperCache(x, z);
  }
}

// Deletes the ruins that stand and drops their links. Such entries have neither name nor ruin
// left, so the next CreateRuins removes them.
void DestructionEffects::RemoveRuins() {
  for (int i = 0; i < ruins_.Size(); i++) {
    if (Entity* ruin = ruins_[i].ruin.GetLink()) ruin->SetDelete();
    ruins_[i].ruin = nullptr;
  }
}

// Jumps to the final state without the way there: times run out, sounds stop, the object is hidden
// and the ruins are made at once.
void DestructionEffects::FinishNow() {
  // Set directly instead of through ExplodeIfDue, so a pending fuel explosion no longer takes
  // place and its lights are not added to the scene.
  exploded = true;
  for (int i = 0; i < lights_.Size(); i++) {
    lights_[i].timeToLive = 0.0f;
    lights_[i].light = nullptr;
  }
  for (int i = 0; i < particleSources_.Size(); i++) particleSources_[i].timeToLive = 0.0f;
  for (int i = 0; i < sounds_.Size(); i++) {
    sounds_[i].timeToLive = 0.0f;
    if (sounds_[i].sound) sounds_[i].sound->Stop();
    sounds_[i].sound = nullptr;
  }
  // Dropped without being dealt, so jumping to the end does not harm the surroundings.
  damageAround_.Clear();
  for (int i = 0; i < destructPos_.Size(); i++) {
    destructPos_[i].timeBeforeHiding = 0.0f;
    destructPos_[i].timeLeft = 0.0f;
  }
  // The object is hidden now: the step passes over entries already done.
  Object* object = GetObject();
  if (object && destructPos_.Size() > 0) {
    const bool underWater = IsUnderWater(*object);
    for (int i = 0; i < destructPos_.Size(); i++) {
      // One entry that may act is enough, as each of them would end in the same full destroy
      // phase.
      if (!underWater || destructPos_[i].doUnderWater) {
        object->SetDestroyed(1.0f);
        break;
      }
    }
  }
  CreateRuins(false);
  // With ruins standing, the entity remains to hold them.
  if (ruins_.Size() == 0) SetDelete();
}

// The archive names differ from the field names and are what saved games contain, so renaming a
// field must not change them.
LSError DestructionEffects::DestructPosEntry::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("doUnderWater", doUnderWater, 1)) return e;
  if (LSError e = ar.Serialize("delay", timeBeforeHiding, 1)) return e;
  if (LSError e = ar.Serialize("duration", hideDuration, 1)) return e;
  return ar.Serialize("time", timeLeft, 1);
}

LSError DestructionEffects::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  if (LSError e = ar.SerializeFloatDef("minExplosionFactor", minExplosionFactor, 1, 0.5f)) return e;
  if (LSError e = ar.SerializeFloatDef("maxExplosionFactor", maxExplosionFactor, 1, 0.75f)) return e;
  // The default is the latest possible time, for which ExplodeIfDue keeps returning without an
  // explosion.
  if (LSError e = ar.SerializeTimeDef("explosionTime", explosionTime, 1, Time(Time::kMax))) return e;
  if (LSError e = ar.Serialize("exploded", exploded, 1)) return e;
  if (LSError e = ar.SerializeObjectLink("object", object_, 1)) return e;
  if (LSError e = ar.SerializeObjectLink("owner", owner_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("particleSources", particleSources_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("sounds", sounds_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("destructPos", destructPos_, 1)) return e;
  // Lights are not saved; those held join the scene again once exploded.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond && exploded) {
    if (Scene* scene = GEntityServices().GetScene()) {
      for (int i = 0; i < lights_.Size(); i++) {
        if (lights_[i].light) scene->AddLight(lights_[i].light.GetRef());
      }
    }
  }
  return LSOK;
}

int DestructionEffects::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCCreate) return NMTCreateDestructionEffects;
  if (messageClass == NMCUpdatePosition) return -1;
  return Entity::GetNetworkMessageType(messageClass);
}

// Sends the two ids and the five unscaled numbers but not the records. The receiver takes those
// from its own copy of the object.
int DestructionEffects::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCCreate || !context.IsSending()) return Entity::TransferMsg(context);
  auto* message = dynamic_cast<NetworkMessageCreateDestructionEffects*>(context.GetMessage());
  if (message == nullptr) return Entity::TransferMsg(context);
  if (const int err = Entity::TransferMsg(context); err != TMOK) return err;
  message->object = IdFieldOf(GetObject());
  message->owner = IdFieldOf(GetOwner());
  message->intensity = intensity_;
  message->interval = interval_;
  message->fireIntensity = fireIntensity_;
  message->fireInterval = fireInterval_;
  message->lifeTime = lifeTime_;
  return TMOK;
}

// ---- SmokeSourceVehicle

SmokeSourceVehicle::SmokeSourceVehicle(EntityType* type)
    : SmokeSourceVehicle(type, DestructionConfigClass("CfgCloudlets", "DefaultSmoke"), 1.0f, 1.0f, nullptr) {}

// The given density and size are applied after the smoke class is loaded. The entity then steps at
// the interval the smoke source holds at that point, so the precision has to be set after the load
// too.
SmokeSourceVehicle::SmokeSourceVehicle(EntityType* type, const ParamEntryPtr& smokeClass, float density, float size,
                                       Object* owner)
    : Entity(type), owner_(owner), fire_(0.05f), darkFire_(0.05f) {
  SetKind(KindTemporaryEntity);
  SmokeSource::Load(smokeClass);
  SetDensity(density);
  SetSize(size);
  fire_.Load(DestructionConfigClass("CfgCloudlets", "Explosion"));
  // This second fire does not read a configuration class; its dark colour is given here.
  darkFire_.cloudletColor = Color(0.15f, 0.15f, 0.1f, 1.0f);
  for (WeaponCloudsSource* f : {&fire_, &darkFire_}) f->size = f->sourceSize = size;
  SetSimulationPrecision(interval);
  SetInterpolationTimes(0.0f, 0.0f);
}

SmokeSourceVehicle::~SmokeSourceVehicle() { light_ = nullptr; }

// Turns a smoking wreck into a burning one when its time comes: fire, a long smoke, a sound and,
// on the owning machine, damage.
void SmokeSourceVehicle::ExplodeIfDue() {
  if (exploded || now < explosionTime) return;
  // Set before every early return, so a missing ammunition or too small a hit is not tried again.
  // The entity can then end as soon as its smoke is over.
  exploded = true;
  Object* vehicle = GetBurningVehicle();
  HitAmmo ammo;
  HitInfo info(nullptr, Position(), Vector3(), Vector3(0.0f, 1.0f, 0.0f), Vector3());
  if (!FuelExplosionHit(*this, vehicle, Position(), ammo, info)) return;
  const float hit = info.hit;
  if (!(hit > kFuelExplosionMinHit)) return;
  // Size and duration grow with the hit within limits: a hit of 400 gives size 0.4 and 0.8 s, one
  // of 1000 gives size 1.0 and 1.25 s, where the duration is already capped.
  const float e = ClampTo(hit * 0.001f, 0.25f, 1.25f);
  const float t = ClampTo(hit * 0.002f, 0.25f, 1.25f);
  for (WeaponCloudsSource* f : {&fire_, &darkFire_}) {
    f->size = f->sourceSize = e;
    f->SetTimeToLive(t);
  }
  // Forty seconds varied by a fifth either way: a draw of 0.25 gives 0.9 * 40 = 36 s.
  const float burn = (0.8f + 0.4f * GRandGen.RandomValue()) * 40.0f;
  SetIn(0.0f);
  timeToLive = burn;
  SetOut(burn);
  PlayEngineHit(Position(), Speed());
  // Fire, smoke and sound appear wherever the entity runs, but only the machine where it is local
  // deals the damage.
  if (IsLocal()) GShotWorld().ExplosionDamage(GetOwner(), nullptr, vehicle, info, nullptr, -1, 1.0f, 0.3f);
}

void SmokeSourceVehicle::Simulate(float deltaT, int precision) {
  ExplodeIfDue();
  const Vector3 position = Position();
  const Vector3 velocity = Speed();
  const bool over = SmokeSource::Simulate(position, velocity, deltaT);
  // Both fires are stepped while either burns, and a burning fire keeps the entity even if its
  // smoke is over.
  if (fire_.IsActive() || darkFire_.IsActive()) {
    fire_.Simulate(position, velocity, 0.8f, deltaT);
    darkFire_.Simulate(position, velocity, 0.8f, deltaT);
  } else if (exploded && over) {
    SetDelete();
    return;
  }
  // The light is made only while the bright fire burns, at a precision value of 2 or less, and
  // only if none is held.
  if (fire_.IsActive() && precision <= 2 && !light_) {
    light_ = new LightPoint(Color(0.0f, 0.0f, 0.0f, 1.0f), Color(0.0f, 0.0f, 0.0f, 1.0f));
    if (Scene* scene = GEntityServices().GetScene()) scene->AddLight(light_.GetRef());
  }
  if (light_) {
    // A pulse of 2 s, brightest after 1 s.
    lightTime_ += deltaT;
    // Rises and falls in a straight line: at 0.5 s with size 1.2 the factor is 0.6, and beyond 2 s
    // it is held at 0 rather than going negative.
    const float c = std::max(0.0f, (1.0f - std::fabs(lightTime_ - 1.0f)) * size);
    light_->SetPosition(position);
    light_->SetColors(Color(1.0f, 1.0f, 1.0f, 1.0f) * c, Color(0.2f, 0.2f, 0.2f, 1.0f) * c);
    if (lightTime_ >= 2.0f) light_ = nullptr;
  }
}

// The light itself is not saved but its time is, so a light made again after loading continues the
// pulse from where it was.
LSError SmokeSourceVehicle::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  if (LSError e = SmokeSource::Serialize(ar)) return e;
  if (LSError e = ar.Serialize("_lightTime", lightTime_, 1)) return e;
  if (LSError e = ar.SerializeObjectLink("_owner", owner_, 1)) return e;
  if (LSError e = ar.Serialize("_fire", fire_, 1)) return e;
  if (LSError e = ar.Serialize("_darkFire", darkFire_, 1)) return e;
  if (LSError e = ar.SerializeFloatDef("_minExplosionFactor", minExplosionFactor, 1, 0.5f)) return e;
  if (LSError e = ar.SerializeFloatDef("_maxExplosionFactor", maxExplosionFactor, 1, 0.75f)) return e;
  if (LSError e = ar.Serialize("_exploded", exploded, 1)) return e;
  return ar.SerializeTimeDef("_explosionTime", explosionTime, 1, Time(Time::kMax));
}

// ---- SmokeSourceOnVehicle

SmokeSourceOnVehicle::SmokeSourceOnVehicle(const ParamEntryPtr& smokeClass, float density, float size, Object* owner,
                                           Object* vehicle, const Vector3& modelPosition)
    : SmokeSourceVehicle(DestructionInternalType("#smokesource"), smokeClass, density, size, owner),
      AttachedOnVehicle(vehicle, modelPosition, Vector3(0.0f, 0.0f, 1.0f)) {}

// Called with the vehicle's transform, it moves the smoke to the attached point given in the
// vehicle's model space, facing along the vehicle's forward axis.
void SmokeSourceOnVehicle::UpdatePosition(const Matrix4P& vehicleTransform) {
  Matrix3 orientation;
  orientation.SetDirectionAndUp(vehicleTransform.Orientation() * Vector3(0.0f, 0.0f, 1.0f),
                                vehicleTransform.Orientation().Up());
  SetTransform(Matrix4P(orientation, vehicleTransform * GetAttachedPosition()));
}

LSError SmokeSourceOnVehicle::Serialize(ParamArchive& ar) {
  // The attachment comes before the smoke's own data; loading and saving share this order.
  if (LSError e = SerializeAttachment(ar)) return e;
  return SmokeSourceVehicle::Serialize(ar);
}

// ---- Network

namespace {

bool DestructionFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The entity the message's type makes, placed where the message puts it.
template <class T>
Ref<T> DestructionEntityOfMessage(const NetworkMessageCreateVehicle& message) {
  // An empty or unknown type, or one that makes an entity of another class, gives null.
  if (message.type.IsEmpty()) return Ref<T>();
  const Ref<EntityType> type = VehicleTypes().New(message.type.CStr());
  if (!type) return Ref<T>();
  Ref<Object> object(type->CreateEntity(0));
  Ref<T> entity(DynCast<T>(object.GetRef()));
  // A position that is not finite is not applied; the entity then stays where its creation put it.
  if (entity && DestructionFinite(message.position)) {
    entity->SetTransform(Matrix4P(message.orientation, message.position));
  }
  return entity;
}

}  // namespace

Ref<ObjectDestructed> CreateObjectDestructedFromMessage(const NetworkMessageCreateObjectDestructed& message,
                                                        Object* object) {
  Ref<ObjectDestructed> driver = DestructionEntityOfMessage<ObjectDestructed>(message);
  if (!driver) return driver;
  // The object may be null when its id is not known here. The driver is still returned and deletes
  // itself in its first step.
  driver->SetObject(object);
  driver->SetDuration(message.timeToLive);
  return driver;
}

Ref<DestructionEffects> CreateDestructionEffectsFromMessage(const NetworkMessageCreateDestructionEffects& message,
                                                            Object* object, Object* owner) {
  Ref<DestructionEffects> effects = DestructionEntityOfMessage<DestructionEffects>(message);
  if (!effects) return effects;
  // The effects are described by the receiver's own object, so both machines need the same
  // configuration to show the same thing.
  const AutoArray<DestructionEffectRecord>* records = object ? object->GetDestructionEffectsDescription() : nullptr;
  // Without a description Init is not run and the effects hold no object, so they are listed and
  // then end with their first step.
  if (!records) return effects;
  // The effects here only show: the machine that made them does their damage.
  effects->Init(*records, owner, object, FiniteOr0(message.intensity), FiniteOr0(message.interval),
                FiniteOr0(message.fireIntensity), FiniteOr0(message.fireInterval), FiniteOr0(message.lifeTime),
                nullptr, false);
  // Links the effects to the object, which is how ReceiveStaticObjectDestructed later finds them
  // to finish them.
  object->SetDestructionEffects(effects.GetRef());
  // Makes the explosion due at once; it happens in the next Simulate.
  effects->ExplodeAt(now);
  return effects;
}

// Built on first use and kept. Each item is added and then bound to its field by the same name, so
// the two lists must be changed together.
const NetworkMessageFormatBase& ObjectDestructedCreateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCCreate, f);
    f.Add("destroy", NDTNetworkId, NCTNone, "", 0, 0.0f);
    f.AddFloat("timeToLive", NDTFloat, NCTNone, 2.0f, "", 0, 0.0f);
    Entity::BindCreateFormat(f);
    using R = NetworkMessageCreateObjectDestructed;
    f.BindItemOffset("destroy", MessageFieldOffset(&R::destroy));
    f.BindItemOffset("timeToLive", MessageFieldOffset(&R::timeToLive));
    return f;
  }();
  return format;
}

const NetworkMessageFormatBase& DestructionEffectsCreateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCCreate, f);
    f.Add("object", NDTNetworkId, NCTNone, "", 0, 0.0f);
    f.Add("owner", NDTNetworkId, NCTNone, "", 0, 0.0f);
    for (const char* name : {"intensity", "interval", "fireIntensity", "fireInterval", "lifeTime"}) {
      f.AddFloat(name, NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    }
    Entity::BindCreateFormat(f);
    using R = NetworkMessageCreateDestructionEffects;
    f.BindItemOffset("object", MessageFieldOffset(&R::object));
    f.BindItemOffset("owner", MessageFieldOffset(&R::owner));
    f.BindItemOffset("intensity", MessageFieldOffset(&R::intensity));
    f.BindItemOffset("interval", MessageFieldOffset(&R::interval));
    f.BindItemOffset("fireIntensity", MessageFieldOffset(&R::fireIntensity));
    f.BindItemOffset("fireInterval", MessageFieldOffset(&R::fireInterval));
    f.BindItemOffset("lifeTime", MessageFieldOffset(&R::lifeTime));
    return f;
  }();
  return format;
}

namespace {

Object* FindByIdField(const NetworkObjectFinder& find, const NetworkIdField& id) {
  // The id 0:0 stands for no object and is not looked up.
  if (id.creator == 0 && id.id == 0) return nullptr;
  return find.FindObject(NetworkId{id.creator, id.id});
}

// The id and the local flag are set before the entity is listed. Being not local is also what
// keeps a received explosion from dealing damage. If listing fails, null is returned to the
// caller.
Ref<Entity> ListReceivedDestruction(Entity* entity, const NetworkMessageCreateVehicle& message) {
  entity->SetNetworkId(NetworkId{message.objectCreator, message.objectId});
  entity->SetLocal(false);
  if (!GReplicationServices().AddByListType(entity, message.list)) return Ref<Entity>();
  return Ref<Entity>(entity);
}

Ref<Entity> CreateReceivedObjectDestructed(NetworkMessage& message, const NetworkObjectFinder& find) {
  auto* create = dynamic_cast<NetworkMessageCreateObjectDestructed*>(&message);
  if (create == nullptr) return Ref<Entity>();
  Ref<ObjectDestructed> driver = CreateObjectDestructedFromMessage(*create, FindByIdField(find, create->destroy));
  if (!driver) return Ref<Entity>();
  return ListReceivedDestruction(driver.GetRef(), *create);
}

Ref<Entity> CreateReceivedDestructionEffects(NetworkMessage& message, const NetworkObjectFinder& find) {
  auto* create = dynamic_cast<NetworkMessageCreateDestructionEffects*>(&message);
  if (create == nullptr) return Ref<Entity>();
  Object* object = FindByIdField(find, create->object);
  // Only the machine that owns the destroyed object shows its destruction on the others.
  const Entity* entity = DynCast<Entity>(object);
  // The creator part of the ids is compared: effects for object 5:12 are taken from sender 5 and
  // refused from sender 7.
  if (entity && find.SenderCreator() != 0 && entity->GetNetworkId().creator != find.SenderCreator()) {
    LogMessage("Destruction effects of %d:%d refused: the object is not the sender's", entity->GetNetworkId().creator,
               entity->GetNetworkId().id);
    return Ref<Entity>();
  }
  Ref<DestructionEffects> effects = CreateDestructionEffectsFromMessage(*create, object, FindByIdField(find, create->owner));
  if (!effects) return Ref<Entity>();
  return ListReceivedDestruction(effects.GetRef(), *create);
}

}  // namespace

const NetworkMessageFormatBase& StaticObjectDestructedFormat() { return *CatalogueMessageFormat(NMTStaticObjectDestructed); }

// Returns whether the notice was accepted, not whether anything was changed.
bool ReceiveStaticObjectDestructed(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const auto* m = dynamic_cast<const NetworkMessageStaticObjectDestructed*>(&message);
  if (m == nullptr) return false;
  if (!finder.SenderMayNotify()) {
    LogMessage("Destruction of static object %d refused: not from %s", m->object.id,
               finder.ReceiverIsServer() ? "a machine of the session" : "the server");
    return false;
  }
  // A static object is named by creator 1 and its landscape id.
  const ObjectId id(m->object.id);
  // The landscape keeps the object's cell loaded from now on: the destroyed object stays.
  Object* object = m->object.creator == 1 && id.IsStatic() && TheLandscape ? TheLandscape->GetObject(id) : nullptr;
  if (object == nullptr) {
    LogMessage("Destruction of unknown static object %d", m->object.id);
    return false;
  }
  // A notice that is not immediate ends here: finding the object has already kept its cell loaded,
  // and the destruction itself is not hurried.
  if (!m->immediate) return true;
  // The damage comes first because it is what starts the effects; the line after it then brings
  // them to their end in the same call.
  if (!object->IsDead()) object->SetDamageWithEffects(1.0f);
  if (auto* effects = DynCast<DestructionEffects>(object->GetDestructionEffects())) effects->FinishNow();
  return true;
}

// The first two kinds create a new entity from the message, while the third acts on a static
// object that already exists and so has a receive function instead.
void RegisterDestructionMessages() {
  CreateMessageKind driver;
  driver.format = &ObjectDestructedCreateFormat();
  driver.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateObjectDestructed()); };
  driver.create = &CreateReceivedObjectDestructed;
  RegisterCreateMessageKind(NMTCreateObjectDestructed, driver);
  CreateMessageKind effects;
  effects.format = &DestructionEffectsCreateFormat();
  effects.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateDestructionEffects()); };
  effects.create = &CreateReceivedDestructionEffects;
  RegisterCreateMessageKind(NMTCreateDestructionEffects, effects);
  ObjectMessageKind destructed;
  destructed.format = &StaticObjectDestructedFormat();
  destructed.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageStaticObjectDestructed()); };
  destructed.messageClass = NMCUpdateGeneric;
  destructed.receive = ReceiveStaticObjectDestructed;
  RegisterObjectMessageKind(NMTStaticObjectDestructed, destructed);
}

// ---- Factory

namespace {

// Adds the damage when the world runs its postponed events, after the current step.
class EventApplyDoDammage : public IPostponedEvent {
public:
  // Damage and ammunition name are stored by value and the objects as links, because the event
  // runs after the caller's references may have ended.
  EventApplyDoDammage(Object& object, const DamageAccumulator& damage, Object* killer, const RStringCT& ammo)
      : object_(&object), killer_(killer), damage_(damage), ammo_(ammo) {}

  void Execute() override {
    // The object may have gone meanwhile.
    if (Object* object = object_.GetLink()) RunApplyDoDamage(*object, damage_, killer_.GetLink(), ammo_);
  }

private:
  SoftLink<Object> object_;
  // Pinned: a killer of the landscape stays loaded until the damage lands, so the kill keeps it.
  PinnedSoftLink<Object> killer_;
  DamageAccumulator damage_;
  RStringCT ammo_;
};

class EffectsDestructionFactory : public DestructionFactory {
public:
  Entity* NewDestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner, Object* object,
                                float intensity, float interval, float fireIntensity, float fireInterval,
                                float lifeTime, const Vector3* defaultPoint, bool doDamage) override {
    return new DestructionEffects(records, owner, object, intensity, interval, fireIntensity, fireInterval, lifeTime,
                                  defaultPoint, doDamage);
  }

  Entity* NewObjectDestructed(Object* object, float duration) override { return new ObjectDestructed(object, duration); }

  // The smoke rises from the model's centre of mass and has the killer as its owner. Times scale
  // together: a factor of 2 gives 2 for the start and 12 for both life and end. A shade of 0.5
  // halves colour and opacity alike.
  Entity* NewEngineSmoke(Object* object, Object* killer, float size1, float size2, float times,
                         float colorShade) override {
    const ParamEntryPtr cloudlet = DestructionConfigClass("CfgCloudlets", "DestructedEngineSmoke");
    const LODShape* shape = object ? object->GetShape() : nullptr;
    const Vector3 point = shape ? shape->CenterOfMass() : Vector3();
    SmokeSourceOnVehicle* smoke = new SmokeSourceOnVehicle(cloudlet, size1, size2, killer, object, point);
    smoke->SetIn(times);
    smoke->timeToLive = 6.0f * times;
    smoke->SetOut(6.0f * times);
    smoke->cloudletColor = Color(0.15f * colorShade, 0.15f * colorShade, 0.1f * colorShade, colorShade);
    return smoke;
  }

  void ApplyDoDamage(Object& object, const DamageAccumulator& damage, Object* killer, const RStringCT& ammo,
                     bool postpone) override {
    // Applied directly, the damage has taken effect when this returns; postponed, the object is
    // still unchanged at that point.
    if (!postpone) {
      RunApplyDoDamage(object, damage, killer, ammo);
      return;
    }
    GDamageServices().AddPostponedEvent(new EventApplyDoDammage(object, damage, killer, ammo));
  }
};

}  // namespace

void InstallDestructionFactory() {
  // Static because only its address is handed over, so the factory has to outlive this call.
  static EffectsDestructionFactory factory;
  SetDestructionFactory(&factory);
}
