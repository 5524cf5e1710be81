/*
 * Builds the entities of a destruction and gives the damage code a factory to make them through.
 * The effects entity sorts its records into one list per kind during construction, each with its
 * own copy of the scaled variables. The destruction marker instead works step by step, pushing
 * progress into its object until it is complete. Damage is applied at once or wrapped in an event
 * that runs later, so objects are held by soft links that may have become null by then.
 */
#include "effects/destruction_effects.hpp"

#include <cstring>

#include "armed/vehicle_type_bank.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/rstring.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"

SIM_DEFINE_CLASS_TOKEN(ObjectDestructed)
SIM_DEFINE_CLASS_TOKEN(DestructionEffects)
SIM_DEFINE_CLASS_TOKEN(SmokeSourceOnVehicle)

namespace {

// The value the effect variables of a destruction start with: a quiet NaN, so an expression
// that reads an input the destruction does not set gives no number.
float UndefinedValue() {
  const uint32_t bits = 0x7F887F88u;
  // Copied as bytes, since reading the integer through a float pointer would break the aliasing
  // rules.
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

struct KindName {
  const char* name;
  DestructionEffectKind kind;
};
const KindName kKindNames[] = {{"light", DestructionLight},   {"particles", DestructionParticles},
                               {"sound", DestructionSound},   {"destroy", DestructionDestroy},
                               {"ruin", DestructionRuin},     {"damageAround", DestructionDamageAround}};

// Letter case is ignored, so "Sound" finds DestructionSound. An unknown name gives -1, which must
// be tested before the result is used as an index.
int KindOf(const RStringCT& simulation) {
  for (const KindName& k : kKindNames) {
    if (CompareNoCase(simulation.CStr(), k.name) == 0) return k.kind;
  }
  return -1;
}

// The class `table` >> name of the main configuration, or null when there is none (the
// configuration's look-up reports it).
ParamEntryPtr ConfigClass(const char* table, const RStringCT& name) {
  const ParamEntryPtr c = MainConfig() >> table >> name.CStr();
  // An entry that exists but is a plain value also counts as missing.
  return c.NotNull() && c->IsClass() && !c->IsError() ? c : ParamEntryPtr();
}

EntityType* InternalType(const char* name) { return VehicleTypes().New(name); }

}  // namespace

ObjectDestructed::ObjectDestructed(Object* object, float duration)
    : Entity(InternalType("#objectdestructed")), object_(object), duration_(duration) {}

void ObjectDestructed::Simulate(float deltaT, int precision) {
  Object* object = object_.GetLink();
  if (!object) {
    SetDelete();
    return;
  }
  // The time advances before the progress is taken, so the first step already counts.
  time_ += deltaT;
  // With a duration of 4, one second gives 0.25. From 4 seconds on, or with a duration of 0 or
  // less, the result is exactly 1, so the object gets its final state before the marker is
  // deleted.
  const float progress = duration_ > 0.0f && time_ < duration_ ? time_ / duration_ : 1.0f;
  object->SetDestroyed(progress);
  if (progress >= 1.0f) SetDelete();
}

DestructionEffects::DestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner,
                                       Object* object, float smoke, float smokeScaled, float fire, float fireScaled,
                                       float duration, const Vector3* extraPosition, bool flag)
    : Entity(InternalType("#destructioneffects")) {
  const RStringCT objectName = object ? object->GetDebugName() : RStringCT("<none>");
  if (owner && owner->IsLandscapeObject()) {
    // Kept as the owner all the same: the effects still run.
    LogMessage("Warning: Destruction of %s owned by a static object (%s)", objectName.CStr(),
               owner->GetDebugName().CStr());
  }
  owner_ = owner;
  flag_ = flag;
  object_ = object;
  smoke_ = smoke;
  smokeScaled_ = smokeScaled;
  fire_ = fire;
  fireScaled_ = fireScaled;
  duration_ = duration;
  if (extraPosition) {
    hasExtra_ = true;
    extra_ = *extraPosition;
  }
  // Without an object the sizing values above are kept, but the effect lists stay empty.
  if (!object) return;
  EffectVariables variables(0, UndefinedValue());
  for (int i = 0; i < records.Size(); i++) {
    const DestructionEffectRecord& r = records[i];
    // The five inputs are rewritten for each record. An intensity of 2 with smoke 1.5 and fire 0.5
    // gives 3 and 1; the intervals use the scaled pair in the same way.
    variables.SetFirstFive(r.intensity * smoke, r.interval * smokeScaled, r.intensity * fire, r.interval * fireScaled,
                           r.lifeTime * duration);
    const int kind = KindOf(r.simulation);
    if (kind < 0) {
      LogMessage("Unknown destruction effect %s for %s", r.simulation.CStr(), objectName.CStr());
      continue;
    }
    DestructionEffect effect;
    effect.record = r;
    effect.variables.Resize(variables.Count());
    // Each effect needs its own copy, because the next record overwrites the shared variables.
    for (int v = 0; v < variables.Count(); v++) effect.variables[v] = variables.Get(v);
    if (kind == DestructionDestroy || kind == DestructionDamageAround) {
      effect.cls = ConfigClass(kind == DestructionDestroy ? "CfgDestructPos" : "CfgDamageAround", r.type);
      // These two kinds are dropped when their class is missing; the other kinds are kept with a
      // null class.
      if (effect.cls.IsNull()) continue;
    }
    effects_[kind].Add(effect);
  }
  // Nothing is added after construction, so each list is cut to its final size.
  for (AutoArray<DestructionEffect>& list : effects_) list.Realloc(list.Size());
}

SmokeSourceOnVehicle::SmokeSourceOnVehicle(const ParamEntryPtr& cloudlet, float size1, float size2, Object* owner,
                                           Object* attachedTo, const Vector3& modelPoint,
                                           const Vector3& modelDirection)
    : Entity(InternalType("#smokesourceonvehicle")),
      cloudlet_(cloudlet),
      size1_(size1),
      size2_(size2),
      owner_(owner),
      attachedTo_(attachedTo),
      point_(modelPoint),
      direction_(modelDirection) {}

namespace {

// Adds the damage when the world runs its postponed events, after the current step.
class EventApplyDoDammage : public IPostponedEvent {
public:
  // The damage and ammo name are copied into the event, because the caller's references may have
  // ended when it runs.
  EventApplyDoDammage(Object& object, const DamageAccumulator& damage, Object* killer, const RStringCT& ammo)
      : object_(&object), killer_(killer), damage_(damage), ammo_(ammo) {}

  // Only a missing object cancels the damage; a killer that has gone is passed on as null.
  void Execute() override {
    // The object may have gone meanwhile.
    if (Object* object = object_.GetLink()) RunApplyDoDamage(*object, damage_, killer_.GetLink(), ammo_);
  }

private:
  SoftLink<Object> object_;
  SoftLink<Object> killer_;
  DamageAccumulator damage_;
  RStringCT ammo_;
};

// Holds no data, so a single instance can serve all callers.
class EffectsDestructionFactory : public DestructionFactory {
public:
  Entity* NewDestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner, Object* object,
                                float smoke, float smokeScaled, float fire, float fireScaled, float duration,
                                const Vector3* extraPosition, bool flag) override {
    return new DestructionEffects(records, owner, object, smoke, smokeScaled, fire, fireScaled, duration,
                                  extraPosition, flag);
  }

  Entity* NewObjectDestructed(Object* object, float duration) override { return new ObjectDestructed(object, duration); }

  Entity* NewEngineSmoke(Object* object, Object* killer, float size1, float size2, float times,
                         float colorShade) override {
    const ParamEntryPtr cloudlet = ConfigClass("CfgCloudlets", RStringCT("DestructedEngineSmoke"));
    const LODShape* shape = object ? object->GetShape() : nullptr;
    // The smoke starts at the shape's centre of mass, or at the default vector when there is no
    // object or shape.
    const Vector3 point = shape ? shape->CenterOfMass() : Vector3();
    SmokeSourceOnVehicle* smoke =
        new SmokeSourceOnVehicle(cloudlet, size1, size2, killer, object, point, Vector3(0.0f, 0.0f, 1.0f));
    // The second and third times are six times the first: 2 gives 2, 12 and 12.
    smoke->SetSmokeTimes(times, 6.0f * times, 6.0f * times);
    // The shade scales all four components, so 0.5 gives 0.075, 0.075, 0.05 and 0.5.
    smoke->SetCloudletColor(Color(0.15f * colorShade, 0.15f * colorShade, 0.1f * colorShade, colorShade));
    return smoke;
  }

  void ApplyDoDamage(Object& object, const DamageAccumulator& damage, Object* killer, const RStringCT& ammo,
                     bool postpone) override {
    if (!postpone) {
      RunApplyDoDamage(object, damage, killer, ammo);
      return;
    }
    // On this path the damage has not been applied yet when the call returns.
    GDamageServices().AddPostponedEvent(new EventApplyDoDammage(object, damage, killer, ammo));
  }
};

}  // namespace

void InstallDestructionFactory() {
  // A static, because the damage code keeps using the pointer after this returns; a repeated call
  // sets the same one.
  static EffectsDestructionFactory factory;
  SetDestructionFactory(&factory);
}
