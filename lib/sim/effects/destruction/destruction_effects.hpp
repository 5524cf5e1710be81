#pragma once

// The entities of a destruction.
//
// ObjectDestructed: the driver that runs an object's destruction phase from 0 to 1 over a
// duration (slow start, fast end), so that every machine shows the object falling, sinking or
// collapsing; far from any camera it completes at once. The phase never goes back.
//
// DestructionEffects: the effects of one destroyed object from its type's destruction-effect
// records: lights, particle sources and sounds at the object's memory points, the gradual hiding
// of the object, its replacement by ruins and the damage around it. Nothing shows before the
// explosion; then each effect runs its time and the entity deletes itself when none is left
// (one that made ruins stays and holds them). Under the sea (object and ground below the sea
// level) only the ruins are made.
//
// SmokeSourceVehicle: the simpler burning wreck of an object without such records: a smoke
// column, fire and dark-fire clouds, a short fire light, and a fuel explosion of the wreck's
// stored explosives. SmokeSourceOnVehicle rides on the wreck.
//
// Each is a network object: its creation message (78, 187; the smoke source with the entity's
// own) makes it on the other machines; the machine that made the effects applies their damage.
//
// InstallDestructionFactory puts the factory of these entities and the postponed apply-damage
// routine in place for the damage code of objects.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "entity/attachment/attached_on_vehicle.hpp"
#include "entity/damage/explosion.hpp"
#include "entity/entity.hpp"
#include "net/messages/entity_message_records.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/effects/particles/cloudlet_sources.hpp"

class NetworkObjectFinder;

struct DestructionEffectRecord;

constexpr int32_t NMTCreateObjectDestructed = 78;
constexpr int32_t NMTCreateDestructionEffects = 187;

class ObjectDestructed : public Entity {
  SIM_CLASS_TOKEN(ObjectDestructed, Entity)
  // The factory's driver: no object, progress per second 0.5.
  explicit ObjectDestructed(EntityType* type);
  int GetClassSize() const override { return static_cast<int>(sizeof(ObjectDestructed)); }
  // The driver of an object's destruction over `duration` seconds (0 or less: at once).
  ObjectDestructed(Object* object, float duration);

  Object* GetObject() const { return destroy_.GetLink(); }
  // Seconds from start to end (0: at once).
  float GetDuration() const;
  float GetProgress() const { return anim_; }
  void SetObject(Object* object) { destroy_ = object; }
  void SetDuration(float duration);
  // Raises the object's destruction phase by the step; the driver deletes itself once the
  // object is fully destroyed or gone.
  void Simulate(float deltaT, int precision) override;
  // After the entity's keys: "destroy", "anim", "destSpeed".
  LSError Serialize(ParamArchive& ar) override;
  // Created once (78), never moved by the network.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;

private:
  SoftLink<Object> destroy_;
  float anim_ = 0.0f;
  float destSpeed_ = 0.5f;
};

class NetworkMessageCreateObjectDestructed : public NetworkMessageCreateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTCreateObjectDestructed; }
  NetworkIdField destroy;
  float timeToLive = 2.0f;
};

class NetworkMessageCreateDestructionEffects : public NetworkMessageCreateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTCreateDestructionEffects; }
  NetworkIdField object;
  NetworkIdField owner;
  float intensity = 0.0f;
  float interval = 0.0f;
  float fireIntensity = 0.0f;
  float fireInterval = 0.0f;
  float lifeTime = 0.0f;
};

class DestructionEffects : public Entity, public IExplosion {
  SIM_CLASS_TOKEN(DestructionEffects, Entity)
  // The factory's entity: no object and no effects, filled by a creation message or a save.
  explicit DestructionEffects(EntityType* type);
  ~DestructionEffects() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(DestructionEffects)); }
  // Built and Init with the arguments.
  DestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner, Object* object,
                     float intensity, float interval, float fireIntensity, float fireInterval, float lifeTime,
                     const Vector3* defaultPoint, bool doDamage);

  // The effects of the records for the object, sized by the five multipliers; the default point
  // (model space, may be null) stands for records without a memory point. A static owner is
  // reported and dropped. Only the machine that made the effects does their damage.
  void Init(const AutoArray<DestructionEffectRecord>& records, Object* owner, Object* object, float intensity,
            float interval, float fireIntensity, float fireInterval, float lifeTime, const Vector3* defaultPoint,
            bool doDamage);

  IExplosion* GetExplosionInterface() override { return this; }
  // At the explosion time: the lights show, and the object's stored explosives go off (on the
  // machine that simulates the effects) when their hit is above 50.
  void ExplodeIfDue() override;
  void CreateRuinsNow() override { CreateRuins(false); }
  void RemoveRuins() override;
  // The final state at once: exploded, every effect and hiding over, the ruins made, no
  // damage; the entity then deletes itself unless it holds ruins.
  void FinishNow();

  void Simulate(float deltaT, int precision) override;
  // After the entity's keys: "minExplosionFactor", "maxExplosionFactor", "explosionTime",
  // "exploded", "object", "owner", "particleSources", "sounds", "destructPos". Lights, ruins and
  // the damage around are not saved.
  LSError Serialize(ParamArchive& ar) override;
  // Created once (187), never moved by the network.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;

  Object* GetOwner() const { return owner_.GetLink(); }
  Object* GetObject() const { return object_.GetLink(); }
  bool DoesDamage() const { return doDamage_; }
  float Intensity() const { return intensity_; }
  float Interval() const { return interval_; }
  float FireIntensity() const { return fireIntensity_; }
  float FireInterval() const { return fireInterval_; }
  float LifeTime() const { return lifeTime_; }

  struct DestructPosEntry : SerializeClass {
    bool doUnderWater = false;
    float timeBeforeHiding = 0.0f;
    float hideDuration = 0.0f;
    float timeLeft = 0.0f;
    LSError Serialize(ParamArchive& ar) override;
  };
  struct RuinEntry {
    bool doUnderWater = false;
    // The model of the ruin; cleared once it was made or given up.
    RStringCT name;
    SoftLink<Entity> ruin;
  };
  struct DamageAroundEntry {
    bool doUnderWater = false;
    float radiusRatio = 0.0f;
    float indirectHit = 0.0f;
  };
  const AutoArray<EffectsSource::LightEntry>& Lights() const { return lights_; }
  const AutoArray<EffectsSource::ParticleEntry>& ParticleSources() const { return particleSources_; }
  const AutoArray<EffectsSource::SoundEntry>& Sounds() const { return sounds_; }
  const AutoArray<DestructPosEntry>& DestructPositions() const { return destructPos_; }
  const AutoArray<RuinEntry>& Ruins() const { return ruins_; }
  const AutoArray<DamageAroundEntry>& DamageAround() const { return damageAround_; }

private:
  // The object's position and the ground there both below the sea level.
  bool IsUnderWater(const Object& object) const;
  // Makes the ruins not made yet; with `wait` a ruin whose type or model is still loading is
  // left for the next step. True once every entry is handled.
  bool CreateRuins(bool wait);
  void ClearRuinsPathCache(const Object* object);
  void ReleaseLights();

  SoftLink<Object> object_;
  SoftLink<Object> owner_;
  bool doDamage_ = false;
  float intensity_ = 0.0f;
  float interval_ = 0.0f;
  float fireIntensity_ = 0.0f;
  float fireInterval_ = 0.0f;
  float lifeTime_ = 0.0f;
  AutoArray<EffectsSource::LightEntry> lights_;
  AutoArray<EffectsSource::ParticleEntry> particleSources_;
  AutoArray<EffectsSource::SoundEntry> sounds_;
  AutoArray<DestructPosEntry> destructPos_;
  AutoArray<RuinEntry> ruins_;
  AutoArray<DamageAroundEntry> damageAround_;
  bool ruinsMapUpdated_ = false;
};

class SmokeSourceVehicle : public Entity, public SmokeSource, public IExplosion {
  SIM_CLASS_TOKEN(SmokeSourceVehicle, Entity)
  // The factory's smoke source: "CfgCloudlets" >> "DefaultSmoke", density 1, size 1, no owner.
  explicit SmokeSourceVehicle(EntityType* type);
  // A smoke of the class with the density and size (fire and dark fire of that size too).
  SmokeSourceVehicle(EntityType* type, const ParamEntryPtr& smokeClass, float density, float size, Object* owner);
  ~SmokeSourceVehicle() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(SmokeSourceVehicle)); }

  IExplosion* GetExplosionInterface() override { return this; }
  // The attached vehicle's stored explosives go off: above a hit of 50 the fire flares up for a
  // time, the smoke burns on for about 40 s and the blast damages around (on the owner).
  void ExplodeIfDue() override;

  void Simulate(float deltaT, int precision) override;
  // After the entity's keys and the smoke's: "_lightTime", "_owner", "_fire", "_darkFire",
  // "_minExplosionFactor", "_maxExplosionFactor", "_exploded", "_explosionTime".
  LSError Serialize(ParamArchive& ar) override;

  Object* GetOwner() const { return owner_.GetLink(); }
  const WeaponCloudsSource& Fire() const { return fire_; }
  const WeaponCloudsSource& DarkFire() const { return darkFire_; }
  const LightPoint* GetLight() const { return light_.GetRef(); }
  // The burning vehicle (none for a smoke source standing alone).
  virtual Object* GetBurningVehicle() const { return nullptr; }

protected:
  SoftLink<Object> owner_;

private:
  Ref<LightPoint> light_;
  float lightTime_ = 0.0f;
  WeaponCloudsSource fire_;
  WeaponCloudsSource darkFire_;
};

class SmokeSourceOnVehicle : public SmokeSourceVehicle, public AttachedOnVehicle {
  SIM_CLASS_TOKEN(SmokeSourceOnVehicle, SmokeSourceVehicle)
  // The smoke of the class riding on the vehicle at the model position, pointing along the
  // vehicle's forward axis.
  SmokeSourceOnVehicle(const ParamEntryPtr& smokeClass, float density, float size, Object* owner, Object* vehicle,
                       const Vector3& modelPosition);
  int GetClassSize() const override { return static_cast<int>(sizeof(SmokeSourceOnVehicle)); }
  Object* GetAttachedTo() const override { return GetVehicle(); }
  Object* GetBurningVehicle() const override { return GetVehicle(); }
  // The attachment, then the smoke source's keys.
  LSError Serialize(ParamArchive& ar) override;

protected:
  void UpdatePosition(const Matrix4P& vehicleTransform) override;
};

// The formats of the creation messages 78 and 187: the entity creation items, then "destroy"
// and "timeToLive" (78), or "object", "owner", "intensity", "interval", "fireIntensity",
// "fireInterval" and "lifeTime" (187).
const NetworkMessageFormatBase& ObjectDestructedCreateFormat();
const NetworkMessageFormatBase& DestructionEffectsCreateFormat();
// The driver or effects a received creation message describes, with the objects its ids name
// (null when unknown): the driver of a gone object, or effects whose object is gone or has no
// records, are made all the same and end on their first step. Null when the message's type makes
// no such entity.
Ref<ObjectDestructed> CreateObjectDestructedFromMessage(const NetworkMessageCreateObjectDestructed& message,
                                                        Object* object);
Ref<DestructionEffects> CreateDestructionEffectsFromMessage(const NetworkMessageCreateDestructionEffects& message,
                                                            Object* object, Object* owner);
// The format of the notice of a destroyed static object (204): "object", "now", "immediate".
const NetworkMessageFormatBase& StaticObjectDestructedFormat();
// The receipt of that notice, trusted from the session's server (on the server, from any machine
// of the session): with "immediate" the landscape object is destroyed here when it is not yet
// and its destruction effects show their final state at once (DestructionEffects::FinishNow).
// False (reported) for a notice refused or naming no static object this machine knows.
bool ReceiveStaticObjectDestructed(NetworkMessage& message, const NetworkObjectFinder& finder);
// Lets the machines of a session send and receive the three (idempotent).
void RegisterDestructionMessages();

// Installs the destruction factory of this library (idempotent).
void InstallDestructionFactory();
