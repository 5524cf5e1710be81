#pragma once

// The entities of a destruction.
//
// ObjectDestructed: the marker that runs an object's destruction over a duration, raising its
// destroy phase from 0 to 255 (the object deforms as the phase rises), then leaves.
//
// DestructionEffects: owns the effects of one destruction (lights, particle sources, sounds,
// destroy positions, ruins, damage around), built from destruction-effect records with the
// sizing values of the destruction. Least form of the effects: each is kept as the record it
// came from with the effect variables it was given; the effects' own behaviour grows here.
//
// SmokeSourceOnVehicle: smoke of a destroyed engine attached to its object. Least form: its
// sizes, times and colour.
//
// InstallDestructionFactory puts the factory of these entities and the postponed apply-damage
// routine in place for the damage code of objects.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "entity/damage/explosion.hpp"
#include "entity/effect_params/effect_variables.hpp"
#include "entity/entity.hpp"

class ObjectDestructed : public Entity {
  SIM_CLASS_TOKEN(ObjectDestructed, Entity)
  explicit ObjectDestructed(EntityType* type) : Entity(type) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(ObjectDestructed)); }
  // The marker of an object's destruction over duration seconds (0 or less: at once).
  ObjectDestructed(Object* object, float duration);

  Object* GetObject() const { return object_.GetLink(); }
  float GetDuration() const { return duration_; }
  // Raises the object's destruction progress by the step; the marker deletes itself once the
  // object is fully destroyed or gone.
  void Simulate(float deltaT, int precision) override;

private:
  SoftLink<Object> object_;
  float duration_ = 0.0f;
  float time_ = 0.0f;
};

// The effect kinds a destruction-effect record's simulation names.
enum DestructionEffectKind {
  DestructionLight,
  DestructionParticles,
  DestructionSound,
  DestructionDestroy,
  DestructionRuin,
  DestructionDamageAround,
  DestructionEffectKindCount
};

// One effect of a destruction as built: its record, the variables it was given and, for the
// destroy-position and damage-around kinds, the configuration class its type names.
struct DestructionEffect {
  DestructionEffectRecord record;
  AutoArray<float> variables;
  ParamEntryPtr cls;
};

class DestructionEffects : public Entity, public IExplosion {
  SIM_CLASS_TOKEN(DestructionEffects, Entity)
  explicit DestructionEffects(EntityType* type) : Entity(type) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(DestructionEffects)); }
  // The entity of the records' effects for an object (may be null: no effects), with the killer
  // as owner, the sizing values and an extra position (model space, may be null).
  DestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner, Object* object, float smoke,
                     float smokeScaled, float fire, float fireScaled, float duration, const Vector3* extraPosition,
                     bool flag);

  IExplosion* GetExplosionInterface() override { return this; }
  void Start() override { started_ = true; }
  void Stop() override { started_ = false; }
  bool IsStarted() const override { return started_; }

  Object* GetOwner() const { return owner_.GetLink(); }
  Object* GetObject() const { return object_.GetLink(); }
  bool GetFlag() const { return flag_; }
  float Smoke() const { return smoke_; }
  float SmokeScaled() const { return smokeScaled_; }
  float Fire() const { return fire_; }
  float FireScaled() const { return fireScaled_; }
  float Duration() const { return duration_; }
  bool HasExtraPosition() const { return hasExtra_; }
  const Vector3& ExtraPosition() const { return extra_; }
  const AutoArray<DestructionEffect>& Effects(DestructionEffectKind kind) const { return effects_[kind]; }

private:
  SoftLink<Object> owner_;
  SoftLink<Object> object_;
  bool flag_ = false;
  bool started_ = false;
  float smoke_ = 0.0f;
  float smokeScaled_ = 0.0f;
  float fire_ = 0.0f;
  float fireScaled_ = 0.0f;
  float duration_ = 0.0f;
  bool hasExtra_ = false;
  Vector3 extra_;
  AutoArray<DestructionEffect> effects_[DestructionEffectKindCount];
};

class SmokeSourceOnVehicle : public Entity {
  SIM_CLASS_TOKEN(SmokeSourceOnVehicle, Entity)
  // Smoke of a "CfgCloudlets" class with two sizes and an owner, attached to an object at a
  // model point, pointing along a model direction.
  SmokeSourceOnVehicle(const ParamEntryPtr& cloudlet, float size1, float size2, Object* owner, Object* attachedTo,
                       const Vector3& modelPoint, const Vector3& modelDirection);

  void SetSmokeTimes(float a, float b, float c) {
    times_[0] = a;
    times_[1] = b;
    times_[2] = c;
  }
  void SetCloudletColor(const Color& color) { color_ = color; }
  const float* SmokeTimes() const { return times_; }
  const Color& CloudletColor() const { return color_; }
  float Size1() const { return size1_; }
  float Size2() const { return size2_; }
  Object* GetAttachedTo() const override { return attachedTo_.GetLink(); }
  const Vector3& ModelPoint() const { return point_; }

private:
  ParamEntryPtr cloudlet_;
  float size1_;
  float size2_;
  SoftLink<Object> owner_;
  SoftLink<Object> attachedTo_;
  Vector3 point_;
  Vector3 direction_;
  float times_[3] = {0.0f, 0.0f, 0.0f};
  Color color_;
};

// Installs the destruction factory of this library (idempotent).
void InstallDestructionFactory();
