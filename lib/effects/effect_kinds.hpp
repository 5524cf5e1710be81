#pragma once

// Shots' ammunition aside, the effects and world objects as the entity creation tables know them:
// smoke, explosions, craters, lights, sounds, destruction effects, particle sources, things
// (effects/things/), buildings, lamps, markers, flags and doors. Least forms: each class with its class token and
// the visual state its type makes, nothing more; the effects and world-objects subsystem grows
// them into the objects with their simulation.
//
// Main thread only.

#include "armed/entity_ai.hpp"
#include "effects/destruction_effects.hpp"
#include "effects/detector.hpp"
#include "effects/light_point_entity.hpp"
#include "effects/shot.hpp"
#include "effects/sound_objects.hpp"
#include "effects/street_lamp.hpp"
#include "effects/things/thing.hpp"
#include "effects/things/thing_effect_light.hpp"
#include "effects/things/thing_type.hpp"
#include "effects/vasi_lights.hpp"
#include "entity/entity.hpp"
#include "vehicles/vehicle_kinds.hpp"

// Effects made by the plain and internal types' tables.
class SmokeSourceVehicle : public Entity {
  SIM_CLASS_TOKEN(SmokeSourceVehicle, Entity)
  explicit SmokeSourceVehicle(EntityType* type) : Entity(type) {}
};
class Explosion : public Entity {
  SIM_CLASS_TOKEN(Explosion, Entity)
  explicit Explosion(EntityType* type) : Entity(type) {}
  // The effects class it plays, who fired it and how strong it is (0.25 .. 1).
  void SetEffect(const RStringCT& effects, Object* shooter, float intensity) {
    effects_ = effects;
    shooter_ = shooter;
    intensity_ = intensity;
  }
  const RStringCT& GetEffects() const { return effects_; }
  Object* GetShooter() const { return shooter_.GetLink(); }
  float GetIntensity() const { return intensity_; }

private:
  RStringCT effects_;
  SoftLink<Object> shooter_;
  float intensity_ = 0.0f;
};
// What a crater shows and how long: its effects class and scale, lifetime in seconds, size
// (metres) and fade.
struct CraterEffect {
  RStringCT effects;
  float effectScale = 0.0f;
  float lifetime = 0.0f;
  float size = 0.0f;
  float fade = 0.0f;
};
class Crater : public Entity {
  SIM_CLASS_TOKEN(Crater, Entity)
  explicit Crater(EntityType* type) : Entity(type) {}
  void SetEffect(const CraterEffect& effect) { effect_ = effect; }
  const CraterEffect& GetEffect() const { return effect_; }

private:
  CraterEffect effect_;
};
// A crater on a hit object, kept at a point of the object's model space.
class CraterOnVehicle : public Entity {
  SIM_CLASS_TOKEN(CraterOnVehicle, Entity)
  explicit CraterOnVehicle(EntityType* type) : Entity(type) {}
  void SetEffect(const CraterEffect& effect, Object* object, const Vector3& modelPosition, const Vector3& normal) {
    effect_ = effect;
    object_ = object;
    modelPosition_ = modelPosition;
    normal_ = normal;
  }
  const CraterEffect& GetEffect() const { return effect_; }
  Object* GetHitObject() const { return object_.GetLink(); }
  const Vector3& GetModelPosition() const { return modelPosition_; }
  const Vector3& GetNormal() const { return normal_; }

private:
  CraterEffect effect_;
  SoftLink<Object> object_;
  Vector3 modelPosition_;
  Vector3 normal_;
};
class Slop : public Entity {
  SIM_CLASS_TOKEN(Slop, Entity)
  explicit Slop(EntityType* type) : Entity(type) {}
};
class Smoke : public Entity {
  SIM_CLASS_TOKEN(Smoke, Entity)
  explicit Smoke(EntityType* type) : Entity(type) {}
};
// A moving puff of smoke (made by the cloudlet sources, not by the entity factory).
class Cloudlet : public Smoke {
  SIM_CLASS_TOKEN(Cloudlet, Smoke)
  explicit Cloudlet(EntityType* type) : Smoke(type) {}
  float LevelSizeFactor() const override { return 10.0f; }
};
// An invisible entity that plays one dynamic sound (a "CfgSFX" class) where it stands.
class DynSoundSource : public Entity {
  SIM_CLASS_TOKEN(DynSoundSource, Entity)
  explicit DynSoundSource(EntityType* type);
  ~DynSoundSource() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(DynSoundSource)); }
  // The sound's simulation (the world's fixed sound sources name it): the "CfgSFX" class it
  // plays; an empty name plays nothing.
  const RStringCT& GetSimulationName() const { return simulationName_; }
  void SetSimulationName(const RStringCT& name);
  DynSoundObject* GetSound() const { return sound_.GetRef(); }

  void Simulate(float deltaT, int precision) override;
  // The entity's keys, then the sound's name as "name".
  LSError Serialize(ParamArchive& ar) override;

private:
  RStringCT simulationName_;
  Ref<DynSoundObject> sound_;
};
// ObjectDestructed and DestructionEffects: destruction_effects.hpp.
class CParticleSource : public Entity {
  SIM_CLASS_TOKEN(CParticleSource, Entity)
  explicit CParticleSource(EntityType* type) : Entity(type) {}
};

// World objects.
class Building : public EntityAIFull {
  SIM_CLASS_TOKEN(Building, EntityAIFull)
  Building(EntityType* type, ObjectId id, int flag) : EntityAIFull(type) {}
  // A building (a church, a fountain) animates while it is simulated at all.
  bool HasAnimator() const override { return GetSimulationStep() > 0.0f; }
};
class Church : public Building {
  SIM_CLASS_TOKEN(Church, Building)
  Church(EntityType* type, ObjectId id) : Building(type, id, 1) {}
};
class Fountain : public Building {
  SIM_CLASS_TOKEN(Fountain, Building)
  Fountain(EntityType* type, ObjectId id) : Building(type, id, 1) {}
};
class Fireplace : public Building {
  SIM_CLASS_TOKEN(Fireplace, Building)
  explicit Fireplace(EntityType* type) : Building(type, ObjectId(), 1) {}
};
// StreetLamp: street_lamp.hpp; VASILights: vasi_lights.hpp.
class LaserTarget : public EntityAIFull {
  SIM_CLASS_TOKEN(LaserTarget, EntityAIFull)
  LaserTarget(EntityType* type, int flag) : EntityAIFull(type) {}
};
class ArtilleryMarkerTarget : public EntityAIFull {
  SIM_CLASS_TOKEN(ArtilleryMarkerTarget, EntityAIFull)
  ArtilleryMarkerTarget(EntityType* type, int flag) : EntityAIFull(type) {}
};
class NVMarkerTarget : public EntityAIFull {
  SIM_CLASS_TOKEN(NVMarkerTarget, EntityAIFull)
  NVMarkerTarget(EntityType* type, int flag) : EntityAIFull(type) {}
};
class Flag : public Entity {
  SIM_CLASS_TOKEN(Flag, Entity)
  Flag(EntityType* type, ObjectId id) : Entity(type) {}
};
class FlagCarrier : public EntityAIFull {
  SIM_CLASS_TOKEN(FlagCarrier, EntityAIFull)
  explicit FlagCarrier(EntityType* type) : EntityAIFull(type) {}
};
class Door : public Transport {
  SIM_CLASS_TOKEN(Door, Transport)
  Door(EntityType* type, int flag) : Transport(type) {}
};

// Types.
class BuildingType : public EntityAIType {
  SIM_CLASS_TOKEN(BuildingType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(BuildingType)); }
};
class ChurchType : public BuildingType {
  SIM_CLASS_TOKEN(ChurchType, BuildingType)
  using BuildingType::BuildingType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(ChurchType)); }
};
class FountainType : public BuildingType {
  SIM_CLASS_TOKEN(FountainType, BuildingType)
  using BuildingType::BuildingType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(FountainType)); }
};
class LaserTargetType : public EntityAIType {
  SIM_CLASS_TOKEN(LaserTargetType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(LaserTargetType)); }
};
class ArtilleryMarkerTargetType : public EntityAIType {
  SIM_CLASS_TOKEN(ArtilleryMarkerTargetType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(ArtilleryMarkerTargetType)); }
};
class NVMarkerTargetType : public EntityAIType {
  SIM_CLASS_TOKEN(NVMarkerTargetType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(NVMarkerTargetType)); }
};
class FlagType : public EntityType {
  SIM_CLASS_TOKEN(FlagType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(FlagType)); }
};
class FlagCarrierType : public EntityAIType {
  SIM_CLASS_TOKEN(FlagCarrierType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(FlagCarrierType)); }
};
class DoorType : public TransportType {
  SIM_CLASS_TOKEN(DoorType, TransportType)
  using TransportType::TransportType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(DoorType)); }
};

// The landscape's creator of the objects of typed model classes (SetTypedLandscapeObjectCreator):
// street lamps of a StreetLampType, and buildings, churches, fountains and approach lights by
// their type's simulation; null (a plain object) for anything else.
Object* CreateTypedLandscapeObject(LODShape* model, const RStringCT& modelClass, int objectNumber, ObjectId id);

// Installs the type and effect classes of this library into the registries, and the typed
// landscape-object creator (idempotent).
void RegisterEffectsEntityKinds();
