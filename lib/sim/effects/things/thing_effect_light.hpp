#pragma once

// ThingEffectLight: a short-lived glowing effect (a spark, a firefly) that drifts in the air. A
// lighter relative of Thing: no contacts with objects, gravity and a configured air drag, an
// updraft near the ground, a time to live, and placement by an ambient-life area. It is
// removed once it falls through the ground, flies off too fast or its state turns invalid.
//
// Main thread only.

#include "entity/entity.hpp"
#include "sim/effects/things/thing_motion.hpp"

class ThingType;

class ThingEffectLight : public Entity {
  SIM_CLASS_TOKEN(ThingEffectLight, Entity)
  // Simulated every 0.2 s from a random start, without interpolation, touching nothing.
  explicit ThingEffectLight(EntityType* type);
  int GetClassSize() const override { return static_cast<int>(sizeof(ThingEffectLight)); }

  const ThingType* GetThingType() const;

  void Simulate(float deltaT, int precision) override;
  void Sound(bool isCameraObject, float deltaT) override;
  // Placed by the area: a random orientation, raised into the type's height band and given the
  // wind's speed with a random share more.
  void SetAmbientController(IAmbLifeArea* area) override;
  // The type's drag for a model-space air speed (per unit of mass).
  Vector3 GetAirFriction(const Vector3& modelSpeed) const;

  // 1 while the light is on, else 0.
  float GetLightIntensity() const { return lightOn_ ? 1.0f : 0.0f; }
  void SetLightOn(bool on) { lightOn_ = on; }
  float GetSinkDepth() const { return sinkDepth_; }
  float GetTimeToLive() const { return timeToLive_; }
  bool GetUseSetTransform() const { return useSetTransform_; }
  void SetUseSetTransform(bool on) { useSetTransform_ = on; }

  // Squared speed and angular momentum beyond which the effect is removed.
  static constexpr float kMaxSpeed2 = 1000000.0f;
  static constexpr float kMaxMomentum2 = 1000000.0f;

private:
  ThingCrashSound crash_;
  float sinkDepth_ = 0.0f;
  float timeToLive_ = 0.0f;
  bool useSetTransform_ = false;
  bool lightOn_ = false;
};

// The entity as a ThingEffectLight, or null.
ThingEffectLight* CastThingEffectLight(Entity* entity);
